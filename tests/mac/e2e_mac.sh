#!/usr/bin/env bash
# The macOS form (library velk) end to end through the driver: its identity and the Apple build's
# bundle, host paths in the host's macOS notation on real files, every diagnostic of reading the
# source PDF, the result written at a "filemac:" target, the system's sRGB profile in the hybrid and
# the failure without one, an incoming invoice read by path, and the message-text table.
source "$(dirname "$0")/../e2e/gemeinsam.sh"
: "${VELK_BUILD:?VELK_BUILD names the build folder}"

# GNUstep knows no volume names: its stand-in takes the startup volume from here.
export VELK_ERSATZ_STARTVOLUME="Macintosh HD"
# Nor has it the system's sRGB profile: its stand-in reads the file named here (Debian's, set by ctest).
: "${VELK_ERSATZ_SRGB:?VELK_ERSATZ_SRGB names the sRGB profile of the test run}"
export VELK_ERSATZ_SRGB
profil=$VELK_ERSATZ_SRGB
mac="filemac:/Macintosh HD"
json=tests/daten/cii/rechnung.json
pdf=tests/daten/pdf/qpdf.pdf
# The folders of these cases are open to all, so the privacy case can run as another user.
chmod 755 "$VELK_TMP"
ordner="$VELK_TMP/Rechnungen 2026"
mkdir -p "$ordner"

# ---- identity ----
velk --info
pruefe "info: 13 Funktionen mit 0xff0b" test "$(grep -c $'^[0-9]*\tvelk_[^\t]*\t[^\t]*\t[^\t]*\t0xff0b\t' "$VELK_TMP/aus")" = 13
pruefe "info: kein 0xff0d" test "$(grep -c 0xff0d "$VELK_TMP/aus")" = 0
pruefe "info: Name" grep -qx $'128\tvelk' "$VELK_TMP/aus"
pruefe "nur FMExternCallProc exportiert" \
  test "$(nm -D --defined-only "$VELK_BUILD/velk.so" | awk '$2 ~ /^[TDB]$/ {print $3}')" = FMExternCallProc
# The bundle's Info.plist as the Mac build writes it (same template and values): the version is the
# one velk_Version answers.
velk velk_Version
pruefe "Info.plist: Bündel velk mit der Version des Plugins" python3 -c '
import plistlib, sys
p = plistlib.load(open(sys.argv[1], "rb"))
erwartet = {"CFBundleExecutable": "velk", "CFBundleName": "velk", "CFBundlePackageType": "BNDL",
            "CFBundleIdentifier": "de.velkora.velk", "CFBundleVersion": sys.argv[2], "CFBundleShortVersionString": sys.argv[2]}
falsch = {k: p.get(k) for k, v in erwartet.items() if p.get(k) != v}
assert not falsch and all("${" not in str(v) for v in p.values()), falsch' "$VELK_BUILD/Info.plist" "$(cat "$VELK_TMP/aus")"

# The Apple branch of the build, generated as for a Mac (not compiled: there is no SDK here, the
# frameworks are empty folders): a universal loadable bundle for macOS 13.3 with the one export,
# Foundation, CoreGraphics and the host's framework, no GNUstep or ICU, the Foundation layer without
# ARC, and the Info.plist CMake writes into the bundle is the one checked above.
attrappe="$VELK_TMP/attrappe"
mkdir -p "$attrappe"/{FMWrapper,Foundation,CoreGraphics}.framework
cmake -S . -B "$VELK_TMP/apple" -DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_OSX_SYSROOT="$attrappe" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_OBJCXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_WORKS=1 -DCMAKE_CXX_COMPILER_WORKS=1 -DCMAKE_OBJCXX_COMPILER_WORKS=1 \
  -DCMAKE_INSTALL_NAME_TOOL=/bin/true -DVELK_FMWRAPPER_FRAMEWORK="$attrappe/FMWrapper.framework" \
  -DVELK_FOUNDATION="$attrappe/Foundation.framework" -DVELK_COREGRAPHICS="$attrappe/CoreGraphics.framework" \
  >"$VELK_TMP/apple.log" 2>&1
