// The correction of the written tax amounts: per rate on the VAT breakdown,
// and the sum of the applied corrections on the tax, grand and due totals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cii.h"

namespace velk {
namespace {

using Ausgleich = std::vector<std::pair<double, double>>;

// One breakdown group: steuer is the text of CalculatedAmount and satz the text of
// RateApplicablePercent. Both are written verbatim, so malformed values can be tested.
struct Gruppe {
    std::string steuer;
    std::string satz;
};

// A settlement as the writer lays it out: a line's tax element (which has no
// calculated amount), the breakdown groups, a document charge's tax, totals.
std::string dokument(const std::vector<Gruppe>& gruppen, const std::string& steuer, const std::string& brutto,
                     const std::string& faellig, const std::string& steuerWaehrung = "") {
    // The first block is the line's ApplicableTradeTax, which has a rate but no CalculatedAmount.
    // In every expected text it stays as written.
    std::string x =
        "<rsm:CrossIndustryInvoice>\n"
        "        <ram:ApplicableTradeTax>\n"
        "          <ram:TypeCode>VAT</ram:TypeCode>\n"
        "          <ram:CategoryCode>S</ram:CategoryCode>\n"
        "          <ram:RateApplicablePercent>19.00</ram:RateApplicablePercent>\n"
        "        </ram:ApplicableTradeTax>\n";
    // Each group becomes an ApplicableTradeTax block that opens with its CalculatedAmount and has
    // the fixed BasisAmount 1000.00.
    for (const auto& g : gruppen) {
        x += "      <ram:ApplicableTradeTax>\n"
             "        <ram:CalculatedAmount>" + g.steuer + "</ram:CalculatedAmount>\n"
             "        <ram:TypeCode>VAT</ram:TypeCode>\n"
             "        <ram:BasisAmount>1000.00</ram:BasisAmount>\n"
             "        <ram:CategoryCode>S</ram:CategoryCode>\n"
             "        <ram:RateApplicablePercent>" + g.satz + "</ram:RateApplicablePercent>\n"
             "      </ram:ApplicableTradeTax>\n";
    }
    // CategoryTradeTax carries a 19.00 rate but is not an ApplicableTradeTax block, and no case
    // changes it.
    x += "        <ram:CategoryTradeTax>\n"
         "          <ram:RateApplicablePercent>19.00</ram:RateApplicablePercent>\n"
         "        </ram:CategoryTradeTax>\n"
         "        <ram:TaxTotalAmount currencyID=\"EUR\">" + steuer + "</ram:TaxTotalAmount>\n";
    // The second TaxTotalAmount, in USD, is written only when steuerWaehrung is not empty.
    if (!steuerWaehrung.empty())
        x += "        <ram:TaxTotalAmount currencyID=\"USD\">" + steuerWaehrung + "</ram:TaxTotalAmount>\n";
    x += "        <ram:GrandTotalAmount>" + brutto + "</ram:GrandTotalAmount>\n"
         "        <ram:DuePayableAmount>" + faellig + "</ram:DuePayableAmount>\n"
         "</rsm:CrossIndustryInvoice>\n";
    return x;
}

// Each pair is a rate and a correction. A group whose rate matches gets the correction added. The
// sum of the applied corrections goes onto TaxTotalAmount, GrandTotalAmount and DuePayableAmount,
// and all changed amounts are written with two decimals.
TEST(CiiSteuerausgleich, Faelle) {
    struct Fall {
        const char* name;
        Ausgleich ausgleich;
        std::string ein;
        std::string aus;
    };
    // In "mehrere Gruppen" the 7 % group falls from 70.00 to 69.99 and the 19 % group rises from
    // 190.00 to 190.02, so the totals gain the net 0.01: 260.01, 2260.01 and 2160.01, while the 0
    // % group is untouched. With no matching rate no group changes, yet the totals are still
    // rewritten with two decimals: "190" becomes "190.00", "1190.004" becomes "1190.00" and
    // "1190.1" becomes "1190.10".
    const Fall faelle[] = {
        {"eine Gruppe",
         {{19, 0.01}},
         dokument({{"189.99", "19.00"}}, "189.99", "1189.99", "1189.99"),
         dokument({{"190.00", "19.00"}}, "190.00", "1190.00", "1190.00")},
        {"mehrere Gruppen, Summe der Korrekturen in den Summen",
         {{7, -0.01}, {19, 0.02}},
         dokument({{"190.00", "19.00"}, {"70.00", "7.00"}, {"0.00", "0.00"}}, "260.00", "2260.00", "2160.00"),
         dokument({{"190.02", "19.00"}, {"69.99", "7.00"}, {"0.00", "0.00"}}, "260.01", "2260.01", "2160.01")},
        {"kein passender Satz: nur die Summen neu geschrieben",
         {{16, 0.01}},
         dokument({{"190.00", "19.00"}}, "190", "1190.004", "1190.1"),
         dokument({{"190.00", "19.00"}}, "190.00", "1190.00", "1190.10")},
        {"Satz innerhalb der Toleranz, nur das erste Paar",
         {{18.9995, 0.01}, {19.0005, 0.05}},
         dokument({{"190.00", "19.00"}}, "190.00", "1190.00", "1190.00"),
         dokument({{"190.01", "19.00"}}, "190.01", "1190.01", "1190.01")},
        {"Satz knapp außerhalb der Toleranz",
         {{19.002, 0.01}},
         dokument({{"190.00", "19.00"}}, "190.00", "1190.00", "1190.00"),
         dokument({{"190.00", "19.00"}}, "190.00", "1190.00", "1190.00")},
        {"negative Beträge bleiben",
         {{19, 0.01}},
         dokument({{"-190.00", "19.00"}}, "-190.00", "-1190.00", "-1190.00"),
         dokument({{"-190.00", "19.00"}}, "-190.00", "-1190.00", "-1190.00")},
        {"Steuer in Steuerwährung bleibt",
         {{19, 0.01}},
         dokument({{"190.00", "19.00"}}, "190.00", "1190.00", "1190.00", "171.23"),
         dokument({{"190.01", "19.00"}}, "190.01", "1190.01", "1190.01", "171.23")},
        {"negative Steuersumme: auch die zweite bleibt",
         {{19, 0.01}},
         dokument({{"190.00", "19.00"}, {"-200.00", "7.00"}}, "-10.00", "990.00", "990.00", "5.00"),
         dokument({{"190.01", "19.00"}, {"-200.00", "7.00"}}, "-10.00", "990.01", "990.01", "5.00")},
        {"unlesbarer Betrag: Gruppe bleibt, Summen ohne Korrektur",
         {{19, 0.01}, {7, 0.01}},
         dokument({{"190.0.0", "19.00"}, {"70.00", "7.00"}}, "260.00", "2260.00", "2260.00"),
         dokument({{"190.0.0", "19.00"}, {"70.01", "7.00"}}, "260.01", "2260.01", "2260.01")},
        // A block at 0 % carries no tax: a pair for 0 % (or one that meets it
        // within the tolerance) touches neither the blocks nor the totals.
        {"0 %-Blöcke bleiben ohne Steuer",
         {{0, 0.01}, {0.0005, 0.01}},
         dokument({{"0.00", "0.00"}, {"0.00", "0"}}, "0.00", "150.00", "150.00"),
         dokument({{"0.00", "0.00"}, {"0.00", "0"}}, "0.00", "150.00", "150.00")},
        {"19 % neben 0 % wird korrigiert",
         {{19, 0.01}, {0, 0.01}},
         dokument({{"19.00", "19.00"}, {"0.00", "0.00"}}, "19.00", "269.00", "269.00"),
         dokument({{"19.01", "19.00"}, {"0.00", "0.00"}}, "19.01", "269.01", "269.01")},
        {"unlesbarer Satz zählt als -1",
         {{-1, 0.01}},
         dokument({{"190.00", "1.9.0"}}, "190.00", "1190.00", "1190.00"),
         dokument({{"190.01", "1.9.0"}}, "190.01", "1190.01", "1190.01")},
    };
    // 18.9995 matches 19.00 but 19.002 does not, and of two pairs within the tolerance only the
    // first is applied. A negative group amount, a negative first tax total and the USD total keep
    // their values, while the grand and due totals still take the correction. An unreadable amount
    // leaves its group alone and keeps its correction out of the totals. An unreadable rate is
    // read as -1, so a pair for -1 matches it.
    for (const auto& f : faelle) EXPECT_EQ(steuerAusgleichAnwenden(f.ein, f.ausgleich), f.aus) << f.name;
}

// With an empty list the text comes back byte for byte, even with malformed totals and an appended
// NUL and 0xFF. A non-empty list with no matching rate, by contrast, rewrites the totals. An empty
// text stays empty with or without pairs.
TEST(CiiSteuerausgleich, LeereListeLaesstDenTextUnveraendert) {
    const std::string text = dokument({{"189.999", "19"}}, "190", "1190.004", "x") + std::string("\0\xff", 2);
    EXPECT_EQ(steuerAusgleichAnwenden(text, {}), text);
    EXPECT_EQ(steuerAusgleichAnwenden("", {}), "");
    EXPECT_EQ(steuerAusgleichAnwenden("", {{19, 0.01}}), "");
}

TEST(CiiSteuerausgleich, FormDerSteuerbloecke) {
    // White space between the opening tag and the amount may be any Unicode
    // white space; anything else there, or a rate only after the block, is no block.
    struct Fall {
        const char* name;
        std::string ein;
        std::string aus;
    };
    const std::string summen = "<ram:TaxTotalAmount>1.00</ram:TaxTotalAmount>";
    // The first rate that reads as a number is the one used, and a block without its closing tag
    // is no block. Only the element named exactly TaxTotalAmount is a total: its "1" becomes
    // "1.00", while TaxTotalAmountX keeps its 5.
    const Fall faelle[] = {
        {"ohne Leerraum",
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>" + summen,
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.01</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax><ram:TaxTotalAmount>1.01</ram:TaxTotalAmount>"},
        {"Unicode-Leerraum",
         "<ram:ApplicableTradeTax>\t\r\n\xE2\x80\x83<ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>" + summen,
         "<ram:ApplicableTradeTax>\t\r\n\xE2\x80\x83<ram:CalculatedAmount>1.01</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax><ram:TaxTotalAmount>1.01</ram:TaxTotalAmount>"},
        {"anderes Element davor",
         "<ram:ApplicableTradeTax><x/><ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>" + summen,
         "<ram:ApplicableTradeTax><x/><ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax><ram:TaxTotalAmount>1.00</ram:TaxTotalAmount>"},
        {"Satz erst nach dem Block",
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.00</ram:CalculatedAmount></ram:ApplicableTradeTax><ram:RateApplicablePercent>19</ram:RateApplicablePercent>" + summen,
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.00</ram:CalculatedAmount></ram:ApplicableTradeTax><ram:RateApplicablePercent>19</ram:RateApplicablePercent><ram:TaxTotalAmount>1.00</ram:TaxTotalAmount>"},
        {"erster Satz ohne Zahl, der zweite zählt",
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>x</ram:RateApplicablePercent><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>" + summen,
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.01</ram:CalculatedAmount><ram:RateApplicablePercent>x</ram:RateApplicablePercent><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax><ram:TaxTotalAmount>1.01</ram:TaxTotalAmount>"},
        {"Block ohne Ende",
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent>" + summen,
         "<ram:ApplicableTradeTax><ram:CalculatedAmount>1.00</ram:CalculatedAmount><ram:RateApplicablePercent>19</ram:RateApplicablePercent><ram:TaxTotalAmount>1.00</ram:TaxTotalAmount>"},
        {"ähnlicher Elementname zählt nicht als Summe",
         "<ram:TaxTotalAmountX>5</ram:TaxTotalAmountX><ram:TaxTotalAmount>1</ram:TaxTotalAmount>",
         "<ram:TaxTotalAmountX>5</ram:TaxTotalAmountX><ram:TaxTotalAmount>1.00</ram:TaxTotalAmount>"},
    };
    // Every case uses the single pair 19 % with +0.01. When no block is found, the total keeps its
    // value apart from the two-decimal form.
    for (const auto& f : faelle) EXPECT_EQ(steuerAusgleichAnwenden(f.ein, {{19, 0.01}}), f.aus) << f.name;
}

TEST(CiiSteuerausgleich, AufDemGeschriebenenDokument) {
    // The breakdown of a written invoice is found, the tax elements of its
    // line and of its allowance are not.
    Beleg b = leererBeleg();
    b.rechnung.waehrung = "EUR";
    b.rechnung.datum = "01.04.2025";
    b.rechnung.typCode = 381;
    b.zusatz.nummer = "G-1";
    b.settings.name = "Muster GmbH";
    b.kaeufer.name = "Beispiel AG";
    Posten p;
    p.bezeichnung = "Rücknahme";
    p.id = p.posNr = 1;
    p.menge = 1;
    // One line of 999.95 net at 19 %, next to an allowance built with 10 and 19 below.
    p.netto = 999.95;
    p.steuersatz = 19;
    b.positionen.push_back(p);
    b.zusatz.zeilen.resize(1);
    b.zusatz.nachlaesse = {Zusatz::Betrag{10, 0, 0, 19, "", "Rabatt", "", false}};
    const std::string xml = schreibeCii(b);
    // 188.09 is 19 % of 989.95, that is 999.95 less 10, or 188.0905 rounded; 1178.04 is 989.95
    // plus 188.09. The assertion stops the test before the replacements below if the written text
    // does not hold this amount.
    ASSERT_NE(xml.find("<ram:CalculatedAmount>188.09</ram:CalculatedAmount>"), std::string::npos) << xml;
    std::string erwartet = xml;
    // Each expected change is made once, at its first occurrence. The trailing '<' pins the whole
    // number, so the search cannot match the start of a longer amount.
    for (auto [alt, neu] : {std::pair{"<ram:CalculatedAmount>188.09<", "<ram:CalculatedAmount>188.08<"},
                            std::pair{"<ram:TaxTotalAmount currencyID=\"EUR\">188.09<",
                                      "<ram:TaxTotalAmount currencyID=\"EUR\">188.08<"},
                            std::pair{"<ram:GrandTotalAmount>1178.04<", "<ram:GrandTotalAmount>1178.03<"},
                            std::pair{"<ram:DuePayableAmount>1178.04<", "<ram:DuePayableAmount>1178.03<"}}) {
        const auto pos = erwartet.find(alt);
        ASSERT_NE(pos, std::string::npos) << alt << "\n" << xml;
        erwartet.replace(pos, std::string_view(alt).size(), neu);
    }
    // A correction of -0.01 at 19 % lowers the breakdown amount and the three totals by one cent
    // and leaves the rest of the written text unchanged.
    EXPECT_EQ(steuerAusgleichAnwenden(xml, {{19, -0.01}}), erwartet);
}

}  // namespace
}  // namespace velk
