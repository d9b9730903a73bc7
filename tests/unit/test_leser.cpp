// The invoice record of a reading: recognition before any parse, the choice
// of reader, the small shared operations and the totals check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "leser.h"

namespace velk {
namespace {

using OptText = std::optional<std::string>;
using namespace std::string_literals;

// Each case feeds the same bytes to wurzelName and istERechnungXml. The name is the first element
// name after a byte order mark, the XML declaration, comments, processing instructions and a
// DOCTYPE with internal subset. Recognition holds only for the local names Invoice, CreditNote and
// CrossIndustryInvoice, case-sensitive, behind any prefix, even one with two colons. UTF-16 input
// is not decoded, so its name keeps the zero bytes. An invalid byte becomes the replacement
// character. An unterminated construct, a blank after '<' or no element at all gives no name.
TEST(Erkennung, WurzelName) {
    // Ten bytes longer than the 1048576-byte window. Behind the leading '<' the window holds only
    // 1048575 of these letters, which is the name expected for that case.
    const std::string fensterLang(1048576 + 10, 'A');
    struct Fall {
        std::string eingabe;
        OptText name;
        bool rechnung;
    };
    const Fall faelle[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a > b --><!DOCTYPE r [<!ENTITY e 'x'>]>\n"
         "<rsm:CrossIndustryInvoice xmlns:rsm=\"u\">",
         "rsm:CrossIndustryInvoice", true},
        {"<?pi a?b ?><Invoice>", "Invoice", true},
        {"<ubl:Invoice xmlns:ubl=\"u\"/>", "ubl:Invoice", true},
        {"<CreditNote\n>", "CreditNote", true},
        {"<a:b:CreditNote/>", "a:b:CreditNote", true},
        {"<invoice>", "invoice", false},
        {"<Invoice:>", "Invoice:", false},
        {"<rsm:CrossIndustryDocument xmlns:rsm=\"u\">", "rsm:CrossIndustryDocument", false},
        {"Text davor <Order/>", "Order", false},
        {"\xFF\xFE<\0I\0n\0v\0o\0i\0c\0e\0>\0"s, "\0I\0n\0v\0o\0i\0c\0e\0"s, false},
        {"\xFE\xFF\0<\0I\0n\0v\0o\0i\0c\0e\0>"s, "\0I\0n\0v\0o\0i\0c\0e\0"s, false},
        {"<Inv\xFFoice>", "Inv\xEF\xBF\xBDoice", false},
        {"<!-- offen <Invoice>", std::nullopt, false},
        {"<?pi <Invoice>", std::nullopt, false},
        {"<!DOCTYPE x", std::nullopt, false},
        {"<>", std::nullopt, false},
        {"< Invoice>", std::nullopt, false},
        {"abc <", std::nullopt, false},
        {"", std::nullopt, false},
        {"\xEF\xBB\xBF", std::nullopt, false},
        {"\xEF\xBB", std::nullopt, false},
        // The construct ends on the window's last byte: nothing can follow.
        {"<!-- -->", std::nullopt, false},
        // A root still open at the end of the first MiB is cut there.
        {"<" + fensterLang, std::string(1048575, 'A'), false},
        // A comment that closes only after the first MiB hides the root.
        {"<!--" + std::string(1048576, ' ') + "--><Invoice>", std::nullopt, false},
    };
    // The trace is cut to 60 bytes because some inputs run past a mebibyte.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.eingabe.substr(0, 60));
        EXPECT_EQ(wurzelName(alsBytes(f.eingabe)), f.name);
        EXPECT_EQ(istERechnungXml(alsBytes(f.eingabe)), f.rechnung);
    }
}

// A minimal CII document whose ExchangedDocument ID is read as BT-1 = R1; the size test below pads
// this same text.
const std::string ciiMini =
    "<rsm:CrossIndustryInvoice xmlns:rsm=\"u\" xmlns:ram=\"v\"><rsm:ExchangedDocument><ram:ID>R1</ram:ID>"
    "</rsm:ExchangedDocument></rsm:CrossIndustryInvoice>";

