#!/usr/bin/env python3
"""Expected business terms of the CII example invoices, read independently
with lxml and XPath, for the reader tests (tests/daten/leser/cii.tsv).

  cii_referenz.py BEISPIELE            writes the table to stdout
  cii_referenz.py BEISPIELE --pruefe T compares with the committed table T

Lines: file, kind, then fields, separated by tabs. Kinds: "feld" key value;
"steuer" index category rate basis amount (rates and amounts as float.hex,
"-" when absent); "zeilen" count; "zeile" index BT-131; "anhang" index length
crc32 (of the decoded BT-125, "-" without content).
"""
import base64
import binascii
import pathlib
import sys
import zlib

from lxml import etree


def ln(name):
    return "*[local-name()='%s']" % name


def pfad(*namen):
    return "/".join(ln(n) + "[1]" for n in namen)


def text(knoten, ausdruck):
    treffer = knoten.xpath(ausdruck)
    if not treffer:
        return None
    t = treffer[0].text or ""
    t = t.strip()
    return t or None


def datum(t):
    if t is not None and len(t) == 8 and t.isdigit():
        return t[:4] + "-" + t[4:6] + "-" + t[6:]
    return t


def zahl(t):
    if t is None:
        return "-"
    try:
        return float(t).hex().replace("0x", "")
    except ValueError:
        return "-"


def lies(datei, wurzel):
    baum = etree.parse(str(datei), etree.XMLParser(resolve_entities=False, huge_tree=True))
    w = baum.getroot()
    zeilen = []
    felder = {}

    def setze(key, wert):
        if wert is not None:
            felder[key] = wert

    setze("BT-24", text(w, pfad("ExchangedDocumentContext", "GuidelineSpecifiedDocumentContextParameter", "ID")))
    setze("BT-1", text(w, pfad("ExchangedDocument", "ID")))
    setze("BT-3", text(w, pfad("ExchangedDocument", "TypeCode")))
    setze("BT-2", datum(text(w, pfad("ExchangedDocument", "IssueDateTime", "DateTimeString"))))
    handel = w.xpath(pfad("SupplyChainTradeTransaction"))
    steuern, positionen, anhaenge = [], [], []
    if handel:
        h = handel[0]
        verein = pfad("ApplicableHeaderTradeAgreement")
        setze("BT-27", text(h, verein + "/" + pfad("SellerTradeParty", "Name")))
        setze("BT-44", text(h, verein + "/" + pfad("BuyerTradeParty", "Name")))
        for dok in h.xpath(verein + "/" + ln("AdditionalReferencedDocument")):
            if text(dok, ln("TypeCode") + "[1]") in ("130", "50"):
                continue
            bin_ = dok.xpath(ln("AttachmentBinaryObject") + "[1]")
            if not bin_:
                anhaenge.append(None)
                continue
            roh = "".join(c for c in (bin_[0].text or "") if not c.isspace())
            try:
                daten = base64.b64decode(roh, validate=True)
            except (binascii.Error, ValueError):
                anhaenge.append(None)
                continue
            anhaenge.append(daten)
        abr = h.xpath(pfad("ApplicableHeaderTradeSettlement"))
        if abr:
            a = abr[0]
            setze("BT-5", text(a, ln("InvoiceCurrencyCode") + "[1]"))
            for t in a.xpath(ln("ApplicableTradeTax")):
                steuern.append(tuple(text(t, ln(n) + "[1]") for n in
                                     ("CategoryCode", "RateApplicablePercent", "BasisAmount", "CalculatedAmount")))
            summen = a.xpath(pfad("SpecifiedTradeSettlementHeaderMonetarySummation"))
            if summen:
                s = summen[0]
                for key, name in (("BT-106", "LineTotalAmount"), ("BT-107", "AllowanceTotalAmount"),
                                  ("BT-108", "ChargeTotalAmount"), ("BT-109", "TaxBasisTotalAmount"),
                                  ("BT-112", "GrandTotalAmount"), ("BT-113", "TotalPrepaidAmount"),
                                  ("BT-114", "RoundingAmount"), ("BT-115", "DuePayableAmount")):
                    setze(key, text(s, ln(name) + "[1]"))
                waehrung = felder.get("BT-5")
                for t in s.xpath(ln("TaxTotalAmount")):
                    cur = t.get("currencyID")
                    wert = (t.text or "").strip() or None
                    setze("BT-110" if cur is None or cur == waehrung else "BT-111", wert)
        for z in h.xpath(ln("IncludedSupplyChainTradeLineItem")):
            positionen.append(text(z, pfad("SpecifiedLineTradeSettlement",
                                           "SpecifiedTradeSettlementLineMonetarySummation", "LineTotalAmount")))
    name = datei.relative_to(wurzel).as_posix()
    for key in sorted(felder):
        zeilen.append([name, "feld", key, felder[key]])
    for i, s in enumerate(steuern):
        zeilen.append([name, "steuer", str(i), s[0] or "-", zahl(s[1]), zahl(s[2]), zahl(s[3])])
    zeilen.append([name, "zeilen", str(len(positionen))])
    for i, p in enumerate(positionen):
        zeilen.append([name, "zeile", str(i), p or "-"])
    for i, d in enumerate(anhaenge):
        if d is None:
            zeilen.append([name, "anhang", str(i), "-", "-"])
        else:
            zeilen.append([name, "anhang", str(i), str(len(d)), "%08x" % zlib.crc32(d)])
    return zeilen


def tabelle(beispiele):
    wurzel = pathlib.Path(beispiele)
    dateien = sorted(wurzel.glob("en16931/cii/*.xml")) + sorted(wurzel.glob("xrechnung/*uncefact*.xml"))
    out = []
    for d in dateien:
        out += lies(d, wurzel)
    return "".join("\t".join(z) + "\n" for z in out)


def main():
    t = tabelle(sys.argv[1])
    if len(sys.argv) > 3 and sys.argv[2] == "--pruefe":
        alt = pathlib.Path(sys.argv[3]).read_text(encoding="utf-8")
        if alt != t:
            print("Referenztabelle veraltet: tools/referenz/cii_referenz.py neu laufen lassen", file=sys.stderr)
            return 1
        return 0
    sys.stdout.write(t)
    return 0


if __name__ == "__main__":
    sys.exit(main())