pruefe "Apple: Konfiguration" grep -q 'Build files have been written' "$VELK_TMP/apple.log"
binden=$(cat "$VELK_TMP/apple/macos/CMakeFiles/velk.dir/link.txt" 2>/dev/null)
for teil in " -bundle " "-arch x86_64 -arch arm64" "-mmacosx-version-min=13.3" \
  "-Wl,-exported_symbols_list,$PWD/macos/exporte.exp" "-o ../velk.fmplugin/Contents/MacOS/velk " \
  "-framework -Xlinker FMWrapper" "-framework -Xlinker Foundation" "-framework -Xlinker CoreGraphics"; do
  pruefe "Apple: gebunden mit $teil" grep -qF -- "$teil" <<<"$binden"
done
pruefe "Apple: weder GNUstep noch ICU noch der Ersatz-Host" \
  test -z "$(grep -iE 'gnustep|icu|FMWrapper\.so|-lobjc' <<<"$binden")"
pruefe "Apple: mac_foundation.mm ohne ARC" \
  grep -qE 'clang\+\+ .*-fno-objc-arc .*-c [^ ]*/macos/mac_foundation\.mm$' "$VELK_TMP/apple/macos/CMakeFiles/velk.dir/build.make"
pruefe "Apple: exportiert nur FMExternCallProc" test "$(cat macos/exporte.exp)" = _FMExternCallProc
pruefe "Apple: Info.plist im Bündel wie geprüft" cmp -s "$VELK_TMP/apple/velk.fmplugin/Contents/Info.plist" "$VELK_BUILD/Info.plist"

# ---- a creation from path to path ----
velk velk_ZUGFeRD_XML "@$json"
cp "$VELK_TMP/aus" "$VELK_TMP/erwartet.xml"
truncate -s -1 "$VELK_TMP/erwartet.xml"
cp "$pdf" "$ordner/Rechnung.pdf"
fall "Datei: filemac nach filemac" 0 "OK:$ordner/Ziel.pdf" -- \
  velk_ZUGFeRD_Datei "$mac$ordner/Rechnung.pdf" "@$json" "FILEMAC:/Macintosh HD$ordner/Ziel.pdf"
pdfdetach -save 1 -o "$VELK_TMP/fx.xml" "$ordner/Ziel.pdf" >/dev/null 2>&1
pruefe "Datei: eingebettete XML" cmp -s "$VELK_TMP/fx.xml" "$VELK_TMP/erwartet.xml"
pruefe "Datei: Quelle unverändert" cmp -s "$pdf" "$ordner/Rechnung.pdf"
pruefe "Datei: keine Zwischendatei" test "$(ls -A "$ordner" | wc -l)" = 2
# A path on this machine is taken as it is; without a target the source is replaced.
fall "Datei: POSIX-Pfad ersetzt die Quelle" 0 "OK:$ordner/Rechnung.pdf" -- \
  velk_ZUGFeRD_Datei "$ordner/Rechnung.pdf" "@$json" " "
pdfdetach -save 1 -o "$VELK_TMP/fx2.xml" "$ordner/Rechnung.pdf" >/dev/null 2>&1
pruefe "Datei: Quelle ersetzt" cmp -s "$VELK_TMP/fx2.xml" "$VELK_TMP/erwartet.xml"
fall "XRechnung an filemac-Ziel" 0 "OK:$ordner/x.xml" -- velk_XRechnung "@$json" "$mac$ordner/x.xml"
velk velk_XRechnung "@$json"
pruefe "XRechnung: Datei wie Text" cmp -s <(head -c -1 "$VELK_TMP/aus") "$ordner/x.xml"

