#!/usr/bin/env bash
# Invoices as they come from real solutions, through the driver: an invoice number with leading zeros
# keeps them in the XML as on the printed invoice, a public buyer reached only by its Leitweg-ID passes
# the XRechnung, and codes outside their lists, payment data or allowance categories that the XML must
# not carry are refused.
source "$(dirname "$0")/gemeinsam.sh"

DATEN=tests/daten/cii

# The invoice number as written, also in the hybrid PDF's embedded XML and title.
sed 's/"nummer": "R-2025-001"/"nummer": "0000123456"/' "$DATEN/rechnung.json" >"$VELK_TMP/nullen.json"
for funktion in velk_ZUGFeRD_XML velk_XRechnung; do
  velk "$funktion" "@$VELK_TMP/nullen.json"
  pruefe "$funktion: Schema mit führenden Nullen" schemaGueltig
  pruefe "$funktion: Nummer wie geschrieben" grep -q '^    <ram:ID>0000123456</ram:ID>$' "$VELK_TMP/aus"
done
velk --out "$VELK_TMP/hybrid.pdf" velk_ZUGFeRD_Container "container:tests/daten/pdf/qpdf.pdf" "@$VELK_TMP/nullen.json"
pruefe "Hybrid: Titel mit führenden Nullen" grep -aq 'Rechnung 0000123456' "$VELK_TMP/hybrid.pdf"
pruefe "Hybrid: eingebettete XML mit derselben Nummer" grep -aq '<ram:ID>0000123456</ram:ID>' "$VELK_TMP/hybrid.pdf"
# Other spellings of a whole number stay their decimal value.
sed 's/"nummer": "R-2025-001"/"nummer": "+42"/' "$DATEN/rechnung.json" >"$VELK_TMP/plus.json"
velk velk_ZUGFeRD_XML "@$VELK_TMP/plus.json"
pruefe "Nummer +42 als 42" grep -q '^    <ram:ID>42</ram:ID>$' "$VELK_TMP/aus"
sed 's/"nummer": "R-2025-001"/"nummer": "0000"/' "$DATEN/rechnung.json" >"$VELK_TMP/null.json"
fall "Nummer aus Nullen" 0 'FEHLER:JSON: Rechnungsnummer „0000“ ist keine gültige Nummer' -- velk_ZUGFeRD_XML "@$VELK_TMP/null.json"

# A public buyer with its Leitweg-ID as electronic address and no e-mail.
sed 's/"email": "einkauf@beispiel.example"/"elektronischeAdresse": "04011000-12345-03", "elektronischeAdresseSchema": "0204"/' \
  "$DATEN/rechnung.json" >"$VELK_TMP/leitweg.json"
velk velk_XRechnung "@$VELK_TMP/leitweg.json"
pruefe "Leitweg-ID: XRechnung nach Schema" schemaGueltig
pruefe "Leitweg-ID: als elektronische Adresse" \
  grep -q '<ram:URIID schemeID="0204">04011000-12345-03</ram:URIID>' "$VELK_TMP/aus"
sed 's/"email": "einkauf@beispiel.example"/"elektronischeAdresse": " "/' "$DATEN/rechnung.json" >"$VELK_TMP/ohne_adresse.json"
befund='Pflichtangaben fehlen: XRechnung: E-Mail des Käufers als elektronische Adresse (BT-49, PEPPOL-EN16931-R010)'
fall "ohne E-Mail und Adresse" 0 "FEHLER:$befund" -- velk_XRechnung "@$VELK_TMP/ohne_adresse.json"

# Codes the writer puts down as given must be in the lists the validation holds them to: the buyer's
# electronic address scheme in EAS, a line's unit code in UN/ECE Rec 20 with Rec 21.
sed 's/"email": "einkauf@beispiel.example"/"elektronischeAdresse": "04 0 11 000 - 12345 12345 - 35", "elektronischeAdresseSchema": "9958"/' \
  "$DATEN/rechnung.json" >"$VELK_TMP/eas.json"
befund='Angaben fehlerhaft: Schema der elektronischen Adresse des Käufers (BT-49-1): „9958“ nicht in der Codeliste EAS'
for funktion in velk_ZUGFeRD_XML velk_XRechnung; do
  fall "$funktion: Adressschema 9958" 0 "FEHLER:$befund\nmeldung:$befund" -- --meldung "$funktion" "@$VELK_TMP/eas.json"
