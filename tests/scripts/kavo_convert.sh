#!/usr/bin/env bash
# `kavo convert` as a user runs it: the shipped samples and a PNG made here go to EMF, WMF and
# APM and back again; each result loads through the module with the page size it was saved
# with; the exit code says which kind of failure happened; and, where the independent
# validators are installed, every file written passes them. Nothing is lost: an interrupted or
# failed convert leaves OUT (and IN of the same name) as it was; a batch goes on past a broken
# file.
#
# Usage: kavo_convert.sh BUILD_DIR   (exit 77: the tool is not built)
set -u
build=${1:?build folder}
source "$(dirname "$0")/lib/pinned_fonts.sh" && pin_fonts "$build" kavo_convert || exit 1
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
kavo=$build/tools/kavo
[ -x "$kavo" ] || { echo "kavo not built"; exit 77; }
validate=${KAVO_VALIDATE:-$here/../../../shared/validators/validate}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Two small images: 5 x 3 truecolour and 4 x 2 with a palette, so that both the 24-bit page and
# the 8-bit page with its palette are drawn.
python3 - "$out" <<'PY' || fail "writing the PNG fixtures"
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(path, w, h, colour_type, rows, palette=b""):
    raw = b"".join(b"\0" + r for r in rows)
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
    if palette:
        body += chunk(b"PLTE", palette)
    body += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + body)
png(sys.argv[1] + "/rgb.png", 5, 3, 2,
    [b"".join(bytes((x * 50, y * 100, 255 - x * 40)) for x in range(5)) for y in range(3)])
png(sys.argv[1] + "/pal.png", 4, 2, 3, [bytes((0, 1, 2, 3)), bytes((3, 2, 1, 0))],
    palette=bytes((255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255)))
PY

# "WIDTH HEIGHT" of the page LoadImageData makes of a file.
page_size() {
    "$kavo" load --json "$1" | python3 -c '
import json, sys
r = json.load(sys.stdin)["files"][0]
assert r["result"] == "ok", r
print(*r["size"]["pixels"])'
}

# "WIDTH HEIGHT" that an APM's placeable header gives its bounding box.
apm_box() {
    python3 -c '
import struct, sys
h = open(sys.argv[1], "rb").read(22)
key, _, l, t, r, b = struct.unpack("<IHhhhh", h[:14])
assert key == 0x9AC6CDD7, hex(key)
print(r - l, b - t)' "$1"
}

have_validators=0
if [ -x "$validate" ]; then
    have_validators=1
fi
# A file must pass each validator that can read it; one that is not installed says "n/a".
check_valid() {
    [ $have_validators = 1 ] || return 0
    local report
    report=$("$validate" -t uemf,libwmf "$1" 2>&1)
    if echo "$report" | grep -Eq 'FAIL|CRASH|TIMEOUT'; then
        fail "validators refuse $1: $report"
    fi
}

convert_ok() {
    "$kavo" convert "$@" >"$out/log" 2>&1 || fail "kavo convert $*: exit $? $(cat "$out/log")"
}

# Every source into every format, and every result back into every format. A target keeps the
# page size of what it was made from, except that an APM's header states that size itself (the
# loader draws placeable files at twice their size on the screen, so reloading is no measure).
sources="$root/samples/shapes.emf $root/samples/shapes.wmf $root/samples/shapes.apm
         $out/rgb.png $out/pal.png"
for src in $sources; do
    name=$(basename "$src" | tr . _)
    if [ "${src##*.}" = png ]; then
        # A bitmap page is as many pixels as the image at the conversion's 72 dpi.
        src_size=$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read(24)
print(*struct.unpack(">II", d[16:24]))' "$src")
    else
        src_size=$(page_size "$src") || fail "loading $src"
    fi
    for to in emf wmf apm; do
        first=$out/$name.$to
        convert_ok "$src" "$first"
        check_valid "$first"
        if [ $to = apm ]; then
            [ "$(apm_box "$first")" = "$src_size" ] ||
                fail "$first: header box $(apm_box "$first"), page $src_size"
            size=$(page_size "$first") || fail "loading $first"
        else
            size=$(page_size "$first") || fail "loading $first"
            [ "$size" = "$src_size" ] || [ "${src##*.}" = png ] ||
                fail "$first: page $size, source $src_size"
        fi
        for back in emf wmf apm; do
            again=$out/$name.$to.$back
            # The target's format from --to, with a name that does not say it.
            convert_ok --to $back "$first" "$again.out"
            mv "$again.out" "$again"
            check_valid "$again"
            if [ $back = apm ]; then
                [ "$(apm_box "$again")" = "$size" ] ||
                    fail "$again: header box $(apm_box "$again"), page $size"
            else
                [ "$(page_size "$again")" = "$size" ] ||
                    fail "$again: page $(page_size "$again"), made from a page of $size"
            fi
        done
    done
