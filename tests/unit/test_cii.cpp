// The CII writer on invoice records built in code: number texts, the party,
// identifier, address and date pieces, the payment terms with the Skonto code
// line, and the document cases whose output the fixtures of the end-to-end
// test do not reach.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "cii.h"

namespace velk {
namespace {

// A small complete invoice: one line of 100.00 at 19 %, credit transfer.
Beleg grundBeleg() {
    // Starts from leererBeleg() so every field not set here keeps that function's value; each case
    // copies this record and changes only the fields it is about.
    Beleg b = leererBeleg();
    b.rechnung.waehrung = "EUR";
    b.rechnung.datum = "14.03.2025";
    b.rechnung.nummer = 1;
    // With type code 380 the header keeps the code as it is (see KontextTypUndNummer), and the due
    // date and payment terms are written; code 381 drops the due date.
    b.rechnung.typCode = 380;
    b.rechnung.zahlungsbedingungen = "Zahlbar sofort ohne Abzug.";
    b.zusatz.nummer = "R-1";
    b.settings.name = "Muster GmbH";
    b.settings.kontoinhaber = "Muster GmbH";
    b.settings.strasse = "Hauptstraße 1";
    b.settings.plz = "10115";
    b.settings.ort = "Berlin";
    b.settings.land = "DE";
    // A tax identifier with a leading country prefix is expected as a registration with scheme VA.
    // A slash-separated number in the same field is expected with scheme FC instead (see
    // SteuerregistrierungDesVerkaeufers).
    b.settings.steuerId = "DE136695976";
    // KontoJeZahlungsart expects this IBAN, with spaces removed, as IBANID for the payment means
    // that carry an account.
    b.settings.iban = "DE89370400440532013000";
    b.kaeufer.name = "Beispiel AG";
    b.kaeufer.strasse = "Nebenweg 2";
    b.kaeufer.plz = "80331";
    b.kaeufer.ort = "München";
    b.kaeufer.land = "DE";
    Posten p;
    p.bezeichnung = "Beratung";
    p.einheit = "Std";
    // Chained assignment: id and posNr are both 1, so the single line's LineID is "1" unless its
    // further data give a number.
    p.id = p.posNr = 1;
    p.menge = 2;
    // netto equals menge × einzelpreis (2 × 50 = 100), so the summation cases expect
    // LineTotalAmount 100.00 and 19 % tax of 19.00.
    p.netto = 100;
    p.einzelpreis = 50;
    p.steuersatz = 19;
    b.positionen.push_back(p);
    // One further-data entry for the one position; cases that add positions resize this vector to
    // match before they set line-level extras.
    b.zusatz.zeilen.resize(1);
    return b;
}

// The element at the n-th opening of the name, from the start of its line to
// the end of the line of its closing tag; empty when there is no such element.
std::string element(const std::string& xml, std::string_view name, std::size_t n = 0) {
    // The opening text is built without '>' so that openings carrying attributes, such as
    // schemeID, also match.
    const std::string auf = "<" + std::string(name);
    const std::string zu = "</" + std::string(name) + ">";
    std::size_t pos = 0;
    for (std::size_t i = 0;; ++i) {
        pos = xml.find(auf, pos);
        // A match counts only when '>' or a space follows the name. Searching
        // "rsm:ExchangedDocument" therefore skips "<rsm:ExchangedDocumentContext>", which comes
        // first in the document.
        while (pos != std::string::npos && xml[pos + auf.size()] != '>' && xml[pos + auf.size()] != ' ')
            pos = xml.find(auf, pos + 1);
        // Fewer than n+1 openings: the caller gets an empty string and can compare with "" or stop
        // a loop.
        if (pos == std::string::npos) return {};
        if (i == n) break;
        // Skipping past this opening makes the next find land on a later one, so i counts only
        // real matches.
        pos += auf.size();
    }
    // When the opening sits on the first line, rfind gives npos and npos + 1 wraps to 0. Taking
    // the whole line keeps the indentation, so expected texts fix the nesting depth.
    const std::size_t anfang = xml.rfind('\n', pos) + 1;
    // The first closing tag after the opening ends the element; the returned text runs through the
    // newline that follows it.
    const std::size_t schluss = xml.find(zu, pos);
    if (schluss == std::string::npos) return {};
    return xml.substr(anfang, xml.find('\n', schluss) + 1 - anfang);
}

// Counts non-overlapping occurrences, resuming each search just past the previous match; used to
// check that exactly one tax registration is written.
std::size_t anzahl(const std::string& text, std::string_view teil) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + teil.size())) ++n;
    return n;
}

bool enthaelt(const std::string& text, std::string_view teil) { return text.find(teil) != std::string::npos; }

// ---- number texts -------------------------------------------------------------------

