#!/usr/bin/env python3
"""An independent reading of incoming invoices (CII and UBL) with lxml, to check
what velk_ERechnung_Lesen answers and what a round trip through "beleg" keeps.

  eingang_referenz.py uebersicht LISTE
      LISTE holds lines "XML<TAB>JSON<TAB>FORMAT": the invoice XML, the summary
      JSON the plug-in answered for it, and "ZUGFeRD" or "XRechnung". Compares
      header, totals in Cent, VAT rates, parties and line amounts.
  eingang_referenz.py belege LISTE
      LISTE holds lines "JSON<TAB>ZIEL": writes the "beleg" member of each
      summary JSON to ZIEL (nothing for an answer that is no JSON).
  eingang_referenz.py rundreisen LISTE
      LISTE holds lines "NAME<TAB>ORIGINAL<TAB>NEU": compares BT-1, BT-2, BT-5,
      BT-106 to BT-115, the VAT breakdown and the line net amounts of the two
      invoice XMLs (a total stated as 0 and one left out count as equal).

Prints one line per difference and exits with 1 when there is any.
"""
import json
import re
import sys
from decimal import ROUND_HALF_UP, Decimal

from lxml import etree

ZAHL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")


def kinder(k, name):
    return [c for c in k if isinstance(c.tag, str) and etree.QName(c).localname == name]


def kind(k, *namen):
    for n in namen:
        if k is None:
            return None
        treffer = kinder(k, n)
        k = treffer[0] if treffer else None
    return k


def text(k):
    if k is None or k.text is None:
        return None
    t = k.text.strip()
    return t or None


def iso(t):
    if t is not None and len(t) == 8 and t.isdigit():
        return t[:4] + "-" + t[4:6] + "-" + t[6:]
    return t


def zahl(t):
    if t is None or not ZAHL.match(t.strip()):
        return None
    return float(t.strip())


