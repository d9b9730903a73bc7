/*
 * Tests the XML reader by feeding bytes to liesXml and comparing a one-line picture of the
 * resulting MVXmlKnoten tree, built by bild, with an expected string; "abgelehnt" stands for a
 * rejected input. The case tables cover well-formedness, references, comments, instructions,
 * DOCTYPE, line ends and the UTF-8, UTF-16 and single-byte encodings. Further tests probe depth,
 * hostile input, how copied nodes share one document, and the queries finde, kinder and attribut.
 * The last part reads the example invoices under VELK_TESTDATEN and checks the tree-memory limit,
 * including how liesRechnung reports a tree over it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bytes.h"
#include "leser.h"
#include "xml.h"

namespace {

using velk::MVXmlKnoten;

// Reads without an explicit tree limit; the limit tests below call the two-argument liesXml
// themselves.
std::optional<MVXmlKnoten> lies(std::string_view text) { return velk::liesXml(velk::alsBytes(text)); }

// A tree in one line: name, attributes in (), text in '', children in [].
std::string bild(const MVXmlKnoten& k) {
    // Attributes appear in the order alleAttribute returns them, which the tables expect to be
    // sorted by bytes, so "z b B" comes out as "B b z". Text is shown only when non-empty, and
    // children follow recursively. A node with nothing at all renders as "".
    std::string s(velk::knotenName(k));
    const auto attribute = velk::alleAttribute(k);
    if (!attribute.empty()) {
        s += "(";
        bool erstes = true;
        for (const auto& [n, w] : attribute) {
            if (!erstes) s += " ";
            erstes = false;
            s += std::string(n) + "=" + std::string(w);
        }
        s += ")";
    }
    if (!velk::knotenText(k).empty()) s += "'" + std::string(velk::knotenText(k)) + "'";
    const auto kinder = velk::alleKinder(k);
    if (!kinder.empty()) {
        s += "[";
        for (std::size_t i = 0; i < kinder.size(); ++i) {
            if (i > 0) s += ",";
            s += bild(*kinder[i]);
        }
        s += "]";
    }
    return s;
}

constexpr const char* ABGELEHNT = "abgelehnt";

// A rejected read renders as ABGELEHNT, so one string comparison covers both outcomes.
std::string bild(const std::optional<MVXmlKnoten>& k) { return k ? bild(*k) : ABGELEHNT; }

struct Fall {
    std::string_view xml;
    std::string_view erwartet;  // the tree, or ABGELEHNT
};

// Prints the input with each mismatch and goes on, so one failing case does not hide the others.
void pruefe(const Fall* anfang, const Fall* ende) {
    for (const Fall* f = anfang; f != ende; ++f) {
        EXPECT_EQ(bild(lies(f->xml)), f->erwartet) << "Eingabe: " << f->xml;
    }
}

// Lets a test pass its local array directly, with N deduced from the array type.
template <std::size_t N>
void pruefe(const Fall (&faelle)[N]) {
    pruefe(faelle, faelle + N);
}

TEST(Xml, ElementeTextUndAttribute) {
    // Element text is all its pieces joined, white space included. A prefix is dropped from
    // element names, but the end tag must repeat the full name, so "</Invoice>" fails. xmlns
    // declarations vanish, "xmlns:" with an empty prefix too, while other prefixed attributes keep
    // their prefix. "xmlnsx" and "p:xmlns" stay as attributes, and of "a:b:c" only the part after
    // the last colon remains.
    const Fall faelle[] = {
        {"<a>x<b/>y</a>", "a'xy'[b]"},
        {"<a/>", "a"},
        {"<a></a>", "a"},
        {"<a></a >", "a"},
        {"<a>\n  <b>1</b>\n  <c>2</c>\n</a>", "a'\n  \n  \n'[b'1',c'2']"},
        {"<a><b><c>tief</c></b><b/></a>", "a[b[c'tief'],b]"},
        // Text in pieces around children, comments, CDATA and instructions is
        // joined per element, each piece with its references replaced.
        {"<a>1<b>2<c/>3</b>4<c>5</c>6</a>", "a'146'[b'23'[c],c'5']"},
        {"<a>x&amp;<b/>&lt;y<![CDATA[&z]]><!-- c -->&#x41;<?p?>B</a>", "a'x&<y&zAB'[b]"},
        {"<a><b/>&#10;<b/><![CDATA[]]><b/></a>", "a'\n'[b,b,b]"},
        {"<a><b>&#x10000;&#2048;&#128;&#65;</b>t</a>", "a't'[b'\U00010000\u0800\u0080A']"},
        {"<inv:Invoice xmlns:inv='urn:x' xsi:type='t'>...</inv:Invoice>", "Invoice(xsi:type=t)'...'"},
        {"<inv:Invoice xmlns:inv='urn:x'></Invoice>", ABGELEHNT},
        {"<a xmlns='urn:y' xmlns:p='urn:p' p:b='1' b='2'/>", "a(b=2 p:b=1)"},
        {"<a xmlnsx='1' xmlns:='2' p:xmlns='3'/>", "a(p:xmlns=3 xmlnsx=1)"},
        {"<a:b:c/>", "c"},
        {"<a;b,c/>", "a;b,c"},
        {"<\xC3\xA9t\xC3\xA9/>", "\xC3\xA9t\xC3\xA9"},
        {"<a z='1' b=\"2\" B='3'/>", "a(B=3 b=2 z=1)"},
        {"<a b = \"1\"\n\tc\t=\t'2' />", "a(b=1 c=2)"},
        {"<a b=\"x'y\" c='x\"y' d='x>y'/>", "a(b=x'y c=x\"y d=x>y)"},
        {"<a b=''/>", "a(b=)"},
        // Attribute values: references first, then every TAB, LF, CR a space.
        {"<a b='a&#10;b' c='x\ty\nz' d='&lt;&amp;&gt;&quot;&apos;' e='&#9;&#13;'/>", "a(b=a b c=x y z d=<&>\"' e=  )"},
    };
    pruefe(faelle);
}

TEST(Xml, FehlerhafteElementeUndAttribute) {
    // The document must be exactly one root element, with only comments, instructions and white
    // space around it. Attributes need white space between them, a quoted value and unique names.
    // A repeated namespace declaration is refused even when both values agree, as are a raw '<' or
    // an unknown or unterminated reference in a value.
    const Fall faelle[] = {
        {"", ABGELEHNT},
        {"   \n", ABGELEHNT},
        {"<!-- nur ein Kommentar --><?pi x?>", ABGELEHNT},
        {"<a>", ABGELEHNT},
        {"<a>text", ABGELEHNT},
        {"<a><b></a></b>", ABGELEHNT},
        {"<a></b>", ABGELEHNT},
        {"<a></ a>", ABGELEHNT},
        {"<a></a", ABGELEHNT},
        {"< a/>", ABGELEHNT},
        {"<1a/>", ABGELEHNT},
        {"<-a/>", ABGELEHNT},
        {"<.a/>", ABGELEHNT},
        {"<a / >", ABGELEHNT},
        {"<a\xC2\xA0/>", ABGELEHNT},  // NO-BREAK SPACE ends the name but does not separate
        {"<a b='1'c='2'/>", ABGELEHNT},
        {"<a b='1' b='2'/>", ABGELEHNT},
        {"<a xmlns='1' xmlns='2'/>", ABGELEHNT},
        {"<a xmlns:p='1' xmlns:p='1'/>", ABGELEHNT},
        {"<a b/>", ABGELEHNT},
        {"<a b=1/>", ABGELEHNT},
        {"<a b='1/>", ABGELEHNT},
        {"<a b='<'/>", ABGELEHNT},
        {"<a b='&nbsp;'/>", ABGELEHNT},
        {"<a b='x&y'/>", ABGELEHNT},
        {"<a 1b='x'/>", ABGELEHNT},
        {"x<a/>", ABGELEHNT},
        {"<a/>x", ABGELEHNT},
        {"<a/><b/>", ABGELEHNT},
        {"<a/></a>", ABGELEHNT},
    };
    pruefe(faelle);
}

TEST(Xml, ZeichenUndEntitaetsreferenzen) {
    // Decimal and lower-case "x" hexadecimal forms are accepted, with one optional '+' and any
    // number of leading zeros. Hex digits may be either case, but the "X" marker may not. The
    // value must be an XML Char: 0, controls below tab, surrogates, FFFE, FFFF and anything past
    // 10FFFF fail. 4294967296 is 2 to the 32nd power and 0x100000041 has 0x41 as its low 32 bits,
    // so a parser that wrapped around would read 0 or "A" instead of failing.
    const Fall faelle[] = {
        {"<a>&#x41;&#66;&#+67;&#x+44;&#x6a;&#x6A;</a>", "a'ABCDjj'"},
        {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "a'<>&\"''"},
        {"<a>&amp;lt;</a>", "a'&lt;'"},
        {"<a>&#00000000065;</a>", "a'A'"},
        {"<a>&#x10FFFF;&#xFFFD;&#xE000;&#xD7FF;</a>", "a'\xF4\x8F\xBF\xBF\xEF\xBF\xBD\xEE\x80\x80\xED\x9F\xBF'"},
        {"<a>&#9;&#10;</a>", "a'\t\n'"},
        {"<a>&nbsp;</a>", ABGELEHNT},
        {"<a>AT&T</a>", ABGELEHNT},
        {"<a>AT&T;</a>", ABGELEHNT},
        {"<a>&;</a>", ABGELEHNT},
        {"<a>&#;</a>", ABGELEHNT},
        {"<a>&#x;</a>", ABGELEHNT},
        {"<a>&#x+;</a>", ABGELEHNT},
        {"<a>&#++1;</a>", ABGELEHNT},
        {"<a>&#-1;</a>", ABGELEHNT},
        {"<a>&#X41;</a>", ABGELEHNT},
        {"<a>&#x4G;</a>", ABGELEHNT},
        {"<a>&#4a;</a>", ABGELEHNT},
        {"<a>&#x41 ;</a>", ABGELEHNT},
        {"<a>&AMP;</a>", ABGELEHNT},
        {"<a>&#0;</a>", ABGELEHNT},
        {"<a>&#1;</a>", ABGELEHNT},
        {"<a>&#xD800;</a>", ABGELEHNT},
        {"<a>&#xDFFF;</a>", ABGELEHNT},
        {"<a>&#xFFFE;</a>", ABGELEHNT},
        {"<a>&#xFFFF;</a>", ABGELEHNT},
        {"<a>&#x110000;</a>", ABGELEHNT},
        {"<a>&#4294967295;</a>", ABGELEHNT},
        {"<a>&#4294967296;</a>", ABGELEHNT},
        {"<a>&#x100000041;</a>", ABGELEHNT},
        {"<a>&#99999999999999999999999999;</a>", ABGELEHNT},
        {"<a>&lt</a>", ABGELEHNT},
        // Raw characters outside XML Char, and "]]>" outside CDATA.
        {"<a>\x01</a>", ABGELEHNT},
        {std::string_view("<a>\0</a>", 8), ABGELEHNT},
        {"<a>\x1F</a>", ABGELEHNT},
        {"<a>\xEF\xBF\xBE</a>", ABGELEHNT},
        {"<a>\xEF\xBF\xBF</a>", ABGELEHNT},
        {"<a>\xEF\xBF\xBD\xEF\xBB\xBF</a>", "a'\xEF\xBF\xBD\xEF\xBB\xBF'"},
        {"<a>]]></a>", ABGELEHNT},
        {"<a>x]]>y</a>", ABGELEHNT},
        {"<a>]]</a>", "a']]'"},
        {"<a>]>]]</a>", "a']>]]'"},
        {"<a>> ]] ></a>", "a'> ]] >'"},
    };
    pruefe(faelle);
}

TEST(Xml, KommentareVerarbeitungsanweisungenCdataDoctype) {
    // At the very start, "<?xml" must be followed by white space or "?>", so "<?xmlx" and
    // "<?xml-stylesheet" fail there; the latter is an ordinary instruction after a declaration. A
    // declaration anywhere else fails, as does an empty target or one spelled xml in any case.
    // Comments may not contain "--" before their end. A DOCTYPE may appear, even twice, but only
    // before the root and only in upper case. Its quotes and brackets are skipped over, but the
    // entities it declares are not defined.
    const Fall faelle[] = {
        {"<?xml version='1.0'?><a/><!-- end -->\n \t", "a"},
        {"<?xml version='1.0'?>\n<!-- vorher --><?stil x?><a>1<!-- <b/> -->2<?pi <c/> ?>3</a><?nachher?>", "a'123'"},
        {"<?xml?><a/>", "a"},
        {"<?xml\tversion='1.0'?><a/>", "a"},
        {"<?xml\nversion='1.0'?><a/>", "a"},
        {"<?xmlversion='1.0'?><a/>", ABGELEHNT},
        {"<?xmlx?><a/>", ABGELEHNT},
        {"<?xml-stylesheet href='s'?><a/>", ABGELEHNT},
        {"<?xml version='1.0'?><?xml-stylesheet href='s'?><a/>", "a"},
        {"<?xml version='1.0'", ABGELEHNT},
        {" <?xml version='1.0'?><a/>", ABGELEHNT},
        {"<a/><?xml version='1.0'?>", ABGELEHNT},
        {"<a><?XmL x?></a>", ABGELEHNT},
        {"<a><? x?></a>", ABGELEHNT},
        {"<a><?" "?></a>", ABGELEHNT},
        {"<a><?pi kein Ende</a>", ABGELEHNT},
        {"<a><?pi\xE2\x80\x83?></a>", "a"},  // EM SPACE ends the target
        {"<a><?xml\xE2\x80\x83x?></a>", ABGELEHNT},
        {"<a><!-- x -- y --></a>", ABGELEHNT},
        {"<a><!-- offen </a>", ABGELEHNT},
        {"<!----><a/>", "a"},
        {"<!--- x --><a/>", "a"},
        {"<a><![CDATA[<b>&amp;]]]]></a>", "a'<b>&amp;]]'"},
        {"<a>x<![CDATA[]]>y</a>", "a'xy'"},
        {"<a><![CDATA[offen</a>", ABGELEHNT},
        {"<a><![CDATA[\x02]]></a>", ABGELEHNT},
        {"<a><![CDATA[\xEF\xBF\xBF]]></a>", ABGELEHNT},
        {"<a><![CDATA[\r\n]]></a>", "a'\n'"},
        {"<!DOCTYPE a><a/>", "a"},
        {"<!DOCTYPE a SYSTEM \"x>y\" [ <!ENTITY e 'p>q'> ]><a/>", "a"},
        // Only quotes and brackets count: a comment in the internal subset is
        // not recognised, so its "]" ends the subset early.
        {"<!DOCTYPE a [ <!-- ] --> ]><a/>", ABGELEHNT},
        {"<!DOCTYPE a [ <!ENTITY e 'x'> ]><a>&e;</a>", ABGELEHNT},
        {"<!DOCTYPE a [ [ ] ><a/>", ABGELEHNT},
        {"<!DOCTYPE a ]><a/>", ABGELEHNT},
        {"<!DOCTYPE a 'offen><a/>", ABGELEHNT},
        {"<a/><!DOCTYPE a>", ABGELEHNT},
        {"<!DOCTYPE a><!DOCTYPE a><a/>", "a"},
        {"<!doctype a><a/>", ABGELEHNT},
        {"<a><!DOCTYPE a></a>", ABGELEHNT},
        {"<a><!ELEMENT a></a>", ABGELEHNT},
    };
    pruefe(faelle);
}

TEST(Xml, Zeilenenden) {
    // CR LF and a lone CR both become LF in text, and in attribute values that LF then becomes a
    // space. Characters written as &#13; stay CR, and line ends inside a tag count as white space.
    const Fall faelle[] = {
        {"<a>x\r\ny\rz\n\r</a>", "a'x\ny\nz\n\n'"},
        {"<a>\r\r\n</a>", "a'\n\n'"},
        {"<a b='1\r\n2\r3'/>", "a(b=1 2 3)"},
        {"<a>&#13;&#13;&#10;</a>", "a'\r\r\n'"},
        {"<a\r\nb='1'\r/>", "a(b=1)"},
    };
    pruefe(faelle);
    // normalisiereZeilenenden on its own joins only CR LF pairs. Here "\r\r\n" becomes "\r\n", and
    // the lone CRs before "c" and at the end stay, unlike in the parsed text above.
    EXPECT_EQ(velk::normalisiereZeilenenden("a\r\nb\rc\n\r\r\nd\r"), "a\nb\rc\n\r\nd\r");
    EXPECT_EQ(velk::normalisiereZeilenenden(""), "");
}

// Writes each UTF-16 code unit as two bytes in the chosen order, led by the byte order mark FF FE
// for little-endian or FE FF for big-endian unless mitMarke is false. Code points past U+FFFF must
// already be split into surrogates in text.
std::string utf16(std::u16string_view text, bool kleinesEnde, bool mitMarke = true) {
    std::string d;
    if (mitMarke) d = kleinesEnde ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        const char hoch = static_cast<char>(c >> 8), tief = static_cast<char>(c & 0xFF);
        d += kleinesEnde ? std::string{tief, hoch} : std::string{hoch, tief};
    }
    return d;
}

TEST(Xml, Kodierungen) {
    // The same document in UTF-8, UTF-8 with a byte order mark and both UTF-16 orders must give
    // the same tree, decoded to UTF-8.
    const std::string_view utf8 = "<a b='\xC3\xA4'>\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E</a>";
    const std::string_view erwartet = "a(b=\xC3\xA4)'\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E'";
    const std::u16string_view text16 = u"<a b='\u00E4'>\u00E9\u20AC\U0001D11E</a>";
    EXPECT_EQ(bild(lies(utf8)), erwartet);
    EXPECT_EQ(bild(lies(std::string("\xEF\xBB\xBF") + std::string(utf8))), erwartet);
    for (bool le : {true, false}) {
        SCOPED_TRACE(le ? "UTF-16LE" : "UTF-16BE");
        EXPECT_EQ(bild(lies(utf16(text16, le))), erwartet);
        // The appended 0x20 leaves one byte over that forms no code unit.
        EXPECT_EQ(bild(lies(utf16(text16, le) + "\x20")), erwartet);  // a final odd byte is ignored
        // The declaration of a single-byte encoding does not count here.
        EXPECT_EQ(bild(lies(utf16(u"<?xml version='1.0' encoding='ISO-8859-1'?>", le) + utf16(text16, le, false))),
                  erwartet);
        EXPECT_EQ(bild(lies(utf16(u"<a>\xD834</a>", le))), ABGELEHNT);        // high surrogate alone
        EXPECT_EQ(bild(lies(utf16(u"<a>\xDD1E\xD834</a>", le))), ABGELEHNT);  // the pair reversed
        EXPECT_EQ(bild(lies(utf16(u"<a/>\xD834", le))), ABGELEHNT);           // high surrogate at the end
        // Line ends are normalised after decoding from UTF-16 as well.
        EXPECT_EQ(bild(lies(utf16(u"<a>\r\nx\ry</a>", le))), "a'\nx\ny'");
        // The explicit length 8 keeps the code unit 0 inside the view, and that character must be
        // refused.
        EXPECT_EQ(bild(lies(utf16(std::u16string_view(u"<a>\0</a>", 8), le))), ABGELEHNT);
    }
    // Without a declared single-byte encoding the bytes must be strict UTF-8.
    for (std::string_view falsch : {"\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                                    "\xFF", "\x80", "\xE9"}) {
        EXPECT_EQ(bild(lies("<a>" + std::string(falsch) + "</a>")), ABGELEHNT);
        EXPECT_EQ(bild(lies("<?xml version='1.0' encoding='UTF-8'?><a>" + std::string(falsch) + "</a>")), ABGELEHNT);
    }
    EXPECT_EQ(bild(lies("<\xE9/>")), ABGELEHNT);
    EXPECT_EQ(bild(lies("<a b='\xE9'/>")), ABGELEHNT);
}

TEST(Xml, EinByteKodierungen) {
    // Encoding names match in any case and under several aliases, and the declared bytes are
    // turned into UTF-8. Without an opening quote, only a closing quote right after the name gives
    // a known name, as the three unquoted cases show. Spaces around "=" are skipped, but a tab is
    // not. An unknown name, a name given only in a later instruction, or a byte that decodes to a
    // C0 control fails. A UTF-8 byte order mark before a latin1 declaration does not force UTF-8.
    const Fall faelle[] = {
        {"<?xml version='1.0' encoding='windows-1252'?><a>\x80</a>", "a'\xE2\x82\xAC'"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\x80</a>", "a'\xC2\x80'"},
        {"<?xml version='1.0' encoding='iso-8859-15'?><a>\xA4</a>", "a'\xC2\xA4'"},
        {"<?xml version='1.0' encoding='latin1'?><a>\xE9\xFF</a>", "a'\xC3\xA9\xC3\xBF'"},
        {"<?xml version='1.0' encoding='ISO_8859-1'?><a>\xE9</a>", "a'\xC3\xA9'"},
        {"<?xml version='1.0' encoding='cp1252'?><a>\x8A\x9C\x9F</a>", "a'\xC5\xA0\xC5\x93\xC5\xB8'"},
        // The five holes of windows-1252 keep the code point of their byte.
        {"<?xml version='1.0' encoding='Windows-1252'?><a>\x81\x8D\x8F\x90\x9D</a>",
         "a'\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D'"},
        {"<?xml version=\"1.0\" ENCODING = \"LATIN1\"?><a>\xE9</a>", "a'\xC3\xA9'"},
        // The whole upper half of windows-1252 against the published table.
        {"<?xml version='1.0' encoding='windows-1252'?><a>"
         "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
         "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xA4\xFF</a>",
         "a'\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F"
         "\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178"
         "\u00A0\u00A4\u00FF'"},
        {"<?xml encoding=latin1 ?><a>\xE9</a>", ABGELEHNT},  // the name runs to the end: "latin1 ?"
        {"<?xml encoding=latin1?><a>\xE9</a>", ABGELEHNT},  // "latin1?": the "?" is inside the declaration
        {"<?xml encoding=latin1'?><a>\xE9</a>", "a'\xC3\xA9'"},
        // A tab before "=" is not skipped, so no known name is read.
        {"<?xml version='1.0' encoding\t='latin1'?><a>\xE9</a>", ABGELEHNT},
        {"<?xml version='1.0' encoding='koi8-r'?><a>\xE9</a>", ABGELEHNT},
        {"<?xml version='1.0' encoding='utf-8'?><a>\xC3\xA9</a>", "a'\xC3\xA9'"},
        // Only the declaration counts, not a later "encoding".
        {"<?xml version='1.0'?><?pi encoding='latin1'?><a>\xE9</a>", ABGELEHNT},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='latin1'?><a>\xE9</a>", "a'\xC3\xA9'"},
        // Single-byte text still has to be XML: C1 controls are characters,
        // C0 controls are not.
        {"<?xml version='1.0' encoding='latin1'?><a>\x01</a>", ABGELEHNT},
        {"<?xml version='1.0' encoding='latin1'?><\xE9 \xE0='\xFC'/>", "\xC3\xA9(\xC3\xA0=\xC3\xBC)"},
        {"<?xml version='1.0' encoding='latin1'?><a\xA0/>", ABGELEHNT},  // U+00A0 ends the name
    };
    pruefe(faelle);
}

// Builds tiefe nested "e" elements. With leerInnen the innermost is written "<e/>", and both forms
// have the same depth: for tiefe 2 they are "<e><e></e></e>" and "<e><e/></e>". tiefe must be at
// least 1 when leerInnen is set, or the unsigned count wraps.
std::string verschachtelt(std::size_t tiefe, bool leerInnen) {
    std::string s;
    for (std::size_t i = 0; i < tiefe - (leerInnen ? 1 : 0); ++i) s += "<e>";
    if (leerInnen) s += "<e/>";
    for (std::size_t i = 0; i < tiefe - (leerInnen ? 1 : 0); ++i) s += "</e>";
    return s;
}

TEST(Xml, VerschachtelungBis256Ebenen) {
    // 256 levels, root included, must read and 257 must not, for both forms of the innermost
    // element.
    for (bool leer : {false, true}) {
        const auto tief = lies(verschachtelt(256, leer));
        ASSERT_TRUE(tief.has_value());
        std::size_t ebenen = 1;
        // Follows the first child down to the leaf, counting one level per step.
        for (const MVXmlKnoten* k = &*tief; !velk::alleKinder(*k).empty(); k = velk::alleKinder(*k)[0]) ++ebenen;
        EXPECT_EQ(ebenen, 256u);
        EXPECT_FALSE(lies(verschachtelt(257, leer)).has_value());
    }
    // Far deeper than any stack would take if each level cost a frame.
    EXPECT_FALSE(lies(verschachtelt(1000000, false)).has_value());
    // A million start tags without any end tags must be refused as well.
    std::string offen;
    for (int i = 0; i < 1000000; ++i) offen += "<e>";
    EXPECT_FALSE(lies(offen).has_value());
    // Many siblings are no depth.
    std::string breit = "<r>";
    for (int i = 0; i < 100000; ++i) breit += "<e/>";
    breit += "</r>";
    const auto b = lies(breit);
    ASSERT_TRUE(b.has_value());
    // All 100000 children sit on one level below the root.
    EXPECT_EQ(velk::alleKinder(*b).size(), 100000u);
}

// Input built to make a careless parser slow or greedy; each must end with
// the right answer.
TEST(Xml, FeindseligeEingaben) {
    {
        // 100000 distinct attributes plus one namespace declaration must read, and the declaration
        // is not counted. Inserting " b5='x'" before the closing "/>" then adds one duplicate
        // among them, which must still be found.
        std::string s = "<a";
        for (int i = 0; i < 100000; ++i) s += " b" + std::to_string(i) + "='" + std::to_string(i) + "'";
        s += " xmlns:p='1'/>";
        const auto k = lies(s);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(velk::alleAttribute(*k).size(), 100000u);
        EXPECT_EQ(velk::attribut(*k, "b99999"), "99999");
        s.insert(s.size() - 2, " b5='x'");
        EXPECT_FALSE(lies(s).has_value());
    }
    {
        std::string s = "<a";
        // 50000 namespace declarations leave no attributes at all.
        for (int i = 0; i < 50000; ++i) s += " xmlns:p" + std::to_string(i) + "='u'";
        s += "/>";
        const auto k = lies(s);
        ASSERT_TRUE(k.has_value());
        EXPECT_TRUE(velk::alleAttribute(*k).empty());
    }
    {
        std::string s = "<a>";
        // Each round adds "&amp;&#x3C;", two decoded bytes, so 200000 rounds give 400000 bytes of
        // text.
        for (int i = 0; i < 200000; ++i) s += "&amp;&#x3C;";
        s += "</a>";
        const auto k = lies(s);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(velk::knotenText(*k).size(), 400000u);
    }
    // Each repeated pattern opens something that never closes or is never valid, so the input
    // fails with or without the end tag.
    for (std::string_view muster : {"&", "<!--", "<?p", "<![CDATA[", "&#", "<!DOCTYPE [", "&#x1111111111", "<a b='"}) {
        std::string s = "<a>";
        for (int i = 0; i < 100000; ++i) s += muster;
        EXPECT_FALSE(lies(s).has_value()) << muster;
        EXPECT_FALSE(lies(s + "</a>").has_value()) << muster;
    }
    // These patterns are harmless in text, so only the end tag decides: without it the input
    // fails, with it the input reads.
    for (std::string_view muster : {"]]", "--", "]>", "]", ">"}) {
        std::string s = "<a>";
        for (int i = 0; i < 100000; ++i) s += muster;
        EXPECT_FALSE(lies(s).has_value()) << muster;
        EXPECT_TRUE(lies(s + "</a>").has_value()) << muster;
    }
    {
        // Three million bytes of white space as element text must read.
        std::string s(3000000, ' ');
        s = "<a>" + s + "</a>";
        ASSERT_TRUE(lies(s).has_value());
    }
    {
        // A declaration with two million bytes before its "?>" must still be scanned to its end.
        std::string s = "<?xml version='1.0' ";
        s += std::string(2000000, 'x');
        s += "?><a/>";
        EXPECT_TRUE(lies(s).has_value());
    }
}

// Elements are handles into their document's store: copies of the root share
// it, and it lives as long as the last of them.
TEST(Xml, KopienTeilenDasDokument) {
    // kopie and kind outlive the scope of wurzel, and the checks after that scope show that they
    // keep the document alive.
    std::optional<MVXmlKnoten> kopie;
    MVXmlKnoten kind;
    {
        auto wurzel = lies("<r a='1'><k>x<l/>y</k></r>");
        ASSERT_TRUE(wurzel.has_value());
        kopie = *wurzel;
        // A child copied out by value still refers into the same document.
        kind = *velk::finde(*wurzel, "k");
        MVXmlKnoten verschoben = std::move(*wurzel);
        EXPECT_EQ(bild(verschoben), "r(a=1)[k'xy'[l]]");
        // A moved-from node renders as "", like a default node.
        EXPECT_EQ(bild(*wurzel), "");  // what is left after a move
    }
    ASSERT_TRUE(kopie.has_value());
    EXPECT_EQ(bild(*kopie), "r(a=1)[k'xy'[l]]");
    EXPECT_EQ(bild(kind), "k'xy'[l]");
    // finde returns pointers into the shared store, so the same "l" is reached through the child
    // handle and through the root copy.
    EXPECT_EQ(velk::finde(kind, "l"), velk::finde(*kopie, "k/l"));
    MVXmlKnoten zweite = *kopie;
    // Once kopie is gone, zweite alone keeps the document.
    kopie.reset();
    EXPECT_EQ(bild(zweite), "r(a=1)[k'xy'[l]]");
    // Assigning from another document releases the old one and keeps the new one alive, though the
    // optional returned by lies is a temporary.
    zweite = *lies("<s/>");  // the old document goes, the new one stays
    EXPECT_EQ(bild(zweite), "s");
    const MVXmlKnoten& selbst = zweite;
    // Self-assignment leaves the node intact.
    zweite = selbst;
    EXPECT_EQ(bild(zweite), "s");

    // A default node has no name, children, attributes or tree memory, yet finde with an empty
    // path still returns the node itself.
    const MVXmlKnoten leer;
    EXPECT_EQ(bild(leer), "");
    EXPECT_TRUE(velk::kinder(leer, "").empty());
    EXPECT_EQ(velk::finde(leer, "a"), nullptr);
    EXPECT_EQ(velk::finde(leer, ""), &leer);
    EXPECT_EQ(velk::attribut(leer, "a"), std::nullopt);
    EXPECT_EQ(velk::xmlBaumBytes(leer), 0u);
}

TEST(Xml, Abfragen) {
    const auto wurzel = lies(
        "<r xmlns:p='u'>"
        "<a><c>erstes</c></a>"
        "<a><b id='1' p:x='y'>zweites</b></a>"
        "<p:b>B1</p:b><b>B2</b>"
        "</r>");
    ASSERT_TRUE(wurzel.has_value());
    const MVXmlKnoten& r = *wurzel;

    // kinder matches the local name, so "b" finds "p:b" and "b" in document order. A prefixed
    // query or a name in another case finds nothing.
    const auto bs = velk::kinder(r, "b");
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(velk::knotenText(*bs[0]), "B1");
    EXPECT_EQ(velk::knotenText(*bs[1]), "B2");
    EXPECT_EQ(velk::kinder(r, "a").size(), 2u);
    EXPECT_TRUE(velk::kinder(r, "p:b").empty());
    EXPECT_TRUE(velk::kinder(r, "B").empty());

    // No backtracking: the first "a" has no "b", so the second is not tried.
    EXPECT_EQ(velk::finde(r, "a/b"), nullptr);
    ASSERT_NE(velk::finde(r, "a/c"), nullptr);
    EXPECT_EQ(velk::knotenText(*velk::finde(r, "a/c")), "erstes");
    // Empty steps from repeated, leading or trailing slashes are skipped. The path starts below
    // the node, so "r" itself is no step.
    EXPECT_EQ(velk::knotenText(*velk::finde(r, "//a///c/")), "erstes");
    EXPECT_EQ(velk::knotenText(*velk::finde(r, "b")), "B1");
    EXPECT_EQ(velk::finde(r, ""), &r);
    EXPECT_EQ(velk::finde(r, "/"), &r);
    EXPECT_EQ(velk::finde(r, "///"), &r);
    EXPECT_EQ(velk::finde(r, "r"), nullptr);
    EXPECT_EQ(velk::finde(r, "a/c/d"), nullptr);

    // The first child of the second child of r, which is the "b" inside the second "a".
    const MVXmlKnoten* b = velk::alleKinder(*velk::alleKinder(r)[1])[0];
    // attribut takes a node or a pointer, and names must match in full, prefix and case included.
    // Namespace declarations are no attributes. A null pointer, also one from a failed finde,
    // gives nullopt.
    EXPECT_EQ(velk::attribut(b, "id"), "1");
    EXPECT_EQ(velk::attribut(*b, "p:x"), "y");
    EXPECT_EQ(velk::attribut(b, "x"), std::nullopt);
    EXPECT_EQ(velk::attribut(b, "ID"), std::nullopt);
    EXPECT_EQ(velk::attribut(&r, "xmlns:p"), std::nullopt);
    EXPECT_EQ(velk::attribut(velk::finde(r, "fehlt"), "id"), std::nullopt);
    EXPECT_EQ(velk::attribut(nullptr, "id"), std::nullopt);
}

// ---------------------------------------------------------------------------
// The published example invoices.

std::string ladeDatei(const std::filesystem::path& p) {
    // Reads the whole file in binary mode, so no line end is translated.
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Start tags counted by a scan of their own, past comments, PIs, CDATA and
// the DOCTYPE; the tree must hold exactly as many elements.
std::size_t startTags(std::string_view s) {
    std::size_t n = 0;
    // After a comment, CDATA section or instruction, i jumps to the start of its end marker. The
    // next search starts one byte later, inside a marker that holds no '<'. Tags starting with
    // "</" or "<!" are not counted, which covers end tags and the DOCTYPE.
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        const std::string_view rest = s.substr(i);
        if (rest.rfind("<!--", 0) == 0) i = s.find("-->", i);
        else if (rest.rfind("<![CDATA[", 0) == 0) i = s.find("]]>", i);
        else if (rest.rfind("<?", 0) == 0) i = s.find("?>", i);
        else if (rest.size() > 1 && rest[1] != '/' && rest[1] != '!') ++n;
        // A construct without its end marker ends the count.
        if (i == std::string_view::npos) break;
    }
    return n;
}

// Counts a node and everything below it, itself included.
std::size_t elemente(const MVXmlKnoten& k) {
    std::size_t n = 1;
    for (const MVXmlKnoten* kind : velk::alleKinder(k)) n += elemente(*kind);
    return n;
}

// Each ".xml" file, its extension matched in any case, must read, have one of the three root
// names, and hold as many elements as startTags counts.
TEST(Xml, BeispielrechnungenWerdenGelesen) {
    const std::filesystem::path basis = std::filesystem::path(VELK_TESTDATEN) / "examples";
    std::size_t dateien = 0;
    for (const char* ordner : {"en16931/cii", "en16931/ubl", "xrechnung"}) {
        for (const auto& e : std::filesystem::directory_iterator(basis / ordner)) {
            std::string endung = e.path().extension().string();
            for (char& c : endung) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (endung != ".xml") continue;
            SCOPED_TRACE(e.path().string());
            const std::string text = ladeDatei(e.path());
            const auto wurzel = lies(text);
            ASSERT_TRUE(wurzel.has_value());
            const std::string_view name = velk::knotenName(*wurzel);
            EXPECT_TRUE(name == "CrossIndustryInvoice" || name == "Invoice" || name == "CreditNote") << name;
            EXPECT_EQ(elemente(*wurzel), startTags(text));
            ++dateien;
        }
    }
    // Guards against folders that hold fewer example files than expected.
    EXPECT_GE(dateien, 60u);

    const auto cii = lies(ladeDatei(basis / "en16931/cii/CII_example1.xml"));
    ASSERT_TRUE(cii.has_value());
    ASSERT_NE(velk::finde(*cii, "ExchangedDocument/ID"), nullptr);
    // Paths start below the root, which is why "ExchangedDocument/ID" does not name the root.
    EXPECT_EQ(velk::knotenText(*velk::finde(*cii, "ExchangedDocument/ID")), "12115118");
    EXPECT_EQ(velk::attribut(velk::finde(*cii, "ExchangedDocument/IssueDateTime/DateTimeString"), "format"), "102");
    // value_or("") turns a missing attribute into an empty string, which fails the comparison
    // instead of throwing.
    EXPECT_EQ(velk::attribut(*cii, "xsi:schemaLocation").value_or("").substr(0, 22), "urn:un:unece:uncefact:");
    // Leading and trailing slashes change nothing.
    EXPECT_EQ(velk::knotenText(*velk::finde(*cii, "/ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID/")),
              "urn:cen.eu:en16931:2017");
}

// ---------------------------------------------------------------------------
// The tree's memory and its limit.

std::string flut(std::size_t n, std::string_view element) {
    // Puts n copies of element inside "<r>" and "</r>". The reserve covers exactly the copies and
    // the seven bytes of the root tags.
    std::string s = "<r>";
    s.reserve(s.size() + n * element.size() + 4);
    for (std::size_t i = 0; i < n; ++i) s += element;
    return s + "</r>";
}

// The limit counts the decoded text, every element, every attribute and every
// joined text; a tree of exactly the limit reads, one byte more does not.
TEST(Xml, GrenzeZaehltTextElementeAttributeUndVerbundeneTexte) {
    const std::size_t e = sizeof(MVXmlKnoten);
    const std::size_t a = 16;  // an attribute: where its name and its value stand
    struct Grenzfall {
        std::string xml;
        std::size_t baum;  // what its tree counts
    };
    const std::string flut1000 = flut(1000, "<a/>");
    const std::string attribute = "<r" + [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += " a" + std::to_string(i) + "=''";
        return s;
    }() + "/>";
    // The text of "r" comes in 1001 pieces of one byte: joined once more.
    const std::string stuecke = "<r>" + [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "x<a/>";
        return s;
    }() + "x</r>";
    // A "<" in a comment, CDATA, an instruction or the DOCTYPE opens no element.
    const std::string verdeckt =
        "<?xml version='1.0'?><!DOCTYPE r [ <!ENTITY e '<x>'> ]><!-- <y> --><r><!--<a>--><![CDATA[<b>]]><?p <c>?></r>";
    // Each baum is the input size, plus e per element, plus a per attribute, plus the length of
    // any text joined from pieces. flut1000 counts 1001 elements, root included. stuecke has 1001
    // one-byte pieces, which adds 1001. All four inputs are ASCII, so the decoded text is exactly
    // as long as the input.
    const Grenzfall faelle[] = {
        {flut1000, flut1000.size() + 1001 * e},
        {verdeckt, verdeckt.size() + e},  // the text "<b>" is one piece where it stands
        {attribute, attribute.size() + e + 1000 * a},
        {stuecke, stuecke.size() + 1001 + 1001 * e},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.xml.substr(0, 20));
        // At exactly baum the tree reads and one byte less refuses it, so the limit is inclusive
        // and the count exact.
        EXPECT_TRUE(velk::liesXml(velk::alsBytes(f.xml), f.baum).has_value());
        EXPECT_FALSE(velk::liesXml(velk::alsBytes(f.xml), f.baum - 1).has_value());
    }
}

TEST(Xml, HoechstensVierundsechzigBytesJeElement) {
    // 200000 empty children; the bound counts the root as element n + 1.
    const std::size_t n = 200000;
    const auto wurzel = lies(flut(n, "<a/>"));
    ASSERT_TRUE(wurzel.has_value());
    EXPECT_EQ(velk::alleKinder(*wurzel).size(), n);
    EXPECT_LE(velk::xmlBaumBytes(*wurzel), 64 * (n + 1));
}

// A real invoice without the white space between its tags, its lines repeated
// until it is just under the readers' input limit: the densest form the lines
// of that invoice take.
std::string anDerGrenze(std::string beispiel, std::string_view zeile, std::size_t& zeilenZahl) {
    std::string dicht;
    // Drops each run of white space that lies between '>' and '<'; white space before text is
    // kept. Setting i to j - 1 lets the loop's ++i land on that '<'.
    for (std::size_t i = 0; i < beispiel.size(); ++i) {
        dicht += beispiel[i];
        if (beispiel[i] != '>') continue;
        std::size_t j = i + 1;
        while (j < beispiel.size() && std::string_view(" \t\r\n").find(beispiel[j]) != std::string_view::npos) ++j;
        if (j < beispiel.size() && beispiel[j] == '<') i = j - 1;
    }
    const std::string auf = "<" + std::string(zeile) + ">", zu = "</" + std::string(zeile) + ">";
    // The first opening tag and the last closing tag of zeile frame the block of all lines, which
    // is then repeated right after itself.
    const auto anfang = dicht.find(auf);
    const auto ende = dicht.rfind(zu);
    EXPECT_NE(anfang, std::string::npos);
    EXPECT_NE(ende, std::string::npos);
    const std::string zeilen = dicht.substr(anfang, ende + zu.size() - anfang);
    // Whole repetitions that still fit beside the original. For example, with a limit of 100000,
    // dicht of 10000 bytes and a block of 3000, that is 30, which gives exactly 100000 bytes.
    const std::size_t wiederholungen = (velk::maxRechnungsGroesse - dicht.size()) / zeilen.size();
    std::size_t jeBlock = 0;
    for (auto i = zeilen.find(auf); i != std::string::npos; i = zeilen.find(auf, i + 1)) ++jeBlock;
    // jeBlock counts lines by their exact opening tag. The original block counts too, hence
    // wiederholungen + 1.
    zeilenZahl = jeBlock * (wiederholungen + 1);
    std::string gross;
    gross.reserve(dicht.size() + wiederholungen * zeilen.size());
    // Everything up to the end of the block, then the copies, then the rest of dicht.
    gross.append(dicht, 0, ende + zu.size());
    for (std::size_t i = 0; i < wiederholungen; ++i) gross += zeilen;
    gross.append(dicht, ende + zu.size());
    return gross;
}

TEST(Xml, BaumGrenze) {
    const std::filesystem::path basis = std::filesystem::path(VELK_TESTDATEN) / "examples/en16931";
    // An invoice at the input limit reads, with room to spare. Of the example
    // invoices, the lines of the UBL ones are the densest: about 37 bytes per
    // element without white space, against 51 to 65 for those in CII.
    {
        std::size_t zeilenZahl = 0;
        const std::string text = anDerGrenze(ladeDatei(basis / "ubl/ubl-tc434-example1.xml"), "cac:InvoiceLine", zeilenZahl);
        // The text fits the input limit and lies within 100000 bytes of it.
        EXPECT_LE(text.size(), velk::maxRechnungsGroesse);
        EXPECT_GT(text.size(), velk::maxRechnungsGroesse - 100000);
        const auto wurzel = lies(text);
        ASSERT_TRUE(wurzel.has_value());
        EXPECT_EQ(velk::knotenName(*wurzel), "Invoice");
        // kinder matches local names, so "InvoiceLine" finds the prefixed lines, and their count
        // must equal the one anDerGrenze built.
        EXPECT_EQ(velk::kinder(*wurzel, "InvoiceLine").size(), zeilenZahl);
        EXPECT_LT(velk::xmlBaumBytes(*wurzel), velk::XML_BAUM_GRENZE / 2);
    }
    // 30 MiB of tiny elements would pass the limit.
    EXPECT_FALSE(lies(flut((velk::maxRechnungsGroesse - 7) / 4, "<a/>")).has_value());
}

// The readers answer a document over the limit as one they cannot read.
TEST(Xml, ZuGrosserBaumIstKeinXml) {
    // Fills the input up to maxRechnungsGroesse with "<a/>" under a CII root, leaving room for the
    // end tag.
    std::string text = "<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100'>";
    const std::string ende = "</rsm:CrossIndustryInvoice>";
    const std::size_t n = (velk::maxRechnungsGroesse - text.size() - ende.size()) / 4;
    text.reserve(velk::maxRechnungsGroesse);
    for (std::size_t i = 0; i < n; ++i) text += "<a/>";
    text += ende;
    ASSERT_LE(text.size(), velk::maxRechnungsGroesse);
    // liesRechnung returns a variant, and a tree over the limit must come back as
    // MVERechnungFehler of art keinXML, not as another kind of error.
    const auto ergebnis = velk::liesRechnung(velk::alsBytes(text));
    ASSERT_TRUE(std::holds_alternative<velk::MVERechnungFehler>(ergebnis));
    EXPECT_EQ(std::get<velk::MVERechnungFehler>(ergebnis).art, velk::MVERechnungFehler::keinXML);
}

}  // namespace
