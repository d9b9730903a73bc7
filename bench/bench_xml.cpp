// Parsing a large CII invoice into a tree: our reader against libxml2's DOM.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <random>
#include <string>

#include "xml.h"

namespace {

// A CII invoice of about 30 MiB: the header of a real one and as many lines
// as it takes, with attributes, references and non-ASCII text.
std::string grosseRechnung() {
    // The fixed seed makes the generated invoice the same on every run, so results from different
    // runs can be compared.
    std::mt19937 zufall(3);
    // The names mix an entity reference with multi-byte UTF-8 text, so both readers must resolve
    // references and decode non-ASCII characters inside element text.
    static const char* const namen[] = {"Schraube M4 &amp; Mutter", "D\u00FCbel 8\u00A0mm", "Beratung (Stunde)",
                                        "Montage vor Ort", "Kabel NYM-J 3\u00D71,5"};
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"\n"
        " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\"\n"
        " xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
        "  <rsm:ExchangedDocumentContext>\n    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
        "      <ram:ID>urn:cen.eu:en16931:2017</ram:ID>\n    </ram:GuidelineSpecifiedDocumentContextParameter>\n"
        "  </rsm:ExchangedDocumentContext>\n  <rsm:ExchangedDocument>\n    <ram:ID>RE-2024-0001</ram:ID>\n"
        "    <ram:TypeCode>380</ram:TypeCode>\n    <ram:IssueDateTime>\n"
        "      <udt:DateTimeString format=\"102\">20240501</udt:DateTimeString>\n    </ram:IssueDateTime>\n"
        "  </rsm:ExchangedDocument>\n  <rsm:SupplyChainTradeTransaction>\n";
    // Line items are appended until the text reaches 30 MiB (31,457,280 bytes); the last item
    // overshoots that size a little. Counting from 1 gives LineIDs 1, 2, 3, and so on.
    for (unsigned i = 1; s.size() < (30u << 20); ++i) {
        const std::string n = std::to_string(i);
        // The quantity ranges from 1 to 500.
        const std::string menge = std::to_string(1 + zufall() % 500);
        // The fraction is always two digits from 10 to 99, so a price reads like 1234.57 and never
        // has a single-digit fraction.
        const std::string preis = std::to_string(zufall() % 10000) + "." + std::to_string(10 + zufall() % 90);
        s += "    <ram:IncludedSupplyChainTradeLineItem>\n"
             "      <ram:AssociatedDocumentLineDocument>\n        <ram:LineID>" + n +
             "</ram:LineID>\n      </ram:AssociatedDocumentLineDocument>\n"
             "      <ram:SpecifiedTradeProduct>\n        <ram:GlobalID schemeID=\"0160\">40123455" + n +
             "</ram:GlobalID>\n        <ram:SellerAssignedID>ART-" + n + "</ram:SellerAssignedID>\n        <ram:Name>" +
             namen[zufall() % 5] +
             "</ram:Name>\n      </ram:SpecifiedTradeProduct>\n"
             "      <ram:SpecifiedLineTradeAgreement>\n        <ram:NetPriceProductTradePrice>\n"
             "          <ram:ChargeAmount>" + preis +
             "</ram:ChargeAmount>\n        </ram:NetPriceProductTradePrice>\n      </ram:SpecifiedLineTradeAgreement>\n"
             "      <ram:SpecifiedLineTradeDelivery>\n        <ram:BilledQuantity unitCode=\"H87\">" + menge +
             "</ram:BilledQuantity>\n      </ram:SpecifiedLineTradeDelivery>\n"
             "      <ram:SpecifiedLineTradeSettlement>\n        <ram:ApplicableTradeTax>\n"
             "          <ram:TypeCode>VAT</ram:TypeCode>\n          <ram:CategoryCode>S</ram:CategoryCode>\n"
             "          <ram:RateApplicablePercent>19</ram:RateApplicablePercent>\n        </ram:ApplicableTradeTax>\n"
             "        <ram:SpecifiedTradeSettlementLineMonetarySummation>\n          <ram:LineTotalAmount>" + preis +
             "</ram:LineTotalAmount>\n        </ram:SpecifiedTradeSettlementLineMonetarySummation>\n"
             "      </ram:SpecifiedLineTradeSettlement>\n    </ram:IncludedSupplyChainTradeLineItem>\n";
    }
    // Closing the transaction and the root keeps the document well formed for both readers.
    s += "  </rsm:SupplyChainTradeTransaction>\n</rsm:CrossIndustryInvoice>\n";
    return s;
}

// The function-local static builds the 30 MiB text once, on first use, and the velk and libxml2
// benchmarks then parse the same string. Generating it is never part of the timed loop.
const std::string& rechnung() {
    static const std::string r = grosseRechnung();
    return r;
}

void BM_Xml_velk(benchmark::State& state) {
    const std::string& r = rechnung();
    // The untimed probe read catches a refused document, which would otherwise return early and
    // look impossibly fast. The root is compared by its name without the rsm prefix.
    const auto probe = velk::liesXml(velk::alsBytes(r));
    if (!probe || velk::knotenName(*probe) != "CrossIndustryInvoice") state.SkipWithError("nicht gelesen");
    // The counter is the tree's size relative to the input; 2.0 would mean the tree takes twice
    // the input's bytes. It is set only when the probe was read, because the tree is dereferenced.
    if (probe) state.counters["Baum/Eingabe"] = static_cast<double>(velk::xmlBaumBytes(*probe)) / static_cast<double>(r.size());
    for (auto _ : state) {
        auto baum = velk::liesXml(velk::alsBytes(r));
        benchmark::DoNotOptimize(baum);
    }
    // Bytes processed is the iterations times the input size, so both readers report MB/s over the
    // same input.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.size()));
}

void BM_Xml_libxml2(benchmark::State& state) {
    const std::string& r = rechnung();
    for (auto _ : state) {
        // XML_PARSE_NONET keeps libxml2 from loading anything over the network. XML_PARSE_HUGE
        // lifts its built-in size limits.
        xmlDocPtr doc = xmlReadMemory(r.data(), static_cast<int>(r.size()), "rechnung.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!doc) state.SkipWithError("xmlReadMemory");
        benchmark::DoNotOptimize(doc);
        // Freeing the document inside the loop puts the tree's teardown into the timing. The velk
        // tree is likewise destroyed at the end of each iteration.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.size()));
}

// The flood of empty elements: what one element costs in the tree, and how
// fast the smallest elements go.
void BM_Xml_velk_Flut(benchmark::State& state) {
    // Two million empty children give 3 + 4 × 2,000,000 + 4 = 8,000,007 bytes of input.
    const std::size_t n = 2000000;
    std::string flut = "<r>";
    for (std::size_t i = 0; i < n; ++i) flut += "<a/>";
    flut += "</r>";
    const auto probe = velk::liesXml(velk::alsBytes(flut));
    if (!probe) state.SkipWithError("nicht gelesen");
    // The n + 1 counts the root as well as its children. A tree of 64,000,032 bytes would give 32
    // bytes per element.
    if (probe) state.counters["Bytes/Element"] = static_cast<double>(velk::xmlBaumBytes(*probe)) / static_cast<double>(n + 1);
    for (auto _ : state) {
        auto baum = velk::liesXml(velk::alsBytes(flut));
        benchmark::DoNotOptimize(baum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * flut.size()));
}

}  // namespace

BENCHMARK(BM_Xml_velk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xml_velk_Flut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xml_libxml2)->Unit(benchmark::kMillisecond);
