// The CII reader over every CII example invoice, against the business terms
// that tools/referenz/cii_referenz.py read from the same files with lxml
// (tests/daten/leser/cii.tsv), and over small documents for the rules the
// examples do not exercise.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "leser.h"
#include "referenz_tabelle.h"

namespace velk {
namespace {

// Splits a table line at every tab and keeps empty fields, so "a\t\tb" gives three fields and a
// line without a tab gives one.
std::vector<std::string> spalten(const std::string& zeile) {
    std::vector<std::string> f;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t tab = zeile.find('\t', anfang);
        f.push_back(zeile.substr(anfang, tab == std::string::npos ? std::string::npos : tab - anfang));
        if (tab == std::string::npos) return f;
        anfang = tab + 1;
    }
}

// Reads the whole file as raw bytes. A file that cannot be opened gives empty bytes, which the
// caller asserts against.
Bytes leseDatei(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, start value all ones and final
// inversion, as in zlib. 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so
// the polynomial is applied without a branch.
std::uint32_t crc32(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Eight lower-case, zero-padded hex digits plus the terminator, the form of the checksum column in
// the table.
std::string hex8(std::uint32_t x) {
    char puffer[9];
    std::snprintf(puffer, sizeof puffer, "%08x", x);
    return puffer;
}

// A failed read becomes a non-fatal failure naming the error kind. An empty record is returned so
// the calling test goes on and reports its own mismatches.
MVERechnung liesOk(BytesView daten) {
    auto r = liesRechnung(daten);
    if (!std::holds_alternative<MVERechnung>(r)) {
        ADD_FAILURE() << "nicht gelesen, Art " << std::get<MVERechnungFehler>(r).art;
        return {};
    }
    return std::get<MVERechnung>(std::move(r));
}

MVERechnung liesText(const std::string& xml) { return liesOk(alsBytes(xml)); }

// Prints an optional number for failure messages, with the table's "-" for none.
std::string opt(const std::optional<double>& x) { return x ? std::to_string(*x) : "-"; }

// Each table line holds an example's file name, a record kind and its values. Lines are grouped
// per file with the name dropped, so index 0 of each row is the kind.
TEST(LeserCii, BeispieleWieUnabhaengigGelesen) {
    std::ifstream tab(std::string(VELK_QUELLE) + "/tests/daten/leser/cii.tsv", std::ios::binary);
    std::map<std::string, std::vector<std::vector<std::string>>> proDatei;
    std::string zeile;
    while (std::getline(tab, zeile)) {
        auto f = spalten(zeile);
        proDatei[f[0]].push_back(std::vector<std::string>(f.begin() + 1, f.end()));
    }
    // At least 30 files must be listed, so a missing or truncated table fails instead of passing
    // with nothing compared.
    ASSERT_GE(proDatei.size(), 30u);

    // Only these business terms are compared. A term the table lacks must also be absent from the
    // record.
    const std::set<std::string> geprueft = {"BT-1",   "BT-2",   "BT-3",   "BT-5",   "BT-24",  "BT-27",
                                            "BT-44",  "BT-106", "BT-107", "BT-108", "BT-109", "BT-110",
                                            "BT-111", "BT-112", "BT-113", "BT-114", "BT-115"};
    std::size_t anhaengeGeprueft = 0;
    for (const auto& [datei, zeilen] : proDatei) {
        SCOPED_TRACE(datei);
        const Bytes daten = leseDatei(std::string(VELK_TESTDATEN) + "/examples/" + datei);
        ASSERT_FALSE(daten.empty());
        const MVERechnung r = liesOk(daten);
        EXPECT_EQ(r.syntax, Syntax::cii);

        std::map<std::string, std::string> felder;
        std::vector<std::vector<std::string>> steuern, anhaenge;
        std::vector<std::string> netto;
        std::size_t anzahl = 0;
        // Row kinds: feld gives a key and value, and steuer gives a group with category, rate,
        // base and amount at indexes 2 to 5. zeilen gives the line count, zeile a line's net
        // amount at index 2, and anhang an attachment's size and checksum at indexes 2 and 3.
        for (const auto& z : zeilen) {
            if (z[0] == "feld") felder[z[1]] = z[2];
            if (z[0] == "steuer") steuern.push_back(z);
            if (z[0] == "zeilen") anzahl = std::stoul(z[1]);
            if (z[0] == "zeile") netto.push_back(z[2]);
            if (z[0] == "anhang") anhaenge.push_back(z);
        }
        for (const auto& key : geprueft) {
            const auto it = felder.find(key);
            EXPECT_EQ(r.feld(key), it == felder.end() ? std::nullopt : std::optional<std::string>(it->second)) << key;
        }
        ASSERT_EQ(r.steuern.size(), steuern.size());
        for (std::size_t i = 0; i < steuern.size(); ++i) {
            const auto& s = r.steuern[i];
            const auto& e = steuern[i];
            EXPECT_EQ(s.kategorie.value_or("-"), e[2]) << i;
            // Table numbers go through referenz::hexDouble and are compared with EXPECT_EQ, so
            // they must match exactly; "-" means none.
            const auto erwartet = [](const std::string& t) {
                return t == "-" ? std::optional<double>() : std::optional<double>(referenz::hexDouble(t));
            };
            EXPECT_EQ(s.satz, erwartet(e[3])) << i << " " << opt(s.satz);
            EXPECT_EQ(s.basis, erwartet(e[4])) << i << " " << opt(s.basis);
            EXPECT_EQ(s.betrag, erwartet(e[5])) << i << " " << opt(s.betrag);
        }
        // Both the stated line count and the number of zeile rows must equal the positions read,
        // so a dropped or extra line fails.
        ASSERT_EQ(r.positionen.size(), anzahl);
        ASSERT_EQ(netto.size(), anzahl);
        for (std::size_t i = 0; i < anzahl; ++i)
            EXPECT_EQ(r.positionen[i].feld("BT-131").value_or("-"), netto[i]) << "Position " << i + 1;

        // Attachments are matched by position. One whose size column is "-" carries no data in the
        // table and is skipped; the others must match in length and CRC-32.
        ASSERT_EQ(r.anhaenge.size(), anhaenge.size());
        for (std::size_t i = 0; i < anhaenge.size(); ++i) {
            const auto& a = r.anhaenge[i];
            if (anhaenge[i][2] == "-") continue;
            ASSERT_TRUE(a.daten) << i;
            EXPECT_EQ(std::to_string(a.daten->size()), anhaenge[i][2]);
            EXPECT_EQ(hex8(crc32(*a.daten)), anhaenge[i][3]);
            ++anhaengeGeprueft;
        }

        // Every example must pass the totals check. Each finding becomes a failure showing its
        // computed and stated figure.
        const auto abweichungen = pruefeLeseSummen(r);
        for (const auto& a : abweichungen) ADD_FAILURE() << a.regel << " soll " << a.soll << " ist " << a.ist;
    }
    // At least six attachments must actually be compared, so the "-" skip cannot empty the check.
    EXPECT_GE(anhaengeGeprueft, 6u);
}

// The attachment of an XRechnung example survives decoding and encoding byte
// for byte: encoding the decoded bytes gives the element's text without its
// line breaks.
TEST(LeserCii, AnhangUnveraendert) {
    const std::string pfad = std::string(VELK_TESTDATEN) + "/examples/xrechnung/01.02_comprehensive_test_uncefact.xml";
    const Bytes daten = leseDatei(pfad);
    const MVERechnung r = liesOk(daten);
    ASSERT_EQ(r.anhaenge.size(), 1u);
    ASSERT_TRUE(r.anhaenge[0].daten);
    const std::string text = std::string(alsText(daten));
    // The first occurrence of the name is taken as the start tag, and its content runs from the
    // next '>' to the next '<'.
    const std::size_t tag = text.find("AttachmentBinaryObject");
    const std::size_t anfang = text.find('>', tag) + 1;
    const std::size_t ende = text.find('<', anfang);
    std::string roh;
    // Line breaks, spaces and tabs are removed. The encoded text carries none, so the two strings
    // must agree character for character.
    for (char c : text.substr(anfang, ende - anfang))
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') roh += c;
    EXPECT_EQ(base64Kodieren(*r.anhaenge[0].daten), roh);
    // mimeCode is read unchanged.
    EXPECT_EQ(r.anhaenge[0].mime.value_or(""), "application/pdf");
}

// Declaration and root start tag binding rsm and ram; fragments that use udt declare it where they
// use it.
const char* kopf = R"(<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
 xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100">)";

std::string dokument(const std::string& innen) { return std::string(kopf) + innen + "</rsm:CrossIndustryInvoice>"; }

// Line items come first in the transaction, followed by the header agreement and the header
// settlement, each filled from the arguments; zeilen defaults to none.
std::string handel(const std::string& vereinbarung, const std::string& abrechnung, const std::string& zeilen = "") {
    return dokument("<rsm:SupplyChainTradeTransaction>" + zeilen + "<ram:ApplicableHeaderTradeAgreement>" +
                    vereinbarung + "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>" +
                    abrechnung + "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>");
}

// A document without a trade transaction still reads.
TEST(LeserCii, KopfUndNotizenOhneHandel) {
    const auto r = liesText(dokument(R"(
      <rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID> urn:x </ram:ID>
      </ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>
      <rsm:ExchangedDocument><ram:ID>&#xA0;R-1&#x3000;</ram:ID><ram:TypeCode>380</ram:TypeCode>
        <ram:IssueDateTime><udt:DateTimeString xmlns:udt="u" format="102"> 20240131 </udt:DateTimeString></ram:IssueDateTime>
        <ram:IncludedNote><ram:Content>  </ram:Content><ram:SubjectCode>AAB</ram:SubjectCode></ram:IncludedNote>
        <ram:IncludedNote><ram:Content>Erste</ram:Content></ram:IncludedNote>
        <ram:IncludedNote><ram:Content>Zweite</ram:Content><ram:SubjectCode>REG</ram:SubjectCode></ram:IncludedNote>
      </rsm:ExchangedDocument>)"));
    EXPECT_EQ(r.feld("BT-1"), "R-1");  // no-break and ideographic spaces are trimmed too
    // The issue date in eight-digit form is trimmed and rewritten with hyphens.
    EXPECT_EQ(r.feld("BT-2"), "2024-01-31");
    EXPECT_EQ(r.feld("BT-24"), "urn:x");
    // A note with blank content is dropped together with its subject code, so notizen and
    // notizCodes stay parallel: Erste has no code and Zweite has REG.
    EXPECT_EQ(r.notizen, (std::vector<std::string>{"Erste", "Zweite"}));
    ASSERT_EQ(r.notizCodes.size(), 2u);
    EXPECT_FALSE(r.notizCodes[0]);
    EXPECT_EQ(r.notizCodes[1], "REG");
    EXPECT_TRUE(r.positionen.empty());
    // Notes stay out of felder, leaving only four fields from the header and the context.
    EXPECT_EQ(r.felder.size(), 4u);
}

TEST(LeserCii, ParteienKennungenUndRegistrierungen) {
    const auto r = liesText(handel(R"(
      <ram:SellerTradeParty>
        <ram:ID>A</ram:ID><ram:ID> </ram:ID><ram:ID>B</ram:ID><ram:GlobalID schemeID="0088">C</ram:GlobalID>
        <ram:Name>Verkauf GmbH</ram:Name><ram:Description>Amtsgericht</ram:Description>
        <ram:SpecifiedLegalOrganization><ram:ID schemeID="0002">HRB 1</ram:ID></ram:SpecifiedLegalOrganization>
        <ram:DefinedTradeContact><ram:DepartmentName>Buchhaltung</ram:DepartmentName></ram:DefinedTradeContact>
        <ram:PostalTradeAddress><ram:PostcodeCode>12345</ram:PostcodeCode><ram:LineThree>Hof</ram:LineThree>
          <ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress>
        <ram:URIUniversalCommunication><ram:URIID schemeID="EM">a@b.de</ram:URIID></ram:URIUniversalCommunication>
        <ram:SpecifiedTaxRegistration><ram:ID schemeID="VA">DE1</ram:ID></ram:SpecifiedTaxRegistration>
        <ram:SpecifiedTaxRegistration><ram:ID>DE2</ram:ID></ram:SpecifiedTaxRegistration>
        <ram:SpecifiedTaxRegistration><ram:ID schemeID="FC">201/1</ram:ID></ram:SpecifiedTaxRegistration>
      </ram:SellerTradeParty>
      <ram:BuyerTradeParty><ram:ID> </ram:ID><ram:GlobalID schemeID="0088">G1</ram:GlobalID><ram:Name>Kauf</ram:Name>
        <ram:SpecifiedTaxRegistration><ram:ID schemeID="FC">999</ram:ID></ram:SpecifiedTaxRegistration>
        <ram:SpecifiedTaxRegistration><ram:ID schemeID="fc">DE3</ram:ID></ram:SpecifiedTaxRegistration>
      </ram:BuyerTradeParty>
      <ram:AdditionalReferencedDocument><ram:IssuerAssignedID>X</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode>
        <ram:AttachmentBinaryObject mimeCode="text/plain" filename="a.txt">SGFs
bG8=</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>
      <ram:AdditionalReferencedDocument><ram:URIID>http://x</ram:URIID></ram:AdditionalReferencedDocument>
      <ram:AdditionalReferencedDocument><ram:IssuerAssignedID>OBJ</ram:IssuerAssignedID><ram:TypeCode>130</ram:TypeCode>
        <ram:ReferenceTypeCode>AAA</ram:ReferenceTypeCode></ram:AdditionalReferencedDocument>
      <ram:AdditionalReferencedDocument><ram:IssuerAssignedID>LOS</ram:IssuerAssignedID><ram:TypeCode>50</ram:TypeCode>
      </ram:AdditionalReferencedDocument>)",
                                   ""));
    const auto& f = r.felder;
    // The first seller ID goes to BT-29 without a scheme. The blank one is skipped, and the later
    // ID and the GlobalID with its schemeID go to weitereVerkaeuferKennungen in document order.
    EXPECT_EQ(f.at("BT-29"), "A");
    EXPECT_EQ(f.count("BT-29-1"), 0u);
    // The legal organisation's ID and schemeID give BT-30 and BT-30-1.
    EXPECT_EQ(f.at("BT-30"), "HRB 1");
    EXPECT_EQ(f.at("BT-30-1"), "0002");
    // Of the seller's registrations, BT-31 ends up with DE2, the one without a schemeID, not DE1
    // marked VA. The one with schemeID FC gives BT-32.
    EXPECT_EQ(f.at("BT-31"), "DE2");
    EXPECT_EQ(f.at("BT-32"), "201/1");
    EXPECT_EQ(f.at("BT-33"), "Amtsgericht");
    EXPECT_EQ(f.at("BT-34"), "a@b.de");
    EXPECT_EQ(f.at("BT-34-S"), "EM");
    EXPECT_EQ(f.at("BT-38"), "12345");
    EXPECT_EQ(f.at("BT-162"), "Hof");
    EXPECT_EQ(f.at("BT-40"), "DE");
    EXPECT_EQ(f.at("BT-41"), "Buchhaltung");
    ASSERT_EQ(r.weitereVerkaeuferKennungen.size(), 2u);
    EXPECT_EQ(r.weitereVerkaeuferKennungen[0].wert, "B");
    EXPECT_FALSE(r.weitereVerkaeuferKennungen[0].schema);
    EXPECT_EQ(r.weitereVerkaeuferKennungen[1].wert, "C");
    EXPECT_EQ(r.weitereVerkaeuferKennungen[1].schema, "0088");
    // For the buyer, the blank ID is skipped and the GlobalID fills BT-46, with its scheme in
    // BT-46-1.
    EXPECT_EQ(f.at("BT-46"), "G1");
    EXPECT_EQ(f.at("BT-46-1"), "0088");
    // The scheme comparison is case-sensitive. The buyer's lower-case fc registration is read as
    // BT-48, while its FC registration leaves BT-32 with the seller's value.
    EXPECT_EQ(f.at("BT-48"), "DE3");
    EXPECT_EQ(f.count("BT-32"), 1u);
    // A referenced document with TypeCode 130 gives BT-18, with ReferenceTypeCode as BT-18-1. One
    // with TypeCode 50 gives BT-17, and neither becomes an attachment.
    EXPECT_EQ(f.at("BT-18"), "OBJ");
    EXPECT_EQ(f.at("BT-18-1"), "AAA");
    EXPECT_EQ(f.at("BT-17"), "LOS");
    // Only the TypeCode 916 document and the one with a URIID become attachments. The base64
    // content is decoded across its line break.
    ASSERT_EQ(r.anhaenge.size(), 2u);
    EXPECT_EQ(r.anhaenge[0].kennung, "X");
    EXPECT_EQ(r.anhaenge[0].dateiname, "a.txt");
    EXPECT_EQ(r.anhaenge[0].daten, bytesAus("Hallo"));
    EXPECT_EQ(r.anhaenge[1].url, "http://x");
    EXPECT_FALSE(r.anhaenge[1].daten);
}

TEST(LeserCii, AbrechnungWaehrungsregelUndBedingungen) {
    const std::string summen = R"(
      <ram:SpecifiedTradeSettlementHeaderMonetarySummation>
        <ram:TaxTotalAmount currencyID="EUR">19.00</ram:TaxTotalAmount>
        <ram:TaxTotalAmount currencyID="CHF">18.00</ram:TaxTotalAmount>
        <ram:TaxTotalAmount>17.00</ram:TaxTotalAmount>
      </ram:SpecifiedTradeSettlementHeaderMonetarySummation>)";
    const std::string abrechnung = R"(<ram:InvoiceCurrencyCode> EUR </ram:InvoiceCurrencyCode>
      <ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>
        <ram:PayeePartyCreditorFinancialAccount><ram:IBANID> </ram:IBANID><ram:ProprietaryID>KTO</ram:ProprietaryID>
        </ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>
      <ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>30</ram:TypeCode></ram:SpecifiedTradeSettlementPaymentMeans>
      <ram:ApplicableTradeTax><ram:CalculatedAmount>19</ram:CalculatedAmount><ram:CategoryCode>S</ram:CategoryCode>
        <ram:BasisAmount> 100.00 </ram:BasisAmount><ram:RateApplicablePercent>19,00</ram:RateApplicablePercent>
        <ram:DueDateTypeCode>5</ram:DueDateTypeCode></ram:ApplicableTradeTax>
      <ram:ApplicableTradeTax><ram:CalculatedAmount>NaN</ram:CalculatedAmount><ram:BasisAmount>1e999</ram:BasisAmount>
        <ram:RateApplicablePercent>7</ram:RateApplicablePercent></ram:ApplicableTradeTax>
      <ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator xmlns:udt="u">true</udt:Indicator>
        </ram:ChargeIndicator><ram:ActualAmount>5</ram:ActualAmount><ram:Reason> Fracht </ram:Reason>
        <ram:CategoryTradeTax><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent>
        </ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>
      <ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator xmlns:udt="u">TRUE</udt:Indicator>
        </ram:ChargeIndicator><ram:ActualAmount>inf</ram:ActualAmount><ram:CalculationPercent>2</ram:CalculationPercent>
      </ram:SpecifiedTradeAllowanceCharge>
      <ram:SpecifiedTradePaymentTerms><ram:Description>A</ram:Description></ram:SpecifiedTradePaymentTerms>
      <ram:SpecifiedTradePaymentTerms><ram:Description> </ram:Description></ram:SpecifiedTradePaymentTerms>
      <ram:SpecifiedTradePaymentTerms><ram:Description>B</ram:Description>
        <ram:DueDateDateTime><udt:DateTimeString xmlns:udt="u">20250301</udt:DateTimeString></ram:DueDateDateTime>
        <ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>
      <ram:SpecifiedTradePaymentTerms>
        <ram:DueDateDateTime><udt:DateTimeString xmlns:udt="u">20990101</udt:DateTimeString></ram:DueDateDateTime>
      </ram:SpecifiedTradePaymentTerms>)" + summen;
    const auto r = liesText(handel("", abrechnung));
    const auto& f = r.felder;
    // The currency is trimmed. BT-81 keeps 58 from the first payment means, not 30 from the
    // second, and its blank IBANID is skipped so ProprietaryID fills BT-84.
    EXPECT_EQ(f.at("BT-5"), "EUR");
    EXPECT_EQ(f.at("BT-81"), "58");
    EXPECT_EQ(f.at("BT-84"), "KTO");
    // The tax group's DueDateTypeCode gives BT-8.
    EXPECT_EQ(f.at("BT-8"), "5");
    // Payment term descriptions are joined with a line break and the blank one is dropped. BT-9
    // takes 2025-03-01 from the earlier terms, not the later 20990101.
    EXPECT_EQ(f.at("BT-20"), "A\nB");
    EXPECT_EQ(f.at("BT-9"), "2025-03-01");
    EXPECT_EQ(f.at("BT-89"), "M1");
    EXPECT_EQ(f.at("BT-110"), "17.00");  // the last in the invoice currency wins
    // The CHF total goes to BT-111. The 17.00 total has no currencyID, competes for BT-110 and
    // comes after 19.00.
    EXPECT_EQ(f.at("BT-111"), "18.00");
    ASSERT_EQ(r.steuern.size(), 2u);
    // A rate written with a comma, 19,00, is no number, while the blank-padded basis 100.00 is
    // read.
    EXPECT_FALSE(r.steuern[0].satz);
    EXPECT_EQ(r.steuern[0].basis, 100.0);
    EXPECT_EQ(r.steuern[0].betrag, 19.0);
    // Not-finite number texts count as no number.
    EXPECT_FALSE(r.steuern[1].betrag);
    EXPECT_FALSE(r.steuern[1].basis);
    EXPECT_EQ(r.steuern[1].satz, 7.0);
    ASSERT_EQ(r.zuAbschlaege.size(), 2u);
    // The exact indicator text true makes a charge, with its reason trimmed and its rate taken
    // from CategoryTradeTax. TRUE in capitals does not, so the second entry is an allowance.
    EXPECT_TRUE(r.zuAbschlaege[0].zuschlag);
    EXPECT_EQ(r.zuAbschlaege[0].betrag, 5.0);
    EXPECT_EQ(r.zuAbschlaege[0].grund, "Fracht");
    EXPECT_EQ(r.zuAbschlaege[0].satz, 19.0);
    EXPECT_FALSE(r.zuAbschlaege[1].zuschlag);
    // An amount of inf is no number, while the percentage 2 is kept.
    EXPECT_FALSE(r.zuAbschlaege[1].betrag);
    EXPECT_EQ(r.zuAbschlaege[1].prozent, 2.0);

    // Without an invoice currency every tax total with a currency is the
    // accounting currency's.
    const auto ohne = liesText(handel("", summen));
    // BT-111 takes the later CHF total over the EUR one, and BT-110 takes the total without a
    // currencyID.
    EXPECT_EQ(ohne.feld("BT-111"), "18.00");
    EXPECT_EQ(ohne.feld("BT-110"), "17.00");
}

TEST(LeserCii, Positionen) {
    const std::string zeilen = R"(
      <ram:IncludedSupplyChainTradeLineItem/>
      <ram:IncludedSupplyChainTradeLineItem>
        <ram:AssociatedDocumentLineDocument><ram:LineID>2</ram:LineID>
          <ram:IncludedNote><ram:Content>A</ram:Content></ram:IncludedNote>
          <ram:IncludedNote><ram:Content> </ram:Content></ram:IncludedNote>
          <ram:IncludedNote><ram:Content>B</ram:Content></ram:IncludedNote></ram:AssociatedDocumentLineDocument>
        <ram:SpecifiedTradeProduct><ram:GlobalID schemeID="0160">4000</ram:GlobalID><ram:Name>Ware</ram:Name>
          <ram:ApplicableProductCharacteristic><ram:Description>Farbe</ram:Description></ram:ApplicableProductCharacteristic>
          <ram:DesignatedProductClassification><ram:ClassCode listID="STI"> A </ram:ClassCode></ram:DesignatedProductClassification>
          <ram:DesignatedProductClassification/>
          <ram:DesignatedProductClassification><ram:ClassCode> </ram:ClassCode></ram:DesignatedProductClassification>
          <ram:DesignatedProductClassification><ram:ClassCode>B</ram:ClassCode></ram:DesignatedProductClassification>
          <ram:OriginTradeCountry><ram:ID>CN</ram:ID></ram:OriginTradeCountry></ram:SpecifiedTradeProduct>
        <ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>10</ram:ChargeAmount>
          <ram:BasisQuantity>1</ram:BasisQuantity></ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>
        <ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode="H87">2</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery>
        <ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax><ram:CategoryCode>S</ram:CategoryCode>
          <ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>
          <ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString xmlns:udt="u">20240101</udt:DateTimeString>
          </ram:StartDateTime></ram:BillingSpecifiedPeriod>
          <ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator xmlns:udt="u">false</udt:Indicator>
          </ram:ChargeIndicator><ram:ActualAmount>1</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge>
          <ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>19.00</ram:LineTotalAmount>
          </ram:SpecifiedTradeSettlementLineMonetarySummation>
          <ram:AdditionalReferencedDocument><ram:IssuerAssignedID>O1</ram:IssuerAssignedID>
            <ram:ReferenceTypeCode>ABZ</ram:ReferenceTypeCode></ram:AdditionalReferencedDocument>
        </ram:SpecifiedLineTradeSettlement>
      </ram:IncludedSupplyChainTradeLineItem>
      <ram:IncludedSupplyChainTradeLineItem>
        <ram:SpecifiedTradeProduct><ram:DesignatedProductClassification><ram:ClassCode listID="X">C</ram:ClassCode>
        </ram:DesignatedProductClassification></ram:SpecifiedTradeProduct>
      </ram:IncludedSupplyChainTradeLineItem>)";
    const auto r = liesText(handel("", "", zeilen));
    ASSERT_EQ(r.positionen.size(), 3u);
    // An empty line item still makes a position, with no fields, so positions match items one for
    // one.
    EXPECT_TRUE(r.positionen[0].felder.empty());
    const auto& p = r.positionen[1];
    EXPECT_EQ(p.feld("BT-126"), "2");
    // Line notes are joined with a line break and blank ones are dropped.
    EXPECT_EQ(p.feld("BT-127"), "A\nB");
    EXPECT_EQ(p.feld("BT-157"), "4000");
    EXPECT_EQ(p.feld("BT-157-1"), "0160");
    // BT-158 joins the trimmed codes with ", " after skipping the empty classification and the
    // blank code. BT-158-1 takes the first listID.
    EXPECT_EQ(p.feld("BT-158"), "A, B");
    EXPECT_EQ(p.feld("BT-158-1"), "STI");
    // klassifikationen keeps both usable entries as written; the second has no listID.
    ASSERT_EQ(p.klassifikationen.size(), 2u);
    EXPECT_EQ(p.klassifikationen[0].code, " A ");  // as written
    EXPECT_EQ(p.klassifikationen[0].schema, "STI");
    EXPECT_FALSE(p.klassifikationen[1].schema);
    // A characteristic without a value element gives an empty wert.
    ASSERT_EQ(p.merkmale.size(), 1u);
    EXPECT_EQ(p.merkmale[0].name, "Farbe");
    EXPECT_EQ(p.merkmale[0].wert, "");
    EXPECT_EQ(p.feld("BT-159"), "CN");
    EXPECT_EQ(p.feld("BT-146"), "10");
    EXPECT_EQ(p.feld("BT-149"), "1");
    // BasisQuantity carries no unitCode, so BT-150 stays empty, while BilledQuantity's unitCode
    // fills BT-130.
    EXPECT_FALSE(p.feld("BT-150"));
    EXPECT_EQ(p.feld("BT-129"), "2");
    EXPECT_EQ(p.feld("BT-130"), "H87");
    EXPECT_EQ(p.feld("BT-151"), "S");
    EXPECT_EQ(p.zahl("BT-152"), 19.0);
    // The billing period start is rewritten to the hyphen form, and LineTotalAmount gives BT-131.
    EXPECT_EQ(p.feld("BT-134"), "2024-01-01");
    EXPECT_EQ(p.feld("BT-131"), "19.00");
    // The line's referenced document with ReferenceTypeCode ABZ fills BT-128 and BT-128-1.
    EXPECT_EQ(p.feld("BT-128"), "O1");
    EXPECT_EQ(p.feld("BT-128-1"), "ABZ");
    // The line allowance lands in the position's own list, not the header's.
    ASSERT_EQ(p.zuAbschlaege.size(), 1u);
    EXPECT_FALSE(p.zuAbschlaege[0].zuschlag);
    // A single classification without a version lives only in BT-158.
    EXPECT_TRUE(r.positionen[2].klassifikationen.empty());
    EXPECT_EQ(r.positionen[2].feld("BT-158"), "C");
    EXPECT_EQ(r.positionen[2].feld("BT-158-1"), "X");
}

}  // namespace
}  // namespace velk