TEST(Erkennung, LiesRechnungWaehltNachWurzel) {
    // Turns a result into its error. A successful read yields a default-constructed
    // MVERechnungFehler, so only the art checks below tell the outcomes apart.
    const auto art = [](const std::string& xml) {
        auto r = liesRechnung(alsBytes(xml));
        return std::holds_alternative<MVERechnungFehler>(r) ? std::get<MVERechnungFehler>(r) : MVERechnungFehler{};
    };
    {
        auto r = liesRechnung(alsBytes(ciiMini));
        ASSERT_TRUE(std::holds_alternative<MVERechnung>(r));
        EXPECT_EQ(std::get<MVERechnung>(r).syntax, Syntax::cii);
        EXPECT_EQ(std::get<MVERechnung>(r).feld("BT-1"), "R1");
    }
    // Both a plain Invoice root and a prefixed CreditNote root select the UBL reader.
    for (const char* ubl : {"<Invoice xmlns=\"u\"/>", "<x:CreditNote xmlns:x=\"u\"/>"}) {
        auto r = liesRechnung(alsBytes(ubl));
        ASSERT_TRUE(std::holds_alternative<MVERechnung>(r)) << ubl;
        EXPECT_EQ(std::get<MVERechnung>(r).syntax, Syntax::ubl);
    }
    // The root decides, not a recognised name deeper inside: an Order root holding x:Invoice is
    // refused, and wurzel reports the local name without its prefix.
    const auto order = art("<?xml version=\"1.0\"?><x:Order xmlns:x=\"u\"><x:Invoice/></x:Order>");
    EXPECT_EQ(order.art, MVERechnungFehler::unbekanntesFormat);
    EXPECT_EQ(order.wurzel, "Order");
    // A recognised root in a document that is not well-formed, here an unclosed start tag, fails
    // as keinXML, the same kind as plain text.
    EXPECT_EQ(art("<rsm:CrossIndustryInvoice>").art, MVERechnungFehler::keinXML);
    EXPECT_EQ(art("kein XML").art, MVERechnungFehler::keinXML);
}

// The size limit: exactly 30 MiB is read, one byte more is refused before
// the parser sees it (the surplus byte would make the document ill-formed,
// so keinXML would show that it was parsed).
TEST(Erkennung, GroessengrenzeGenau) {
    // The padding goes before the closing tag so the document stays well-formed. The fill is the
    // limit minus the size of ciiMini, so ciiMini must be the smaller of the two.
    std::string xml = ciiMini;
    xml.insert(xml.size() - std::string("</rsm:CrossIndustryInvoice>").size(),
               std::string(maxRechnungsGroesse - xml.size(), ' '));
    ASSERT_EQ(xml.size(), maxRechnungsGroesse);
    auto r = liesRechnung(alsBytes(xml));
    ASSERT_TRUE(std::holds_alternative<MVERechnung>(r));
    EXPECT_EQ(std::get<MVERechnung>(r).feld("BT-1"), "R1");
    // One byte over the limit.
    xml += '<';
    auto z = liesRechnung(alsBytes(xml));
    ASSERT_TRUE(std::holds_alternative<MVERechnungFehler>(z));
    EXPECT_EQ(std::get<MVERechnungFehler>(z).art, MVERechnungFehler::zuGross);
}

