#!/usr/bin/env bash
# The hybrid invoice from end to end: a PDF and the invoice JSON become a PDF/A-3 with the
# invoice XML embedded, from a container or from a host path, written safely.
source "$(dirname "$0")/gemeinsam.sh"

pdf=tests/daten/pdf
json=tests/daten/cii/rechnung.json
velk velk_ZUGFeRD_XML "@$json"
cp "$VELK_TMP/aus" "$VELK_TMP/erwartet.xml"
truncate -s -1 "$VELK_TMP/erwartet.xml"  # the driver's line feed

# Checks one hybrid with independent tools: a sound file carrying exactly our XML.
hybrid_ok() {
  local datei=$1
  qpdf --check "$datei" >"$VELK_TMP/qpdf" 2>&1 || { cat "$VELK_TMP/qpdf"; return 1; }
  if grep -qi warning "$VELK_TMP/qpdf"; then cat "$VELK_TMP/qpdf"; return 1; fi
  [ "$(pdfdetach -list "$datei" | tail -n +2)" = "1: factur-x.xml" ] || return 1
  rm -f "$VELK_TMP/fx.xml"
  pdfdetach -save 1 -o "$VELK_TMP/fx.xml" "$datei" >/dev/null 2>&1 || return 1
  cmp -s "$VELK_TMP/fx.xml" "$VELK_TMP/erwartet.xml"
}

# From container to container, for PDFs of several producers.
for quelle in ghostscript qpdf cairo inkrementell ghostscript_bild linearisiert_nachtrag; do
  velk --out "$VELK_TMP/$quelle.pdf" --meldung velk_ZUGFeRD_Container "container:$pdf/$quelle.pdf" "@$json"
  pruefe "Container $quelle: Antwort" grep -qx "container $quelle.pdf [0-9]*" "$VELK_TMP/aus"
  pruefe "Container $quelle: keine Hinweise" grep -qx 'meldung:' "$VELK_TMP/aus"
  pruefe "Container $quelle: qpdf und factur-x.xml" hybrid_ok "$VELK_TMP/$quelle.pdf"
done
# A container without a file name gets the default name; the file only in a ZLIB stream.
python3 -c 'import zlib,sys; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1],"rb").read()))' "$pdf/qpdf.pdf" >"$VELK_TMP/qpdf.z"
velk --out "$VELK_TMP/aus-zlib.pdf" velk_ZUGFeRD_Container "zlib:$VELK_TMP/qpdf.z" "@$json"
pruefe "ZLIB: Standardname" grep -qx 'container ZUGFeRD.pdf [0-9]*' "$VELK_TMP/aus"
pruefe "ZLIB: gleiches Ergebnis wie FILE" hybrid_ok "$VELK_TMP/aus-zlib.pdf"

# Refusals answer with their text, and the last message is the same text.
ablehnung() {
  local name=$1 datei=$2 text=$3
  fall "$name" 0 "FEHLER:PDF: $text\nmeldung:PDF: $text" -- --meldung velk_ZUGFeRD_Container "container:$datei" "@$json"
}
printf 'kein PDF\n' >"$VELK_TMP/kein.pdf"
ablehnung "kein PDF" "$VELK_TMP/kein.pdf" "Die Datei ist kein PDF."
ablehnung "linearisiert" "$pdf/linearisiert.pdf" "Dieser PDF-Aufbau wird nicht unterstützt (linearisiert)."
ablehnung "Querverweis-Stream" "$pdf/querverweis_stream.pdf" "Dieser PDF-Aufbau wird nicht unterstützt (Querverweis-Stream)."
ablehnung "Metadaten schon da" "$pdf/ghostscript_metadata.pdf" "Dieser PDF-Aufbau wird nicht unterstützt (Katalog enthält bereits /Metadata)."
ablehnung "verschlüsselt" "$pdf/verschluesselt.pdf" "Dieser PDF-Aufbau wird nicht unterstützt (verschlüsselt)."
# A failing invoice JSON is reported before the PDF is looked at.
fall "JSON vor PDF" 0 'FEHLER:JSON: nicht lesbar\nmeldung:JSON: nicht lesbar' -- \
  --meldung velk_ZUGFeRD_Container "container:$VELK_TMP/kein.pdf" '{kaputt'

