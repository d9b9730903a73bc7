// The embedded files the reader finds, against qpdf's on the same files: the
// public example invoices, a hybrid this project writes, and rewrites made by
// qpdf at test time (object streams, none, linearized, uncompressed), an
// incremental update and a hybrid-reference file with /XRefStm built on top.
// Native only: qpdf is a Linux tool here.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "pdf_lesen.h"
#include "test_pdf_lesen_hilfe.h"
#include "test_pdfa3_hilfe.h"

namespace {

namespace fs = std::filesystem;
using pdftest::Liste;

std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void schreibe(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
}

std::string zitiert(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Standard output of a command; `ok` tells whether it exited with 0 (qpdf's 3
// means warnings, which count as success as well).
std::string lauf(const std::string& befehl, bool* ok = nullptr) {
    std::string aus;
    FILE* f = popen((befehl + " 2>/dev/null").c_str(), "r");
    if (!f) {
        if (ok) *ok = false;
        return aus;
    }
    char puffer[65536];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) aus.append(puffer, n);
    const int status = pclose(f);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ok) *ok = code == 0 || code == 3;
    return aus;
}

fs::path arbeitsOrdner() {
    const fs::path p = fs::path(VELK_BAU) / "pdf-vergleich";
    fs::create_directories(p);
    return p;
}

// What qpdf finds: the preferred name and the contents of every attachment.
Liste nachQpdf(const fs::path& pdf) {
    bool ok = false;
    const std::string json = lauf("qpdf --json --json-key=attachments " + zitiert(pdf.string()), &ok);
    EXPECT_TRUE(ok) << pdf;
    const auto wert = velk::liesJson(json);
    Liste r;
    if (!wert) {
        ADD_FAILURE() << "qpdf JSON " << pdf;
        return r;
    }
    const velk::JsonWert* anhaenge = wert->finde("attachments");
    if (!anhaenge || anhaenge->art() != velk::JsonWert::Art::objekt) return r;
    for (const auto& m : anhaenge->objekt()) {
        const velk::JsonWert* name = m.wert.finde("preferredname");
        bool gelesen = false;
        std::string daten = lauf("qpdf --show-attachment=" + zitiert(m.schluessel) + " " + zitiert(pdf.string()), &gelesen);
        r.emplace_back(name && name->art() == velk::JsonWert::Art::text ? name->text() : m.schluessel,
                       gelesen ? std::optional<std::string>(daten) : std::nullopt);
    }
    return r;
}

// Names and sizes, for messages.
std::string kurz(const std::optional<Liste>& l) {
    if (!l) return "keine";
    std::string s = "[";
    for (const auto& [name, daten] : *l) s += " " + name + ":" + (daten ? std::to_string(daten->size()) : "-");
    return s + " ]";
}

Liste sortiert(Liste l) {
    std::sort(l.begin(), l.end());
    return l;
}

std::string trailerWert(const std::string& trailer, const std::string& schluessel) {
    std::smatch m;
    if (std::regex_search(trailer, m, std::regex("/" + schluessel + " (\\d+ \\d+ R|\\d+)"))) return m[1];
    return {};
}

std::size_t letzterStartxref(const std::string& pdf) {
    const std::size_t s = pdf.rfind("startxref");
    return s == std::string::npos ? 0 : std::stoull(pdf.substr(s + 9));
}

std::string nullen(std::uint64_t n) { return pdfa3test::mitNullen(n, 10); }

// An update section appended to `pdf` that gives the first attachment's
// contents stream new bytes.
std::string mitAktualisierung(const fs::path& quelle) {
    std::string pdf = lies(quelle);
    const auto json = velk::liesJson(lauf("qpdf --json --json-key=attachments " + zitiert(quelle.string())));
    if (!json || !json->finde("attachments") || json->finde("attachments")->objekt().empty()) return {};
    const velk::JsonWert* inhalt = json->finde("attachments")->objekt().front().wert.finde("preferredcontents");
    if (!inhalt) return {};
    const int nummer = std::stoi(inhalt->text());
    const std::string trailer = lauf("qpdf --show-object=trailer " + zitiert(quelle.string()));
    const std::string neu = "<?xml version=\"1.0\"?>\n<geaendert>im Nachtrag</geaendert>\n";
    if (pdf.back() != '\n') pdf += '\n';
    const std::size_t objekt = pdf.size();
    pdf += std::to_string(nummer) + " 0 obj\n<< /Length " + std::to_string(neu.size()) + " >>\nstream\n" + neu +
           "\nendstream\nendobj\n";
    const std::size_t x = pdf.size();
    pdf += "xref\n0 1\n0000000000 65535 f\r\n" + std::to_string(nummer) + " 1\n" + nullen(objekt) + " 00000 n\r\n";
    pdf += "trailer\n<< /Size " + trailerWert(trailer, "Size") + " /Root " + trailerWert(trailer, "Root") + " /Prev " +
           std::to_string(letzterStartxref(pdf)) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
    return pdf;
}

// A hybrid-reference file: the object-stream rewrite `quelle` gets a classic
// table for its plain objects whose /XRefStm names a stream with the
// compressed ones.
std::string mitXRefStm(const fs::path& quelle) {
    std::string pdf = lies(quelle);
    const std::string xref = lauf("qpdf --show-xref " + zitiert(quelle.string()));
    const std::string trailer = lauf("qpdf --show-object=trailer " + zitiert(quelle.string()));
    std::vector<std::pair<int, std::uint64_t>> einfach;
    std::vector<std::tuple<int, int, int>> gepackt;
    std::smatch m;
    const std::regex einfachMuster("(\\d+)/0: uncompressed; offset = (\\d+)");
    const std::regex gepacktMuster("(\\d+)/0: compressed; stream = (\\d+), index = (\\d+)");
    for (auto i = std::sregex_iterator(xref.begin(), xref.end(), einfachMuster);
         i != std::sregex_iterator(); ++i)
        einfach.emplace_back(std::stoi((*i)[1]), std::stoull((*i)[2]));
    for (auto i = std::sregex_iterator(xref.begin(), xref.end(), gepacktMuster);
         i != std::sregex_iterator(); ++i)
        gepackt.emplace_back(std::stoi((*i)[1]), std::stoi((*i)[2]), std::stoi((*i)[3]));
    if (gepackt.empty()) return {};
    const int groesse = std::stoi(trailerWert(trailer, "Size"));
    std::string zeilen, index;
    for (const auto& [n, s, i] : gepackt) {
        index += std::to_string(n) + " 1 ";
        zeilen += '\x02';
        for (int k = 3; k >= 0; --k) zeilen += static_cast<char>((s >> (8 * k)) & 0xFF);
        zeilen += static_cast<char>((i >> 8) & 0xFF);
        zeilen += static_cast<char>(i & 0xFF);
    }
    if (pdf.back() != '\n') pdf += '\n';
    const std::size_t strom = pdf.size();
    pdf += std::to_string(groesse) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(groesse + 1) +
           " /W [1 4 2] /Index [" + index + "] /Length " + std::to_string(zeilen.size()) + " >>\nstream\n" + zeilen +
           "\nendstream\nendobj\n";
    const std::size_t x = pdf.size();
    pdf += "xref\n0 1\n0000000000 65535 f\r\n";
    for (const auto& [n, o] : einfach) pdf += std::to_string(n) + " 1\n" + nullen(o) + " 00000 n\r\n";
    pdf += "trailer\n<< /Size " + std::to_string(groesse + 1) + " /Root " + trailerWert(trailer, "Root") +
           " /XRefStm " + std::to_string(strom) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
    return pdf;
}

std::vector<fs::path> quellen() {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(fs::path(VELK_TESTDATEN) / "examples" / "hybrid-pdf"))
        if (e.path().extension() == ".pdf") r.push_back(e.path());
    std::sort(r.begin(), r.end());
    // A hybrid of our own writer.
    TestPlattform plattform;
    pdfa3test::PdfBau seite = pdfa3test::einfachesPdf();
    seite.tabelle("/Size 5 /Root 1 0 R");
    const auto eigen = velk::MVPdfA3::erzeugePdfA3(seite.bytes(), pdfa3test::testAnhang(),
                                          pdfa3test::testMetadaten(), plattform);
    if (const auto* b = std::get_if<velk::Bytes>(&eigen)) {
        const fs::path p = arbeitsOrdner() / "eigen.pdf";
        schreibe(p, std::string(b->begin(), b->end()));
        r.push_back(p);
    } else {
        ADD_FAILURE() << "own hybrid not written: " << velk::MVPdfA3::pdfFehlerText(std::get<velk::MVPdfA3::Fehler>(eigen));
    }
    return r;
}

