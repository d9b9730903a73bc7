// The PDF reader on hand-made inputs: lexer, filters, cross-references,
// repair, object streams, the name tree and the per-document budgets.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pdf_lesen.h"
#include "test_pdf_lesen_hilfe.h"
#include "test_pdfa3_hilfe.h"

namespace {

using pdftest::dateien;
using pdftest::Liste;
using pdftest::zeige;
using pdfa3test::PdfBau;
using velk::alsBytes;
using velk::Bytes;
using velk::PdfCursor;
using velk::PdfObjekt;

std::optional<std::string> text(const std::optional<Bytes>& b) {
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

// ---- Lexer ---------------------------------------------------------------------

struct LexFall {
    std::string eingabe;
    std::string erwartet;  // "keins" for a failed read
    long ende = -1;        // position after the read, when it matters
};

TEST(PdfLexer, Objekte) {
    const std::vector<LexFall> faelle = {
        {"(a(b)c)", "(a(b)c)", 7},
        {"(a\\)b)", "(a)b)"},
        {"(\\101\\0618)", "(A18)"},
        {"(\\\\", "keins"},  // an escaped backslash, then the end
        {"(\\", "keins"},
        {"(abc", "keins"},
        {"(x\\\ny)", "(xy)"},
        {"(x\\\r\ny)", "(xy)"},
        {"(x\\\ry)", "(xy)"},
        {"(\\n\\q\\()", "(\nq()"},
        {"(a\r\nb)", "(a\r\nb)"},
        {"(\\777)", "(\xFF)"},
        {"<48 65 6C6C 6F>", "(Hello)"},
        {"<414>", "(A@)"},
        {"<4G>", "keins"},
        {"<41", "keins"},
        {"/A#42C", "/ABC"},
        {"/A#4", "/A#4"},
        {"/Name#zz", "/Name#zz"},
        {"/A#+4B", "/A\x04" "B"},
        {"/", "/", 1},
        {"/A/B", "/A", 2},
        {"12 0 R", "12 0 R", 6},
        {"12 0 obj", "12", 2},
        {"12 -1 R", "12", 2},
        {"12 0 Rx", "12", 2},
        {"12 % c\n 0 %d\n R", "12 0 R"},
        {"4294967297 70000 R", "1 4464 R"},
        {"3.14", "r3.14"},
        {"-.5", "r-0.5"},
        {"4.", "r4"},
        {"1.2.3", "r0"},
        {".", "r0"},
        {"-", "0"},
        {"+17", "17"},
        {"99999999999999999999", "0"},
        {"null", "null"},
        {"true", "true"},
        {"false]", "false", 5},
        {"nullx", "keins"},
        {")", "keins"},
        {"obj", "keins"},
        {"R", "keins"},
        {"", "keins"},
        {"  % nur Kommentar", "keins"},
        {"% c\r\n 5", "5"},
        {"[1 [2] << /K (v) >> /N]", "[1 [2] << /K (v) >> /N]"},
        {"[1 2", "keins"},
        {"<< /A 1 /B >>", "keins"},
        {"<< 1 2 >>", "keins"},
        {"<< /A 1", "keins"},
        {"<</A<</B[]>>>>", "<< /A << /B [] >> >>"},
    };
    for (const auto& f : faelle) {
        PdfCursor c{alsBytes(f.eingabe), 0};
        const auto o = velk::liesObjekt(c, 0);
        EXPECT_EQ(o ? zeige(*o) : "keins", f.erwartet) << f.eingabe;
        if (o && f.ende >= 0) {
            EXPECT_EQ(c.pos, static_cast<std::size_t>(f.ende)) << f.eingabe;
        }
    }
}

TEST(PdfLexer, VerschachtelungBis65Ebenen) {
    for (int n : {65, 66}) {
        const std::string s = std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']');
        PdfCursor c{alsBytes(s), 0};
        EXPECT_EQ(velk::liesObjekt(c, 0).has_value(), n == 65) << n;
    }
    // Far deeper input fails without exhausting the stack.
    const std::string tief(1000000, '[');
    PdfCursor c{alsBytes(tief), 0};
    EXPECT_FALSE(velk::liesObjekt(c, 0));
}

TEST(PdfLexer, GanzzahlUndNachschlagen) {
    struct Fall {
        std::string eingabe;
        std::optional<std::int64_t> wert;
        std::size_t ende;
    };
    for (const Fall& f : std::vector<Fall>{{"-12x", -12, 3},
                                           {"+", std::nullopt, 0},
                                           {" 5", std::nullopt, 0},
                                           {"9223372036854775807", INT64_MAX, 19},
                                           {"9223372036854775808", std::nullopt, 0},
                                           {"-9223372036854775808", INT64_MIN, 20}}) {
        PdfCursor c{alsBytes(f.eingabe), 0};
        EXPECT_EQ(velk::liesGanzzahl(c), f.wert) << f.eingabe;
        EXPECT_EQ(c.pos, f.ende) << f.eingabe;
    }
    const std::string s = "<< /Type /A /X 1 /Type /B /Null null >>";
    PdfCursor c{alsBytes(s), 0};
    const auto o = velk::liesObjekt(c, 0);
    ASSERT_TRUE(o);
    EXPECT_EQ(zeige(*velk::nachschlagen(*o->woerterbuch, "Type")), "/B");
    EXPECT_EQ(zeige(*velk::nachschlagen(*o->woerterbuch, "Null")), "null");
    EXPECT_EQ(velk::nachschlagen(*o->woerterbuch, "Fehlt"), nullptr);
    const std::string f = "[1 /a 2.5 -3]";
    PdfCursor cf{alsBytes(f), 0};
    EXPECT_EQ(velk::ganzzahlenAusFeld(*velk::liesObjekt(cf, 0)->feld), (std::vector<std::int64_t>{1, 0, 0, -3}));
}

// ---- Filters ---------------------------------------------------------------------

TEST(PdfFilter, AsciiUndRunLength) {
    struct Fall {
        std::string art, eingabe;
        std::optional<std::string> erwartet;
    };
    const std::vector<Fall> faelle = {
        {"hex", "48656C6C6F>Unsinn", "Hello"},
        {"hex", "48 65\n6c6C6f", "Hello"},
        {"hex", "4G", std::nullopt},
        {"hex", "7", std::string("\x70")},
        {"a85", "<~87cURDZ~>", "Hello"},
        {"a85", "87cURD]i,\"Ebo80~>", "Hello World!"},
        {"a85", "87cUR DZ", "Hello"},
        {"a85", "z!!", std::string("\0\0\0\0\0", 5)},
        {"a85", "!z", std::nullopt},
        {"a85", "87cURv", std::nullopt},
        {"a85", "s8W-!", "\xFF\xFF\xFF\xFF"},
        {"a85", "s8W-\"", std::string("\0\0\0\0", 4)},  // above 32 bits: wraps
        {"a85", "!", ""},
        {"rl", "\x02" "abc\xFEx\x80" "Rest", "abcxxx"},
        {"rl", "\x01" "ab", "ab"},
        {"rl", "\x05" "ab", std::nullopt},
        {"rl", "\xFF", std::nullopt},
        {"rl", "\x81q", std::string(128, 'q')},
    };
    for (const auto& f : faelle) {
        velk::Dekodierbudget budget;
        std::optional<Bytes> r;
        if (f.art == "hex") r = velk::dekodiereASCIIHex(alsBytes(f.eingabe));
        if (f.art == "a85") r = velk::dekodiereASCII85(alsBytes(f.eingabe));
        if (f.art == "rl") r = velk::dekodiereRunLength(alsBytes(f.eingabe), budget);
        EXPECT_EQ(text(r), f.erwartet) << f.art << " " << f.eingabe;
    }
}

TEST(PdfFilter, Lzw) {
    velk::Dekodierbudget budget;
    // The example of the PDF reference: "-----A---B" with EarlyChange 1.
    const std::string beispiel = "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01";
    EXPECT_EQ(text(velk::dekodiereLZW(alsBytes(beispiel), nullptr, budget)), "-----A---B");

    std::mt19937 zufall(7);
    std::string daten;
    while (daten.size() < 300000) {
        if (zufall() % 3 == 0) {
            daten += "<ram:LineTotalAmount>" + std::to_string(zufall() % 100000) + "</ram:LineTotalAmount>\n";
        } else {
            daten += static_cast<char>(zufall() % 40 + 40);
        }
    }
    for (int frueh : {0, 1}) {
        for (bool loeschen : {true, false}) {
            const std::string z = pdftest::lzw(daten, frueh, loeschen);
            velk::PdfWoerterbuch p;
            PdfObjekt e;
            e.art = PdfObjekt::Art::ganzzahl;
            e.ganzzahl = frueh;
            p.eintraege.emplace_back("EarlyChange", e);
            EXPECT_EQ(text(velk::dekodiereLZW(alsBytes(z), &p, budget)), daten) << frueh << loeschen;
        }
    }
    // EarlyChange 0 widens one entry later: the same codes read with the
    // wrong setting go astray once the table passes 511 entries.
    const std::string spaet = pdftest::lzw(daten.substr(0, 5000), 0);
    const auto falsch = velk::dekodiereLZW(alsBytes(spaet), nullptr, budget);
    EXPECT_NE(text(falsch), daten.substr(0, 5000));
    // Any /EarlyChange is taken; the extremes only pin the width.
    for (std::int64_t extrem : {INT64_MAX, INT64_MIN}) {
        velk::PdfWoerterbuch p;
        PdfObjekt e;
        e.art = PdfObjekt::Art::ganzzahl;
        e.ganzzahl = extrem;
        p.eintraege.emplace_back("EarlyChange", e);
        const std::string z = pdftest::lzw("ab");
        EXPECT_TRUE(velk::dekodiereLZW(alsBytes(z), &p, budget).has_value());
    }
    // Clear code, then code 258 with no previous entry to repeat.
    EXPECT_FALSE(velk::dekodiereLZW(alsBytes(std::string("\x80\x40\x80", 3)), nullptr, budget));
}

TEST(PdfFilter, Praediktoren) {
    auto param = [](std::vector<std::pair<std::string, std::int64_t>> werte) {
        velk::PdfWoerterbuch w;
        for (auto& [k, v] : werte) {
            PdfObjekt o;
            o.art = PdfObjekt::Art::ganzzahl;
            o.ganzzahl = v;
            w.eintraege.emplace_back(k, o);
        }
        return w;
    };
    velk::Dekodierbudget budget;
    std::string roh;
    std::mt19937 zufall(3);
    for (int i = 0; i < 6 * 15; ++i) roh += static_cast<char>(zufall() % 7 * 30);
    // Each PNG type, and each in turn, over 6 rows of 5 pixels of 3 bytes.
    for (const std::vector<int>& typen : std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {4}, {0, 1, 2, 3, 4, 2}}) {
        const auto p = param({{"Predictor", 12}, {"Colors", 3}, {"Columns", 5}});
        const std::string kodiert = pdftest::pngFilter(roh, 15, 3, typen);
        EXPECT_EQ(text(velk::wendePraediktorAn(Bytes(kodiert.begin(), kodiert.end()), &p, budget)), roh) << typen[0];
    }
    {
        // A short last chunk is padded with zero bytes to the row length.
        const auto p = param({{"Predictor", 10}, {"Columns", 4}});
        const std::string kodiert = std::string("\x00\x01\x02\x03\x04\x02\x01", 7);
        EXPECT_EQ(text(velk::wendePraediktorAn(Bytes(kodiert.begin(), kodiert.end()), &p, budget)),
                  std::string("\x01\x02\x03\x04\x02\x02\x03\x04", 8));
        const std::string typ5 = std::string("\x05\x01\x02\x03\x04", 5);
        EXPECT_FALSE(velk::wendePraediktorAn(Bytes(typ5.begin(), typ5.end()), &p, budget));
    }
    const Bytes tiff = {1, 1, 1, 1, 5, 5};
    auto mit = [&](std::vector<std::pair<std::string, std::int64_t>> w) {
        const auto p = param(std::move(w));
        return velk::wendePraediktorAn(tiff, &p, budget);
    };
    EXPECT_EQ(mit({{"Predictor", 2}, {"Columns", 3}}), (Bytes{1, 2, 3, 1, 6, 11}));
    EXPECT_EQ(mit({{"Predictor", 2}, {"Columns", 3}, {"BitsPerComponent", 16}}), tiff);
    EXPECT_EQ(mit({{"Predictor", 1}}), tiff);
    EXPECT_EQ(velk::wendePraediktorAn(tiff, nullptr, budget), tiff);
    EXPECT_FALSE(mit({{"Predictor", 2}, {"Colors", 65}}));
    EXPECT_FALSE(mit({{"Predictor", 12}, {"BitsPerComponent", 33}}));
    EXPECT_FALSE(mit({{"Predictor", 12}, {"Columns", 16777217}}));
}

