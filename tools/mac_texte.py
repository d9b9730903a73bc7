#!/usr/bin/env python3
# Writes macos/eingebaute_texte.inc, the message-text table of the macOS library
# (language -> message id -> text), from the list below. The German texts of the
# looked-up ids must stay identical to the literals of the Windows library.
import json
import os

T = [
    (941, "Rechnung", "Invoice", "Facture"),
    (2101, "Datei", "File", "Fichier"),
    (2102, "Ordner", "Folder", "Dossier"),
    (2105, "Abbrechen", "Cancel", "Annuler"),
    (9459, "Gutschrift", "Credit note", "Avoir"),
    (9460, "Rechnung", "Invoice", "Facture"),
    (9462, "Anzahlungsrechnung", "Prepayment invoice", "Facture d'acompte"),
    (9468, "Korrekturrechnung", "Corrected invoice", "Facture rectificative"),
    (9480, "Skonto", "Cash discount", "Escompte"),
    (9481, "Zahlungsziel", "Payment terms", "Délai de paiement"),
    (9609, "Pflichtangaben fehlen", "Mandatory data missing", "Mentions obligatoires manquantes"),
    (9610, "Angaben fehlerhaft", "Invalid data", "Données erronées"),
    (9625, "sRGB-Farbprofil nicht verfügbar", "sRGB colour profile not available", "Profil colorimétrique sRGB indisponible"),
    (9626, "Meine Firma: Firmenname", "My company: company name", "Mon entreprise : raison sociale"),
    (9627, "Meine Firma: Straße", "My company: street", "Mon entreprise : rue"),
    (9628, "Meine Firma: PLZ", "My company: postcode", "Mon entreprise : code postal"),
    (9629, "Meine Firma: Ort", "My company: city", "Mon entreprise : ville"),
    (9630, "Meine Firma: Land", "My company: country", "Mon entreprise : pays"),
    (9631, "Meine Firma: IBAN", "My company: IBAN", "Mon entreprise : IBAN"),
    (9632, "Meine Firma: BIC", "My company: BIC", "Mon entreprise : BIC"),
    (9633, "Meine Firma: Kontoinhaber", "My company: account holder", "Mon entreprise : titulaire du compte"),
    (9634, "Meine Firma: USt. Ident. Nr. oder Steuernummer", "My company: VAT ID or tax number",
     "Mon entreprise : n° de TVA ou numéro fiscal"),
    (9635, "Meine Firma: USt. Ident. Nr. (innergemeinschaftliche Lieferung)",
     "My company: VAT ID (intra-community supply)", "Mon entreprise : n° de TVA (livraison intracommunautaire)"),
    (9636, "Meine Firma: USt. Ident. Nr. (steuerfreie Ausfuhrlieferung)", "My company: VAT ID (tax-exempt export)",
     "Mon entreprise : n° de TVA (exportation exonérée)"),
    (9637, "Meine Firma: E-Mail", "My company: e-mail", "Mon entreprise : e-mail"),
    (9638, "Käufer: Name", "Buyer: name", "Acheteur : nom"),
    (9639, "Käufer: Straße", "Buyer: street", "Acheteur : rue"),
    (9640, "Käufer: PLZ", "Buyer: postcode", "Acheteur : code postal"),
    (9641, "Käufer: Ort", "Buyer: city", "Acheteur : ville"),
    (9642, "Käufer: Land", "Buyer: country", "Acheteur : pays"),
    (9643, "Käufer: Leitweg-ID", "Buyer: routing ID (Leitweg-ID)", "Acheteur : identifiant Leitweg"),
    (9644, "Käufer: USt-IdNr.", "Buyer: VAT ID", "Acheteur : n° de TVA"),
    (9645, "Rechnung: Nummer", "Invoice: number", "Facture : numéro"),
    (9646, "Rechnung: Datum", "Invoice: date", "Facture : date"),
    (9647, "Rechnung: Fälligkeitsdatum", "Invoice: due date", "Facture : date d'échéance"),
    (9648, "Rechnung: Währung", "Invoice: currency", "Facture : devise"),
    (9649, "Rechnung: keine Positionen", "Invoice: no lines", "Facture : aucune ligne"),
    (9650, "Position: Menge", "Line: quantity", "Ligne : quantité"),
    (9651, "Innergemeinschaftliche Lieferung: Leistungsdatum", "Intra-community supply: delivery date",
     "Livraison intracommunautaire : date de livraison"),
    (9652, "Position: Einheit", "Line: unit", "Ligne : unité"),
    (9654, "Position: Steuersatz", "Line: VAT rate", "Ligne : taux de TVA"),
    (9655, "Nicht steuerbare Leistungen (Drittland) nicht mit anderen Positionen mischen – bitte getrennt abrechnen",
     "Do not mix non-taxable supplies (third country) with other lines – please invoice them separately",
     "Ne pas mélanger les prestations non imposables (pays tiers) avec d'autres lignes – veuillez les facturer "
     "séparément"),
    (10596, "Kleinunternehmer: kein Steuerausweis", "Small business: no VAT shown", "Franchise en base : TVA non applicable"),
]
assert len(T) == 43 and len({t[0] for t in T}) == 43

tabelle = {code: {str(t[0]): t[i + 1] for t in T} for i, code in enumerate(["de", "en", "fr"])}
text = json.dumps(tabelle, ensure_ascii=False, separators=(",", ":"))
assert ")velk\"" not in text
ziel = os.path.join(os.path.dirname(__file__), "..", "macos", "eingebaute_texte.inc")
with open(ziel, "w", encoding="utf-8") as f:
    f.write("// Written by tools/mac_texte.py: the message-text table, language -> id -> text.\n")
    f.write('R"velk(' + text + ')velk"\n')
print(len(text.encode()), "Bytes")
