#!/usr/bin/env bash
# The installable plug-in velk_zugferd.fmx64: the interface of the DLL, no debug sections but a
# link to its debug file beside it, and under wine it answers through velk-host as the DLL does.
# Arguments: the build folder of the Windows build.
set -u
bau=$1
fmx=$bau/velk_zugferd.fmx64
dll=$bau/velk_zugferd.dll
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
host="wine $bau/velk-host.exe"
export WINEDEBUG=-all
fehler=0
falsch() { echo "FALSCH: $*"; fehler=1; }

[ -f "$fmx" ] || { echo "FALSCH: $fmx fehlt"; exit 1; }
bash "$(dirname "$0")/pruefe_dll.sh" "$fmx" || falsch "Schnittstelle des .fmx64"

abschnitte=$("$objdump" -h "$fmx" | awk '$1 ~ /^[0-9]+$/ {print $2}')
if grep -q '^\.debug' <<<"$abschnitte"; then falsch "Debug-Abschnitte im .fmx64: $(grep '^\.debug' <<<"$abschnitte" | tr '\n' ' ')"; fi
grep -qx '\.gnu_debuglink' <<<"$abschnitte" || falsch "kein Verweis auf die Debug-Datei"
[ -f "$fmx.debug" ] || falsch "Debug-Datei fehlt"
"$objdump" -h "$fmx.debug" | grep -q '\.debug_info' || falsch "Debug-Datei ohne .debug_info"
# The link names the debug file, whose checksum it carries.
"$objdump" -s -j .gnu_debuglink "$fmx" | grep -q 'velk_zugferd' || falsch "Verweis nennt die Debug-Datei nicht"

groesse=$(stat -c %s "$fmx")
dllgroesse=$(stat -c %s "$dll")
echo "velk_zugferd.fmx64: $groesse Bytes (DLL mit Debug-Informationen: $dllgroesse Bytes)"
[ "$groesse" -lt $((dllgroesse / 4)) ] || falsch "das .fmx64 ist kaum kleiner als die DLL"

# Under wine the host-like driver loads the .fmx64 itself, alone in a folder as in the host's
# Extensions folder, and gets the DLL's answers.
ordner=$(mktemp -d)
trap 'rm -rf "$ordner"' EXIT
cp "$fmx" "$ordner/"
fmx=$ordner/velk_zugferd.fmx64
$host --plugin "Z:$(realpath "$fmx")" --info >"$bau/fmx64-info.txt" 2>"$bau/fmx64-info.err" || falsch "--info mit dem .fmx64 (Status $?)"
$host --info >"$bau/dll-info.txt" 2>"$bau/dll-info.err" || falsch "--info mit der DLL"
grep -q 'velk_ZUGFeRD_XML' "$bau/fmx64-info.txt" || falsch "--info nennt die Funktionen nicht"
cmp -s "$bau/fmx64-info.txt" "$bau/dll-info.txt" || { falsch "--info weicht von der DLL ab"; diff "$bau/dll-info.txt" "$bau/fmx64-info.txt" | head; }

$host --plugin "Z:$(realpath "$fmx")" velk_ZUGFeRD_XML @tests/daten/cii/rechnung.json >"$bau/fmx64-rechnung.xml" 2>"$bau/fmx64-rechnung.err" \
  || falsch "Erzeugung mit dem .fmx64 (Status $?)"
{ cat tests/daten/cii/rechnung.xml; printf '\n'; } | cmp -s - "$bau/fmx64-rechnung.xml" || falsch "XML des .fmx64 weicht ab"

[ "$fehler" = 0 ] && echo "velk_zugferd.fmx64 in Ordnung"
exit $fehler
