#!/usr/bin/env bash
# Sets up, builds and starts Kestrune from its application folder (build/Kestrune.app), the
# folder that updates replace. Only the application folder and what it needs are built; the
# tests are built by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh kestrune_app_folder
exec build/Kestrune.app/Contents/MacOS/kestrune "$@"
