#!/usr/bin/env bash
# bench/render_others.sh [BUILD_DIR]: the whole-process time and peak memory of drawing the same
# pictures at 1600 x 1200 with kavo render and with the other renderers that are installed:
# wmf2gd (WMF to PNG), emf2svg-conv (EMF to SVG, beside kavo's own SVG), Inkscape, LibreOffice,
# and Wine's PlayEnhMetaFile / PlayMetaFile (mfrender.exe of the render comparisons, when
# built). The pictures: the generated EMF and WMF of bench_render, and the median corpus file.
#
# Each row is the median of RUNS runs (default 3): wall seconds, processor seconds (user +
# system) and peak MiB of the largest process, then the wall time over kavo's on the same job
# (smooth; exact for wmf2gd and Wine, which draw aliased; SVG for emf2svg-conv) - above 1.00 the
# other renderer is slower. kavo draws a large drawing in
# bands on several threads; "kavo, one cpu" is the same command held to one processor.
#
# Last figures (15 processors shared with other work, load average 16 to 27; wall seconds /
# peak MiB; "before": one pass and libpng's adaptive row filters, one run each):
#                          generated.emf   generated.wmf   median EMF (45 KB)
#   kavo before             6.39 / 21       6.56 / 40       0.08 / 15
#   kavo --exact before     1.65 / 21       1.32 / 40       0.06 / 15
#   kavo                    4.38 / 21       3.31 / 40       0.06 / 15
#   kavo --exact            2.28 / 21       1.54 / 40       0.04 / 15
#   kavo, one cpu           8.39 / 21       7.04 / 40       0.07 / 15
#   kavo --exact, one cpu   1.46 / 21       1.82 / 40       0.03 / 15
#   kavo to SVG             3.68 / 396          -           0.02 / 8
#   emf2svg-conv (SVG)      0.78 / 86           -           0.01 / 5
#   wmf2gd                      -           0.67 / 5            -
#   inkscape               12.10 / 1480    23.48 / 1946     0.45 / 84
#   soffice                 7.04 / 372      5.25 / 383      1.20 / 209
#   wine                    0.95 / 35       0.77 / 59       0.13 / 23
# Bands scale with free processors: on 1, 2, 4 and 8 of them the generated EMF took 5.96, 3.51,
# 1.86 and 1.58 s smooth and 1.09, 0.82, 0.66 and 0.63 s exact in one run at that load.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FONTCONFIG_FILE=$root/draw/fonts.conf
KAVO_BENCH_WRITE=$work "$build/bench/bench_render" --benchmark_filter=Generated >/dev/null 2>&1
median=$(find "$root/../shared/corpus" -type f \( -iname '*.emf' -o -iname '*.wmf' \) -printf '%s %p\n' |
    sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}' | cut -d' ' -f2-)
kavo=$build/tools/kavo
mfrender=$(ls "${MFV_CACHE:-$HOME/.cache/mfv}"/mfrender.exe 2>/dev/null | head -1)
base_smooth=0 base_exact=0 base_svg=0
# LABEL BASE COMMAND...: one row; BASE names the kavo row (smooth or exact) the ratio is to.
measure() {
    local label=$1 base=$2
    shift 2
    local i
    : >"$work/times"
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$@" >/dev/null 2>&1
        tail -1 "$work/time" >>"$work/times"
    done
    # The median run by wall time.
    local row
    row=$(sort -n "$work/times" | awk -v n="$runs" 'NR == int((n + 1) / 2)')
    read -r wall user sys kib <<<"$row"
    local ref
    case $base in
        smooth) ref=$base_smooth ;;
        exact) ref=$base_exact ;;
        svg) ref=$base_svg ;;
        *) ref=0 ;;
    esac
    local ratio
    ratio=$(awk -v w="$wall" -v r="$ref" 'BEGIN { if (r > 0) printf "%.2f", w / r; else print "-" }')
    printf '  %-22s %8.2f %8.2f %8d %8s\n' "$label" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
        "$((kib / 1024))" "$ratio"
    case $label in
        "kavo") base_smooth=$wall ;;
        "kavo --exact") base_exact=$wall ;;
        "kavo to SVG") base_svg=$wall ;;
    esac
}
for f in "$work/generated.emf" "$work/generated.wmf" "$median"; do
    [ -f "$f" ] || continue
    echo "== $(basename "$f") ($(stat -c %s "$f") bytes), 1600 x 1200, median of $runs"
    printf '  %-22s %8s %8s %8s %8s\n' renderer "wall s" "cpu s" "peak MiB" "/ kavo"
    base_smooth=0 base_exact=0 base_svg=0
    measure "kavo" none "$kavo" render --width 1600 --height 1200 "$f" "$work/k.png"
    measure "kavo --exact" none "$kavo" render --exact --width 1600 --height 1200 "$f" "$work/k.png"
    measure "kavo, one cpu" smooth taskset -c 0 "$kavo" render --width 1600 --height 1200 "$f" "$work/k.png"
    measure "kavo --exact, one cpu" exact taskset -c 0 "$kavo" render --exact --width 1600 --height 1200 \
        "$f" "$work/k.png"
    case "$f" in
        *.wmf|*.WMF) command -v wmf2gd >/dev/null &&
            measure "wmf2gd" exact wmf2gd -t png --maxwidth=1600 --maxheight=1200 -o "$work/g.png" "$f" ;;
        *)
            measure "kavo to SVG" none "$kavo" render --width 1600 --height 1200 "$f" "$work/k.svg"
            command -v emf2svg-conv >/dev/null &&
                measure "emf2svg-conv (SVG)" svg emf2svg-conv -i "$f" -o "$work/e.svg" ;;
    esac
    command -v inkscape >/dev/null &&
        measure "inkscape" smooth inkscape "$f" --export-type=png --export-width=1600 \
            --export-filename="$work/i.png"
    command -v soffice >/dev/null &&
        measure "soffice" smooth soffice --headless --convert-to png --outdir "$work/so" "$f"
    [ -n "$mfrender" ] && command -v wine >/dev/null &&
        measure "wine" exact wine "$mfrender" "$f" "$work/w.ppm" 1600 1200
done
