// A small non-validating XML 1.0 reader for invoice documents: the bytes of a
// document become a tree of elements, which the invoice readers walk by
// local names.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

namespace velk {

// One element. Namespaces are ignored: `name` is the local name (the tag name
// after its last ":"), so a document reads the same whatever prefixes its
// writer chose.
struct MVXmlKnoten {
    std::string name;
    // Attribute names as written, prefix included, ordered by their bytes;
    // namespace declarations ("xmlns", "xmlns:...") are not kept.
    std::map<std::string, std::string, std::less<>> attr;
    // All character data and CDATA directly inside the element, in document
    // order and untrimmed, also the text between child elements.
    std::string inhalt;
    std::vector<MVXmlKnoten> kinderListe;
};

// The root element, or none when the document is not well-formed enough to
// be trusted: there is no partial tree and no reason, the caller words the
// message. Accepts UTF-8, UTF-16 with a byte-order mark, and ISO-8859-1,
// ISO-8859-15 (read as ISO-8859-1) and windows-1252 when the XML declaration
// names them. Nesting deeper than 256 elements is refused.
std::optional<MVXmlKnoten> liesXml(BytesView daten);

// The children of `knoten` whose local name is `name`, in document order.
std::vector<const MVXmlKnoten*> kinder(const MVXmlKnoten& knoten, std::string_view name);

// Follows a path of local names separated by "/", always into the FIRST child
// of each name; a path without names gives `knoten` itself. Null when a step
// finds no child.
const MVXmlKnoten* finde(const MVXmlKnoten& knoten, std::string_view pfad);

// The value of the attribute of exactly this name (prefix included); none for
// a missing attribute or a missing node, so a `finde` result can be passed on
// unchecked.
std::optional<std::string> attribut(const MVXmlKnoten* knoten, std::string_view name);
std::optional<std::string> attribut(const MVXmlKnoten& knoten, std::string_view name);

// All children of `knoten` in document order, for walks that look at every
// child whatever its name.
std::vector<const MVXmlKnoten*> alleKinder(const MVXmlKnoten& knoten);

// The local name and the direct character data of an element. Code outside
// the parser reads a node only through these and the queries above, so the
// tree's storage can change without touching the readers.
std::string_view knotenName(const MVXmlKnoten& knoten);
std::string_view knotenText(const MVXmlKnoten& knoten);

// Every CR LF pair becomes LF; a lone CR stays.
std::string normalisiereZeilenenden(std::string_view text);

}  // namespace velk
