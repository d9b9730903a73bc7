// Every input through the XML reader. A tree it accepts must hold only what
// the reader promises, and written out again as plain XML it must read back
// as the very same tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_pruefe.h"
#include "unicode.h"
#include "xml.h"

using velk::fuzz::pruefe;

namespace {

// Tells whether a local name can be written back as a tag or attribute name: false when empty,
// when it starts with a digit, '-' or '.', or when it holds whitespace or one of the delimiters
// listed. Example: "1" fails on its leading digit, "a-b" passes.
bool lesbarerName(std::string_view n) {
    if (n.empty() || (n[0] >= '0' && n[0] <= '9') || n[0] == '-' || n[0] == '.') return false;
    for (char c : n) {
        if (std::string_view("\t\n\v\f\r !\"&'/<=>?").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// Checks the promises of one tree; false when it cannot be written back
// (a local name that is no name on its own, such as the "1" of "<a:1/>").
bool pruefeBaum(const velk::MVXmlKnoten& k, int tiefe) {
    const std::string_view name = velk::knotenName(k), inhalt = velk::knotenText(k);
    // Depth 0 is the root, so any tree deeper than 256 levels is a finding.
    pruefe(tiefe < 256, "Tiefe");
    pruefe(name.find(':') == std::string_view::npos, "lokaler Name ohne Doppelpunkt");
    pruefe(velk::istGueltigesUtf8(name) && velk::istGueltigesUtf8(inhalt), "UTF-8");
    bool schreibbar = lesbarerName(name);
    const auto attribute = velk::alleAttribute(k);
    for (std::size_t i = 0; i < attribute.size(); ++i) {
        const auto& [n, w] = attribute[i];
        // Requiring strictly ascending names checks the sort order and the absence of duplicates
        // at once: two equal neighbours fail the "<".
        pruefe(i == 0 || attribute[i - 1].first < n, "Attribute nach Namen geordnet, ohne Doppel");
        pruefe(n != "xmlns" && n.rfind("xmlns:", 0) != 0, "keine Namensraumdeklaration");
        pruefe(velk::istGueltigesUtf8(n) && velk::istGueltigesUtf8(w), "UTF-8 der Attribute");
        pruefe(w.find_first_of("\t\n\r") == std::string_view::npos, "Attributwert ohne TAB, LF, CR");
        pruefe(velk::attribut(k, n) == std::string(w), "attribut findet jedes Attribut");
    }
    // Control bytes below 0x20 other than TAB, LF and CR are a finding; bytes from 0x80 up pass
    // because c is unsigned.
    for (unsigned char c : inhalt) pruefe(c >= 0x20 || c == '\t' || c == '\n' || c == '\r', "Zeichen im Inhalt");
    // The recursive call stands first in the "&&", so every subtree is still checked after one
    // unwritable name has turned schreibbar false.
    for (const velk::MVXmlKnoten* kind : velk::alleKinder(k)) schreibbar = pruefeBaum(*kind, tiefe + 1) && schreibbar;
    return schreibbar;
}

// Writes the tree without prefixes or namespace declarations: each node's text comes right after
// its start tag, before all its children.
void schreibe(const velk::MVXmlKnoten& k, std::string& aus) {
    auto text = [&](std::string_view s, bool attribut) {
        for (char c : s) {
            switch (c) {
                case '&': aus += "&amp;"; break;
                case '<': aus += "&lt;"; break;
                case '>': aus += "&gt;"; break;
                // A double quote needs escaping only inside the double-quoted attribute value.
                case '"': aus += attribut ? "&quot;" : "\""; break;
                // CR is written as a character reference because a literal CR would be turned into
                // LF when the output is read again, and the trees would differ.
                case '\r': aus += "&#13;"; break;
                default: aus += c;
            }
        }
    };
    const std::string name(velk::knotenName(k));
    aus += "<" + name;
    for (const auto& [n, w] : velk::alleAttribute(k)) {
        aus += " " + std::string(n) + "=\"";
        text(w, true);
        aus += "\"";
    }
    aus += ">";
    text(velk::knotenText(k), false);
    for (const velk::MVXmlKnoten* kind : velk::alleKinder(k)) schreibe(*kind, aus);
    aus += "</" + name + ">";
}

// Compares name, attribute list, text and child count first, then the children pairwise in order.
bool gleich(const velk::MVXmlKnoten& a, const velk::MVXmlKnoten& b) {
    const auto ka = velk::alleKinder(a), kb = velk::alleKinder(b);
    if (velk::knotenName(a) != velk::knotenName(b) || velk::alleAttribute(a) != velk::alleAttribute(b) ||
        velk::knotenText(a) != velk::knotenText(b) || ka.size() != kb.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ka.size(); ++i) {
        if (!gleich(*ka[i], *kb[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto wurzel = velk::liesXml(velk::BytesView(daten, groesse));
    // Unreadable input, or a tree holding a name that cannot be written back, ends the run without
    // a finding.
    if (!wurzel || !pruefeBaum(*wurzel, 0)) return 0;
    std::string neu;
    schreibe(*wurzel, neu);
    const auto wieder = velk::liesXml(velk::alsBytes(neu));
    pruefe(wieder.has_value(), "geschriebener Baum wieder lesbar");
    pruefe(gleich(*wurzel, *wieder), "geschriebener Baum gleich");
    return 0;
}