// Every decoder draws from the one budget and fails instead of overdrawing it.
TEST(PdfFilter, BudgetVorDemAnlegen) {
    const std::string bombe = pdftest::lzw(std::string(100000, 'a'));
    velk::Dekodierbudget knapp{50000};
    EXPECT_FALSE(velk::dekodiereLZW(alsBytes(bombe), nullptr, knapp));
    velk::Dekodierbudget reicht{100000};
    EXPECT_TRUE(velk::dekodiereLZW(alsBytes(bombe), nullptr, reicht));
    EXPECT_EQ(reicht.rest, 0u);

    velk::Dekodierbudget rl{1000};
    EXPECT_FALSE(velk::dekodiereRunLength(alsBytes(std::string(20, '\x81') + "x"), rl));

    // The largest rows the limits allow: 2^32 bytes each. A short chunk would be
    // padded to that; the budget refuses before anything is allocated.
    velk::PdfWoerterbuch p;
    for (auto [k, v] : std::vector<std::pair<std::string, std::int64_t>>{
             {"Predictor", 15}, {"Colors", 64}, {"BitsPerComponent", 32}, {"Columns", 16777216}}) {
        PdfObjekt o;
        o.art = PdfObjekt::Art::ganzzahl;
        o.ganzzahl = v;
        p.eintraege.emplace_back(k, o);
    }
    velk::Dekodierbudget voll;
    EXPECT_FALSE(velk::wendePraediktorAn(Bytes{0, 1, 2}, &p, voll));
}

