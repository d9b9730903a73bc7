#!/usr/bin/env python3
"""A large PDF as a layout program writes image-heavy invoices: many pages,
each with a content stream and an image of incompressible bytes, a classic
cross-reference table. Usage: grosses_pdf.py ZIEL MIB SEITEN"""
import random
import sys

ziel, mib, seiten = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
zufall = random.Random(17)
bild = bytes(zufall.getrandbits(8) for _ in range(1 << 16))
je_seite = max(1024, (mib << 20) // seiten - 600)

teile = [b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"]
laenge = len(teile[0])
offsets = [0]


def objekt(body: bytes) -> None:
    global laenge
    offsets.append(laenge)
    s = b"%d 0 obj\n" % (len(offsets) - 1) + body + b"\nendobj\n"
    teile.append(s)
    laenge += len(s)


def stream(dictionary: bytes, daten: bytes) -> bytes:
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(daten) + daten + b"\nendstream"


# 1 catalog, 2 pages; page k uses objects 3+3k (page), 4+3k (content), 5+3k (image)
kinder = b" ".join(b"%d 0 R" % (3 + 3 * k) for k in range(seiten))
objekt(b"<< /Type /Catalog /Pages 2 0 R >>")
objekt(b"<< /Type /Pages /Kids [" + kinder + b"] /Count %d >>" % seiten)
for k in range(seiten):
    seite, inhalt, bildnr = 3 + 3 * k, 4 + 3 * k, 5 + 3 * k
    objekt(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
           b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (inhalt, bildnr))
    objekt(stream(b"", b"q 500 0 0 700 40 60 cm /Im0 Do Q"))
    anfang = zufall.randrange(0, len(bild) - 1024)
    daten = (bild[anfang:] + bild) * (je_seite // len(bild) + 2)
    objekt(stream(b"/Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 "
                  b"/ColorSpace /DeviceGray", daten[:je_seite]))

xref = laenge
tabelle = [b"xref\n0 %d\n0000000000 65535 f\r\n" % len(offsets)]
tabelle += [b"%010d 00000 n\r\n" % o for o in offsets[1:]]
tabelle.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets), xref))
with open(ziel, "wb") as f:
    f.write(b"".join(teile + tabelle))
