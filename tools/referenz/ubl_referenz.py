#!/usr/bin/env python3
"""An independent reading of UBL invoices and credit notes with lxml.

For every UBL file given, writes the table of business terms that the plug-in's
UBL reader must produce (the format of tests/unit/test_leser_ubl.cpp's dump):
one line per fact, fields separated by TAB, backslash, TAB, LF and CR escaped,
a missing value written as \\0.

  ubl_referenz.py DATEI...            the tables on stdout, one after another
  ubl_referenz.py --schreibe ZIEL DATEI...   one ZIEL/<name>.tsv per file
  ubl_referenz.py --pruefe ZIEL DATEI...     exit 1 when a committed table differs
"""
import math
import os
import re
import sys

from lxml import etree

# The Unicode White_Space property.
WEISS = set("\t\n\x0b\x0c\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}


def trimme(s):
    a, e = 0, len(s)
    while a < e and s[a] in WEISS:
        a += 1
    while e > a and s[e - 1] in WEISS:
        e -= 1
    return s[a:e]


def lokal(el):
    return etree.QName(el).localname


def kinder(el, name):
    if el is None:
        return []
    return [c for c in el if isinstance(c.tag, str) and lokal(c) == name]


def finde(el, pfad):
    for teil in pfad.split("/"):
        if el is None:
            return None
        k = kinder(el, teil)
        el = k[0] if k else None
    return el


def inhalt(el):
    """All character data directly inside the element, untrimmed."""
    teile = [el.text or ""]
    for c in el:
        teile.append(c.tail or "")
    return "".join(teile)


def text(el, pfad=None):
    if pfad is not None:
        el = finde(el, pfad)
    if el is None:
        return None
    t = trimme(inhalt(el))
    return t or None


def attr(el, pfad, name):
    el = finde(el, pfad) if pfad else el
    if el is None:
        return None
    return el.get(name)


ZAHL = re.compile(r"[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?\Z")


def zahl(t):
    if t is None:
        return None
    t = t.strip(" \t")
    if not ZAHL.match(t):
        return None
    x = float(t)
    return x if math.isfinite(x) else None


B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def b64(t):
    z = [c for c in t if c in B64 or c == "="]
    aus = bytearray()
    i = 0
    while i + 4 <= len(z):
        g = z[i:i + 4]
        n = g.index("=") if "=" in g else 4
        if n < 2:
            return None
        if any(c != "=" for c in g[n:]):
            return None
        wert = 0
        for c in g[:n]:
            wert = wert * 64 + B64.index(c)
        wert <<= 6 * (4 - n)
        drei = wert.to_bytes(3, "big")
        if n < 4:
            aus += drei[:n - 1]
            return bytes(aus)
        aus += drei
        i += 4
    if i != len(z):
        return None
    return bytes(aus)


def fnv(d):
    h = 0xcbf29ce484222325
    for b in d:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


class Leser:
    def __init__(self, wurzel):
        self.f = {}
        self.w = wurzel
        self.gutschrift = lokal(wurzel) == "CreditNote"

    @staticmethod
    def setze(felder, key, wert):
        if wert is None:
            return
        wert = trimme(wert)
        if wert:
            felder[key] = wert

    def adresse(self, el, keys, felder):
        pfade = ["StreetName", "AdditionalStreetName", "AddressLine/Line", "CityName", "PostalZone",
                 "CountrySubentity", "Country/IdentificationCode"]
        for p, k in zip(pfade, keys):
            self.setze(felder, k, text(el, p))

    @staticmethod
    def sepa(id_el):
        return id_el is not None and id_el.get("schemeID") == "SEPA"

    def kennung(self, partei, key):
        for pi in kinder(partei, "PartyIdentification"):
            i = finde(pi, "ID")
            if self.sepa(i):
                continue
            if i is not None:
                self.setze(self.f, key, text(i))
                self.setze(self.f, key + "-1", i.get("schemeID"))
            return

    def glaeubiger(self, partei):
        for pi in kinder(partei, "PartyIdentification"):
            i = finde(pi, "ID")
            if self.sepa(i):
                self.setze(self.f, "BT-90", text(i))

    def partei(self, p, name, handel, kenn, reg, ust, steuer, form, ea, adr, kontakt):
        f = self.f
        self.setze(f, name, text(p, "PartyLegalEntity/RegistrationName"))
        self.setze(f, handel, text(p, "PartyName/Name"))
        self.kennung(p, kenn)
        self.setze(f, reg, text(p, "PartyLegalEntity/CompanyID"))
        self.setze(f, reg + "-1", attr(p, "PartyLegalEntity/CompanyID", "schemeID"))
        for pts in kinder(p, "PartyTaxScheme"):
            if text(pts, "TaxScheme/ID") == "VAT":
                self.setze(f, ust, text(pts, "CompanyID"))
            elif steuer:
                self.setze(f, steuer, text(pts, "CompanyID"))
        if form:
            self.setze(f, form, text(p, "PartyLegalEntity/CompanyLegalForm"))
        e = finde(p, "EndpointID")
        if e is not None:
            self.setze(f, ea, text(e))
            self.setze(f, ea + "-S", e.get("schemeID"))
        a = finde(p, "PostalAddress")
        if a is not None:
            self.adresse(a, adr, f)
        for pf, k in zip(["Contact/Name", "Contact/Telephone", "Contact/ElectronicMail"], kontakt):
            self.setze(f, k, text(p, pf))

    @staticmethod
    def zuab(el):
        return {
            "zuschlag": text(el, "ChargeIndicator") == "true",
            "betrag": zahl(text(el, "Amount")),
            "basis": zahl(text(el, "BaseAmount")),
            "prozent": zahl(text(el, "MultiplierFactorNumeric")),
            "kategorie": text(el, "TaxCategory/ID"),
            "satz": zahl(text(el, "TaxCategory/Percent")),
            "grund": text(el, "AllowanceChargeReason"),
            "grundCode": text(el, "AllowanceChargeReasonCode"),
        }

    def lies(self):
        w, f = self.w, self.f
        s = self.setze
        r = {"notizen": [], "kennungen": [], "zuab": [], "steuern": [], "anhaenge": [], "pos": []}
        for k, p in [("BT-1", "ID"), ("BT-2", "IssueDate"),
                     ("BT-3", "CreditNoteTypeCode" if self.gutschrift else "InvoiceTypeCode"),
                     ("BT-5", "DocumentCurrencyCode"), ("BT-6", "TaxCurrencyCode"),
                     ("BT-7", "TaxPointDate"), ("BT-8", "InvoicePeriod/DescriptionCode")]:
            s(f, k, text(w, p))
        s(f, "BT-9", text(w, "DueDate") or text(w, "PaymentMeans/PaymentDueDate"))
        for k, p in [("BT-10", "BuyerReference"), ("BT-11", "ProjectReference/ID"),
                     ("BT-12", "ContractDocumentReference/ID"), ("BT-13", "OrderReference/ID"),
                     ("BT-14", "OrderReference/SalesOrderID"), ("BT-15", "ReceiptDocumentReference/ID"),
                     ("BT-16", "DespatchDocumentReference/ID"), ("BT-17", "OriginatorDocumentReference/ID"),
                     ("BT-19", "AccountingCost")]:
            s(f, k, text(w, p))
        terms = [t for t in (text(pt, "Note") for pt in kinder(w, "PaymentTerms")) if t]
        if terms:
            s(f, "BT-20", "\n".join(terms))
        for k, p in [("BT-23", "ProfileID"), ("BT-24", "CustomizationID"),
                     ("BT-25", "BillingReference/InvoiceDocumentReference/ID"),
                     ("BT-26", "BillingReference/InvoiceDocumentReference/IssueDate")]:
            s(f, k, text(w, p))
        for n in kinder(w, "Note"):
            t = text(n)
            if not t:
                continue
            m = re.match(r"#([A-Z]{3})#", t)
            if len(t) > 5 and m:
                r["notizen"].append((m.group(1), trimme(t[5:])))
            else:
                r["notizen"].append((None, t))

        v = finde(w, "AccountingSupplierParty/Party")
        if v is not None:
            self.partei(v, "BT-27", "BT-28", "BT-29", "BT-30", "BT-31", "BT-32", "BT-33", "BT-34",
                        ["BT-35", "BT-36", "BT-162", "BT-37", "BT-38", "BT-39", "BT-40"],
                        ["BT-41", "BT-42", "BT-43"])
            kand = []
            for pi in kinder(v, "PartyIdentification"):
                i = finde(pi, "ID")
                if i is None or self.sepa(i) or not text(i):
                    continue
                kand.append((inhalt(i), i.get("schemeID")))
            r["kennungen"] = kand[1:]
            self.glaeubiger(v)
        k = finde(w, "AccountingCustomerParty/Party")
        if k is not None:
            self.partei(k, "BT-44", "BT-45", "BT-46", "BT-47", "BT-48", None, None, "BT-49",
                        ["BT-50", "BT-51", "BT-163", "BT-52", "BT-53", "BT-54", "BT-55"],
                        ["BT-56", "BT-57", "BT-58"])
        pp = finde(w, "PayeeParty")
        if pp is not None:
            s(f, "BT-59", text(pp, "PartyName/Name"))
            self.kennung(pp, "BT-60")
            self.glaeubiger(pp)
            s(f, "BT-61", text(pp, "PartyLegalEntity/CompanyID"))
            s(f, "BT-61-1", attr(pp, "PartyLegalEntity/CompanyID", "schemeID"))
        tr = finde(w, "TaxRepresentativeParty")
        if tr is not None:
            s(f, "BT-62", text(tr, "PartyName/Name"))
            s(f, "BT-63", text(tr, "PartyTaxScheme/CompanyID"))
            a = finde(tr, "PostalAddress")
            if a is not None:
                self.adresse(a, ["BT-64", "BT-65", "BT-164", "BT-66", "BT-67", "BT-68", "BT-69"], f)
        d = finde(w, "Delivery")
        if d is not None:
            s(f, "BT-70", text(d, "DeliveryParty/PartyName/Name"))
            s(f, "BT-71", text(d, "DeliveryLocation/ID"))
            s(f, "BT-71-1", attr(d, "DeliveryLocation/ID", "schemeID"))
            s(f, "BT-72", text(d, "ActualDeliveryDate"))
            a = finde(d, "DeliveryLocation/Address")
            if a is not None:
                self.adresse(a, ["BT-75", "BT-76", "BT-165", "BT-77", "BT-78", "BT-79", "BT-80"], f)
        s(f, "BT-73", text(w, "InvoicePeriod/StartDate"))
        s(f, "BT-74", text(w, "InvoicePeriod/EndDate"))
        pm = finde(w, "PaymentMeans")
        if pm is not None:
            s(f, "BT-81", text(pm, "PaymentMeansCode"))
            s(f, "BT-82", attr(pm, "PaymentMeansCode", "name"))
            for key, p in [("BT-83", "PaymentID"), ("BT-84", "PayeeFinancialAccount/ID"),
                           ("BT-85", "PayeeFinancialAccount/Name"),
                           ("BT-86", "PayeeFinancialAccount/FinancialInstitutionBranch/ID"),
                           ("BT-87", "CardAccount/PrimaryAccountNumberID"), ("BT-88", "CardAccount/HolderName"),
                           ("BT-89", "PaymentMandate/ID"), ("BT-91", "PaymentMandate/PayerFinancialAccount/ID")]:
                s(f, key, text(pm, p))
        r["zuab"] = [self.zuab(e) for e in kinder(w, "AllowanceCharge")]
        lmt = finde(w, "LegalMonetaryTotal")
        if lmt is not None:
            for key, p in [("BT-106", "LineExtensionAmount"), ("BT-107", "AllowanceTotalAmount"),
                           ("BT-108", "ChargeTotalAmount"), ("BT-109", "TaxExclusiveAmount"),
                           ("BT-112", "TaxInclusiveAmount"), ("BT-113", "PrepaidAmount"),
                           ("BT-114", "PayableRoundingAmount"), ("BT-115", "PayableAmount")]:
                s(f, key, text(lmt, p))
        waehrung = f.get("BT-5")
        for tt in kinder(w, "TaxTotal"):
            t = finde(tt, "TaxAmount")
            c = t.get("currencyID") if t is not None else None
            subs = kinder(tt, "TaxSubtotal")
            if c == waehrung or ("BT-110" not in f and subs):
                s(f, "BT-110", text(t))
                r["steuern"] = [{
                    "kategorie": text(ts, "TaxCategory/ID"),
                    "satz": zahl(text(ts, "TaxCategory/Percent")),
                    "basis": zahl(text(ts, "TaxableAmount")),
                    "betrag": zahl(text(ts, "TaxAmount")),
                    "grund": text(ts, "TaxCategory/TaxExemptionReason"),
                    "grundCode": text(ts, "TaxCategory/TaxExemptionReasonCode"),
                } for ts in subs]
            else:
                s(f, "BT-111", text(t))
        for ref in kinder(w, "AdditionalDocumentReference"):
            if text(ref, "DocumentTypeCode") == "130":
                s(f, "BT-18", text(ref, "ID"))
                s(f, "BT-18-1", attr(ref, "ID", "schemeID"))
                continue
            b = finde(ref, "Attachment/EmbeddedDocumentBinaryObject")
            r["anhaenge"].append({
                "kennung": text(ref, "ID"),
                "beschreibung": text(ref, "DocumentDescription"),
                "url": text(ref, "Attachment/ExternalReference/URI"),
                "mime": b.get("mimeCode") if b is not None else None,
                "dateiname": b.get("filename") if b is not None else None,
                "daten": b64(inhalt(b)) if b is not None else None,
            })
        for z in kinder(w, "CreditNoteLine" if self.gutschrift else "InvoiceLine"):
            r["pos"].append(self.position(z))
        r["felder"] = f
        return r

    def position(self, z):
        f = {}
        s = self.setze
        s(f, "BT-126", text(z, "ID"))
        notes = [t for t in (text(n) for n in kinder(z, "Note")) if t]
        if notes:
            s(f, "BT-127", "\n".join(notes))
        s(f, "BT-128", text(z, "DocumentReference/ID"))
        s(f, "BT-128-1", attr(z, "DocumentReference/ID", "schemeID"))
        q = finde(z, "CreditedQuantity" if self.gutschrift else "InvoicedQuantity")
        s(f, "BT-129", text(q))
        s(f, "BT-130", q.get("unitCode") if q is not None else None)
        for key, p in [("BT-131", "LineExtensionAmount"), ("BT-132", "OrderLineReference/LineID"),
                       ("BT-133", "AccountingCost"), ("BT-134", "InvoicePeriod/StartDate"),
                       ("BT-135", "InvoicePeriod/EndDate"), ("BT-146", "Price/PriceAmount"),
                       ("BT-147", "Price/AllowanceCharge/Amount"), ("BT-148", "Price/AllowanceCharge/BaseAmount"),
                       ("BT-149", "Price/BaseQuantity"), ("BT-151", "Item/ClassifiedTaxCategory/ID"),
                       ("BT-152", "Item/ClassifiedTaxCategory/Percent"), ("BT-153", "Item/Name"),
                       ("BT-154", "Item/Description"), ("BT-155", "Item/SellersItemIdentification/ID"),
                       ("BT-156", "Item/BuyersItemIdentification/ID"),
                       ("BT-157", "Item/StandardItemIdentification/ID"),
                       ("BT-159", "Item/OriginCountry/IdentificationCode")]:
            s(f, key, text(z, p))
        s(f, "BT-150", attr(z, "Price/BaseQuantity", "unitCode"))
        s(f, "BT-157-1", attr(z, "Item/StandardItemIdentification/ID", "schemeID"))
        item = finde(z, "Item")
        klass, merk = [], []
        if item is not None:
            codes = [finde(cc, "ItemClassificationCode") for cc in kinder(item, "CommodityClassification")]
            codes = [c for c in codes if c is not None]
            texte = [t for t in (text(c) for c in codes) if t]
            if texte:
                s(f, "BT-158", ", ".join(texte))
            s(f, "BT-158-1", attr(item, "CommodityClassification/ItemClassificationCode", "listID"))
            klass = [(inhalt(c), c.get("listID"), c.get("listVersionID")) for c in codes if trimme(inhalt(c))]
            if not (len(klass) >= 2 or (len(klass) == 1 and klass[0][2] is not None)):
                klass = []
            merk = [(text(m, "Name") or "", text(m, "Value") or "") for m in kinder(item, "AdditionalItemProperty")]
        return {"felder": f, "zuab": [self.zuab(e) for e in kinder(z, "AllowanceCharge")],
                "klass": klass, "merk": merk}


def esc(v):
    if v is None:
        return "\\0"
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, float):
        return "%.10g" % v
    return v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def zeile(*teile):
    return "\t".join(esc(t) if not isinstance(t, int) or isinstance(t, bool) else str(t) for t in teile)