// setzeFeld ignores a missing or blank value, so an earlier value stays. It trims Unicode blanks
// such as the no-break space, the line separator and the ideographic space from both ends, and
// stores nothing when only blanks are left.
TEST(Satz, SetzeFeldUndFeld) {
    MVEFelder f;
    setzeFeld(f, "BT-1", std::string("X"));
    setzeFeld(f, "BT-1", std::string("  "));
    setzeFeld(f, "BT-1", std::nullopt);
    EXPECT_EQ(f.at("BT-1"), "X");
    setzeFeld(f, "BT-1", std::string("\xC2\xA0Y\xE2\x80\xA8"));
    EXPECT_EQ(f.at("BT-1"), "Y");
    setzeFeld(f, "BT-2", std::string("\t\n\xE3\x80\x80"));
    EXPECT_EQ(f.count("BT-2"), 0u);

    MVERechnung r;
    r.felder["BT-106"] = " 12.50";  // not stored by setzeFeld, so not trimmed yet
    r.felder["BT-109"] = "1,5";
    r.felder["BT-110"] = "NaN";
    r.felder["BT-112"] = "1e999";
    r.felder["BT-113"] = "-Infinity";
    r.felder["BT-115"] = "1e-3";
    // feld trims on reading as well, so a value put into felder directly comes back without its
    // leading space.
    EXPECT_EQ(r.feld("BT-106"), "12.50");
    EXPECT_EQ(r.zahl("BT-106"), 12.5);
    // zahl takes only a point as decimal separator and rejects NaN, infinities and a value that
    // overflows double, such as 1e999. Exponent notation like 1e-3 is read.
    EXPECT_FALSE(r.zahl("BT-109"));
    EXPECT_FALSE(r.zahl("BT-110"));
    EXPECT_FALSE(r.zahl("BT-112"));
    EXPECT_FALSE(r.zahl("BT-113"));
    EXPECT_EQ(r.zahl("BT-115"), 0.001);
    // A key never set gives no value.
    EXPECT_FALSE(r.feld("BT-999"));
    MVEPosition p;
    // MVEPosition::zahl keeps the same rules: lower-case nan is refused, and an em space and a
    // no-break space around the number are trimmed.
    p.felder["BT-131"] = "nan";
    EXPECT_FALSE(p.zahl("BT-131"));
    p.felder["BT-131"] = "\xE2\x80\x83-3.25\xC2\xA0";
    EXPECT_EQ(p.zahl("BT-131"), -3.25);
}

// datumISO rewrites only a trimmed value of exactly eight numeric characters, putting hyphens
// after the fourth and sixth. Shorter, longer or already punctuated values pass unchanged. Month
// and day are not checked (20241399 gives 2024-13-99), and a blank or missing value gives none.
TEST(Satz, DatumISO) {
    const std::pair<OptText, OptText> faelle[] = {
        {" 20240131 ", "2024-01-31"},
        {"2024013", "2024013"},
        {"2024-01-31", "2024-01-31"},
        {"31.01.2024", "31.01.2024"},
        {"202401311", "202401311"},
        {"20241399", "2024-13-99"},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        // Digits of other scripts are numeric characters too; the split is
        // by characters, not bytes.
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4\xD9\xA0\xD9\xA1\xD9\xA3\xD9\xA1",
         "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-\xD9\xA0\xD9\xA1-\xD9\xA3\xD9\xA1"},
        {"2024\xC2\xBD"
         "131",
         "2024-\xC2\xBD"
         "1-31"},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(datumISO(ein), aus) << ein.value_or("(none)");
}

// Decoding skips blanks and other characters outside the alphabet: " S G F s ! " is read as SGFs,
// giving Hal. It stops after the first padded group and ignores what follows. An unpadded length
// that is not a multiple of four, padding at the start, three pad characters or a pad inside a
// group give none. Empty or blank-only input gives empty bytes.
TEST(Satz, Base64) {
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"SGFsbG8=", "Hallo"},
        {"SGFs\nbG8=", "Hallo"},
        {"SGFsbG8=AAAA", "Hallo"},
        {"SGFsbA==", "Hall"},
        {" S G F s ! ", "Hal"},
        {"SGFsbG8", std::nullopt},
        {"=AAA", std::nullopt},
        {"A===", std::nullopt},
        {"SG=s", std::nullopt},
        {"", ""},
        {"\r\n\t", ""},
        {"SGFsbG9/", std::string("Hallo\x7F", 6)},
        {"SGFsbG8+", std::string("Hallo>", 6)},
    };
    for (const auto& [text, erwartet] : faelle) {
        const auto b = base64Dekodieren(text);
        ASSERT_EQ(b.has_value(), erwartet.has_value()) << text;
        if (b) {
            EXPECT_EQ(std::string(alsText(*b)), *erwartet) << text;
        }
    }
    // Encoding pads to whole groups of four: one byte gives two characters and two '=', two bytes
    // give one '=', and three bytes need none.
    EXPECT_EQ(base64Kodieren(alsBytes("")), "");
    EXPECT_EQ(base64Kodieren(alsBytes("H")), "SA==");
    EXPECT_EQ(base64Kodieren(alsBytes("Ha")), "SGE=");
    EXPECT_EQ(base64Kodieren(alsBytes("Hal")), "SGFs");
    Bytes alle;
    // 769 bytes. Since 7 and 256 have no common factor, the first 256 values of i*7 cover every
    // byte value.
    for (int i = 0; i < 256 * 3 + 1; ++i) alle.push_back(static_cast<std::uint8_t>(i * 7));
    const std::string kodiert = base64Kodieren(alle);
    // (769 + 2) / 3 * 4 = 1028 characters, so the encoded text carries no line breaks.
    EXPECT_EQ(kodiert.size(), (alle.size() + 2) / 3 * 4);
    EXPECT_EQ(base64Dekodieren(kodiert), alle);
}

