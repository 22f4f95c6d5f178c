#!/usr/bin/env bash
# Bitmap pages every reader draws: a PNG converted to EMF draws as the PNG in LibreOffice,
# Inkscape and emf2svg-conv, converted to APM as the PNG in LibreOffice and Inkscape, and
# converted to WMF as the PNG in LibreOffice (Inkscape's drawing of it is shown, below).
# Each drawing (through render-compare's renderers, or emf2svg-conv and rsvg-convert) is cut to
# what was drawn and compared with the PNG scaled to the same size; a reader that skips the
# bitmap records draws nothing and is far off.
#
# Usage: bitmap_readers.sh BUILD_DIR   (exit 77: a renderer or ImageMagick is missing)
set -u
build=$(cd "${1:?build folder}" && pwd)
source "$(dirname "$0")/lib/pinned_fonts.sh" && pin_fonts "$build" bitmap_readers wine || exit 1
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
compare=$shared/validators/render-compare
kavo=$build/tools/kavo
[ -x "$kavo" ] || { echo "skip: kavo not built"; exit 77; }
[ -x "$compare" ] || { echo "skip: no render-compare at $compare"; exit 77; }
for tool in wine soffice inkscape convert identify; do
    command -v $tool >/dev/null 2>&1 || { echo "skip: $tool is not installed"; exit 77; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# 96 x 64 pixels in 16-pixel blocks of distinct colours: a missing, shifted, flipped or
# recoloured band shows, and the blocks' edges are few enough that smoothing does not.
python3 - "$out/blocks.png" <<'PY' || fail "writing the PNG"
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
w, h = 96, 64
def pixel(x, y):
    bx, by = x // 16, y // 16
    return bytes((bx * 50 % 256, by * 80 % 256, 255 - bx * 40 if (bx + by) % 2 else 30))
raw = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(w)) for y in range(h))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n"
    + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY

# The RMSE (0 to 1) of a drawing, cut to what was drawn, against the PNG at that size.
distance() {
    local drawing=$1 name=$2
    convert "$drawing" -background white -flatten -fuzz 5% -trim +repage "$out/$name.trim.png" ||
        { echo 1; return; }
    local size
    size=$(identify -format %wx%h "$out/$name.trim.png")
    convert "$out/blocks.png" -filter point -resize "$size!" "$out/$name.ref.png"
    compare -metric RMSE "$out/$name.trim.png" "$out/$name.ref.png" null: 2>&1 |
        sed -n 's/.*(\(.*\))/\1/p'
}

check() {
    local name=$1 drawing=$2 limit=$3
    local d
    d=$(distance "$drawing" "$(echo "$name" | tr / _)")
    python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)' \
        "${d:-1}" "$limit" || fail "$name draws unlike the PNG (RMSE ${d:-none}, at most $limit)"
    echo "$name: RMSE $d"
}

for to in emf wmf apm; do
    "$kavo" convert "$out/blocks.png" "$out/blocks.$to" >"$out/log" 2>&1 ||
        fail "convert to $to: $(cat "$out/log")"
done
# Drawn as the PNG, the distance is 0.03 to 0.08 (smoothing, and a drawing one pixel narrower
# than the picture); a reader that draws no bitmap is at 0.39.
limit=0.12
# A plain WMF says nothing of its size: Inkscape draws it a few pixels wide, and scaled up the
# picture is a blur. Shown, not failed.
for to in emf wmf apm; do
    for r in soffice inkscape; do
        rm -rf "$out/keep"
        "$compare" -X wine,$r -s 192x128 -k "$out/keep" "$out/blocks.$to" >"$out/log" 2>&1
        [ -s "$out/keep/$r-B.png" ] || fail "$r did not render blocks.$to: $(cat "$out/log")"
        if [ $r = inkscape ] && [ $to = wmf ]; then
            echo "$to/$r: RMSE $(distance "$out/keep/$r-B.png" "$to-$r") (known: drawn at a few pixels)"
            continue
        fi
        check "$to/$r" "$out/keep/$r-B.png" $limit
    done
done
if command -v emf2svg-conv >/dev/null && command -v rsvg-convert >/dev/null; then
    emf2svg-conv -i "$out/blocks.emf" -o "$out/blocks.svg" >/dev/null 2>&1 || fail "emf2svg-conv"
    rsvg-convert "$out/blocks.svg" -o "$out/emf2svg.png" || fail "rsvg-convert"
    check emf/emf2svg "$out/emf2svg.png" $limit
fi
echo "bitmap pages: drawn by every reader"