// An embedded file's stream held to a limit: only the chain's output counts,
// decoding stops just past the limit, and running out of room is told apart
// from broken data.
TEST(PdfFilter, DateiStromMitGrenze) {
    auto name = [](const std::string& n) {
        PdfObjekt o;
        o.art = PdfObjekt::Art::name;
        o.bytes = n;
        return o;
    };
    auto zahl = [](std::int64_t v) {
        PdfObjekt o;
        o.art = PdfObjekt::Art::ganzzahl;
        o.ganzzahl = v;
        return o;
    };
    // The stream dictionary: /Filter with one name or an array, /DecodeParms optional.
    auto woerterbuch = [&](const std::vector<std::string>& filter, const velk::PdfWoerterbuch* parameter = nullptr) {
        velk::PdfWoerterbuch w;
        if (filter.size() == 1) {
            w.eintraege.emplace_back("Filter", name(filter[0]));
        } else if (!filter.empty()) {
            PdfObjekt f;
            f.art = PdfObjekt::Art::feld;
            auto feld = std::make_shared<velk::PdfFeld>();
            for (const auto& n : filter) feld->push_back(name(n));
            f.feld = feld;
            w.eintraege.emplace_back("Filter", f);
        }
        if (parameter) {
            PdfObjekt p;
            p.art = PdfObjekt::Art::woerterbuch;
            p.woerterbuch = std::make_shared<velk::PdfWoerterbuch>(*parameter);
            w.eintraege.emplace_back("DecodeParms", p);
        }
        return w;
    };
    auto hex = [](const std::string& t) {
        static const char ziffern[] = "0123456789ABCDEF";
        std::string h;
        for (unsigned char c : t) h += {ziffern[c >> 4], ziffern[c & 15]};
        return h;
    };
    velk::PdfWoerterbuch png;
    png.eintraege.emplace_back("Predictor", zahl(12));
    png.eintraege.emplace_back("Columns", zahl(4));
    const std::string hundert(100, 'a');
    // 25 rows of 4 bytes, each behind its type byte: 125 bytes decode to 100.
    const std::string pngZeilen = pdftest::pngFilter(hundert, 4, 1, {0});

    struct Fall {
        std::string name;
        velk::PdfWoerterbuch w;
        std::string roh;
        std::size_t grenze;
        std::optional<std::string> erwartet;
        bool zuGross;
    };
    const std::vector<Fall> faelle = {
        {"ohne Filter", woerterbuch({}), hundert, 100, hundert, false},
        {"ohne Filter, zu groß", woerterbuch({}), hundert, 99, std::nullopt, true},
        {"Flate", woerterbuch({"FlateDecode"}), pdftest::gepackt("", 'a', 100, ""), 100, hundert, false},
        {"Flate, zu groß", woerterbuch({"FlateDecode"}), pdftest::gepackt("", 'a', 100, ""), 99, std::nullopt, true},
        // An empty FlateDecode stream is an empty file.
        {"Flate leer", woerterbuch({"FlateDecode"}), "", 10, "", false},
        {"Flate kaputt", woerterbuch({"FlateDecode"}), "\xFF\xFF", 10, std::nullopt, false},
        {"DCT", woerterbuch({"DCTDecode"}), hundert, 1000, std::nullopt, false},
        // The hex text between the filters is twice the file: only the file counts.
        {"Flate, dann Hex", woerterbuch({"FlateDecode", "ASCIIHexDecode"}), pdftest::gepackt(hex(hundert), 'x', 0, ""),
         100, hundert, false},
        {"Flate, dann Hex, zu groß", woerterbuch({"FlateDecode", "ASCIIHexDecode"}),
         pdftest::gepackt(hex(hundert), 'x', 0, ""), 99, std::nullopt, true},
        {"Flate mit Prädiktor", woerterbuch({"FlateDecode"}, &png), pdftest::gepackt(pngZeilen, 'x', 0, ""), 100,
         hundert, false},
        {"Flate mit Prädiktor, zu groß", woerterbuch({"FlateDecode"}, &png), pdftest::gepackt(pngZeilen, 'x', 0, ""),
         99, std::nullopt, true},
        {"LZW", woerterbuch({"LZWDecode"}), pdftest::lzw(hundert), 100, hundert, false},
        {"LZW, zu groß", woerterbuch({"LZWDecode"}), pdftest::lzw(hundert), 99, std::nullopt, true},
        {"RunLength, zu groß", woerterbuch({"RunLengthDecode"}), "\x81q", 127, std::nullopt, true},
        {"ASCII85, zu groß", woerterbuch({"ASCII85Decode"}), "zz", 7, std::nullopt, true},
    };
    for (const auto& f : faelle) {
        velk::PdfDokument d;
        const auto r = velk::dekodiereDateiStrom(d, f.w, alsBytes(f.roh), f.grenze);
        EXPECT_EQ(text(r.daten), f.erwartet) << f.name;
        EXPECT_EQ(r.zuGross, f.zuGross) << f.name;
        // Whatever the file, the document pays no more than the limit plus one copy and a stage before it.
        EXPECT_GE(d.dekodierBudget.rest + 3 * f.grenze + 600, velk::DEKODIERT_HOECHSTENS) << f.name;
    }

    // A bomb of 250 MiB stops just past the limit instead of running on to the budget.
    {
        const std::string bombe = pdftest::gepackt("<a>", '0', std::size_t{250} << 20, "</a>");
        velk::PdfDokument d;
        const auto r = velk::dekodiereDateiStrom(d, woerterbuch({"FlateDecode"}), alsBytes(bombe), 1000);
        EXPECT_TRUE(r.zuGross);
        EXPECT_FALSE(r.daten);
        EXPECT_GE(d.dekodierBudget.rest, velk::DEKODIERT_HOECHSTENS - 1001);
    }
    // With the document's budget all but spent, a small file is too large to read.
    {
        velk::PdfDokument d;
        d.dekodierBudget.rest = 50;
        const auto r = velk::dekodiereDateiStrom(d, woerterbuch({"FlateDecode"}), alsBytes(pdftest::gepackt("", 'a', 100, "")), 1000);
        EXPECT_TRUE(r.zuGross);
        EXPECT_EQ(d.dekodierBudget.rest, 0u);
    }
    // Other streams keep their reading: an empty FlateDecode object stream does not decode.
    {
        velk::PdfDokument d;
        EXPECT_FALSE(velk::dekodiereStromAufTiefe(d, woerterbuch({"FlateDecode"}), {}, 0));
    }
}

