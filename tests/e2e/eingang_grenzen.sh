#!/usr/bin/env bash
# Reading incoming invoices at their edges: PDFs whose embedded invoice file decodes past the reading
# limit (a small PDF that would make a huge answer), an embedded file stored as an empty FlateDecode
# stream, and, under wine, host paths with white space around them for both reading functions.
source "$(dirname "$0")/gemeinsam.sh"

PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
BSP=$TESTDATEN/examples
unter_wine=0
[[ $VELK_HOST == *wine* ]] && unter_wine=1

# pdf ZIEL NAME INHALT [flate]: a small PDF with one embedded file NAME; INHALT is a file with its
# bytes, or "nullen:N" for a CII invoice filled with N blanks. With "flate" the stream is compressed
# by zlib and says /FlateDecode.
pdf() {
  "$PY" - "$@" <<'PYTHON'
import sys, zlib
ziel, name, inhalt = sys.argv[1:4]
flate = len(sys.argv) > 4
kopf = (b'<?xml version="1.0" encoding="UTF-8"?>\n<rsm:CrossIndustryInvoice '
        b'xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100" '
        b'xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100">'
        b'<rsm:ExchangedDocument><ram:ID>R-1</ram:ID></rsm:ExchangedDocument>')
ende = b'</rsm:CrossIndustryInvoice>'
if inhalt == "rahmen":
    # The invoice without filler, for the caller to count or fill itself.
    open(ziel, 'wb').write(kopf + ende)
    sys.exit(0)
if inhalt.startswith("nullen:"):
    # Compressed piece by piece: the decoded file never has to fit in memory here.
    n = int(inhalt[7:])
    z = zlib.compressobj(9)
    teile = [z.compress(kopf)]
    stueck = b' ' * (1 << 20)
    while n > 0:
        teile.append(z.compress(stueck[:min(n, len(stueck))]))
        n -= len(stueck)
    teile += [z.compress(ende), z.flush()]
    daten = b''.join(teile)
else:
    daten = open(inhalt, 'rb').read()
    if flate:
        daten = zlib.compress(daten)
filter_ = b'/Filter /FlateDecode ' if flate else b''
objekte = [
    b'<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>',
    b'<< /Type /Pages /Kids [] /Count 0 >>',
    b'<< /Names [ (' + name.encode() + b') 4 0 R ] >>',
    b'<< /Type /Filespec /F (' + name.encode() + b') /EF << /F 5 0 R >> >>',
    b'<< /Type /EmbeddedFile ' + filter_ + b'/Length ' + str(len(daten)).encode() + b' >>\nstream\n' + daten +
    b'\nendstream',
]
aus = bytearray(b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n')
stellen = []
for i, o in enumerate(objekte, 1):
    stellen.append(len(aus))
    aus += str(i).encode() + b' 0 obj\n' + o + b'\nendobj\n'
xref = len(aus)
aus += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objekte) + 1)
for s in stellen:
    aus += b'%010d 00000 n \n' % s
aus += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objekte) + 1, xref)
open(ziel, 'wb').write(aus)
PYTHON
}

# ---- an embedded invoice file past the reading limit of 30 MiB ----------------------------------
# 250 MiB of blanks in a PDF of about 250 KB, and 300 MiB, past the decode budget of 256 MiB: both
# reading functions refuse them as too large, neither answers the text nor "PDF ohne E-Rechnung".
for mib in 250 300; do
  pdf "$VELK_TMP/bombe$mib.pdf" factur-x.xml "nullen:$((mib << 20))" flate
  pruefe "$mib MiB: die PDF ist klein" test "$(stat -c %s "$VELK_TMP/bombe$mib.pdf")" -lt 400000
  fall "$mib MiB: Lesen" 0 'FEHLER:Datei zu groß\nmeldung:Datei zu groß' -- \
    --meldung velk_ERechnung_Lesen "container:$VELK_TMP/bombe$mib.pdf"
  fall "$mib MiB: XML" 0 'FEHLER:Datei zu groß\nmeldung:Datei zu groß' -- \
    --meldung velk_ERechnung_XML "container:$VELK_TMP/bombe$mib.pdf"