done
sed 's/"einheit": "Std",/"einheitCode": "ST",/' "$DATEN/rechnung.json" >"$VELK_TMP/einheit.json"
befund='Angaben fehlerhaft: Position 1: Einheit-Code (BT-130): „ST“ nicht in der Codeliste UN/ECE Rec 20/21'
fall "Einheit-Code ST" 0 "FEHLER:$befund" -- velk_ZUGFeRD_XML "@$VELK_TMP/einheit.json"
fall "Einheit-Code ST im Hybrid" 0 "FEHLER:$befund" -- velk_ZUGFeRD_Container "container:tests/daten/pdf/qpdf.pdf" "@$VELK_TMP/einheit.json"
for schema in 0204:04011000-12345-03 EM:rechnung@beispiel.example 9930:DE136695976; do
  sed "s/\"email\": \"einkauf@beispiel.example\"/\"elektronischeAdresse\": \"${schema#*:}\", \"elektronischeAdresseSchema\": \"${schema%%:*}\"/" \
    "$DATEN/rechnung.json" >"$VELK_TMP/schema.json"
  velk velk_XRechnung "@$VELK_TMP/schema.json"
  pruefe "Adressschema ${schema%%:*}: XRechnung nach Schema" schemaGueltig
  pruefe "Adressschema ${schema%%:*}: geschrieben" \
    grep -q "<ram:URIID schemeID=\"${schema%%:*}\">${schema#*:}</ram:URIID>" "$VELK_TMP/aus"
done
for einheit in H87 XPP c62; do
  sed "s/\"einheit\": \"Std\",/\"einheitCode\": \"$einheit\",/" "$DATEN/rechnung.json" >"$VELK_TMP/einheit.json"
  velk velk_ZUGFeRD_XML "@$VELK_TMP/einheit.json"
  pruefe "Einheit-Code $einheit: nach Schema" schemaGueltig
  gross=$(printf '%s' "$einheit" | tr a-z A-Z)
  pruefe "Einheit-Code $einheit: geschrieben" grep -q "<ram:BilledQuantity unitCode=\"$gross\">8.00</ram:BilledQuantity>" "$VELK_TMP/aus"
done

# Direct-debit data on a credit transfer and card data on a direct debit would break the XRechnung.
sed 's/"zahlungsart": "ueberweisung",/"zahlungsart": "ueberweisung", "mandat": "M-7", "kaeuferIban": "DE02 1203 0000 0000 2020 51",/' \
  "$DATEN/rechnung.json" >"$VELK_TMP/gemischt.json"
befund='Pflichtangaben fehlen: XRechnung: Mandatsreferenz bei Überweisung (Zahlungsart 58) nicht erlaubt (BT-89, BR-DE-23-b); XRechnung: IBAN des Käufers bei Überweisung (Zahlungsart 58) nicht erlaubt (BT-91, BR-DE-23-b)'
fall "Überweisung mit Lastschriftdaten" 0 "FEHLER:$befund" -- velk_XRechnung "@$VELK_TMP/gemischt.json"
sed 's/"mandat":/"kartennummer": "4242", "mandat":/' "$DATEN/zahlung_59.json" >"$VELK_TMP/lastschrift_karte.json"
befund='Pflichtangaben fehlen: XRechnung: Kartennummer bei Lastschrift (Zahlungsart 59) nicht erlaubt (BT-87, BR-DE-25-b)'
fall "Lastschrift mit Karte" 0 "FEHLER:$befund" -- velk_XRechnung "@$VELK_TMP/lastschrift_karte.json"
velk velk_XRechnung "@$DATEN/zahlung_59.json"
pruefe "Lastschrift allein: XRechnung nach Schema" schemaGueltig

# A document allowance with a category outside the VAT category list.
sed 's/"zahlungszielTage": 14/"zahlungszielTage": 14, "nachlaesse": [{"betrag": 0, "satz": 19, "kategorie": "Q", "grund": "Treue"}]/' \
  "$DATEN/rechnung.json" >"$VELK_TMP/kategorie.json"
befund='Angaben fehlerhaft: Kategorie des Nachlasses „Treue“ (BT-95): „Q“ nicht in der Codeliste UNCL 5305'
fall "Nachlass mit unbekannter Kategorie" 0 "FEHLER:$befund" -- velk_ZUGFeRD_XML "@$VELK_TMP/kategorie.json"

ende
