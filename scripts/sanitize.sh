#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer under build-sanitize/ and
# runs the C++ and end-to-end suites there (the page suites test no native code).
# The vptr check is off: WebKitGTK's own library trips a false report in it.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1
flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
cmake --build build-sanitize --parallel "$(nproc)" || exit 1
export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1
# WebKit and GLib keep memory until the process ends; leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" -LE page