// ---- Documents -------------------------------------------------------------------

// A catalog 1 with a name tree at 5; the tree and the file objects are the caller's.
PdfBau mitBaum(const std::string& baum) {
    PdfBau p = pdfa3test::einfachesPdf(" /Names << /EmbeddedFiles 5 0 R >>");
    p.objekt(5, baum);
    return p;
}

std::string datei(const std::string& name, int strom) {
    return "<< /Type /Filespec /F (" + name + ") /EF << /F " + std::to_string(strom) + " 0 R >> >>";
}

TEST(PdfDateien, NamensbaumUndNamen) {
    PdfBau p = mitBaum("<< /Kids [6 0 R 7 0 R] >>");
    p.objekt(6, "<< /Names [(a) 8 0 R (b) 9 0 R] /Limits [(a) (b)] >>");
    p.objekt(7, "<< /Names [(c) << /F (c.xml) /UF <FEFF006600610063007400750072002D0078002E0078006D006C> /EF << /F 12 0 R >> >> "
                "(d) 13 0 R (ungerade)] >>");
    p.objekt(8, datei("a.xml", 10));
    p.objekt(9, "<< /EF << /F 11 0 R >> >>");  // no name of its own: the key
    p.strom(10, "<a/>");
    p.strom(11, "<b/>");
    p.strom(12, "<c/>");
    // /EF /F is no stream, /EF /UF is.
    p.objekt(13, "<< /F (d.xml) /EF << /F 10 /UF 14 0 R >> >>");
    p.strom(14, "<d/>");
    p.tabelle("/Size 15 /Root 1 0 R");
    EXPECT_EQ(dateien(p.d), (Liste{{"a.xml", "<a/>"}, {"b", "<b/>"}, {"factur-x.xml", "<c/>"}, {"d.xml", "<d/>"}}));
}

