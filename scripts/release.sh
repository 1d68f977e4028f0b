#!/usr/bin/env bash
# Packs a built application folder as a signed update and writes the manifest that points at it.
#
#   scripts/release.sh --secret-key <minisign secret key file> [options]
#
#   --app <folder>       the application folder to publish (default: build/Kestrune.app)
#   --notes <text>       release notes shown with the update (default: "Kestrune <version>")
#   --url-base <URL>     where the archive will be downloaded from, without the file name
#                        (default: https://github.com/brinmoor/kestrune/releases/download/v<version>)
#   --out <folder>       where the archive, its signature and latest.json go (default: dist)
#   --platform <key>     the manifest's platform key (default: linux-<machine>-app)
#
# The version is the folder's own (CFBundleShortVersionString in Contents/Info.plist). minisign
# asks for the key's password when it has one. Upload the archive and latest.json together; the
# program finds the update through latest.json.
set -euo pipefail

app=build/Kestrune.app
notes=""
url_base=""
out=dist
platform="linux-$(uname -m)-app"
secret_key=""

fail() { echo "release.sh: $*" >&2; exit 1; }

while (($#)); do
  case "$1" in
    --secret-key) secret_key=${2:?}; shift 2 ;;
    --app) app=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    --url-base) url_base=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --platform) platform=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument: $1" ;;
  esac
done

[ -n "$secret_key" ] || fail "give the minisign secret key with --secret-key <file>"
[ -f "$secret_key" ] || fail "no secret key file at $secret_key"
command -v minisign >/dev/null || fail "minisign is not installed (apt-get install minisign)"
app=${app%/}
[ -f "$app/Contents/Info.plist" ] || fail "$app is not an application folder (no Contents/Info.plist)"

# The folder's own name for its program and its version; the program must be there.
read_plist() {
  python3 - "$app/Contents/Info.plist" "$1" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f).get(sys.argv[2])
if not isinstance(value, str) or not value:
    sys.exit(1)
print(value)
PY
}
executable=$(read_plist CFBundleExecutable) || fail "Info.plist names no CFBundleExecutable"
version=$(read_plist CFBundleShortVersionString) || fail "Info.plist has no CFBundleShortVersionString"
[ -x "$app/Contents/MacOS/$executable" ] || fail "$app/Contents/MacOS/$executable is missing or not executable"

notes=${notes:-"Kestrune $version"}
url_base=${url_base:-"https://github.com/brinmoor/kestrune/releases/download/v$version"}
url_base=${url_base%/}
archive_name="Kestrune_${version}_${platform}.tar.gz"
mkdir -p "$out"
archive="$out/$archive_name"

# One top folder (the application folder), owners not carried over.
tar --sort=name --owner=0 --group=0 --numeric-owner -czf "$archive" \
  -C "$(dirname "$app")" "$(basename "$app")"

rm -f "$archive.minisig"
minisign -S -s "$secret_key" -m "$archive" -x "$archive.minisig" \
  -t "Kestrune $version $platform $(date -u +%Y-%m-%dT%H:%M:%SZ)"

python3 - "$out/latest.json" "$version" "$notes" "$platform" "$url_base/$archive_name" "$archive.minisig" <<'PY'
import base64, datetime, json, sys
path, version, notes, platform, url, signature_file = sys.argv[1:]
with open(signature_file, "rb") as f:
    signature = base64.b64encode(f.read()).decode("ascii")
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": url, "signature": signature}},
}
with open(path, "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
PY

echo "Wrote $archive, $archive.minisig and $out/latest.json (version $version, $platform)."
echo "Upload $archive_name and latest.json so that $url_base/$archive_name serves the archive."
