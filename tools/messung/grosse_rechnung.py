#!/usr/bin/env python3
"""An invoice JSON with many lines (three VAT rates, units, texts with
characters that need escaping). Usage: grosse_rechnung.py ZIEL ZEILEN"""
import json
import sys

ziel, zeilen = sys.argv[1], int(sys.argv[2])
saetze = [19, 7, 0]
positionen = []
netto = {s: 0 for s in saetze}
for i in range(zeilen):
    satz = saetze[i % 3]
    menge = 1 + i % 7
    preis = round(3.5 + (i % 97) * 1.25, 2)
    gesamt = round(menge * preis, 2)
    netto[satz] = round(netto[satz] + gesamt, 2)
    p = {"bezeichnung": f"Artikel {i} – Schrauben & Dübel <M{i % 12}>", "menge": menge,
         "einheit": ["Stück", "Std", "kg"][i % 3], "einzelpreis": preis, "gesamt": gesamt, "steuersatz": satz}
    if satz == 0:
        p["steuerkategorie"] = "Z"
    positionen.append(p)
gruppen = [{"satz": s, "basis": netto[s], "steuer": round(netto[s] * s / 100, 2)} for s in saetze]
summe_netto = round(sum(netto.values()), 2)
summe_steuer = round(sum(g["steuer"] for g in gruppen), 2)
beleg = {
    "format": "ZUGFeRD-JSON", "version": 1,
    "rechnung": {"art": "rechnung", "nummer": "R-GROSS-1", "datum": "2024-03-15", "waehrung": "EUR",
                 "zahlungsart": "ueberweisung", "zahlungszielTage": 14},
    "verkaeufer": {"name": "Muster GmbH", "strasse": "Hauptstraße 1", "plz": "10115", "ort": "Berlin", "land": "DE",
                   "ustId": "DE136695976", "iban": "DE89370400440532013000", "bic": "COBADEFFXXX",
                   "email": "info@muster.example", "telefon": "030 1234567"},
    "kaeufer": {"name": "Beispiel AG", "strasse": "Nebenweg 2", "plz": "80331", "ort": "München", "land": "DE"},
    "positionen": positionen,
    "summen": {"netto": summe_netto, "steuer": summe_steuer, "brutto": round(summe_netto + summe_steuer, 2),
               "steuergruppen": gruppen},
}
with open(ziel, "w", encoding="utf-8") as f:
    json.dump(beleg, f, ensure_ascii=False, indent=1)
