#!/usr/bin/env bash
# Measures velk-host on large inputs against `cat` of the same file: the hybrid
# from a 100 MB PDF of 5,000 pages and the XML of invoices with 10,000 and
# 100,000 lines. Medians of three runs: wall time in milliseconds and peak
# memory in kilobytes.
# Not part of the test command. Usage: messen.sh [BUILD-DIR] [ARBEITSORDNER]
set -euo pipefail
hier=$(cd "$(dirname "$0")" && pwd)
bau=$(cd "${1:-$hier/../../build}" && pwd)
arbeit=${2:-/tmp/velk-messung}
mkdir -p "$arbeit"
cd "$arbeit"
[ -f gross.pdf ] || python3 "$hier/grosses_pdf.py" gross.pdf 100 5000
[ -f r10k.json ] || python3 "$hier/grosse_rechnung.py" r10k.json 10000
[ -f r100k.json ] || python3 "$hier/grosse_rechnung.py" r100k.json 100000
host=("$bau/velk-host" --plugin "$bau/velk_zugferd.so")

# "milliseconds kilobytes": the median wall time of three runs, taken by the
# shell around the command alone, and the peak memory of one more run from
# GNU time (which would add its own start-up to the wall time).
median() {
  local zeiten=() kb
  local TIMEFORMAT=%R
  for _ in 1 2 3; do
    rm -f aus.pdf kopie.pdf
    zeiten+=("$( { time "$@" >/dev/null 2>&1; } 2>&1 )")
  done
  rm -f aus.pdf kopie.pdf
  kb=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1)
  local s
  s=$(printf '%s\n' "${zeiten[@]}" | sort -n | sed -n 2p)
  echo "$(awk -v s="$s" 'BEGIN { printf "%d", s * 1000 }') $kb"
}
groesse() { stat -c %s "$1"; }

cat gross.pdf >/dev/null  # into the page cache first
echo "cat gross.pdf (to null):    $(median cat gross.pdf)   ($(groesse gross.pdf) Bytes)"
# The like-for-like: cat also reads the file and writes a new one.
echo "cat gross.pdf > kopie.pdf:  $(median sh -c 'cat gross.pdf > kopie.pdf')"
echo "velk_ZUGFeRD_Container:     $(median "${host[@]}" --out aus.pdf velk_ZUGFeRD_Container container:gross.pdf "@$hier/../../tests/daten/beleg/minimal.json")"
echo "  the hybrid to null:        $(median "${host[@]}" --out /dev/null velk_ZUGFeRD_Container container:gross.pdf "@$hier/../../tests/daten/beleg/minimal.json")"
echo "velk_ZUGFeRD_XML 10000:     $(median "${host[@]}" velk_ZUGFeRD_XML @r10k.json)"
"${host[@]}" velk_ZUGFeRD_XML @r10k.json > x10k.xml
echo "  XML $(groesse x10k.xml) Bytes"
echo "velk_ZUGFeRD_XML 100000:    $(median "${host[@]}" velk_ZUGFeRD_XML @r100k.json)"
"${host[@]}" velk_ZUGFeRD_XML @r100k.json > x100k.xml
echo "  XML $(groesse x100k.xml) Bytes"
