#!/usr/bin/env python3
"""Writes rundreise.bin: streams made by zlib at many settings, with the data
they hold, so the decoder is checked against a real compressor also where the
tests cannot link zlib (the Windows build).

Layout, all numbers little-endian:
  u32 count of originals, each: u32 length, bytes
  u32 count of streams, each: u8 form (0 raw, 1 zlib, 2 gzip), u8 original,
      u8 level, u8 strategy, u8 window bits, u8 memory level, u32 length, bytes
"""
import random
import struct
import zlib
from pathlib import Path

rnd = random.Random(20240501)


def xml_aehnlich(n):
    teile = ['<?xml version="1.0" encoding="UTF-8"?>\n<rsm:CrossIndustryInvoice>\n']
    i = 0
    while sum(map(len, teile)) < n:
        i += 1
        teile.append(
            '  <ram:IncludedSupplyChainTradeLineItem>\n'
            f'    <ram:LineID>{i}</ram:LineID>\n'
            f'    <ram:Name>{rnd.choice(["Schraube", "Mutter", "Dübel", "Beratung"])} {rnd.randint(1, 999)}</ram:Name>\n'
            f'    <ram:ChargeAmount>{rnd.randint(1, 99999) / 100:.2f}</ram:ChargeAmount>\n'
            '  </ram:IncludedSupplyChainTradeLineItem>\n')
    return ''.join(teile).encode()[:n]


def pdf_aehnlich(n):
    b = bytearray()
    while len(b) < n:
        art = rnd.randrange(4)
        if art == 0:
            b += f'{rnd.randint(0, 600)} {rnd.randint(0, 800)} Td ({rnd.choice(["Rechnung", "Summe", "MwSt"])}) Tj\n'.encode()
        elif art == 1:
            muster = bytes(rnd.randrange(256) for _ in range(rnd.randint(2, 7)))
            b += muster * rnd.randint(3, 40)
        elif art == 2:
            b += bytes([rnd.randrange(256)]) * rnd.randint(1, 300)
        else:
            b += bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 64)))
    return bytes(b[:n])


originale = [
    xml_aehnlich(6000),
    pdf_aehnlich(5000),
    bytes(rnd.randrange(256) for _ in range(1500)),
    b'',
    b'A',
]

strom = []


def packe(form, index, level, strategie=zlib.Z_DEFAULT_STRATEGY, wbits=15, mem=8):
    w = {0: -wbits, 1: wbits, 2: 16 + wbits}[form]
    c = zlib.compressobj(level, zlib.DEFLATED, w, mem, strategie)
    daten = c.compress(originale[index]) + c.flush()
    strom.append((form, index, level, strategie, wbits, mem, daten))


for index, o in enumerate(originale):
    if len(o) < 2:
        for form in (0, 1, 2):
            packe(form, index, 6)
            packe(form, index, 0)
        continue
    for level in range(10):
        packe(1, index, level)
    for strategie in (zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED):
        for level in (1, 9):
            packe(0, index, level, strategie)
    packe(2, index, 1)
    packe(2, index, 9)
    packe(0, index, 9, wbits=9, mem=1)
    packe(1, index, 4, wbits=10, mem=2)

aus = bytearray(struct.pack('<I', len(originale)))
for o in originale:
    aus += struct.pack('<I', len(o)) + o
aus += struct.pack('<I', len(strom))
for form, index, level, strategie, wbits, mem, daten in strom:
    aus += struct.pack('<BBBBBBI', form, index, level, strategie, wbits, mem, len(daten)) + daten
Path(__file__).with_name('rundreise.bin').write_bytes(aus)
print(len(strom), 'streams,', len(aus), 'bytes')
