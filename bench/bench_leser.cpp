// Reading an incoming CII invoice into the record: documents of 1,250 to
// 10,000 lines (the time must grow linearly), the 10,000-line case with its
// MB/s, a 30 MiB invoice at the readers' size limit, and the phrase scanners
// over a megabyte of payment terms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>

#include "leser.h"
#include "phrasen.h"

namespace {

// Fixed opening up to the open SupplyChainTradeTransaction element; line items follow it, and fuss
// closes both elements still open.
std::string kopf() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
           " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\""
           " xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
           "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>"
           "<ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID>"
           "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>\n"
           "<rsm:ExchangedDocument><ram:ID>RE-2025-000815</ram:ID><ram:TypeCode>380</ram:TypeCode>"
           "<ram:IssueDateTime><udt:DateTimeString format=\"102\">20250131</udt:DateTimeString></ram:IssueDateTime>"
           "<ram:IncludedNote><ram:Content>Vielen Dank f\u00FCr Ihren Auftrag.</ram:Content>"
           "<ram:SubjectCode>AAI</ram:SubjectCode></ram:IncludedNote></rsm:ExchangedDocument>\n"
           "<rsm:SupplyChainTradeTransaction>\n";
}

// Every value comes from i, so a document is the same on every run: cent is 10 to 99 and the price
// 1 to 997 with that cent, e.g. i = 100 gives cent "20" and price "101.20". LineID, article number
// and GlobalID carry i in full, so lines grow with the digits of i.
std::string zeile(unsigned i) {
    const std::string n = std::to_string(i);
    const std::string cent = std::to_string(10 + i % 90);
    const std::string preis = std::to_string(1 + i % 997) + "." + cent;
    return "<ram:IncludedSupplyChainTradeLineItem>"
           "<ram:AssociatedDocumentLineDocument><ram:LineID>" + n + "</ram:LineID>"
           "<ram:IncludedNote><ram:Content>Lieferung KW " + std::to_string(1 + i % 52) + "</ram:Content>"
           "</ram:IncludedNote></ram:AssociatedDocumentLineDocument>"
           "<ram:SpecifiedTradeProduct><ram:GlobalID schemeID=\"0160\">400" + n + "</ram:GlobalID>"
           "<ram:SellerAssignedID>ART-" + n + "</ram:SellerAssignedID><ram:Name>Stahlwinkel " + n +
           " \u00D7 40\u00A0mm</ram:Name>"
           "<ram:ApplicableProductCharacteristic><ram:Description>Farbe</ram:Description>"
           "<ram:Value>verzinkt</ram:Value></ram:ApplicableProductCharacteristic>"
           "<ram:DesignatedProductClassification><ram:ClassCode listID=\"TST\" listVersionID=\"19\">27"
           + cent + "</ram:ClassCode></ram:DesignatedProductClassification></ram:SpecifiedTradeProduct>"
           "<ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>" + preis +
           "</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>"
           "<ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"H87\">1</ram:BilledQuantity>"
           "</ram:SpecifiedLineTradeDelivery><ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax>"
           "<ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode>"
           "<ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
           "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator>"
           "</ram:ChargeIndicator><ram:ActualAmount>0.00</ram:ActualAmount><ram:Reason>Rabatt</ram:Reason>"
           "</ram:SpecifiedTradeAllowanceCharge>"
           "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>" + preis +
           "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementLineMonetarySummation>"
           "</ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>\n";
}

// Trailer with header agreement, delivery, settlement and a payment-terms text; it closes the
// transaction and root element opened by kopf.
std::string fuss() {
    return "<ram:ApplicableHeaderTradeAgreement><ram:BuyerReference>991-12345-67</ram:BuyerReference>"
           "<ram:SellerTradeParty><ram:Name>Beispiel GmbH</ram:Name></ram:SellerTradeParty>"
           "<ram:BuyerTradeParty><ram:Name>Stadt Musterhausen</ram:Name></ram:BuyerTradeParty>"
           "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeDelivery/>"
           "<ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
           "<ram:SpecifiedTradePaymentTerms><ram:Description>2 % Skonto bei Zahlung innerhalb von 10 Tagen"
           "</ram:Description></ram:SpecifiedTradePaymentTerms>"
           "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>0</ram:LineTotalAmount>"
           "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>\n"
           "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>\n";
}

// kopf, lines numbered 1 to zeilen, then fuss; zeilen 0 yields a document with no line items.
std::string rechnungMitZeilen(unsigned zeilen) {
    std::string s = kopf();
    for (unsigned i = 1; i <= zeilen; ++i) s += zeile(i);
    return s + fuss();
}

// Fills up to groesse bytes with whole lines: room for fuss is reserved at each check, so the
// result stays at or below groesse as long as kopf and fuss alone fit.
std::string rechnungBis(std::size_t groesse) {
    std::string s = kopf();
    const std::size_t ende = fuss().size();
    for (unsigned i = 1;; ++i) {
        std::string z = zeile(i);
        // The check comes before appending, so the line that would cross the limit is dropped and
        // the loop ends.
        if (s.size() + z.size() + ende > groesse) break;
        s += z;
    }
    return s + fuss();
}

// A read outside the timed loop checks the result: it must be an MVERechnung and, when zeilen is
// nonzero, hold exactly zeilen positions; zeilen 0 skips the count for documents whose line count
// is not known.
void lies(benchmark::State& state, const std::string& xml, std::size_t zeilen) {
    {
        const auto probe = velk::liesRechnung(velk::alsBytes(xml));
        const auto* r = std::get_if<velk::MVERechnung>(&probe);
        if (!r || (zeilen && r->positionen.size() != zeilen)) state.SkipWithError("nicht gelesen");
    }
    // The timed loop reads the same bytes again without checking; throughput counts the whole XML
    // once per iteration.
    for (auto _ : state) {
        auto r = velk::liesRechnung(velk::alsBytes(xml));
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void BM_Leser_CiiZeilen(benchmark::State& state) {
    // range(0) is the line count; it also goes to SetComplexityN so the oN fit relates time to
    // lines.
    const auto n = static_cast<unsigned>(state.range(0));
    const std::string xml = rechnungMitZeilen(n);
    lies(state, xml, n);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Leser_CiiZeilen)->RangeMultiplier(2)->Range(1250, 10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_Leser_Cii30MiB(benchmark::State& state) {
    // Static, so the document sized to velk::maxRechnungsGroesse is built once; its line count
    // follows from that size, hence zeilen 0.
    static const std::string xml = rechnungBis(velk::maxRechnungsGroesse);
    lies(state, xml, 0);
}
// Three fixed iterations keep the count of these long single reads small.
BENCHMARK(BM_Leser_Cii30MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Phrasen_MegabyteZiffern(benchmark::State& state) {
    // 8 + 1,048,576 + 15 + 1,048,576 = 2,097,175 bytes: two digit runs of 1 MiB each, placed after
    // the phrase words.
    const std::string text = "Zahlbar " + std::string(1 << 20, '4') + " % Skont Kd-Nr " + std::string(1 << 20, '5');
    // All three scanners run over the whole text per iteration, yet throughput counts the text
    // once, so the MB/s is for the three together.
    for (auto _ : state) {
        benchmark::DoNotOptimize(velk::skontoAusText(text));
        benchmark::DoNotOptimize(velk::skontoCodeAusText(text));
        benchmark::DoNotOptimize(velk::kundennummerAusText(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Phrasen_MegabyteZiffern)->Unit(benchmark::kMillisecond);

}  // namespace