# ---- every diagnostic of reading the source PDF ----
nf="konnte nicht gefunden werden."
diagnose() {
  local name=$1 pfad=$2 text=$3
  fall "$name" 0 "FEHLER:$text\nmeldung:$text" -- --meldung velk_ZUGFeRD_Datei "$pfad" "@$json"
}
diagnose "Ordner" "$mac$ordner" "Die Datei $ordner $nf Das ist ein Ordner."
diagnose "Ordner fehlt" "$mac$VELK_TMP/fehlt/R.pdf" "Die Datei $VELK_TMP/fehlt/R.pdf $nf Den Ordner $VELK_TMP/fehlt gibt es nicht."
mkdir "$VELK_TMP/doppelt" && cp "$pdf" "$VELK_TMP/doppelt/Angebot.pdf.pdf"
diagnose "Endung doppelt" "$mac$VELK_TMP/doppelt/Angebot.pdf" \
  "Die Datei $VELK_TMP/doppelt/Angebot.pdf $nf Im Ordner liegt „Angebot.pdf.pdf“ (Endung doppelt, im Finder ausgeblendet)."
mkdir "$VELK_TMP/aehnlich" && touch "$VELK_TMP/aehnlich/"{R-17a.pdf,r-17.txt,R-17b.pdf,R-170.pdf,anderes.pdf}
diagnose "ähnliche Namen" "$mac$VELK_TMP/aehnlich/R-17.pdf" \
  "Die Datei $VELK_TMP/aehnlich/R-17.pdf $nf Im Ordner liegt ähnlich: „R-170.pdf“, „R-17a.pdf“, „R-17b.pdf“."
mkdir "$VELK_TMP/neu" && touch -d '2025-01-01' "$VELK_TMP/neu/alt.pdf" && touch -d '2026-01-01' "$VELK_TMP/neu/jung.pdf"
touch -d '2024-01-01' "$VELK_TMP/neu/uralt.pdf"
diagnose "neuestes PDF" "$mac$VELK_TMP/neu/Rechnung.pdf" "Die Datei $VELK_TMP/neu/Rechnung.pdf $nf Das neueste PDF im Ordner ist „jung.pdf“."
mkdir "$VELK_TMP/ohne" && touch "$VELK_TMP/ohne/notiz.txt"
diagnose "kein PDF" "$mac$VELK_TMP/ohne/Rechnung.pdf" "Die Datei $VELK_TMP/ohne/Rechnung.pdf $nf Im Ordner liegt kein PDF."
: >"$ordner/leer.pdf"
diagnose "leer" "$mac$ordner/leer.pdf" "PDF ist leer: $ordner/leer.pdf"
diagnose "unsichtbares Zeichen" "$mac$VELK_TMP/ohne/Rech"$'\u200b'"nung.pdf" \
  "Die Datei $VELK_TMP/ohne/Rech[U+200B]nung.pdf $nf Im Ordner liegt kein PDF."
# Only regular files are read: a FIFO nobody writes to answers at once.
mkfifo "$ordner/fifo.pdf"
diagnose "FIFO" "$mac$ordner/fifo.pdf" "PDF nicht lesbar: $ordner/fifo.pdf (keine reguläre Datei)"
fall "FIFO beim Lesen" 0 'FEHLER:Datei nicht gefunden oder nicht lesbar' -- velk_ERechnung_Lesen "$mac$ordner/fifo.pdf"
rm -f "$ordner/fifo.pdf"

# Folders macOS withholds: as root every folder is readable, so another user runs those cases.
hinweis=" – macOS gibt FileMaker diesen Ordner nicht frei. Systemeinstellungen > Datenschutz & Sicherheit > Dateien und Ordner > FileMaker Pro (bzw. Festplattenvollzugriff), danach FileMaker neu starten."
mkdir "$VELK_TMP/privat" && cp "$pdf" "$VELK_TMP/privat/R.pdf" && chmod 700 "$VELK_TMP/privat"
cp "$pdf" "$ordner/gesperrt.pdf" && chmod 000 "$ordner/gesperrt.pdf"
cp "$json" "$VELK_TMP/r.json" && chmod 644 "$VELK_TMP/r.json"
# The other user may not reach the build folder: the driver and the libraries run from a copy.
mkdir "$VELK_TMP/bin"
cp "$VELK_BUILD/velk-host" "$VELK_BUILD/velk.so" "$VELK_BUILD/FMWrapper.so" "$VELK_TMP/bin/"
chmod -R a+rX "$VELK_TMP/bin"
if [ "$(id -u)" = 0 ]; then
  anderer=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent)
