// Helpers of the PDF/A-3 writer's tests: a builder of small PDFs with known
// offsets, a reader of the writer's output that checks its table, trailer and
// object offsets independently of the writer's code, and the inputs every
// conversion uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdfa3.h"
#include "test_plattform_fake.h"

namespace pdfa3test {

// Copies each byte into a char of the string, so PDF text can be searched with find, compare and
// substr. bytesVon does the reverse.
inline std::string alsString(const velk::Bytes& b) { return std::string(b.begin(), b.end()); }
inline velk::Bytes bytesVon(std::string_view s) { return velk::Bytes(s.begin(), s.end()); }

// Opens the file in binary mode, so CR LF and other bytes arrive unchanged.
inline velk::Bytes leseDatei(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    // This is a non-fatal check: the test goes on after a missing file, and the reader then yields
    // no bytes.
    EXPECT_TRUE(f.good()) << pfad;
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    return velk::Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Left-pads the decimal form of n with zeros to breite digits. For example, n=812 with breite=10
// gives "0000000812". A number already as long as breite or longer comes back unpadded, so an
// entry would grow past its fixed width.
inline std::string mitNullen(std::size_t n, std::size_t breite) {
    std::string s = std::to_string(n);
    return s.size() < breite ? std::string(breite - s.size(), '0') + s : s;
}

// Joins VELK_QUELLE and the relative path with one slash.
inline std::string quelle(const std::string& relativ) { return std::string(VELK_QUELLE) + "/" + relativ; }

// Writes a PDF object by object and remembers where each one begins.
class PdfBau {
public:
    // Holds the PDF text built so far. An object's offset is the size of d at the moment that
    // object begins.
    std::string d;
    // Holds where an object's "N G obj" line starts and the generation written into it. tabelle
    // turns both into an entry.
    struct Objekt {
        std::size_t offset;
        int generation;
    };
    // Writing a number again overwrites its entry. Erasing a number makes tabelle write it as a
    // free entry.
    std::map<int, Objekt> objekte;  // the newest of each number

    // The header is taken exactly as given, so a test can pass another version line or a CR-only
    // line end.
    explicit PdfBau(std::string kopf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") : d(std::move(kopf)) {}

    // Records the offset before appending, so the entry points at the "N G obj" line. eol follows
    // the header line, the body and endobj. For example, objekt(5, "<<>>") at size 100 appends "5
    // 0 obj\n<<>>\nendobj\n" and stores {100, 0}.
    PdfBau& objekt(int n, std::string_view body, int generation = 0, std::string_view eol = "\n") {
        objekte[n] = {d.size(), generation};
        d += std::to_string(n) + " " + std::to_string(generation) + " obj" + std::string(eol);
        d += body;
        d += std::string(eol) + "endobj" + std::string(eol);
        return *this;
    }

    // /Length counts daten alone, without the eol around it. For example, "0 0 1 rg 10 10 50 50 re
    // f" gives /Length 25. Streams built here always have generation 0.
    PdfBau& strom(int n, std::string_view daten, std::string_view eol = "\n") {
        return objekt(n, "<< /Length " + std::to_string(daten.size()) + " >>" + std::string(eol) + "stream" +
                             std::string(eol) + std::string(daten) + std::string(eol) + "endstream",
                      0, eol);
    }

    // A classic section: with no numbers given, one subsection 0..highest
    // with free entries for the gaps; otherwise one subsection per number.
    // Returns the section's offset.
    std::size_t tabelle(std::string_view trailerInnen, const std::vector<int>& nummern = {},
                        std::string_view zeilenEnde = "\r\n") {
        // This offset is what startxref names. It is also returned, so a later section can pass it
        // as /Prev.
        const std::size_t x = d.size();
        d += "xref\n";
        // Every entry is 18 characters plus zeilenEnde. It is 20 bytes only when zeilenEnde has
        // two characters, as with the default "\r\n" or " \r".
        auto eintrag = [&](int n) {
            auto it = objekte.find(n);
            if (it == objekte.end()) {
                // Numbers without a stored object, number 0 included, get the free-list head form;
                // free entries are not linked to one another.
                d += "0000000000 65535 f";
            } else {
                d += mitNullen(it->second.offset, 10) + " " + mitNullen(static_cast<std::size_t>(it->second.generation), 5) + " n";
            }
            d += zeilenEnde;
        };
        // With no numbers given, an empty builder still yields "0 1" with the single free entry 0.
        if (nummern.empty()) {
            const int hoechste = objekte.empty() ? 0 : objekte.rbegin()->first;
            // Objects 1 to 4 give the header "0 5" and five entries, 0 through 4.
            d += "0 " + std::to_string(hoechste + 1) + "\n";
            for (int n = 0; n <= hoechste; ++n) eintrag(n);
        } else {
            // Each number becomes its own one-entry subsection, in the given order. A number
            // absent from objekte, such as 5 after erase, is written as free.
            for (int n : nummern) {
                d += std::to_string(n) + " 1\n";
                eintrag(n);
            }
        }
        // The trailer's inner text is copied verbatim, so the caller must supply /Size, /Root and
        // any /Prev.
        d += "trailer\n<< " + std::string(trailerInnen) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        return x;
    }

    velk::Bytes bytes() const { return bytesVon(d); }
};

// Catalog 1, pages 2, page 3, contents 4; the catalog's dictionary is
// "<< /Type /Catalog /Pages 2 0 R" + zusatz + " >>".
inline PdfBau einfachesPdf(const std::string& katalogZusatz = "", const std::string& kopf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") {
    // Object 4 is written by strom, so its /Length fits its data. The catalog text can be extended
    // through katalogZusatz.
    PdfBau p(kopf);
    p.objekt(1, "<< /Type /Catalog /Pages 2 0 R" + katalogZusatz + " >>");
    p.objekt(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    p.objekt(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    p.strom(4, "0 0 1 rg 10 10 50 50 re f");
    return p;
}

// Fills the attachment in aggregate order from the given XML and fixed strings. The default XML
// ends with a line feed.
inline velk::MVPdfA3::Anhang testAnhang(std::string xml = "<?xml version=\"1.0\"?>\n<rsm:CrossIndustryInvoice/>\n") {
    return {bytesVon(xml), "factur-x.xml", "text/xml", "Factur-X/ZUGFeRD Invoice", "Alternative"};
}

// The last two numbers equal the fixed clock of TestPlattform.
inline velk::Metadaten testMetadaten() {
    return {"Rechnung R-17", "EN 16931", "INVOICE", "1.0", "Mireva", 1765000000, 3600};
}

// The writer's output read back: the new table and trailer as the writer
// must have written them, every entry in use pointing at its "N G obj".
struct Aufbau {
    // Each early return in pruefeAufbau leaves this false. It becomes true only after the trailer
    // has been checked.
    bool gelesen = false;
    // Read from the header of the only subsection, "0 groesse". The trailer's /Size must repeat
    // it.
    std::int64_t groesse = 0;
    // The reader requires /Root to be the last number, groesse-1, with generation 0.
    std::int64_t wurzel = 0;
    // The raw text between "/ID " and " >>", not parsed further.
    std::string id;
    std::size_t startxref = 0;
    // Free entries are left out, so a missing key means free or beyond groesse.
    std::map<std::int64_t, std::pair<std::size_t, int>> benutzt;  // number -> offset, generation
};

inline Aufbau pruefeAufbau(const velk::Bytes& pdf) {
    Aufbau a;
    const std::string t = alsString(pdf);
    EXPECT_EQ(t.substr(0, 8), "%PDF-1.7") << "header";
    const std::string schluss = "\n%%EOF\n";
    // Files of under 100 bytes count as failures. The size check also keeps the compare from
    // starting before the text.
    if (t.size() < 100 || t.compare(t.size() - schluss.size(), schluss.size(), schluss) != 0) {
        ADD_FAILURE() << "no %%EOF at the end";
        return a;
    }
    // rfind takes the last startxref, since only the writer's final section matters here.
    const std::size_t sx = t.rfind("startxref\n");
    if (sx == std::string::npos) {
        ADD_FAILURE() << "no startxref";
        return a;
    }
    // stoull stops at the line feed. The next check then requires exactly that number and
    // "\n%%EOF\n" to follow, so a leading zero or a blank would fail.
    a.startxref = std::stoull(t.substr(sx + 10));
    EXPECT_EQ(t.substr(sx), "startxref\n" + std::to_string(a.startxref) + schluss);
    // "xref\n0 " is 7 bytes. The section must be a single subsection starting at object 0.
    if (a.startxref >= t.size() || t.compare(a.startxref, 7, "xref\n0 ") != 0) {
        ADD_FAILURE() << "startxref does not point at the table";
        return a;
    }
    std::size_t p = a.startxref + 7;
    const std::size_t zeilenEnde = t.find('\n', p);
    // Comparing the parsed number with its own decimal form rejects leading zeros, signs and
    // blanks.
    a.groesse = std::stoll(t.substr(p, zeilenEnde - p));
    EXPECT_EQ(t.substr(p, zeilenEnde - p), std::to_string(a.groesse));
    p = zeilenEnde + 1;
    // Entry 0 must be the head of the free list.
    EXPECT_EQ(t.substr(p, 20), "0000000000 65535 f\r\n");
    // p advances 20 bytes per entry. After the loop it sits right after the last entry, where the
    // trailer must begin.
    for (std::int64_t n = 0; n < a.groesse; ++n, p += 20) {
        const std::string e = t.substr(p, 20);
        // The layout is: offset in bytes 0 to 9, a blank, generation in 11 to 15, a blank, type at
        // 17, then CR LF in 18 and 19.
        bool form = e.size() == 20 && e[10] == ' ' && e[16] == ' ' && e.substr(18) == "\r\n" && (e[17] == 'n' || e[17] == 'f');
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
            form = form && e[static_cast<std::size_t>(i)] >= '0' && e[static_cast<std::size_t>(i)] <= '9';
        if (!form) {
            ADD_FAILURE() << "entry " << n << " malformed: " << e;
            return a;
        }
        // Free entries other than 0 must also have the head form.
        if (e[17] == 'f') {
            EXPECT_EQ(e, "0000000000 65535 f\r\n") << "free entry " << n;
            continue;
        }
        const std::size_t off = std::stoull(e.substr(0, 10));
        const int gen = std::stoi(e.substr(11, 5));
        a.benutzt[n] = {off, gen};
        const std::string kopf = std::to_string(n) + " " + std::to_string(gen) + " obj";
        EXPECT_EQ(t.compare(off, kopf.size(), kopf), 0) << "object " << n << " is not at " << off;
    }
    // The trailer keys must come in the order /Size, /Root, /ID, and /Root must be groesse-1 with
    // generation 0.
    const std::string trailerAnfang = "trailer\n<< /Size " + std::to_string(a.groesse) + " /Root " +
                                      std::to_string(a.groesse - 1) + " 0 R /ID ";
    EXPECT_EQ(t.substr(p, trailerAnfang.size()), trailerAnfang);
    const std::size_t idAnfang = p + trailerAnfang.size();
    // The " >>" that closes the trailer sits 4 bytes before startxref, because " >>\n" is 4 bytes.
    // Matching it there proves that nothing follows /ID.
    const std::size_t idEnde = t.find(" >>\nstartxref\n", idAnfang);
    EXPECT_EQ(idEnde, sx - 4) << "trailer holds nothing but /Size, /Root and /ID";
    if (idEnde != std::string::npos) a.id = t.substr(idAnfang, idEnde - idAnfang);
    a.wurzel = a.groesse - 1;
    a.gelesen = true;
    return a;
}

// The text of object n from its header through "endobj".
inline std::string objektText(const velk::Bytes& pdf, const Aufbau& a, std::int64_t n) {
    // Free or unknown numbers give an empty string.
    const auto it = a.benutzt.find(n);
    if (it == a.benutzt.end()) return {};
    const std::string t = alsString(pdf);
    // Finds the first "endobj" after the header; adding 6 includes it. Without one, the text runs
    // to the end of the file.
    const std::size_t e = t.find("endobj", it->second.first);
    return t.substr(it->second.first, e == std::string::npos ? std::string::npos : e + 6 - it->second.first);
}

// The data of the stream object n, by its /Length.
inline std::string stromDaten(const velk::Bytes& pdf, const Aufbau& a, std::int64_t n) {
    const auto it = a.benutzt.find(n);
    if (it == a.benutzt.end()) return {};
    const std::string t = alsString(pdf);
    // Takes the first "/Length " after the object's start, so the reader expects the writer's
    // stream dictionary to hold one.
    const std::size_t l = t.find("/Length ", it->second.first);
    // Requires the form ">>\nstream\n" with a line feed only, so the data begins 10 bytes after s.
    const std::size_t s = t.find(">>\nstream\n", it->second.first);
    if (l == std::string::npos || s == std::string::npos) return {};
    // stoull stops at the first non-digit. For example, "/Length 25 >>" gives 25.
    const std::size_t laenge = std::stoull(t.substr(l + 8, 20));
    // Checks that the length ends exactly at "\nendstream\nendobj", so a wrong /Length shows up
    // here.
    EXPECT_EQ(t.substr(s + 10 + laenge, 17), "\nendstream\nendobj");
    return t.substr(s + 10, laenge);
}

// Each call uses a fresh fake platform and calls dokumentIdSchluesselVergessen before converting.
// A refusal adds a non-fatal failure with its text and returns empty bytes, which callers assert
// against.
inline velk::Bytes erzeuge(const velk::Bytes& pdf, const velk::MVPdfA3::Anhang& anhang = testAnhang(),
                           const velk::Metadaten& meta = testMetadaten()) {
    TestPlattform plattform;
    velk::MVPdfA3::dokumentIdSchluesselVergessen();
    auto r = velk::MVPdfA3::erzeugePdfA3(pdf, anhang, meta, plattform);
    if (auto* f = std::get_if<velk::MVPdfA3::Fehler>(&r)) {
        ADD_FAILURE() << "refused: " << velk::MVPdfA3::pdfFehlerText(*f);
        return {};
    }
    return std::get<velk::Bytes>(r);
}

// The refusal text, or "" when the input was converted.
inline std::string abweisung(const velk::Bytes& pdf) {
    // Unlike erzeuge, this does not call dokumentIdSchluesselVergessen, and it always uses the
    // default attachment and metadata.
    TestPlattform plattform;
    auto r = velk::MVPdfA3::erzeugePdfA3(pdf, testAnhang(), testMetadaten(), plattform);
    if (auto* f = std::get_if<velk::MVPdfA3::Fehler>(&r)) return velk::MVPdfA3::pdfFehlerText(*f);
    return "";
}

}  // namespace pdfa3test
