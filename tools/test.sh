#!/usr/bin/env bash
# Runs every test: the native build, the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests on LLVM's libc++, the Windows DLL under wine,
# and the fuzzers for a bounded time.
set -uo pipefail
cd "$(dirname "$0")/.."

# The tests read public test data that is not part of the repository: the official example
# invoices, the CII schema and the EN 16931 code lists, in the folder VELK_TESTDATEN (by default
# ../shared beside the repository). Without it every later step would fail in its own obscure way.
testdaten=${VELK_TESTDATEN:-../shared}
fehlt=""
for teil in examples/en16931/cii examples/en16931/ubl examples/xrechnung examples/hybrid-pdf \
  schemas/cii-d16b/uncefact/data/standard/CrossIndustryInvoice_100pD16B.xsd \
  codelists/unece-rec20-rec21-units.txt codelists/eas-electronic-address-schemes.txt; do
  [ -e "$testdaten/$teil" ] || fehlt="$fehlt $teil"
done
if [ -n "$fehlt" ]; then
  if [ -d "$testdaten" ]; then
    echo "Testdaten unvollständig im Ordner $testdaten (VELK_TESTDATEN, sonst ../shared neben dem Repository)."
  else
    echo "Testdaten-Ordner $testdaten fehlt (VELK_TESTDATEN, sonst ../shared neben dem Repository)."
    fehlt=" $testdaten"
  fi
  echo "Er muss enthalten: examples/ (en16931/cii, en16931/ubl, xrechnung, hybrid-pdf: die offiziellen"
  echo "Beispielrechnungen), schemas/cii-d16b/ (das CII-Schema D16B) und codelists/ (die Codelisten von EN 16931)."
  echo "Es fehlt:$fehlt"
  exit 2
fi
VELK_TESTDATEN=$(cd "$testdaten" && pwd)
export VELK_TESTDATEN

jobs=$(nproc)
export WINEDEBUG=-all
set -e
bash tools/bauen.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
# The shared code and its unit tests with clang and LLVM's libc++, which like Apple's library has
# no from_chars for double (decimal texts take the strtod_l road) and gives the platform layer
# the XSI strerror_r. Only what the unit and host tests need, without debug information.
CC=clang CXX=clang++ cmake -S . -B build-libcxx -DCMAKE_BUILD_TYPE=Release -DVELK_LIBCXX=ON >/dev/null
cmake --build build-libcxx -j"$jobs" --target velk-unit velk-hosttest
set +e

bestanden=0
gescheitert=0
# lauf FOLDER [CTEST OPTIONS...]
lauf() {
  local ordner=$1
  shift
  echo "== Tests in $ordner"
  local log
  log=$(mktemp)
  (cd "$ordner" && ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$log"
  local zeile
  zeile=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$zeile" ]; then
    gescheitert=$((gescheitert + 1))
  else
    local fehl gesamt
    fehl=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$zeile")
    gesamt=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$zeile")
    bestanden=$((bestanden + gesamt - fehl))
    gescheitert=$((gescheitert + fehl))
  fi
  rm -f "$log"
}
lauf build
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 lauf build-asan
lauf build-libcxx -R '^(unit|host)$'
# The first call alone sets up the wine prefix where there is none yet, rather than several test
# processes at once. (No persistent wineserver: the wine services it keeps alive would hold a test's
# output pipe open, and ctest would wait for them.)
wine build-win/velk-host.exe velk_Version >/dev/null 2>&1
wineserver -w
lauf build-win
# The macOS form: only its own tests, the shared ones ran in build/.
(cd build-mac && ctest --output-on-failure -R '^(mac-unit|e2e-mac)$') && bestanden=$((bestanden + 2)) ||
  gescheitert=$((gescheitert + 1))
if [ -f fuzz/run.sh ]; then
  echo "== Fuzzer"
  if bash fuzz/run.sh; then bestanden=$((bestanden + 1)); else gescheitert=$((gescheitert + 1)); fi
fi
echo
echo "$bestanden passed, $gescheitert failed"
[ "$gescheitert" = 0 ]