else
  anderer=(env)
fi
anderer+=(LD_LIBRARY_PATH="$VELK_TMP/bin" "$VELK_TMP/bin/velk-host" --plugin "$VELK_TMP/bin/velk.so")
privat() {
  local name=$1 pfad=$2
  VELK_FAELLE=$((VELK_FAELLE + 1))
  local ist
  ist=$(cd / && "${anderer[@]}" velk_ZUGFeRD_Datei "$mac$pfad" "@$VELK_TMP/r.json" 2>/dev/null </dev/null)
  if [ "$ist" != "FEHLER:Kein Zugriff auf das PDF: $pfad$hinweis" ]; then
    VELK_FEHLER=$((VELK_FEHLER + 1))
    printf 'FALSCH %s: %s\n' "$name" "$ist"
  fi
}
privat "Datenschutz: Ordner verschlossen" "$VELK_TMP/privat/R.pdf"
privat "Datenschutz: Datei gesperrt" "$ordner/gesperrt.pdf"
rm -f "$ordner/gesperrt.pdf"

# ---- the system's sRGB profile ----
# The output intent of the hybrid written above carries exactly the system's bytes as an RGB profile.
ausgabeProfil() {
  qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=none "$1" | python3 -c '
import base64, json, sys
o = json.load(sys.stdin)["qpdf"][1]
wert = lambda ref: o["obj:" + ref]
katalog = wert(o["trailer"]["value"]["/Root"])["value"]
absicht = wert(katalog["/OutputIntents"][0])["value"]
strom = wert(absicht["/DestOutputProfile"])["stream"]
assert strom["dict"]["/N"] == 3, strom["dict"]
sys.stdout.buffer.write(base64.b64decode(strom["data"]))'
}
pruefe "Profil: Datei vorhanden" test -s "$profil"
pruefe "Profil: das des Systems im Hybrid (/N 3)" cmp -s <(ausgabeProfil "$ordner/Ziel.pdf") "$profil"
pruefe "Profil: qpdf --check sauber" qpdf --check "$ordner/Ziel.pdf" >/dev/null
pruefe "Profil: pdfdetach listet die Rechnung" grep -q 'factur-x.xml' <(pdfdetach -list "$ordner/Ziel.pdf")
velk --out "$VELK_TMP/container.pdf" velk_ZUGFeRD_Container "container:$pdf" "@$json"
pruefe "Profil: Container mit dem des Systems" cmp -s <(ausgabeProfil "$VELK_TMP/container.pdf") "$profil"

