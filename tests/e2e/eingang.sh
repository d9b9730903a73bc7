#!/usr/bin/env bash
# Incoming e-invoices through the driver: every example (CII, UBL, hybrid PDF) read into the summary
# JSON and compared with an independent lxml reading; the invoice XML itself next to what qpdf takes
# out of the PDF; every reason of "KEINE:" and "FEHLER:" with its last message; and the round trips of
# "beleg" back through velk_ZUGFeRD_XML.
source "$(dirname "$0")/gemeinsam.sh"

PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
referenz() { "$PY" tools/referenz/eingang_referenz.py "$@"; }
BSP=$TESTDATEN/examples
unter_wine=0
[[ $VELK_HOST == *wine* ]] && unter_wine=1
# Under wine every call starts a Windows process, and under the sanitizers every call costs several
# times more: there the CII examples, the hybrid PDFs and a few of each of the rest run; natively all.
teilmenge=$unter_wine
grep -qs '^VELK_SANITIZE:BOOL=ON' "${VELK_BUILD:-/nicht}/CMakeCache.txt" && teilmenge=1
alle() { [ "$teilmenge" = 0 ]; }

istJson() { [ "$VELK_STATUS" = 0 ] && [ "$(head -c 1 "$VELK_TMP/aus")" = '{' ] || { head -c 300 "$VELK_TMP/aus"; echo; return 1; }; }
# The last answer without the driver's final line feed.
antwortNach() { cp "$VELK_TMP/aus" "$1" && truncate -s -1 "$1"; }

# The invoice file that a hybrid PDF carries, as qpdf takes it out: a preferred name first, else any
# ".xml", without one leading byte-order mark.
anhangVon() {
  local pdf=$1 ziel=$2 schluessel
  schluessel=$(qpdf --list-attachments "$pdf" | sed -n 's/ -> .*//p' |
    grep -i -m 1 -E '^(factur-x|xrechnung|zugferd-invoice|zugferd_invoice)\.xml$' ||
    qpdf --list-attachments "$pdf" | sed -n 's/ -> .*//p' | grep -i -m 1 '\.xml$')
  qpdf --show-attachment="$schluessel" "$pdf" |
    "$PY" -c 'import sys; d=sys.stdin.buffer.read(); sys.stdout.buffer.write(d[3:] if d[:3]==b"\xef\xbb\xbf" else d)' >"$ziel"
}

