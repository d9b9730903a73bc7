#!/usr/bin/env bash
# A short demonstration through the driver, natively and with the Windows DLL under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
demo=build/vorfuehrung
rm -rf "$demo"
mkdir -p "$demo"
zeige() {
  printf '\n$ velk-host %s\n' "$*"
  ./build/velk-host "$@" || true
}
echo "== Das Plugin, wie der Host es sieht"
./build/velk-host --info | cut -c1-100
zeige velk_Version
zeige velk_IBAN 'DE02 1203 0000 0000 2020 51'
zeige velk_IBAN 'DE02 1203 0000 0000 2020 52'
zeige velk_UStId 'DE136695976'
zeige velk_JSONGetElement '{"rechnung":{"nummer":"R-17"}}' rechnung.nummer
echo
echo "== Rechnungs-JSON zur CII-XML (EN 16931), die ersten Zeilen"
./build/velk-host velk_ZUGFeRD_XML @tests/daten/cii/rechnung.json | head -n 12
echo "…"
zeige --meldung velk_XRechnung '{"format":"ZUGFeRD-JSON","version":1}'
echo
echo "== Ein vorhandenes PDF wird zur ZUGFeRD-Rechnung (PDF/A-3 mit factur-x.xml)"
zeige --out "$demo/R-17-zugferd.pdf" velk_ZUGFeRD_Container container:tests/daten/pdf/qpdf.pdf @tests/daten/cii/rechnung.json
if command -v pdfdetach >/dev/null; then
  printf '$ pdfdetach -list %s\n' "$demo/R-17-zugferd.pdf"
  pdfdetach -list "$demo/R-17-zugferd.pdf"
fi
zeige velk_ERechnung_Lesen "container:$demo/R-17-zugferd.pdf"
echo
echo "== Dieselbe Rechnung mit der Windows-DLL unter wine, von Pfad zu Pfad"
cp tests/daten/pdf/cairo.pdf "$demo/R-18.pdf"
ziel="Z:$(pwd)/$demo/R-18.pdf"
printf '$ wine build-win/velk-host.exe velk_ZUGFeRD_Datei "filewin:/%s" @rechnung.json\n' "$ziel"
wine build-win/velk-host.exe velk_ZUGFeRD_Datei "filewin:/$ziel" @tests/daten/cii/rechnung.json