// A code is taken only from the exact shape '#', three upper-case letters, '#' and at least one
// more character. The rest is trimmed and may end empty, as for "#REG#" followed by blanks. Lower
// case, four letters, a leading blank or nothing after the second '#' leave the code empty and the
// note text untouched, blanks included.
TEST(Satz, NotizMitCode) {
    struct Fall {
        const char* text;
        OptText code;
        std::string rest;
    };
    const Fall faelle[] = {
        {"#AAI#Lieferung frei Haus", "AAI", "Lieferung frei Haus"},
        {"#REG# \xC2\xA0 ", "REG", ""},
        {"#AAI#", std::nullopt, "#AAI#"},
        {"#abc#x", std::nullopt, "#abc#x"},
        {"#AAIX#x", std::nullopt, "#AAIX#x"},
        {" #AAI#x", std::nullopt, " #AAI#x"},
    };
    for (const auto& f : faelle) {
        const auto n = notizMitCode(f.text);
        EXPECT_EQ(n.code, f.code) << f.text;
        EXPECT_EQ(n.text, f.rest) << f.text;
    }
}

// The arguments are, in order, the charge flag, amount, base, percentage, category, rate, reason
// and reason code. Each text is trimmed and numbers are read like zahl, so "1,5", NaN and 1e999
// give none, and a reason made only of a line break counts as blank.
TEST(Satz, ZuAbschlagAusTexten) {
    const auto z = zuAbschlagAusTexten(true, std::string(" 10.50\xC2\xA0"), std::string("1,5"), std::string("NaN"),
                                       std::string("  S "), std::string("1e999"), std::string("\n"), std::nullopt);
    EXPECT_TRUE(z.zuschlag);
    EXPECT_EQ(z.betrag, 10.5);
    EXPECT_FALSE(z.basis);
    EXPECT_FALSE(z.prozent);
    EXPECT_EQ(z.kategorie, "S");
    EXPECT_FALSE(z.satz);
    EXPECT_FALSE(z.grund);
    EXPECT_FALSE(z.grundCode);
    // A line break is no horizontal blank: the number text stays unreadable.
    EXPECT_FALSE(zuAbschlagAusTexten(false, std::string("5\n"), {}, {}, {}, {}, {}, {}).betrag);
}