TEST(PdfDateien, Textkodierungen) {
    struct Fall {
        std::string bytes, utf8;
    };
    for (const Fall& f : std::vector<Fall>{
             {"\x80\xA0", "\u2022\u20AC"},
             {"\x18\x1F\x9F\x7F\xAD\xE4", "\u02D8\u02DC\uFFFD\x7F\u00AD\u00E4"},
             {std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00\x00", 9), "A\U0001F600"},
             {std::string("\xFE\xFF\xD8\x3D\x00\x41", 6), "\uFFFDA"},
             {"\xEF\xBB\xBF" "a\xFF" "b", "a\uFFFDb"},
             {"", ""}}) {
        EXPECT_EQ(velk::pdfText(f.bytes), f.utf8) << f.bytes;
    }
}

TEST(PdfDateien, LeereListeOderKeine) {
    {
        PdfBau p = mitBaum("<< /Names [(a) 6 0 R] >>");
        p.objekt(6, datei("a.xml", 7));
        p.strom(7, "<a/>");
        p.tabelle("/Size 8 /Root 1 0 R /Encrypt 9 0 R");
        EXPECT_EQ(dateien(p.d), Liste{}) << "encrypted";
    }
    {
        PdfBau p = pdfa3test::einfachesPdf();
        p.tabelle("/Size 5 /Root 1 0 R");
        EXPECT_EQ(dateien(p.d), Liste{}) << "no /Names";
    }
    {
        PdfBau p = pdfa3test::einfachesPdf(" /Names << /EmbeddedFiles 7 0 R >>");
        p.tabelle("/Size 5 /Root 1 0 R");
        EXPECT_EQ(dateien(p.d), Liste{}) << "tree missing";
    }
    {
        PdfBau p = pdfa3test::einfachesPdf();
        p.tabelle("/Size 5 /Root 4 0 R");
        EXPECT_EQ(dateien(p.d), std::nullopt) << "/Root is a stream";
    }
    EXPECT_EQ(dateien(std::string("kein PDF")), std::nullopt);
    EXPECT_EQ(dateien(std::string()), std::nullopt);
}

TEST(PdfDateien, FilterDerDateien) {
    PdfBau p = mitBaum("<< /Names [(a) 6 0 R (b) 7 0 R (c) 8 0 R (d) 9 0 R (e) 10 0 R] >>");
    p.objekt(6, datei("a", 11));
    p.objekt(7, datei("b", 12));
    p.objekt(8, datei("c", 13));
    p.objekt(9, datei("d", 14));
    p.objekt(10, datei("e", 15));
    p.objekt(11, "<< /Filter [/AHx /A85] /Length 16 >>\nstream\n3837635552445A7E\nendstream");
    p.objekt(12, "<< /Filter /DCTDecode /Length 3 >>\nstream\nxyz\nendstream");
    p.objekt(13, "<< /Filter /Fl /Length 3 >>\nstream\nxyz\nendstream");  // not DEFLATE at all
    p.objekt(14, "<< /Filter [/RL /AHx] /DP [null] /Length 6 >>\nstream\n\x03" "4142\x80\nendstream");
    std::string viele;
    for (int i = 0; i < 33; ++i) viele += "/AHx ";
    p.objekt(15, "<< /Filter [" + viele + "] /Length 2 >>\nstream\n41\nendstream");
    p.tabelle("/Size 16 /Root 1 0 R");
    // DCT is left out while listing; a stream that does not decode is listed
    // but has no bytes; 33 filters fail the stream.
    EXPECT_EQ(dateien(p.d), (Liste{{"a", "Hello"}, {"c", std::nullopt}, {"d", "AB"}}));
}

TEST(PdfDateien, TiefeKnotenUndPaare) {
    {
        // Nine levels of kids, one file on each: the ninth (depth 8) is not visited.
        PdfBau p = mitBaum("<< /Names [(0) 30 0 R] /Kids [6 0 R] >>");
        for (int i = 1; i <= 8; ++i)
            p.objekt(5 + i, "<< /Names [(" + std::to_string(i) + ") 30 0 R] /Kids [" + std::to_string(6 + i) + " 0 R] >>");
        p.objekt(30, datei("x", 31));
        p.strom(31, "x");
        p.tabelle("/Size 32 /Root 1 0 R");
        const auto l = dateien(p.d);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->size(), 8u);
    }
    {
        // A tree that is its own kid, twice per level: ended by the depth and the node budget.
        PdfBau p = mitBaum("<< /Names [(a) 6 0 R] /Kids [5 0 R 5 0 R] >>");
        p.objekt(6, datei("a", 7));
        p.strom(7, "a");
        p.tabelle("/Size 8 /Root 1 0 R");
        const auto l = velk::eingebetteteDateien(alsBytes(p.d));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->size(), 255u);  // 2^8 - 1 nodes at depths 0 to 7
        EXPECT_EQ(l->front().dokument->knotenRest, velk::NAMENSBAUM_KNOTEN - 255);
    }
    {
        // One /Names array of 150,000 pairs, all naming one specification: the
        // pairs are counted, and the shared array and stream are not copied per pair.
        std::string namen = "<< /Names [";
        for (int i = 0; i < 150000; ++i) namen += "(k) 6 0 R ";
        namen += "] >>";
        PdfBau p = mitBaum(namen);
        p.objekt(6, datei("a", 7));
        p.strom(7, std::string(100000, 'a'));
        p.tabelle("/Size 8 /Root 1 0 R");
        const auto l = velk::eingebetteteDateien(alsBytes(p.d));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->size(), velk::NAMENSBAUM_PAARE);
        EXPECT_EQ(l->back().daten()->size(), 100000u);
    }
}

