#!/usr/bin/env python3
"""Writes tests/daten/referenz/zahlen.tsv: number and date cases with their
results computed independently of the plug-in, with Python's decimal, float
and datetime, so the C++ functions are checked against exact arithmetic.

One case per line, fields separated by TAB; doubles are written as hexadecimal
floating-point texts without the "0x" (as C++ from_chars reads them), "none"
stands for no value:

  zahl     text                 double or none       strict number text
  ganz     text                 integer or none      whole-number text
  runde    x  n                 double               rounding to n decimals
  betrag   x                    text                 amount text, decimal comma
  jsonzahl text                 text                 value text of a JSON number
  gueltig  year month day       1 or 0               valid civil date
  tage     year month day       days                 days since 1970-01-01
  iso      text                 text (may be empty)  stored date to ISO date
  datum    text                 text or FEHLER       date member of the JSON

The rules are those the plug-in documents: runde decides a value within
0.000001 of a tie by its digits written with nine decimals (halves away from
zero); betragText rounds the exact value half to even.

Run from the repository root: python3 tools/referenz/zahlen_referenz.py
"""
import datetime
import math
import random
import re
import struct
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP, getcontext
from pathlib import Path

getcontext().prec = 2000
rnd = random.Random(20240611)
zeilen = []


def hexzahl(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x.hex().replace("0x", "")


def naechste(x):
    return struct.unpack("<d", struct.pack("<q", struct.unpack("<q", struct.pack("<d", x))[0] + 1))[0]


# ---- zahlAusText --------------------------------------------------------------

ZAHL = re.compile(r"[+-]?(?:(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?|[iI][nN][fF]|[iI][nN][fF][iI][nN][iI][tT][yY]|[nN][aA][nN])")


def zahl(text):
    if not ZAHL.fullmatch(text):
        return "none"
    return hexzahl(float(text))


zahltexte = [
    "0", "-0", "+0", "1", "+1", "-1", "5.", ".5", "+.5", "-1.5e-3", "1E5", "1e+5", "1e-5", "0.1", "0.2",
    "0.30000000000000004", "1e400", "-1e400", "1e-400", "-1e-400", "NaN", "nan", "-Infinity", "inf", "INF",
    "+iNfInItY", "4.9e-324", "2.4703282292062328e-324", "2.4703282292062327e-324", "2.2250738585072011e-308",
    "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
    "9007199254740993", "9007199254740993.0000000000000000000000000001", "00000000000000000000000001e-5",
    "1e-0000000000000000000000000000000000005", "0.0000000000000000000000000000000000000000000000000001e52",
    "123456789012345678901234567890", "1e99999999999999999999", "1e-99999999999999999999",
    "0e99999999999999999999", "1,5", " 1.5", "1.5 ", "1 000", "--1", "+-1", "1e+-2", "0x10", "", ".", "e5", "1e",
    "info", "nan(1)", "1_000", "1.2.3", "١", "1e5.0", "+", "-", "infinit", "\u00a01",
]
for t in zahltexte:
    zeilen.append(("zahl", t, zahl(t)))
# Decimal texts of the midpoints between neighbouring doubles, and just beside them:
# correct rounding must tell them apart.
for _ in range(120):
    e = rnd.choices([rnd.randint(-330, -300), rnd.randint(-30, 30), rnd.randint(280, 308)], [1, 8, 2])[0]
    x = abs(rnd.uniform(1, 10) * 10.0 ** e) if e > -308 else rnd.uniform(0, 1e-308)
    if x == 0 or math.isinf(x) or math.isinf(naechste(x)):
        continue
    mitte = (Decimal(x) + Decimal(naechste(x))) / 2
    for d in (mitte, mitte + mitte.scaleb(-40), mitte - mitte.scaleb(-40)):
        text = format(d, "f") if -30 <= e <= 30 and rnd.random() < 0.5 else format(d, "e")
        zeilen.append(("zahl", text, zahl(text)))
for _ in range(200):
    ziffern = "".join(rnd.choice("0123456789") for _ in range(rnd.randint(1, 40)))
    punkt = rnd.randint(0, len(ziffern))
    text = ziffern[:punkt] + "." + ziffern[punkt:]
    if rnd.random() < 0.5:
        text += rnd.choice("eE") + rnd.choice(["", "+", "-"]) + str(rnd.randint(0, 330))
    if rnd.random() < 0.3:
        text = rnd.choice("+-") + text
    zeilen.append(("zahl", text, zahl(text)))

# ---- ganzzahlAusText ------------------------------------------------------------------

GANZ = re.compile(r"[+-]?[0-9]+")


def ganz(text):
    if not GANZ.fullmatch(text):
        return "none"
    v = int(text)
    return str(v) if -(2 ** 63) <= v < 2 ** 63 else "none"


for t in ["0", "-0", "+007", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
          "-9223372036854775809", "+9223372036854775807", "00000000000000000000009223372036854775807",
          "99999999999999999999999", "+", "-", "", "1.0", " 1", "1 ", "--1", "+-1", "1e3", "١"]:
    zeilen.append(("ganz", t, ganz(t)))

# ---- runde ------------------------------------------------------------------------


def runde(x, n):
    if math.isnan(x) or math.isinf(x):
        return x
    f = float(10 ** n) if n <= 308 else math.inf
    g = x * f
    if math.isinf(g) or math.isnan(g):
        nahe = True
    else:
        t = float(math.trunc(g))
        nahe = not abs(abs(g - t) - 0.5) > 0.000001
    if not nahe:
        return float(Decimal(g).to_integral_value(rounding=ROUND_HALF_UP)) / f
    neun = Decimal(abs(x)).quantize(Decimal(1).scaleb(-9), rounding=ROUND_HALF_EVEN)
    if n < 9:
        neun = neun.quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP)
    text = ("-" if x < 0 else "") + format(neun, "f")
    wert = float(text)
    return 0.0 if wert == 0 else wert