done

# A bitmap page saved as EMF is the header, the stretch mode, one band of all the rows and EMR_EOF.
records=$("$kavo" load --json "$out/rgb_png.emf" | python3 -c 'import json,sys; print(json.load(sys.stdin)["files"][0]["records"])')
[ "$records" = 4 ] || fail "rgb.png as EMF has $records records, not 4"

# Failures: exit code and message per kind.
expect() {
    local code=$1 pattern=$2
    shift 2
    "$kavo" convert "$@" >"$out/log" 2>&1
    local rc=$?
    [ $rc = "$code" ] || fail "kavo convert $*: exit $rc, expected $code: $(cat "$out/log")"
    grep -q -- "$pattern" "$out/log" || fail "kavo convert $*: message $(cat "$out/log")"
}
head -c 300 /dev/urandom >"$out/noise.emf"
printf '\x89PNG\r\n\x1a\nbroken' >"$out/broken.png"
expect 4 "missing.emf: No such file or directory" "$out/missing.emf" "$out/x.emf"
expect 1 "BADI" "$out/noise.emf" "$out/x.emf"
expect 1 "broken.png" "$out/broken.png" "$out/x.emf"
expect 2 "say --to" "$root/samples/shapes.emf" "$out/x.svg"
expect 2 "say --to" "$root/samples/shapes.emf" "$out/noextension"
expect 2 "--to takes emf, wmf or apm, not 'svg'" --to svg "$root/samples/shapes.emf" "$out/x.emf"
expect 2 "unknown option" --bogus "$root/samples/shapes.emf" "$out/x.emf"
expect 2 "usage" "$root/samples/shapes.emf"
expect 3 "x.emf: No such file or directory" "$root/samples/shapes.emf" "$out/no/such/folder/x.emf"
expect 3 "x.wmf: No such file or directory" "$out/rgb.png" "$out/no/such/folder/x.wmf"
[ ! -e "$out/x.emf" ] || fail "a refused conversion left $out/x.emf behind"