// ---- Cross-references -------------------------------------------------------------

// A document with one embedded file "r.xml" whose stream is object 7.
PdfBau rechnung(const std::string& inhalt = "<rechnung/>") {
    PdfBau p = mitBaum("<< /Names [(r.xml) 6 0 R] >>");
    p.objekt(6, datei("r.xml", 7));
    p.strom(7, inhalt);
    return p;
}

TEST(PdfQuerverweise, InkrementelleAktualisierung) {
    // The update redefines 7 and frees 8; the older entries of both stay unused.
    PdfBau p = rechnung("<alt/>");
    p.objekt(8, "(acht)");
    const std::size_t erste = p.tabelle("/Size 9 /Root 1 0 R /Info 8 0 R");
    p.strom(7, "<neu/>");
    const std::size_t zweite = p.d.size();
    p.d += "xref\n0 1\n0000000000 65535 f\r\n7 2\n" + pdfa3test::mitNullen(p.objekte[7].offset, 10) +
           " 00000 n\r\n0000000000 00001 f\r\ntrailer\n<< /Size 9 /Prev " + std::to_string(erste) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(zweite) + "\n%%EOF\n";
    EXPECT_EQ(dateien(p.d), (Liste{{"r.xml", "<neu/>"}}));
    auto d = velk::oeffnePdf(alsBytes(p.d));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->repariert);
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 8)), "null") << "freed in the update";
    EXPECT_EQ(zeige(*velk::nachschlagen(d->trailer, "Info")), "8 0 R") << "older trailer keys are merged in";
    EXPECT_EQ(d->trailer.eintraege.size(), 4u);
}

TEST(PdfQuerverweise, PrevSchleifeUndBeschaedigteTabellen) {
    const PdfBau basis = rechnung();
    struct Fall {
        std::string name;
        std::function<std::string(PdfBau)> mache;
        bool repariert;
    };
    // A sound table whose startxref names another offset.
    const auto startxrefAuf = [](std::string offset) {
        return [offset](PdfBau p) {
            p.tabelle("/Size 8 /Root 1 0 R");
            const std::size_t s = p.d.rfind("startxref\n");
            p.d = p.d.substr(0, s) + "startxref\n" + offset + "\n%%EOF\n";
            return p.d;
        };
    };
    const std::vector<Fall> faelle = {
        {"ordentlich", [](PdfBau p) { p.tabelle("/Size 8 /Root 1 0 R"); return p.d; }, false},
        {"Prev auf sich selbst",
         [](PdfBau p) {
             const std::size_t x = p.d.size();
             p.tabelle("/Size 8 /Root 1 0 R /Prev " + std::to_string(x));
             return p.d;
         },
         false},
        {"falscher startxref", startxrefAuf("17"), true},
        {"startxref hinter dem Ende", startxrefAuf("99999999"), true},
        {"abgeschnittene Tabelle",
         [](PdfBau p) {
             const std::size_t x = p.tabelle("/Size 8 /Root 1 0 R");
             p.d = p.d.substr(0, x + 60) + "\ntrailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(x) +
                   "\n%%EOF\n";
             return p.d;
         },
         true},
        {"ohne Tabelle, Prev-Schleife",
         [](PdfBau p) {
             p.d += "trailer\n<< /Size 8 /Root 1 0 R /Prev 0 >>\nstartxref\n" + std::to_string(p.d.size()) + "\n%%EOF\n";
             return p.d;
         },
         true},
        {"ohne startxref und Trailer",
         [](PdfBau p) { return p.d; }, true},
    };
    for (const auto& f : faelle) {
        const std::string pdf = f.mache(basis);
        EXPECT_EQ(dateien(pdf), (Liste{{"r.xml", "<rechnung/>"}})) << f.name;
        const auto d = velk::oeffnePdf(alsBytes(pdf));
        ASSERT_TRUE(d) << f.name;
        EXPECT_EQ(d->repariert, f.repariert) << f.name;
    }
}

TEST(PdfQuerverweise, ReparaturRegeln) {
    // Two definitions of object 7: the later one wins; the later trailer with
    // /Root wins; "endobj" and numbers glued to letters are no objects.
    PdfBau p = rechnung("<erste/>");
    p.strom(7, "<zweite/>");
    p.d += "x9 0 obj (kein Objekt) endobj\n";
    p.d += "trailer << /Root 2 0 R >>\ntrailer << /Size 3 >>\ntrailer << /Root 1 0 R >>\n";
    const auto d = velk::oeffnePdf(alsBytes(p.d));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->repariert);
    EXPECT_EQ(d->querverweise.count(9), 0u);
    EXPECT_EQ(dateien(p.d), (Liste{{"r.xml", "<zweite/>"}}));
    // Without any trailer the catalog is the lowest-numbered /Catalog dictionary.
    PdfBau q = rechnung();
    q.objekt(0, "<< /Type /Catalog >>");
    q.objekt(9, "<< /Type /Catalog /Names << /EmbeddedFiles 5 0 R >> >>");
    auto e = velk::oeffnePdf(alsBytes(q.d));
    ASSERT_TRUE(e);
    EXPECT_EQ(zeige(*velk::nachschlagen(e->trailer, "Root")), "0 0 R");
    PdfBau r = rechnung();
    r.d.replace(r.d.find("/Type /Catalog"), 14, "/Type /Katalog");
    EXPECT_EQ(dateien(r.d), std::nullopt) << "no catalog at all";
}