rundefaelle = [
    (1.005, 2), (2.675, 2), (1.0049999999, 2), (-1.005, 2), (9.995, 2), (0.125, 2), (1.0049, 2), (2.5, 0),
    (-2.5, 0), (0.3, 1), (0.5, 0), (1.5, 0), (-0.5, 0), (0.0, 2), (-0.0, 2), (-0.004, 2), (-0.005, 2),
    (1e308, 2), (-1e308, 0), (5e-324, 2), (0.0000005, 6), (0.0009765625, 9), (0.0009765625, 10), (99.995, 2),
    (999999.995, 2), (0.045, 2), (1.45, 1), (8.345, 2), (4503599627370495.5, 0), (4503599627370496.5, 0),
    (0.49999999999999994, 0), (1e16, 2), (123.456, 12), (0.1 + 0.2, 1), (1.0000005, 6), (2.0000004999, 6),
    (math.inf, 2), (-math.inf, 2), (math.nan, 2), (12.5, 400), (0.0, 400), (1.005, 25),
]
for n in range(0, 7):
    for _ in range(25):
        k = rnd.randint(-10 ** (n + 3), 10 ** (n + 3))
        tie = (Decimal(2 * k + 1) / (2 * 10 ** n))
        rundefaelle.append((float(tie), n))
        for d in ("1e-7", "9e-7", "1.1e-6", "5e-6", "-1e-7", "-9e-7", "-1.1e-6", "-5e-6"):
            rundefaelle.append((float(tie + Decimal(d) / 10 ** n), n))
for _ in range(300):
    x = rnd.choice([rnd.uniform(-1000, 1000), rnd.uniform(-1, 1), rnd.uniform(-1e12, 1e12)])
    rundefaelle.append((x, rnd.randint(0, 10)))
