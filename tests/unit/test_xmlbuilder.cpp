/*
 * Checks how maskiereXml escapes text and how MVXRechnung::Builder indents, drops whitespace-only
 * leaf elements, closes nested elements and writes empty lines. Escaping is driven by a table of
 * input and expected output; the builder test compares one whole document.
 */
#include <gtest/gtest.h>

#include "cii.h"

using namespace velk;

TEST(MaskiereXml, Zeichen) {
    struct Fall {
        std::string ein, aus;
    };
    const Fall faelle[] = {
        {"Müller & Söhne", "Müller &amp; Söhne"},
        {"<a href=\"x\">'y'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;y&apos;&lt;/a&gt;"},
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {std::string("a\x01" "b\x1F" "c\0d", 7), "a b c d"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "x y z"},           // U+FFFE, U+FFFF
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                    // U+FFFD stays
        {"\xC2\x80\xC2\x9F\x7F", "\xC2\x80\xC2\x9F\x7F"},    // U+0080..U+009F and DEL are copied
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},            // above U+FFFF
        {"", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(maskiereXml(f.ein), f.aus) << f.ein;
}

TEST(XmlBuilder, EinrueckungBlattregelUndSchliessen) {
    MVXRechnung::Builder b;
    b.oeffne("a");
    b.textElement("b", " x&y ");
    // Text made only of blanks yields no element at all, so neither c nor leer appears in the
    // output.
    b.textElement("c", "  ");
    b.textElement("leer", " \t\r\n\xE2\x80\x83");
    // The tag text may carry attributes; the matching closing tag uses only the name before the
    // space.
    b.oeffne("ram:ID schemeID=\"VA\"");
    b.oeffne("d");
    b.textElement("e", "A");
    b.schliesse();
    b.schliesse();
    // The empty line is written at the current position, so it lands just before the outermost
    // closing tag.
    b.leerzeile();
    b.schliesse();
    EXPECT_EQ(b.tiefe(), 0u);
    EXPECT_EQ(b.dokument(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<a>\n"
              "  <b> x&amp;y </b>\n"
              "  <ram:ID schemeID=\"VA\">\n"
              "    <d>\n"
              "      <e>A</e>\n"
              "    </d>\n"
              "  </ram:ID>\n"
              "\n"
              "</a>\n");
}
