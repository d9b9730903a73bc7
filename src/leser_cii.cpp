// The CII reader: a CrossIndustryInvoice document (ZUGFeRD, Factur-X, the CII
// form of XRechnung) into the invoice record. It walks fixed paths of local
// names, copies texts and never fails: what the document lacks stays absent,
// and the totals check and the summaries judge the result.
#include <array>
#include <string>

#include "leser.h"
#include "unicode.h"

namespace velk {

namespace {

// The first path with a text, else the second.
std::optional<std::string> textSonst(const MVXmlKnoten& start, std::string_view a, std::string_view b) {
    // A missing or blank first element falls back to the second path, and the caller stores
    // whichever text comes out.
    if (auto t = text(start, a)) return t;
    return text(start, b);
}

// Dates go through datumISO, so a compact eight-digit value is stored dashed. A missing or blank
// element stores nothing and leaves any earlier value.
void setzeDatum(MVEFelder& felder, std::string_view key, const MVXmlKnoten& start, std::string_view pfad) {
    setzeFeld(felder, key, datumISO(text(start, pfad)));
}

// Builds derived keys, such as the scheme key "BT-29-1" from "BT-29" or the address scheme key
// "BT-34-S" from "BT-34".
std::string mitEndung(std::string_view key, std::string_view endung) {
    std::string r(key);
    r += endung;
    return r;
}

using AdressKeys = std::array<std::string_view, 7>;

// The business-term keys of one trade party, so that seller and buyer pass through the same
// liesParteiCII. postanschrift follows the path order of liesAdresseCII, and kontakt holds name,
// telephone and email in that order.
struct ParteiKeys {
    std::string_view name, handelsname, kennung, registrierung, ustId;
    std::string_view steuernummer;  // empty: the party ignores "FC" registrations
    std::string_view beschreibung;  // empty: the party has no description term
    std::string_view adresse;       // electronic address
    AdressKeys postanschrift;
    std::array<std::string_view, 3> kontakt;
};

constexpr ParteiKeys verkaeuferKeys{"BT-27", "BT-28", "BT-29", "BT-30", "BT-31", "BT-32", "BT-33", "BT-34",
                                    {"BT-35", "BT-36", "BT-162", "BT-37", "BT-38", "BT-39", "BT-40"},
                                    {"BT-41", "BT-42", "BT-43"}};
// The buyer has empty tax-number and description keys, so its "FC" registrations and its
// Description element are ignored.
constexpr ParteiKeys kaeuferKeys{"BT-44", "BT-45", "BT-46", "BT-47", "BT-48", "", "", "BT-49",
                                 {"BT-50", "BT-51", "BT-163", "BT-52", "BT-53", "BT-54", "BT-55"},
                                 {"BT-56", "BT-57", "BT-58"}};
constexpr AdressKeys vertreterAdresse{"BT-64", "BT-65", "BT-164", "BT-66", "BT-67", "BT-68", "BT-69"};
constexpr AdressKeys lieferAdresse{"BT-75", "BT-76", "BT-165", "BT-77", "BT-78", "BT-79", "BT-80"};

// Stores each of the seven address elements under the key at the same index; elements the address
// lacks leave their key unset.
void liesAdresseCII(const MVXmlKnoten& adresse, MVEFelder& felder, const AdressKeys& keys) {
    static constexpr std::array<std::string_view, 7> pfade{"LineOne",  "LineTwo",      "LineThree",
                                                           "CityName", "PostcodeCode", "CountrySubDivisionName",
                                                           "CountryID"};
    for (std::size_t i = 0; i < pfade.size(); ++i) setze(felder, keys[i], adresse, pfade[i]);
}

// An identifier from "ID", else "GlobalID"; the scheme of the global one only
// when it is the one used.
void liesKennung(const MVXmlKnoten& partei, MVEFelder& felder, std::string_view key, std::string_view schemaKey) {
    // A non-blank ID wins, and the GlobalID and its scheme are then not read at all. Otherwise the
    // GlobalID text and its schemeID are stored, each only when non-blank.
    if (auto id = text(partei, "ID")) {
        setzeFeld(felder, key, id);
        return;
    }
    setze(felder, key, partei, "GlobalID");
    setzeFeld(felder, schemaKey, attribut(finde(partei, "GlobalID"), "schemeID"));
}

// The scheme of the legal registration is stored under the registration key plus "-1", and the
// scheme of the electronic address under the address key plus "-S".
void liesParteiCII(const MVXmlKnoten& partei, MVEFelder& felder, const ParteiKeys& keys) {
    setze(felder, keys.name, partei, "Name");
    setze(felder, keys.handelsname, partei, "SpecifiedLegalOrganization/TradingBusinessName");
    liesKennung(partei, felder, keys.kennung, mitEndung(keys.kennung, "-1"));
    setze(felder, keys.registrierung, partei, "SpecifiedLegalOrganization/ID");
    setzeFeld(felder, mitEndung(keys.registrierung, "-1"),
              attribut(finde(partei, "SpecifiedLegalOrganization/ID"), "schemeID"));
    if (!keys.beschreibung.empty()) setze(felder, keys.beschreibung, partei, "Description");
    // A registration whose ID carries schemeID "FC" is a tax number and every other one is a VAT
    // id. Because later stores replace earlier ones, the last non-blank registration of each kind
    // is kept.
    for (const MVXmlKnoten* reg : kinder(partei, "SpecifiedTaxRegistration")) {
        const MVXmlKnoten* id = finde(*reg, "ID");
        const bool steuernummer = attribut(id, "schemeID") == std::optional<std::string>("FC");
        if (steuernummer) {
            if (!keys.steuernummer.empty()) setzeFeld(felder, keys.steuernummer, textVon(id));
        } else {
            setzeFeld(felder, keys.ustId, textVon(id));
        }
    }
    setze(felder, keys.adresse, partei, "URIUniversalCommunication/URIID");
    setzeFeld(felder, mitEndung(keys.adresse, "-S"),
              attribut(finde(partei, "URIUniversalCommunication/URIID"), "schemeID"));
    if (const MVXmlKnoten* anschrift = finde(partei, "PostalTradeAddress"))
        liesAdresseCII(*anschrift, felder, keys.postanschrift);
    // The contact point prefers the person name and falls back to the department name.
    setzeFeld(felder, keys.kontakt[0],
              textSonst(partei, "DefinedTradeContact/PersonName", "DefinedTradeContact/DepartmentName"));
    setze(felder, keys.kontakt[1], partei, "DefinedTradeContact/TelephoneUniversalCommunication/CompleteNumber");
    setze(felder, keys.kontakt[2], partei, "DefinedTradeContact/EmailURIUniversalCommunication/URIID");
}

// Every non-blank "ID", then every non-blank "GlobalID" with its scheme; the
// first of them already stands under BT-29.
std::vector<MVEKennung> weitereKennungen(const MVXmlKnoten& verkaeufer) {
    // Texts are kept untrimmed as written. With two IDs and one GlobalID the result holds the
    // second ID and the GlobalID; with fewer than two identifiers it is empty, since a single one
    // already stands under BT-29.
    std::vector<MVEKennung> folge;
    for (const MVXmlKnoten* id : kinder(verkaeufer, "ID"))
        if (!ohneWeissraum(knotenText(*id)).empty()) folge.push_back({std::string(knotenText(*id)), std::nullopt});
    for (const MVXmlKnoten* id : kinder(verkaeufer, "GlobalID"))
        if (!ohneWeissraum(knotenText(*id)).empty())
            folge.push_back({std::string(knotenText(*id)), attribut(id, "schemeID")});
    if (folge.size() < 2) return {};
    folge.erase(folge.begin());
    return folge;
}

// TypeCode "130" fills BT-18 with its type BT-18-1, and "50" fills BT-17. Any other code, or none,
// makes the document an attachment. A later document with the same code replaces the earlier
// value.
void liesReferenzDokument(const MVXmlKnoten& dok, MVERechnung& r) {
    const auto typ = text(dok, "TypeCode");
    if (typ == std::optional<std::string>("130")) {
        setze(r.felder, "BT-18", dok, "IssuerAssignedID");
        setze(r.felder, "BT-18-1", dok, "ReferenceTypeCode");
        return;
    }
    if (typ == std::optional<std::string>("50")) {
        setze(r.felder, "BT-17", dok, "IssuerAssignedID");
        return;
    }
    MVEAnhang a;
    a.kennung = text(dok, "IssuerAssignedID");
    a.beschreibung = text(dok, "Name");
    a.url = text(dok, "URIID");
    // An embedded object adds its mime type, file name and decoded bytes. Content that is not
    // valid base64 leaves daten none, while the rest of the attachment is kept.
    if (const MVXmlKnoten* bin = finde(dok, "AttachmentBinaryObject")) {
        a.mime = attribut(bin, "mimeCode");
        a.dateiname = attribut(bin, "filename");
        a.daten = base64Dekodieren(knotenText(*bin));
    }
    r.anhaenge.push_back(std::move(a));
}

// The seller's further identifiers are collected only when a seller party exists. Additional
// referenced documents are handled in document order, so a later one of the same code wins.
void liesVereinbarung(const MVXmlKnoten& v, MVERechnung& r) {
    setze(r.felder, "BT-10", v, "BuyerReference");
    if (const MVXmlKnoten* verkaeufer = finde(v, "SellerTradeParty")) {
        liesParteiCII(*verkaeufer, r.felder, verkaeuferKeys);
        r.weitereVerkaeuferKennungen = weitereKennungen(*verkaeufer);
    }
    if (const MVXmlKnoten* kaeufer = finde(v, "BuyerTradeParty")) liesParteiCII(*kaeufer, r.felder, kaeuferKeys);
    // The tax representative's VAT id is taken from its first registration ID whatever the scheme,
    // and its address uses its own key set.
    if (const MVXmlKnoten* vertreter = finde(v, "SellerTaxRepresentativeTradeParty")) {
        setze(r.felder, "BT-62", *vertreter, "Name");
        setze(r.felder, "BT-63", *vertreter, "SpecifiedTaxRegistration/ID");
        if (const MVXmlKnoten* anschrift = finde(*vertreter, "PostalTradeAddress"))
            liesAdresseCII(*anschrift, r.felder, vertreterAdresse);
    }
    setze(r.felder, "BT-14", v, "SellerOrderReferencedDocument/IssuerAssignedID");
    setze(r.felder, "BT-13", v, "BuyerOrderReferencedDocument/IssuerAssignedID");
    setze(r.felder, "BT-12", v, "ContractReferencedDocument/IssuerAssignedID");
    setze(r.felder, "BT-11", v, "SpecifiedProcuringProject/ID");
    setze(r.felder, "BT-11-Name", v, "SpecifiedProcuringProject/Name");
    for (const MVXmlKnoten* dok : kinder(v, "AdditionalReferencedDocument")) liesReferenzDokument(*dok, r);
}

// The ship-to identifier follows the same ID-then-GlobalID rule as the parties, with its scheme
// under BT-71-1.
void liesLieferung(const MVXmlKnoten& l, MVERechnung& r) {
    if (const MVXmlKnoten* empfaenger = finde(l, "ShipToTradeParty")) {
        setze(r.felder, "BT-70", *empfaenger, "Name");
        liesKennung(*empfaenger, r.felder, "BT-71", "BT-71-1");
        if (const MVXmlKnoten* anschrift = finde(*empfaenger, "PostalTradeAddress"))
            liesAdresseCII(*anschrift, r.felder, lieferAdresse);
    }
    setzeDatum(r.felder, "BT-72", l, "ActualDeliverySupplyChainEvent/OccurrenceDateTime/DateTimeString");
    setze(r.felder, "BT-16", l, "DespatchAdviceReferencedDocument/IssuerAssignedID");
    setze(r.felder, "BT-15", l, "ReceivingAdviceReferencedDocument/IssuerAssignedID");
}

void liesAbrechnung(const MVXmlKnoten& a, MVERechnung& r) {
    MVEFelder& f = r.felder;
    setze(f, "BT-90", a, "CreditorReferenceID");
    setze(f, "BT-83", a, "PaymentReference");
    setze(f, "BT-6", a, "TaxCurrencyCode");
    // BT-5 must be stored before the monetary summation below, which compares the currency of each
    // tax total with it.
    setze(f, "BT-5", a, "InvoiceCurrencyCode");

    if (const MVXmlKnoten* empfaenger = finde(a, "PayeeTradeParty")) {
        setze(f, "BT-59", *empfaenger, "Name");
        liesKennung(*empfaenger, f, "BT-60", "BT-60-1");
        setze(f, "BT-61", *empfaenger, "SpecifiedLegalOrganization/ID");
        setzeFeld(f, "BT-61-1", attribut(finde(*empfaenger, "SpecifiedLegalOrganization/ID"), "schemeID"));
    }

    // BT-84 prefers the IBAN and falls back to the proprietary account id.
    if (const MVXmlKnoten* mittel = finde(a, "SpecifiedTradeSettlementPaymentMeans")) {
        setze(f, "BT-81", *mittel, "TypeCode");
        setze(f, "BT-82", *mittel, "Information");
        setzeFeld(f, "BT-84",
                  textSonst(*mittel, "PayeePartyCreditorFinancialAccount/IBANID",
                            "PayeePartyCreditorFinancialAccount/ProprietaryID"));
        setze(f, "BT-85", *mittel, "PayeePartyCreditorFinancialAccount/AccountName");
        setze(f, "BT-86", *mittel, "PayeeSpecifiedCreditorFinancialInstitution/BICID");
        setze(f, "BT-87", *mittel, "ApplicableTradeSettlementFinancialCard/ID");
        setze(f, "BT-88", *mittel, "ApplicableTradeSettlementFinancialCard/CardholderName");
        setze(f, "BT-91", *mittel, "PayerPartyDebtorFinancialAccount/IBANID");
    }

    // One breakdown is built per ApplicableTradeTax, in document order. Unreadable numbers stay
    // none, which makes pruefeLeseSummen skip BR-CO-14.
    for (const MVXmlKnoten* t : kinder(a, "ApplicableTradeTax")) {
        MVESteuer s;
        s.kategorie = text(*t, "CategoryCode");
        s.satz = zahl(*t, "RateApplicablePercent");
        s.basis = zahl(*t, "BasisAmount");
        s.betrag = zahl(*t, "CalculatedAmount");
        s.grund = text(*t, "ExemptionReason");
        s.grundCode = text(*t, "ExemptionReasonCode");
        r.steuern.push_back(std::move(s));
    }

    // These paths start at the settlement, so BT-7 and BT-8 come from the first element finde
    // reaches there, not from each breakdown.
    setzeDatum(f, "BT-7", a, "ApplicableTradeTax/TaxPointDate/DateString");
    setze(f, "BT-8", a, "ApplicableTradeTax/DueDateTypeCode");
    setzeDatum(f, "BT-73", a, "BillingSpecifiedPeriod/StartDateTime/DateTimeString");
    setzeDatum(f, "BT-74", a, "BillingSpecifiedPeriod/EndDateTime/DateTimeString");

    // Document-level allowances and charges in document order; BR-CO-13 sums their amounts.
    r.zuAbschlaege = liesZuAbschlagCII(kinder(a, "SpecifiedTradeAllowanceCharge"));

    // Descriptions of all payment terms are joined with line breaks into BT-20: terms "A", none
    // and "B" give A, a line break, then B. The due date BT-9 and the mandate BT-89 each come from
    // the first term that has one.
    std::string bedingungen;
    bool mitBedingung = false, mitFaellig = false, mitMandat = false;
    for (const MVXmlKnoten* t : kinder(a, "SpecifiedTradePaymentTerms")) {
        if (auto d = text(*t, "Description")) {
            if (mitBedingung) bedingungen += '\n';
            bedingungen += *d;
            mitBedingung = true;
        }
        if (!mitFaellig) {
            if (auto faellig = text(*t, "DueDateDateTime/DateTimeString")) {
                setzeFeld(f, "BT-9", datumISO(faellig));
                mitFaellig = true;
            }
        }
        if (!mitMandat) {
            if (auto mandat = text(*t, "DirectDebitMandateID")) {
                setzeFeld(f, "BT-89", mandat);
                mitMandat = true;
            }
        }
    }
    if (mitBedingung) setzeFeld(f, "BT-20", bedingungen);

    if (const MVXmlKnoten* s = finde(a, "SpecifiedTradeSettlementHeaderMonetarySummation")) {
        setze(f, "BT-106", *s, "LineTotalAmount");
        setze(f, "BT-108", *s, "ChargeTotalAmount");
        setze(f, "BT-107", *s, "AllowanceTotalAmount");
        setze(f, "BT-109", *s, "TaxBasisTotalAmount");
        // The tax total in the invoice currency is BT-110; one in any other
        // currency is the total in the accounting currency.
        const auto waehrung = r.feld("BT-5");
        // With BT-5 EUR, a TaxTotalAmount in EUR or without currencyID goes to BT-110, and one in
        // USD goes to BT-111. Without BT-5, every tax total that names a currency lands in BT-111.
        // Of several in one currency, the last non-blank one stays.
        for (const MVXmlKnoten* t : kinder(*s, "TaxTotalAmount")) {
            const auto cur = attribut(t, "currencyID");
            const bool inRechnungswaehrung = !cur || (waehrung && *cur == *waehrung);
            setzeFeld(f, inRechnungswaehrung ? "BT-110" : "BT-111", textVon(t));
        }
        setze(f, "BT-112", *s, "GrandTotalAmount");
        setze(f, "BT-113", *s, "TotalPrepaidAmount");
        setze(f, "BT-114", *s, "RoundingAmount");
        setze(f, "BT-115", *s, "DuePayableAmount");
    }

    setze(f, "BT-25", a, "InvoiceReferencedDocument/IssuerAssignedID");
    setzeDatum(f, "BT-26", a, "InvoiceReferencedDocument/FormattedIssueDateTime/DateTimeString");
    setze(f, "BT-19", a, "ReceivableSpecifiedTradeAccountingAccount/ID");
}

// ---- lines -----------------------------------------------------------------------

void liesArtikel(const MVXmlKnoten& artikel, MVEPosition& p) {
    MVEFelder& f = p.felder;
    setze(f, "BT-157", artikel, "GlobalID");
    setzeFeld(f, "BT-157-1", attribut(finde(artikel, "GlobalID"), "schemeID"));
    setze(f, "BT-155", artikel, "SellerAssignedID");
    setze(f, "BT-156", artikel, "BuyerAssignedID");
    setze(f, "BT-153", artikel, "Name");
    setze(f, "BT-154", artikel, "Description");

    std::vector<const MVXmlKnoten*> codes;
    std::string codeText;
    for (const MVXmlKnoten* k : kinder(artikel, "DesignatedProductClassification")) {
        const MVXmlKnoten* code = finde(*k, "ClassCode");
        if (!code) continue;
        codes.push_back(code);
        if (auto t = textVon(code)) {
            if (!codeText.empty()) codeText += ", ";
            codeText += *t;
        }
    }
    setzeFeld(f, "BT-158", codeText);
    setzeFeld(f, "BT-158-1", attribut(finde(artikel, "DesignatedProductClassification/ClassCode"), "listID"));
    p.klassifikationen = klassifikationen(codes);

    setze(f, "BT-159", artikel, "OriginTradeCountry/ID");
    // Each characteristic becomes one entry even when its description or value is missing; the
    // missing part reads as an empty string.
    for (const MVXmlKnoten* m : kinder(artikel, "ApplicableProductCharacteristic"))
        p.merkmale.push_back({text(*m, "Description").value_or(""), text(*m, "Value").value_or("")});
}

// Line notes are joined with line breaks into BT-127, in the same way as the payment terms, and
// notes without Content are skipped.
MVEPosition liesPositionCII(const MVXmlKnoten& zeile) {
    MVEPosition p;
    MVEFelder& f = p.felder;
    setze(f, "BT-126", zeile, "AssociatedDocumentLineDocument/LineID");
    if (const MVXmlKnoten* dok = finde(zeile, "AssociatedDocumentLineDocument")) {
        std::string notiz;
        bool mitNotiz = false;
        for (const MVXmlKnoten* n : kinder(*dok, "IncludedNote")) {
            if (auto t = text(*n, "Content")) {
                if (mitNotiz) notiz += '\n';
                notiz += *t;
                mitNotiz = true;
            }
        }
        if (mitNotiz) setzeFeld(f, "BT-127", notiz);
    }

    if (const MVXmlKnoten* artikel = finde(zeile, "SpecifiedTradeProduct")) liesArtikel(*artikel, p);

    if (const MVXmlKnoten* v = finde(zeile, "SpecifiedLineTradeAgreement")) {
        setze(f, "BT-132", *v, "BuyerOrderReferencedDocument/LineID");
        setze(f, "BT-148", *v, "GrossPriceProductTradePrice/ChargeAmount");
        setze(f, "BT-147", *v, "GrossPriceProductTradePrice/AppliedTradeAllowanceCharge/ActualAmount");
        setze(f, "BT-146", *v, "NetPriceProductTradePrice/ChargeAmount");
        setze(f, "BT-149", *v, "NetPriceProductTradePrice/BasisQuantity");
        // BT-150 is the unit of the net price's base quantity, not of the billed quantity below.
        setzeFeld(f, "BT-150", attribut(finde(*v, "NetPriceProductTradePrice/BasisQuantity"), "unitCode"));
    }

    // Quantity and unit come from the same BilledQuantity element, so a unit is kept even when the
    // quantity text is blank.
    if (const MVXmlKnoten* menge = finde(zeile, "SpecifiedLineTradeDelivery/BilledQuantity")) {
        setzeFeld(f, "BT-129", textVon(menge));
        setzeFeld(f, "BT-130", attribut(menge, "unitCode"));
    }

    if (const MVXmlKnoten* a = finde(zeile, "SpecifiedLineTradeSettlement")) {
        setze(f, "BT-151", *a, "ApplicableTradeTax/CategoryCode");
        setze(f, "BT-152", *a, "ApplicableTradeTax/RateApplicablePercent");
        setzeDatum(f, "BT-134", *a, "BillingSpecifiedPeriod/StartDateTime/DateTimeString");
        setzeDatum(f, "BT-135", *a, "BillingSpecifiedPeriod/EndDateTime/DateTimeString");
        p.zuAbschlaege = liesZuAbschlagCII(kinder(*a, "SpecifiedTradeAllowanceCharge"));
        // BT-131 is the line net amount that BR-CO-10 sums over all lines. A line without it makes
        // that rule not apply.
        setze(f, "BT-131", *a, "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount");
        setze(f, "BT-133", *a, "ReceivableSpecifiedTradeAccountingAccount/ID");
        setze(f, "BT-128", *a, "AdditionalReferencedDocument/IssuerAssignedID");
        setze(f, "BT-128-1", *a, "AdditionalReferencedDocument/ReferenceTypeCode");
    }
    return p;
}

}  // namespace

// Null entries are skipped. An element is a charge only when its trimmed indicator text is exactly
// "true"; "false", "TRUE", "1" or a missing indicator all make it an allowance.
std::vector<MVEZuAbschlag> liesZuAbschlagCII(const std::vector<const MVXmlKnoten*>& elemente) {
    std::vector<MVEZuAbschlag> liste;
    liste.reserve(elemente.size());
    for (const MVXmlKnoten* e : elemente) {
        if (!e) continue;
        const bool zuschlag = text(*e, "ChargeIndicator/Indicator") == std::optional<std::string>("true");
        liste.push_back(zuAbschlagAusTexten(zuschlag, text(*e, "ActualAmount"), text(*e, "BasisAmount"),
                                            text(*e, "CalculationPercent"), text(*e, "CategoryTradeTax/CategoryCode"),
                                            text(*e, "CategoryTradeTax/RateApplicablePercent"), text(*e, "Reason"),
                                            text(*e, "ReasonCode")));
    }
    return liste;
}

MVERechnung liesCII(const MVXmlKnoten& wurzel) {
    MVERechnung r;
    r.syntax = Syntax::cii;
    // BT-24 is what istVollwertig searches for the minimum and basic-wl profiles.
    setze(r.felder, "BT-23", wurzel, "ExchangedDocumentContext/BusinessProcessSpecifiedDocumentContextParameter/ID");
    setze(r.felder, "BT-24", wurzel, "ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID");

    if (const MVXmlKnoten* dok = finde(wurzel, "ExchangedDocument")) {
        setze(r.felder, "BT-1", *dok, "ID");
        setze(r.felder, "BT-3", *dok, "TypeCode");
        setzeDatum(r.felder, "BT-2", *dok, "IssueDateTime/DateTimeString");
        // A note without a Content text is skipped as a whole, code included, so notizCodes keeps
        // exactly one entry per note in notizen.
        for (const MVXmlKnoten* n : kinder(*dok, "IncludedNote")) {
            auto inhalt = text(*n, "Content");
            if (!inhalt) continue;
            r.notizen.push_back(std::move(*inhalt));
            r.notizCodes.push_back(text(*n, "SubjectCode"));
        }
    }

    const MVXmlKnoten* handel = finde(wurzel, "SupplyChainTradeTransaction");
    // Without a trade transaction the record keeps only the context and header data read so far.
    if (!handel) return r;
    if (const MVXmlKnoten* v = finde(*handel, "ApplicableHeaderTradeAgreement")) liesVereinbarung(*v, r);
    if (const MVXmlKnoten* l = finde(*handel, "ApplicableHeaderTradeDelivery")) liesLieferung(*l, r);
    if (const MVXmlKnoten* a = finde(*handel, "ApplicableHeaderTradeSettlement")) liesAbrechnung(*a, r);
    const auto zeilen = kinder(*handel, "IncludedSupplyChainTradeLineItem");
    r.positionen.reserve(zeilen.size());
    // Lines are read independently and kept in document order.
    for (const MVXmlKnoten* z : zeilen) r.positionen.push_back(liesPositionCII(*z));
    return r;
}

}  // namespace velk