# ---- summaries of every example -----------------------------------------------------------------
liste="$VELK_TMP/liste"
: >"$liste"
mkdir -p "$VELK_TMP/u"
anzahl=0
beispiele=("$BSP"/en16931/cii/*.xml "$BSP"/xrechnung/*.xml "$BSP"/en16931/ubl/*)
alle || beispiele=("$BSP"/en16931/cii/*.xml "$BSP"/xrechnung/*_uncefact.xml "$BSP"/en16931/ubl/ubl-tc434-creditnote1.xml
  "$BSP"/xrechnung/01.04a-INVOICE_ubl.xml)
for f in "${beispiele[@]}"; do
  n=$(basename "$f")
  velk velk_ERechnung_Lesen "container:$f"
  pruefe "Lesen $n" istJson
  antwortNach "$VELK_TMP/u/$n.json"
  printf '%s\t%s\tXRechnung\n' "$f" "$VELK_TMP/u/$n.json" >>"$liste"
  anzahl=$((anzahl + 1))
  alle || [[ $n == CII_example[12].xml || $n == *_ubl.xml ]] || continue
  velk velk_ERechnung_XML "container:$f"
  "$PY" -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.stdout.buffer.write((d[3:] if d[:3]==b"\xef\xbb\xbf" else d)+b"\n")' "$f" >"$VELK_TMP/soll.xml"
  pruefe "XML $n" cmp -s "$VELK_TMP/soll.xml" "$VELK_TMP/aus"
done
alle && pruefe "alle Beispiele als XML" test "$anzahl" -ge 68
pruefe "CII-Beispiele" test "$anzahl" -ge 34

for p in "$BSP"/hybrid-pdf/*.pdf; do
  n=$(basename "$p" .pdf)
  [ "$n" = zugferd1-invoice ] && continue
  anhangVon "$p" "$VELK_TMP/u/$n.xml"
  velk velk_ERechnung_Lesen "container:$p"
  pruefe "Lesen $n" istJson
  antwortNach "$VELK_TMP/u/$n.json"
  printf '%s\t%s\tZUGFeRD\n' "$VELK_TMP/u/$n.xml" "$VELK_TMP/u/$n.json" >>"$liste"
  velk velk_ERechnung_XML "container:$p"
  { cat "$VELK_TMP/u/$n.xml"; printf '\n'; } >"$VELK_TMP/soll.xml"
  pruefe "XML $n wie qpdf" cmp -s "$VELK_TMP/soll.xml" "$VELK_TMP/aus"
done
vergleich() { referenz uebersicht "$liste" | sed -n '1,20p' | tee "$VELK_TMP/vergleich"; [ ! -s "$VELK_TMP/vergleich" ]; }
pruefe "Übersichten wie die lxml-Lesung" vergleich
pruefe "BASIC WL ohne Zeilen" grep -q '"positionen":\[\]' "$VELK_TMP/u/basicwl-facture.json"
pruefe "BASIC WL nicht vollwertig" grep -q '"vollwertig":false' "$VELK_TMP/u/basicwl-facture.json"
pruefe "Hybrid: ZUGFeRD aus CII" grep -q '"format":"ZUGFeRD","gutschrift":false,.*"syntax":"CII"' "$VELK_TMP/u/en16931-beispiel-508.json"

# ---- every reason, with the last message -------------------------------------------------------
fall "ZUGFeRD 1" 0 'FEHLER:Unbekanntes Format (CrossIndustryDocument)\nmeldung:Unbekanntes Format (CrossIndustryDocument)' -- \
  --meldung velk_ERechnung_Lesen "container:$BSP/hybrid-pdf/zugferd1-invoice.pdf"
velk velk_ERechnung_XML "container:$BSP/hybrid-pdf/zugferd1-invoice.pdf"
anhangVon "$BSP/hybrid-pdf/zugferd1-invoice.pdf" "$VELK_TMP/z1.xml"
printf '\n' >>"$VELK_TMP/z1.xml"
pruefe "ZUGFeRD 1: XML trotzdem" cmp -s "$VELK_TMP/z1.xml" "$VELK_TMP/aus"
fall "PDF ohne Anhang" 0 'KEINE:PDF ohne E-Rechnung\nmeldung:PDF ohne E-Rechnung' -- \
  --meldung velk_ERechnung_Lesen "container:tests/daten/pdf/cairo.pdf"
fall "PDF ohne Anhang (XML)" 0 'KEINE:PDF ohne E-Rechnung\nmeldung:PDF ohne E-Rechnung' -- \
  --meldung velk_ERechnung_XML "container:tests/daten/pdf/cairo.pdf"
fall "keine Rechnung" 0 'KEINE:Keine E-Rechnung\nmeldung:Keine E-Rechnung' -- --meldung velk_ERechnung_Lesen "container:README.md"
fall "keine Rechnung (XML)" 0 'KEINE:Keine E-Rechnung\nmeldung:Keine E-Rechnung' -- --meldung velk_ERechnung_XML "container:README.md"
head -c 2000 "$BSP/en16931/cii/CII_example1.xml" >"$VELK_TMP/abgeschnitten.xml"
fall "XML kaputt" 0 'FEHLER:XML nicht lesbar\nmeldung:XML nicht lesbar' -- \
  --meldung velk_ERechnung_Lesen "container:$VELK_TMP/abgeschnitten.xml"
velk velk_ERechnung_XML "container:$VELK_TMP/abgeschnitten.xml"
pruefe "XML kaputt: Text trotzdem" cmp -s "$VELK_TMP/aus" <(cat "$VELK_TMP/abgeschnitten.xml"; printf '\n')
printf '<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"/>' >"$VELK_TMP/leer.xml"
fall "ohne Rechnungsdaten" 0 'FEHLER:Keine Rechnungsdaten in der XML\nmeldung:Keine Rechnungsdaten in der XML' -- \
  --meldung velk_ERechnung_Lesen "container:$VELK_TMP/leer.xml"
# Beyond 30 MiB the summary is refused, the XML text is not.
"$PY" - "$BSP/en16931/cii/CII_example1.xml" "$VELK_TMP/gross.xml" <<'EOF'
import sys
d = open(sys.argv[1], "rb").read()
ende = d.rindex(b"</rsm:CrossIndustryInvoice>")
open(sys.argv[2], "wb").write(d[:ende] + b" " * (31457281 - len(d)) + d[ende:])
EOF
fall "zu groß" 0 'FEHLER:Datei zu groß\nmeldung:Datei zu groß' -- --meldung velk_ERechnung_Lesen "container:$VELK_TMP/gross.xml"
velk velk_ERechnung_XML "container:$VELK_TMP/gross.xml"
pruefe "zu groß: XML trotzdem" test "$(stat -c %s "$VELK_TMP/aus")" = 31457282
# A success leaves an empty last message.
velk --meldung velk_ERechnung_Lesen "container:$BSP/en16931/cii/CII_example1.xml"
pruefe "Erfolg: leere Meldung" test "$(tail -n 1 "$VELK_TMP/aus")" = 'meldung:'

if [ "$unter_wine" = 1 ]; then
  # Host paths: under wine the folders of this machine are drive Z:.
  z="Z:$(realpath "$BSP")"
  : >"$VELK_TMP/leer.pdf"
  fall "Pfad: leere Datei" 0 'KEINE:Leere Datei\nmeldung:Leere Datei' -- --meldung velk_ERechnung_Lesen "filewin:/Z:$VELK_TMP/leer.pdf"
  fall "Pfad: leere Datei (XML)" 0 'KEINE:Leere Datei' -- velk_ERechnung_XML "Z:$VELK_TMP/leer.pdf"
  velk velk_ERechnung_Lesen "filewin:/$z/hybrid-pdf/en16931-beispiel-508.pdf"
  pruefe "Pfad: PDF wie Container" cmp -s "$VELK_TMP/aus" <(cat "$VELK_TMP/u/en16931-beispiel-508.json"; printf '\n')
  velk velk_ERechnung_XML "file:/$z/en16931/ubl/ubl-tc434-example1.xml"
  pruefe "Pfad: UBL-XML" cmp -s "$VELK_TMP/aus" <(cat "$BSP/en16931/ubl/ubl-tc434-example1.xml"; printf '\n')
  velk velk_ERechnung_Lesen "$z\\xrechnung\\01.04a-INVOICE_uncefact.xml"
  pruefe "Pfad: CII" cmp -s "$VELK_TMP/aus" <(cat "$VELK_TMP/u/01.04a-INVOICE_uncefact.xml.json"; printf '\n')
fi

# ---- round trips of "beleg" -------------------------------------------------------------------------
# Each case: name, original XML, its summary JSON, and whether velk_ZUGFeRD_XML of its "beleg" must
# succeed (1) or may also refuse with "FEHLER:" (0). Whatever is written must pass the CII schema and
# keep the header, the totals, the VAT breakdown and the line amounts of the original.
faelle="$VELK_TMP/faelle"
: >"$faelle"
muessen=" CII_example1.xml CII_example2.xml CII_example8.xml CII_example9.xml 01.04a-INVOICE_uncefact.xml 01.04a-INVOICE_ubl.xml "
for f in "${beispiele[@]}"; do
  n=$(basename "$f")
  muss=0
  [[ $muessen == *" $n "* ]] && muss=1
  alle || [ "$muss" = 1 ] || continue
  printf '%s\t%s\t%s\t%s\n' "$n" "$f" "$VELK_TMP/u/$n.json" "$muss" >>"$faelle"
done
for p in "$BSP"/hybrid-pdf/*.pdf; do
  n=$(basename "$p" .pdf)
  [ "$n" = zugferd1-invoice ] && continue
  alle || continue
  printf '%s\t%s\t%s\t0\n' "$n" "$VELK_TMP/u/$n.xml" "$VELK_TMP/u/$n.json" >>"$faelle"
done

# Copies of examples whose test identifiers our checks refuse, with valid identifiers put in.
mkdir -p "$VELK_TMP/kennungen"
"$PY" - tests/daten/eingang/gueltige_kennungen.tsv "$BSP" "$VELK_TMP/kennungen" "$VELK_TMP/u" <<'PYTHON' >"$VELK_TMP/kopien"
import os, sys
tabelle, bsp, ziel, gelesen = sys.argv[1:]
kopien = {}
for zeile in open(tabelle, encoding="utf-8"):
    if zeile.startswith("#") or not zeile.strip():
        continue
    quelle, alt, neu = zeile.rstrip("\n").split("\t")
    if quelle not in kopien:
        # Of a hybrid PDF the copy is made from its invoice XML as qpdf took it out.
        pfad = os.path.join(gelesen, os.path.basename(quelle)[:-4] + ".xml") if quelle.endswith(".pdf") \
            else os.path.join(bsp, quelle)
        kopien[quelle] = open(pfad, "rb").read()
    if alt.encode() not in kopien[quelle]:
        print("FEHLT\t" + quelle + " " + alt)
    kopien[quelle] = kopien[quelle].replace(alt.encode(), neu.encode())
for quelle, daten in kopien.items():
    name = os.path.join(ziel, os.path.basename(quelle).rsplit(".", 1)[0] + ".xml")
    open(name, "wb").write(daten)
    print(quelle + "\t" + name)
PYTHON
pruefe "Kennungen: jede alte steht im Beispiel" test "$(grep -c '^FEHLT' "$VELK_TMP/kopien")" = 0
pruefe "Kennungen: Kopien" test "$(grep -vc '^FEHLT' "$VELK_TMP/kopien")" -ge 30
# With valid identifiers every copy comes through whole.
while IFS=$'\t' read -r quelle kopie; do
  [ "$quelle" = FEHLT ] && continue
  b=$(basename "$kopie" .xml)
  alle || [[ $b == 01.01a-INVOICE_uncefact || $b == xrechnung-reisekosten || $b == CII_example3 ]] || continue
  velk velk_ERechnung_Lesen "container:$kopie"
  antwortNach "$VELK_TMP/kennungen/$b.json"
  printf 'Kopie %s\t%s\t%s\t1\n' "$b" "$kopie" "$VELK_TMP/kennungen/$b.json" >>"$faelle"
done <"$VELK_TMP/kopien"

# All "beleg" members at once, then the creations, then one schema run and one comparison.
mkdir -p "$VELK_TMP/r"
i=0
while IFS=$'\t' read -r name original json muss; do
  i=$((i + 1))
  printf '%s\t%s\n' "$json" "$VELK_TMP/r/$i.json"
done <"$faelle" >"$VELK_TMP/belege"
referenz belege "$VELK_TMP/belege"
: >"$VELK_TMP/ablehnungen"
: >"$VELK_TMP/vergleiche"
geschrieben=()
i=0
while IFS=$'\t' read -r name original json muss; do
  i=$((i + 1))
  if [ ! -s "$VELK_TMP/r/$i.json" ]; then
    pruefe "Rundreise $name: gelesen" false
    continue
  fi
  velk velk_ZUGFeRD_XML "@$VELK_TMP/r/$i.json"
  if [ "$(head -c 5 "$VELK_TMP/aus")" = '<?xml' ]; then
    antwortNach "$VELK_TMP/r/$i.xml"
    geschrieben+=("$VELK_TMP/r/$i.xml")
    printf '%s\t%s\t%s\n' "$name" "$original" "$VELK_TMP/r/$i.xml" >>"$VELK_TMP/vergleiche"
  else
    printf '%s\t%s\n' "$name" "$(head -n 1 "$VELK_TMP/aus")" >>"$VELK_TMP/ablehnungen"
    [ "$muss" = 1 ] && printf 'FALSCH Rundreise %s: %s\n' "$name" "$(head -n 1 "$VELK_TMP/aus")"
    pruefe "Rundreise $name: geschrieben" test "$muss" = 0
    pruefe "Rundreise $name: Ablehnung mit Grund" grep -q '^FEHLER:.' "$VELK_TMP/aus"
  fi
done <"$VELK_TMP/faelle"
if alle; then
  pruefe "Rundreisen geschrieben" test "${#geschrieben[@]}" -ge 50
else
  pruefe "Rundreisen geschrieben" test "${#geschrieben[@]}" = 9
fi
schema() {
  xmllint --noout --schema "$XSD" "${geschrieben[@]}" 2>&1 | grep -v ' validates$' | sed -n '1,10p' >"$VELK_TMP/xmllint"
  cat "$VELK_TMP/xmllint"
  [ ! -s "$VELK_TMP/xmllint" ]
}
pruefe "Rundreisen: CII-Schema" schema
rundreisen() { referenz rundreisen "$VELK_TMP/vergleiche" | sed -n '1,20p' >"$VELK_TMP/rund"; cat "$VELK_TMP/rund"; [ ! -s "$VELK_TMP/rund" ]; }
pruefe "Rundreisen: Kopf, Summen, Steuern und Zeilen erhalten" rundreisen
if [ -n "${VELK_ABLEHNUNGEN:-}" ]; then cp "$VELK_TMP/ablehnungen" "$VELK_ABLEHNUNGEN"; fi

# Our own XML comes back unchanged: JSON -> XML -> summary -> "beleg" -> XML.
mkdir -p "$VELK_TMP/e"
: >"$VELK_TMP/eigene"
eigene=(tests/daten/cii/*.json)
alle || eigene=(tests/daten/cii/rechnung.json tests/daten/cii/gutschrift.json tests/daten/cii/parteien.json)
for json in "${eigene[@]}"; do
  n=$(basename "$json" .json)
  velk velk_ZUGFeRD_XML "@$json"
  antwortNach "$VELK_TMP/e/$n.1.xml"
  velk velk_ERechnung_Lesen "container:$VELK_TMP/e/$n.1.xml"
  antwortNach "$VELK_TMP/e/$n.u.json"
  printf '%s\t%s\n' "$VELK_TMP/e/$n.u.json" "$VELK_TMP/e/$n.beleg.json" >>"$VELK_TMP/eigene"
done
referenz belege "$VELK_TMP/eigene"
for json in "${eigene[@]}"; do
  n=$(basename "$json" .json)
  velk velk_ZUGFeRD_XML "@$VELK_TMP/e/$n.beleg.json"
  antwortNach "$VELK_TMP/e/$n.2.xml"
  pruefe "eigene XML $n unverändert" cmp -s "$VELK_TMP/e/$n.1.xml" "$VELK_TMP/e/$n.2.xml"
done

ende
