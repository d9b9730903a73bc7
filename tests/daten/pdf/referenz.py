#!/usr/bin/env python3
"""Independent reference values for the PDF/A-3 writer's tests, computed from
the published rules alone (no C++ code involved):

- srgb_referenz.icc: the sRGB display profile, ICC 2.1, built field by field;
  the tone curve evaluated with 50-digit decimal arithmetic, so the entries
  are the correctly rounded values whatever the C library's pow does.
- the document identifier for a fixed key and time, with SipHash-1-3 written
  out here from its definition.

Run from this folder; prints the identifier that the test expects.
"""
import struct
from decimal import Decimal, getcontext
from pathlib import Path

getcontext().prec = 50


def s15(x):
    # x * 65536 rounded half away from zero; the inputs are positive.
    return int(Decimal(repr(x)) * 65536 + Decimal('0.5'))


def xyz(x, y, z):
    return b'XYZ ' + bytes(4) + struct.pack('>iii', s15(x), s15(y), s15(z))


def kurve():
    werte = []
    for i in range(1024):
        x = Decimal(i) / Decimal(1023)
        if x <= Decimal('0.04045'):
            y = x / Decimal('12.92')
        else:
            y = ((x + Decimal('0.055')) / Decimal('1.055')) ** Decimal('2.4')
        werte.append(min(65535, max(0, int(y * 65535 + Decimal('0.5')))))
    return b'curv' + bytes(4) + struct.pack('>I', 1024) + struct.pack('>1024H', *werte)


def profil():
    beschreibung = b'sRGB IEC61966-2.1 (Velkora)'
    desc = (b'desc' + bytes(4) + struct.pack('>I', len(beschreibung) + 1) + beschreibung + b'\0'
            + bytes(4) + bytes(4) + bytes(2) + bytes(1) + bytes(67))
    notiz = b'Copyright (c) 2026, Velkora. This sRGB display profile was made by velk. All rights reserved.'
    assert len(notiz) == 93
    cprt = b'text' + bytes(4) + notiz + b'\0'
    bloecke = [desc, cprt,
               xyz(0.9504559270516716, 1.0, 1.0890577507598784),
               xyz(0.4360412516160509, 0.22248454022947742, 0.013920187471375375),
               xyz(0.3851129107981555, 0.7169050786084575, 0.09706723869712403),
               xyz(0.14304583758579356, 0.06061038116206527, 0.7139125738315008)]
    tabelle_ende = 128 + 4 + 9 * 12
    daten = b''
    tags = []
    for sig, block in zip([b'desc', b'cprt', b'wtpt', b'rXYZ', b'gXYZ', b'bXYZ'], bloecke):
        tags.append((sig, tabelle_ende + len(daten), len(block)))
        daten += block + bytes(-len(block) % 4)
    k = kurve()
    o = tabelle_ende + len(daten)
    daten += k + bytes(-len(k) % 4)
    for sig in (b'rTRC', b'gTRC', b'bTRC'):
        tags.append((sig, o, len(k)))
    groesse = tabelle_ende + len(daten)
    kopf = (struct.pack('>II', groesse, 0) + bytes([2, 0x10, 0, 0]) + b'mntrRGB XYZ '
            + struct.pack('>6H', 2026, 12, 1, 0, 0, 0) + b'acsp' + bytes(4 * 5 + 8)
            + struct.pack('>iii', 63190, 65536, 54061) + b'velk' + bytes(44))
    assert len(kopf) == 128
    tabelle = struct.pack('>I', 9) + b''.join(s + struct.pack('>II', o, n) for s, o, n in tags)
    return kopf + tabelle + daten


M = 2**64 - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & M


def siphash13(k0, k1, nachricht):
    v = [k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d, k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573]

    def runde():
        v[0] = (v[0] + v[1]) & M; v[1] = rotl(v[1], 13) ^ v[0]; v[0] = rotl(v[0], 32)
        v[2] = (v[2] + v[3]) & M; v[3] = rotl(v[3], 16) ^ v[2]
        v[0] = (v[0] + v[3]) & M; v[3] = rotl(v[3], 21) ^ v[0]
        v[2] = (v[2] + v[1]) & M; v[1] = rotl(v[1], 17) ^ v[2]; v[2] = rotl(v[2], 32)

    ende = len(nachricht) - len(nachricht) % 8
    bloecke = [int.from_bytes(nachricht[i:i + 8], 'little') for i in range(0, ende, 8)]
    bloecke.append(int.from_bytes(nachricht[ende:], 'little') | ((len(nachricht) & 0xFF) << 56))
    for m in bloecke:
        v[3] ^= m
        runde()
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(3):
        runde()
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def dokument_id(schluessel, sekunden, erster_hash=0):
    k0 = int.from_bytes(schluessel[:8], 'little') + erster_hash
    k1 = int.from_bytes(schluessel[8:], 'little')
    ns = max(sekunden, 0) * 10**9
    teile = []
    for i in range(2):
        h = siphash13((k0 + i) & M, k1, ns.to_bytes(16, 'little') + i.to_bytes(8, 'little'))
        teile.append('%016X' % h)
    return ''.join(teile)


if __name__ == '__main__':
    Path('srgb_referenz.icc').write_bytes(profil())
    # The test platform's random bytes are 11, 48, 85, ... (i * 37 + 11).
    schluessel = bytes((i * 37 + 11) & 0xFF for i in range(16))
    print('SipHash-1-3, key 0, empty:', '%016x' % siphash13(0, 0, b''))
    print('id 1765000000:', dokument_id(schluessel, 1765000000))
    print('id 1765000000, second document:', dokument_id(schluessel, 1765000000, 2))
    print('id 0:', dokument_id(schluessel, 0))
