#!/usr/bin/env bash
# Checks a hybrid PDF written by the PDF/A-3 writer with independent tools:
#   pruefe.sh HYBRID.pdf ERWARTET.xml [EINGABE.pdf]
# - qpdf --check passes without warnings, poppler reads it without complaint;
# - pdfdetach lists exactly one embedded file, factur-x.xml, and extracts it
#   byte for byte equal to ERWARTET.xml;
# - the document XMP packet is well-formed XML (xmllint) with pdfaid part 3,
#   conformance B and the Factur-X properties;
# - the catalog's output intent is GTS_PDFA1 with a 2604-byte ICC profile
#   ("acsp" at byte 36, three components);
# - with EINGABE.pdf: the same number of pages, and the first page renders
#   to the same pixels as the input's.
# Needs qpdf, poppler-utils and libxml2-utils. Exit 0 when all holds.
set -euo pipefail

hybrid=$1
erwartet=$2
eingabe=${3:-}
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT

fehler() {
  echo "pruefe.sh: $hybrid: $*" >&2
  exit 1
}

# qpdf: exit 0 means no errors and no warnings (3 would be warnings).
if ! qpdf --check "$hybrid" >"$arbeit/check.txt" 2>&1; then
  cat "$arbeit/check.txt" >&2
  fehler "qpdf --check failed"
fi
grep -q "No syntax or stream encoding errors found" "$arbeit/check.txt" || fehler "qpdf --check did not confirm"
if grep -qi "warning" "$arbeit/check.txt"; then
  cat "$arbeit/check.txt" >&2
  fehler "qpdf --check warned"
fi

pdfinfo "$hybrid" >"$arbeit/info.txt" 2>"$arbeit/info.err" || fehler "pdfinfo failed"
[ ! -s "$arbeit/info.err" ] || { cat "$arbeit/info.err" >&2; fehler "poppler complained"; }
grep -q '^PDF version: *1\.7$' "$arbeit/info.txt" || fehler "not PDF 1.7"

pdfdetach -list "$hybrid" >"$arbeit/liste.txt" 2>&1 || fehler "pdfdetach -list failed"
printf '1 embedded files\n1: factur-x.xml\n' | cmp -s - "$arbeit/liste.txt" || {
  cat "$arbeit/liste.txt" >&2
  fehler "not exactly one embedded factur-x.xml"
}
pdfdetach -save 1 -o "$arbeit/factur-x.xml" "$hybrid" || fehler "pdfdetach -save failed"
cmp "$arbeit/factur-x.xml" "$erwartet" || fehler "embedded XML differs from $erwartet"

pdfinfo -meta "$hybrid" >"$arbeit/xmp.xml" 2>/dev/null || fehler "no XMP metadata"
# pdfinfo ends the packet with a line feed of its own.
xmllint --noout "$arbeit/xmp.xml" || fehler "XMP packet is not well-formed"
wert() {
  xmllint --xpath "string(//*[local-name()='$1' and namespace-uri()='$2'])" "$arbeit/xmp.xml"
}
pdfaid=http://www.aiim.org/pdfa/ns/id/
fx='urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#'
[ "$(wert part "$pdfaid")" = 3 ] || fehler "pdfaid:part is not 3"
[ "$(wert conformance "$pdfaid")" = B ] || fehler "pdfaid:conformance is not B"
[ "$(wert DocumentFileName "$fx")" = factur-x.xml ] || fehler "fx:DocumentFileName"
[ "$(wert DocumentType "$fx")" = INVOICE ] || fehler "fx:DocumentType"
[ "$(wert Version "$fx")" = 1.0 ] || fehler "fx:Version"
[ "$(wert ConformanceLevel "$fx")" = "EN 16931" ] || fehler "fx:ConformanceLevel"
[ "$(xmllint --xpath "count(//*[local-name()='schemas']//*[local-name()='property']//*[local-name()='li'])" "$arbeit/xmp.xml")" = 4 ] ||
  fehler "the extension schema does not name four properties"

# Follow trailer -> catalog -> output intent -> profile.
nummer() { sed -n "s|.*$1 \\([0-9][0-9]*\\) 0 R.*|\\1|p"; }
wurzel=$(qpdf --show-object=trailer "$hybrid" | nummer /Root)
[ -n "$wurzel" ] || fehler "no /Root"
katalog=$(qpdf --show-object="$wurzel" "$hybrid")
absicht=$(nummer '/OutputIntents \[' <<<"$katalog")
[ -n "$absicht" ] || fehler "no output intent"
absichtText=$(qpdf --show-object="$absicht" "$hybrid")
grep -q '/S /GTS_PDFA1' <<<"$absichtText" || fehler "output intent is not GTS_PDFA1"
profil=$(nummer /DestOutputProfile <<<"$absichtText")
[ -n "$profil" ] || fehler "no /DestOutputProfile"
grep -q '/N 3' <<<"$(qpdf --show-object="$profil" "$hybrid")" || fehler "profile stream without /N 3"
qpdf --show-object="$profil" --raw-stream-data "$hybrid" >"$arbeit/profil.icc"
[ "$(stat -c %s "$arbeit/profil.icc")" = 2604 ] || fehler "profile is not 2604 bytes"
[ "$(dd if="$arbeit/profil.icc" bs=1 skip=36 count=4 2>/dev/null)" = acsp ] || fehler "profile without acsp"
grep -q '/AF \[' <<<"$katalog" || fehler "catalog without /AF"

if [ -n "$eingabe" ]; then
  seiten() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
  [ "$(seiten "$eingabe")" = "$(seiten "$hybrid")" ] || fehler "page count differs from the input"
  pdftoppm -r 24 -f 1 -l 1 -gray "$eingabe" "$arbeit/ein" 2>/dev/null
  pdftoppm -r 24 -f 1 -l 1 -gray "$hybrid" "$arbeit/aus" 2>"$arbeit/render.err"
  [ ! -s "$arbeit/render.err" ] || { cat "$arbeit/render.err" >&2; fehler "rendering complained"; }
  cmp -s "$arbeit"/ein*.pgm "$arbeit"/aus*.pgm || fehler "first page renders differently from the input"
fi
exit 0
