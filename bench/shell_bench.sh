#!/usr/bin/env bash
# Shell bench: start-up to the page's first render, resident memory (application and its web
# processes), and the round trip of a small granted command through the whole check, each beside
# a bare WebKitGTK window that this script builds and that shows the same page.
#   bash bench/shell_bench.sh [runs] [calls]      (default 5 start-up runs per program, 1000 calls)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
runs=${1:-5}
calls=${2:-1000}

if [ -z "${KESTRUNE_BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrune_e2e_host bare_window >/dev/null
fi

export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1 PYTHONPATH="$root/bench"
exec xvfb-run -a -s "-screen 0 1400x1000x24" python3 - "$build/tests/e2e/kestrune_e2e_host" \
  "$build/bench/bare_window" "$root/src/index.html" "$runs" "$calls" <<'PY'
from host_program import HostProgram
import json, os, shutil, statistics, subprocess, sys, tempfile, time

app, bare, page, runs, calls = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])

RENDERED = """
const list = document.getElementById('list');
const done = () => list && !list.textContent.includes('Loading inventory');
if (!done()) await new Promise(r => { const o = new MutationObserver(() => { if (done()) { o.disconnect(); r(); } });
  o.observe(document.documentElement, {childList: true, subtree: true, characterData: true}); });
return Date.now();
"""
CALLS = {
    "app": "await Wickmere.core.invoke('plugin:app|version')",
    "bare": "await (await fetch('bare://localhost/echo', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'})).json()",
}

class Program(HostProgram):
    def __init__(self, argv):
        super().__init__(argv, tempfile.mkdtemp(prefix="kestrune-bench-"))
    def script(self, body):
        return self.request(script=body)
    def resident_mib(self):
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                    children.setdefault(ppid, []).append(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
        total, todo = 0, [self.proc.pid]
        while todo:
            pid = todo.pop()
            todo.extend(children.get(pid, []))
            try:
                with open("/proc/%d/status" % pid) as f:
                    for row in f:
                        if row.startswith("VmRSS:"):
                            total += int(row.split()[1])
            except OSError:
                pass
        return total / 1024
    def close(self):
        super().close()
        shutil.rmtree(self.home, ignore_errors=True)

def start(kind):
    program = Program([app] if kind == "app" else [bare, page])
    try:
        program.line("LOADED ")
        rendered = program.script(RENDERED)["value"]
        start_s = rendered / 1000 - program.started
        time.sleep(2)
        return start_s, program.resident_mib()
    finally:
        program.close()

def round_trip(kind):
    program = Program([app] if kind == "app" else [bare, page])
    try:
        program.line("LOADED ")
        program.script(RENDERED)
        program.script("for (let i = 0; i < %d; i++) %s; return true;" % (min(calls, 100), CALLS[kind]))
        program.request(finishTimes=True)
        program.script("for (let i = 0; i < %d; i++) %s; return true;" % (calls + 1, CALLS[kind]))
        times = program.request(finishTimes=True)
        gaps = sorted((b - a) / 1000 for a, b in zip(times, times[1:]))
        return statistics.median(gaps), gaps[int(0.99 * (len(gaps) - 1))], len(gaps)
    finally:
        program.close()

results = {}
for kind in ("bare", "app"):
    samples = [start(kind) for _ in range(runs)]
    results[kind] = {
        "start": statistics.median(s for s, _ in samples),
        "memory": statistics.median(m for _, m in samples),
        "trip": round_trip(kind),
    }

a, b = results["app"], results["bare"]
print("Shell bench (%d start-up runs each, medians; round trip over %d sequential calls)" % (runs, a["trip"][2]))
print("%-34s %12s %12s %8s" % ("", "Kestrune", "bare WebKit", "ratio"))
print("%-34s %11.3fs %11.3fs %7.2fx" % ("start to first render", a["start"], b["start"], a["start"] / b["start"]))
print("%-34s %9.0f MiB %9.0f MiB %7.2fx" % ("resident memory (all processes)", a["memory"], b["memory"], a["memory"] / b["memory"]))
print("%-34s %10.3fms %10.3fms %7.2fx" % ("round trip, median", a["trip"][0], b["trip"][0], a["trip"][0] / b["trip"][0]))
print("%-34s %10.3fms %10.3fms %7.2fx" % ("round trip, 99th percentile", a["trip"][1], b["trip"][1], a["trip"][1] / b["trip"][1]))
PY
