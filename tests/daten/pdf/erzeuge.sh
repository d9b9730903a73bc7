#!/usr/bin/env bash
# Makes the input PDFs of real producers that the PDF/A-3 writer's tests
# convert or refuse. Run once by hand (needs ghostscript, qpdf, poppler-utils
# and python3); the results are committed, so the tests need none of these
# tools to read them. Producers write their own dates and identifiers, so a
# new run gives other bytes with the same structure.
set -euo pipefail
cd "$(dirname "$0")"
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT

cat >"$arbeit/seite.ps" <<'PS'
%!PS
/Helvetica findfont 14 scalefont setfont
72 720 moveto (Rechnung 4711) show
72 700 moveto (Betrag: 119,00 EUR) show
0.2 0.4 0.8 setrgbcolor 72 600 200 50 rectfill
showpage
PS

# The same page with an interpolated RGB image, large enough that Ghostscript
# writes it as an image XObject instead of an inline image.
python3 - "$arbeit/seite.ps" "$arbeit/bild.ps" <<'PY'
import random, sys
rnd = random.Random(7)
w = h = 40
daten = bytes(rnd.randrange(256) for _ in range(w * h * 3)).hex()
ps = open(sys.argv[1]).read().replace('showpage', '')
ps += (f'gsave 300 500 translate 100 100 scale /DeviceRGB setcolorspace\n'
       f'<< /ImageType 1 /Width {w} /Height {h} /BitsPerComponent 8 /Decode [0 1 0 1 0 1] '
       f'/ImageMatrix [{w} 0 0 -{h} 0 {h}] /DataSource <{daten}> /Interpolate true >> image grestore\n'
       'showpage\n')
open(sys.argv[2], 'w').write(ps)
PY

# Ghostscript, PDF 1.3: no XMP metadata in the catalog.
ps2pdf13 "$arbeit/seite.ps" ghostscript.pdf
# Embedded font subset (its descriptor has /CharSet) and /Interpolate true.
ps2pdf13 -dPDFSETTINGS=/prepress -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode \
  "$arbeit/bild.ps" ghostscript_bild.pdf
# Ghostscript, PDF 1.4: the catalog already has /Metadata.
ps2pdf "$arbeit/seite.ps" ghostscript_metadata.pdf
# qpdf's own writer, one line trailer, classic table.
qpdf --object-streams=disable ghostscript_bild.pdf qpdf.pdf
# cairo (through poppler), PDF 1.5 with a classic table and no /ID.
pdftocairo -pdf ghostscript.pdf cairo.pdf
qpdf --linearize ghostscript.pdf linearisiert.pdf
qpdf --object-streams=generate ghostscript.pdf querverweis_stream.pdf
qpdf --encrypt nutzer besitzer 256 -- ghostscript.pdf verschluesselt.pdf

# An incremental update of the qpdf file: a new content stream and the page
# pointing at it; the update's table lists only these two objects, every other
# object lives in the first section.
python3 - qpdf.pdf inkrementell.pdf <<'PY'
import re, sys
alt = open(sys.argv[1], 'rb').read()
s_alt = int(alt[alt.rindex(b'startxref') + 9:].split()[0])
trailer = alt[alt.index(b'trailer', s_alt):]
groesse = int(re.search(rb'/Size (\d+)', trailer).group(1))
wurzel = re.search(rb'/Root (\d+) 0 R', trailer).group(1)
seiten = re.search(rb'/Pages (\d+) 0 R', alt).group(1)
seite_nr = int(re.search(rb'/Kids \[ ?(\d+) 0 R', alt).group(1))
kopf = alt.index(b'%d 0 obj' % seite_nr)
seite = alt[kopf:alt.index(b'endobj', kopf)]
inhalt = groesse
neue_seite = re.sub(rb'/Contents \d+ 0 R', b'/Contents %d 0 R' % inhalt, seite)
strom = b'0 0.6 0 rg 72 520 200 30 re f'
neu = bytearray(alt)
if not neu.endswith(b'\n'):
    neu += b'\n'
o_seite = len(neu)
neu += neue_seite + b'endobj\n'
o_inhalt = len(neu)
neu += b'%d 0 obj\n<< /Length %d >>\nstream\n' % (inhalt, len(strom)) + strom + b'\nendstream\nendobj\n'
x = len(neu)
neu += b'xref\n%d 1\n%010d 00000 n\r\n%d 1\n%010d 00000 n\r\n' % (seite_nr, o_seite, inhalt, o_inhalt)
neu += b'trailer\n<< /Size %d /Root %s 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (groesse + 1, wurzel, s_alt, x)
open(sys.argv[2], 'wb').write(neu)
PY
qpdf --check inkrementell.pdf >/dev/null

# A linearized file with an incremental update: the chain runs from the
# update through the first-page section to the main table, all in front of
# the newest section, so nothing is cut off.
python3 - linearisiert.pdf linearisiert_nachtrag.pdf <<'PY'
import re, sys
alt = open(sys.argv[1], 'rb').read()
s_alt = int(alt[alt.rindex(b'startxref') + 9:].split()[0])
wurzel = re.search(rb'/Root (\d+) 0 R', alt).group(1)
groesse = int(re.search(rb'/Size (\d+)', alt).group(1))
neu = bytearray(alt)
o = len(neu)
neu += b'%d 0 obj\n<< /Nachtrag true >>\nendobj\n' % groesse
x = len(neu)
neu += b'xref\n%d 1\n%010d 00000 n\r\n' % (groesse, o)
neu += b'trailer\n<< /Size %d /Root %s 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (groesse + 1, wurzel, s_alt, x)
open(sys.argv[2], 'wb').write(neu)
PY
qpdf --check linearisiert_nachtrag.pdf >/dev/null
ls -l ./*.pdf
