// The frame below the entry point: the host adapter over the stand-in host,
// container choice, text conversions, host paths, safe writing and the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ablauf.h"
#include "plugin.h"
#include "stellvertreter_hilfe.h"
#include "test_plattform_fake.h"
#include "unicode.h"

using namespace velk;

namespace {

TEST(TextAusBytes, BisZumNulUndMitErsatzzeichen) {
    struct Fall {
        std::string ein, aus;
    };
    const Fall faelle[] = {
        {std::string("AB\0C", 4), "AB"},
        {"\xC3\x28\x41", "\xEF\xBF\xBD(A"},
        // Maximal subparts: a truncated sequence is one replacement, stray bytes one each.
        {"\xF0\x90\x80", "\xEF\xBF\xBD"},
        {"\xF0\x90\x80\x41", "\xEF\xBF\xBD" "A"},
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(textAusBytes(f.ein), f.aus) << f.ein;
}

TEST(HostAdapter, ParameterTextKommtAlsUtf8) {
    TestAufruf a;
    // The chained calls give the call two parameters: index 0 a text parameter and index 1 a raw
    // byte parameter.
    a.text("Grüße \xF0\x9F\x98\x80").roh("\xC3\x28\x41");
    HostAufruf h(a.parameter(), a.ergebnisObjekt());
    EXPECT_EQ(h.anzahlParameter(), 2u);
    EXPECT_EQ(h.parameterText(0), "Grüße \xF0\x9F\x98\x80");
    // Raw bytes reach the plug-in unchanged; the dispatcher decodes them.
    EXPECT_EQ(h.parameterText(1), "\xC3\x28\x41");
    // An index past the parameter count gives nullopt rather than an error. istContainer on the
    // text parameter at index 0 yields the value 0, while an index past the end reports HOSTFEHLER
    // rather than a plain no.
    EXPECT_EQ(h.parameterText(2), std::nullopt);
    EXPECT_EQ(h.istContainer(0).wert, 0);
    EXPECT_EQ(h.istContainer(5).art, Dreiweg<int>::HOSTFEHLER);
}

TEST(HostAdapter, ErgebnisTextEndetAmNul) {
    TestAufruf a;
    HostAufruf h(a.parameter(), a.ergebnisObjekt());
    // The view holds four bytes with a NUL inside. The result ends before the NUL, so only "AB"
    // reaches the host, and the call still reports success.
    EXPECT_TRUE(h.setzeErgebnisText(std::string_view("AB\0C", 4)));
    EXPECT_EQ(a.ergebnis(), "AB");
    EXPECT_EQ(sh_ergebnisTyp(a.ergebnisObjekt()), FM_TYP_TEXT);
}

TEST(HostAdapter, ErgebnisContainerMitEinemStrom) {
    TestAufruf a;
    HostAufruf h(a.parameter(), a.ergebnisObjekt());
    // The payload holds a NUL and a 0xFF byte, so the check shows that a container result carries
    // all six bytes, unlike a text result, which stops at the NUL.
    const std::string pdf("%PDF\0\xFF", 6);
    EXPECT_TRUE(h.setzeErgebnisContainer("R-17.pdf", alsBytes(pdf)));
    EXPECT_EQ(a.art(), 2);
    EXPECT_EQ(sh_ergebnisStroeme(a.ergebnisObjekt()), 1);
    std::string typ;
    EXPECT_EQ(a.containerStrom(&typ), pdf);
    EXPECT_EQ(typ, "FILE");
    EXPECT_EQ(a.containerName(), "R-17.pdf");
    EXPECT_EQ(sh_ergebnisTyp(a.ergebnisObjekt()), 1) << "stored with the forced binary type";
}

TEST(ContainerDatei, ReihenfolgeDerStroeme) {
    struct Fall {
        const char* name;
        std::vector<std::pair<std::string, std::string>> stroeme;
        Dreiweg<Bytes>::Art art;
        std::string datei;
    };
    // The table fixes the choice among streams. A non-empty FILE stream wins in any order. A ZLIB
    // stream comes before PDF. An empty stream counts as absent, and stream types other than these
    // three are ignored. A ZLIB stream that does not inflate gives KEINS even when a PDF stream is
    // present, but not when a FILE stream is there.
    const Fall faelle[] = {
        {"FILE vor PDF", {{"PDF ", "pdf"}, {"FILE", "file"}}, Dreiweg<Bytes>::WERT, "file"},
        {"leeres FILE fehlt", {{"FILE", ""}, {"PDF ", "pdf"}}, Dreiweg<Bytes>::WERT, "pdf"},
        {"nur PDF", {{"PDF ", "pdf"}}, Dreiweg<Bytes>::WERT, "pdf"},
        {"ZLIB, das nicht entpackt, verdeckt PDF", {{"ZLIB", "kein zlib"}, {"PDF ", "pdf"}}, Dreiweg<Bytes>::KEINS, ""},
        {"leeres ZLIB fehlt", {{"ZLIB", ""}, {"PDF ", "pdf"}}, Dreiweg<Bytes>::WERT, "pdf"},
        {"FILE vor kaputtem ZLIB", {{"ZLIB", "kein zlib"}, {"FILE", "file"}}, Dreiweg<Bytes>::WERT, "file"},
        {"andere Stroeme zaehlen nicht", {{"JPEG", "bild"}, {"SIZE", "12"}}, Dreiweg<Bytes>::KEINS, ""},
        {"kein Strom", {}, Dreiweg<Bytes>::KEINS, ""},
    };
    for (const auto& f : faelle) {
        // Each case runs with both values of the flag and must give the same outcome.
        for (bool direkt : {true, false}) {
            TestAufruf a;
            a.container(std::string("x.pdf"), f.stroeme);
            HostAufruf h(a.parameter(), a.ergebnisObjekt());
            auto d = containerDatei(h, 0, direkt);
            EXPECT_EQ(d.art, f.art) << f.name;
            EXPECT_EQ(std::string(alsText(d.wert)), f.datei) << f.name;
        }
    }
}

TEST(ContainerDatei, HostfehlerWirdWeitergegeben) {
    // Each listed host function is made to fail in turn. Whichever step of reading the FILE stream
    // fails, containerDatei reports HOSTFEHLER and not KEINS.
    for (const char* wo : {"FM_DataVect_AtAsBinaryData", "FM_BinaryData_GetIndex", "FM_BinaryData_GetSize",
                           "FM_BinaryData_GetData", "FM_QuadChar_Constructor2"}) {
        TestAufruf a;
        a.container(std::string("x.pdf"), {{"FILE", "file"}});
        HostAufruf h(a.parameter(), a.ergebnisObjekt());
        sh_fehlerPlanen(wo, 1, SH_AUSNAHME);
        EXPECT_EQ(containerDatei(h, 0, true).art, Dreiweg<Bytes>::HOSTFEHLER) << wo;
        // Clears the planned failure so that the next pass and later tests run without it.
        sh_fehlerPlanen(nullptr, 0, 0);
    }
}

TEST(ContainerDateiname, OhneOrdnerUndFolgezeilen) {
    struct Fall {
        std::optional<std::string> name;
        std::string erwartet;
    };
    // Only the first line of the name counts, ending at "\n", "\r\n" or a lone "\r". A scheme
    // prefix is dropped, and the part after the last '/' or after a drive colon is kept. A
    // backslash is no separator here, and a name ending in '/' gives "". A missing or empty name
    // still gives WERT with "".
    const Fall faelle[] = {
        {"image:/C:/Rechnungen/R-17.pdf", "R-17.pdf"},
        {"a/b.pdf\nc/d.pdf\r\nmehr", "b.pdf"},
        {"a/b.pdf\rc.pdf", "b.pdf"},
        {"ordner/", ""},
        {"R.pdf", "R.pdf"},
        {"C:Rechnung.pdf", "Rechnung.pdf"},
        {"a\\b.pdf", "a\\b.pdf"},
        {std::nullopt, ""},
        {"", ""},
    };
    for (const auto& f : faelle) {
        TestAufruf a;
        a.container(f.name, {{"FILE", "x"}});
        HostAufruf h(a.parameter(), a.ergebnisObjekt());
        auto n = containerDateiname(h, 0, true);
        EXPECT_EQ(n.art, Dreiweg<std::string>::WERT);
        EXPECT_EQ(n.wert, f.erwartet) << (f.name ? *f.name : "<kein Name>");
    }
}

TEST(Antworten, TexteUndVerbindungen) {
    // Hints are joined with "\n" and nothing else is added, so an empty list gives "".
    EXPECT_EQ(meldungAusHinweisen({}), "");
    EXPECT_EQ(meldungAusHinweisen({"a"}), "a");
    EXPECT_EQ(meldungAusHinweisen({"a", "b"}), "a\nb");
    using F = ZUGFeRD::Fehler;
    // Each error kind puts its own German prefix before the details and joins several details with
    // "; ".
    EXPECT_EQ((F{F::json, {"kaputt"}}).description(), "JSON: kaputt");
    EXPECT_EQ((F{F::summe, {"x"}}).description(), "Summen: x");
    EXPECT_EQ((F{F::pflichtangaben, {"a"}}).description(), "Pflichtangaben fehlen: a");
    EXPECT_EQ((F{F::pflichtangaben, {"a", "b"}}).description(), "Pflichtangaben fehlen: a; b");
    EXPECT_EQ((F{F::pdf, {"y"}}).description(), "PDF: y");
    EXPECT_EQ((F{F::angaben, {"a", "b", "c"}}).description(), "Angaben fehlerhaft: a; b; c");
    // A read invoice answers with its JSON text unchanged. No e-invoice answers with the "KEINE:"
    // prefix and code 2, and an error answers with "FEHLER:" and code 1.
    EXPECT_EQ(antwortAusLeseErgebnis({LeseErgebnis::rechnung, "{}"}).text(), "{}");
    const Antwort keine = antwortAusLeseErgebnis({LeseErgebnis::keineERechnung, "Kein XML"});
    EXPECT_EQ(keine.text(), "KEINE:Kein XML");
    EXPECT_EQ(keine.code, 2);
    const Antwort fehler = antwortAusLeseErgebnis({LeseErgebnis::fehler, "kaputt"});
    EXPECT_EQ(fehler.text(), "FEHLER:kaputt");
    EXPECT_EQ(fehler.code, 1);
}

TEST(HostPfade, WindowsPfad) {
    struct Fall {
        std::string ein, aus;
    };
    // The scheme prefix is matched without regard to case and removed only once, so
    // "file:filewin:/C:/x" keeps the inner prefix and its forward slashes. A drive path loses its
    // leading '/' and takes backslashes, and "//server" becomes a UNC path, while "///x" and "/"
    // stay as given. Leading white space and blank lines are skipped, and only the first non-empty
    // line is used, so the second line "file:/D:/b.pdf" is ignored.
    const Fall faelle[] = {
        {"filewin:/C:/Daten/R 17.pdf", "C:\\Daten\\R 17.pdf"},
        {"FILEWIN:/C:/x.pdf", "C:\\x.pdf"},
        {"filewin://server/share/x.pdf", "\\\\server\\share\\x.pdf"},
        {"file:C:/a/b.pdf", "C:\\a\\b.pdf"},
        {"image:/D:/Bilder/x.pdf", "D:\\Bilder\\x.pdf"},
        {"moviewin:/E:/f.pdf", "E:\\f.pdf"},
        {"C:\\Daten\\x.pdf", "C:\\Daten\\x.pdf"},
        {"x.pdf", "x.pdf"},
        {"///x", "///x"},
        {"/", "/"},
        {"//", "\\\\"},
        {"  \n filewin:/C:/a.pdf\nfile:/D:/b.pdf", "C:\\a.pdf"},
        {"\r\n\r\nimage:/C:/x.pdf", "C:\\x.pdf"},
        {"file:filewin:/C:/x", "filewin:/C:/x"},
        {"", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(windowsPfad(f.ein), f.aus) << f.ein;
    // entfernePraefix works on the first line only: it skips the leading blank and the "Image:"
    // prefix in any case, but keeps the trailing blank and the forward slashes.
    EXPECT_EQ(entfernePraefix(" Image:/C:/R.pdf \nzwei"), "/C:/R.pdf ");
}

TEST(HostPfade, DateiAusText) {
    TestPlattform p;
    p.dateien["C:\\a.pdf"] = {1};
    p.dateien["C:\\b.pdf"] = {1};
    p.dateien["x.pdf"] = {1};
    p.ordner.insert("C:\\Ordner");
    // A filewin line is preferred over an earlier image line when its file exists. When it does
    // not exist, another line whose file exists is taken.
    EXPECT_EQ(dateiAusText(p, "image:/C:/a.pdf\nfilewin:/C:/b.pdf"), "C:\\b.pdf");
    EXPECT_EQ(dateiAusText(p, "image:/C:/a.pdf\nfilewin:/C:/fehlt.pdf"), "C:\\a.pdf");
    // Even though the platform holds "x.pdf", a name without drive or folder is not looked up.
    EXPECT_EQ(dateiAusText(p, "x.pdf"), std::nullopt) << "relative names are never found";
    // An existing folder is accepted like a file.
    EXPECT_EQ(dateiAusText(p, "filewin:/C:/Ordner"), "C:\\Ordner");
    EXPECT_EQ(dateiAusText(p, "\n\n"), std::nullopt);
}

// Host fields carry blanks, tabs and no-break spaces around a path: every
// candidate line is trimmed as a path given alone is.
TEST(HostPfade, DateiAusTextMitWeissraum) {
    TestPlattform p;
    p.dateien["C:\\R.pdf"] = {1};
    // The table covers a tab, a no-break space and an em space at either end, a tab-led line and
    // CRLF line ends. Only "R .pdf" keeps its inner blank and so finds no file, and a line of
    // nothing but white space gives nullopt.
    const std::pair<std::string, std::optional<std::string>> faelle[] = {
        {" filewin:/C:/R.pdf\t", "C:\\R.pdf"},
        {" filewin:/C:/R.pdf", "C:\\R.pdf"},
        {"filewin:/C:/R.pdf\t", "C:\\R.pdf"},
        {"filewin:/C:/R.pdf\xC2\xA0", "C:\\R.pdf"},
        {"\xE2\x80\x83" "C:\\R.pdf ", "C:\\R.pdf"},
        // A tab before the filewin line: it is no filewin line, but it is still a line.
        {"file:/C:/fehlt.pdf\n\tfilewin:/C:/R.pdf", "C:\\R.pdf"},
        {"image:/C:/fehlt.pdf \r\n filewin:/C:/R.pdf \r\n", "C:\\R.pdf"},
        // Inside the path white space stays.
        {"filewin:/C:/R .pdf", std::nullopt},
        {" \t\xC2\xA0", std::nullopt},
    };
    for (const auto& [text, erwartet] : faelle) EXPECT_EQ(dateiAusText(p, text), erwartet) << text;
}

TEST(SchreibeAtomar, UeberEineTemporaereDatei) {
    TestPlattform p;
    p.dateien["C:\\Daten\\R.pdf"] = {9};
    SystemFehler f;
    // The target already exists, so the call replaces its content.
    ASSERT_TRUE(schreibeAtomar(p, "C:\\Daten\\R.pdf", alsBytes("neu"), f));
    // The data go first to a temporary file in the target's own folder, named from the target with
    // a leading dot and the ".4711.tmp" suffix. Only after that write does a move put it over the
    // target, so the target is touched only by the move.
    EXPECT_EQ(p.protokoll, (std::vector<std::string>{"schreibe C:\\Daten\\.R.pdf.4711.tmp",
                                                     "verschiebe C:\\Daten\\.R.pdf.4711.tmp -> C:\\Daten\\R.pdf"}));
    EXPECT_EQ(p.dateien["C:\\Daten\\R.pdf"], bytesAus("neu"));
    EXPECT_EQ(p.dateien.count("C:\\Daten\\.R.pdf.4711.tmp"), 0u);

    TestPlattform ohneOrdner;
    ASSERT_TRUE(schreibeAtomar(ohneOrdner, "R.xml", alsBytes("x"), f));
    // A target without a folder gets its temporary file in ".".
    EXPECT_EQ(ohneOrdner.protokoll.front(), "schreibe .\\.R.xml.4711.tmp");
}

TEST(SchreibeAtomar, FehlerLassenDasZielUnberuehrt) {
    TestPlattform p;
    p.dateien["C:\\R.pdf"] = {9};
    // The write of the temporary file is set to fail.
    p.schreibFehler.insert("C:\\.R.pdf.4711.tmp");
    SystemFehler f;
    EXPECT_FALSE(schreibeAtomar(p, "C:\\R.pdf", alsBytes("neu"), f));
    // The error number of the failed write comes back in f.
    EXPECT_EQ(f.nummer, 28);
    EXPECT_EQ(p.dateien["C:\\R.pdf"], Bytes{9});
    EXPECT_EQ(p.protokoll, (std::vector<std::string>{"schreibe C:\\.R.pdf.4711.tmp", "loesche C:\\.R.pdf.4711.tmp"}))
        << "nothing is moved after a failed write, and a partial temporary file is removed";

    // A second platform where the write succeeds but the move fails: the temporary file is deleted
    // afterwards and the target keeps its old byte.
    TestPlattform q;
    q.dateien["C:\\R.pdf"] = {9};
    q.verschiebenScheitert = true;
    EXPECT_FALSE(schreibeAtomar(q, "C:\\R.pdf", alsBytes("neu"), f));
    EXPECT_EQ(q.dateien["C:\\R.pdf"], Bytes{9});
    EXPECT_EQ(q.dateien.count("C:\\.R.pdf.4711.tmp"), 0u) << "the temporary file is removed";
    EXPECT_EQ(q.protokoll.back(), "loesche C:\\.R.pdf.4711.tmp");
}

// An adapter that takes its time in every read, to show that calls from
// several threads never overlap.
class LangsamerAufruf : public FMAufruf {
public:
    // Every instance shares the same two counters, so calls on different threads and objects are
    // counted together.
    LangsamerAufruf(std::atomic<int>& drin, std::atomic<int>& ueberlappt) : drin_(drin), ueberlappt_(ueberlappt) {}
    std::optional<std::uint32_t> anzahlParameter() override { return 1; }
    std::optional<std::string> parameterText(std::uint32_t) override {
        // fetch_add returns the count from before this entry, so any nonzero value means another
        // call was inside parameterText at the same time. The 2 ms sleep keeps that window open
        // long enough for an overlap to show.
        if (drin_.fetch_add(1) != 0) ++ueberlappt_;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        drin_.fetch_sub(1);
        // A blank parameter leads bearbeite to the "KEINE:Leer" answer checked by the test.
        return std::string("  ");
    }
    Dreiweg<int> istContainer(std::uint32_t) override { return Dreiweg<int>::mit(0); }
    // The container methods and the container result give fixed answers; only a text result is
    // recorded.
    Dreiweg<Bytes> containerDaten(std::uint32_t, bool, Stromtyp) override { return Dreiweg<Bytes>::keins(); }
    Dreiweg<std::string> containerName(std::uint32_t, bool) override { return Dreiweg<std::string>::keins(); }
    bool setzeErgebnisText(std::string_view t) override {
        // The answer is kept in ergebnis for the test to read.
        ergebnis = t;
        return true;
    }
    bool setzeErgebnisContainer(std::string_view, BytesView) override { return false; }
    std::string ergebnis;

private:
    std::atomic<int>& drin_;
    std::atomic<int>& ueberlappt_;
};

TEST(Sperre, AufrufeLaufenNacheinander) {
    std::atomic<int> drin{0}, ueberlappt{0};
    std::vector<std::thread> t;
    // Six threads make ten calls each. ueberlappt stays 0 only if no two of the sixty calls are
    // inside parameterText at once.
    for (int i = 0; i < 6; ++i)
        t.emplace_back([&] {
            for (int r = 0; r < 10; ++r) {
                LangsamerAufruf a(drin, ueberlappt);
                // bearbeite returns 0 for a "KEINE" answer as well; the outcome lies in the answer
                // text.
                EXPECT_EQ(bearbeite(6, a), 0);
                EXPECT_EQ(a.ergebnis, "KEINE:Leer");
            }
        });
    for (auto& x : t) x.join();
    EXPECT_EQ(ueberlappt.load(), 0);
}

// An operation that breaks: the internal-error answer, and the lock is free again.
class BrechenderAufruf : public LangsamerAufruf {
public:
    using LangsamerAufruf::LangsamerAufruf;
    // Every parameter read throws, so the operation fails partway through.
    std::optional<std::string> parameterText(std::uint32_t) override { throw std::runtime_error("kaputt"); }
};

TEST(Sperre, EinFehlerImAufrufBlockiertNichts) {
    std::atomic<int> drin{0}, ueberlappt{0};
    BrechenderAufruf b(drin, ueberlappt);
    // The exception does not leave bearbeite: it still returns 0, and the answer text carries the
    // internal-error message.
    EXPECT_EQ(bearbeite(6, b), 0);
    EXPECT_EQ(b.ergebnis, "FEHLER:Interner Fehler im Plugin");
    // This second call completes on the same thread afterwards, which shows that the lock taken by
    // the failed call was released.
    LangsamerAufruf m(drin, ueberlappt);
    EXPECT_EQ(bearbeite(5, m), 0);
    EXPECT_EQ(m.ergebnis, "Interner Fehler im Plugin");
}

}  // namespace

namespace {

TEST(ZeigeZeichen, UnsichtbaresWirdSichtbar) {
    // Invisible and control characters are written as [U+XXXX] with four hex digits, among them
    // the newline, the no-break space, the zero-width space, the byte-order mark, NUL, 0x1F and
    // DEL. Umlauts and digits pass unchanged. Of the last three-byte run, only U+2000 and U+200F
    // are marked, and the character after them is kept.
    EXPECT_EQ(zitiere("R 17\n"), "R 17[U+000A]");
    EXPECT_EQ(zitiere("a\xC2\xA0" "b\xE2\x80\x8B" "c\xEF\xBB\xBF"), "a[U+00A0]b[U+200B]c[U+FEFF]");
    EXPECT_EQ(zitiere(std::string("\0\x1F\x7F", 3)), "[U+0000][U+001F][U+007F]");
    EXPECT_EQ(zitiere("Grüße 2026.pdf"), "Grüße 2026.pdf");
    EXPECT_EQ(zitiere("\xE2\x80\x80\xE2\x80\x8F\xE2\x80\x90"), "[U+2000][U+200F]\xE2\x80\x90");
}

// A folder C:\R with a few files, as the diagnostics see it.
TestPlattform ordnerMit(std::vector<std::pair<std::string, std::int64_t>> dateien) {
    TestPlattform p;
    p.ordner.insert("C:\\R");
    p.ordner.insert("C:\\");
    for (auto& [name, zeit] : dateien) {
        p.dateien["C:\\R\\" + name] = {1};
        p.zeiten["C:\\R\\" + name] = zeit;
    }
    return p;
}

std::string grund(TestPlattform& p, const std::string& pfad) {
    // Returns the reason of a failed read, or "<gelesen>" when PluginDatei::lies returned data.
    auto e = PluginDatei::lies(p, pfad);
    auto* f = std::get_if<PluginDatei::Fehler>(&e);
    return f ? f->grund : "<gelesen>";
}

TEST(PluginDatei, Diagnosen) {
    const std::string N = " konnte nicht gefunden werden.";
    {
        auto p = ordnerMit({{"R-17.pdf", 5}});
        // The trailing newline is made visible through zitiere, and the file whose name matches
        // once the newline is left out is offered as similar.
        EXPECT_EQ(grund(p, "C:\\R\\R-17.pdf\n"),
                  "Die Datei C:\\R\\R-17.pdf[U+000A]" + N + " Im Ordner liegt ähnlich: „R-17.pdf“.");
        // A name without an extension finds the file that has ".pdf".
        EXPECT_EQ(grund(p, "C:\\R\\R-17"), "Die Datei C:\\R\\R-17" + N + " Im Ordner liegt ähnlich: „R-17.pdf“.");
        EXPECT_EQ(grund(p, "C:\\R"), "Die Datei C:\\R" + N + " Das ist ein Ordner.");
        // When the folder itself is missing, that is said instead of listing files.
        EXPECT_EQ(grund(p, "C:\\Fehlt\\x.pdf"), "Die Datei C:\\Fehlt\\x.pdf" + N + " Den Ordner C:\\Fehlt gibt es nicht.");
    }
    {
        auto p = ordnerMit({{"R-17.pdf.pdf", 5}});
        // A doubled ".pdf" gets its own hint instead of the similar-name one.
        EXPECT_EQ(grund(p, "C:\\R\\R-17.pdf"),
                  "Die Datei C:\\R\\R-17.pdf" + N +
                      " Im Ordner liegt „R-17.pdf.pdf“ (Endung doppelt, im Explorer ausgeblendet).");
    }
    {
        auto p = ordnerMit({{"Rechnung-5.pdf", 1}, {"rechnung-1.pdf", 1}, {"Rechnung-3.PDF", 1},
                            {"Rechnung-2.txt", 1}, {"Rechnung-4.pdf", 1}});
        // Of five similar names, the expected three are the first in byte order. Lowercase
        // "rechnung-1.pdf" sorts after every name that starts with 'R', so it and Rechnung-5.pdf
        // are left out. The extension plays no part in similarity, so the .txt name is listed.
        EXPECT_EQ(grund(p, "C:\\R\\Rechnung.pdf"), "Die Datei C:\\R\\Rechnung.pdf" + N +
                                                       " Im Ordner liegt ähnlich: „Rechnung-2.txt“, "
                                                       "„Rechnung-3.PDF“, „Rechnung-4.pdf“.");
    }
    {
        // No similar name: the newest PDF, by its last write; an entry listed later wins a tie.
        auto p = ordnerMit({{"a.pdf", 30}, {"b.PDF", 50}, {"c.pdf", 50}, {"d.txt", 99}});
        // With no similar name, the newest PDF by last write is named. b.PDF and c.pdf tie at 50,
        // and c.pdf, listed later, wins; d.txt at 99 is no PDF and does not count.
        EXPECT_EQ(grund(p, "C:\\R\\zz.pdf"), "Die Datei C:\\R\\zz.pdf" + N + " Das neueste PDF im Ordner ist „c.pdf“.");
        auto q = ordnerMit({{"d.txt", 99}});
        // A folder holding only non-PDF files gives the "kein PDF" hint.
        EXPECT_EQ(grund(q, "C:\\R\\zz.pdf"), "Die Datei C:\\R\\zz.pdf" + N + " Im Ordner liegt kein PDF.");
    }
    {
        auto p = ordnerMit({{"leer.pdf", 1}, {"gesperrt.pdf", 1}, {"gut.pdf", 1}});
        p.dateien["C:\\R\\leer.pdf"].clear();
        p.gesperrt.insert("C:\\R\\gesperrt.pdf");
        p.dateien["C:\\R\\gut.pdf"] = bytesAus("%PDF-1.7");
        // An empty file, a locked file and a file with content each get their own result; only the
        // last is read.
        EXPECT_EQ(grund(p, "C:\\R\\leer.pdf"), "PDF ist leer: C:\\R\\leer.pdf");
        EXPECT_EQ(grund(p, "C:\\R\\gesperrt.pdf"),
                  "Kein Zugriff auf das PDF: C:\\R\\gesperrt.pdf – Rechte des Ordners prüfen (oder die Datei ist noch "
                  "in einem anderen Programm geöffnet).");
        EXPECT_EQ(grund(p, "C:\\R\\gut.pdf"), "<gelesen>");
    }
    {
        // A bare name is looked for in the current folder.
        TestPlattform p;
        p.ordner.insert(".");
        p.dateien[".\\Rechnung 7.pdf"] = {1};
        // A bare name is searched in "." and matched without regard to case, so "rechnung 7.PDF"
        // finds "Rechnung 7.pdf".
        EXPECT_EQ(grund(p, "rechnung 7.PDF"), "Die Datei rechnung 7.PDF" + N + " Im Ordner liegt ähnlich: „Rechnung 7.pdf“.");
        TestPlattform ohneListe;
        // Without a "." folder the listing fails, and the access message comes without the hint
        // about another program.
        EXPECT_EQ(grund(ohneListe, "x.pdf"),
                  "Kein Zugriff auf das PDF: x.pdf – Rechte des Ordners prüfen.");
    }
}

TEST(PluginDatei, SystemfehlerBeimLesen) {
    class Kaputt : public TestPlattform {
    public:
        bool liesDatei(const std::string&, Bytes&, SystemFehler& f) override {
            // The overridden read fails with number 23 and a message. Both appear in the reason,
            // the number as "(os error 23)".
            f = {23, false, "Datenfehler (CRC-Prüfung)"};
            return false;
        }
    } p;
    p.dateien["C:\\x.pdf"] = {1};
    EXPECT_EQ(grund(p, "C:\\x.pdf"), "PDF nicht lesbar: C:\\x.pdf (Datenfehler (CRC-Prüfung) (os error 23))");
}

TEST(Umwandeln, FehlerLassenAllesUnberuehrt) {
    TestPlattform p;
    p.ordner.insert("C:\\R");
    // A blank source gives "Kein PDF angegeben" before any lookup.
    auto u = umwandeln(p, "  ", "{}", std::nullopt);
    EXPECT_EQ(std::get<std::string>(u), "Kein PDF angegeben");
    // Even with a target given, a missing source ends the call with the same diagnostic
    // PluginDatei gives.
    u = umwandeln(p, "filewin:/C:/R/fehlt.pdf", "{}", std::string("filewin:/C:/R/ziel.pdf"));
    EXPECT_EQ(std::get<std::string>(u), "Die Datei C:\\R\\fehlt.pdf konnte nicht gefunden werden. Im Ordner liegt kein PDF.");
    EXPECT_TRUE(p.protokoll.empty()) << "nothing is written when the source cannot be read";
}

}  // namespace

namespace {

// A PDF-like text compressed once with Python's zlib, in zlib and in gzip form.
const std::string KLAR = "%PDF-1.4 Hallo Hallo Hallo PDF\n";
const std::string ZLIB_FORM(
    "\x78\xda\x53\x0d\x70\x71\xd3\x35\xd4\x33\x51\xf0\x48\xcc\xc9\xc9\x47\x21\x81\x32\x5c\x00\x8a\x64\x08\xf4", 26);
const std::string GZIP_FORM(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x53\x0d\x70\x71\xd3\x35\xd4\x33\x51\xf0\x48\xcc\xc9\xc9\x47\x21\x81"
    "\x32\x5c\x00\xe0\xc2\x71\x94\x1f\x00\x00\x00",
    38);

TEST(ContainerDatei, GepacktWieUngepackt) {
    // Both the zlib and the gzip form in a ZLIB stream inflate to KLAR and win over the PDF stream
    // holding "anderes".
    for (const auto& [name, strom] : {std::pair<std::string, std::string>{"zlib", ZLIB_FORM}, {"gzip", GZIP_FORM}}) {
        TestAufruf a;
        a.container(std::string("R.pdf"), {{"ZLIB", strom}, {"PDF ", "anderes"}});
        HostAufruf h(a.parameter(), a.ergebnisObjekt());
        auto d = containerDatei(h, 0, true);
        ASSERT_EQ(d.art, Dreiweg<Bytes>::WERT) << name;
        EXPECT_EQ(std::string(alsText(d.wert)), KLAR) << name;
    }
    // A damaged stream gives no file, whatever else the container holds.
    std::string kaputt = ZLIB_FORM;
    kaputt[1] ^= 1;  // the header no longer passes its check
    TestAufruf a;
    a.container(std::string("R.pdf"), {{"ZLIB", kaputt}, {"PDF ", "anderes"}});
    HostAufruf h(a.parameter(), a.ergebnisObjekt());
    // The ZLIB stream no longer inflates, so the result is KEINS and the PDF stream is not used
    // instead.
    EXPECT_EQ(containerDatei(h, 0, true).art, Dreiweg<Bytes>::KEINS);
}

}  // namespace