// The tree has three kinds of ClassCode. a/c has a listID but no version, and b/c has an empty
// listVersionID. Under d there is a blank one, one without attributes and one with listID B.
TEST(Satz, Klassifikationen) {
    const auto baum = liesXml(alsBytes(
        "<r><a><c listID=\"STI\"> X </c></a><b><c listID=\"A\" listVersionID=\"\">Y</c></b>"
        "<d><c> </c><c>Z</c><c listID=\"B\">W</c></d></r>"));
    ASSERT_TRUE(baum);
    // A single usable classification without a listVersionID attribute gives an empty list. An
    // empty listVersionID attribute already counts as a version and keeps the entry.
    const auto eins = klassifikationen({finde(*baum, "a/c")});
    EXPECT_TRUE(eins.empty());
    const auto mitVersion = klassifikationen({finde(*baum, "b/c")});
    ASSERT_EQ(mitVersion.size(), 1u);
    EXPECT_EQ(mitVersion[0].version, "");
    EXPECT_EQ(mitVersion[0].schema, "A");
    // Blank codes are dropped before counting, so two usable entries remain; schema stays empty
    // without a listID.
    const auto zwei = klassifikationen(kinder(*finde(*baum, "d"), "c"));
    ASSERT_EQ(zwei.size(), 2u);
    EXPECT_EQ(zwei[0].code, "Z");
    EXPECT_FALSE(zwei[0].schema);
    EXPECT_EQ(zwei[1].schema, "B");
    // finde returns the first d/c, the blank one, so only a/c is left and the list is empty again.
    const auto mitLeerem = klassifikationen({finde(*baum, "a/c"), finde(*baum, "d/c")});
    EXPECT_TRUE(mitLeerem.empty());
    // With two entries, codes are kept as written, blanks included.
    const auto zweiMitLeerzeichen = klassifikationen({finde(*baum, "a/c"), finde(*baum, "b/c")});
    ASSERT_EQ(zweiMitLeerzeichen.size(), 2u);
    EXPECT_EQ(zweiMitLeerzeichen[0].code, " X ");
}

// A BT-24 containing minimum in any letter case, BASICWL or Basic-WL marks a profile that is not
// full. Every other profile listed, plain basic included, counts as full, and so does a missing
// BT-24.
TEST(Summen, Vollwertig) {
    const std::pair<OptText, bool> faelle[] = {
        {"urn:factur-x.eu:1p0:minimum", false},
        {"urn:factur-x.eu:1p0:BASICWL", false},
        {"urn:zugferd:Basic-WL", false},
        {"xMiNiMuMx", false},
        {"urn:cen.eu:en16931:2017", true},
        {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", true},
        {"urn:factur-x.eu:1p0:basic", true},
        {std::nullopt, true},
    };
    for (const auto& [profil, voll] : faelle) {
        MVERechnung r;
        setzeFeld(r.felder, "BT-24", profil);
        EXPECT_EQ(istVollwertig(r), voll) << profil.value_or("(none)");
    }
}

// A consistent invoice: lines 60 + 40, an allowance of 10 and a charge of 5,
// VAT 18.05 in one group, 13.05 paid before.
MVERechnung stimmig() {
    MVERechnung r;
    for (const char* netto : {"60.00", "40.00"}) {
        MVEPosition p;
        setzeFeld(p.felder, "BT-131", std::string(netto));
        r.positionen.push_back(p);
    }
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(false, "10", {}, {}, {}, {}, {}, {}));
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(true, "5", {}, {}, {}, {}, {}, {}));
    // A charge given only as a percentage has no amount, so it adds nothing to the totals and the
    // set stays consistent.
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(true, {}, {}, "3", {}, {}, {}, {}));
    MVESteuer s;
    s.betrag = 18.05;
    r.steuern.push_back(s);
    // The chain these totals follow: 100.00 - 10 + 5 = 95.00, then 95.00 + 18.05 = 113.05, then
    // 113.05 - 13.05 = 100.00 due.
    const std::pair<const char*, const char*> summen[] = {{"BT-106", "100.00"}, {"BT-109", "95.00"},
                                                          {"BT-110", "18.05"},  {"BT-112", "113.05"},
                                                          {"BT-113", "13.05"},  {"BT-115", "100.00"}};
    for (const auto& [k, v] : summen) setzeFeld(r.felder, k, std::string(v));
    return r;
}

// Joins the rule names in reported order with one space; an empty string means no finding.
std::string regeln(const std::vector<MVERechenAbweichung>& liste) {
    std::string s;
    for (const auto& a : liste) s += (s.empty() ? "" : " ") + a.regel;
    return s;
}

