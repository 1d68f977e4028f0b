#!/usr/bin/env bash
# Main-loop bench: the longest time the application's main loop (the window, every other call)
# does not answer while large work travels through it, beside the same figure while it is idle.
# The test build's probe (a 2 ms timer on the main loop) notes how late it fires; each figure is
# the longest delay over one step, the median and the worst over the rounds:
#  - idle, for as long as the slowest step below took;
#  - a save of a 10,000-item inventory from the page (set, then save);
#  - a set of a value whose JSON text is about 40 MB, then its get.
#   bash bench/main_loop_bench.sh [rounds] [megabytes] [items]    (default 3 rounds, 40 MB, 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
rounds=${1:-3}
megabytes=${2:-40}
items=${3:-10000}

if [ -z "${KESTRUNE_BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrune_e2e_host >/dev/null
fi

export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1 PYTHONPATH="$root/bench"
xvfb-run -a -s "-screen 0 1400x1000x24" python3 - "$build/tests/e2e/kestrune_e2e_host" "$rounds" "$megabytes" \
  "$items" <<'PY'
from host_program import HostProgram
import json, os, shutil, statistics, subprocess, sys, tempfile, time

app, rounds, megabytes, items = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])

RENDERED = """
const list = document.getElementById('list');
const done = () => list && !list.textContent.includes('Loading inventory');
if (!done()) await new Promise(r => { const o = new MutationObserver(() => { if (done()) { o.disconnect(); r(); } });
  o.observe(document.documentElement, {childList: true, subtree: true, characterData: true}); });
return true;
"""

# Inventory items as the page keeps them; `window.benchItems(n)` makes n of them.
ITEMS = """
window.benchItems = (n) => {
  const items = [];
  for (let i = n; i >= 1; i--) {
    const sold = i % 3 === 0;
    const item = {id: 'i' + (1718000000000 + i * 7919), number: 'ITM-' + String(i).padStart(4, '0'),
      name: 'Vintage Pyrex mixing bowl set no. ' + i, cost: (i % 97) + 0.25 * (i % 4),
      askPrice: (i % 89) * 2 + 19.99, platform: sold ? 'eBay' : 'Facebook Marketplace',
      status: sold ? 'sold' : 'listed', soldPrice: sold ? (i % 89) * 2 + 15.5 : 0,
      shipCharged: sold ? 8.95 : 0, shipCost: sold ? 7.4 : 0, fees: sold ? 3.21 : 0, added: '2024-06-10'};
    if (sold) item.soldDate = '2024-07-01';
    items.push(item);
  }
  return {items, nextNumber: n + 1};
};
window.benchSmall = benchItems(ITEMS);
const per = JSON.stringify(benchItems(1000)).length / 1000;
window.benchLarge = benchItems(Math.ceil(MEGABYTES * 1e6 / per));
return [JSON.stringify(benchSmall).length, JSON.stringify(benchLarge).length];
""".replace("MEGABYTES", repr(megabytes)).replace("ITEMS", str(items))

STEPS = {
    "save": "await shellStore.set('bench-small', benchSmall); await shellStore.save(); return true;",
    "set": "await shellStore.set('bench-large', benchLarge); return true;",
    "get": "return (await shellStore.get('bench-large')).items.length === benchLarge.items.length;",
}

class Program(HostProgram):
    def __init__(self, home):
        super().__init__([app], home)
    def script(self, body):
        result = self.request(script=body)
        if result.get("value") is None or result.get("value") is False:
            raise RuntimeError("script failed: %s" % result)
        return result["value"]
    def stall(self):
        return self.request(mainLoopStall=True)
    def settle(self):
        """Waits until the process has used under 1 ms of CPU in each of three 50 ms polls, so
        that what a step leaves behind (freeing, the automatic save) counts for that step."""
        def cpu():
            with open("/proc/%d/stat" % self.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")
        last, still, deadline = cpu(), 0, time.time() + 20
        while still < 3 and time.time() < deadline:
            time.sleep(0.05)
            now = cpu()
            still = still + 1 if now - last < 1 else 0
            last = now

home = tempfile.mkdtemp(prefix="kestrune-main-loop-bench-")
figures = {name: [] for name in ["idle", "save", "set", "get"]}
try:
    program = Program(home)
    program.line("LOADED ")
    program.script(RENDERED)
    sizes = program.script(ITEMS)
    program.stall()  # starts the probe
    for _ in range(rounds):
        longest_step = 0
        for name, script in STEPS.items():
            program.settle()
            program.stall()
            started = time.time()
            program.script(script)
            program.settle()
            longest_step = max(longest_step, time.time() - started)
            figures[name].append(program.stall())
        program.settle()
        program.stall()
        time.sleep(longest_step)
        figures["idle"].append(program.stall())
    program.close()
finally:
    shutil.rmtree(home, ignore_errors=True)

print("Main-loop bench: the longest main-loop stall (ms) while each step travels; median and worst of %d rounds"
      % rounds)
row = "  %-54s %9s %9s"
print(row % ("", "median", "worst"))
labels = {
    "idle": "idle (for as long as the slowest step)",
    "save": "save of %d items (%.1f MB set, then save)" % (items, sizes[0] / 1e6),
    "set": "set of a %.1f MB value" % (sizes[1] / 1e6),
    "get": "get of that %.1f MB value" % (sizes[1] / 1e6),
}
for name in ["idle", "save", "set", "get"]:
    print(row % (labels[name], "%.1f" % statistics.median(figures[name]), "%.1f" % max(figures[name])))
idle = statistics.median(figures["idle"])
print("  goal: no step more than 250 ms beyond idle; worst beyond idle: %.1f ms"
      % (max(max(figures[n]) for n in ["save", "set", "get"]) - idle))
PY
