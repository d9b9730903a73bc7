#!/usr/bin/env bash
# The frame through the driver: loading, registration, get-string, dispatch and the last message.
source "$(dirname "$0")/gemeinsam.sh"

leer="$VELK_TMP/leer.pdf"
: >"$leer"

fall "Version" 0 '0.9.6' -- velk_Version
fall "Meldung nach dem Laden leer" 0 '0.9.6\nmeldung:' -- --meldung velk_Version
fall "Meldung selbst" 0 '\nmeldung:' -- --meldung velk_Meldung
fall "unbekannte Id" 3 '<nichts>' -- '#99'
fall "Id 0" 3 '<nichts>' -- '#0'
fall "Id 15 mit Parameter" 3 '<nichts>' -- '#15' x
fall "Id 1 roh" 0 '0.9.6' -- '#1'
fall "leerer Container" 0 'FEHLER:Im Container steht kein PDF\nmeldung:Im Container steht kein PDF' -- \
  --meldung velk_ZUGFeRD_Container "container:$leer" '{kein json'
fall "Lesen leer" 0 'KEINE:Leer\nmeldung:Leer' -- --meldung velk_ERechnung_Lesen $' \n\t '
fall "XML leer" 0 'KEINE:Leer\nmeldung:Leer' -- --meldung velk_ERechnung_XML ''
fall "Lesen fehlt" 0 'FEHLER:Datei nicht gefunden oder nicht lesbar\nmeldung:Datei nicht gefunden oder nicht lesbar' -- \
  --meldung velk_ERechnung_Lesen 'filewin:/C:/gibt/es/nicht.xml'
fall "Lesen relativ" 0 'FEHLER:Datei nicht gefunden oder nicht lesbar' -- velk_ERechnung_XML 'tests/e2e/rahmen.sh'
# A container without a file is read as its text form, here the bare file name.
fall "leerer Container wird Pfad" 0 'FEHLER:Datei nicht gefunden oder nicht lesbar' -- velk_ERechnung_Lesen "container:$leer"

# Containers whose file is only in a ZLIB stream: decompressed, or, when broken, no file at all.
python3 -c 'import zlib,sys; sys.stdout.buffer.write(zlib.compress(b"%PDF-1.4\n% kein echtes PDF\n"))' >"$VELK_TMP/pdf.z"
python3 -c 'import zlib,sys; d=bytearray(zlib.compress(b"%PDF-1.4\n")); d[1]^=1; sys.stdout.buffer.write(d)' >"$VELK_TMP/kaputt.z"
fall "ZLIB kaputt" 0 'FEHLER:Im Container steht kein PDF' -- velk_ZUGFeRD_Container "zlib:$VELK_TMP/kaputt.z" '{}'
fall "ZLIB kaputt wird Pfad" 0 'KEINE:Leer' -- velk_ERechnung_Lesen "zlib:$VELK_TMP/kaputt.z"
fall "ZLIB kaputt wird Pfad (XML)" 0 'KEINE:Leer' -- velk_ERechnung_XML "zlib:$VELK_TMP/kaputt.z"
velk velk_ZUGFeRD_Container "zlib:$VELK_TMP/pdf.z" '{}'
pruefe "ZLIB entpackt: das PDF kommt an" test "$(cat "$VELK_TMP/aus")" != 'FEHLER:Im Container steht kein PDF'
velk velk_ZUGFeRD_Container "pdfstream:$VELK_TMP/pdf.z" '{}'
pruefe "PDF-Strom: kommt an" test "$(cat "$VELK_TMP/aus")" != 'FEHLER:Im Container steht kein PDF'

# An empty optional target path counts as missing.
velk velk_XRechnung '{}'
ohne=$(sed 's/\\/\\\\/g' "$VELK_TMP/aus")
fall "leerer Zielpfad" 0 "$ohne" -- velk_XRechnung '{}' ''
velk velk_ZUGFeRD_Datei 'C:\x.pdf' '{}'
ohne=$(sed 's/\\/\\\\/g' "$VELK_TMP/aus")
fall "leerer dritter Parameter" 0 "$ohne" -- velk_ZUGFeRD_Datei 'C:\x.pdf' '{}' ''

# Parameter texts are cut at their first NUL and read with invalid UTF-8 replaced (maximal
# subparts), shown through a function that echoes its text.
printf '\xc3\x28\x41' >"$VELK_TMP/c3.txt"
printf 'AB\x00CD' >"$VELK_TMP/mitnul.txt"
printf '\xf0\x90\x80\xe0\x80\xafZ' >"$VELK_TMP/teile.txt"
fall "roh: Ersatzzeichen" 0 '{"k":"\xef\xbf\xbd(A"}' -- velk_JSONSetElement '{}' k "raw:$VELK_TMP/c3.txt" string
fall "roh: bis zum NUL" 0 '{"k":"AB"}' -- velk_JSONSetElement '{}' k "raw:$VELK_TMP/mitnul.txt" string
fall "roh: maximale Teilfolgen" 0 '{"k":"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdZ"}' -- \
  velk_JSONSetElement '{}' k "raw:$VELK_TMP/teile.txt" string