// Each case moves one total by 0.02 and shifts the totals after it in step, so exactly one rule
// fires. soll is the figure computed from the parts and ist the stated total. For BR-CO-14, for
// example, the group sum 18.07 stands against BT-110 18.05.
TEST(Summen, JedeRegelAllein) {
    EXPECT_EQ(regeln(pruefeLeseSummen(stimmig())), "");
    struct Fall {
        const char* name;
        std::vector<std::pair<const char*, const char*>> felder;
        std::optional<double> steuerBetrag;
        std::string erwartet;
        double soll, ist;
    };
    // The last two cases pass. A difference of one cent in BT-115 and in the group amount is
    // tolerated. BT-114 = 0.02 is added to the due amount: 113.05 - 13.05 + 0.02 = 100.02.
    const Fall faelle[] = {
        {"BR-CO-10", {{"BT-106", "100.02"}, {"BT-109", "95.02"}, {"BT-112", "113.07"}, {"BT-115", "100.02"}},
         std::nullopt, "BR-CO-10", 100, 100.02},
        {"BR-CO-13", {{"BT-109", "95.02"}, {"BT-112", "113.07"}, {"BT-115", "100.02"}}, std::nullopt, "BR-CO-13",
         95, 95.02},
        {"BR-CO-15", {{"BT-112", "113.07"}, {"BT-115", "100.02"}}, std::nullopt, "BR-CO-15", 113.05, 113.07},
        {"BR-CO-16", {{"BT-115", "100.02"}}, std::nullopt, "BR-CO-16", 100, 100.02},
        {"BR-CO-14", {}, 18.07, "BR-CO-14", 18.07, 18.05},
        {"ein Cent", {{"BT-115", "100.01"}}, 18.06, "", 0, 0},
        {"BT-114 zählt", {{"BT-114", "0.02"}, {"BT-115", "100.02"}}, std::nullopt, "", 0, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        MVERechnung r = stimmig();
        for (const auto& [k, v] : f.felder) setzeFeld(r.felder, k, std::string(v));
        if (f.steuerBetrag) r.steuern[0].betrag = f.steuerBetrag;
        const auto liste = pruefeLeseSummen(r);
        EXPECT_EQ(regeln(liste), f.erwartet);
        // soll and ist are compared only when a single finding is reported, which covers every
        // case that expects one.
        if (liste.size() == 1) {
            EXPECT_NEAR(liste[0].soll, f.soll, 1e-9);
            EXPECT_NEAR(liste[0].ist, f.ist, 1e-9);
        }
    }
}

TEST(Summen, ReihenfolgeUndAuslassungen) {
    MVERechnung r = stimmig();
    for (const auto& [k, v] : {std::pair{"BT-106", "1"}, {"BT-109", "2"}, {"BT-112", "3"}, {"BT-115", "4"}})
        setzeFeld(r.felder, k, std::string(v));
    r.steuern[0].betrag = 1;
    // All five rules fire, and they are reported in this fixed order with BR-CO-14 last.
    EXPECT_EQ(regeln(pruefeLeseSummen(r)), "BR-CO-10 BR-CO-13 BR-CO-15 BR-CO-16 BR-CO-14");

    // A line without a readable net amount, a VAT group without an amount and
    // a missing or not finite BT-110 switch rules off; none turns into NaN.
    r.positionen[1].felder["BT-131"] = "1.234,50";
    r.steuern.push_back(MVESteuer{});
    r.felder["BT-110"] = "NaN";
    r.felder["BT-112"] = "1e999";
    // Only BR-CO-13 still has all its figures: BT-109 = 2 against BT-106 1 - 10 + 5 = -4. The
    // unreadable line stops BR-CO-10 and the VAT group without an amount stops BR-CO-14. BT-110
    // NaN and BT-112 1e999 stop BR-CO-15 and BR-CO-16.
    EXPECT_EQ(regeln(pruefeLeseSummen(r)), "BR-CO-13");
    r.felder.erase("BT-109");
    r.felder["BT-106"] = "inf";
    // With BT-109 gone and BT-106 infinite, BR-CO-13 has nothing left to compare either.
    EXPECT_EQ(regeln(pruefeLeseSummen(r)), "");
    EXPECT_TRUE(pruefeLeseSummen(MVERechnung{}).empty());

    // Without BT-110 and without VAT groups, BR-CO-15 still runs and compares BT-112 = 119 with
    // BT-109 alone, so soll is 100.
    MVERechnung ohneSteuer;
    setzeFeld(ohneSteuer.felder, "BT-109", std::string("100"));
    setzeFeld(ohneSteuer.felder, "BT-112", std::string("119"));
    const auto liste = pruefeLeseSummen(ohneSteuer);
    ASSERT_EQ(regeln(liste), "BR-CO-15");
    EXPECT_EQ(liste[0].soll, 100);
    EXPECT_EQ(liste[0].ist, 119);
}

// Finite figures whose sum overflows: the rule cannot be computed and no
// infinity or NaN becomes a finding.
TEST(Summen, UeberlaufDerSumme) {
    // Two lines of 1e308 sum past the largest double, about 1.8e308, to infinity. The two
    // allowances and two charges overflow likewise, so none of these rules yields a finding.
    MVERechnung r;
    for (const char* netto : {"1e308", "1e308"}) {
        MVEPosition p;
        setzeFeld(p.felder, "BT-131", std::string(netto));
        r.positionen.push_back(p);
    }
    setzeFeld(r.felder, "BT-106", std::string("1e308"));
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(false, "1e308", {}, {}, {}, {}, {}, {}));
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(false, "1e308", {}, {}, {}, {}, {}, {}));
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(true, "1e308", {}, {}, {}, {}, {}, {}));
    r.zuAbschlaege.push_back(zuAbschlagAusTexten(true, "1e308", {}, {}, {}, {}, {}, {}));
    setzeFeld(r.felder, "BT-109", std::string("5"));
    const auto liste = pruefeLeseSummen(r);
    for (const auto& a : liste) {
        EXPECT_TRUE(std::isfinite(a.soll)) << a.regel;
        EXPECT_TRUE(std::isfinite(a.ist)) << a.regel;
    }
    EXPECT_EQ(regeln(liste), "");
    std::vector<MVERechenAbweichung> direkt;
    // merkeAbweichung records nothing when either side is NaN, infinite or missing. A difference
    // of 0.02 is recorded.
    merkeAbweichung(direkt, "BR-CO-15", std::nan(""), 1.0);
    merkeAbweichung(direkt, "BR-CO-15", 1.0, std::numeric_limits<double>::infinity());
    merkeAbweichung(direkt, "BR-CO-15", 1.0, std::nullopt);
    EXPECT_TRUE(direkt.empty());
    merkeAbweichung(direkt, "BR-CO-15", 1.0, 1.02);
    ASSERT_EQ(direkt.size(), 1u);
    EXPECT_EQ(direkt[0].regel, "BR-CO-15");
}