TEST(PdfVergleichQpdf, EingebetteteDateienWieQpdf) {
    bool ok = false;
    lauf("qpdf --version", &ok);
    ASSERT_TRUE(ok) << "qpdf is not installed (tools/pakete.txt)";
    const fs::path ordner = arbeitsOrdner();
    std::atomic<int> verglichen = 0, mitXml = 0;
    // One thread per source: the time goes into qpdf's processes.
    auto pruefeQuelle = [&](const fs::path& quelle) {
        const std::string stamm = quelle.stem().string();
        std::vector<fs::path> varianten = {quelle};
        for (const auto& [name, schalter] : std::vector<std::pair<std::string, std::string>>{
                 {"objstm", "--object-streams=generate"},
                 {"ohne-objstm", "--object-streams=disable"},
                 {"linear", "--linearize"},
                 {"unkomprimiert", "--compress-streams=n --decode-level=generalized"},
                 {"objstm-linear", "--object-streams=generate --linearize"}}) {
            const fs::path ziel = ordner / (stamm + "-" + name + ".pdf");
            bool geschrieben = false;
            lauf("qpdf " + schalter + " " + zitiert(quelle.string()) + " " + zitiert(ziel.string()), &geschrieben);
            EXPECT_TRUE(geschrieben) << ziel;
            if (geschrieben) varianten.push_back(ziel);
        }
        if (const std::string n = mitAktualisierung(quelle); !n.empty()) {
            schreibe(ordner / (stamm + "-nachtrag.pdf"), n);
            varianten.push_back(ordner / (stamm + "-nachtrag.pdf"));
        }
        if (const std::string h = mitXRefStm(ordner / (stamm + "-objstm.pdf")); !h.empty()) {
            schreibe(ordner / (stamm + "-xrefstm.pdf"), h);
            varianten.push_back(ordner / (stamm + "-xrefstm.pdf"));
        } else {
            ADD_FAILURE() << "no compressed objects in " << stamm << "-objstm.pdf";
        }
        for (const fs::path& v : varianten) {
            const std::string pdf = lies(v);
            const auto unsere = pdftest::dateien(pdf);
            if (!unsere) {
                ADD_FAILURE() << "not opened: " << v;
                continue;
            }
            // Every producer's file opens through its cross-references, not the repair scan.
            const auto d = velk::oeffnePdf(velk::alsBytes(pdf));
            EXPECT_TRUE(d && !d->repariert) << v;
            const Liste soll = nachQpdf(v);
            EXPECT_TRUE(sortiert(*unsere) == sortiert(soll)) << v << ": " << kurz(unsere) << " statt " << kurz(soll);
            ++verglichen;
            for (const auto& [name, daten] : *unsere)
                if (name.size() > 4 && name.substr(name.size() - 4) == ".xml" && daten) ++mitXml;
        }
    };
    std::vector<std::thread> faeden;
    for (const fs::path& quelle : quellen()) faeden.emplace_back(pruefeQuelle, quelle);
    for (auto& f : faeden) f.join();
    EXPECT_GE(verglichen, 7 * 8);
    EXPECT_EQ(mitXml.load(), verglichen.load()) << "every file carries its invoice XML";
}