# Without a profile the creation fails with the table's text; no file is written or changed.
head -c 300 "$profil" >"$VELK_TMP/kurz.icc"
ohne="sRGB-Farbprofil nicht verfügbar"
mkdir "$VELK_TMP/ohneprofil"
cp "$pdf" "$VELK_TMP/ohneprofil/Quelle.pdf"
echo alt >"$VELK_TMP/ohneprofil/Ziel.pdf"
for fall in "nicht gesetzt:" "Datei fehlt:$VELK_TMP/fehlt.icc" "abgeschnitten:$VELK_TMP/kurz.icc"; do
  name=${fall%%:*}
  if [ -n "${fall#*:}" ]; then export VELK_ERSATZ_SRGB=${fall#*:}; else unset VELK_ERSATZ_SRGB; fi
  (cd "$VELK_TMP/ohneprofil" && ls -l --time-style=full-iso && cksum ./*) >"$VELK_TMP/vorher.txt"
  fall "ohne Profil ($name): neues Ziel" 0 "FEHLER:PDF: $ohne\nmeldung:PDF: $ohne" -- \
    --meldung velk_ZUGFeRD_Datei "$mac$VELK_TMP/ohneprofil/Quelle.pdf" "@$json" "$mac$VELK_TMP/ohneprofil/Neu.pdf"
  fall "ohne Profil ($name): bestehendes Ziel" 0 "FEHLER:PDF: $ohne" -- \
    velk_ZUGFeRD_Datei "$mac$VELK_TMP/ohneprofil/Quelle.pdf" "@$json" "$mac$VELK_TMP/ohneprofil/Ziel.pdf"
  fall "ohne Profil ($name): Quelle ersetzen" 0 "FEHLER:PDF: $ohne" -- \
    velk_ZUGFeRD_Datei "$mac$VELK_TMP/ohneprofil/Quelle.pdf" "@$json"
  fall "ohne Profil ($name): Container" 0 "FEHLER:PDF: $ohne\nmeldung:PDF: $ohne" -- \
    --meldung --out "$VELK_TMP/ohneprofil/Container.pdf" velk_ZUGFeRD_Container "container:$pdf" "@$json"
  pruefe "ohne Profil ($name): Ordner unverändert" \
    cmp -s "$VELK_TMP/vorher.txt" <(cd "$VELK_TMP/ohneprofil" && ls -l --time-style=full-iso && cksum ./*)
done
export VELK_ERSATZ_SRGB=$profil

# ---- an incoming invoice by path: the same answer as from a container ----
cp tests/daten/cii/rechnung.xml "$ordner/eingang.xml"
velk velk_ERechnung_Lesen "container:$ordner/eingang.xml"
cp "$VELK_TMP/aus" "$VELK_TMP/aus-container"
pruefe "Lesen: Container liest" grep -q '"beleg"' "$VELK_TMP/aus-container"
velk velk_ERechnung_Lesen $'/gibt/es/nicht.xml\n'"$mac$ordner/eingang.xml"
pruefe "Lesen: filemac-Zeile wie Container" cmp -s "$VELK_TMP/aus" "$VELK_TMP/aus-container"
velk velk_ERechnung_XML "file:/Macintosh HD$ordner/eingang.xml"
pruefe "XML: filemac-Pfad" cmp -s <(head -c -1 "$VELK_TMP/aus") tests/daten/cii/rechnung.xml
fall "Lesen: fehlt" 0 'FEHLER:Datei nicht gefunden oder nicht lesbar' -- velk_ERechnung_Lesen "$mac$ordner/fehlt.xml"

# ---- the message-text table: German texts, the table file in the temporary folder ----
python3 - "$json" >"$VELK_TMP/ohne_firma.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
d["verkaeufer"]["name"] = ""
json.dump(d, sys.stdout, ensure_ascii=False)
PY
touch -d '-2 seconds' "$VELK_TMP/vorher"
velk velk_ZUGFeRD_XML "@$VELK_TMP/ohne_firma.json"
pruefe "Texte: Pflichtangabe mit deutschem Text" grep -q 'Meine Firma: Firmenname' "$VELK_TMP/aus"
pruefe "Texte: keine Protokollzeile" test ! -s "$VELK_TMP/err"
find /tmp/GNUstepSecure* "${TMPDIR:-/tmp}" -maxdepth 1 -name 'zugferd-texte-*.json' -newer "$VELK_TMP/vorher" \
  2>/dev/null | head -1 >"$VELK_TMP/tabelle"
pruefe "Texte: Tabellendatei im temporären Ordner" test -s "$VELK_TMP/tabelle"
pruefe "Texte: Tabellendatei ist JSON mit drei Sprachen" \
  python3 -c 'import json,sys; t=json.load(open(sys.argv[1])); assert sorted(t)==["de","en","fr"] and all(len(v)==43 for v in t.values())' "$(cat "$VELK_TMP/tabelle")"

ende
