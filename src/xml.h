// A small non-validating XML 1.0 reader for invoice documents: the bytes of a
// document become a tree of elements, which the invoice readers walk by
// local names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"

namespace velk {

namespace xml_intern {
struct Dokument;
struct Bau;
}  // namespace xml_intern

// One element. Namespaces are ignored: its name is the local name (the tag
// name after its last ":"), so a document reads the same whatever prefixes
// its writer chose.
//
// All elements of a document live in one flat store beside one buffer of
// its decoded text; an element is a few offsets into them. The root that
// `liesXml` gives owns that store: keep it alive as long as any element,
// pointer or view taken from it is used. Copying an element gives a handle
// on the same element of the same store (a copy of the root shares the
// ownership), never a deep copy. Read it only through the functions below.
struct MVXmlKnoten {
    // An element without name, text, attributes or children that belongs to
    // no document.
    MVXmlKnoten() noexcept = default;
    MVXmlKnoten(const MVXmlKnoten& anderer) noexcept;
    MVXmlKnoten(MVXmlKnoten&& anderer) noexcept;
    MVXmlKnoten& operator=(const MVXmlKnoten& anderer) noexcept;
    MVXmlKnoten& operator=(MVXmlKnoten&& anderer) noexcept;
    ~MVXmlKnoten();

    // Only the parser builds elements of a document.
    explicit MVXmlKnoten(const xml_intern::Bau&) noexcept {}

private:
    friend struct xml_intern::Bau;
    xml_intern::Dokument* dok_ = nullptr;
    std::uint32_t index_ = 0;   // place in the document's elements, which are in document order
    std::uint32_t umfang_ = 1;  // elements of its subtree, itself included
    std::uint32_t nameAnfang_ = 0;
    std::uint32_t nameLaenge_ = 0;
    std::uint32_t textAnfang_ = 0;
    std::uint32_t textLaenge_ = 0;
    std::uint32_t attrAnfang_ = 0;  // its attributes follow, up to those of the next element
    bool eigner_ = false;           // holds a share of the document
};

// The most a document's tree may take: its decoded text, its elements, its
// attributes and its joined texts together, in bytes. A document whose tree
// would be larger is refused like a malformed one, so a small input made of
// nothing but tiny elements cannot take the process's memory: 30 MiB of
// "<a/>" would need 330 MiB. A 30 MiB document whose elements average six
// bytes or more fits, and an invoice at that size, whose elements are far
// longer, needs about a quarter of the limit.
inline constexpr std::size_t XML_BAUM_GRENZE = std::size_t{256} << 20;

// The root element, or none when the document is not well-formed enough to
// be trusted or its tree would pass XML_BAUM_GRENZE: there is no partial tree
// and no reason, the caller words the message. Accepts UTF-8, UTF-16 with a
// byte-order mark, and ISO-8859-1, ISO-8859-15 (read as ISO-8859-1) and
// windows-1252 when the XML declaration names them. Nesting deeper than 256
// elements is refused.
std::optional<MVXmlKnoten> liesXml(BytesView daten);
// The same with a limit of the caller's choosing (at most XML_BAUM_GRENZE).
std::optional<MVXmlKnoten> liesXml(BytesView daten, std::size_t grenze);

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

// The local name and the direct character data of an element: all character
// data and CDATA directly inside it, in document order and untrimmed, also
// the text between child elements. Views into the document's store.
std::string_view knotenName(const MVXmlKnoten& knoten);
std::string_view knotenText(const MVXmlKnoten& knoten);

// Every attribute of an element as (name, value), ordered by the bytes of the
// name; names as written, prefix included. Namespace declarations ("xmlns",
// "xmlns:...") are not kept.
std::vector<std::pair<std::string_view, std::string_view>> alleAttribute(const MVXmlKnoten& knoten);

// The bytes of memory the store of `knoten`'s document takes (text, joined
// texts, elements, attributes); 0 for an element of no document. The limit
// counts the same parts by what they hold, this counts what they reserved.
std::size_t xmlBaumBytes(const MVXmlKnoten& knoten);

// Every CR LF pair becomes LF; a lone CR stays.
std::string normalisiereZeilenenden(std::string_view text);

}  // namespace velk
