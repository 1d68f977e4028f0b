#!/usr/bin/env bash
# Update bench: download + signature check + installation of a 50 MB update archive from a local
# HTTPS server by the updater group (the shipped libcurl client, libsodium, libarchive), beside
# `curl` + `minisign -V` + `tar -xzf` of the same archive in the same run. Prints the median time
# and the peak resident memory of each; the goal is the updater within 1.5x of the tools' time.
#   bash bench/update_bench.sh [runs] [size in MiB]      (default 5 runs, 50 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
runs=${1:-5}
size=${2:-50}

if [ -z "${KESTRUNE_BENCH_PREBUILT:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target update_bench_driver >/dev/null
fi

exec /usr/bin/python3 - "$build/bench/update_bench_driver" "$root" "$runs" "$size" <<'PY'
import base64, json, os, shutil, statistics, subprocess, sys, tempfile, time

driver, root, runs, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
work = tempfile.mkdtemp(prefix="kestrune-update-bench-")

def run(argv, **kwargs):
    """Runs a program to its end; (seconds, peak resident KiB, stdout)."""
    started = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    out = proc.stdout.read()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (argv[0], err.decode(errors="replace")))
    return elapsed, usage.ru_maxrss, out

def app_folder(path, program, version, payload=0):
    os.makedirs(os.path.join(path, "Contents", "MacOS"))
    os.makedirs(os.path.join(path, "Contents", "Resources"))
    with open(os.path.join(path, "Contents", "Info.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
                "<key>CFBundleExecutable</key><string>%s</string>"
                "<key>CFBundleShortVersionString</key><string>%s</string></dict></plist>\n" % (program, version))
    exe = os.path.join(path, "Contents", "MacOS", program)
    with open(exe, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(exe, 0o755)
    if payload:
        # Random bytes do not compress: the archive is about as large as the folder.
        with open(os.path.join(path, "Contents", "Resources", "payload.bin"), "wb") as f:
            for _ in range(payload):
                f.write(os.urandom(1 << 20))
    return exe

server = None
try:
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(root, "tests/groups/updater/https_test_server.py"),
                               os.path.join(work, "server")], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    ready = server.stdout.readline().decode().split()
    if not ready or ready[0] != "READY":
        sys.exit("the bench server did not start")
    base = "https://127.0.0.1:%s" % ready[1]
    ca = os.path.join(work, "server", "ca.pem")
    files = os.path.join(work, "server", "files")

    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(work, "key.pub"), "-s", os.path.join(work, "key.sec")],
                   check=True, stdout=subprocess.DEVNULL)
    app_folder(os.path.join(work, "release", "Kestrune.app"), "kestrune", "1.0.2", payload=size)
    subprocess.run(["bash", os.path.join(root, "scripts/release.sh"), "--secret-key", os.path.join(work, "key.sec"),
                    "--app", os.path.join(work, "release", "Kestrune.app"), "--out", files,
                    "--url-base", base + "/files"], check=True, stdout=subprocess.DEVNULL)
    manifest = json.load(open(os.path.join(files, "latest.json")))
    entry = next(iter(manifest["platforms"].values()))
    archive_bytes = os.path.getsize(os.path.join(files, entry["url"].rsplit("/", 1)[1]))
    with open(os.path.join(work, "from-manifest.minisig"), "wb") as f:
        f.write(base64.b64decode(entry["signature"]))
    pubkey = base64.b64encode(open(os.path.join(work, "key.pub"), "rb").read()).decode()

    tools, ours, ours_process = [], [], []
    tools_peak, ours_peak = 0, 0
    for i in range(runs):
        # The tools, one after the other, as a careful person would do it by hand.
        dest = os.path.join(work, "tools-%d" % i)
        os.makedirs(os.path.join(dest, "x"))
        archive = os.path.join(dest, "update.tar.gz")
        t1, m1, _ = run(["curl", "-sS", "--fail", "--cacert", ca, "-o", archive, entry["url"]])
        t2, m2, _ = run(["minisign", "-Vq", "-p", os.path.join(work, "key.pub"), "-m", archive,
                         "-x", os.path.join(work, "from-manifest.minisig")])
        t3, m3, _ = run(["tar", "-xzf", archive, "-C", os.path.join(dest, "x")])
        tools.append(t1 + t2 + t3)
        tools_peak = max(tools_peak, m1, m2, m3)
        shutil.rmtree(dest)

        # The updater group over an installed application folder of the old version.
        installed = os.path.join(work, "installed-%d" % i, "Kestrune.app")
        program = app_folder(installed, "kestrune", "1.0.1")
        elapsed, peak, out = run([driver, base + "/files/latest.json", pubkey, ca, program])
        figures = json.loads(out.decode().strip().splitlines()[-1])
        payload = os.path.join(installed, "Contents", "Resources", "payload.bin")
        if os.path.getsize(payload) != size << 20:
            sys.exit("the update was not installed whole")
        ours.append(figures["installMs"] / 1000)
        ours_process.append(elapsed)
        ours_peak = max(ours_peak, peak)
        shutil.rmtree(os.path.dirname(installed))

    med_tools, med_ours = statistics.median(tools), statistics.median(ours)
    print("Update bench: %d MiB payload, archive %.1f MiB, %d runs, medians" % (size, archive_bytes / 2**20, runs))
    print("  %-44s %8.3f s   peak %7.1f MiB" % ("curl + minisign -V + tar -xzf", med_tools, tools_peak / 1024))
    print("  %-44s %8.3f s   peak %7.1f MiB" % ("updater: download + verify + install", med_ours, ours_peak / 1024))
    print("  %-44s %8.3f s" % ("updater process, start to end (with check)", statistics.median(ours_process)))
    print("  time ratio updater / tools: %.2fx (goal: at most 1.5x)" % (med_ours / med_tools))
finally:
    if server:
        server.stdin.close()
        server.wait()
    shutil.rmtree(work, ignore_errors=True)
PY
