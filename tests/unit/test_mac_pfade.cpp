// macOS host paths, the file search among path lines and the PDF read with
// the macOS diagnostics, over a scripted platform.
#include <gtest/gtest.h>

#include "mac_pfade.h"
#include "unit/test_mac_fake.h"

using namespace velk;

namespace {

// Turns text into raw bytes for scripted file contents and for comparing results.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One input text and the path macPfad must return for it.
struct PfadFall {
    const char* text;
    const char* erwartet;
};

class MacPfad : public ::testing::Test {
protected:
    MacTestPlattform p;
    void SetUp() override {
        // These folders make "Users" and "Daten" first components that exist on this Mac; any
        // other first component, such as "Data", is taken as a volume name.
        p.ordner.insert({"/Users", "/Users/muster", "/Daten"});
    }
};

TEST_F(MacPfad, Regeln) {
    // "~" alone uses the current home folder, and "~name" uses that user's folder from heime. An
    // unknown user such as "niemand" leaves the tilde text as it is. Texts that are not POSIX
    // paths, such as a drive letter, pass through unchanged.
    const PfadFall faelle[] = {
        {"filemac:/Macintosh HD/Users/muster/Rechnung.pdf", "/Users/muster/Rechnung.pdf"},
        {"filemac:/Archiv/Rechnung.pdf", "/Volumes/Archiv/Rechnung.pdf"},
        // Only the first line counts, the prefix whatever its case, after trimming.
        {"  \tFILEMAC:/Macintosh HD/x.pdf\n/Volumes/Other/y.pdf", "/x.pdf"},
        {"\r\n\r\nfilemac:/Macintosh HD/x.pdf", "/x.pdf"},
        {"filemac:/Macintosh HD", "/"},
        {"filemac:/Macintosh HD/", "/"},
        {"filemac://x.pdf", "//x.pdf"},
        {"filemac:/", "/"},
        {"file:~/Desktop/a.pdf", "/Users/muster/Desktop/a.pdf"},
        {"file:~", "/Users/muster"},
        {"image:~anna/Bilder/b.pdf", "/Users/anna/Bilder/b.pdf"},
        {"movie:~niemand/c.pdf", "~niemand/c.pdf"},
        {"file:a.pdf", "a.pdf"},
        {"imagemac:/Macintosh HD/b.png", "/b.png"},
        {"moviemac:/Film/c.mov", "/Volumes/Film/c.mov"},
        // A path on this Mac stays; an unknown first folder is a volume.
        {"/Users/muster/Rechnung.pdf", "/Users/muster/Rechnung.pdf"},
        {"/Data/a.pdf", "/Volumes/Data/a.pdf"},
        {"/Daten/a.pdf", "/Daten/a.pdf"},
        {"/Macintosh HD/Users/x.pdf", "/Users/x.pdf"},
        {"~/x.pdf", "/Users/muster/x.pdf"},
        {"Rechnung.pdf", "Rechnung.pdf"},
        {"C:\\Rechnung.pdf", "C:\\Rechnung.pdf"},
        {"", ""},
        {" \n ", ""},
        // The prefix check is on the line as written: a blank before it keeps it.
        {"x\n filemac:/Macintosh HD/a", "x"},
    };
    // The input text is streamed into the failure message, so a failing case names itself.
    for (const auto& f : faelle) EXPECT_EQ(mac::macPfad(p, f.text), f.erwartet) << f.text;
}

TEST_F(MacPfad, OhneStartvolumeLiegtJedesVolumeUnterVolumes) {
    // Without a start volume name, "Macintosh HD" is treated like any other volume.
    p.startvolume.reset();
    EXPECT_EQ(mac::macPfad(p, "filemac:/Macintosh HD/Users/x.pdf"), "/Volumes/Macintosh HD/Users/x.pdf");
    EXPECT_EQ(mac::macPfad(p, "filemac:/Macintosh HD"), "/Volumes/Macintosh HD");
    // Without a home folder, "~" stays unexpanded.
    p.heim.reset();
    EXPECT_EQ(mac::macPfad(p, "file:~/a.pdf"), "~/a.pdf");
}

TEST_F(MacPfad, TextZeilen) {
    // Splits on "\r\n", "\r" and "\n" and drops empty lines, but keeps blanks inside a line.
    EXPECT_EQ(mac::textZeilen("a\r\nb\rc\n\n d "), (std::vector<std::string>{"a", "b", "c", " d "}));
    EXPECT_TRUE(mac::textZeilen("\r\n\n").empty());
}

TEST_F(MacPfad, DateiAusTextProbiertFilemacZeilenZuerst) {
    p.dateien["/Users/muster/a.pdf"] = bytes("a");
    p.dateien["/Users/muster/b.pdf"] = bytes("b");
    // Both lines name existing files, yet the filemac line wins even though it comes second.
    EXPECT_EQ(mac::dateiAusText(p, "file:/Macintosh HD/Users/muster/a.pdf\nfilemac:/Macintosh HD/Users/muster/b.pdf"),
              "/Users/muster/b.pdf");
    // A filemac line that names nothing falls back to the others in order.
    EXPECT_EQ(mac::dateiAusText(p, "/Users/muster/a.pdf\nfilemac:/Macintosh HD/gibt/es/nicht.pdf"),
              "/Users/muster/a.pdf");
    // Folders count as found; relative results do not.
    EXPECT_EQ(mac::dateiAusText(p, "file:/Macintosh HD/Users"), "/Users");
    // The relative file exists in the fake, yet it is rejected because the result is not absolute.
    p.dateien["a.pdf"] = bytes("a");
    EXPECT_EQ(mac::dateiAusText(p, "file:a.pdf"), std::nullopt);
    EXPECT_EQ(mac::dateiAusText(p, ""), std::nullopt);
}

TEST_F(MacPfad, DateiAusTextMitWeissraum) {
    p.dateien["/Users/muster/R.pdf"] = bytes("r");
    // Whitespace around the path, in each of the forms shown, does not stop the search. A missing
    // file: line is passed over for a later indented filemac line.
    for (const char* text : {" filemac:/Macintosh HD/Users/muster/R.pdf\t", "/Users/muster/R.pdf\xC2\xA0",
                             "file:/Macintosh HD/fehlt.pdf\n\tfilemac:/Macintosh HD/Users/muster/R.pdf"})
        EXPECT_EQ(mac::dateiAusText(p, text), "/Users/muster/R.pdf") << text;
}

TEST_F(MacPfad, OrdnerUndName) {
    EXPECT_EQ(mac::ordnerVon("/a/b.pdf"), "/a");
    EXPECT_EQ(mac::ordnerVon("/b.pdf"), "/");
    // A trailing slash is ignored before the parent is taken.
    EXPECT_EQ(mac::ordnerVon("/a/b/"), "/a");
    // A bare name has an empty folder, not ".".
    EXPECT_EQ(mac::ordnerVon("b.pdf"), "");
    EXPECT_EQ(mac::letzterName("/a/b.pdf"), "b.pdf");
    EXPECT_EQ(mac::letzterName("/a/b/"), "b");
}

// ---- reading the PDF -------------------------------------------------------

std::string grund(const std::variant<Bytes, PluginDatei::Fehler>& r) {
    // Maps both outcomes to a string: the failure reason, or "<gelesen>" when bytes were returned.
    auto* f = std::get_if<PluginDatei::Fehler>(&r);
    return f ? f->grund : "<gelesen>";
}

// The shared ending of every access-denied message, appended after the quoted path.
const std::string hinweisEnde =
    " – macOS gibt FileMaker diesen Ordner nicht frei. Systemeinstellungen > Datenschutz & Sicherheit > Dateien und "
    "Ordner > FileMaker Pro (bzw. Festplattenvollzugriff), danach FileMaker neu starten.";

TEST_F(MacPfad, LiesMitDiagnosen) {
    // "/Ohne" holds only a text file, "/Leer" cannot be listed, and "/Gesperrt/x.pdf" fails its
    // status check with EACCES.
    p.ordner.insert({"/R", "/Leer", "/Gesperrt", "/Ohne"});
    p.dateien["/R/R-17.pdf"] = bytes("%PDF-1.4");
    p.dateien["/R/leer.pdf"] = Bytes{};
    p.dateien["/R/Rechnung.pdf"] = bytes("%PDF-1.7");
    p.dateien["/R/alt.pdf"] = bytes("%PDF");
    // The times decide "the newest PDF": R-17.pdf at 9 beats alt.pdf at 5, and every other file
    // counts as 0.
    p.zeiten["/R/alt.pdf"] = 5;
    p.zeiten["/R/R-17.pdf"] = 9;
    p.dateien["/R/kaputt.pdf"] = bytes("x");
    // An EIO read error is reported as unreadable along with its number. The EPERM error below
    // counts as access denied instead.
    p.lesefehler["/R/kaputt.pdf"] = EIO;
    p.dateien["/R/privat.pdf"] = bytes("x");
    p.lesefehler["/R/privat.pdf"] = EPERM;
    p.dateien["/Ohne/notiz.txt"] = bytes("x");
    p.statusfehler["/Gesperrt/x.pdf"] = EACCES;
    // An unlistable folder gives the same access-denied message, as the "/Leer/x.pdf" case
    // expects.
    p.unlesbareOrdner.insert("/Leer");

    struct Fall {
        const char* pfad;
        std::string erwartet;
    } faelle[] = {
        {"/R", "Die Datei /R konnte nicht gefunden werden. Das ist ein Ordner."},
        {"/X/a.pdf", "Die Datei /X/a.pdf konnte nicht gefunden werden. Den Ordner /X gibt es nicht."},
        // The Finder hides ".pdf": the file the user means has the ending twice.
        {"/R/Rechnung",
         "Die Datei /R/Rechnung konnte nicht gefunden werden. Im Ordner liegt „Rechnung.pdf“ (Endung doppelt, im "
         "Finder ausgeblendet)."},
        {"/R/r-1", "Die Datei /R/r-1 konnte nicht gefunden werden. Im Ordner liegt ähnlich: „R-17.pdf“."},
        {"/R/gibtsnicht.pdf",
         "Die Datei /R/gibtsnicht.pdf konnte nicht gefunden werden. Das neueste PDF im Ordner ist „R-17.pdf“."},
        {"/Ohne/rechnung.pdf", "Die Datei /Ohne/rechnung.pdf konnte nicht gefunden werden. Im Ordner liegt kein PDF."},
        {"/R/leer.pdf", "PDF ist leer: /R/leer.pdf"},
        {"/R/kaputt.pdf", "PDF nicht lesbar: /R/kaputt.pdf (Fehler 5)"},
        {"/R/privat.pdf", "Kein Zugriff auf das PDF: /R/privat.pdf" + hinweisEnde},
        {"/Gesperrt/x.pdf", "Kein Zugriff auf das PDF: /Gesperrt/x.pdf" + hinweisEnde},
        {"/Leer/x.pdf", "Kein Zugriff auf das PDF: /Leer/x.pdf" + hinweisEnde},
        // Invisible characters show in the sentences that quote the path, and only there.
        {"/R/x.pdf\n",
         "Die Datei /R/x.pdf[U+000A] konnte nicht gefunden werden. Im Ordner liegt „x.pdf\n.pdf“ (Endung doppelt, im "
         "Finder ausgeblendet)."},
    };
    // A name containing a newline, so that "/R/x.pdf\n" plus ".pdf" exists and the doubled-ending
    // hint applies. Its time is 0, so R-17.pdf stays the newest PDF.
    p.dateien["/R/x.pdf\n.pdf"] = bytes("x");
    for (const auto& f : faelle) EXPECT_EQ(grund(mac::PluginDatei::lies(p, f.pfad)), f.erwartet) << f.pfad;

    // A readable file comes back as its exact bytes.
    auto gelesen = mac::PluginDatei::lies(p, "/R/R-17.pdf");
    ASSERT_TRUE(std::holds_alternative<Bytes>(gelesen));
    EXPECT_EQ(std::get<Bytes>(gelesen), bytes("%PDF-1.4"));
}

TEST_F(MacPfad, BlosserNameSuchtImAktuellenOrdner) {
    // A bare name is searched in ".", whose listing holds the slash-free paths, so the similar
    // name is found there.
    p.dateien["Rechnung-3.pdf"] = bytes("x");
    EXPECT_EQ(grund(mac::PluginDatei::lies(p, "Rechnung")),
              "Die Datei Rechnung konnte nicht gefunden werden. Im Ordner liegt ähnlich: „Rechnung-3.pdf“.");
    // Without ".", the current folder counts as missing.
    p.ordner.erase(".");
    EXPECT_EQ(grund(mac::PluginDatei::lies(p, "Rechnung")),
              "Die Datei Rechnung konnte nicht gefunden werden. Den Ordner . gibt es nicht.");
}

TEST_F(MacPfad, SchreibtNebenDemZielUndVerschiebt) {
    p.ordner.insert("/Ziel");
    SystemFehler f;
    // The backslash is an ordinary character in a macOS file name.
    ASSERT_TRUE(mac::schreibeAtomar(p, "/Ziel/a\\b.pdf", bytes("neu"), f));
    EXPECT_EQ(p.dateien.at("/Ziel/a\\b.pdf"), bytes("neu"));
    // Only the target remains, so the temporary file written beside it was moved onto the target.
    EXPECT_EQ(p.dateien.size(), 1u);  // no temporary file left
    // Blocking the folder makes every write into it fail, the temporary file included.
    p.schreibFehler.insert("/Voll");
    EXPECT_FALSE(mac::schreibeAtomar(p, "/Voll/x.xml", bytes("x"), f));
    // After the failure, nothing appears at the target.
    EXPECT_FALSE(p.dateien.count("/Voll/x.xml"));
}

}  // namespace