ZUAB = ["zuschlag", "betrag", "basis", "prozent", "kategorie", "satz", "grund", "grundCode"]
STEUER = ["kategorie", "satz", "basis", "betrag", "grund", "grundCode"]


def tabelle(pfad):
    baum = etree.parse(pfad, etree.XMLParser(resolve_entities=False, huge_tree=True))
    r = Leser(baum.getroot()).lies()
    aus = ["syntax\tubl"]
    for k in sorted(r["felder"], key=lambda x: x.encode()):
        aus.append(zeile("feld", k, r["felder"][k]))
    for i, (c, t) in enumerate(r["notizen"]):
        aus.append(zeile("notiz", i, c, t))
    for w, sch in r["kennungen"]:
        aus.append(zeile("kennung", w, sch))
    for i, z in enumerate(r["zuab"]):
        aus.append(zeile("zuab", i, *[z[k] for k in ZUAB]))
    for i, st in enumerate(r["steuern"]):
        aus.append(zeile("steuer", i, *[st[k] for k in STEUER]))
    for i, a in enumerate(r["anhaenge"]):
        d = a["daten"]
        aus.append(zeile("anhang", i, a["kennung"], a["beschreibung"], a["url"], a["mime"], a["dateiname"],
                         None if d is None else "%d:%s" % (len(d), fnv(d))))
    for i, p in enumerate(r["pos"]):
        aus.append(zeile("pos", i))
        for k in sorted(p["felder"], key=lambda x: x.encode()):
            aus.append(zeile("pfeld", i, k, p["felder"][k]))
        for j, z in enumerate(p["zuab"]):
            aus.append(zeile("pzuab", i, j, *[z[k] for k in ZUAB]))
        for c, sch, ver in p["klass"]:
            aus.append(zeile("klass", i, c, sch, ver))
        for n, wt in p["merk"]:
            aus.append(zeile("merkmal", i, n, wt))
    return "\n".join(aus) + "\n"


def name(pfad):
    return os.path.splitext(os.path.basename(pfad))[0] + ".tsv"


def main(argv):
    if argv and argv[0] in ("--schreibe", "--pruefe"):
        modus, ziel, dateien = argv[0], argv[1], argv[2:]
        fehler = 0
        for d in dateien:
            t = tabelle(d)
            z = os.path.join(ziel, name(d))
            if modus == "--schreibe":
                with open(z, "w", encoding="utf-8", newline="\n") as h:
                    h.write(t)
            else:
                try:
                    with open(z, encoding="utf-8", newline="") as h:
                        alt = h.read()
                except OSError:
                    alt = None
                if alt != t:
                    print("abweichend: " + z)
                    fehler += 1
        print("%d Tabellen, %d abweichend" % (len(dateien), fehler))
        return 1 if fehler else 0
    for d in argv:
        sys.stdout.write(tabelle(d))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