# Nothing lost. An interrupted in-place convert of a large input leaves the source as it was and
# no file beside it; so do SIGTERM and SIGHUP.
python3 -c '
import sys
w = h = 4000
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(range(256)) * (w * h * 3 // 256))
' >"$out/big.ppm" || fail "writing the large image"
mkdir "$out/inplace"
for signal in INT TERM HUP; do
    # An image by its signature, whatever its name says; OUT's extension gives the format.
    cp "$out/big.ppm" "$out/inplace/big.emf"
    "$kavo" convert "$out/inplace/big.emf" "$out/inplace/big.emf" 2>"$out/log" &
    pid=$!
    # Once the new file beside it exists, the convert is writing.
    for _ in $(seq 200); do
        ls -A "$out/inplace" | grep -q kavo- && break
        sleep 0.01
    done
    kill -$signal $pid
    wait $pid
    rc=$?
    [ $rc -gt 128 ] || fail "SIG$signal: convert exit $rc (finished before the signal?)"
    cmp -s "$out/big.ppm" "$out/inplace/big.emf" || fail "SIG$signal: the source changed"
    [ "$(ls -A "$out/inplace")" = big.emf ] || fail "SIG$signal left: $(ls -A "$out/inplace")"
done

# A failed write says why, exits 3 and leaves nothing: a full device, a size limit reached in the
# middle of the chunked write, an existing OUT kept whole when the new one cannot be written.
if [ -w /dev/full ]; then
    expect 3 "/dev/full: No space left on device" --to wmf "$root/samples/shapes.apm" /dev/full
    expect 3 "/dev/full: No space left on device" --to emf "$out/big.ppm" /dev/full
fi
echo "older" >"$out/kept.emf"
(ulimit -f 2000; "$kavo" convert --to emf "$out/big.ppm" "$out/kept.emf") >"$out/log" 2>&1
rc=$?
[ $rc = 3 ] || fail "a size-limited write: exit $rc: $(cat "$out/log")"
grep -q "kept.emf: File too large" "$out/log" || fail "size limit message: $(cat "$out/log")"
[ "$(cat "$out/kept.emf")" = older ] || fail "a failed write changed the existing OUT"
ls -A "$out" | grep -q kavo- && fail "a failed write left $(ls -A "$out" | grep kavo-)"
# A replaced OUT keeps its permissions, and a symbolic link stays a link to the new file; a new
# OUT gets the umask's permissions, not those of a private temporary file.
echo old >"$out/mode.wmf"
chmod 640 "$out/mode.wmf"
ln -s mode.wmf "$out/link.wmf"
convert_ok --to wmf "$root/samples/shapes.emf" "$out/link.wmf"
[ -L "$out/link.wmf" ] || fail "the link was replaced by a file"
[ "$(stat -c %a "$out/mode.wmf")" = 640 ] || fail "mode $(stat -c %a "$out/mode.wmf"), not 640"
"$kavo" check "$out/mode.wmf" | grep -q ': ok (wmf' || fail "the link's file does not hold the new picture"
(umask 022 && "$kavo" convert --to wmf "$root/samples/shapes.emf" "$out/fresh.wmf") ||
    fail "convert to a new file"
[ "$(stat -c %a "$out/fresh.wmf")" = 644 ] || fail "a new OUT has mode $(stat -c %a "$out/fresh.wmf")"

# The replacement has no set-id bit, and keeps the old owner and group where the system lets it
# (root may give a file away).
echo old >"$out/setid.wmf"
chmod 4754 "$out/setid.wmf"
owner=$(id -u)
if [ "$owner" = 0 ] && id nobody >/dev/null 2>&1; then
    chown nobody:"$(id -gn nobody)" "$out/setid.wmf"
    owner=$(id -u nobody)
fi
chmod 4754 "$out/setid.wmf"
convert_ok --to wmf "$root/samples/shapes.emf" "$out/setid.wmf"
[ "$(stat -c %a "$out/setid.wmf")" = 754 ] || fail "set-id replacement has mode $(stat -c %a "$out/setid.wmf")"
[ "$(stat -c %u "$out/setid.wmf")" = "$owner" ] || fail "replacement owned by $(stat -c %u "$out/setid.wmf"), not $owner"
# A dangling link stays a link, and its file is made where it points (relative to the link).
mkdir "$out/pointed"
ln -s pointed/made.wmf "$out/dangling.wmf"
convert_ok --to wmf "$root/samples/shapes.emf" "$out/dangling.wmf"
[ -L "$out/dangling.wmf" ] || fail "the dangling link was replaced by a file"
"$kavo" check "$out/pointed/made.wmf" | grep -q ': ok (wmf' || fail "no file where the dangling link points"
# A name of a descriptor the shell opened is written through it: a log opened with >> keeps what
# it held and gets the picture after it, in the same file.
convert_ok --to wmf "$root/samples/shapes.emf" "$out/reference.wmf"
for name in /dev/stdout /dev/fd/3 /proc/self/fd/3; do
    echo "first line" >"$out/log.wmf"
    inode=$(stat -c %i "$out/log.wmf")
    "$kavo" convert --to wmf "$root/samples/shapes.emf" "$name" >>"$out/log.wmf" 3>>"$out/log.wmf" ||
        fail "convert to $name"
    [ "$(stat -c %i "$out/log.wmf")" = "$inode" ] || fail "$name: the shell's file was replaced"
    [ "$(head -1 "$out/log.wmf")" = "first line" ] || fail "$name: the appended-to file was truncated"
    tail -c +12 "$out/log.wmf" | cmp -s - "$out/reference.wmf" || fail "$name: not the picture after the line"
done

# A device that takes the bytes is written in place, never replaced.
convert_ok --to wmf "$root/samples/shapes.emf" /dev/null
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# --to FMT with two files: IN OUT, unless the second could be an input (a batch of two) or its
# name says another format. Those are refused and leave it as it was.
cp "$root/samples/shapes.wmf" "$out/pair.wmf"
cp "$out/rgb.png" "$out/pair.out"
echo "some notes" >"$out/notes.out"
expect 2 "disagree; to convert both files, say -o DIR" --to emf "$out/pair.wmf" "$out/pair.wmf"
expect 2 "disagree" --to emf "$root/samples/shapes.wmf" "$out/not-there.wmf"
expect 2 "disagree" --to wmf "$root/samples/shapes.emf" "$out/not-there.png"
expect 2 "pair.wmf exists and is a picture kavo reads" --to wmf "$root/samples/shapes.emf" "$out/pair.wmf"
expect 2 "pair.out exists and is a picture kavo reads" --to emf "$root/samples/shapes.wmf" "$out/pair.out"
cmp -s "$out/pair.wmf" "$root/samples/shapes.wmf" || fail "a refused pair changed its second file"
cmp -s "$out/pair.out" "$out/rgb.png" || fail "a refused pair changed its second file"
[ ! -e "$out/not-there.wmf" ] || fail "a refused pair wrote its second file"
# What stays IN OUT: without --to; --to with a new OUT of its extension (an APM may be a .wmf);
# an existing OUT that is no picture; standard input.
while read -r args; do
    # shellcheck disable=SC2086
    convert_ok $args
done <<TABLE
$root/samples/shapes.emf $out/pair.wmf
--to wmf $root/samples/shapes.emf $out/pair-new.wmf
--to apm $root/samples/shapes.emf $out/pair-apm.wmf
--to emf $root/samples/shapes.wmf $out/notes.out
TABLE
"$kavo" convert --to wmf - "$out/pair.wmf" <"$root/samples/shapes.emf" || fail "convert --to wmf - OUT"
"$kavo" check "$out/pair-apm.wmf" | grep -q ': ok (apm' || fail "--to apm into a .wmf name"
"$kavo" check "$out/notes.out" | grep -q ': ok (emf' || fail "--to emf into an existing non-picture"

# Inputs that are not files: a message and exit 4, never an abort.
mkdir "$out/adir.emf"
mkfifo "$out/fifo.emf"
: >"$out/empty.emf"
expect 4 "adir.emf: Is a directory" "$out/adir.emf" "$out/x.wmf"
expect 4 "fifo.emf: is a FIFO" "$out/fifo.emf" "$out/x.wmf"
expect 4 "empty.emf: is empty" "$out/empty.emf" "$out/x.wmf"
# A damaged metafile: the first fault, as check finds it.
head -c 200 "$root/samples/shapes.emf" >"$out/cut.emf"
expect 1 "cut.emf: not a sound emf file: offset 48 (0x30), record 0 EMR_HEADER" "$out/cut.emf" "$out/x.wmf"

# Standard input and output are streams.
"$kavo" convert --to=wmf - - <"$root/samples/shapes.emf" >"$out/piped.wmf" 2>"$out/log" ||
    fail "convert - -: $(cat "$out/log")"
convert_ok --to wmf "$root/samples/shapes.emf" "$out/named.wmf"
cmp -s "$out/piped.wmf" "$out/named.wmf" || fail "convert through pipes differs from files"

# A batch: corpus files and one broken file on several threads. The broken one is named with
# its reason, every other one is converted, and the exit code says that one failed.
corpus=$root/../shared/corpus
batch=()
if [ -d "$corpus" ]; then
    mapfile -t batch < <(find "$corpus" -type f \( -name '*.emf' -o -name '*.wmf' \) | sort | head -12)
fi
batch+=("$root/samples/shapes.apm" "$out/cut.emf")
"$kavo" convert --to emf -o "$out/batch" -j 4 "${batch[@]}" >"$out/log" 2>&1
rc=$?
[ $rc = 1 ] || fail "a batch with one broken file: exit $rc: $(cat "$out/log")"
grep -q "cut.emf: not a sound emf file" "$out/log" || fail "batch summary: $(cat "$out/log")"
good=0
for f in "${batch[@]}"; do
    [ "$f" = "$out/cut.emf" ] && continue
    base=$(basename "$f")
    "$kavo" check -- "$f" >/dev/null 2>&1 || continue  # the corpus's own refused files
    good=$((good + 1))
    [ -s "$out/batch/${base%.*}.emf" ] || fail "batch: no output for $f: $(cat "$out/log")"
done
failed=$(sed -n 's/.* converted, \([0-9]*\) failed$/\1/p' "$out/log")
[ "$(ls "$out/batch" | wc -l)" = $(( ${#batch[@]} - failed )) ] ||
    fail "batch: $(ls "$out/batch" | wc -l) files for ${#batch[@]} inputs, $failed failed"

if [ $have_validators = 1 ]; then
    echo "kavo convert: ok (outputs validated)"
else
    echo "kavo convert: ok (validators not installed: outputs not validated)"
fi
