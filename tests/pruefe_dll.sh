#!/usr/bin/env bash
# The Windows plug-in must export only its entry point, carry its C++ runtime inside,
# and import nothing but system DLLs and the host's library.
set -eu
dll=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
ausgabe=$("$objdump" -p "$dll")
exporte=$(printf '%s\n' "$ausgabe" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' | awk '{print $NF}')
importe=$(printf '%s\n' "$ausgabe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
fehler=0
if [ "$exporte" != "FMExternCallProc" ]; then
  echo "Exporte: erwartet nur FMExternCallProc, gefunden:"; printf '%s\n' "$exporte"; fehler=1
fi
erlaubt='^(kernel32\.dll|msvcrt\.dll|bcrypt\.dll|advapi32\.dll|ucrtbase\.dll|api-ms-win-[a-z0-9-]+\.dll|fmwrapper\.dll)$'
for d in $importe; do
  if ! [[ $d =~ $erlaubt ]]; then echo "unerwarteter Import: $d"; fehler=1; fi
done
printf '%s\n' "$importe" | grep -qx 'fmwrapper.dll' || { echo "der Host wird nicht importiert"; fehler=1; }
for d in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  if printf '%s\n' "$importe" | grep -qx "$d"; then echo "Laufzeit nicht statisch gebunden: $d"; fehler=1; fi
done
echo "Exporte: $exporte; Importe: $(echo $importe)"
exit $fehler