for x, n in rundefaelle:
    zeilen.append(("runde", hexzahl(x), str(n), hexzahl(runde(x, n))))

# ---- betragText ----------------------------------------------------------------------


def betrag(x):
    if x != x:
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    t = format(Decimal(abs(x)).quantize(Decimal("0.01"), rounding=ROUND_HALF_EVEN), "f")
    return ("-" if x < 0 else "") + t.replace(".", ",")


betragfaelle = [1234.5, 3.0, -3.456, 1e6, 0.125, 0.375, -0.125, 0.005, 0.015, 2.675, 1.005, -0.001, -0.0, 0.0,
                1e20, 1e300, -1.7976931348623157e308, 5e-324, 0.0049999999999999999, 9.995, 99.995, math.inf,
                -math.inf, math.nan]
for _ in range(150):
    betragfaelle.append(rnd.choice([rnd.uniform(-1e6, 1e6), rnd.randint(-10 ** 6, 10 ** 6) / 8,
                                    rnd.randint(-10 ** 6, 10 ** 6) / 1000]))
for x in betragfaelle:
    zeilen.append(("betrag", hexzahl(x), betrag(x)))

# ---- zahlTextAusJson (shortest value text for numbers with a point or an exponent) ----


def kuerzest(x):
    """The text of jsonZahlText: shortest digits; whole numbers below 1e16 as
    integers, 1e-4 <= |x| < 1e16 without exponent, else d.ddde+XX."""
    if x == 0:
        return "-0" if math.copysign(1, x) < 0 else "0"
    d = Decimal(repr(x)).normalize()
    vorzeichen, ziffern, exp = d.as_tuple()
    ziffern = "".join(map(str, ziffern))
    s = "-" if vorzeichen else ""
    if 1e-4 <= abs(x) < 1e16:
        return s + format(abs(d), "f")
    e10 = exp + len(ziffern) - 1
    mantisse = ziffern[0] + ("." + ziffern[1:] if len(ziffern) > 1 else "")
    return s + mantisse + "e" + ("-" if e10 < 0 else "+") + "%02d" % abs(e10)


def jsonzahl(text):
    if any(c in text for c in ".eE"):
        return kuerzest(float(text))
    if text.lstrip("-").strip("0") == "":
        return "0"
    return text


jsontexte = ["0", "-0", "000", "100", "1E2", "0.1", "1.50", "1e3", "2.0", "-0.0", "12345", "-17", "1.5e-7",
             "0.0001", "0.00009999", "1e16", "9999999999999998.0", "1e15", "123456789012345678",
             "12345678901234567.0", "1e-400", "-1e-400", "1.7976931348623157e308", "5e-324", "0.30000000000000004",
             "-12.50", "5e-05", "1E+2", "100e-2"]
for _ in range(150):
    x = rnd.uniform(-1, 1) * 10.0 ** rnd.randint(-8, 20)
    jsontexte.append(repr(x))
for t in jsontexte:
    zeilen.append(("jsonzahl", t, jsonzahl(t)))

# ---- dates ------------------------------------------------------------------------------


def gueltig(j, m, t):
    if j < 1:
        return False
    try:
        datetime.date(j % 400 + 400 if j > 9999 else j, m, t)  # the calendar repeats every 400 years
        return True
    except ValueError:
        return False


for j in list(range(1, 30)) + [0, -4, 100, 200, 300, 400, 1600, 1700, 1800, 1900, 2000, 2023, 2024, 2100, 2400,
                                9996, 9999, 10000, 10400, 123456]:
    for m, t in [(2, 28), (2, 29), (2, 30), (1, 31), (4, 31), (4, 30), (12, 31), (0, 1), (13, 1), (1, 0), (1, 32)]:
        zeilen.append(("gueltig", str(j), str(m), str(t), "1" if gueltig(j, m, t) else "0"))

EPOCHE = datetime.date(1970, 1, 1).toordinal()


