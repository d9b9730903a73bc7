#include "cii.h"

#include "unicode.h"

namespace velk {

std::string maskiereXml(std::string_view text) {
    std::string z;
    z.reserve(text.size() + text.size() / 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t anfang = pos;
        const char32_t c = naechstesZeichen(text, pos);
        switch (c) {
            case '&': z += "&amp;"; continue;
            case '<': z += "&lt;"; continue;
            case '>': z += "&gt;"; continue;
            case '"': z += "&quot;"; continue;
            case '\'': z += "&apos;"; continue;
            case '\t': case '\n': case '\r': z += static_cast<char>(c); continue;
            default: break;
        }
        const bool erlaubt = (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c > 0xFFFF;
        if (erlaubt) {
            z.append(text.substr(anfang, pos - anfang));
        } else {
            z += ' ';
        }
    }
    return z;
}

std::string_view MVXRechnung::Builder::elementName(std::string_view tag) { return tag.substr(0, tag.find(' ')); }

void MVXRechnung::Builder::einruecken() { out.append(2 * stack.size(), ' '); }

void MVXRechnung::Builder::oeffne(std::string_view tag) {
    einruecken();
    out += '<';
    out += tag;
    out += ">\n";
    stack.emplace_back(elementName(tag));
}

void MVXRechnung::Builder::schliesse() {
    if (stack.empty()) return;
    const std::string name = std::move(stack.back());
    stack.pop_back();
    einruecken();
    out += "</";
    out += name;
    out += ">\n";
}

void MVXRechnung::Builder::textElement(std::string_view tag, std::string_view text) {
    if (ohneWeissraum(text).empty()) return;
    einruecken();
    out += '<';
    out += tag;
    out += '>';
    out += maskiereXml(text);
    out += "</";
    out += elementName(tag);
    out += ">\n";
}

std::string MVXRechnung::Builder::dokument() const { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out; }

}  // namespace velk
