#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
pakete=$(grep -v -E '^\s*(#|$)' tools/pakete.txt | tr '\n' ' ')
fehlend=$(for p in $pakete; do dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"; done)
if [ -n "$fehlend" ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $fehlend
fi
