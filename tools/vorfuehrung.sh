#!/usr/bin/env bash
# A short demonstration through the driver, natively and with the Windows DLL under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
zeige() {
  printf '\n$ velk-host %s\n' "$*"
  ./build/velk-host "$@" || true
}
echo "== Das Plugin, wie der Host es sieht"
./build/velk-host --info | cut -c1-110
zeige velk_Version
zeige --meldung velk_ERechnung_Lesen ' '
zeige '#99'
echo
echo "== Dieselbe Funktion aus der Windows-DLL unter wine"
printf '$ wine build-win/velk-host.exe velk_Version\n'
wine build-win/velk-host.exe velk_Version