// The computed sum is rounded to two places before comparing, and a difference of one cent passes.
// 10.004 + 20.004 = 30.008 rounds to 30.01, one cent from 30.02. 0.005 rounds to 0.01, one cent
// from 0.02. -0.005 rounds to -0.01, two cents from 0.01.
TEST(Summen, RundungAufZweiStellen) {
    const struct {
        const char* a;
        const char* b;
        const char* summe;
        bool abweichung;
    } faelle[] = {
        {"10.00", "20.00", "30.01", false}, {"10.00", "20.00", "30.02", true},   {"10.00", "20.00", "29.99", false},
        {"10.00", "20.00", "29.98", true},  {"10.004", "20.004", "30.02", false}, {"0.005", "0", "0.02", false},
        {"-0.005", "0", "0.01", true},
    };
    for (const auto& f : faelle) {
        MVERechnung r;
        for (const char* n : {f.a, f.b}) {
            MVEPosition p;
            setzeFeld(p.felder, "BT-131", std::string(n));
            r.positionen.push_back(p);
        }
        setzeFeld(r.felder, "BT-106", std::string(f.summe));
        const auto liste = pruefeLeseSummen(r);
        // BR-CO-13 with BT-106 alone has nothing stated to compare with.
        EXPECT_EQ(regeln(liste), f.abweichung ? "BR-CO-10" : "") << f.a << " + " << f.b << " = " << f.summe;
        if (!liste.empty()) {
            // ist is the stated BT-106 as read, not rounded.
            EXPECT_EQ(liste[0].ist, std::stod(f.summe));
        }
    }
}

}  // namespace
}  // namespace velk