TEST(PdfQuerverweise, StromlaengeUndVerweisketten) {
    PdfBau p = rechnung();
    p.objekt(20, "<< /Length 99 0 R >>\nstream\r\nabc\r\nendstream");
    p.objekt(21, "<< /Length 1000000 >>\nstream\nabc\nendstream");
    p.objekt(22, "<< /Length 2 >>\nstream\nabc\nendstream");
    p.objekt(23, "<< /Length 3 >>\nstream\nabc  \n endstream");
    p.objekt(24, "<< /Length 3 >>\nstream\nabc");
    // 30 -> 31 -> ... -> 39 -> (ziel): chains of references.
    for (int i = 30; i < 40; ++i) p.objekt(i, std::to_string(i + 1) + " 0 R");
    p.objekt(40, "(ziel)");
    p.tabelle("/Size 41 /Root 1 0 R");
    auto d = velk::oeffnePdf(alsBytes(p.d));
    ASSERT_TRUE(d);
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 20)), "stream(abc)");
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 21)), "stream(abc)");
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 22)), "stream(abc)");
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 23)), "stream(abc)");
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 24)), "null");
    auto verweis = [](std::uint32_t n) {
        PdfObjekt v;
        v.art = PdfObjekt::Art::verweis;
        v.verweis.nummer = n;
        return v;
    };
    // Eight references on the way are followed, nine are not.
    EXPECT_EQ(zeige(velk::aufloesen(*d, verweis(32))), "(ziel)");
    EXPECT_EQ(zeige(velk::aufloesen(*d, verweis(31))), "null");
    EXPECT_EQ(zeige(velk::aufloesen(*d, verweis(1000))), "null");
}

// An object stream holding the file specification and the tree.
std::string objektStrom(const std::string& kopf, const std::string& koerper, const std::string& zusatz = "") {
    return "<< /Type /ObjStm /N " + zusatz + " /First " + std::to_string(kopf.size()) + " /Length " +
           std::to_string(kopf.size() + koerper.size()) + " >>\nstream\n" + kopf + koerper + "\nendstream";
}

TEST(PdfQuerverweise, QuerverweisStromUndObjektStrom) {
    const std::string a = "<< /Names [(r.xml) 6 0 R] >>", b = datei("r.xml", 7);
    auto baue = [&](const std::string& kopf, const std::string& n, const std::string& w = "[1 2 1]",
                    const std::string& index = "") {
        PdfBau p = pdfa3test::einfachesPdf(" /Names << /EmbeddedFiles 5 0 R >>");
        p.strom(7, "<rechnung/>");
        p.objekt(8, objektStrom(kopf, a + " " + b, n));
        const std::size_t x = p.d.size();
        std::string zeilen;
        auto zeile = [&](int typ, std::size_t f2, int f3) {
            zeilen += static_cast<char>(typ);
            zeilen += static_cast<char>((f2 >> 8) & 0xFF);
            zeilen += static_cast<char>(f2 & 0xFF);
            zeilen += static_cast<char>(f3);
        };
        zeile(0, 0, 0);
        for (int i = 1; i <= 4; ++i) zeile(1, p.objekte[i].offset, 0);
        zeile(2, 8, 0);
        zeile(2, 8, 1);
        zeile(1, p.objekte[7].offset, 0);
        zeile(1, p.objekte[8].offset, 0);
        zeile(1, x, 0);
        zeile(1, 0, 0);  // row cut short below
        p.d += "9 0 obj\n<< /Type /XRef /Size 10 /W " + w + index + " /Root 1 0 R /Length " +
               std::to_string(zeilen.size() - 2) + " >>\nstream\n" + zeilen.substr(0, zeilen.size() - 2) +
               "\nendstream\nendobj\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        return p.d;
    };
    const std::string kopf = "5 0 6 " + std::to_string(a.size() + 1) + " ";
    EXPECT_EQ(dateien(baue(kopf, "2")), (Liste{{"r.xml", "<rechnung/>"}}));
    const std::string dateiD = baue(kopf, "2");  // the document views these bytes
    auto d = velk::oeffnePdf(alsBytes(dateiD));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->repariert);
    EXPECT_EQ(d->querverweise.size(), 10u);
    // A bad offset list: fewer pairs than /N, a negative offset, /N out of range.
    for (const auto& [k, n] : std::vector<std::pair<std::string, std::string>>{
             {kopf, "3"}, {"5 0 6 -4 ", "2"}, {kopf, "1000000"}, {kopf, "-1"}, {"5 0 6 x ", "2"}}) {
        const std::string dateiE = baue(k, n);  // the document views these bytes
        auto e = velk::oeffnePdf(alsBytes(dateiE));
        ASSERT_TRUE(e);
        EXPECT_EQ(zeige(velk::holeObjekt(*e, 5)), "null") << k << n;
        EXPECT_EQ(dateien(baue(k, n)), Liste{}) << k << n;
    }
    // An offset list whose entry lies past the data leaves only that object out.
    const std::string dateiF = baue("5 0 6 100000 ", "2");  // the document views these bytes
    auto f = velk::oeffnePdf(alsBytes(dateiF));
    ASSERT_TRUE(f);
    EXPECT_EQ(zeige(velk::holeObjekt(*f, 5)).substr(0, 8), "<< /Name");
    EXPECT_EQ(zeige(velk::holeObjekt(*f, 6)), "null");
    // /W of the wrong shape fails the stream: the repair finds the objects
    // but not the ones inside the object stream.
    for (const std::string w : {"[1 2]", "[1 9 1]", "[0 0 0]", "7 0 R"}) {
        const std::string dateiG = baue(kopf, "2", w);  // the document views these bytes
        auto g = velk::oeffnePdf(alsBytes(dateiG));
        ASSERT_TRUE(g) << w;
        EXPECT_TRUE(g->repariert) << w;
    }
    // /Index with a number beyond the map's limit: those rows are ignored.
    const std::string dateiH = baue(kopf, "2", "[1 2 1]", " /Index [0 8 8388607 2]");  // the document views these bytes
    auto h = velk::oeffnePdf(alsBytes(dateiH));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->querverweise.count(8388607), 1u);
    EXPECT_EQ(h->querverweise.count(8388608), 0u);
}

