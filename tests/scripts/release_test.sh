#!/usr/bin/env bash
# scripts/release.sh: a signed archive with one top folder and a manifest that points at it, and
# a clear refusal for a folder that is not an application folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/kestrune-release-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # <description> <command…>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

make_app() {  # <folder> <executable name> <version>
  mkdir -p "$1/Contents/MacOS" "$1/Contents/Resources"
  cat > "$1/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleExecutable</key><string>$2</string>
<key>CFBundleIdentifier</key><string>com.quorvane.kestrune</string>
<key>CFBundleShortVersionString</key><string>$3</string>
</dict></plist>
PLIST
  printf '#!/bin/sh\necho new\n' > "$1/Contents/MacOS/$2"
  chmod +x "$1/Contents/MacOS/$2"
  echo icon > "$1/Contents/Resources/32x32.png"
}

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
make_app "$work/in/Kestrune.app" kestrune 1.0.2

bash "$root/scripts/release.sh" --secret-key "$work/key.sec" --app "$work/in/Kestrune.app/" \
  --out "$work/dist" --url-base "https://downloads.example/kestrune/" --notes 'Fixes "quotes" & more' \
  --platform linux-x86_64-app >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }

archive="$work/dist/Kestrune_1.0.2_linux-x86_64-app.tar.gz"
check "the output holds the archive, its signature and latest.json, nothing else" \
  test "$(cd "$work/dist" && ls | sort | tr '\n' ' ')" = \
       "Kestrune_1.0.2_linux-x86_64-app.tar.gz Kestrune_1.0.2_linux-x86_64-app.tar.gz.minisig latest.json "

check "latest.json has the version, notes, an RFC 3339 date and the platform entry" \
  python3 - "$work/dist/latest.json" "$archive.minisig" <<'PY'
import base64, datetime, json, sys
m = json.load(open(sys.argv[1]))
assert list(m) == ["version", "notes", "pub_date", "platforms"], list(m)
assert m["version"] == "1.0.2" and m["notes"] == 'Fixes "quotes" & more'
datetime.datetime.strptime(m["pub_date"], "%Y-%m-%dT%H:%M:%SZ")
entry = m["platforms"]["linux-x86_64-app"]
assert list(m["platforms"]) == ["linux-x86_64-app"]
assert entry["url"] == "https://downloads.example/kestrune/Kestrune_1.0.2_linux-x86_64-app.tar.gz", entry["url"]
assert base64.b64decode(entry["signature"]) == open(sys.argv[2], "rb").read()
PY

python3 -c 'import base64,json,sys; sys.stdout.buffer.write(base64.b64decode(json.load(open(sys.argv[1]))["platforms"]["linux-x86_64-app"]["signature"]))' \
  "$work/dist/latest.json" > "$work/from-manifest.minisig"
check "the manifest's signature verifies the archive with the public key" \
  minisign -Vq -p "$work/key.pub" -m "$archive" -x "$work/from-manifest.minisig"
# "ED" (prehashed) encodes as "RU…" in Base64, the legacy "Ed" as "RW…".
check "the signature is the prehashed kind" \
  grep -q "^RU" <(sed -n 2p "$work/from-manifest.minisig")
check "the archive has one top folder, the application folder" \
  test "$(tar -tzf "$archive" | cut -d/ -f1 | sort -u)" = "Kestrune.app"
mkdir "$work/out" && tar -xzf "$archive" -C "$work/out"
check "the archive holds the folder as it was, the program still executable" \
  bash -c "diff -r '$work/in/Kestrune.app' '$work/out/Kestrune.app' && test -x '$work/out/Kestrune.app/Contents/MacOS/kestrune'"

make_app "$work/broken/Kestrune.app" kestrune 1.0.3
rm "$work/broken/Kestrune.app/Contents/MacOS/kestrune"
check "a folder without the program its Info.plist names is refused" \
  bash -c "! bash '$root/scripts/release.sh' --secret-key '$work/key.sec' --app '$work/broken/Kestrune.app' --out '$work/dist2' 2>'$work/err' && grep -q 'missing or not executable' '$work/err' && test ! -e '$work/dist2/latest.json'"
check "no secret key, no release" \
  bash -c "! bash '$root/scripts/release.sh' --app '$work/in/Kestrune.app' --out '$work/dist3' 2>/dev/null && test ! -e '$work/dist3'"

exit $((failures > 0))
