#!/usr/bin/env bash
# The kavo tool as a user runs it: the samples it generates are the ones the project ships, and
# `kavo formats` and `kavo info` report them through the loaded module; a file that does not open
# is a clear message and a non-zero exit; the command line follows the usual conventions; and
# every command's JSON report has the one shape that docs/json-schema.json writes down.
#
# Usage: kavo_tool.sh BUILD_DIR
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
kavo=$(cd "$build" && pwd)/tools/kavo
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

# The conventions users bring: --version; per-command help on standard output with exit 0 (and
# never taken as a file name); --opt=value; -- ends the options; - is standard input.
version=$("$kavo" --version) || fail "--version"
[[ $version =~ ^kavo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $version"
for command in formats info load convert check dump replay samples; do
    "$kavo" help $command >"$out/help1" 2>&1 || fail "kavo help $command exits non-zero"
    "$kavo" $command --help >"$out/help2" 2>"$out/help2.err" || fail "kavo $command --help"
    cmp -s "$out/help1" "$out/help2" || fail "help $command and $command --help differ"
    [ -s "$out/help2.err" ] && fail "$command --help wrote to stderr"
    grep -q "^usage: kavo $command " "$out/help1" || fail "help $command: $(head -2 "$out/help1")"
    grep -q "^  4    an input could not be opened or read" "$out/help1" ||
        fail "help $command lacks the exit codes"
done
(cd "$out" && "$kavo" samples --help >/dev/null && [ ! -e "$out/--help" ]) ||
    fail "samples --help made a folder"
"$kavo" help nosuch >/dev/null 2>&1 && fail "help of an unknown command exits 0"
"$kavo" nosuch >/dev/null 2>&1; [ $? = 2 ] || fail "an unknown command does not exit 2"

"$kavo" info --dpi=96 --json "$root/samples/shapes.emf" >"$out/eq.json" || fail "--dpi=96"
grep -q '"pixels": \[236, 118\]' "$out/eq.json" || fail "--dpi=96: $(cat "$out/eq.json")"
"$kavo" info --dpi 96 --json "$root/samples/shapes.emf" | cmp -s - "$out/eq.json" ||
    fail "--dpi 96 and --dpi=96 differ"
"$kavo" info --dpi=many "$root/samples/shapes.emf" 2>"$out/err"; [ $? = 2 ] || fail "--dpi=many"
grep -q -- "--dpi takes a number from 1 to 1e+06, not 'many'" "$out/err" || fail "$(cat "$out/err")"
# A bad command line: exit 2, the option named with what it takes.
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    "$kavo" $args >/dev/null 2>"$out/err"
    rc=$?
    [ $rc = 2 ] || fail "kavo $args: exit $rc, not 2"
    grep -qF -- "$message" "$out/err" || fail "kavo $args: $(cat "$out/err")"
done <<'TABLE'
info --dpi|--dpi needs a value: --dpi N
check --json=yes x|--json takes no value
dump --bogus x|unknown option '--bogus' (options: --json)
convert -j0 --to wmf a b c|--jobs takes a number from 1 to 64, not '0'
convert --to=svg a b|--to takes emf, wmf or apm, not 'svg'
convert a b c|several inputs (or -o, -j) need --to emf, wmf or apm
formats extra|takes no arguments
TABLE
# Short options take their value attached or apart.
"$kavo" convert --to wmf -j2 -o"$out/short" "$root/samples/shapes.emf" 2>"$out/err" ||
    fail "-j2 -oDIR: $(cat "$out/err")"
[ -s "$out/short/shapes.wmf" ] || fail "-oDIR wrote nothing"

cp "$root/samples/shapes.wmf" "$out/--json"
(cd "$out" && "$kavo" check -- --json) | grep -q '^--json: ok (wmf' || fail "-- does not end the options"
"$kavo" check - <"$root/samples/shapes.emf" | grep -q '^standard input: ok (emf' || fail "check -"
"$kavo" dump - <"$root/samples/shapes.wmf" | cmp -s - <("$kavo" dump "$root/samples/shapes.wmf") ||
    fail "dump - differs from dump FILE"
"$kavo" load --json - <"$root/samples/shapes.apm" | grep -q '"path": "-"' || fail "load -"

# Inputs that are not files: their reason and exit 4, in every command.
mkdir "$out/adir.emf"
for command in info load check dump; do
    "$kavo" $command "$out/adir.emf" >/dev/null 2>"$out/err"
    rc=$?
    [ $rc = 4 ] || fail "$command on a directory: exit $rc"
    grep -q "adir.emf: Is a directory" "$out/err" || fail "$command on a directory: $(cat "$out/err")"
done

# One JSON shape for every command: each report validates against docs/json-schema.json, every
# input is listed (also those that cannot be opened), and the same things have the same names.
head -c 200 "$root/samples/shapes.emf" >"$out/cut.emf"
inputs=("$root"/samples/shapes.* "$out/cut.emf" "$out/adir.emf" "$out/nothing-here.wmf")
for command in info check load dump; do
    "$kavo" $command --json "${inputs[@]}" >"$out/$command.json" 2>/dev/null
done
"$kavo" formats --json >"$out/formats.json" || fail "formats --json"
"$kavo" info --json --dpi 300 "${inputs[@]}" >"$out/info300.json" 2>/dev/null
python3 "$here/../support/validate_json.py" "$root/docs/json-schema.json" "$out"/*.json ||
    fail "a report does not validate"
python3 - "$out" "${inputs[@]}" <<'PY' || fail "the reports disagree"
import json, sys
out, inputs = sys.argv[1], sys.argv[2:]
reports = {c: json.load(open("%s/%s.json" % (out, c))) for c in ("info", "check", "load", "dump")}
for command, report in reports.items():
    assert report["command"] == command, report
    files = report["files"]
    assert [f["path"] for f in files] == inputs, (command, [f["path"] for f in files])
    by = {f["path"].rsplit("/", 1)[1]: f for f in files}
    assert by["adir.emf"]["result"] == by["nothing-here.wmf"]["result"] == "unreadable", command
    assert "Is a directory" in by["adir.emf"]["error"]["message"], by["adir.emf"]
    for name, fmt in (("shapes.emf", "emf"), ("shapes.wmf", "wmf"), ("shapes.apm", "apm")):
        assert by[name]["result"] == "ok" and by[name]["format"] == fmt, (command, by[name])
    sizes = {f["path"]: f["bytes"] for f in files if "bytes" in f}
    assert all(sizes[p] == len(open(p, "rb").read()) for p in sizes), (command, sizes)
# The damaged file: refused with its first fault where the engine looks inside it.
for command in ("check", "load", "dump"):
    cut = reports[command]["files"][3]
    assert cut["result"] == "refused", (command, cut)
    assert "offset 48 (0x30), record 0 EMR_HEADER" in cut["error"]["message"], (command, cut)
    assert command == "load" or cut["error"]["offset"] == 48, (command, cut)
assert reports["check"]["files"][3]["error"]["record"] == "EMR_HEADER"
assert reports["dump"]["files"][1]["entries"][0]["name"] == "EMR_HEADER"
formats = json.load(open(out + "/formats.json"))
assert [f["format"] for f in formats["formats"]] == ["wmf", "apm", "emf"], formats
PY

# A file whose frame is sound but one record's content is not (a polyline that counts more
# points than it holds): read, "damaged", with the record listed; the report keeps the shape.
python3 - "$out/one-bad.emf" <<'PY' || fail "writing one-bad.emf"
import struct, sys
def record(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload
body = record(27, struct.pack("<ii", 0, 0))                      # EMR_MOVETOEX
body += record(87, struct.pack("<4iI", 0, 0, 9, 9, 1000) + struct.pack("<4h", 0, 0, 9, 9))
body += record(54, struct.pack("<ii", 9, 0))                     # EMR_LINETO
body += record(14, struct.pack("<3I", 0, 0, 20))                 # EMR_EOF
size = 108 + len(body)
header = struct.pack("<II4i4iIIIIHHIII2i2iIII2i", 1, 108, 0, 0, 9, 9, 0, 0, 264, 264,
                     0x464D4520, 0x10000, size, 5, 1, 0, 0, 0, 0, 1024, 768, 271, 203,
                     0, 0, 0, 271000, 203000)
open(sys.argv[1], "wb").write(header + body)
PY
"$kavo" check "$out/one-bad.emf" >"$out/one-bad.txt" || fail "a damaged file is not a refusal"
grep -q "one-bad.emf: damaged (emf, 5 records" "$out/one-bad.txt" || fail "check: $(cat "$out/one-bad.txt")"
"$kavo" check --json "$out/one-bad.emf" >"$out/one-bad.json" || fail "check --json of a damaged file"
python3 "$here/../support/validate_json.py" "$root/docs/json-schema.json" "$out/one-bad.json" ||
    fail "the report of a damaged file does not validate"
python3 - "$out/one-bad.json" <<'PY' || fail "the report of a damaged file: $(cat "$out/one-bad.json")"
import json, sys
entry = json.load(open(sys.argv[1]))["files"][0]
assert entry["result"] == "ok" and entry["format"] == "emf", entry
assert entry["damaged"] is True and entry["skippedCount"] == 1, entry
skipped = entry["skipped"][0]
assert (skipped["offset"], skipped["index"], skipped["record"]) == (124, 2, "EMR_POLYLINE16"), entry
assert skipped["reason"], entry
PY

# A name that JSON must escape (a quote, a backslash, a tab) comes back as it was.
odd=$out/$'odd "name"\\\twith.emf'
cp "$root/samples/shapes.emf" "$odd"
"$kavo" check --json "$odd" | python3 -c '
import json, sys
assert json.load(sys.stdin)["files"][0]["path"] == sys.argv[1], sys.argv[1]' "$odd" ||
    fail "an odd file name in JSON"

# A name that is not UTF-8 still makes valid JSON: each ill-formed sequence (a stray byte, a cut
# sequence, an overlong form, a surrogate) is one U+FFFD per maximal bad part; good UTF-8 stays.
mkdir "$out/names"
python3 - "$out/names" "$root/samples/shapes.emf" "$kavo" <<'PY' || fail "a non-UTF-8 file name in JSON"
import json, os, shutil, subprocess, sys
folder, sample, kavo = sys.argv[1:]
cases = [(b"\xff", "\ufffd"), (b"a\xe2\x82", "a\ufffd"), (b"\xe2\x82z", "\ufffdz"),
         (b"\xc0\xaf", "\ufffd\ufffd"), (b"\xed\xa0\x80", "\ufffd" * 3),
         (b"\xf4\x90\x80\x80", "\ufffd" * 4), ("\u00e9\u20ac\U0001f600".encode(), "\u00e9\u20ac\U0001f600")]
for raw, shown in cases:
    path = os.path.join(os.fsencode(folder), b"n" + raw + b".emf")
    shutil.copy(sample, path)
    report = subprocess.run([os.fsencode(kavo), b"check", b"--json", path], capture_output=True).stdout
    name = json.loads(report.decode("utf-8"))["files"][0]["path"]
    assert name == folder + "/n" + shown + ".emf", (raw, name)
PY

KAVO_MODULE=$out/no-such-module.so "$kavo" formats >"$out/nomodule" 2>&1
[ $? = 5 ] || fail "a module that does not load: not exit 5"
grep -q 'cannot load the module' "$out/nomodule" || fail "no module message"
echo "kavo tool: ok"