done
# One byte past the limit, compressed and stored plain; at the limit the file is still read.
grenze=31457280
pdf "$VELK_TMP/rahmen.xml" - rahmen
rahmen=$(stat -c %s "$VELK_TMP/rahmen.xml")
pdf "$VELK_TMP/am_rand.pdf" factur-x.xml "nullen:$((grenze - rahmen))" flate
velk velk_ERechnung_XML "container:$VELK_TMP/am_rand.pdf"
pruefe "30 MiB: XML ganz" test "$(stat -c %s "$VELK_TMP/aus")" = $((grenze + 1))
velk velk_ERechnung_Lesen "container:$VELK_TMP/am_rand.pdf"
pruefe "30 MiB: gelesen" grep -q '"nummer":"R-1"' "$VELK_TMP/aus"
pdf "$VELK_TMP/drueber.pdf" factur-x.xml "nullen:$((grenze - rahmen + 1))" flate
fall "30 MiB + 1: XML" 0 'FEHLER:Datei zu groß' -- velk_ERechnung_XML "container:$VELK_TMP/drueber.pdf"
"$PY" - "$VELK_TMP/rahmen.xml" "$VELK_TMP/gross.xml" $((grenze + 1)) <<'PYTHON'
import sys
d = open(sys.argv[1], 'rb').read()
e = d.rindex(b'</rsm:CrossIndustryInvoice>')
open(sys.argv[2], 'wb').write(d[:e] + b' ' * (int(sys.argv[3]) - len(d)) + d[e:])
PYTHON
pdf "$VELK_TMP/drueber_roh.pdf" factur-x.xml "$VELK_TMP/gross.xml"
fall "30 MiB + 1 ungepackt: Lesen" 0 'FEHLER:Datei zu groß' -- velk_ERechnung_Lesen "container:$VELK_TMP/drueber_roh.pdf"
fall "30 MiB + 1 ungepackt: XML" 0 'FEHLER:Datei zu groß' -- velk_ERechnung_XML "container:$VELK_TMP/drueber_roh.pdf"
# The same XML given directly keeps its answer: the text is no larger than the file.
velk velk_ERechnung_XML "container:$VELK_TMP/gross.xml"
pruefe "XML-Datei direkt: Text trotzdem" test "$(stat -c %s "$VELK_TMP/aus")" = $((grenze + 2))

# ---- an empty embedded file, plain or FlateDecode ------------------------------------------------
: >"$VELK_TMP/leer"
for art in roh flate; do
  if [ "$art" = flate ]; then pdf "$VELK_TMP/leer_$art.pdf" factur-x.xml "$VELK_TMP/leer" flate
  else pdf "$VELK_TMP/leer_$art.pdf" factur-x.xml "$VELK_TMP/leer"; fi
  fall "leere Datei ($art): Lesen" 0 'FEHLER:XML nicht lesbar\nmeldung:XML nicht lesbar' -- \
    --meldung velk_ERechnung_Lesen "container:$VELK_TMP/leer_$art.pdf"
  fall "leere Datei ($art): XML" 0 '\nmeldung:' -- --meldung velk_ERechnung_XML "container:$VELK_TMP/leer_$art.pdf"
done

# ---- host paths with white space around them (Windows paths: under wine, drive Z: is the root) ---
if [ "$unter_wine" = 1 ]; then
  cp "$BSP/hybrid-pdf/en16931-beispiel-508.pdf" "$VELK_TMP/R.pdf"
  velk velk_ERechnung_Lesen "container:$VELK_TMP/R.pdf"
  cp "$VELK_TMP/aus" "$VELK_TMP/soll_lesen"
  pruefe "Pfade: Übersicht da" grep -q '^{' "$VELK_TMP/soll_lesen"
  velk velk_ERechnung_XML "container:$VELK_TMP/R.pdf"
  cp "$VELK_TMP/aus" "$VELK_TMP/soll_xml"
  pruefe "Pfade: XML da" grep -q '^<?xml' "$VELK_TMP/soll_xml"
  p="Z:$VELK_TMP/R.pdf"
  # Each case: its name and the path text as the host field holds it (written to a file, so the
  # text reaches the plug-in byte for byte).
  faelle=(
    "Leerzeichen davor|  filewin:/$p"
    "Tab dahinter|filewin:/$p"$'\t'
    "beides|  filewin:/$p"$'\t'
    "geschütztes Leerzeichen dahinter|filewin:/$p"$'\u00a0'
    "Windows-Pfad mit Leerzeichen dahinter|${p//\//\\} "
    "Liste, Tab vor filewin|image:/Z:/gibt/es/nicht.pdf"$'\n\t'"filewin:/$p"
    "Liste mit CR LF und Leerzeichen|"$'\t'"file:/Z:/gibt/es/nicht.pdf "$'\r\n'" filewin:/$p "$'\r\n'
  )
  i=0
  for f in "${faelle[@]}"; do
    i=$((i + 1))
    name=${f%%|*}
    printf '%s' "${f#*|}" >"$VELK_TMP/pfad$i"
    velk velk_ERechnung_Lesen "@$VELK_TMP/pfad$i"
    pruefe "Pfad $name: Lesen" cmp -s "$VELK_TMP/soll_lesen" "$VELK_TMP/aus"
    velk velk_ERechnung_XML "@$VELK_TMP/pfad$i"
    pruefe "Pfad $name: XML" cmp -s "$VELK_TMP/soll_xml" "$VELK_TMP/aus"
  done
  # White space inside the path stays part of it.
  printf 'filewin:/Z:%s/R .pdf' "$VELK_TMP" >"$VELK_TMP/innen"
  fall "Pfad mit Leerzeichen innen" 0 'FEHLER:Datei nicht gefunden oder nicht lesbar' -- \
    velk_ERechnung_Lesen "@$VELK_TMP/innen"
fi

ende
