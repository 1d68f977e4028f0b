#!/usr/bin/env bash
# Store-save bench: a save of a 10,000-item inventory through the whole road (the page's set and
# save, the call channel, the store, the file on disk) beside a bare write + fsync + rename of
# the same bytes from C++; where the save's time goes; and the start of the application to its
# first render with that file beside the start with no file.
#   bash bench/store_save_bench.sh [items] [runs]      (default 10000 items, 9 saves, 3 starts)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
items=${1:-10000}
runs=${2:-9}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kestrune_e2e_host >/dev/null
g++ -std=c++23 -O2 -Idesktop -o "$build/store_save_parts" bench/store_save_parts.cpp \
  desktop/groups/store/store_file_writer.cpp desktop/groups/store/atomic_file_write.cpp \
  desktop/shell/page_json_reader.cpp -lsimdjson

parts_folder=$(mktemp -d /tmp/kestrune-store-bench-XXXXXX)
trap 'rm -rf "$parts_folder"' EXIT
parts=$("$build/store_save_parts" "$parts_folder" "$items" "$runs")

export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1
xvfb-run -a -s "-screen 0 1400x1000x24" python3 - "$build/tests/e2e/kestrune_e2e_host" "$items" "$runs" "$parts" <<'PY'
import json, os, shutil, statistics, subprocess, sys, tempfile, time

app, items, runs, parts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), json.loads(sys.argv[4])

RENDERED = """
const list = document.getElementById('list');
const done = () => list && !list.textContent.includes('Loading inventory');
if (!done()) await new Promise(r => { const o = new MutationObserver(() => { if (done()) { o.disconnect(); r(); } });
  o.observe(document.documentElement, {childList: true, subtree: true, characterData: true}); });
return Date.now();
"""

# The same inventory as store_save_parts makes on the native side.
MAKE_STATE = """
const items = [];
for (let i = %d; i >= 1; i--) {
  const sold = i %% 3 === 0;
  const item = {id: 'i' + (1718000000000 + i * 7919), number: 'ITM-' + String(i).padStart(4, '0'),
    name: 'Vintage Pyrex mixing bowl set no. ' + i, cost: (i %% 97) + 0.25 * (i %% 4),
    askPrice: (i %% 89) * 2 + 19.99, platform: sold ? 'eBay' : 'Facebook Marketplace',
    status: sold ? 'sold' : 'listed', soldPrice: sold ? (i %% 89) * 2 + 15.5 : 0,
    shipCharged: sold ? 8.95 : 0, shipCost: sold ? 7.4 : 0, fees: sold ? 3.21 : 0, added: '2024-06-10'};
  if (sold) item.soldDate = '2024-07-01';
  items.push(item);
}
state = {items, nextNumber: %d};
return JSON.stringify(state).length;
""" % (items, items + 1)

# Milliseconds in the page: the encoding alone, then set, save and both through the road.
SAVES = """
const encode = [], set = [], save = [], whole = [];
for (let r = 0; r < %d; r++) {
  let t = performance.now(); JSON.stringify(state); encode.push(performance.now() - t);
  t = performance.now(); await shellStore.set(KEY, state); const t1 = performance.now();
  await shellStore.save(); const t2 = performance.now();
  set.push(t1 - t); save.push(t2 - t1); whole.push(t2 - t);
}
const median = (a) => a.sort((x, y) => x - y)[a.length >> 1];
return {encode: median(encode), set: median(set), save: median(save), whole: median(whole)};
""" % runs

class Program:
    def __init__(self, home):
        self.home = home
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        self.started = time.time()
        self.proc = subprocess.Popen([app], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, env=env)
        self.next = 0
    def line(self, prefix):
        while True:
            text = self.proc.stdout.readline()
            if not text:
                raise RuntimeError("program ended")
            if text.startswith(prefix):
                return text.rstrip("\n")
    def script(self, body):
        self.next += 1
        self.proc.stdin.write(json.dumps({"id": self.next, "script": body}) + "\n")
        self.proc.stdin.flush()
        result = json.loads(self.line("RESULT %d " % self.next).split(" ", 2)[2])
        if "value" not in result:
            raise RuntimeError("script failed: %s" % result)
        return result["value"]
    def rendered(self):
        self.line("LOADED ")
        return self.script(RENDERED) / 1000 - self.started
    def close(self):
        self.proc.kill()
        self.proc.wait()

home = tempfile.mkdtemp(prefix="kestrune-store-bench-")
try:
    program = Program(home)
    program.rendered()
    sent = program.script(MAKE_STATE)
    road = program.script(SAVES)
    program.close()
    path = os.path.join(home, ".local/share/com.quorvane.kestrune/inventory.json")
    file_bytes = os.path.getsize(path)

    starts = {}
    for kind in ("no file", "%d-item file" % items):
        samples = []
        for _ in range(3):
            if kind == "no file":
                shutil.rmtree(os.path.join(home, ".local"), ignore_errors=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if not os.path.exists(path) or os.path.getsize(path) != file_bytes:
                    raise RuntimeError("the saved file is gone")
            p = Program(home)
            try:
                samples.append(p.rendered())
                if kind != "no file" and p.script("return state.items.length") != items:
                    raise RuntimeError("the file's items were not shown")
            finally:
                p.close()
            if kind == "no file":
                pass
        starts[kind] = statistics.median(samples)
        if kind == "no file":
            # The file for the next starts: written again by a run that saves the inventory.
            p = Program(home)
            p.rendered(); p.script(MAKE_STATE); p.script("await save(); return true;"); p.close()
finally:
    shutil.rmtree(home, ignore_errors=True)

bare = parts["bareWriteMs"]
known = road["encode"] + parts["jsonReadingMs"] + parts["fileTextMs"] + parts["safeWriteMs"]
print("Store-save bench: %d items, %.1f MB sent, %.1f MB file (medians of %d saves)"
      % (items, sent / 1e6, file_bytes / 1e6, runs))
print("%-46s %10.1f ms" % ("save through the whole road (page set + save)", road["whole"]))
print("%-46s %10.1f ms" % ("  of which set (page to store, in memory)", road["set"]))
print("%-46s %10.1f ms" % ("  of which save (store to disk)", road["save"]))
print("%-46s %10.1f ms" % ("bare write + fsync + rename of the same bytes", bare))
print("%-46s %10.2fx  (goal: 2x or less)" % ("ratio", road["whole"] / bare))
print("Where the save's time goes:")
print("%-46s %10.1f ms" % ("  page encoding (JSON.stringify)", road["encode"]))
print("%-46s %10.1f ms" % ("  JSON reading (the call's body)", parts["jsonReadingMs"]))
print("%-46s %10.1f ms" % ("  file text (the file's form)", parts["fileTextMs"]))
print("%-46s %10.1f ms" % ("  disk (temporary, fsync, rename, folder fsync)", parts["safeWriteMs"]))
print("%-46s %10.1f ms" % ("  channel and the rest (the remainder)", road["whole"] - known))
print("Off the road (on the run time, after the set has answered):")
print("%-46s %10.1f ms" % ("  copy of the value for the change event", parts["valueCopyMs"]))
print("Start to first render:")
for kind, seconds in starts.items():
    print("%-46s %10.3f s" % ("  with " + kind, seconds))
PY
