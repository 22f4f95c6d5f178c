#!/usr/bin/env bash
# The kavo tool as a user runs it: the samples it generates are the ones the project ships, and
# `kavo formats` and `kavo info` report them through the loaded module; a file that does not open
# is a clear message and a non-zero exit.
#
# Usage: kavo_tool.sh BUILD_DIR
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
kavo=$build/tools/kavo
[ -x "$kavo" ] || { echo "kavo not built"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$kavo" samples "$out" >/dev/null || fail "kavo samples"
for f in shapes.emf shapes.wmf shapes.apm; do
    cmp -s "$out/$f" "$root/samples/$f" || fail "samples/$f differs from what the generator writes"
done

"$kavo" formats >"$out/formats" || fail "kavo formats"
grep -q '^3 formats' "$out/formats" || fail "formats: $(cat "$out/formats")"
grep -q '"|EMF - Enhanced Metafile|\*.emf"' "$out/formats" || fail "formats lacks EMF"

"$kavo" info --json "$root"/samples/shapes.* >"$out/info.json" || fail "kavo info"
python3 - "$out/info.json" <<'PY' || fail "info --json"
import json, sys
rows = {r["path"].rsplit("/", 1)[1]: r for r in json.load(open(sys.argv[1]))["files"]}
assert rows["shapes.emf"]["format"] == "emf" and rows["shapes.emf"]["size"]["points"][0] == 177, rows
assert rows["shapes.apm"]["format"] == "apm" and rows["shapes.apm"]["size"]["inches"][0] > 2.08, rows
assert rows["shapes.wmf"]["name"] == "Windows Metafile", rows
assert all(r["result"] == "ok" and r["code"] == "RCOK" and r["bytes"] > 0 for r in rows.values()), rows
PY

if "$kavo" info "$out/does-not-exist.emf" >"$out/missing" 2>&1; then
    fail "a missing file exited 0"
fi
grep -q 'does-not-exist.emf: No such file or directory' "$out/missing" || fail "missing file message: $(cat "$out/missing")"

KAVO_MODULE=$out/no-such-module.so "$kavo" formats >"$out/nomodule" 2>&1 && fail "no module exited 0"
grep -q 'cannot load the module' "$out/nomodule" || fail "no module message"
echo "kavo tool: ok"
