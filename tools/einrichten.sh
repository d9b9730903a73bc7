#!/usr/bin/env bash
# Set-up on a fresh Debian machine: install, build both libraries and drivers, and show what the
# plug-in does through velk-host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/installieren.sh
bash tools/bauen.sh
bash tools/vorfuehrung.sh
