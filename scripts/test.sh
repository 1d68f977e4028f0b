#!/usr/bin/env bash
# Sets up, builds and runs every test (C++, page, desktop end-to-end under Xvfb).
# Ends with one line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || { echo "0 passed, 1 failed"; exit 1; }
bash scripts/build.sh || { echo "0 passed, 1 failed"; exit 1; }

export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1
log=$(mktemp)
ctest --test-dir build --output-on-failure --parallel "$(nproc)" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n1)
failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n1)
total=${total:-0}; failed=${failed:-0}
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
rm -f "$log"
echo "$((total - failed)) passed, ${failed} failed"
[ "$status" -eq 0 ]
