/*
 * Turns the host's path texts into POSIX paths and reads or writes the files they name. macPfad
 * strips a known prefix, then sends absolute forms through volumenSchritt, which maps a leading
 * volume name to the root or to /Volumes, and everything else through mitHeimordner for the tilde.
 * dateiAusText runs each line of a list through macPfad and keeps the first result that exists.
 * PluginDatei::lies reads a PDF and, when the path is not there, builds a reason from ordnerVon
 * and letzterName. schreibeAtomar writes a temporary file in the target's folder first.
 */
#include "mac_pfade.h"

#include <algorithm>
#include <cerrno>

#include "pdfa3.h"
#include "texte.h"
#include "unicode.h"

namespace velk::mac {

namespace {

// Compared ignoring case; after a match the rest may be either a "/Volume/rest" form or a tilde or
// relative path.
constexpr std::string_view praefixe[] = {"filemac:", "file:", "imagemac:", "image:", "moviemac:", "movie:"};

// "/V/rest": the startup volume is the root, every other volume lies below /Volumes.
std::string volumenSchritt(std::string_view pfad, const std::optional<std::string>& startvolume) {
    // Precondition: pfad starts with '/'. Example: "/Archiv/a/b.pdf" gives volumen "Archiv" and
    // rest "/a/b.pdf", so the result is "/Volumes/Archiv/a/b.pdf"; if "Archiv" is the startup
    // volume it is "/a/b.pdf", and "/Archiv" alone gives "/".
    const std::string_view ohneStrich = pfad.substr(1);
    const auto schnitt = ohneStrich.find('/');
    const std::string_view volumen = ohneStrich.substr(0, schnitt);
    const std::string_view rest = schnitt == std::string_view::npos ? std::string_view() : ohneStrich.substr(schnitt);
    // A path like "/" or "//x" has no volume name and comes back unchanged.
    if (volumen.empty()) return std::string(pfad);
    if (startvolume && volumen == *startvolume) return rest.empty() ? std::string("/") : std::string(rest);
    return "/Volumes/" + std::string(volumen) + std::string(rest);
}

// "~" and "~/x" name the current user's home folder, "~name/x" that of another
// user; a tilde that cannot be resolved stays as written.
std::string mitHeimordner(MacPlattform& p, std::string_view text) {
    if (text.empty() || text[0] != '~') return std::string(text);
    const auto schnitt = text.find('/');
    // Example: "~nutzer/x" gives benutzer "nutzer" and rest "/x"; "~" or "~/x" give an empty
    // benutzer, which asks for the current user's folder.
    const std::string_view benutzer = text.substr(1, schnitt == std::string_view::npos ? std::string_view::npos : schnitt - 1);
    const std::string_view rest = schnitt == std::string_view::npos ? std::string_view() : text.substr(schnitt);
    const auto heim = p.heimordner(benutzer.empty() ? std::nullopt : std::optional<std::string>(benutzer));
    if (!heim || heim->empty()) return std::string(text);
    std::string ergebnis = *heim;
    // Drops the home folder's trailing slash when a rest follows, so "/Users/n/" and "/x" join to
    // "/Users/n/x".
    if (!rest.empty() && ergebnis.back() == '/') ergebnis.pop_back();
    return ergebnis + std::string(rest);
}

bool existiert(MacPlattform& p, const std::string& pfad) { return p.dateiInfo(pfad).has_value(); }

std::string verbindeMac(const std::string& ordner, const std::string& name) {
    if (!ordner.empty() && ordner.back() == '/') return ordner + name;
    return ordner + "/" + name;
}

}  // namespace

std::vector<std::string> textZeilen(std::string_view text) {
    const auto teile = nichtleereZeilen(text);
    return std::vector<std::string>(teile.begin(), teile.end());
}

std::string macPfad(MacPlattform& p, std::string_view text, const std::optional<std::string>& startvolume) {
    // Only the first line of the trimmed text counts; a text that yields no line is used whole.
    const std::string_view getrimmt = ohneWeissraum(text);
    const auto zeilen = textZeilen(getrimmt);
    const std::string zeile = zeilen.empty() ? std::string(getrimmt) : zeilen.front();

    for (auto praefix : praefixe) {
        if (!beginntOhneGrossKlein(zeile, praefix)) continue;
        const std::string_view rest = std::string_view(zeile).substr(praefix.size());
        // With a prefix, a leading slash always means the volume form, without the existence test
        // applied to unprefixed paths.
        if (!rest.empty() && rest[0] == '/') return volumenSchritt(rest, startvolume);
        return mitHeimordner(p, rest);
    }
    if (!zeile.empty() && zeile[0] == '/') {
        // A path that already lies on this Mac is taken as it is; otherwise
        // its first component is read as a volume name.
        if (existiert(p, ordnerVon(zeile))) return zeile;
        // Example: "/Archiv/x.pdf" whose folder "/Archiv" does not exist becomes
        // "/Volumes/Archiv/x.pdf".
        return volumenSchritt(zeile, startvolume);
    }
    // Tilde forms are resolved; other relative text stays relative.
    return mitHeimordner(p, zeile);
}

std::string macPfad(MacPlattform& p, std::string_view text) { return macPfad(p, text, p.startvolumeName()); }

std::optional<std::string> dateiAusText(MacPlattform& p, std::string_view text) {
    const auto zeilen = textZeilen(text);
    std::vector<std::string> kandidaten;
    for (const auto& z : zeilen)
        if (beginntOhneGrossKlein(z, "filemac:")) kandidaten.push_back(z);
    // The "filemac:" lines come first, then every line in its own order, so those lines are tried
    // twice; the first hit wins.
    kandidaten.insert(kandidaten.end(), zeilen.begin(), zeilen.end());
    for (const auto& k : kandidaten) {
        // The volume name is read for every candidate: a disk may come or go meanwhile.
        std::string pfad = macPfad(p, k, p.startvolumeName());
        // Results that stayed relative are skipped even when such a file exists in the current
        // folder.
        if (!pfad.empty() && pfad[0] == '/' && existiert(p, pfad)) return pfad;
    }
    return std::nullopt;
}

std::string zugriffsHinweis(std::string_view pfad) {
    return "Kein Zugriff auf das PDF: " + std::string(pfad) + " – macOS gibt FileMaker diesen Ordner nicht frei. " +
           "Systemeinstellungen > Datenschutz & Sicherheit > Dateien und Ordner > FileMaker Pro " +
           "(bzw. Festplattenvollzugriff), danach FileMaker neu starten.";
}

std::string ordnerVon(std::string_view pfad) {
    // Trailing slashes belong to the last component, as the file manager reads paths.
    std::string_view p = pfad;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    // Examples: "/a/b/" trims to "/a/b" and gives "/a"; "/a" gives "/"; "/" gives "/"; "name"
    // gives "".
    const auto schnitt = p.rfind('/');
    if (schnitt == std::string_view::npos) return {};
    if (schnitt == 0) return "/";
    return std::string(p.substr(0, schnitt));
}

std::string letzterName(std::string_view pfad) {
    std::string_view p = pfad;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    // Examples: "/a/b/" gives "b"; "/" and "///" both trim to "/" and give "/".
    if (p == "/") return "/";
    const auto schnitt = p.rfind('/');
    return std::string(schnitt == std::string_view::npos ? p : p.substr(schnitt + 1));
}

std::variant<Bytes, velk::PluginDatei::Fehler> PluginDatei::lies(MacPlattform& p, const std::string& pfad) {
    using F = velk::PluginDatei::Fehler;
    // Every not-found message names the quoted path and then the detail passed in.
    auto nicht = [&](const std::string& x) {
        return F{"Die Datei " + zitiere(pfad) + " konnte nicht gefunden werden." + x};
    };

    if (const auto info = p.dateiInfo(pfad)) {
        if (info->istOrdner) return nicht(" Das ist ein Ordner.");
        // Room behind the file for the hybrid's new objects, as on Windows.
        Bytes inhalt;
        velk::reserviereGross(inhalt, static_cast<std::size_t>(info->groesse) +
                                          velk::MVPdfA3::platzHinterPdf(static_cast<std::size_t>(info->groesse)));
        SystemFehler fehler;
        if (!p.liesDatei(pfad, inhalt, fehler)) {
            // Refusals, whether flagged or reported as EPERM or EACCES, get the privacy hint
            // rather than the raw error text.
            if (fehler.zugriffVerweigert || fehler.nummer == EPERM || fehler.nummer == EACCES)
                return F{zugriffsHinweis(pfad)};
            return F{"PDF nicht lesbar: " + pfad + " (" + fehler.beschreibung + ")"};
        }
        // An empty file counts as an error, so a returned Bytes is never empty.
        if (inhalt.empty()) return F{"PDF ist leer: " + pfad};
        return inhalt;
    }

    // A bare name lies in the current folder.
    std::string ordner = ordnerVon(pfad);
    // A bare name is looked for in ".".
    if (ordner.empty()) ordner = ".";
    const std::string name = letzterName(pfad);
    if (!existiert(p, ordner)) return nicht(" Den Ordner " + ordner + " gibt es nicht.");
    // The Finder hides the ending, so "Rechnung.pdf" may really be "Rechnung.pdf.pdf".
    if (existiert(p, pfad + ".pdf"))
        return nicht(" Im Ordner liegt „" + name + ".pdf“ (Endung doppelt, im Finder ausgeblendet).");
    // Reached only when dateiInfo found nothing; an access error on the path itself means it is
    // hidden from the process, not missing.
    const int status = p.statusFehler(pfad);
    if (status == EACCES || status == EPERM) return F{zugriffsHinweis(pfad)};
    std::vector<std::string> eintraege;
    // A folder that exists but cannot be listed is also treated as withheld.
    if (!p.listeOrdner(ordner, eintraege)) return F{zugriffsHinweis(pfad)};
    // The listing, the wanted name and verbindeMac go to ordnerBefund; its text becomes the
    // message's detail.
    return nicht(ordnerBefund(p, ordner, std::move(eintraege), name, &verbindeMac));
}

bool schreibeAtomar(Plattform& p, const std::string& pfad, BytesView daten, SystemFehler& fehler) {
    std::string ordner = ordnerVon(pfad);
    if (ordner.empty()) ordner = ".";
    std::string name = utf8Ersetzt(letzterName(pfad));
    // The fallback name is only the base for the temporary name; the target stays pfad.
    if (name.empty() || name == "/") name = "ZUGFeRD.pdf";
    return velk::schreibeUeberTemp(p, verbindeMac(ordner, velk::tempName(p, name)), pfad, daten, fehler);
}

}  // namespace velk::mac
