#!/usr/bin/env bash
# Builds the native library with its driver, tests and benchmark (build/) and the Windows DLL
# with its driver and tests (build-win/), and the macOS form (build-mac/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win -j"$jobs"
# The macOS form (library velk) over GNUstep Base, with its driver and tests (build-mac/).
cmake -S . -B build-mac -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_MACOS_FORM=ON >/dev/null
cmake --build build-mac -j"$jobs" --target velk velk-host velk-mac-test