# Registration and get-string as the host sees them.
velk --info
pruefe "info: initialisieren" grep -qx 'initialisieren 74' "$VELK_TMP/aus"
pruefe "info: 13 Funktionen" test "$(grep -c $'^[0-9]*\tvelk_' "$VELK_TMP/aus")" = 13
pruefe "info: Reihenfolge" test "$(grep $'^[0-9]*\tvelk_' "$VELK_TMP/aus" | cut -f1 | tr '\n' ' ')" = "1 2 3 4 5 6 11 7 8 10 12 13 14 "
pruefe "info: SetElement" grep -q $'^12\tvelk_JSONSetElement\t4\t-1\t0xff0d\t' "$VELK_TMP/aus"
pruefe "info: Name" grep -qx $'128\tvelk' "$VELK_TMP/aus"
pruefe "info: Optionen" grep -qx $'131\tKWBX1nnYnnn' "$VELK_TMP/aus"
pruefe "info: Beschreibung" grep -q $'^129\t.*0\\.9\\.6' "$VELK_TMP/aus"

# The source PDF of velk_ZUGFeRD_Datei, named by a host path, and why it cannot be read.
fall "Datei: kein Pfad" 0 'FEHLER:Kein PDF angegeben\nmeldung:Kein PDF angegeben' -- --meldung velk_ZUGFeRD_Datei ' ' '{}'
fall "Datei: Ordner fehlt" 0 'FEHLER:Die Datei X:\\gibt\\es\\nicht.pdf konnte nicht gefunden werden. Den Ordner X:\\gibt\\es gibt es nicht.' -- \
  velk_ZUGFeRD_Datei 'filewin:/X:/gibt/es/nicht.pdf' '{}'
if [[ $VELK_HOST == *wine* ]]; then
  # Under wine the folders of this machine are drive Z:.
  ordner="$VELK_TMP/Rechnungen"
  mkdir -p "$ordner"
  printf '%%PDF-1.4\n' >"$ordner/R-17.pdf"
  printf '%%PDF-1.4\n' >"$ordner/Brief.pdf.pdf"
  : >"$ordner/leer.pdf"
  touch -d '2026-01-01 10:00' "$ordner/Brief.pdf.pdf" "$ordner/leer.pdf"
  touch -d '2026-03-01 10:00' "$ordner/R-17.pdf"
  z="Z:${ordner//\//\\}"
  z=${z//\\/\\\\}  # the expected texts read backslash escapes
  # A zero-width space is no white space: it stays in the path and shows in the message, and no
  # name in the folder contains it.
  fall "Datei: unsichtbares Zeichen" 0 "FEHLER:Die Datei $z\\\\R-17[U+200B] konnte nicht gefunden werden. Das neueste PDF im Ordner ist „R-17.pdf“." -- \
    velk_ZUGFeRD_Datei "filewin:/Z:$ordner/R-17"$'\u200b' '{}'
  fall "Datei: Endung doppelt" 0 "FEHLER:Die Datei $z\\\\Brief.pdf konnte nicht gefunden werden. Im Ordner liegt „Brief.pdf.pdf“ (Endung doppelt, im Explorer ausgeblendet)." -- \
    velk_ZUGFeRD_Datei "filewin:/Z:$ordner/Brief.pdf" '{}'
  fall "Datei: ähnlicher Name" 0 "FEHLER:Die Datei $z\\\\r-1 konnte nicht gefunden werden. Im Ordner liegt ähnlich: „R-17.pdf“." -- \
    velk_ZUGFeRD_Datei "filewin:/Z:$ordner/r-1" '{}'
  mkdir -p "$ordner/Leer"
  : >"$ordner/Leer/notiz.txt"
  fall "Datei: kein PDF im Ordner" 0 "FEHLER:Die Datei $z\\\\Leer\\\\R.pdf konnte nicht gefunden werden. Im Ordner liegt kein PDF." -- \
    velk_ZUGFeRD_Datei "filewin:/Z:$ordner/Leer/R.pdf" '{}'
  fall "Datei: leer" 0 "FEHLER:PDF ist leer: $z\\\\leer.pdf" -- velk_ZUGFeRD_Datei "file:/Z:$ordner/leer.pdf" '{}'
  fall "Datei: Ordner" 0 "FEHLER:Die Datei $z konnte nicht gefunden werden. Das ist ein Ordner." -- velk_ZUGFeRD_Datei "Z:$ordner" '{}'
  # A path list: the filewin: line wins when its file exists.
  fall "Lesen: Pfadliste" 0 "KEINE:PDF ohne E-Rechnung" -- \
    velk_ERechnung_XML "image:/Z:/gibt/es/nicht.xml"$'\n'"filewin:/Z:$ordner/R-17.pdf"
fi

# Driver errors.
fall "unbekannte Funktion" 1 '<nichts>' -- velk_Gibtsnicht
fall "fehlende Datei" 1 '<nichts>' -- velk_ERechnung_Lesen @/gibt/es/nicht

# The driver can fail a host call on purpose: the result word of the call shows the internal error.
fall "Hostfehler beim Ergebnis" 0 'FEHLER:Interner Fehler im Plugin\nmeldung:Interner Fehler im Plugin' -- \
  --meldung --fehler FM_Data_SetAsText:1:2 velk_Version
fall "Hostfehler beim Parameter" 0 'FEHLER:Interner Fehler im Plugin' -- --fehler FM_DataVect_AtAsText:1:2 velk_ERechnung_Lesen x

ende
