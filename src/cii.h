// The CII writer: the indenting XML text builder with its escaping, and the
// CII document of an invoice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Escapes a value for XML text and attribute values. Characters XML 1.0 does
// not allow become a blank; TAB, LF and CR stay raw.
std::string maskiereXml(std::string_view text);

namespace MVXRechnung {

// Builds indented XML line by line; the open elements are remembered so that
// closing tags are never spelled twice.
class Builder {
public:
    // The part of a tag text before its first blank.
    static std::string_view elementName(std::string_view tag);

    void oeffne(std::string_view tag);
    void schliesse();
    // A leaf; nothing at all is written for a blank value.
    void textElement(std::string_view tag, std::string_view text);
    void leerzeile() { out += '\n'; }

    std::size_t tiefe() const { return stack.size(); }
    // The XML declaration, a line feed and the body.
    std::string dokument() const;

private:
    void einruecken();

    std::string out;
    std::vector<std::string> stack;  // names of the open elements, innermost last
};

}  // namespace MVXRechnung

}  // namespace velk