if [[ $VELK_HOST == *wine* ]]; then
  # Host paths with real files, under wine (this machine's folders are drive Z:).
  ordner="$VELK_TMP/Rechnungen"
  mkdir -p "$ordner"
  cp "$pdf/qpdf.pdf" "$ordner/R-17.pdf"
  cp "$pdf/cairo.pdf" "$ordner/Quelle.pdf"
  z="Z:${ordner//\//\\}"
  zb=${z//\\/\\\\}

  fall "Datei: ersetzt die Quelle" 0 "OK:$zb\\\\R-17.pdf\nmeldung:" -- --meldung velk_ZUGFeRD_Datei "filewin:/Z:$ordner/R-17.pdf" "@$json"
  pruefe "Datei: die Quelle ist nun hybrid" hybrid_ok "$ordner/R-17.pdf"
  cp "$ordner/Quelle.pdf" "$VELK_TMP/quelle-vorher.pdf"
  fall "Datei: mit Ziel" 0 "OK:$zb\\\\Ziel.pdf" -- velk_ZUGFeRD_Datei "$z\\Quelle.pdf" "@$json" "filewin:/Z:$ordner/Ziel.pdf"
  pruefe "Datei: Ziel hybrid" hybrid_ok "$ordner/Ziel.pdf"
  pruefe "Datei: Quelle unverändert" cmp -s "$ordner/Quelle.pdf" "$VELK_TMP/quelle-vorher.pdf"

  # After a failure the source and the target are as they were, and no temporary file is left.
  printf 'kein PDF\n' >"$ordner/Kaputt.pdf"
  cp "$ordner/Ziel.pdf" "$VELK_TMP/ziel-vorher.pdf"
  fall "Datei: kein PDF" 0 'FEHLER:PDF: Die Datei ist kein PDF.' -- velk_ZUGFeRD_Datei "filewin:/Z:$ordner/Kaputt.pdf" "@$json" "filewin:/Z:$ordner/Ziel.pdf"
  fall "Datei: JSON falsch" 0 'FEHLER:JSON: nicht lesbar' -- velk_ZUGFeRD_Datei "filewin:/Z:$ordner/Ziel.pdf" '{kaputt'
  pruefe "Datei: Ziel unverändert" cmp -s "$ordner/Ziel.pdf" "$VELK_TMP/ziel-vorher.pdf"
  pruefe "Datei: Quelle unverändert nach Fehler" grep -qx 'kein PDF' "$ordner/Kaputt.pdf"
  fall "Datei: Zielordner fehlt" 0 'FEHLER:Die Datei „Neu.pdf“ konnte nicht gesichert werden.' -- \
    velk_ZUGFeRD_Datei "filewin:/Z:$ordner/Quelle.pdf" "@$json" "filewin:/Z:$ordner/fehlt/Neu.pdf"
  pruefe "keine temporären Dateien" test -z "$(find "$ordner" -name '.*.tmp')"

  # The XRechnung written to a target path holds the XML text itself.
  velk velk_XRechnung "@$json"
  cp "$VELK_TMP/aus" "$VELK_TMP/xr.xml"
  truncate -s -1 "$VELK_TMP/xr.xml"
  fall "XRechnung in Datei" 0 "OK:$zb\\\\R-17.xml" -- velk_XRechnung "@$json" "file:/Z:$ordner/R-17.xml"
  pruefe "XRechnung: Datei = Text" cmp -s "$ordner/R-17.xml" "$VELK_TMP/xr.xml"
  pruefe "keine temporären Dateien (XML)" test -z "$(find "$ordner" -name '.*.tmp')"
fi

ende
