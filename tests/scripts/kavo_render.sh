#!/usr/bin/env bash
# kavo render as a user runs it: the canvas each way of sizing it gives, the three formats and
# what opens them, the background, and the answers to mistakes (exit 2 for usage, 1 for an input
# that does not read, 3 for an output that cannot be written, no partial file left behind).
#
# Usage: kavo_render.sh BUILD_DIR
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
kavo=$build/tools/kavo
[ -x "$kavo" ] || { echo "kavo not built"; exit 77; }
command -v identify >/dev/null || { echo "no ImageMagick"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
emf=$root/samples/shapes.emf
size() { identify -format '%wx%h' "$1"; }

# Sizes: the frame at 96 dpi, at another resolution, a width alone (proportional), both.
"$kavo" render "$emf" "$out/a.png" || fail "render to PNG"
natural=$(size "$out/a.png")
w=${natural%x*} h=${natural#*x}
"$kavo" render --dpi 192 "$emf" "$out/b.png" || fail "--dpi"
big=$(size "$out/b.png")
near() { [ $(( $1 - $2 )) -le 1 ] && [ $(( $2 - $1 )) -le 1 ]; }  # within a pixel (rounding)
near "${big%x*}" $((w * 2)) && near "${big#*x}" $((h * 2)) || fail "--dpi 192 gives $big, not twice $natural"
identify -verbose "$out/b.png" | grep -q 'Resolution: 75.59x75.59' || fail "--dpi 192: the PNG does not record 192 dpi"
"$kavo" render --width 300 "$emf" "$out/c.png" || fail "--width"
wide=$(size "$out/c.png")
[ "${wide%x*}" = 300 ] && near "${wide#*x}" $(( (300 * h + w / 2) / w )) || fail "--width 300 gives $wide for $natural"
"$kavo" render --exact --width 50 --height 20 "$emf" "$out/d.png" || fail "--width --height"
[ "$(size "$out/d.png")" = 50x20 ] || fail "--width 50 --height 20 gives $(size "$out/d.png")"

# The background: white unless told, or transparent.
[ "$(convert "$out/a.png" -format '%[pixel:p{0,0}]' info:)" = "white" ] ||
    [ "$(convert "$out/a.png" -format '%[pixel:p{0,0}]' info:)" = "srgb(255,255,255)" ] || fail "default background"
"$kavo" render --background transparent "$emf" "$out/t.png" || fail "transparent"
[ "$(convert "$out/t.png" -format '%[fx:p{0,0}.a]' info:)" = 0 ] || fail "transparent corner"
"$kavo" render --background '#ff0000' "$emf" "$out/r.png" || fail "--background colour"
[ "$(convert "$out/r.png" -format '%[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)]' info:)" = "255,0" ] ||
    fail "red background"

# Vector formats, and every input format.
"$kavo" render "$emf" "$out/a.svg" && grep -q '<svg' "$out/a.svg" || fail "SVG"
"$kavo" render "$emf" "$out/a.pdf" && [ "$(head -c 5 "$out/a.pdf")" = "%PDF-" ] || fail "PDF"
command -v pdftoppm >/dev/null && { pdftoppm -png -r 96 "$out/a.pdf" "$out/p" || fail "the PDF opens"; }
command -v rsvg-convert >/dev/null && { rsvg-convert "$out/a.svg" -o "$out/s.png" || fail "the SVG opens"; }
for f in shapes.wmf shapes.apm; do
    "$kavo" render "$root/samples/$f" "$out/$f.png" || fail "render $f"
done

# Standard output takes the whole drawing.
"$kavo" render "$emf" - >"$out/stdout.png" || fail "render to standard output"
cmp -s "$out/stdout.png" "$out/a.png" || fail "the drawing on standard output differs from the file"
"$kavo" render --to svg "$emf" "$out/named.png" && grep -q '<svg' "$out/named.png" || fail "--to svg"
rm -f "$out/stdout.png" "$out/named.png"

# Mistakes.
before=$(ls "$out" | wc -l)
expect() {  # CODE ARGS...
    local want=$1
    shift
    "$kavo" render "$@" >/dev/null 2>"$out/err"
    local got=$?
    [ $got = "$want" ] || fail "render $*: exit $got, not $want ($(cat "$out/err"))"
    [ -s "$out/err" ] || fail "render $*: no message"
}
expect 2 "$emf"
expect 2 "$emf" "$out/x.bmp"
expect 2 --to gif "$emf" "$out/x.png"
expect 2 --dpi 0 "$emf" "$out/x.png"
expect 2 --dpi 96 --width 10 "$emf" "$out/x.png"
expect 2 --height 10 "$emf" "$out/x.png"
expect 2 --background nocolour "$emf" "$out/x.png"
expect 2 --frobnicate "$emf" "$out/x.png"
expect 1 "$out/missing.emf" "$out/x.png"
head -c 100 /dev/urandom >"$out/noise.emf"
expect 1 "$out/noise.emf" "$out/x.png"
expect 3 "$emf" "$out/no/such/folder/x.png"
expect 3 --width 100000 --height 100000 "$emf" "$out/x.png"
[ ! -e "$out/x.png" ] || fail "a failed render left $out/x.png"
[ "$(ls "$out" | wc -l)" = $((before + 2)) ] || fail "a failed render left a file behind: $(ls "$out")"  # err, noise.emf
echo "kavo render: sizes, formats, background and errors as documented"
