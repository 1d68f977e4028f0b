#!/usr/bin/env bash
# Store-save bench: saves of a 10,000-item inventory through the store's public road, each
# beside a bare write + fsync + rename of the same file's bytes in the same run, in turns:
#  - the whole road, in the real application: the page's set and save (its encoder, the web
#    view's transport, the shell, the store, the disk), with the application process's CPU per
#    save and its resident memory after the first and the last save;
#  - the native part alone (the body has arrived, until the file is synced): the same calls
#    with the same body to a shell with the store group and no window;
#  - the page's get of the saved state at start, and the start to the first render with and
#    without that file.
# Every figure is a median over the saves; the bare writes are made between them.
#   bash bench/store_save_bench.sh [items] [saves]      (default 10000 items, 9 saves)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
items=${1:-10000}
runs=${2:-9}

if [ -z "${KESTRUNE_BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrune_e2e_host store_save_driver >/dev/null
fi

native_folder=$(mktemp -d /tmp/kestrune-store-bench-XXXXXX)
trap 'rm -rf "$native_folder"' EXIT
native=$("$build/bench/store_save_driver" "$native_folder" "$items" "$runs")

export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1 PYTHONPATH="$root/bench"
xvfb-run -a -s "-screen 0 1400x1000x24" python3 - "$build/tests/e2e/kestrune_e2e_host" "$items" "$runs" \
  "$native" "$root/desktop/shell/message_encoder.js" <<'PY'
from host_program import HostProgram
import json, os, shutil, statistics, subprocess, sys, tempfile, time

app, items, runs, native = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), json.loads(sys.argv[4])
encoder = open(sys.argv[5]).read()

RENDERED = """
const list = document.getElementById('list');
const done = () => list && !list.textContent.includes('Loading inventory');
if (!done()) await new Promise(r => { const o = new MutationObserver(() => { if (done()) { o.disconnect(); r(); } });
  o.observe(document.documentElement, {childList: true, subtree: true, characterData: true}); });
return Date.now();
"""

# The same inventory as the native driver sends.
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

# The shipped encoder (its source is written in here), made once as the call script makes
# it, so that its code warms up over the saves as the call script's does.
ENCODER = "window.benchEncode = (%s); return true;" % encoder

# One save as the page makes it, in milliseconds: the shipped encoder alone on the set's
# arguments, the engine's JSON.stringify alone, the transport alone, then the set and the save
# through the road.
ONE_SAVE = """
const args = {rid: shellStore.rid, key: KEY, value: state};
let t = performance.now(); await benchEncode(args); const encoder = performance.now() - t;
t = performance.now(); JSON.stringify(args); const stringify = performance.now() - t;
// The web view's transport alone: a body of the same size as raw bytes, which the shell does
// not parse, to a store command that refuses it.
const bytes = new Uint8Array(JSON.stringify(args).length).fill(32);
t = performance.now(); await Wickmere.core.invoke('plugin:store|length', bytes).catch(() => {});
const transport = performance.now() - t;
t = performance.now(); await shellStore.set(KEY, state); const set = performance.now() - t;
t = performance.now(); await shellStore.save(); const save = performance.now() - t;
return {encoder, stringify, transport, set, save, whole: set + save};
"""

GET = """
let t = performance.now(); const value = await shellStore.get(KEY); const ms = performance.now() - t;
// The page's own share: reading the answer's JSON text, made again here at the same size.
const text = JSON.stringify(value);
t = performance.now(); JSON.parse(text); const parse = performance.now() - t;
return {ms, parse, items: value.items.length};
"""

class Program(HostProgram):
    def __init__(self, home):
        super().__init__([app], home)
    def script(self, body):
        result = self.request(script=body)
        if "value" not in result:
            raise RuntimeError("script failed: %s" % result)
        return result["value"]
    def rendered(self):
        self.line("LOADED ")
        return self.script(RENDERED) / 1000 - self.started
    def cpu_ms(self):
        """The process's time on a CPU so far, to the nanosecond: the sum over its threads (the
        process's own count is in clock ticks, 10 ms each, too coarse for a save). A thread that
        ends takes its time with it; none of those that carry a save ends between saves."""
        total = 0
        folder = "/proc/%d/task" % self.proc.pid
        for task in os.listdir(folder):
            try:
                with open("%s/%s/schedstat" % (folder, task)) as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass  # the thread ended while the list was read
        return total / 1e6
    def resident_mib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for row in f:
                if row.startswith("VmRSS:"):
                    return int(row.split()[1]) / 1024
    def settle(self):
        """Waits until the process has been all but idle for a few polls (under 0.5 ms of CPU
        in each 50 ms): what a save leaves to run after its answer (copies, events, freeing)
        counts for that save."""
        last, still, deadline = self.cpu_ms(), 0, time.time() + 10
        while still < 3 and time.time() < deadline:
            time.sleep(0.05)
            now = self.cpu_ms()
            still = still + 1 if now - last < 0.5 else 0
            last = now

def bare_write(path, data):
    """The floor: the same bytes to a temporary file, fsync, rename, folder fsync."""
    start = time.perf_counter()
    temporary = path + ".bare"
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
    os.write(fd, data)
    os.fsync(fd)
    os.close(fd)
    os.rename(temporary, path)
    folder = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(folder)
    os.close(folder)
    return (time.perf_counter() - start) * 1000

