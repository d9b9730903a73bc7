// The UBL reader: an OASIS UBL 2.1 Invoice or CreditNote (the UBL form of
// XRechnung and of Peppol invoices) into the same business-term record the
// CII reader fills. It walks fixed paths of local names, so whatever prefixes
// the writer chose read alike; it checks nothing and never fails, since a
// term the document lacks simply stays absent.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "leser.h"
#include "texte.h"
#include "unicode.h"

namespace velk {

namespace {

using Text = std::optional<std::string>;

// The attribute of the element at `pfad`, as written.
void setzeAttribut(MVEFelder& felder, std::string_view key, const MVXmlKnoten& start, std::string_view pfad,
                   std::string_view name) {
    // The element lookup and its attribute read are done in one call. This lets each caller pair a
    // term with its qualifier key, such as "BT-18-1", in a single line.
    setzeFeld(felder, key, attribut(finde(start, pfad), name));
}

// A creditor identifier in UBL is a party identifier marked with the scheme
// "SEPA" (compared as written: it is a marker, not a scheme to normalise).
bool istSepa(const MVXmlKnoten* id) {
    // A missing schemeID gives an empty optional, so an unmarked identifier never counts as SEPA.
    // The comparison is exact, so a lower-case "sepa" does not match either.
    const Text schema = attribut(id, "schemeID");
    return schema && *schema == "SEPA";
}

// The first non-SEPA "PartyIdentification" of a party is its identifier; the
// walk stops there even when that one carries no ID or no text, so a later
// identifier never moves up into its place.
void setzeKennung(const MVXmlKnoten& partei, MVEFelder& felder, const std::string& key) {
    // Take identifiers marked SEPA, then X, then Y, in that order. The SEPA ones are skipped, X
    // and its scheme go to the key, and the loop returns before Y.
    for (const MVXmlKnoten* pi : kinder(partei, "PartyIdentification")) {
        const MVXmlKnoten* id = finde(*pi, "ID");
        if (id != nullptr && istSepa(id)) continue;
        if (id == nullptr) return;
        setzeFeld(felder, key, textVon(id));
        // The scheme goes under the base key plus "-1". For the seller that is "BT-29-1".
        setzeFeld(felder, key + "-1", attribut(id, "schemeID"));
        return;
    }
}

// Every SEPA identifier of the party is the creditor identifier; the last wins.
void setzeGlaeubigerId(const MVXmlKnoten& partei, MVEFelder& felder) {
    // Identifiers not marked SEPA are ignored here. So this pass and setzeKennung split the same
    // PartyIdentification list between two different terms.
    for (const MVXmlKnoten* pi : kinder(partei, "PartyIdentification")) {
        const MVXmlKnoten* id = finde(*pi, "ID");
        if (id != nullptr && istSepa(id)) setzeFeld(felder, "BT-90", textVon(id));
    }
}

// Maps each part of a party to the business-term key it fills, so liesParteiUBL serves both seller
// and buyer. The tables below are filled by position, so the field order here decides which key
// lands where.
struct ParteiSchluessel {
    const char* name;
    const char* handelsname;
    const char* kennung;
    const char* registrierung;
    const char* ustId;
    const char* steuernummer;  // null: the role has none (buyer)
    const char* rechtsform;    // null: the role has none (buyer)
    const char* adresseElektronisch;
    // Street, additional street, address line, city, postal zone, subdivision and country, in that
    // order. This matches the path table in liesAdresseUBL index by index.
    std::array<const char*, 7> adresse;
    // Contact name, telephone and e-mail, in the order liesParteiUBL reads them.
    std::array<const char*, 3> kontakt;
};

// Positional initialisation follows the field order above. So the eighth string, "BT-34", becomes
// adresseElektronisch, and "BT-162" is the third address key, which reads AddressLine/Line.
constexpr ParteiSchluessel verkaeuferSchluessel{
    "BT-27", "BT-28", "BT-29", "BT-30", "BT-31", "BT-32", "BT-33", "BT-34",
    {"BT-35", "BT-36", "BT-162", "BT-37", "BT-38", "BT-39", "BT-40"},
    {"BT-41", "BT-42", "BT-43"}};

// The two null entries make liesParteiUBL skip the tax number and the legal form for the buyer.
// "BT-49" is still the eighth value, so the electronic address lines up.
constexpr ParteiSchluessel kaeuferSchluessel{
    "BT-44", "BT-45", "BT-46", "BT-47", "BT-48", nullptr, nullptr, "BT-49",
    {"BT-50", "BT-51", "BT-163", "BT-52", "BT-53", "BT-54", "BT-55"},
    {"BT-56", "BT-57", "BT-58"}};

// Each of the seven paths is read into the key at the same index. For example, i = 6 reads
// "Country/IdentificationCode" into the seventh key, which is "BT-40" for the seller. Both arrays
// must keep this order.
void liesAdresseUBL(const MVXmlKnoten& adresse, MVEFelder& felder, const std::array<const char*, 7>& schluessel) {
    static constexpr std::array<std::string_view, 7> pfade = {
        "StreetName", "AdditionalStreetName", "AddressLine/Line", "CityName",
        "PostalZone", "CountrySubentity",     "Country/IdentificationCode"};
    for (std::size_t i = 0; i < pfade.size(); ++i) setze(felder, schluessel[i], adresse, pfade[i]);
}

void liesParteiUBL(const MVXmlKnoten& partei, MVEFelder& felder, const ParteiSchluessel& s) {
    setze(felder, s.name, partei, "PartyLegalEntity/RegistrationName");
    setze(felder, s.handelsname, partei, "PartyName/Name");
    setzeKennung(partei, felder, s.kennung);
    setze(felder, s.registrierung, partei, "PartyLegalEntity/CompanyID");
    // Both tables give a non-null registration key, so building the string is defined. For the
    // seller this writes "BT-30-1".
    setzeAttribut(felder, std::string(s.registrierung) + "-1", partei, "PartyLegalEntity/CompanyID", "schemeID");
    // Tax schemes are sorted by their TaxScheme/ID. "VAT" fills the VAT key, and any other scheme
    // fills the tax number key where the role has one. For the buyer, tax schemes that are not VAT
    // are dropped.
    for (const MVXmlKnoten* pts : kinder(partei, "PartyTaxScheme")) {
        const Text schema = text(*pts, "TaxScheme/ID");
        if (schema && *schema == "VAT") {
            setze(felder, s.ustId, *pts, "CompanyID");
        } else if (s.steuernummer != nullptr) {
            setze(felder, s.steuernummer, *pts, "CompanyID");
        }
    }
    if (s.rechtsform != nullptr) setze(felder, s.rechtsform, partei, "PartyLegalEntity/CompanyLegalForm");
    // The electronic address and its scheme are written only when EndpointID exists. The scheme
    // goes under the "-S" suffix, for example "BT-34-S".
    if (const MVXmlKnoten* endpunkt = finde(partei, "EndpointID")) {
        setzeFeld(felder, s.adresseElektronisch, textVon(endpunkt));
        setzeFeld(felder, std::string(s.adresseElektronisch) + "-S", attribut(endpunkt, "schemeID"));
    }
    // finde yields null for a missing address, and the whole address block is then skipped.
    if (const MVXmlKnoten* adresse = finde(partei, "PostalAddress")) liesAdresseUBL(*adresse, felder, s.adresse);
    setze(felder, s.kontakt[0], partei, "Contact/Name");
    setze(felder, s.kontakt[1], partei, "Contact/Telephone");
    setze(felder, s.kontakt[2], partei, "Contact/ElectronicMail");
}

// Further seller identifiers: every usable non-SEPA identifier after the
// first, kept as written.
std::vector<MVEKennung> weitereKennungen(const MVXmlKnoten& partei) {
    std::vector<MVEKennung> liste;
    // This flag records whether a usable identifier has been passed yet. Only identifiers after
    // that one are collected.
    bool erster = true;
    for (const MVXmlKnoten* pi : kinder(partei, "PartyIdentification")) {
        const MVXmlKnoten* id = finde(*pi, "ID");
        // Usable means the identifier has an ID, is not marked SEPA and has text. Because text was
        // just confirmed, knotenText below reads a present value.
        if (id == nullptr || istSepa(id) || !textVon(id)) continue;
        if (erster) {
            erster = false;
            continue;
        }
        liste.push_back(MVEKennung{std::string(knotenText(*id)), attribut(id, "schemeID")});
    }
    return liste;
}

// Turns each AllowanceCharge into one entry, in document order. The same reader serves the
// document level and the line level.
std::vector<MVEZuAbschlag> liesZuAbschlagUBL(const std::vector<const MVXmlKnoten*>& elemente) {
    std::vector<MVEZuAbschlag> liste;
    liste.reserve(elemente.size());
    for (const MVXmlKnoten* e : elemente) {
        // Only the exact text "true" makes a charge. A missing indicator or any other text makes
        // an allowance.
        const Text anzeiger = text(*e, "ChargeIndicator");
        liste.push_back(zuAbschlagAusTexten(anzeiger && *anzeiger == "true", text(*e, "Amount"),
                                            text(*e, "BaseAmount"), text(*e, "MultiplierFactorNumeric"),
                                            text(*e, "TaxCategory/ID"), text(*e, "TaxCategory/Percent"),
                                            text(*e, "AllowanceChargeReason"),
                                            text(*e, "AllowanceChargeReasonCode")));
    }
    return liste;
}

// Category and exemption reasons stay as text, while rate, base and amount are parsed by zahl.
MVESteuer steuerAusTeilsumme(const MVXmlKnoten& ts) {
    MVESteuer s;
    s.kategorie = text(ts, "TaxCategory/ID");
    s.satz = zahl(ts, "TaxCategory/Percent");
    s.basis = zahl(ts, "TaxableAmount");
    s.betrag = zahl(ts, "TaxAmount");
    s.grund = text(ts, "TaxCategory/TaxExemptionReason");
    s.grundCode = text(ts, "TaxCategory/TaxExemptionReasonCode");
    return s;
}

// A document carries the tax total in its own currency with the breakdown,
// and may add one in the VAT accounting currency. Writers do not always
// repeat the currency; a total with subtotals is then still the document's,
// unless that one is already known.
void liesSteuersummen(const MVXmlKnoten& wurzel, MVERechnung& r) {
    // BT-5 must already be read before this runs. Otherwise every total would be judged against a
    // missing currency.
    const auto w = r.felder.find("BT-5");
    const Text waehrung = w != r.felder.end() ? Text(w->second) : std::nullopt;
    for (const MVXmlKnoten* tt : kinder(wurzel, "TaxTotal")) {
        const MVXmlKnoten* betrag = finde(*tt, "TaxAmount");
        const Text c = attribut(betrag, "currencyID");
        const std::vector<const MVXmlKnoten*> teilsummen = kinder(*tt, "TaxSubtotal");
        // Example with BT-5 "EUR": a total marked "EUR" matches. A total with no currencyID does
        // not match, since only one side has a value, but it still counts as the document's if it
        // has subtotals and BT-110 is not yet set. A later total marked "SEK" goes to BT-111.
        bool rechnungsWaehrung = c.has_value() == waehrung.has_value() && (!c || *c == *waehrung);
        if (!rechnungsWaehrung) rechnungsWaehrung = !r.felder.contains("BT-110") && !teilsummen.empty();
        if (rechnungsWaehrung) {
            setzeFeld(r.felder, "BT-110", textVon(betrag));
            std::vector<MVESteuer> steuern;
            steuern.reserve(teilsummen.size());
            for (const MVXmlKnoten* ts : teilsummen) steuern.push_back(steuerAusTeilsumme(*ts));
            // Each total judged as the document's replaces the whole breakdown. So the last such
            // total supplies the tax list.
            r.steuern = std::move(steuern);
        } else {
            setzeFeld(r.felder, "BT-111", textVon(betrag));
        }
    }
}

void liesBelege(const MVXmlKnoten& wurzel, MVERechnung& r) {
    for (const MVXmlKnoten* ref : kinder(wurzel, "AdditionalDocumentReference")) {
        const Text art = text(*ref, "DocumentTypeCode");
        // A reference with type code "130" fills BT-18 and its scheme. It does not become an
        // attachment.
        if (art && *art == "130") {
            setze(r.felder, "BT-18", *ref, "ID");
            setzeAttribut(r.felder, "BT-18-1", *ref, "ID", "schemeID");
            continue;
        }
        MVEAnhang a;
        a.kennung = text(*ref, "ID");
        a.beschreibung = text(*ref, "DocumentDescription");
        a.url = text(*ref, "Attachment/ExternalReference/URI");
        // Without an embedded object, the attachment keeps only its ID, description and URL. With
        // one, its base64 text is decoded into the data, and the mime type and file name come from
        // its attributes.
        if (const MVXmlKnoten* b = finde(*ref, "Attachment/EmbeddedDocumentBinaryObject")) {
            a.mime = attribut(b, "mimeCode");
            a.dateiname = attribut(b, "filename");
            a.daten = base64Dekodieren(knotenText(*b));
        }
        r.anhaenge.push_back(std::move(a));
    }
}

MVEPosition liesPosition(const MVXmlKnoten& zeile, bool gutschrift) {
    MVEPosition p;
    MVEFelder& f = p.felder;
    setze(f, "BT-126", zeile, "ID");
    std::vector<std::string> notizen;
    // Empty notes are skipped, and the rest are joined by newlines into BT-127.
    for (const MVXmlKnoten* n : kinder(zeile, "Note"))
        if (Text t = textVon(n)) notizen.push_back(std::move(*t));
    if (!notizen.empty()) setzeFeld(f, "BT-127", verbunden(notizen, "\n"));
    setze(f, "BT-128", zeile, "DocumentReference/ID");
    setzeAttribut(f, "BT-128-1", zeile, "DocumentReference/ID", "schemeID");
    // A credit note counts its quantity in CreditedQuantity and an invoice in InvoicedQuantity.
    // Unit and amount both come from the element chosen here.
    const MVXmlKnoten* menge = finde(zeile, gutschrift ? "CreditedQuantity" : "InvoicedQuantity");
    setzeFeld(f, "BT-129", textVon(menge));
    setzeFeld(f, "BT-130", attribut(menge, "unitCode"));
    setze(f, "BT-131", zeile, "LineExtensionAmount");
    setze(f, "BT-132", zeile, "OrderLineReference/LineID");
    setze(f, "BT-133", zeile, "AccountingCost");
    setze(f, "BT-134", zeile, "InvoicePeriod/StartDate");
    setze(f, "BT-135", zeile, "InvoicePeriod/EndDate");
    p.zuAbschlaege = liesZuAbschlagUBL(kinder(zeile, "AllowanceCharge"));
    setze(f, "BT-146", zeile, "Price/PriceAmount");
    setze(f, "BT-147", zeile, "Price/AllowanceCharge/Amount");
    setze(f, "BT-148", zeile, "Price/AllowanceCharge/BaseAmount");
    setze(f, "BT-149", zeile, "Price/BaseQuantity");
    setzeAttribut(f, "BT-150", zeile, "Price/BaseQuantity", "unitCode");
    setze(f, "BT-151", zeile, "Item/ClassifiedTaxCategory/ID");
    setze(f, "BT-152", zeile, "Item/ClassifiedTaxCategory/Percent");
    setze(f, "BT-153", zeile, "Item/Name");
    setze(f, "BT-154", zeile, "Item/Description");
    setze(f, "BT-155", zeile, "Item/SellersItemIdentification/ID");
    setze(f, "BT-156", zeile, "Item/BuyersItemIdentification/ID");
    setze(f, "BT-157", zeile, "Item/StandardItemIdentification/ID");
    setzeAttribut(f, "BT-157-1", zeile, "Item/StandardItemIdentification/ID", "schemeID");
    const MVXmlKnoten* artikel = finde(zeile, "Item");
    if (artikel != nullptr) {
        // codes keeps every classification code element, even one without text, for
        // klassifikationen. codeTexte keeps only those with text for BT-158. For example, "A" and
        // "B" give "A, B".
        std::vector<const MVXmlKnoten*> codes;
        std::vector<std::string> codeTexte;
        for (const MVXmlKnoten* cc : kinder(*artikel, "CommodityClassification")) {
            const MVXmlKnoten* code = finde(*cc, "ItemClassificationCode");
            if (code == nullptr) continue;
            codes.push_back(code);
            if (Text t = textVon(code)) codeTexte.push_back(std::move(*t));
        }
        if (!codeTexte.empty()) setzeFeld(f, "BT-158", verbunden(codeTexte, ", "));
        // BT-158-1 takes one listID through the path from the item. The scheme of each single code
        // goes through klassifikationen instead.
        setzeAttribut(f, "BT-158-1", *artikel, "CommodityClassification/ItemClassificationCode", "listID");
        p.klassifikationen = klassifikationen(codes);
    }
    setze(f, "BT-159", zeile, "Item/OriginCountry/IdentificationCode");
    if (artikel != nullptr) {
        // A property missing its name or value gets an empty string there, so each
        // AdditionalItemProperty yields exactly one entry.
        for (const MVXmlKnoten* m : kinder(*artikel, "AdditionalItemProperty"))
            p.merkmale.push_back(MVEMerkmal{text(*m, "Name").value_or(""), text(*m, "Value").value_or("")});
    }
    return p;
}

}  // namespace

MVERechnung liesUBL(const MVXmlKnoten& wurzel) {
    MVERechnung r;
    r.syntax = Syntax::ubl;
    // The two UBL documents differ only in a few element names.
    const bool gutschrift = knotenName(wurzel) == "CreditNote";
    MVEFelder& f = r.felder;

    setze(f, "BT-1", wurzel, "ID");
    setze(f, "BT-2", wurzel, "IssueDate");
    setze(f, "BT-3", wurzel, gutschrift ? "CreditNoteTypeCode" : "InvoiceTypeCode");
    setze(f, "BT-5", wurzel, "DocumentCurrencyCode");
    setze(f, "BT-6", wurzel, "TaxCurrencyCode");
    setze(f, "BT-7", wurzel, "TaxPointDate");
    setze(f, "BT-8", wurzel, "InvoicePeriod/DescriptionCode");
    // When DueDate is absent, the payment due date under PaymentMeans fills BT-9 instead.
    Text faellig = text(wurzel, "DueDate");
    if (!faellig) faellig = text(wurzel, "PaymentMeans/PaymentDueDate");
    setzeFeld(f, "BT-9", faellig);
    setze(f, "BT-10", wurzel, "BuyerReference");
    setze(f, "BT-11", wurzel, "ProjectReference/ID");
    setze(f, "BT-12", wurzel, "ContractDocumentReference/ID");
    setze(f, "BT-13", wurzel, "OrderReference/ID");
    setze(f, "BT-14", wurzel, "OrderReference/SalesOrderID");
    setze(f, "BT-15", wurzel, "ReceiptDocumentReference/ID");
    setze(f, "BT-16", wurzel, "DespatchDocumentReference/ID");
    setze(f, "BT-17", wurzel, "OriginatorDocumentReference/ID");
    setze(f, "BT-19", wurzel, "AccountingCost");

    std::vector<std::string> bedingungen;
    // Only the Note of each PaymentTerms is read. Terms without one are skipped, and the rest are
    // joined by newlines.
    for (const MVXmlKnoten* pt : kinder(wurzel, "PaymentTerms"))
        if (Text t = text(*pt, "Note")) bedingungen.push_back(std::move(*t));
    if (!bedingungen.empty()) setzeFeld(f, "BT-20", verbunden(bedingungen, "\n"));
    setze(f, "BT-23", wurzel, "ProfileID");
    setze(f, "BT-24", wurzel, "CustomizationID");
    setze(f, "BT-25", wurzel, "BillingReference/InvoiceDocumentReference/ID");
    setze(f, "BT-26", wurzel, "BillingReference/InvoiceDocumentReference/IssueDate");

    // Text and code are pushed together, so notizen and notizCodes stay the same length and index
    // i in each belongs to the same note.
    for (const MVXmlKnoten* n : kinder(wurzel, "Note")) {
        const Text t = textVon(n);
        if (!t) continue;
        NotizMitCode nc = notizMitCode(*t);
        r.notizen.push_back(std::move(nc.text));
        r.notizCodes.push_back(std::move(nc.code));
    }

    // Seller fields go in first, then the extra identifiers, then the creditor identifier. The
    // payee block further down can still overwrite BT-90.
    if (const MVXmlKnoten* verkaeufer = finde(wurzel, "AccountingSupplierParty/Party")) {
        liesParteiUBL(*verkaeufer, f, verkaeuferSchluessel);
        r.weitereVerkaeuferKennungen = weitereKennungen(*verkaeufer);
        setzeGlaeubigerId(*verkaeufer, f);
    }
    if (const MVXmlKnoten* kaeufer = finde(wurzel, "AccountingCustomerParty/Party"))
        liesParteiUBL(*kaeufer, f, kaeuferSchluessel);

    if (const MVXmlKnoten* empfaenger = finde(wurzel, "PayeeParty")) {
        setze(f, "BT-59", *empfaenger, "PartyName/Name");
        // A SEPA-marked identifier of the payee is the creditor identifier,
        // not the payee's own identifier: walk it as the seller's is walked.
        setzeKennung(*empfaenger, f, "BT-60");
        // This runs after the seller's pass. Because the last SEPA identifier wins, a payee SEPA
        // identifier replaces one taken from the seller.
        setzeGlaeubigerId(*empfaenger, f);
        setze(f, "BT-61", *empfaenger, "PartyLegalEntity/CompanyID");
        setzeAttribut(f, "BT-61-1", *empfaenger, "PartyLegalEntity/CompanyID", "schemeID");
    }

    if (const MVXmlKnoten* vertreter = finde(wurzel, "TaxRepresentativeParty")) {
        setze(f, "BT-62", *vertreter, "PartyName/Name");
        setze(f, "BT-63", *vertreter, "PartyTaxScheme/CompanyID");
        // The tax representative's address uses its own seven keys, in the same order as the party
        // tables.
        if (const MVXmlKnoten* adresse = finde(*vertreter, "PostalAddress"))
            liesAdresseUBL(*adresse, f, {"BT-64", "BT-65", "BT-164", "BT-66", "BT-67", "BT-68", "BT-69"});
    }

    if (const MVXmlKnoten* lieferung = finde(wurzel, "Delivery")) {
        setze(f, "BT-70", *lieferung, "DeliveryParty/PartyName/Name");
        setze(f, "BT-71", *lieferung, "DeliveryLocation/ID");
        setzeAttribut(f, "BT-71-1", *lieferung, "DeliveryLocation/ID", "schemeID");
        setze(f, "BT-72", *lieferung, "ActualDeliveryDate");
        // The delivery address sits under DeliveryLocation, not directly under Delivery, and fills
        // the deliver-to keys.
        if (const MVXmlKnoten* adresse = finde(*lieferung, "DeliveryLocation/Address"))
            liesAdresseUBL(*adresse, f, {"BT-75", "BT-76", "BT-165", "BT-77", "BT-78", "BT-79", "BT-80"});
    }
    // These are the document-level period dates. Each line reads its own InvoicePeriod in
    // liesPosition.
    setze(f, "BT-73", wurzel, "InvoicePeriod/StartDate");
    setze(f, "BT-74", wurzel, "InvoicePeriod/EndDate");

    if (const MVXmlKnoten* zahlung = finde(wurzel, "PaymentMeans")) {
        setze(f, "BT-81", *zahlung, "PaymentMeansCode");
        // The payment means text is the name attribute of the code element, not a separate
        // element.
        setzeAttribut(f, "BT-82", *zahlung, "PaymentMeansCode", "name");
        setze(f, "BT-83", *zahlung, "PaymentID");
        setze(f, "BT-84", *zahlung, "PayeeFinancialAccount/ID");
        setze(f, "BT-85", *zahlung, "PayeeFinancialAccount/Name");
        setze(f, "BT-86", *zahlung, "PayeeFinancialAccount/FinancialInstitutionBranch/ID");
        setze(f, "BT-87", *zahlung, "CardAccount/PrimaryAccountNumberID");
        setze(f, "BT-88", *zahlung, "CardAccount/HolderName");
        setze(f, "BT-89", *zahlung, "PaymentMandate/ID");
        setze(f, "BT-91", *zahlung, "PaymentMandate/PayerFinancialAccount/ID");
    }

    // These are document-level allowances and charges. The same AllowanceCharge element inside a
    // line is read there, not here.
    r.zuAbschlaege = liesZuAbschlagUBL(kinder(wurzel, "AllowanceCharge"));

    if (const MVXmlKnoten* summen = finde(wurzel, "LegalMonetaryTotal")) {
        setze(f, "BT-106", *summen, "LineExtensionAmount");
        setze(f, "BT-107", *summen, "AllowanceTotalAmount");
        setze(f, "BT-108", *summen, "ChargeTotalAmount");
        setze(f, "BT-109", *summen, "TaxExclusiveAmount");
        setze(f, "BT-112", *summen, "TaxInclusiveAmount");
        setze(f, "BT-113", *summen, "PrepaidAmount");
        setze(f, "BT-114", *summen, "PayableRoundingAmount");
        setze(f, "BT-115", *summen, "PayableAmount");
    }

    // This must follow the read of BT-5 above, because the currency test inside depends on it.
    liesSteuersummen(wurzel, r);
    liesBelege(wurzel, r);

    // The line element name follows the document kind, and each line learns the kind to pick its
    // quantity element.
    for (const MVXmlKnoten* zeile : kinder(wurzel, gutschrift ? "CreditNoteLine" : "InvoiceLine"))
        r.positionen.push_back(liesPosition(*zeile, gutschrift));
    return r;
}

}  // namespace velk
