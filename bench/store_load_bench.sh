#!/usr/bin/env bash
# Store-load bench: the page's load of a store file of many small keys, each size in a process of
# its own, beside the SIMD parse of the same text alone. Prints, per size, the load's time
# against the parse's, and the process's resident memory after the load against the file's
# size: as the load leaves it, once the allocator's free pages have gone back (what the store
# holds), and at its peak.
#   bash bench/store_load_bench.sh [keys ...]      (default 100000 1000000; 3 runs each, or
#                                                   KESTRUNE_LOAD_RUNS)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
sizes=("$@")
runs=${KESTRUNE_LOAD_RUNS:-3}
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

if [ -z "${KESTRUNE_BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target store_load_driver >/dev/null
fi

folder=$(mktemp -d /tmp/kestrune-store-load-bench-XXXXXX)
trap 'rm -rf "$folder"' EXIT
echo "Store-load bench: the page's load of a file of small keys; medians of $runs processes for each size"
for keys in "${sizes[@]}"; do
  for ((run = 0; run < runs; run++)); do
    rm -rf "${folder:?}"/*
    "$build/bench/store_load_driver" "$folder" "$keys"
  done | python3 -c '
import json, statistics, sys
runs = [json.loads(line) for line in sys.stdin]
f = {name: statistics.median(run[name] for run in runs) for name in runs[0]}
mib = lambda kib: kib / 1024
grown, held, peak = (f[k] - f["beforeKiB"] for k in ("afterLoadKiB", "heldKiB", "peakKiB"))
size = f["fileBytes"] / 1024
print("  %9d keys, %6.1f MB file: load %8.1f ms, %5.1fx the SIMD parse alone (%.1f ms)"
      % (f["keys"], f["fileBytes"] / 1e6, f["loadMs"], f["loadMs"] / f["parseFloorMs"], f["parseFloorMs"]))
print("  %31s resident +%7.1f MiB after the load (%5.1fx the file, %5.0f bytes a key),"
      % ("", mib(grown), grown / size, grown * 1024 / f["keys"]))
print("  %31s +%7.1f MiB held once the free pages go back (%5.1fx), peak +%.1f MiB (%.1fx)"
      % ("", mib(held), held / size, mib(peak), peak / size))
'
done
