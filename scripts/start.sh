#!/usr/bin/env bash
# Sets up, builds and starts Kestrune from its application folder (build/Kestrune.app), the
# folder that updates replace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
exec build/Kestrune.app/Contents/MacOS/kestrune "$@"
