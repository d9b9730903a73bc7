#!/usr/bin/env bash
# velk_ZUGFeRD_XML and velk_XRechnung through the driver: every invoice of the fixture table gives an XML
# that the CII D16B schema accepts, some of them byte for byte as reviewed; failures answer "FEHLER:" with
# their reason as the last message, and hints become the last message after a success.
source "$(dirname "$0")/gemeinsam.sh"

DATEN=tests/daten/cii

# The last answer is the reviewed document FILE, followed by the line feed of the driver.
wieGolden() {
  { cat "$DATEN/$1"; printf '\n'; } >"$VELK_TMP/soll"
  cmp -s "$VELK_TMP/soll" "$VELK_TMP/aus" || { diff "$VELK_TMP/soll" "$VELK_TMP/aus" | sed -n '1,20p'; return 1; }
}

letzteZeile() { test "$(tail -n 1 "$VELK_TMP/aus")" = "$1"; }

# Every invoice of the table, in both forms.
anzahl=0
for json in "$DATEN"/*.json; do
  name=$(basename "$json" .json)
  anzahl=$((anzahl + 1))
  for funktion in velk_ZUGFeRD_XML velk_XRechnung; do
    velk "$funktion" "@$json"
    pruefe "$funktion $name: Schema" schemaGueltig
  done
done
pruefe "Belege in der Tabelle" test "$anzahl" -ge 19

# Reviewed documents, byte for byte.
for golden in rechnung:velk_ZUGFeRD_XML:rechnung.xml rechnung:velk_XRechnung:rechnung_xrechnung.xml \
  gutschrift:velk_ZUGFeRD_XML:gutschrift.xml nachlaesse:velk_XRechnung:nachlaesse.xml \
  parteien:velk_XRechnung:parteien.xml; do
  IFS=: read -r json funktion datei <<<"$golden"
  velk "$funktion" "@$DATEN/$json.json"
  pruefe "$funktion $json: wie $datei" wieGolden "$datei"
done

# What the table shows in single elements.
velk velk_XRechnung "@$DATEN/steuersaetze.json"
pruefe "Steuerausgleich: Gruppe" grep -q '<ram:CalculatedAmount>43.88</ram:CalculatedAmount>' "$VELK_TMP/aus"
pruefe "Steuerausgleich: Summe" grep -q '<ram:TaxTotalAmount currencyID="EUR">47.37</ram:TaxTotalAmount>' "$VELK_TMP/aus"
pruefe "Steuerausgleich: fällig" grep -q '<ram:DuePayableAmount>329.52</ram:DuePayableAmount>' "$VELK_TMP/aus"
velk velk_ZUGFeRD_XML "@$DATEN/zahlung_54.json"
pruefe "Kreditkarte: kein Konto des Verkäufers" test "$(grep -c 'PayeePartyCreditorFinancialAccount' "$VELK_TMP/aus")" = 0
pruefe "Kreditkarte: Karte" grep -q '<ram:ID>5454</ram:ID>' "$VELK_TMP/aus"
velk velk_ZUGFeRD_XML "@$DATEN/zahlung_59.json"
pruefe "Lastschrift: Mandat" grep -q '<ram:DirectDebitMandateID>MANDAT-0042</ram:DirectDebitMandateID>' "$VELK_TMP/aus"
pruefe "Lastschrift: Konto des Käufers" grep -q '<ram:IBANID>DE02120300000000202051</ram:IBANID>' "$VELK_TMP/aus"
velk velk_ZUGFeRD_XML "@$DATEN/skonto.json"
pruefe "Skonto: Codezeile am Ende" grep -q '^#SKONTO#TAGE=10#PROZENT=2.50#$' "$VELK_TMP/aus"
velk velk_ZUGFeRD_XML "@$DATEN/steuerwaehrung.json"
pruefe "Steuerwährung" grep -q '<ram:TaxTotalAmount currencyID="EUR">171.23</ram:TaxTotalAmount>' "$VELK_TMP/aus"

# Hints become the last message after a success; without hints it is empty.
velk --meldung velk_ZUGFeRD_XML "@$DATEN/hinweise.json"
pruefe "Hinweis: Meldung" letzteZeile 'meldung:Einheit nicht erkannt, als Stück (C62) übernommen: Kartons'
velk --meldung velk_XRechnung "@$DATEN/hinweise.json"
pruefe "Hinweis: Meldung XRechnung" letzteZeile 'meldung:Einheit nicht erkannt, als Stück (C62) übernommen: Kartons'
velk --meldung velk_ZUGFeRD_XML "@$DATEN/rechnung.json"
pruefe "ohne Hinweis: leere Meldung" letzteZeile 'meldung:'

# Failures of the reading and the checks.
fall "XML: JSON nicht lesbar" 0 'FEHLER:JSON: nicht lesbar\nmeldung:JSON: nicht lesbar' -- \
  --meldung velk_ZUGFeRD_XML '{"format": "ZUGFeRD-JSON",'
fall "XRechnung: falsches Format" 0 'FEHLER:JSON: format ist nicht „ZUGFeRD-JSON“\nmeldung:JSON: format ist nicht „ZUGFeRD-JSON“' -- \
  --meldung velk_XRechnung '{"format": "zugferd-json"}'
sed 's/"netto": 880.5,/"netto": 880.4,/' "$DATEN/rechnung.json" >"$VELK_TMP/summe.json"
fall "XML: Summen" 0 'FEHLER:Summen: Netto: FileMaker 880,40, berechnet 880,50\nmeldung:Summen: Netto: FileMaker 880,40, berechnet 880,50' -- \
  --meldung velk_ZUGFeRD_XML "@$VELK_TMP/summe.json"
# A host cent of tax on 0 % groups (categories E and Z) is no rounding to take over: every 0 % block
# would carry it. It is the totals failure, with one 0 % group as with two; a cent at 19 % beside
# them is still taken into the XML.
/usr/bin/python3 - tests/daten/regeln/rechnung.json "$VELK_TMP" <<'PYTHON'
import json, sys
vorlage = json.load(open(sys.argv[1], encoding="utf-8"))
def schreibe(name, zeilen, steuer, gruppen):
    j = json.loads(json.dumps(vorlage))
    j["positionen"] = [{"bezeichnung": "Posten %d" % i, "menge": 1, "gesamt": g, "steuersatz": s, "kategorie": k}
                       for i, (g, s, k) in enumerate(zeilen, 1)]
    netto = sum(g for g, _, _ in zeilen)
    j["summen"] = {"netto": netto, "steuer": steuer, "brutto": round(netto + steuer, 2),
                   "steuergruppen": [{"satz": s, "basis": b, "steuer": t} for s, b, t in gruppen]}
    json.dump(j, open(sys.argv[2] + "/" + name + ".json", "w", encoding="utf-8"), ensure_ascii=False)
schreibe("null_eine", [(100, 0, "E")], 0.01, [(0, 100, 0.01)])
schreibe("null_zwei", [(100, 0, "E"), (50, 0, "Z")], 0.01, [(0, 150, 0.01)])
schreibe("null_und_19", [(100, 19, "S"), (100, 0, "E"), (50, 0, "Z")], 19.01, [(19, 100, 19.01), (0, 150, 0)])
PYTHON
for n in null_eine null_zwei; do
  fall "XML: Steuer auf 0 % ($n)" 0 'FEHLER:Summen: Steuer: FileMaker 0,01, berechnet 0,00' -- \
    velk_ZUGFeRD_XML "@$VELK_TMP/$n.json"
done
velk velk_ZUGFeRD_XML "@$VELK_TMP/null_und_19.json"
pruefe "XML: 19 % neben 0 % ausgeglichen: Schema" schemaGueltig
pruefe "XML: 19 % neben 0 % ausgeglichen: Steuer" grep -q '<ram:TaxTotalAmount currencyID="EUR">19.01</ram:TaxTotalAmount>' "$VELK_TMP/aus"
nullBloecke() {
  /usr/bin/python3 - "$VELK_TMP/aus" <<'PYTHON'
import re, sys
x = open(sys.argv[1], encoding="utf-8").read()
bloecke = re.findall(r"<ram:ApplicableTradeTax>\s*<ram:CalculatedAmount>([^<]*)</ram:CalculatedAmount>.*?"
                     r"<ram:RateApplicablePercent>([^<]*)</ram:RateApplicablePercent>", x, re.S)
steuer = sorted((float(s), b) for b, s in bloecke)
sys.exit(0 if steuer == [(0.0, "0.00"), (0.0, "0.00"), (19.0, "19.01")] else (print(steuer) or 1))
PYTHON
}
pruefe "XML: 19 % neben 0 % ausgeglichen: 0 %-Blöcke ohne Steuer" nullBloecke
sed -e 's/"name": "Beispiel AG",//' -e 's/"ansprechpartner": "Erika Beispiel",//' "$DATEN/rechnung.json" >"$VELK_TMP/ohne_kaeufer.json"
fall "XML: Pflichtangaben" 0 'FEHLER:Pflichtangaben fehlen: Käufer: Name\nmeldung:Pflichtangaben fehlen: Käufer: Name' -- \
  --meldung velk_ZUGFeRD_XML "@$VELK_TMP/ohne_kaeufer.json"

# The XRechnung rules stop only the XRechnung.
sed -e '/"kaeuferreferenz"/d' -e '/"kundennummer"/d' -e 's/"email": "einkauf@beispiel.example"/"email": ""/' \
  "$DATEN/rechnung.json" >"$VELK_TMP/unvollstaendig.json"
befunde='Pflichtangaben fehlen: XRechnung: Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15); XRechnung: E-Mail des Käufers als elektronische Adresse (BT-49, PEPPOL-EN16931-R010)'
fall "XRechnung: Befunde" 0 "FEHLER:$befunde\nmeldung:$befunde" -- --meldung velk_XRechnung "@$VELK_TMP/unvollstaendig.json"
velk velk_ZUGFeRD_XML "@$VELK_TMP/unvollstaendig.json"
pruefe "XML: dieselbe Rechnung ohne XRechnungsregeln" schemaGueltig

# velk_XRechnung with a target path writes the same text safely and answers with the path.
mkdir -p "$VELK_TMP/ziel"
if [[ $VELK_HOST == *wine* ]]; then
  ziel="Z:$VELK_TMP/ziel/rechnung.xml"
  antwort="Z:${VELK_TMP//\//\\}\\ziel\\rechnung.xml"
  fehlt="Z:$VELK_TMP/gibt/es/nicht/rechnung.xml"
else
  ziel="$VELK_TMP/ziel/rechnung.xml"
  antwort="$ziel"
  fehlt="$VELK_TMP/gibt/es/nicht/rechnung.xml"
fi
fall "XRechnung: in Datei" 0 "OK:${antwort//\\/\\\\}\nmeldung:" -- --meldung velk_XRechnung "@$DATEN/rechnung.json" "$ziel"
pruefe "XRechnung: Datei wie geprüft" cmp -s "$DATEN/rechnung_xrechnung.xml" "$VELK_TMP/ziel/rechnung.xml"
pruefe "XRechnung: keine Reste im Ordner" test "$(ls "$VELK_TMP/ziel")" = rechnung.xml
fall "XRechnung: Ordner fehlt" 0 'FEHLER:Die Datei „rechnung.xml“ konnte nicht gesichert werden.\nmeldung:Die Datei „rechnung.xml“ konnte nicht gesichert werden.' -- \
  --meldung velk_XRechnung "@$DATEN/rechnung.json" "$fehlt"
rm -f "$VELK_TMP/ziel/rechnung.xml"
fall "XRechnung: Fehler schreibt keine Datei" 0 "FEHLER:$befunde" -- velk_XRechnung "@$VELK_TMP/unvollstaendig.json" "$ziel"
pruefe "XRechnung: Ordner leer" test -z "$(ls "$VELK_TMP/ziel")"
velk velk_XRechnung "@$DATEN/rechnung.json" ' '
pruefe "XRechnung: leerer Zielpfad gibt den Text" wieGolden rechnung_xrechnung.xml

ende
