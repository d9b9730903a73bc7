#!/usr/bin/env python3
"""Builds src/unicode_tabellen.inc from the Unicode Character Database.

The plug-in may not depend on anything beyond the C++ standard library, so the
few character properties it needs (general category, Alphabetic, Numeric_Type,
full case mappings) are compiled into compact tables. Run it again after a
Unicode upgrade and commit the result:

    python3 tools/unicode/erzeuge_tabellen.py [--ucd /usr/share/unicode]
    python3 tools/unicode/erzeuge_tabellen.py --pruefe   # is the table current?

Python 3 standard library only; the output depends on nothing but the data.
"""

import argparse
import os
import re
import sys

MAX_ZEICHEN = 0x110000

# Order of the enum Kategorie in unicode.h; the table stores these indices.
KATEGORIEN = [
    "Lu", "Ll", "Lt", "Lm", "Lo",
    "Mn", "Mc", "Me",
    "Nd", "Nl", "No",
    "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po",
    "Sm", "Sc", "Sk", "So",
    "Zs", "Zl", "Zp",
    "Cc", "Cf", "Cs", "Co", "Cn",
]
BIT_ALPHABETISCH = 0x20
BIT_NUMERISCH = 0x40

ZIEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "unicode_tabellen.inc")


def zeilen(pfad):
    with open(pfad, encoding="utf-8") as f:
        for zeile in f:
            zeile = zeile.split("#", 1)[0].strip()
            if zeile:
                yield [feld.strip() for feld in zeile.split(";")]


def version(pfad):
    """The version in the header line, e.g. '# PropList-15.0.0.txt'."""
    with open(pfad, encoding="utf-8") as f:
        kopf = f.readline()
    treffer = re.search(r"-(\d+\.\d+\.\d+)\.txt", kopf)
    if not treffer:
        sys.exit(f"{pfad}: keine Versionsangabe in der ersten Zeile")
    return treffer.group(1)