// Damage done to real invoices, with the outcome for each: the invoice XML is
// still found, through the chain or through the repair scan.
TEST(PdfVergleichQpdf, BeschaedigteEchteRechnungen) {
    const fs::path ordner = arbeitsOrdner();
    for (const fs::path& quelle : quellen()) {
        const std::string original = lies(quelle);
        const auto soll = pdftest::dateien(original);
        ASSERT_TRUE(soll && !soll->empty()) << quelle;
        const std::size_t sx = original.rfind("startxref");
        const std::size_t x = letzterStartxref(original);
        ASSERT_EQ(original.compare(x, 4, "xref"), 0) << quelle;
        const std::size_t tr = original.find("trailer", x);
        ASSERT_NE(tr, std::string::npos);
        struct Fall {
            std::string name;
            std::string pdf;
            bool repariert;
        };
        std::vector<Fall> faelle = {
            // startxref points into the middle of an object
            {"falscher startxref", original.substr(0, sx) + "startxref\n" + std::to_string(x / 2) + "\n%%EOF\n", true},
            // the table ends half way through its entries
            {"abgeschnittene Tabelle", original.substr(0, x + (tr - x) / 2) + "\n" + original.substr(tr), true},
            // the last section is gone; its trailer is left with a /Prev to itself
            {"Tabelle entfernt, Prev-Schleife",
             original.substr(0, x) + "trailer\n<< /Size 9999 /Root " +
                 trailerWert(original.substr(tr), "Root") + " /Prev " + std::to_string(x) + " >>\nstartxref\n" +
                 std::to_string(x) + "\n%%EOF\n",
             true},
            // cut after the last object: no table, no trailer, no startxref
            {"nur Objekte", original.substr(0, x), true},
        };
        // Without any trailer the lowest-numbered catalog stands. Our writer appends
        // a new catalog after the page's own, so there that is the old one, without
        // the embedded files.
        const bool eigen = quelle.filename() == "eigen.pdf";
        for (const Fall& f : faelle) {
            const bool alterKatalog = f.name == "nur Objekte" && eigen;
            const auto ist = pdftest::dateien(f.pdf);
            EXPECT_TRUE(ist == (alterKatalog ? std::optional<Liste>(Liste{}) : soll))
                << quelle << ": " << f.name << ": " << kurz(ist) << " statt " << kurz(soll);
            const auto d = velk::oeffnePdf(velk::alsBytes(f.pdf));
            ASSERT_TRUE(d) << f.name;
            EXPECT_EQ(d->repariert, f.repariert) << quelle << ": " << f.name;
        }
    }
    // With object streams the repair scan cannot see the compressed catalog:
    // a broken startxref then leaves no e-invoice (none), and never a crash.
    const fs::path objstm = ordner / "beschaedigt-objstm.pdf";
    lauf("qpdf --object-streams=generate " + zitiert(quellen().front().string()) + " " + zitiert(objstm.string()));
    const std::string g = lies(objstm);
    ASSERT_FALSE(g.empty());
    const std::string kaputt = g.substr(0, g.rfind("startxref")) + "startxref\n1\n%%EOF\n";
    EXPECT_EQ(pdftest::dateien(kaputt), std::nullopt);
}

}  // namespace

#endif
