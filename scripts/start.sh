#!/usr/bin/env bash
# Sets up, builds and starts Kestrune from its application folder (build/Kestrune.app), the
# folder that updates replace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [ -f desktop/src/lib/main.cpp ]; then
  bash scripts/build.sh
  exec build/Kestrune.app/Contents/MacOS/kestrune "$@"
fi
# Until the desktop application exists, the page opens in the system's browser.
exec xdg-open "src/index.html"