TEST(PdfQuerverweise, HybridMitXRefStm) {
    // The classic table lacks 6, which only the stream names; both name 7,
    // and the table's entry wins.
    PdfBau p = rechnung();
    p.objekt(8, "(falsch)");
    std::string zeilen;
    auto zeile = [&](std::size_t f2) {
        zeilen += '\x01';
        zeilen += static_cast<char>((f2 >> 16) & 0xFF);
        zeilen += static_cast<char>((f2 >> 8) & 0xFF);
        zeilen += static_cast<char>(f2 & 0xFF);
    };
    zeile(p.objekte[6].offset);
    zeile(p.objekte[8].offset);
    const std::size_t xs = p.d.size();
    p.d += "9 0 obj\n<< /Type /XRef /Size 10 /W [1 3 0] /Index [6 2] /Length " + std::to_string(zeilen.size()) +
           " >>\nstream\n" + zeilen + "\nendstream\nendobj\n";
    const std::size_t x = p.d.size();
    p.d += "xref\n0 6\n0000000000 65535 f\r\n";
    for (int i = 1; i <= 5; ++i) p.d += pdfa3test::mitNullen(p.objekte[i].offset, 10) + " 00000 n\r\n";
    p.d += "7 1\n" + pdfa3test::mitNullen(p.objekte[7].offset, 10) + " 00000 n\r\n";
    p.d += "trailer\n<< /Size 10 /Root 1 0 R /XRefStm " + std::to_string(xs) + " >>\nstartxref\n" + std::to_string(x) +
           "\n%%EOF\n";
    EXPECT_EQ(dateien(p.d), (Liste{{"r.xml", "<rechnung/>"}}));
    auto d = velk::oeffnePdf(alsBytes(p.d));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->repariert);
    EXPECT_EQ(zeige(velk::holeObjekt(*d, 7)), "stream(<rechnung/>)");
}

// Object-stream entries at ever later positions inside one deeply nested
// string: each parse runs to the string's end, so the work would grow with
// the square of the entries. The parse budget ends it; objects past it read as null.
TEST(PdfQuerverweise, ParseBudget) {
    const int n = 20000;
    const std::string koerper = std::string(n, '(') + std::string(n, ')');
    std::string kopf;
    for (int i = 0; i < n; ++i) kopf += std::to_string(10 + i) + " " + std::to_string(i) + " ";
    PdfBau p = rechnung();
    p.objekt(8, objektStrom(kopf, koerper, std::to_string(n)));
    p.tabelle("/Size 9 /Root 1 0 R");
    auto d = velk::oeffnePdf(alsBytes(p.d));
    ASSERT_TRUE(d);
    for (int i = 0; i < n; ++i) {
        velk::QuerverweisEintrag e;
        e.art = velk::QuerverweisEintrag::Art::imStrom;
        e.strom = 8;
        e.versatz = static_cast<std::uint64_t>(i);
        d->querverweise[static_cast<std::uint32_t>(10 + i)] = e;
    }
    const PdfObjekt erstes = velk::holeObjekt(*d, 10);
    ASSERT_EQ(erstes.art, PdfObjekt::Art::text);
    EXPECT_EQ(erstes.bytes.size(), static_cast<std::size_t>(2 * n - 2));
    EXPECT_EQ(velk::holeObjekt(*d, static_cast<std::uint32_t>(10 + n - 1)).art, PdfObjekt::Art::null);
    EXPECT_EQ(d->parseRest, 0u);
}

// Thousands of entries at one position are parsed once and shared.
TEST(PdfQuerverweise, GleicheStelleEinmalGelesen) {
    std::string feld = "[";
    for (int i = 0; i < 20000; ++i) feld += "0 ";
    feld += "]";
    const int n = 100000;
    std::string kopf;
    for (int i = 0; i < n; ++i) kopf += std::to_string(10 + i) + " 0 ";
    PdfBau p = rechnung();
    p.objekt(8, objektStrom(kopf, feld, std::to_string(n)));
    p.tabelle("/Size 9 /Root 1 0 R");
    auto d = velk::oeffnePdf(alsBytes(p.d));
    ASSERT_TRUE(d);
    for (int i = 0; i < n; ++i) {
        velk::QuerverweisEintrag e;
        e.art = velk::QuerverweisEintrag::Art::imStrom;
        e.strom = 8;
        e.versatz = static_cast<std::uint64_t>(i);
        d->querverweise[static_cast<std::uint32_t>(10 + i)] = e;
        // and as many more numbers pointing at the one offset of object 7
        velk::QuerverweisEintrag f;
        f.art = velk::QuerverweisEintrag::Art::versatz;
        f.versatz = p.objekte[7].offset;
        d->querverweise[static_cast<std::uint32_t>(10 + n + i)] = f;
    }
    const PdfObjekt a = velk::holeObjekt(*d, 10), b = velk::holeObjekt(*d, static_cast<std::uint32_t>(10 + n - 1));
    ASSERT_EQ(a.art, PdfObjekt::Art::feld);
    EXPECT_EQ(a.feld, b.feld) << "one parse, shared";
    for (int i = 0; i < n; ++i) EXPECT_EQ(velk::holeObjekt(*d, static_cast<std::uint32_t>(10 + n + i)).art, PdfObjekt::Art::strom);
    EXPECT_GT(d->parseRest, 0u);
}

}  // namespace