def skaliert(x, f):
    if x is None:
        return None
    return int(Decimal(x * f).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def lies(pfad):
    baum = etree.parse(pfad, etree.XMLParser(resolve_entities=False, huge_tree=True))
    w = baum.getroot()
    name = etree.QName(w).localname
    if name == "CrossIndustryInvoice":
        return lies_cii(w)
    if name in ("Invoice", "CreditNote"):
        return lies_ubl(w, name)
    raise SystemExit("%s: unbekannte Wurzel %s" % (pfad, name))


def lies_cii(w):
    r = {"syntax": "CII"}
    doc = kind(w, "ExchangedDocument")
    r["BT-1"] = text(kind(doc, "ID"))
    r["BT-2"] = iso(text(kind(doc, "IssueDateTime", "DateTimeString")))
    r["BT-3"] = text(kind(doc, "TypeCode"))
    r["BT-24"] = text(kind(w, "ExchangedDocumentContext", "GuidelineSpecifiedDocumentContextParameter", "ID"))
    tx = kind(w, "SupplyChainTradeTransaction")
    ag = kind(tx, "ApplicableHeaderTradeAgreement")
    r["BT-27"] = text(kind(ag, "SellerTradeParty", "Name"))
    r["BT-44"] = text(kind(ag, "BuyerTradeParty", "Name"))
    hs = kind(tx, "ApplicableHeaderTradeSettlement")
    r["BT-5"] = text(kind(hs, "InvoiceCurrencyCode"))
    r["BT-9"] = None
    for t in kinder(hs, "SpecifiedTradePaymentTerms") if hs is not None else []:
        d = text(kind(t, "DueDateDateTime", "DateTimeString"))
        if d:
            r["BT-9"] = iso(d)
            break
    ms = kind(hs, "SpecifiedTradeSettlementHeaderMonetarySummation")
    for bt, el in (("BT-106", "LineTotalAmount"), ("BT-107", "AllowanceTotalAmount"),
                   ("BT-108", "ChargeTotalAmount"), ("BT-109", "TaxBasisTotalAmount"),
                   ("BT-112", "GrandTotalAmount"), ("BT-113", "TotalPrepaidAmount"),
                   ("BT-114", "RoundingAmount"), ("BT-115", "DuePayableAmount")):
        r[bt] = text(kind(ms, el))
    r["BT-110"] = r["BT-111"] = None
    for t in kinder(ms, "TaxTotalAmount") if ms is not None else []:
        waehrung = t.get("currencyID")
        if waehrung is None or (r["BT-5"] is not None and waehrung == r["BT-5"]):
            r["BT-110"] = text(t)
        else:
            r["BT-111"] = text(t)
    r["steuern"] = []
    for s in kinder(hs, "ApplicableTradeTax") if hs is not None else []:
        r["steuern"].append((text(kind(s, "CategoryCode")), zahl(text(kind(s, "RateApplicablePercent"))),
                             zahl(text(kind(s, "BasisAmount"))), zahl(text(kind(s, "CalculatedAmount")))))
    r["zeilen"] = []
    for z in kinder(tx, "IncludedSupplyChainTradeLineItem") if tx is not None else []:
        r["zeilen"].append(text(kind(z, "SpecifiedLineTradeSettlement",
                                     "SpecifiedTradeSettlementLineMonetarySummation", "LineTotalAmount")))
    return r


def lies_ubl(w, wurzel):
    r = {"syntax": "UBL"}
    r["BT-1"] = text(kind(w, "ID"))
    r["BT-2"] = text(kind(w, "IssueDate"))
    r["BT-3"] = text(kind(w, "InvoiceTypeCode" if wurzel == "Invoice" else "CreditNoteTypeCode"))
    r["BT-24"] = text(kind(w, "CustomizationID"))
    r["BT-5"] = text(kind(w, "DocumentCurrencyCode"))
    r["BT-9"] = text(kind(w, "DueDate")) or text(kind(w, "PaymentMeans", "PaymentDueDate"))
    r["BT-27"] = text(kind(w, "AccountingSupplierParty", "Party", "PartyLegalEntity", "RegistrationName"))
    r["BT-44"] = text(kind(w, "AccountingCustomerParty", "Party", "PartyLegalEntity", "RegistrationName"))
    ms = kind(w, "LegalMonetaryTotal")
    for bt, el in (("BT-106", "LineExtensionAmount"), ("BT-107", "AllowanceTotalAmount"),
                   ("BT-108", "ChargeTotalAmount"), ("BT-109", "TaxExclusiveAmount"),
                   ("BT-112", "TaxInclusiveAmount"), ("BT-113", "PrepaidAmount"),
                   ("BT-114", "PayableRoundingAmount"), ("BT-115", "PayableAmount")):
        r[bt] = text(kind(ms, el))
    r["BT-110"] = r["BT-111"] = None
    r["steuern"] = []
    for t in kinder(w, "TaxTotal"):
        betrag = kind(t, "TaxAmount")
        if betrag is None:
            continue
        if betrag.get("currencyID") == r["BT-5"]:
            r["BT-110"] = text(betrag)
            r["steuern"] = []
            for s in kinder(t, "TaxSubtotal"):
                kat = kind(s, "TaxCategory")
                r["steuern"].append((text(kind(kat, "ID")), zahl(text(kind(kat, "Percent"))),
                                     zahl(text(kind(s, "TaxableAmount"))), zahl(text(kind(s, "TaxAmount")))))
        else:
            r["BT-111"] = text(betrag)
    r["zeilen"] = [text(kind(z, "LineExtensionAmount"))
                   for z in kinder(w, "InvoiceLine") + kinder(w, "CreditNoteLine")]
    return r


def vergleiche_uebersicht(xml, js, fmt, fehler):
    r = lies(xml)
    with open(js, encoding="utf-8") as f:
        u = json.load(f)

    def gleich(was, ist, soll):
        if ist != soll:
            fehler.append("%s: %s ist %r, erwartet %r" % (xml, was, ist, soll))

    gleich("format", u.get("format"), fmt)
    gleich("syntax", u.get("syntax"), r["syntax"])
    for key, bt in (("nummer", "BT-1"), ("datum", "BT-2"), ("typCode", "BT-3"), ("waehrung", "BT-5"),
                    ("faellig", "BT-9"), ("profil", "BT-24")):
        gleich(key, u.get(key), r[bt])
    gleich("gutschrift", u.get("gutschrift"), r["BT-3"] == "381")
    for key, bt in (("nettoCent", "BT-109"), ("steuerCent", "BT-110"), ("bruttoCent", "BT-112"),
                    ("zahlbetragCent", "BT-115")):
        gleich(key, u.get(key), skaliert(zahl(r[bt]), 100))
    steuern = [(s.get("kategorie"), s.get("satzHundertstel"), s.get("basisCent"), s.get("steuerCent"))
               for s in u.get("steuersaetze", [])]
    gleich("steuersaetze", steuern,
           [(k, skaliert(s, 100), skaliert(b, 100), skaliert(a, 100)) for k, s, b, a in r["steuern"]])
    saetze = sorted({skaliert(s, 100) for _, s, _, _ in r["steuern"] if s is not None})
    gleich("steuersatzHundertstel", u.get("steuersatzHundertstel"), saetze[0] if len(saetze) == 1 else None)
    gleich("lieferant.name", u.get("lieferant", {}).get("name"), r["BT-27"])
    gleich("kaeufer.name", u.get("kaeufer", {}).get("name"), r["BT-44"])
    gleich("positionen.gesamtCent", [p.get("gesamtCent") for p in u.get("positionen", [])],
           [skaliert(zahl(z), 100) for z in r["zeilen"]])


def vergleiche_rundreise(name, original, neu, fehler):
    a = lies(original)
    b = lies(neu)
    original = name

    def betrag(t):
        x = zahl(t)
        return 0.0 if x is None else abs(x)

    for bt in ("BT-1", "BT-2", "BT-5"):
        if a[bt] != b[bt]:
            fehler.append("%s: %s ist %r, vorher %r" % (original, bt, b[bt], a[bt]))
    for bt in ("BT-106", "BT-107", "BT-108", "BT-109", "BT-110", "BT-111", "BT-112", "BT-113", "BT-114",
               "BT-115"):
        if abs(betrag(a[bt]) - betrag(b[bt])) > 0.001:
            fehler.append("%s: %s ist %r, vorher %r" % (original, bt, b[bt], a[bt]))

    def gruppen(r):
        return sorted((k or "", round(s or 0, 4), round(abs(x or 0), 2), round(abs(y or 0), 2))
                      for k, s, x, y in r["steuern"])

    if gruppen(a) != gruppen(b):
        fehler.append("%s: Steueraufschlüsselung %r, vorher %r" % (original, gruppen(b), gruppen(a)))
    za = [round(betrag(z), 2) for z in a["zeilen"]]
    zb = [round(betrag(z), 2) for z in b["zeilen"]]
    if za != zb:
        fehler.append("%s: Zeilenbeträge %r, vorher %r" % (original, zb, za))


def zeilen(liste):
    with open(liste, encoding="utf-8") as f:
        return [z.rstrip("\n").split("\t") for z in f if z.strip()]


def main(argv):
    fehler = []
    if len(argv) == 3 and argv[1] == "uebersicht":
        with open(argv[2], encoding="utf-8") as f:
            for zeile in f:
                if zeile.strip():
                    xml, js, fmt = zeile.rstrip("\n").split("\t")
                    vergleiche_uebersicht(xml, js, fmt, fehler)
    elif len(argv) == 3 and argv[1] == "belege":
        for quelle, ziel in zeilen(argv[2]):
            try:
                with open(quelle, encoding="utf-8") as f:
                    u = json.load(f)
            except ValueError:
                continue
            with open(ziel, "w", encoding="utf-8") as f:
                json.dump(u["beleg"], f, ensure_ascii=False)
    elif len(argv) == 3 and argv[1] == "rundreisen":
        for name, original, neu in zeilen(argv[2]):
            vergleiche_rundreise(name, original, neu, fehler)
    else:
        raise SystemExit(__doc__)
    for f in fehler:
        print(f)
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
