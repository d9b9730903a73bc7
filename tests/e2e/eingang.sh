#!/usr/bin/env bash
# Incoming e-invoices through the driver: every example (CII, UBL, hybrid PDF) read into the summary
# JSON and compared with an independent lxml reading; the invoice XML itself next to what qpdf takes
# out of the PDF; every reason of "KEINE:" and "FEHLER:" with its last message; and the round trips of
# "beleg" back through velk_ZUGFeRD_XML.
source "$(dirname "$0")/gemeinsam.sh"

PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
referenz() { "$PY" tools/referenz/eingang_referenz.py "$@"; }
BSP=../shared/examples
XSD=../shared/schemas/cii-d16b/uncefact/data/standard/CrossIndustryInvoice_100pD16B.xsd
unter_wine=0
[[ $VELK_HOST == *wine* ]] && unter_wine=1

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
for f in "$BSP"/en16931/cii/*.xml "$BSP"/xrechnung/*.xml "$BSP"/en16931/ubl/*; do
  n=$(basename "$f")
  velk velk_ERechnung_Lesen "container:$f"
  pruefe "Lesen $n" istJson
  antwortNach "$VELK_TMP/u/$n.json"
  printf '%s\t%s\tXRechnung\n' "$f" "$VELK_TMP/u/$n.json" >>"$liste"
  velk velk_ERechnung_XML "container:$f"
  "$PY" -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.stdout.buffer.write((d[3:] if d[:3]==b"\xef\xbb\xbf" else d)+b"\n")' "$f" >"$VELK_TMP/soll.xml"
  pruefe "XML $n" cmp -s "$VELK_TMP/soll.xml" "$VELK_TMP/aus"
  anzahl=$((anzahl + 1))
done
pruefe "Beispiele als XML" test "$anzahl" -ge 68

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
# rundreise NAME ORIGINAL MUSS: reads ORIGINAL (an XML), writes its "beleg" back with velk_ZUGFeRD_XML.
# When MUSS is 1 that must succeed; otherwise it may also be refused with "FEHLER:". Whatever is written
# must pass the CII schema and keep the header, the totals, the VAT breakdown and the line amounts.
rundreise() {
  local name=$1 original=$2 muss=$3
  velk velk_ERechnung_Lesen "container:$original"
  istJson || return 1
  referenz beleg "$VELK_TMP/aus" "$VELK_TMP/beleg.json" || return 1
  velk velk_ZUGFeRD_XML "@$VELK_TMP/beleg.json"
  if [ "$(head -c 5 "$VELK_TMP/aus")" != '<?xml' ]; then
    head -n 1 "$VELK_TMP/aus" >>"$VELK_TMP/ablehnungen"
    [ "$muss" = 1 ] && { echo "$name: $(head -n 1 "$VELK_TMP/aus")"; return 1; }
    grep -q '^FEHLER:' "$VELK_TMP/aus"
    return
  fi
  antwortNach "$VELK_TMP/neu.xml"
  xmllint --noout --schema "$XSD" "$VELK_TMP/neu.xml" 2>"$VELK_TMP/xmllint" || { sed -n '1,5p' "$VELK_TMP/xmllint"; return 1; }
  referenz rundreise "$original" "$VELK_TMP/neu.xml" | sed -n '1,10p' >"$VELK_TMP/rund"
  cat "$VELK_TMP/rund"
  [ ! -s "$VELK_TMP/rund" ]
}
: >"$VELK_TMP/ablehnungen"
for f in en16931/cii/CII_example1.xml en16931/cii/CII_example2.xml en16931/cii/CII_example8.xml \
  en16931/cii/CII_example9.xml xrechnung/01.04a-INVOICE_uncefact.xml xrechnung/01.04a-INVOICE_ubl.xml; do
  pruefe "Rundreise $f" rundreise "$f" "$BSP/$f" 1
done

# Copies of examples whose test identifiers our checks refuse, with valid identifiers put in.
mkdir -p "$VELK_TMP/kennungen"
"$PY" - tests/daten/eingang/gueltige_kennungen.tsv "$BSP" "$VELK_TMP/kennungen" <<'EOF' >"$VELK_TMP/kopien"
import subprocess, sys, os
tabelle, bsp, ziel = sys.argv[1:]
kopien = {}
for zeile in open(tabelle, encoding="utf-8"):
    if zeile.startswith("#") or not zeile.strip():
        continue
    quelle, alt, neu = zeile.rstrip("\n").split("\t")
    if quelle not in kopien:
        pfad = os.path.join(bsp, quelle)
        kopien[quelle] = open(os.path.join(ziel, "..", "u", os.path.basename(quelle)[:-4] + ".xml"), "rb").read() \
            if quelle.endswith(".pdf") else open(pfad, "rb").read()
    if alt.encode() not in kopien[quelle]:
        print("FEHLT", quelle, alt)
    kopien[quelle] = kopien[quelle].replace(alt.encode(), neu.encode())
for quelle, daten in kopien.items():
    name = os.path.join(ziel, os.path.basename(quelle).rsplit(".", 1)[0] + ".xml")
    open(name, "wb").write(daten)
    print(quelle + "\t" + name)
EOF
pruefe "Kennungen: jede alte steht im Beispiel" test "$(grep -c '^FEHLT' "$VELK_TMP/kopien")" = 0
kopiert=0
while IFS=$'\t' read -r quelle kopie; do
  [ "$quelle" = FEHLT ] && continue
  kopiert=$((kopiert + 1))
  echo "$quelle" >>"$VELK_TMP/kopiert"
done <"$VELK_TMP/kopien"
pruefe "Kennungen: Kopien" test "$kopiert" -ge 30
# These copies come through whole; the other copies still meet a rule of the creating side.
for f in xrechnung/01.01a-INVOICE_ubl.xml xrechnung/01.01a-INVOICE_uncefact.xml xrechnung/01.02a-INVOICE_uncefact.xml \
  xrechnung/01.03a-INVOICE_uncefact.xml xrechnung/01.05a-INVOICE_ubl.xml xrechnung/01.06a-INVOICE_uncefact.xml \
  xrechnung/01.07a-INVOICE_uncefact.xml xrechnung/01.08a-INVOICE_ubl.xml xrechnung/01.09a-INVOICE_uncefact.xml \
  xrechnung/01.10a-INVOICE_ubl.xml xrechnung/01.11a-INVOICE_uncefact.xml en16931/cii/CII_example3.xml \
  en16931/ubl/ubl-tc434-example4.xml hybrid-pdf/xrechnung-reisekosten.pdf; do
  b=$(basename "$f")
  pruefe "Rundreise Kopie $b" rundreise "Kopie $b" "$VELK_TMP/kennungen/${b%.*}.xml" 1
done
while IFS=$'\t' read -r quelle kopie; do
  [ "$quelle" = FEHLT ] && continue
  pruefe "Rundreise Kopie $(basename "$quelle") frei" rundreise "$quelle" "$kopie" 0
done <"$VELK_TMP/kopien"

# Every other example: written whole, or refused with the creating side's reason.
for f in "$BSP"/en16931/cii/*.xml "$BSP"/xrechnung/*.xml "$BSP"/en16931/ubl/*; do
  pruefe "Rundreise $(basename "$f") frei" rundreise "$f" "$f" 0
done
for p in "$BSP"/hybrid-pdf/*.pdf; do
  n=$(basename "$p" .pdf)
  [ "$n" = zugferd1-invoice ] && continue
  pruefe "Rundreise $n frei" rundreise "$n" "$VELK_TMP/u/$n.xml" 0
done
pruefe "Ablehnungen mit Grund" test "$(grep -vc '^FEHLER:' "$VELK_TMP/ablehnungen")" = 0

# Our own XML comes back unchanged: JSON -> XML -> summary -> "beleg" -> XML.
for json in tests/daten/cii/*.json; do
  n=$(basename "$json" .json)
  velk velk_ZUGFeRD_XML "@$json"
  antwortNach "$VELK_TMP/eigen1.xml"
  velk velk_ERechnung_Lesen "container:$VELK_TMP/eigen1.xml"
  referenz beleg "$VELK_TMP/aus" "$VELK_TMP/eigen.json"
  velk velk_ZUGFeRD_XML "@$VELK_TMP/eigen.json"
  antwortNach "$VELK_TMP/eigen2.xml"
  pruefe "eigene XML $n unverändert" cmp -s "$VELK_TMP/eigen1.xml" "$VELK_TMP/eigen2.xml"
done

ende
