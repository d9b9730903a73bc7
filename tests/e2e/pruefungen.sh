#!/usr/bin/env bash
# The checks of a creation through the driver: the totals, then completeness with the EN 16931 rules, then
# fields and code lists; velk_XRechnung adds the German rules. Each answers "FEHLER:" with its findings
# joined by "; ", and the same text becomes the last message.
source "$(dirname "$0")/gemeinsam.sh"

VORLAGE=tests/daten/regeln/rechnung.json

# beleg NAME SED-SCRIPT: a copy of the fixture with the change, as $VELK_TMP/NAME.json.
beleg() {
  sed "$2" "$VORLAGE" >"$VELK_TMP/$1.json"
  cmp -s "$VORLAGE" "$VELK_TMP/$1.json" && printf 'Vorlage unverändert für %s\n' "$1" && VELK_FEHLER=$((VELK_FEHLER + 1))
  return 0
}

velk velk_ZUGFeRD_XML "@$VORLAGE"
pruefe "Vorlage ergibt XML" test "$(head -c 5 "$VELK_TMP/aus")" = '<?xml'
velk velk_XRechnung "@$VORLAGE"
pruefe "Vorlage ergibt XRechnung" test "$(head -c 5 "$VELK_TMP/aus")" = '<?xml'

beleg summe 's/"steuer": 22.5,/"steuer": 22.52,/; s/"brutto": 172.5,/"brutto": 172.52,/; s/"name": "Muster GmbH"/"name": ""/'
fall "Summen vor allem anderen" 0 'FEHLER:Summen: Steuer: FileMaker 22,52, berechnet 22,50\nmeldung:Summen: Steuer: FileMaker 22,52, berechnet 22,50' -- \
  --meldung velk_ZUGFeRD_XML "@$VELK_TMP/summe.json"

beleg ausgleich 's/"steuer": 22.5,/"steuer": 22.51,/; s/"brutto": 172.5,/"brutto": 172.51,/; s/"basis": 100, "steuer": 19}/"basis": 100, "steuer": 19.01}/'
velk velk_ZUGFeRD_XML "@$VELK_TMP/ausgleich.json"
pruefe "ein Cent Steuer wird übernommen" grep -q '<ram:TaxTotalAmount currencyID="EUR">22.51</ram:TaxTotalAmount>' "$VELK_TMP/aus"

beleg pflicht 's/"name": "Muster GmbH"/"name": ""/; s/"waehrung": "EUR"/"waehrung": "EUR", "zahlungsart": "59", "steuerwaehrung": "USD"/; s/"zahlungsart": "ueberweisung",//'
fall "Vollständigkeit und Regeln zusammen" 0 'FEHLER:Pflichtangaben fehlen: Meine Firma: Firmenname; Steuer in Steuerwährung (BT-111) fehlt zur Steuerwährung (BR-53); Mandatsreferenz (BT-89) fehlt bei Lastschrift; IBAN des Käufers (BT-91) fehlt bei Lastschrift' -- \
  velk_ZUGFeRD_XML "@$VELK_TMP/pflicht.json"

beleg angaben 's/DE89370400440532013000/DE89370400440532013001/; s/"ueberweisung"/"71"/'
fall "Felder und Codes zuletzt" 0 'FEHLER:Angaben fehlerhaft: IBAN des Verkäufers (BT-84): Prüfziffer falsch (Tippfehler?); Zahlungsart (BT-81): Code 71 gibt es nicht (UNTDID 4461)\nmeldung:Angaben fehlerhaft: IBAN des Verkäufers (BT-84): Prüfziffer falsch (Tippfehler?); Zahlungsart (BT-81): Code 71 gibt es nicht (UNTDID 4461)' -- \
  --meldung velk_ZUGFeRD_XML "@$VELK_TMP/angaben.json"

beleg xrechnung 's/"telefon": "030 1234567"/"telefon": "+4 9"/; s/"kaeuferreferenz": "04011000-12345-67"/"kaeuferreferenz": ""/; s/"kundennummer": "K-1",//'
fall "XRechnung prüft zusätzlich" 0 'FEHLER:Pflichtangaben fehlen: XRechnung: Leitweg-ID bzw. Käuferreferenz (BT-10, BR-DE-15); XRechnung: Telefon des Verkäufers mit mindestens drei Ziffern (BT-42, BR-DE-27)' -- \
  velk_XRechnung "@$VELK_TMP/xrechnung.json"
velk velk_ZUGFeRD_XML "@$VELK_TMP/xrechnung.json"
pruefe "EN 16931 ohne die deutschen Regeln" test "$(head -c 5 "$VELK_TMP/aus")" = '<?xml'

beleg nachlass 's/"waehrung": "EUR"/"waehrung": "EUR", "nachlaesse": [{"betrag": 10, "grund": "Pauschal"}]/; s/"netto": 150,/"netto": 140,/; s/"steuer": 22.5,/"steuer": 21,/; s/"brutto": 172.5,/"brutto": 161,/'
velk velk_ZUGFeRD_XML "@$VELK_TMP/nachlass.json"
anteile=$(grep -o '<ram:ActualAmount>[0-9.]*</ram:ActualAmount>' "$VELK_TMP/aus" | tr -d '\n')
pruefe "Nachlass ohne Satz nach Anteilen verteilt" test "$anteile" = '<ram:ActualAmount>6.67</ram:ActualAmount><ram:ActualAmount>3.33</ram:ActualAmount>'

ende