TEST(CiiZahlen, BetragUndPreisText) {
    // Each case gives one input value with its expected two-place amount text and four-place price
    // text.
    struct Fall {
        double wert;
        const char* betrag;
        const char* preis;
    };
    // 1.005 and 2.675 are stored just below the half, yet 1.01 and 2.68 are expected, so plain
    // binary rounding would fail here. -0.004 gives "0.00" but "-0.0040", since it survives at
    // four places. 0.00005 rounds up to 0.0001, and 9.99996 carries into 10.00 and 10.0000. NaN
    // and infinity both print as zero.
    const Fall faelle[] = {
        {0, "0.00", "0.0000"},
        {1190, "1190.00", "1190.0000"},
        {-5.5, "-5.50", "-5.5000"},
        {1.005, "1.01", "1.0050"},         // the double lies just below the tie
        {2.675, "2.68", "2.6750"},
        {-0.004, "0.00", "-0.0040"},       // no negative zero
        {-0.00004, "0.00", "0.0000"},
        {0.00004, "0.00", "0.0000"},
        {0.00005, "0.00", "0.0001"},
        {12.34567, "12.35", "12.3457"},
        {9.99996, "10.00", "10.0000"},
        {1e15, "1000000000000000.00", "1000000000000000.0000"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00", "0.0000"},
        {std::numeric_limits<double>::infinity(), "0.00", "0.0000"},
    };
    // Both texts are checked for every value, and the value is streamed after each check so a
    // failure names the input.
    for (const auto& f : faelle) {
        EXPECT_EQ(betragXml(f.wert), f.betrag) << f.wert;
        EXPECT_EQ(preisXml(f.wert), f.preis) << f.wert;
    }
}

// ---- pieces -------------------------------------------------------------------------------

TEST(CiiBausteine, KennungDatumUndAdresse) {
    // idMitSchema returns the inside of an opening tag: the bare name for an empty scheme, else
    // the name with a schemeID attribute.
    EXPECT_EQ(idMitSchema(""), "ram:ID");
    EXPECT_EQ(idMitSchema("0088"), "ram:ID schemeID=\"0088\"");
    // A quote and an ampersand in the scheme are escaped as &quot; and &amp; inside the attribute
    // value.
    EXPECT_EQ(idMitSchema("a\"&b"), "ram:ID schemeID=\"a&quot;&amp;b\"");

    // The Builder nests elements with oeffne and schliesse and indents two spaces per level.
    // dokument() puts the XML declaration in front, as the expected text shows.
    MVXRechnung::Builder b;
    b.oeffne("x");
    // Three identifier cases. A scheme without a value writes nothing at all, a value without a
    // scheme becomes ram:ID, and a value with a scheme becomes ram:GlobalID carrying the scheme.
    schreibeKennung(b, "", "0088");
    schreibeKennung(b, "K-1", "");
    schreibeKennung(b, "4000001000005", "0088");
    // Three date cases. nullopt writes nothing, and so does the impossible date 31.02.2025.
    // "5.1.2025" is padded to 20250105 in format 102, which is why only ram:C appears in the
    // output.
    schreibeDatum(b, "ram:A", std::nullopt);
    schreibeDatum(b, "ram:B", std::string("31.02.2025"));
    schreibeDatum(b, "ram:C", std::string("5.1.2025"));
    // Only postcode, line two and region are set. The expected address has just those fields, in
    // the order postcode, line two, country, subdivision; empty fields are omitted.
    Zusatz::Partei p;
    p.plz = "20457";
    p.zeile2 = "Tor 4";
    p.region = "HH";
    // The partei sets no country, so the "DE" passed here is what appears as CountryID.
    schreibeParteiAdresse(b, p, "DE");
    Kaeufer k;
    k.ort = "Paris";
    // A country given as the full German name "Frankreich" is expected as the code FR.
    k.land = "Frankreich";
    schreibeAdresse(b, k);
    b.schliesse();
    EXPECT_EQ(b.dokument(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<x>\n"
              "  <ram:ID>K-1</ram:ID>\n"
              "  <ram:GlobalID schemeID=\"0088\">4000001000005</ram:GlobalID>\n"
              "  <ram:C>\n"
              "    <udt:DateTimeString format=\"102\">20250105</udt:DateTimeString>\n"
              "  </ram:C>\n"
              "  <ram:PostalTradeAddress>\n"
              "    <ram:PostcodeCode>20457</ram:PostcodeCode>\n"
              "    <ram:LineTwo>Tor 4</ram:LineTwo>\n"
              "    <ram:CountryID>DE</ram:CountryID>\n"
              "    <ram:CountrySubDivisionName>HH</ram:CountrySubDivisionName>\n"
              "  </ram:PostalTradeAddress>\n"
              "  <ram:PostalTradeAddress>\n"
              "    <ram:CityName>Paris</ram:CityName>\n"
              "    <ram:CountryID>FR</ram:CountryID>\n"
              "  </ram:PostalTradeAddress>\n"
              "</x>\n");
}

TEST(CiiPartei, ReihenfolgeDerTeile) {
    // ParteiDaten combines the flat party fields with the nested partei, which carries the
    // identifiers, register number, third address line and electronic address.
    ParteiDaten d;
    d.name = "Muster & Söhne GmbH";
    d.beschreibung = "Amtsgericht Berlin HRB 1";
    d.kontaktName = "Frau Muster";
    d.telefon = "030 1";
    d.email = "info@muster.example";
    d.plz = "10115";
    d.strasse = "Hauptstraße 1";
    d.ort = "Berlin";
    d.land = "DE";
    d.steuerSchema = "VA";
    // The leading space and trailing tab are trimmed: the expected registration holds DE136695976
    // alone.
    d.steuerId = " DE136695976\t";
    d.steuernummer = "12/345/67890";
    // zusatzId comes out as the first ram:ID, ahead of the unschemed further identifiers.
    d.zusatzId = "LIEF-1";
    // Identifiers without a scheme come first, whatever their order in the input.
    d.partei.kennung = "4000001000005";
    d.partei.kennungSchema = "0088";
    // K-1 and K-2 become ram:ID after LIEF-1, keeping their relative order. 987 follows the main
    // kennung as a GlobalID. The entry with a scheme but no value is dropped.
    d.partei.weitereKennungen = {{"K-1", ""}, {"987", "0060"}, {"", "0088"}, {"K-2", ""}};
    d.partei.registernummer = "HRB 1";
    d.partei.handelsname = "Muster";
    d.partei.zeile3 = "3. Stock";
    d.partei.elektronischeAdresse = "0204:991-1234512345-06";
    d.partei.elektronischeAdresseSchema = "0204";

    MVXRechnung::Builder b;
    schreibePartei(b, "ram:SellerTradeParty", d);
    // The whole party is compared, so this text fixes the element order. That order is
    // identifiers, global identifiers, name with "&" escaped, description, legal organization,
    // contact, address, electronic address, then the VA and FC registrations.
    EXPECT_EQ(b.dokument(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ram:SellerTradeParty>\n"
              "  <ram:ID>LIEF-1</ram:ID>\n"
              "  <ram:ID>K-1</ram:ID>\n"
              "  <ram:ID>K-2</ram:ID>\n"
              "  <ram:GlobalID schemeID=\"0088\">4000001000005</ram:GlobalID>\n"
              "  <ram:GlobalID schemeID=\"0060\">987</ram:GlobalID>\n"
              "  <ram:Name>Muster &amp; Söhne GmbH</ram:Name>\n"
              "  <ram:Description>Amtsgericht Berlin HRB 1</ram:Description>\n"
              "  <ram:SpecifiedLegalOrganization>\n"
              "    <ram:ID>HRB 1</ram:ID>\n"
              "    <ram:TradingBusinessName>Muster</ram:TradingBusinessName>\n"
              "  </ram:SpecifiedLegalOrganization>\n"
              "  <ram:DefinedTradeContact>\n"
              "    <ram:PersonName>Frau Muster</ram:PersonName>\n"
              "    <ram:TelephoneUniversalCommunication>\n"
              "      <ram:CompleteNumber>030 1</ram:CompleteNumber>\n"
              "    </ram:TelephoneUniversalCommunication>\n"
              "    <ram:EmailURIUniversalCommunication>\n"
              "      <ram:URIID>info@muster.example</ram:URIID>\n"
              "    </ram:EmailURIUniversalCommunication>\n"
              "  </ram:DefinedTradeContact>\n"
              "  <ram:PostalTradeAddress>\n"
              "    <ram:PostcodeCode>10115</ram:PostcodeCode>\n"
              "    <ram:LineOne>Hauptstraße 1</ram:LineOne>\n"
              "    <ram:LineThree>3. Stock</ram:LineThree>\n"
              "    <ram:CityName>Berlin</ram:CityName>\n"
              "    <ram:CountryID>DE</ram:CountryID>\n"
              "  </ram:PostalTradeAddress>\n"
              "  <ram:URIUniversalCommunication>\n"
              "    <ram:URIID schemeID=\"0204\">0204:991-1234512345-06</ram:URIID>\n"
              "  </ram:URIUniversalCommunication>\n"
              "  <ram:SpecifiedTaxRegistration>\n"
              "    <ram:ID schemeID=\"VA\">DE136695976</ram:ID>\n"
              "  </ram:SpecifiedTaxRegistration>\n"
              "  <ram:SpecifiedTaxRegistration>\n"
              "    <ram:ID schemeID=\"FC\">12/345/67890</ram:ID>\n"
              "  </ram:SpecifiedTaxRegistration>\n"
              "</ram:SellerTradeParty>\n");
}

TEST(CiiPartei, ElektronischeAdresseUndKontakt) {
    struct Fall {
        const char* adresse;
        const char* schema;
        const char* email;
        const char* erwartet;  // the electronic address element, or empty for none
    };
    // Case by case: an address without a scheme gets scheme EM. With no address, the contact email
    // is used, also with EM. An explicit address and scheme win over the email. A scheme with no
    // address writes no element at all.
    const Fall faelle[] = {
        {"info@a.example", "", "", "<ram:URIID schemeID=\"EM\">info@a.example</ram:URIID>"},
        {"", "", "post@b.example", "<ram:URIID schemeID=\"EM\">post@b.example</ram:URIID>"},
        {"9930:x", "9930", "post@b.example", "<ram:URIID schemeID=\"9930\">9930:x</ram:URIID>"},
        {"", "0204", "", ""},
    };
    for (const auto& f : faelle) {
        ParteiDaten d;
        d.partei.elektronischeAdresse = f.adresse;
        d.partei.elektronischeAdresseSchema = f.schema;
        d.email = f.email;
        // A tax identifier of only blanks counts as empty, so no SpecifiedTaxRegistration may
        // appear in any case.
        d.steuerId = " \t ";  // blank: no registration
        MVXRechnung::Builder b;
        schreibePartei(b, "p", d);
        const std::string xml = b.dokument();
        // The content is checked only when an element is expected; *f.erwartet is the first
        // character, so an empty C string means none.
        if (*f.erwartet) {
            EXPECT_TRUE(enthaelt(element(xml, "ram:URIUniversalCommunication"), f.erwartet)) << xml;
        }
        // Presence must match exactly: an element written for the last case, or missing in the
        // others, fails here.
        EXPECT_EQ(enthaelt(xml, "<ram:URIUniversalCommunication>"), *f.erwartet != '\0') << xml;
        // The contact exists only with something in it.
        EXPECT_EQ(enthaelt(xml, "<ram:DefinedTradeContact>"), *f.email != '\0') << xml;
        EXPECT_FALSE(enthaelt(xml, "SpecifiedTaxRegistration")) << xml;
        // The address is always there, even empty.
        EXPECT_TRUE(enthaelt(xml, "  <ram:PostalTradeAddress>\n  </ram:PostalTradeAddress>\n")) << xml;
    }
}

// ---- payment terms ---------------------------------------------------------------------

TEST(CiiZahlungsbedingungen, SkontoZeile) {
    struct Fall {
        const char* text;
        double prozent;
        double tage;
        const char* erwartet;
    };
    // Case by case: a code line is appended after the text, or stands alone for empty text. A
    // complete code line already present is trimmed and kept. A stray '#' outside a code line is
    // removed, and "###" leaves nothing. When a percentage is set, an existing 7-day line stays
    // and a 14-day line is added. A code line followed by text is kept verbatim, with no newline
    // added. Blank lines inside the text survive.
    const Fall faelle[] = {
        {"Zahlbar innerhalb von 30 Tagen.", 2, 10, "Zahlbar innerhalb von 30 Tagen.\n#SKONTO#TAGE=10#PROZENT=2.00#\n"},
        {"", 3, 14, "#SKONTO#TAGE=14#PROZENT=3.00#\n"},
        {"#SKONTO#TAGE=14#PROZENT=3.00#", 0, 0, "#SKONTO#TAGE=14#PROZENT=3.00#\n"},
        {"  #SKONTO#TAGE=14#PROZENT=3.00# \n", 0, 0, "#SKONTO#TAGE=14#PROZENT=3.00#\n"},
        {"Rabatt #1 und # 2", 0, 0, "Rabatt 1 und  2"},
        {"Netto 30 Tage\n#SKONTO#TAGE=7#PROZENT=3.00#", 2, 14,
         "Netto 30 Tage\n#SKONTO#TAGE=7#PROZENT=3.00#\n#SKONTO#TAGE=14#PROZENT=2.00#\n"},
        {"#SKONTO#TAGE=7#PROZENT=3.00#\nDanach netto.", 0, 0, "#SKONTO#TAGE=7#PROZENT=3.00#\nDanach netto."},
        {"###", 0, 0, ""},
        {"Erste\n\nDritte", 0, 0, "Erste\n\nDritte"},
        {"Text", 1.005, 9.99, "Text\n#SKONTO#TAGE=9#PROZENT=1.01#\n"},  // days cut, percentage rounded
        {"Text", 2, 0.5, "Text"},                                         // less than one day
        {"Text", 0, 10, "Text"},
        {"Text", 2, std::numeric_limits<double>::quiet_NaN(), "Text"},
        {"Text", 2, 1e300, "Text\n#SKONTO#TAGE=9223372036854775807#PROZENT=2.00#\n"},
    };
    // Each case starts fresh from grundBeleg, so the text of one case never carries into the next.
    for (const auto& f : faelle) {
        Beleg b = grundBeleg();
        b.rechnung.zahlungsbedingungen = f.text;
        b.rechnung.skontoProzent = f.prozent;
        b.rechnung.skontoTage = f.tage;
        EXPECT_EQ(zahlungsbedingungenFuerCii(b), f.erwartet) << f.text;
    }
    // A line that is a complete code line loses only its surrounding whitespace.
    EXPECT_EQ(bereinigeZahlungsbedingung("\t#SKONTO#TAGE=1#PROZENT=1.00#  "), "#SKONTO#TAGE=1#PROZENT=1.00#");
    // An incomplete code line is not a code line. Its '#' characters are removed, and the
    // surrounding spaces stay.
    EXPECT_EQ(bereinigeZahlungsbedingung(" #SKONTO#TAGE=1 "), " SKONTOTAGE=1 ");
}

// ---- the document ------------------------------------------------------------------------

TEST(CiiDokument, KontextTypUndNummer) {
    // Without the xrechnung flag the context holds only the guideline parameter with the plain EN
    // 16931 identifier.
    Beleg b = grundBeleg();
    std::string xml = schreibeCii(b);
    EXPECT_EQ(element(xml, "rsm:ExchangedDocumentContext"),
              "  <rsm:ExchangedDocumentContext>\n"
              "    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
              "      <ram:ID>urn:cen.eu:en16931:2017</ram:ID>\n"
              "    </ram:GuidelineSpecifiedDocumentContextParameter>\n"
              "  </rsm:ExchangedDocumentContext>\n");
    // With xrechnung set, a business process parameter comes first, and the guideline identifier
    // gains the compliance suffix.
    b.xrechnung = true;
    xml = schreibeCii(b);
    EXPECT_EQ(element(xml, "rsm:ExchangedDocumentContext"),
              "  <rsm:ExchangedDocumentContext>\n"
              "    <ram:BusinessProcessSpecifiedDocumentContextParameter>\n"
              "      <ram:ID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</ram:ID>\n"
              "    </ram:BusinessProcessSpecifiedDocumentContextParameter>\n"
              "    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
              "      <ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID>\n"
              "    </ram:GuidelineSpecifiedDocumentContextParameter>\n"
              "  </rsm:ExchangedDocumentContext>\n");

    struct Typ {
        std::int32_t code;
        const char* text;
    };
    // 380, 381, 384, 326 and 877 pass through unchanged, while 383 and 0 are written as 380.
    // Requiring IssueDateTime right after the code pins the match to the header's TypeCode, not a
    // tax or payment TypeCode.
    for (const Typ t : {Typ{380, "380"}, Typ{381, "381"}, Typ{384, "384"}, Typ{326, "326"}, Typ{877, "877"},
                        Typ{383, "380"}, Typ{0, "380"}}) {
        Beleg c = grundBeleg();
        c.rechnung.typCode = t.code;
        EXPECT_TRUE(enthaelt(schreibeCii(c), std::string("<ram:TypeCode>") + t.text + "</ram:TypeCode>\n    <ram:IssueDateTime>"))
            << t.code;
    }

    // Without a number text the decimal number stands in; without either the
    // header has no identifier, but is still there.
    Beleg c = grundBeleg();
    // With the number text cleared, the decimal number 42 becomes the header ID.
    c.zusatz.nummer.clear();
    c.rechnung.nummer = 42;
    EXPECT_TRUE(enthaelt(schreibeCii(c), "  <rsm:ExchangedDocument>\n    <ram:ID>42</ram:ID>\n"));
    // A number of 0 counts as no number: the header starts directly with TypeCode, and no
    // PaymentReference is written either.
    c.rechnung.nummer = 0;
    xml = schreibeCii(c);
    EXPECT_TRUE(enthaelt(xml, "  <rsm:ExchangedDocument>\n    <ram:TypeCode>380</ram:TypeCode>\n")) << xml;
    EXPECT_FALSE(enthaelt(xml, "<ram:PaymentReference>")) << xml;
}

TEST(CiiDokument, Hinweise) {
    Beleg b = grundBeleg();
    // A subject of only whitespace writes no note. The free text note, escaped as "Danke &amp;
    // Gruß", comes before the further notes.
    b.rechnung.betreff = " \n ";
    b.rechnung.text = "Danke & Gruß";
    // The first note carries a subject code. The second, with neither content nor code, still
    // produces an empty IncludedNote, as the expected text shows.
    b.zusatz.hinweise = {{"Lieferung frei Haus", "AAI"}, {"", ""}};
    // The name check in element() is what keeps this from returning the ExchangedDocumentContext
    // block.
    EXPECT_EQ(element(schreibeCii(b), "rsm:ExchangedDocument"),
              "  <rsm:ExchangedDocument>\n"
              "    <ram:ID>R-1</ram:ID>\n"
              "    <ram:TypeCode>380</ram:TypeCode>\n"
              "    <ram:IssueDateTime>\n"
              "      <udt:DateTimeString format=\"102\">20250314</udt:DateTimeString>\n"
              "    </ram:IssueDateTime>\n"
              "    <ram:IncludedNote>\n"
              "      <ram:Content>Danke &amp; Gruß</ram:Content>\n"
              "    </ram:IncludedNote>\n"
              "    <ram:IncludedNote>\n"
              "      <ram:Content>Lieferung frei Haus</ram:Content>\n"
              "      <ram:SubjectCode>AAI</ram:SubjectCode>\n"
              "    </ram:IncludedNote>\n"
              "    <ram:IncludedNote>\n"
              "    </ram:IncludedNote>\n"
              "  </rsm:ExchangedDocument>\n");
}

TEST(CiiDokument, SteuerregistrierungDesVerkaeufers) {
    struct Fall {
        const char* name;
        const char* steuerId;
        const char* kennung;
        const char* kategorie;  // of the line, empty for none
        const char* ids;        // the seller's ram:ID values, joined with "|"
        const char* registrierung;  // "scheme:value" of the first tax registration, or empty
    };
    // Case by case: a prefixed VAT identifier is registered as VA and gives no ram:ID. A
    // slash-separated number is both an ID and an FC registration. With category O on the line,
    // the VAT identifier becomes an ID and is not registered. An own kennung replaces the
    // identifier as the ID, without changing which registration is written.
    const Fall faelle[] = {
        {"USt-IdNr.", "DE136695976", "", "", "", "VA:DE136695976"},
        {"Steuernummer", "12/345/67890", "", "", "12/345/67890", "FC:12/345/67890"},
        {"nicht steuerbar", "DE136695976", "", "O", "DE136695976", ""},
        {"nicht steuerbar, Steuernummer", "12/345/67890", "", "O", "12/345/67890", "FC:12/345/67890"},
        {"eigene Kennung", "DE136695976", "L-7", "", "L-7", "VA:DE136695976"},
        {"eigene Kennung, nicht steuerbar", "DE136695976", "L-7", "O", "L-7", ""},
        {"eigene Kennung, Steuernummer", "12/345/67890", "L-7", "O", "L-7", "FC:12/345/67890"},
    };
    for (const auto& f : faelle) {
        Beleg b = grundBeleg();
        b.settings.steuerId = f.steuerId;
        b.zusatz.verkaeufer.kennung = f.kennung;
        // Any category is set together with rate 0 on the one line. The registration therefore
        // depends on the category, not on a leftover 19 %.
        if (*f.kategorie) {
            b.positionen[0].kategorie = f.kategorie;
            b.positionen[0].steuersatz = 0;
        }
        const std::string partei = element(schreibeCii(b), "ram:SellerTradeParty");
        std::string ids;
        // Collects the unschemed IDs in document order. The loop stops at the first missing ID or
        // the first one with a scheme, which also covers the IDs inside tax registrations.
        for (std::size_t i = 0;; ++i) {
            const std::string id = element(partei, "ram:ID", i);
            if (id.empty() || enthaelt(id, "schemeID")) break;
            // The value is the text between the first '>' of the opening tag and the next '<'.
            const auto auf = id.find('>') + 1;
            if (!ids.empty()) ids += "|";
            ids += id.substr(auf, id.find('<', auf) - auf);
        }
        EXPECT_EQ(ids, f.ids) << f.name << "\n" << partei;
        const std::string reg = element(partei, "ram:SpecifiedTaxRegistration");
        if (*f.registrierung == '\0') {
            EXPECT_EQ(reg, "") << f.name;
        } else {
            const std::string r(f.registrierung);
            // "VA:DE136695976" splits at the first colon into scheme "VA" and value "DE136695976";
            // none of the values contain a colon.
            const std::string schema = r.substr(0, r.find(':'));
            const std::string wert = r.substr(r.find(':') + 1);
            EXPECT_TRUE(enthaelt(reg, "<ram:ID schemeID=\"" + schema + "\">" + wert + "</ram:ID>")) << f.name << "\n" << reg;
            // At most one registration is expected, so a second one written alongside the first
            // fails here.
            EXPECT_EQ(anzahl(partei, "<ram:SpecifiedTaxRegistration>"), 1u) << f.name;
        }
    }
}

TEST(CiiDokument, KaeuferUndKaeuferreferenz) {
    struct Fall {
        const char* name;
        const char* land;
        const char* kategorie;
        bool ustIdGeschrieben;
    };
    // The buyer's VAT identifier is written for the AT buyer, and for a DE buyer with category AE
    // or K. It is not written for a plain DE buyer, for country text "Schweiz", or for an AT buyer
    // under category O.
    const Fall faelle[] = {
        {"Österreich", "AT", "", true},
        {"Deutschland", "DE", "", false},
        {"Schweiz", "Schweiz", "", false},
        {"Deutschland, Reverse Charge", "DE", "AE", true},
        {"Deutschland, innergemeinschaftlich", "DE", "K", true},
        {"Österreich, nicht steuerbar", "AT", "O", false},
    };
    for (const auto& f : faelle) {
        Beleg b = grundBeleg();
        b.kaeufer.land = f.land;
        b.kaeufer.ustId = "ATU12345678";
        if (*f.kategorie) {
            b.positionen[0].kategorie = f.kategorie;
            b.positionen[0].steuersatz = 0;
        }
        // The identifier is looked up only inside the buyer party, so the BuyerReference holding
        // the same value does not count.
        const std::string xml = schreibeCii(b);
        EXPECT_EQ(enthaelt(element(xml, "ram:BuyerTradeParty"), "<ram:ID schemeID=\"VA\">ATU12345678</ram:ID>"),
                  f.ustIdGeschrieben)
            << f.name;
        // Without a buyer reference the VAT identifier serves.
        EXPECT_TRUE(enthaelt(xml, "<ram:BuyerReference>ATU12345678</ram:BuyerReference>")) << f.name;
    }

    Beleg b = grundBeleg();
    // The customer number is trimmed and then used as BuyerReference, ahead of the VAT identifier.
    b.kaeufer.kundennummer = " K-4711 ";
    EXPECT_TRUE(enthaelt(schreibeCii(b), "<ram:BuyerReference>K-4711</ram:BuyerReference>"));
    // An explicit buyer reference takes precedence over both the customer number and the VAT
    // identifier.
    b.zusatz.kaeuferreferenz = "04011000-12345-03";
    b.kaeufer.ustId = "ATU12345678";
    EXPECT_TRUE(enthaelt(schreibeCii(b), "<ram:BuyerReference>04011000-12345-03</ram:BuyerReference>"));
    // The contact person names the buyer only when there is no name.
    b.kaeufer.ansprechpartner = " Erika Beispiel ";
    // With a real name present, the trimmed contact person goes into the contact as PersonName,
    // and the name stays.
    const std::string kaeufer = element(schreibeCii(b), "ram:BuyerTradeParty");
    EXPECT_TRUE(enthaelt(kaeufer, "<ram:Name>Beispiel AG</ram:Name>")) << kaeufer;
    EXPECT_TRUE(enthaelt(kaeufer, "<ram:PersonName>Erika Beispiel</ram:PersonName>")) << kaeufer;
    // A name of only a tab counts as empty, so the contact person moves up to ram:Name.
    b.kaeufer.name = "\t";
    EXPECT_TRUE(enthaelt(schreibeCii(b), "<ram:Name>Erika Beispiel</ram:Name>"));
}

TEST(CiiDokument, Lieferanschrift) {
    // An intra-community supply needs a delivery country: the buyer's address
    // stands in when the delivery party has none.
    Beleg b = grundBeleg();
    // Category K at rate 0 with a French buyer and no delivery party. The ShipTo block is built
    // from the buyer's postcode, street, city and country.
    b.positionen[0].kategorie = "K";
    b.positionen[0].steuersatz = 0;
    b.kaeufer.land = "FR";
    EXPECT_EQ(element(schreibeCii(b), "ram:ShipToTradeParty"),
              "      <ram:ShipToTradeParty>\n"
              "        <ram:PostalTradeAddress>\n"
              "          <ram:PostcodeCode>80331</ram:PostcodeCode>\n"
              "          <ram:LineOne>Nebenweg 2</ram:LineOne>\n"
              "          <ram:CityName>München</ram:CityName>\n"
              "          <ram:CountryID>FR</ram:CountryID>\n"
              "        </ram:PostalTradeAddress>\n"
              "      </ram:ShipToTradeParty>\n");

    // A delivery party with only a name adds its name before the address, and the address still
    // comes from the buyer.
    b.zusatz.lieferung = Zusatz::Partei{};
    b.zusatz.lieferung->name = "Lager Süd";
    std::string ship = element(schreibeCii(b), "ram:ShipToTradeParty");
    EXPECT_TRUE(enthaelt(ship, "        <ram:Name>Lager Süd</ram:Name>\n        <ram:PostalTradeAddress>\n")) << ship;
    EXPECT_TRUE(enthaelt(ship, "<ram:CityName>München</ram:CityName>")) << ship;

    // Its own address, in the buyer's country when it names none.
    b.zusatz.lieferung->ort = "Lyon";
    b.zusatz.lieferung->kennung = "L-1";
    // Once the delivery party has a city of its own, its address replaces the buyer's entirely, so
    // there is no postcode or street. The country still comes from the buyer (FR), and the kennung
    // is written first as ram:ID.
    ship = element(schreibeCii(b), "ram:ShipToTradeParty");
    EXPECT_EQ(ship,
              "      <ram:ShipToTradeParty>\n"
              "        <ram:ID>L-1</ram:ID>\n"
              "        <ram:Name>Lager Süd</ram:Name>\n"
              "        <ram:PostalTradeAddress>\n"
              "          <ram:CityName>Lyon</ram:CityName>\n"
              "          <ram:CountryID>FR</ram:CountryID>\n"
              "        </ram:PostalTradeAddress>\n"
              "      </ram:ShipToTradeParty>\n");

    // A domestic invoice: a delivery party with only a name has no address,
    // and an empty one none at all.
    Beleg c = grundBeleg();
    // Domestic invoice, category S: an entirely empty delivery party writes no ShipTo element at
    // all.
    c.zusatz.lieferung = Zusatz::Partei{};
    EXPECT_EQ(element(schreibeCii(c), "ram:ShipToTradeParty"), "");
    // With only a name, the element holds just the name and has no PostalTradeAddress.
    c.zusatz.lieferung->name = "Filiale";
    EXPECT_EQ(element(schreibeCii(c), "ram:ShipToTradeParty"),
              "      <ram:ShipToTradeParty>\n"
              "        <ram:Name>Filiale</ram:Name>\n"
              "      </ram:ShipToTradeParty>\n");

    // The service date is the delivery date, else the issue date.
    EXPECT_TRUE(enthaelt(element(schreibeCii(c), "ram:ActualDeliverySupplyChainEvent"), ">20250314<"));
    // Once a service date is set, it replaces the issue date 20250314 in the delivery event.
    c.rechnung.leistungsdatum = "10.03.2025";
    EXPECT_TRUE(enthaelt(element(schreibeCii(c), "ram:ActualDeliverySupplyChainEvent"), ">20250310<"));
}

// ---- lines ----------------------------------------------------------------------------------

TEST(CiiPositionen, VorzeichenMengeUndPreis) {
    struct Fall {
        const char* name;
        std::int32_t typ;
        double menge;
        double netto;
        double einzelpreis;
        const char* menge_;
        const char* preis;
        const char* summe;
    };
    // The credit note writes every figure unsigned. On an invoice, the quantity takes the sign of
    // the line total and the price stays positive. With a nonzero quantity the expected price
    // equals |netto / menge|, as in 37.03701 / 3 = 12.34567, written 12.3457. With quantity 0 the
    // unit price 7.5 appears instead.
    const Fall faelle[] = {
        {"Gutschrift ohne Vorzeichen", 381, -2, -100, 50, "2.00", "50.0000", "100.00"},
        {"Rechnung mit negativer Zeile", 380, 2, -100, -50, "-2.00", "50.0000", "-100.00"},
        {"Menge folgt der Summe", 380, -3, 30, -10, "3.00", "10.0000", "30.00"},
        {"Menge 0", 380, 0, 0, 7.5, "0.00", "7.5000", "0.00"},
        {"winziger Preis", 380, 1, 0.00004, 0, "1.00", "0.0000", "0.00"},
        {"vierstelliger Preis", 380, 3, 37.03701, 0, "3.00", "12.3457", "37.04"},
    };
    for (const auto& f : faelle) {
        Beleg b = grundBeleg();
        b.rechnung.typCode = f.typ;
        b.positionen[0].menge = f.menge;
        b.positionen[0].netto = f.netto;
        b.positionen[0].einzelpreis = f.einzelpreis;
        const std::string zeile = element(schreibeCii(b), "ram:IncludedSupplyChainTradeLineItem");
        // "Std" from grundBeleg is expected as unit code HUR in every case.
        EXPECT_TRUE(enthaelt(zeile, std::string("<ram:BilledQuantity unitCode=\"HUR\">") + f.menge_ + "</ram:BilledQuantity>"))
            << f.name << "\n" << zeile;
        // The exact indentation makes the ChargeAmount the first child of the net price, not the
        // gross price.
        EXPECT_TRUE(enthaelt(zeile, std::string("<ram:NetPriceProductTradePrice>\n          <ram:ChargeAmount>") +
                                        f.preis + "</ram:ChargeAmount>"))
            << f.name << "\n" << zeile;
        EXPECT_TRUE(enthaelt(zeile, std::string("<ram:LineTotalAmount>") + f.summe + "</ram:LineTotalAmount>"))
            << f.name << "\n" << zeile;
    }
}

TEST(CiiPositionen, PreiseMitNachlaessenUndListenpreis) {
    Beleg b = grundBeleg();
    Zusatz::Zeile& z = b.zusatz.zeilen[0];
    // 2 × 55.00 − 12.00 allowance + 2.00 charge = 100.00: net price 55.0000.
    z.nachlaesse = {Zusatz::Betrag{12, 110, 0, 0, "", "Rabatt", "95", false}};
    z.zuschlaege = {Zusatz::Betrag{2, 0, 0, 0, "", "Verpackung", "", false}};
    // Gross price 60 minus net price 55 gives the price-level allowance of 5.0000, written under
    // the gross price.
    z.listenpreis = 60;
    std::string zeile = element(schreibeCii(b), "ram:SpecifiedLineTradeAgreement");
    EXPECT_EQ(zeile,
              "      <ram:SpecifiedLineTradeAgreement>\n"
              "        <ram:GrossPriceProductTradePrice>\n"
              "          <ram:ChargeAmount>60.0000</ram:ChargeAmount>\n"
              "          <ram:AppliedTradeAllowanceCharge>\n"
              "            <ram:ChargeIndicator>\n"
              "              <udt:Indicator>false</udt:Indicator>\n"
              "            </ram:ChargeIndicator>\n"
              "            <ram:ActualAmount>5.0000</ram:ActualAmount>\n"
              "          </ram:AppliedTradeAllowanceCharge>\n"
              "        </ram:GrossPriceProductTradePrice>\n"
              "        <ram:NetPriceProductTradePrice>\n"
              "          <ram:ChargeAmount>55.0000</ram:ChargeAmount>\n"
              "        </ram:NetPriceProductTradePrice>\n"
              "      </ram:SpecifiedLineTradeAgreement>\n");
    // Charges first, then allowances, both with their own sign.
    const std::string abrechnung = element(schreibeCii(b), "ram:SpecifiedLineTradeSettlement");
    // Charges come before allowances in the line settlement even though the allowance was set
    // first.
    EXPECT_LT(abrechnung.find("<ram:Reason>Verpackung</ram:Reason>"), abrechnung.find("<ram:Reason>Rabatt</ram:Reason>"));
    EXPECT_TRUE(enthaelt(abrechnung,
                         "          <ram:BasisAmount>110.00</ram:BasisAmount>\n"
                         "          <ram:ActualAmount>12.00</ram:ActualAmount>\n"
                         "          <ram:ReasonCode>95</ram:ReasonCode>\n"))
        << abrechnung;

    // A price per base quantity, and the typed price text.
    Beleg c = grundBeleg();
    // With a price base quantity of 100, the unit price 50 becomes 50 × 100 = 5000.0000, followed
    // by BasisQuantity 100.00 in the line's unit.
    c.zusatz.zeilen[0].preisbasismenge = 100;
    EXPECT_TRUE(enthaelt(schreibeCii(c),
                         "          <ram:ChargeAmount>5000.0000</ram:ChargeAmount>\n"
                         "          <ram:BasisQuantity unitCode=\"HUR\">100.00</ram:BasisQuantity>\n"));
    // When a price text is supplied it is written verbatim, so "49.999" appears and not the
    // formatted 49.9990.
    c.zusatz.zeilen[0].nettopreis = 49.999;
    c.zusatz.zeilen[0].nettopreisText = "49.999";
    EXPECT_TRUE(enthaelt(schreibeCii(c), "<ram:ChargeAmount>49.999</ram:ChargeAmount>"));

    // A list price that differs from the net price by less than a cent has no allowance.
    Beleg d = grundBeleg();
    // 10 − 9.99996 = 0.00004, less than a cent, so the gross price 10.0000 is written without an
    // allowance.
    d.zusatz.zeilen[0].listenpreis = 10;
    d.zusatz.zeilen[0].nettopreis = 9.99996;
    const std::string preis = element(schreibeCii(d), "ram:GrossPriceProductTradePrice");
    EXPECT_TRUE(enthaelt(preis, "<ram:ChargeAmount>10.0000</ram:ChargeAmount>")) << preis;
    EXPECT_FALSE(enthaelt(preis, "AppliedTradeAllowanceCharge")) << preis;
    // A list price of 0 removes the gross price element entirely.
    d.zusatz.zeilen[0].listenpreis = 0;
    EXPECT_FALSE(enthaelt(schreibeCii(d), "GrossPriceProductTradePrice"));
}

TEST(CiiPositionen, KategorieUndSatz) {
    // Not subject to VAT: no rate on the line, a rate in the breakdown.
    Beleg b = grundBeleg();
    // Category O at rate 0. The line's tax (element 0) has no rate. The breakdown (element 1) adds
    // exemption code VATEX-EU-O and rate 0.00.
    b.positionen[0].kategorie = "O";
    b.positionen[0].steuersatz = 0;
    std::string xml = schreibeCii(b);
    EXPECT_EQ(element(xml, "ram:ApplicableTradeTax"),
              "        <ram:ApplicableTradeTax>\n"
              "          <ram:TypeCode>VAT</ram:TypeCode>\n"
              "          <ram:CategoryCode>O</ram:CategoryCode>\n"
              "        </ram:ApplicableTradeTax>\n");
    EXPECT_TRUE(enthaelt(element(xml, "ram:ApplicableTradeTax", 1),
                         "<ram:CategoryCode>O</ram:CategoryCode>\n"
                         "        <ram:ExemptionReasonCode>VATEX-EU-O</ram:ExemptionReasonCode>\n"
                         "        <ram:RateApplicablePercent>0.00</ram:RateApplicablePercent>\n"))
        << xml;

    // A small business writes 0 % everywhere, document allowances included.
    Beleg c = grundBeleg();
    // The small-business flag overrides the line's 19 %, writing category E at 0.00.
    c.settings.kleinunternehmer = true;
    // This document allowance states S and 19, yet its CategoryTradeTax is expected as E at 0.00.
    // The small-business exemption reason text also appears.
    c.zusatz.nachlaesse = {Zusatz::Betrag{10, 0, 0, 19, "S", "Rabatt", "", false}};
    xml = schreibeCii(c);
    EXPECT_TRUE(enthaelt(element(xml, "ram:ApplicableTradeTax"),
                         "<ram:CategoryCode>E</ram:CategoryCode>\n          <ram:RateApplicablePercent>0.00<"))
        << xml;
    EXPECT_TRUE(enthaelt(element(xml, "ram:CategoryTradeTax"),
                         "<ram:CategoryCode>E</ram:CategoryCode>\n          <ram:RateApplicablePercent>0.00<"))
        << xml;
    EXPECT_TRUE(enthaelt(xml, "<ram:ExemptionReason>Kleinunternehmer gemäß § 19 UStG</ram:ExemptionReason>"));

    // A rate rounds to two places on the line.
    Beleg d = grundBeleg();
    // 19.004 is written as 19.00 on the line.
    d.positionen[0].steuersatz = 19.004;
    EXPECT_TRUE(enthaelt(element(schreibeCii(d), "ram:ApplicableTradeTax"), ">19.00</ram:RateApplicablePercent>"));
}

TEST(CiiPositionen, ReihenfolgeUndEinheit) {
    Beleg b = grundBeleg();
    // A copy of the first position; the copies below change only id, posNr and unit.
    Posten p = b.positionen[0];
    p.id = 2;
    p.posNr = 0;  // sorts first
    p.einheit = "Kartons";
    b.positionen.push_back(p);
    p.id = 9;  // beyond the further data: an empty line
    p.posNr = 3;
    // An empty unit is expected as unit code LS on this third line.
    p.einheit = "";
    b.positionen.push_back(p);
    // Two further-data entries. The position with id 2 gets zeilen[1]'s number and unit code,
    // although it is written first, so the match follows id and not output order.
    b.zusatz.zeilen.resize(2);
    b.zusatz.zeilen[1].einheitCode = "XPP";
    b.zusatz.zeilen[1].nr = "A";
    const std::string xml = schreibeCii(b);
    // The lines come in posNr order: posNr 0, 1, 3. Without its own number a line's LineID is its
    // posNr, as for "1" and "3".
    EXPECT_TRUE(enthaelt(element(xml, "ram:IncludedSupplyChainTradeLineItem", 0), "<ram:LineID>A</ram:LineID>"));
    EXPECT_TRUE(enthaelt(element(xml, "ram:IncludedSupplyChainTradeLineItem", 0), "unitCode=\"XPP\""));
    EXPECT_TRUE(enthaelt(element(xml, "ram:IncludedSupplyChainTradeLineItem", 1), "<ram:LineID>1</ram:LineID>"));
    EXPECT_TRUE(enthaelt(element(xml, "ram:IncludedSupplyChainTradeLineItem", 1), "unitCode=\"HUR\""));
    EXPECT_TRUE(enthaelt(element(xml, "ram:IncludedSupplyChainTradeLineItem", 2), "<ram:LineID>3</ram:LineID>"));
    EXPECT_TRUE(enthaelt(element(xml, "ram:IncludedSupplyChainTradeLineItem", 2), "unitCode=\"LS\""));
}

// ---- settlement --------------------------------------------------------------------------------

TEST(CiiAbrechnung, KontoJeZahlungsart) {
    struct Fall {
        std::int32_t zahlungsart;
        bool konto;
    };
    // Only codes 58, 30 and 31 write the payee account and the BIC. Every other code here writes
    // neither.
    const Fall faelle[] = {{58, true}, {30, true}, {31, true}, {48, false}, {49, false},
                           {54, false}, {55, false}, {59, false}};
    for (const auto& f : faelle) {
        Beleg b = grundBeleg();
        b.zusatz.zahlungsart = f.zahlungsart;
        b.settings.iban = " DE89 3704\u00a00044 0532\t0130 00 ";
        b.settings.bic = "COBADEFFXXX";
        const std::string mittel = element(schreibeCii(b), "ram:SpecifiedTradeSettlementPaymentMeans");
        if (f.konto) {
            EXPECT_TRUE(enthaelt(mittel,
                                 "        <ram:PayeePartyCreditorFinancialAccount>\n"
                                 "          <ram:IBANID>DE89370400440532013000</ram:IBANID>\n"
                                 "          <ram:AccountName>Muster GmbH</ram:AccountName>\n"
                                 "        </ram:PayeePartyCreditorFinancialAccount>\n"
                                 "        <ram:PayeeSpecifiedCreditorFinancialInstitution>\n"
                                 "          <ram:BICID>COBADEFFXXX</ram:BICID>\n"))
                << f.zahlungsart << "\n" << mittel;
        } else {
            EXPECT_FALSE(enthaelt(mittel, "IBANID")) << f.zahlungsart;
            EXPECT_FALSE(enthaelt(mittel, "BICID")) << f.zahlungsart;
        }
        // The TypeCode is written as given for every code, with or without an account.
        EXPECT_TRUE(enthaelt(mittel, "<ram:TypeCode>" + std::to_string(f.zahlungsart) + "</ram:TypeCode>"));
    }
    // Without an IBAN no BIC either.
    Beleg b = grundBeleg();
    // An IBAN of only blanks suppresses the BIC too, although a BIC is set.
    b.settings.iban = " ";
    b.settings.bic = "COBADEFFXXX";
    EXPECT_FALSE(enthaelt(schreibeCii(b), "BICID"));
}

TEST(CiiAbrechnung, SummenMitNachlaessenUndRundung) {
    // The element name is kept in one place because every summation check searches for it.
    const std::string summen = "ram:SpecifiedTradeSettlementHeaderMonetarySummation";
    Beleg b = grundBeleg();
    // A rounding of 0.00005 is 0.00 at two places, so no RoundingAmount is written.
    b.zusatz.rundung = 0.00005;
    EXPECT_EQ(element(schreibeCii(b), summen),
              "      <ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n"
              "        <ram:LineTotalAmount>100.00</ram:LineTotalAmount>\n"
              "        <ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount>\n"
              "        <ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>\n"
              "        <ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>\n"
              "        <ram:DuePayableAmount>119.00</ram:DuePayableAmount>\n"
              "      </ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n");

    // Worked case: 100 − 10 + 5.50 = 95.50 basis, and 19 % of it, 18.145, gives tax 18.15. The
    // grand total 95.50 + 18.15 = 113.65 leaves rounding out. The due amount 113.65 − 50 prepaid +
    // 0.01 rounding = 63.66 includes it.
    b.zusatz.nachlaesse = {Zusatz::Betrag{10, 0, 0, 19, "", "Treue", "95", false}};
    b.zusatz.zuschlaege = {Zusatz::Betrag{5.5, 0, 0, 19, "", "Fracht", "FC", false}};
    b.zusatz.rundung = 0.01;
    b.zusatz.anzahlung = 50;
    EXPECT_EQ(element(schreibeCii(b), summen),
              "      <ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n"
              "        <ram:LineTotalAmount>100.00</ram:LineTotalAmount>\n"
              "        <ram:ChargeTotalAmount>5.50</ram:ChargeTotalAmount>\n"
              "        <ram:AllowanceTotalAmount>10.00</ram:AllowanceTotalAmount>\n"
              "        <ram:TaxBasisTotalAmount>95.50</ram:TaxBasisTotalAmount>\n"
              "        <ram:TaxTotalAmount currencyID=\"EUR\">18.15</ram:TaxTotalAmount>\n"
              "        <ram:RoundingAmount>0.01</ram:RoundingAmount>\n"
              "        <ram:GrandTotalAmount>113.65</ram:GrandTotalAmount>\n"
              "        <ram:TotalPrepaidAmount>50.00</ram:TotalPrepaidAmount>\n"
              "        <ram:DuePayableAmount>63.66</ram:DuePayableAmount>\n"
              "      </ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n");

    // An allowance of 0.00 with a reason is listed, so its total must be too:
    // the validators compare the total with the listed amounts.
    Beleg c = grundBeleg();
    // A zero allowance that has a reason is still listed with 0.00. AllowanceTotalAmount 0.00 must
    // then be written too, while ChargeTotalAmount stays absent.
    c.zusatz.nachlaesse = {Zusatz::Betrag{0, 0, 0, 19, "", "Gutschein", "", false}};
    const std::string xml = schreibeCii(c);
    EXPECT_TRUE(enthaelt(element(xml, "ram:SpecifiedTradeAllowanceCharge"), "<ram:ActualAmount>0.00</ram:ActualAmount>"));
    EXPECT_TRUE(enthaelt(element(xml, summen),
                         "        <ram:LineTotalAmount>100.00</ram:LineTotalAmount>\n"
                         "        <ram:AllowanceTotalAmount>0.00</ram:AllowanceTotalAmount>\n"
                         "        <ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount>\n"))
        << xml;
    EXPECT_FALSE(enthaelt(xml, "ChargeTotalAmount"));
}

TEST(CiiAbrechnung, GutschriftOhneVorzeichen) {
    Beleg b = grundBeleg();
    // A credit note with negative amount and quantity expects unsigned figures in both the tax
    // breakdown and the totals.
    b.rechnung.typCode = 381;
    b.positionen[0].netto = -100;
    b.positionen[0].menge = -2;
    b.zusatz.steuerwaehrung = "USD";
    // The tax in the tax currency is written unsigned, 20.50, as a second TaxTotalAmount marked
    // USD after the EUR one.
    b.zusatz.steuerInSteuerwaehrung = -20.5;
    const std::string xml = schreibeCii(b);
    // Element 1 is the breakdown, since element 0 belongs to the single line.
    EXPECT_TRUE(enthaelt(element(xml, "ram:ApplicableTradeTax", 1),
                         "<ram:CalculatedAmount>19.00</ram:CalculatedAmount>\n"
                         "        <ram:TypeCode>VAT</ram:TypeCode>\n"
                         "        <ram:BasisAmount>100.00</ram:BasisAmount>\n"))
        << xml;
    EXPECT_EQ(element(xml, "ram:SpecifiedTradeSettlementHeaderMonetarySummation"),
              "      <ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n"
              "        <ram:LineTotalAmount>100.00</ram:LineTotalAmount>\n"
              "        <ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount>\n"
              "        <ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>\n"
              "        <ram:TaxTotalAmount currencyID=\"USD\">20.50</ram:TaxTotalAmount>\n"
              "        <ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>\n"
              "        <ram:DuePayableAmount>119.00</ram:DuePayableAmount>\n"
              "      </ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n");
}

TEST(CiiAbrechnung, ZahlungsbedingungenUndFaelligkeit) {
    const std::string bedingungen = "ram:SpecifiedTradePaymentTerms";
    Beleg b = grundBeleg();
    // No discount is set, so the description is the terms text unchanged, followed by the due date
    // in format 102.
    b.rechnung.faellig = "28.03.2025";
    EXPECT_EQ(element(schreibeCii(b), bedingungen),
              "      <ram:SpecifiedTradePaymentTerms>\n"
              "        <ram:Description>Zahlbar sofort ohne Abzug.</ram:Description>\n"
              "        <ram:DueDateDateTime>\n"
              "          <udt:DateTimeString format=\"102\">20250328</udt:DateTimeString>\n"
              "        </ram:DueDateDateTime>\n"
              "      </ram:SpecifiedTradePaymentTerms>\n");
    // Without a due date the issue date is due.
    b.rechnung.faellig = " \t";
    // A blank due date falls back to the issue date.
    EXPECT_TRUE(enthaelt(element(schreibeCii(b), bedingungen), ">20250314<"));

    // A credit note has no due date, and no terms at all without text and mandate.
    Beleg c = grundBeleg();
    // A credit note ignores its due date. With an empty terms text and no mandate, no payment
    // terms element is written.
    c.rechnung.typCode = 381;
    c.rechnung.zahlungsbedingungen = "";
    c.rechnung.faellig = "28.03.2025";
    EXPECT_EQ(element(schreibeCii(c), bedingungen), "");
    // A mandate alone is enough to bring the terms element back, holding only the mandate
    // identifier.
    c.zusatz.mandat = "M-1";
    EXPECT_EQ(element(schreibeCii(c), bedingungen),
              "      <ram:SpecifiedTradePaymentTerms>\n"
              "        <ram:DirectDebitMandateID>M-1</ram:DirectDebitMandateID>\n"
              "      </ram:SpecifiedTradePaymentTerms>\n");
}

TEST(CiiAbrechnung, SteuerpunktUndBefreiung) {
    Beleg b = grundBeleg();
    // Three lines of 19 %, 7 % and exempt E, each with its own further-data entry (resized to 3
    // below).
    Posten p = b.positionen[0];
    p.id = p.posNr = 2;
    p.steuersatz = 7;
    b.positionen.push_back(p);
    p.id = p.posNr = 3;
    p.steuersatz = 0;
    p.kategorie = "E";
    b.positionen.push_back(p);
    b.zusatz.zeilen.resize(3);
    // The tax point date is expected only in the 19 % group, while the due date type code 5
    // appears in all three groups.
    b.zusatz.steuerpunktdatum = "31.03.2025";
    b.zusatz.steuerpunktCode = "5";
    // The reason and code are keyed by the category letter. They appear only in the E group, with
    // the reason before BasisAmount and the code after CategoryCode.
    b.zusatz.befreiungsgruende["E"] = "Heilbehandlung";
    b.zusatz.befreiungsCodes["E"] = "VATEX-EU-132-1C";
    const std::string xml = schreibeCii(b);
    // The breakdown is the fourth to sixth tax element, after the three lines'.
    const std::string g19 = element(xml, "ram:ApplicableTradeTax", 3);
    const std::string g7 = element(xml, "ram:ApplicableTradeTax", 4);
    const std::string gE = element(xml, "ram:ApplicableTradeTax", 5);
    EXPECT_TRUE(enthaelt(g19,
                         "        <ram:CategoryCode>S</ram:CategoryCode>\n"
                         "        <ram:TaxPointDate>\n"
                         "          <udt:DateString format=\"102\">20250331</udt:DateString>\n"
                         "        </ram:TaxPointDate>\n"
                         "        <ram:DueDateTypeCode>5</ram:DueDateTypeCode>\n"
                         "        <ram:RateApplicablePercent>19.00</ram:RateApplicablePercent>\n"))
        << g19;
    EXPECT_FALSE(enthaelt(g7, "TaxPointDate")) << g7;
    EXPECT_TRUE(enthaelt(g7, "<ram:DueDateTypeCode>5</ram:DueDateTypeCode>")) << g7;
    // The exempt group carries tax 0.00 on its basis of 100.00, with rate 0.00 last.
    EXPECT_EQ(gE,
              "      <ram:ApplicableTradeTax>\n"
              "        <ram:CalculatedAmount>0.00</ram:CalculatedAmount>\n"
              "        <ram:TypeCode>VAT</ram:TypeCode>\n"
              "        <ram:ExemptionReason>Heilbehandlung</ram:ExemptionReason>\n"
              "        <ram:BasisAmount>100.00</ram:BasisAmount>\n"
              "        <ram:CategoryCode>E</ram:CategoryCode>\n"
              "        <ram:ExemptionReasonCode>VATEX-EU-132-1C</ram:ExemptionReasonCode>\n"
              "        <ram:DueDateTypeCode>5</ram:DueDateTypeCode>\n"
              "        <ram:RateApplicablePercent>0.00</ram:RateApplicablePercent>\n"
              "      </ram:ApplicableTradeTax>\n");
}

TEST(CiiAbrechnung, Rechnungszeitraum) {
    Beleg b = grundBeleg();
    // A start date alone writes no billing period.
    b.rechnung.leistungsdatum = "01.03.2025";
    EXPECT_FALSE(enthaelt(schreibeCii(b), "BillingSpecifiedPeriod"));
    // With an end date the period is written, starting from the service date.
    b.rechnung.leistungsdatumBis = "31.03.2025";
    EXPECT_EQ(element(schreibeCii(b), "ram:BillingSpecifiedPeriod"),
              "      <ram:BillingSpecifiedPeriod>\n"
              "        <ram:StartDateTime>\n"
              "          <udt:DateTimeString format=\"102\">20250301</udt:DateTimeString>\n"
              "        </ram:StartDateTime>\n"
              "        <ram:EndDateTime>\n"
              "          <udt:DateTimeString format=\"102\">20250331</udt:DateTimeString>\n"
              "        </ram:EndDateTime>\n"
              "      </ram:BillingSpecifiedPeriod>\n");
    // leistungsdatumVon takes precedence over the service date as the period's start.
    b.zusatz.leistungsdatumVon = "02.03.2025";
    EXPECT_TRUE(enthaelt(element(schreibeCii(b), "ram:BillingSpecifiedPeriod"), ">20250302<"));
}

}  // namespace
}  // namespace velk