def tage(j, m, t):
    # Outside the years datetime knows, shift by whole 400-year cycles of 146097 days.
    zyklen = 0
    while j < 1:
        j += 400
        zyklen -= 1
    while j > 9999:
        j -= 400
        zyklen += 1
    return datetime.date(j, m, t).toordinal() - EPOCHE + zyklen * 146097


tagfaelle = [(1970, 1, 1), (1970, 1, 2), (1969, 12, 31), (2000, 3, 1), (1600, 3, 1), (1, 1, 1), (0, 3, 1),
             (-1, 12, 31), (-400, 1, 1), (2024, 2, 29), (1900, 2, 28), (1900, 3, 1), (9999, 12, 31), (12345, 6, 7),
             (-123456, 2, 29)]
for _ in range(300):
    d = datetime.date.fromordinal(rnd.randint(1, datetime.date(9999, 12, 31).toordinal()))
    tagfaelle.append((d.year, d.month, d.day))
for j, m, t in tagfaelle:
    zeilen.append(("tage", str(j), str(m), str(t), str(tage(j, m, t))))

ISO = re.compile(r"([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})")
LEERRAUM = "\t \u00a0\u1680" + "".join(chr(c) for c in range(0x2000, 0x200B)) + "\u202f\u205f\u3000"


def iso(text):
    m = ISO.fullmatch(text.strip(LEERRAUM))
    if not m:
        return ""
    t, mo, j = (int(g) for g in m.groups())
    if not gueltig(j, mo, t):
        return ""
    return "%04d-%02d-%02d" % (j, mo, t)


isotexte = ["31.02.2024", "29.02.2000", "29.02.1900", " 1.2.2024", "01.02.24", "01.02.2024.", "1..2024",
            "01.01.0000", "5.1.2024", "05.01.2024", "\u00a005.01.2024\u3000", "005.01.2024",
            "05.013.2024", "05.01.20240", "5.1.0001", "31.12.9999", "+5.1.2024", "5.-1.2024", "", ".", "a.b.cccc",
            "29.2.2024", "29.2.2023", "31.4.2024", "٥.1.2024"]
for _ in range(100):
    isotexte.append("%d.%d.%04d" % (rnd.randint(0, 32), rnd.randint(0, 13), rnd.randint(0, 9999)))
for t in isotexte:
    zeilen.append(("iso", t, iso(t)))


def datum(text):
    teile = [p for p in text.strip().split("-") if p]
    if len(teile) == 3 and re.fullmatch(r"[0-9]{4}", teile[0]) and all(GANZ.fullmatch(p) for p in teile[1:]):
        j, m, t = (int(p) for p in teile)
        if gueltig(j, m, t):
            return "%02d.%02d.%d" % (t, m, j)
    return "FEHLER"


datumtexte = ["2024-1-5", "2024-02-31", "2024-02-29", "2023-02-29", "1900-02-29", "2000-02-29", "24-01-05",
              "2024/01/05", "2024-13-01", "2024-01-00", "-2024-01-05-", "2024--01--05", "0000-01-01", "0001-01-01",
              "9999-12-31", "+123-01-01", "2024-+1-05", "2024-01-05-1", "2024-01", "20240-01-05", "2024-001-005"]
for _ in range(100):
    datumtexte.append("%04d-%d-%d" % (rnd.randint(0, 9999), rnd.randint(0, 13), rnd.randint(0, 32)))
for t in datumtexte:
    zeilen.append(("datum", t, datum(t)))

ziel = Path("tests/daten/referenz/zahlen.tsv")
ziel.parent.mkdir(parents=True, exist_ok=True)
with ziel.open("w", encoding="utf-8", newline="\n") as f:
    for z in zeilen:
        assert all("\t" not in feld and "\n" not in feld for feld in z), z
        f.write("\t".join(z) + "\n")
print(ziel, len(zeilen), "Fälle")