median = statistics.median
home = tempfile.mkdtemp(prefix="kestrune-store-bench-")
try:
    path = os.path.join(home, ".local/share/com.quorvane.kestrune/inventory.json")
    program = Program(home)
    program.rendered()
    sent = program.script(MAKE_STATE)
    program.script(ENCODER)
    saves, bare, cpu = [], [], []
    for run in range(runs):
        before = program.cpu_ms()
        saves.append(program.script(ONE_SAVE))
        program.settle()
        cpu.append(program.cpu_ms() - before)
        if run == 0:
            first_mib = program.resident_mib()
            data = open(path, "rb").read()
        last_mib = program.resident_mib()
        bare.append(bare_write(os.path.join(home, "bare.json"), data))
    program.close()
    file_bytes = os.path.getsize(path)
    if file_bytes != native["fileBytes"]:
        raise RuntimeError("the page and the native driver wrote files of different sizes")

    def start(with_file):
        p = Program(home)
        try:
            seconds = p.rendered()
            if with_file:
                got = p.script(GET)
                if got["items"] != items:
                    raise RuntimeError("the file's items were not read")
                gets.append(got["ms"])
                get_parses.append(got["parse"])
            return seconds
        finally:
            p.close()
    starts, gets, get_parses = {}, [], []
    folder = os.path.dirname(path)
    shutil.move(folder, folder + ".kept")
    samples = []
    for _ in range(min(runs, 3)):
        samples.append(start(False))
        shutil.rmtree(folder, ignore_errors=True)
    starts["no file"] = median(samples)
    shutil.move(folder + ".kept", folder)
    starts["the %d-item file" % items] = median(start(True) for _ in range(min(runs, 3)))
finally:
    shutil.rmtree(home, ignore_errors=True)

page = {name: median(s[name] for s in saves) for name in saves[0]}
page_bare, native_bare = median(bare), native["bareWriteMs"]
row = "  %-58s %9s %s"
print("Store-save bench: %d items, %.2f MB sent, %.2f MB file; medians of %d saves, each followed by a"
      % (items, sent / 1e6, file_bytes / 1e6, runs))
print("bare write + fsync + rename of the same file (%.1f ms beside the page, %.1f ms beside the native driver)"
      % (page_bare, native_bare))
print("Goals")
print(row % ("native part, body arrived to file synced", "%.1f ms" % native["nativeMs"],
             "%5.2fx bare   (goal: 3x or less)" % (native["nativeMs"] / native_bare)))
print(row % ("whole road from the page, set + save", "%.1f ms" % page["whole"],
             "%5.2fx bare   (goal: 6x or less)" % (page["whole"] / page_bare)))
print(row % ("native CPU per save (the application process)", "%.1f ms" % median(cpu),
             "              (goal: 35 ms or less)"))
print(row % ("resident memory after save %d / after save 1" % runs, "%.0f MiB" % last_mib,
             "%5.2fx        (goal: 1.2x or less; %.0f MiB after the first)" % (last_mib / first_mib, first_mib)))
print(row % ("get of the state at start, from the page", "%.1f ms" % median(gets),
             "              (goal: 50 ms or less)"))
print("Where the save's time goes (ms)")
print(row % ("page encoding, the shipped encoder", "%.1f" % page["encoder"],
             "(JSON.stringify alone: %.1f)" % page["stringify"]))
print(row % ("transport: the same size as raw bytes, there and back", "%.1f" % page["transport"], ""))
print(row % ("page set, through the road", "%.1f" % page["set"],
             "(less encoding, transport and native set: %.1f)"
             % (page["set"] - page["encoder"] - page["transport"] - native["setMs"])))
print(row % ("native set: parse and keep the value", "%.1f" % native["setMs"],
             "(SIMD parse of the body alone: %.1f)" % native["parseFloorMs"]))
print(row % ("native save: file form and the safe write", "%.1f" % native["saveMs"],
             "(the bare write alone: %.1f)" % native_bare))
print(row % ("page save, through the road", "%.1f" % page["save"], ""))
print("Where the get at start goes (ms)")
print(row % ("the page's JSON.parse of the answer's text", "%.1f" % median(get_parses), ""))
print(row % ("native get (load, then get, in the headless shell)", "%.1f" % native["getMs"], ""))
print(row % ("its compression for the scheme road, on a worker", "%.1f" % native["gzipMs"],
             "(%.2f MB to %.2f MB)" % (native["getAnswerBytes"] / 1e6, native["gzipBytes"] / 1e6)))
print(row % ("the web view's transfer of the answer: the rest", "%.1f" % (median(gets) - median(get_parses) - native["getMs"] - native["gzipMs"]), ""))
print("Beside it, in the headless shell")
print(row % ("CPU per save", "%.0f ms" % native["cpuPerSaveMs"], ""))
print(row % ("resident memory after save %d / after save 1" % runs, "%.0f MiB" % (native["lastSaveKiB"] / 1024),
             "%5.2fx" % (native["lastSaveKiB"] / native["firstSaveKiB"])))
print(row % ("load of the file, then the first get", "%.1f ms" % native["loadMs"], "+ %.1f ms" % native["getMs"]))
print("Start to first render")
for kind, seconds in starts.items():
    print(row % ("with " + kind, "%.3f s" % seconds, ""))
PY
