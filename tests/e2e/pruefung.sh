#!/usr/bin/env bash
# velk_IBAN and velk_UStId through the driver: "1" or the reason, and the last message stays as it was.
source "$(dirname "$0")/gemeinsam.sh"

fall "IBAN gültig" 0 '1' -- velk_IBAN 'DE02 1203 0000 0000 2020 51'
fall "IBAN klein ohne Lücken" 0 '1' -- velk_IBAN 'gb29nwbk60161331926819'
fall "IBAN leer" 0 '1' -- velk_IBAN ''
fall "IBAN Leerraum" 0 '1' -- velk_IBAN $' \t\n '
fall "IBAN Bindestrich" 0 'IBAN: unerlaubte Zeichen (erlaubt: Buchstaben und Ziffern)' -- \
  velk_IBAN 'DE02-1203-0000-0000-2020-51'
fall "IBAN Anfang" 0 'IBAN: muss mit Ländercode und zwei Prüfziffern beginnen (z. B. DE12…)' -- velk_IBAN '12DE'
fall "IBAN DE 21 Zeichen" 0 'IBAN: für DE müssen es 22 Zeichen sein, es sind 21' -- velk_IBAN 'DE02 1203 0000 0000 2020 5'
fall "IBAN fremdes Land 14" 0 'IBAN: muss 15 bis 34 Zeichen haben, es sind 14' -- velk_IBAN 'XK05 1212 0123 45'
fall "IBAN Prüfziffer" 0 'IBAN: Prüfziffer falsch (Tippfehler?)' -- velk_IBAN 'DE02 1203 0000 0000 2020 52'
fall "IBAN über die Id" 0 '1' -- '#7' 'NO93 8601 1117 947'

fall "UStId gültig" 0 '1' -- velk_UStId 'DE136695976'
fall "UStId leer" 0 '1' -- velk_UStId ''
fall "UStId Schweiz mit Punkten" 0 '1' -- velk_UStId 'CHE-123.456.789 MWST'
fall "UStId GR" 0 'USt-IdNr.: für Griechenland lautet der Ländercode EL, nicht GR' -- velk_UStId 'GR123456789'
fall "UStId unbekanntes Land" 0 'USt-IdNr.: Ländercode „XX“ unbekannt' -- velk_UStId 'XX123456789'
fall "UStId DE acht Ziffern" 0 'USt-IdNr.: passt nicht zum Aufbau für DE' -- velk_UStId 'DE13669597'
fall "UStId DE Prüfziffer" 0 'USt-IdNr.: Prüfziffer falsch (Tippfehler?)' -- velk_UStId 'de 136 695 975'
fall "UStId Anfang" 0 'USt-IdNr.: muss mit dem Ländercode beginnen (z. B. DE…)' -- '#8' '123456789'

# The parameter ends at its first NUL; invalid UTF-8 arrives as U+FFFD, which is no IBAN character.
printf 'DE02120300000000202051\0kein Teil mehr' >"$VELK_TMP/nul"
fall "IBAN bis NUL" 0 '1' -- velk_IBAN "raw:$VELK_TMP/nul"
printf 'DE136695976\0X' >"$VELK_TMP/nul2"
fall "UStId bis NUL" 0 '1' -- velk_UStId "raw:$VELK_TMP/nul2"
printf 'DE02 1203 0000 0000 2020 5\xff' >"$VELK_TMP/kaputt"
fall "IBAN ungültiges UTF-8" 0 'IBAN: unerlaubte Zeichen (erlaubt: Buchstaben und Ziffern)' -- velk_IBAN "raw:$VELK_TMP/kaputt"
printf '\xc3\x84T U12345678' >"$VELK_TMP/umlaut"
fall "UStId Umlaut im Land" 0 'USt-IdNr.: muss mit dem Ländercode beginnen (z. B. DE…)' -- velk_UStId "raw:$VELK_TMP/umlaut"

# The checks leave the last message alone, whether they find something or not.
fall "Meldung nach IBAN" 0 'IBAN: muss mit Ländercode und zwei Prüfziffern beginnen (z. B. DE12…)\nmeldung:' -- \
  --meldung velk_IBAN x
fall "Meldung nach UStId" 0 '1\nmeldung:' -- --meldung velk_UStId 'ATU12345678'

ende
