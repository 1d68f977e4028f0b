#!/usr/bin/env bash
# Sets up, builds and starts Kestrune.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [ -f desktop/src/lib/main.cpp ]; then
  bash scripts/build.sh
  exec build/desktop/kestrune "$@"
fi
# Until the desktop application exists, the page opens in the system's browser.
exec xdg-open "src/index.html"
