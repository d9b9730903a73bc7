// Reading a UBL invoice of 10,000 lines into the invoice record, against
// libxml2 merely building its DOM of the same bytes.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <random>
#include <string>
#include <variant>

#include "bytes.h"
#include "leser.h"

namespace {

// Built from a fixed seed: amounts are summed while the lines are written, then the tax and
// monetary totals are appended to the header, which precedes the lines in the result.
std::string ublRechnung(unsigned zeilen) {
    std::mt19937 zufall(7);
    // Five names picked with zufall() % 5; the first carries an escaped ampersand the reader must
    // resolve.
    static const char* const namen[] = {"Schraube M4 &amp; Mutter", "D\u00FCbel 8\u00A0mm", "Beratung (Stunde)",
                                        "Montage vor Ort", "Kabel NYM-J 3\u00D71,5"};
    std::string kopf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ubl:Invoice xmlns:ubl=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"\n"
        " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\"\n"
        " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
        "  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>\n"
        "  <cbc:ID>RE-2024-0001</cbc:ID>\n  <cbc:IssueDate>2024-05-01</cbc:IssueDate>\n"
        "  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>\n  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>\n"
        "  <cbc:BuyerReference>04011000-12345-34</cbc:BuyerReference>\n"
        "  <cac:AccountingSupplierParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>Lieferant GmbH"
        "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>\n"
        "  <cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>Kunde AG"
        "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>\n";
    // Formats cents as euros with two decimals, padding one zero below ten cents: 1234 gives
    // "12.34", 507 gives "5.07".
    const auto text = [](std::int64_t c) {
        return std::to_string(c / 100) + "." + (c % 100 < 10 ? "0" : "") + std::to_string(c % 100);
    };
    std::string zeilenText;
    std::int64_t summeCent = 0;
    for (unsigned i = 1; i <= zeilen; ++i) {
        const std::string n = std::to_string(i);
        // Each line is 100 to 100099 cents, i.e. 1.00 to 1000.99.
        const std::int64_t cent = 100 + zufall() % 100000;
        summeCent += cent;
        const std::string betrag = text(cent);
        // The same amount serves as line total and unit price, matching quantity 1.
        zeilenText += "  <cac:InvoiceLine>\n    <cbc:ID>" + n +
                      "</cbc:ID>\n    <cbc:InvoicedQuantity unitCode=\"H87\">1</cbc:InvoicedQuantity>\n"
                      "    <cbc:LineExtensionAmount currencyID=\"EUR\">" + betrag +
                      "</cbc:LineExtensionAmount>\n    <cac:Item>\n      <cbc:Name>" + namen[zufall() % 5] +
                      "</cbc:Name>\n      <cac:SellersItemIdentification><cbc:ID>ART-" + n +
                      "</cbc:ID></cac:SellersItemIdentification>\n"
                      "      <cac:StandardItemIdentification><cbc:ID schemeID=\"0160\">40123455" + n +
                      "</cbc:ID></cac:StandardItemIdentification>\n"
                      "      <cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent>"
                      "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory>\n"
                      "    </cac:Item>\n    <cac:Price><cbc:PriceAmount currencyID=\"EUR\">" + betrag +
                      "</cbc:PriceAmount></cac:Price>\n  </cac:InvoiceLine>\n";
    }
    // 19 % of the sum, rounded half up to whole cents: a sum of 1234 gives (23446 + 50) / 100 =
    // 234, i.e. 2.34.
    const std::int64_t steuerCent = (summeCent * 19 + 50) / 100;
    // Totals go into kopf only after the loop because they need the final sum; TaxInclusiveAmount
    // and PayableAmount are sum plus tax.
    kopf += "  <cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">" + text(steuerCent) +
            "</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"EUR\">" + text(summeCent) +
            "</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"EUR\">" + text(steuerCent) +
            "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT"
            "</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>\n"
            "  <cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"EUR\">" + text(summeCent) +
            "</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount currencyID=\"EUR\">" + text(summeCent) +
            "</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID=\"EUR\">" + text(summeCent + steuerCent) +
            "</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID=\"EUR\">" + text(summeCent + steuerCent) +
            "</cbc:PayableAmount></cac:LegalMonetaryTotal>\n";
    // Header with totals, then the lines, then the closing root tag.
    return kopf + zeilenText + "</ubl:Invoice>\n";
}

const std::string& rechnung() {
    // Built once, on first call outside the timed loops, and shared by all three benchmarks so
    // they measure the same bytes.
    static const std::string r = ublRechnung(10000);
    return r;
}

void UblInDenBeleg(benchmark::State& state) {
    const std::string& xml = rechnung();
    for (auto _ : state) {
        auto r = velk::liesRechnung(velk::alsBytes(xml));
        // The check runs inside the timed loop, so its cost, a type test and a size compare, is
        // part of each measurement.
        if (!std::holds_alternative<velk::MVERechnung>(r) || std::get<velk::MVERechnung>(r).positionen.size() != 10000)
            state.SkipWithError("UBL-Rechnung nicht gelesen");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(UblInDenBeleg)->Unit(benchmark::kMillisecond);

void UblLibxml2Dom(benchmark::State& state) {
    const std::string& xml = rechnung();
    for (auto _ : state) {
        // XML_PARSE_NONET forbids network fetches while parsing; "ubl.xml" is only the name
        // libxml2 records for the document, and the size is narrowed to the int the function
        // takes.
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "ubl.xml", nullptr, XML_PARSE_NONET);
        if (doc == nullptr) state.SkipWithError("libxml2 hat die Rechnung abgelehnt");
        // Freeing the DOM each iteration puts its teardown into the time too.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(UblLibxml2Dom)->Unit(benchmark::kMillisecond);

}  // namespace
namespace {
// The tree alone, to tell the parser's share from the reader's.
void UblNurXml(benchmark::State& state) {
    const std::string& xml = rechnung();
    for (auto _ : state) {
        // Same input and same throughput measure as UblInDenBeleg, so the two MB/s figures compare
        // directly.
        auto r = velk::liesXml(velk::alsBytes(xml));
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(UblNurXml)->Unit(benchmark::kMillisecond);
}  // namespace
