#!/usr/bin/env bash
# bench/render_others.sh [BUILD_DIR]: the whole-process time and peak memory of drawing the same
# pictures to PNG (or, for emf2svg-conv, to SVG) with kavo render and with the other renderers
# that are installed: wmf2gd (WMF), emf2svg-conv (EMF), Inkscape, LibreOffice, and Wine's
# PlayEnhMetaFile / PlayMetaFile (mfrender.exe of the render comparisons, when built). The
# pictures: the generated EMF and WMF of bench_render, and the median corpus file.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FONTCONFIG_FILE=$root/draw/fonts.conf
KAVO_BENCH_WRITE=$work "$build/bench/bench_render" --benchmark_filter=Generated >/dev/null 2>&1
median=$(find "$root/../shared/corpus" -type f \( -iname '*.emf' -o -iname '*.wmf' \) -printf '%s %p\n' |
    sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}' | cut -d' ' -f2-)
measure() {  # LABEL COMMAND...: seconds and peak MiB of the whole process
    local label=$1
    shift
    local t
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1
    t=$(tail -1 "$work/time")
    printf '  %-14s %8s s %8s MiB\n' "$label" "${t% *}" "$(( ${t#* } / 1024 ))"
}
mfrender=$(ls "${MFV_CACHE:-$HOME/.cache/mfv}"/mfrender.exe 2>/dev/null | head -1)
for f in "$work/generated.emf" "$work/generated.wmf" "$median"; do
    [ -f "$f" ] || continue
    echo "== $(basename "$f") ($(stat -c %s "$f") bytes), 1600 x 1200"
    measure "kavo" "$build/tools/kavo" render --width 1600 --height 1200 "$f" "$work/k.png"
    measure "kavo --exact" "$build/tools/kavo" render --exact --width 1600 --height 1200 "$f" "$work/k.png"
    case "$f" in
        *.wmf|*.WMF) command -v wmf2gd >/dev/null &&
            measure "wmf2gd" wmf2gd -t png --maxwidth=1600 --maxheight=1200 -o "$work/g.png" "$f" ;;
        *) command -v emf2svg-conv >/dev/null &&
            measure "emf2svg-conv" emf2svg-conv -i "$f" -o "$work/e.svg" ;;
    esac
    command -v inkscape >/dev/null &&
        measure "inkscape" inkscape "$f" --export-type=png --export-width=1600 \
            --export-filename="$work/i.png"
    command -v soffice >/dev/null &&
        measure "soffice" soffice --headless --convert-to png --outdir "$work/so" "$f"
    [ -n "$mfrender" ] && command -v wine >/dev/null &&
        measure "wine" wine "$mfrender" "$f" "$work/w.ppm" 1600 1200
done