def bereich(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    return int(text, 16), int(text, 16)


def lies_unicode_data(pfad):
    kategorie = ["Cn"] * MAX_ZEICHEN
    klein, gross = {}, {}
    anfang = None
    for f in zeilen(pfad):
        c = int(f[0], 16)
        if f[1].endswith(", First>"):
            anfang = c
            continue
        if f[1].endswith(", Last>"):
            for x in range(anfang, c + 1):
                kategorie[x] = f[2]
            anfang = None
            continue
        kategorie[c] = f[2]
        if f[12]:
            gross[c] = int(f[12], 16)
        if f[13]:
            klein[c] = int(f[13], 16)
    return kategorie, klein, gross


def lies_eigenschaft(pfad, name):
    menge = set()
    for f in zeilen(pfad):
        if f[1] == name:
            a, b = bereich(f[0])
            menge.update(range(a, b + 1))
    return menge


def lies_numerisch(pfad):
    menge = set()
    for f in zeilen(pfad):
        if f[1] in ("Decimal", "Digit", "Numeric"):
            a, b = bereich(f[0])
            menge.update(range(a, b + 1))
    return menge


def lies_sonderfaelle(pfad):
    """Unconditional full mappings; the conditional ones (final sigma, the
    Lithuanian, Turkish and Azeri rules) need context or a language."""
    klein, gross = {}, {}
    for f in zeilen(pfad):
        if len(f) > 4 and f[4]:
            continue
        c = int(f[0], 16)
        klein[c] = [int(x, 16) for x in f[1].split()]
        gross[c] = [int(x, 16) for x in f[3].split()]
    return klein, gross


def zweistufig(werte, verschiebung):
    """Index of blocks plus the distinct blocks, for one block size."""
    groesse = 1 << verschiebung
    bloecke, nummer, index = [], {}, []
    for start in range(0, len(werte), groesse):
        block = tuple(werte[start:start + groesse])
        if block not in nummer:
            nummer[block] = len(bloecke)
            bloecke.append(block)
        index.append(nummer[block])
    return index, bloecke


def beste_teilung(werte):
    """Three stages: blocks of 2**a values, and the block numbers again in
    blocks of 2**b; tries every split and keeps the smallest tables."""
    beste = None
    for a in range(3, 9):
        index, bloecke = zweistufig(werte, a)
        breite2 = 1 if len(bloecke) <= 256 else 2
        for b in range(2, 10):
            index1, bloecke2 = zweistufig(index, b)
            breite1 = 1 if len(bloecke2) <= 256 else 2
            groesse = len(index1) * breite1 + len(bloecke2) * (1 << b) * breite2 + len(bloecke) * (1 << a)
            if beste is None or groesse < beste[0]:
                beste = (groesse, a, b, index1, bloecke2, bloecke, breite1, breite2)
    return beste


def laeufe(abbildung):
    """Groups simple mappings into runs (start, count, delta, step): step 1
    for a block such as A-Z, step 2 for alternating capital and small letters.
    Runs never overlap or jump over another mapped code point, so a binary
    search over the starts finds the one run that can hold a code point."""
    punkte = sorted(abbildung)
    ergebnis = []
    i = 0
    while i < len(punkte):
        c = punkte[i]
        delta = abbildung[c] - c
        bester = (1, 1)
        for schritt in (1, 2):
            n = 1
            while True:
                x = c + n * schritt
                if x not in abbildung or abbildung[x] - x != delta:
                    break
                # With step 2 the code point between must not be mapped.
                if schritt == 2 and (x - 1) in abbildung:
                    break
                n += 1
            if n > bester[0]:
                bester = (n, schritt)
        n, schritt = bester
        if n > 0xFFFF or not -2**31 <= delta < 2**31:
            sys.exit(f"U+{c:04X}: Lauf passt nicht in FallLauf")
        ergebnis.append((c, n, delta, schritt))
        i += 1
        ende = c + (n - 1) * schritt
        while i < len(punkte) and punkte[i] <= ende:
            i += 1
    return ergebnis


def sonder_liste(voll, einfach):
    """Full mappings that differ from the one-character simple mapping."""
    liste = []
    for c, ziel in sorted(voll.items()):
        if ziel == [einfach.get(c, c)]:
            continue
        if not 1 <= len(ziel) <= 3:
            sys.exit(f"U+{c:04X}: Abbildung mit {len(ziel)} Zeichen passt nicht in die Tabelle")
        liste.append((c, ziel))
    return liste


def c_zahlen(zahlen, je_zeile=16):
    teile = [str(z) for z in zahlen]
    return "\n".join("    " + ", ".join(teile[i:i + je_zeile]) + "," for i in range(0, len(teile), je_zeile))


def erzeuge(ucd):
    dateien = {
        "UnicodeData": os.path.join(ucd, "UnicodeData.txt"),
        "SpecialCasing": os.path.join(ucd, "SpecialCasing.txt"),
        "DerivedCoreProperties": os.path.join(ucd, "DerivedCoreProperties.txt"),
        "DerivedNumericType": os.path.join(ucd, "extracted", "DerivedNumericType.txt"),
        "PropList": os.path.join(ucd, "PropList.txt"),
    }
    # UnicodeData.txt has no header; the other files must all carry one version.
    versionen = {name: version(p) for name, p in dateien.items() if name != "UnicodeData"}
    if len(set(versionen.values())) != 1:
        sys.exit(f"Dateien verschiedener Unicode-Versionen: {versionen}")
    uversion = next(iter(versionen.values()))

    kategorie, klein, gross = lies_unicode_data(dateien["UnicodeData"])
    alphabetisch = lies_eigenschaft(dateien["DerivedCoreProperties"], "Alphabetic")
    numerisch = lies_numerisch(dateien["DerivedNumericType"])
    klein_voll, gross_voll = lies_sonderfaelle(dateien["SpecialCasing"])

    werte = []
    for c in range(MAX_ZEICHEN):
        w = KATEGORIEN.index(kategorie[c])
        if c in alphabetisch:
            w |= BIT_ALPHABETISCH
        if c in numerisch:
            w |= BIT_NUMERISCH
        werte.append(w)
    _, a, b, stufe1, stufe2, bloecke, breite1, breite2 = beste_teilung(werte)

    klein_laeufe = laeufe(klein)
    gross_laeufe = laeufe(gross)
    klein_sonder = sonder_liste(klein_voll, klein)
    gross_sonder = sonder_liste(gross_voll, gross)

    aus = []
    aus.append("// Generated by tools/unicode/erzeuge_tabellen.py from the Unicode Character")
    aus.append(f"// Database {uversion}. Do not edit; run the script again instead.")
    aus.append("// clang-format off")
    aus.append("")
    aus.append(f'constexpr const char UNICODE_VERSION[] = "{uversion}";')
    aus.append("")
    aus.append("// Per code point: general category (bits 0-4, enum Kategorie), Alphabetic")
    aus.append("// (bit 5), Numeric_Type other than None (bit 6). Three stages: the top bits")
    aus.append("// pick a row of block numbers, the middle bits a block, the low bits a value.")
    aus.append("constexpr std::uint8_t KATEGORIE_MASKE = 0x1F;")
    aus.append(f"constexpr std::uint8_t BIT_ALPHABETISCH = 0x{BIT_ALPHABETISCH:02X};")
    aus.append(f"constexpr std::uint8_t BIT_NUMERISCH = 0x{BIT_NUMERISCH:02X};")
    aus.append(f"constexpr unsigned EIGENSCHAFT_BLOCK_BITS = {a};")
    aus.append(f"constexpr unsigned EIGENSCHAFT_ZEILE_BITS = {b};")
    for name, liste, breite in (("STUFE1", stufe1, breite1), ("STUFE2", [x for z in stufe2 for x in z], breite2)):
        typ = "std::uint8_t" if breite == 1 else "std::uint16_t"
        aus.append(f"constexpr {typ} EIGENSCHAFT_{name}[{len(liste)}] = {{")
        aus.append(c_zahlen(liste, 24))
        aus.append("};")
    flach = [w for block in bloecke for w in block]
    aus.append(f"constexpr std::uint8_t EIGENSCHAFT_BLOECKE[{len(flach)}] = {{")
    aus.append(c_zahlen(flach, 32))
    aus.append("};")
    aus.append("")
    for name, liste in (("KLEIN", klein_laeufe), ("GROSS", gross_laeufe)):
        aus.append(f"// Simple mappings as runs {{start, count, delta, step}}, sorted by start.")
        aus.append(f"constexpr FallLauf {name}_LAEUFE[{len(liste)}] = {{")
        for a, n, d, s in liste:
            aus.append(f"    {{0x{a:05X}, {n}, {d}, {s}}},")
        aus.append("};")
    for name, liste in (("KLEIN", klein_sonder), ("GROSS", gross_sonder)):
        aus.append(f"// Unconditional full mappings that differ from the simple one.")
        aus.append(f"constexpr FallSonder {name}_SONDER[{len(liste)}] = {{")
        for c, ziel in liste:
            teile = ", ".join(f"0x{z:04X}" for z in ziel)
            aus.append(f"    {{0x{c:05X}, {len(ziel)}, {{{teile}}}}},")
        aus.append("};")
    aus.append("")
    return "\n".join(aus)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode", help="folder of the Unicode Character Database")
    parser.add_argument("--ziel", default=ZIEL, help="file to write")
    parser.add_argument("--pruefe", action="store_true", help="only check that the file is current")
    args = parser.parse_args()
    text = erzeuge(args.ucd)
    if args.pruefe:
        try:
            with open(args.ziel, encoding="utf-8") as f:
                alt = f.read()
        except FileNotFoundError:
            alt = None
        if alt != text:
            print(f"{args.ziel} ist nicht aktuell", file=sys.stderr)
            return 1
        return 0
    with open(args.ziel, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
