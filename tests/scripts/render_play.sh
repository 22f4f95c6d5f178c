#!/usr/bin/env bash
# Playback fidelity: corpus EMFs played into new recordings draw the same as where they came from,
# as the platform's renderer (Wine's GDI, through render-compare) draws them.
#
#   own     `kavo replay IN OUT`: the new recording has the picture's own frame and the picture is
#           played onto that frame in device units; OUT must draw like IN.
#   loader  `kavo replay --loader IN OUT`: the loader's re-recording (frame = bounds x 31, the
#           picture played onto its bounds); OUT must draw like the platform's own PlayEnhMetaFile
#           of IN into the same recording (the oracle's playemf).
#
# usage: render_play.sh BUILD_DIR     exit 77 when wine, the renderer, the oracle or the corpus are
# missing. KAVO_RENDER_KEEP=DIR keeps the recordings and the renders there.
set -u
build=${1:?build folder}
source "$(dirname "$0")/lib/pinned_fonts.sh" && pin_fonts "$build" render_play wine || exit 1
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
corpus=${KAVO_CORPUS:-$shared/corpus}
compare=$shared/validators/render-compare
oracle=$shared/oracle/oracle
kavo=$build/tools/kavo

[ -x "$kavo" ] || { echo "skip: $kavo not built"; exit 77; }
[ -d "$corpus" ] || { echo "skip: no corpus at $corpus"; exit 77; }
[ -x "$compare" ] || { echo "skip: no render-compare at $compare"; exit 77; }
command -v wine >/dev/null 2>&1 || { echo "skip: wine is not installed"; exit 77; }
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
    command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1 || { echo "skip: no mingw-w64"; exit 77; }

# file | own | loader | why, when a verdict is not SIMILAR
#   SIMILAR    must draw the same
#   DIFFERENT  known to differ (the reason says why); a SIMILAR there is reported, not failed
#   BLANK      the renderer draws nothing for either (nothing to compare)
read -r -d '' table <<'EOF'
libemf2svg/emf/test-092.emf|SIMILAR|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_line_styles.emf|SIMILAR|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_rotimage2.emf|SIMILAR|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_sine_wave.emf|SIMILAR|SIMILAR|
apache-poi/xmldsign/jack-sign.emf|SIMILAR|SIMILAR|
apache-poi/spreadsheet/SimpleEMF_windows.emf|SIMILAR|SIMILAR|
dtformats/Memo.emf|SIMILAR|SIMILAR|
hughbe-EmfReader/chromium/test4.emf|SIMILAR|SIMILAR|
libemf2svg/emf-ea/EA-test-file-001.emf|SIMILAR|SIMILAR|
libemf2svg/emf/test-183.emf|SIMILAR|SIMILAR|
libemf2svg/emf/test-104.emf|SIMILAR|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_ETO_PDY.emf|SIMILAR|DIFFERENT|loader: the platform's own re-recording moves the glyphs of the ETO_PDY text (it drops the vertical advances); kavo keeps them, and its own-frame replay draws like the original
libemf2svg/emf/test-022.emf|DIFFERENT|SIMILAR|own: text under an anisotropic mapping; played, the mapping becomes a world transform, under which the renderer sizes the font's lfWidth differently; the platform's own re-recording does the same (loader SIMILAR)
libemf2svg/emf/test-179.emf|DIFFERENT|BLANK|own: sub-pixel polygons under a world transform of scale 0.005 rasterise differently once composed with the placement; the platform's own re-recording loses the same details. loader: the drawing lies at device x 12000, outside a frame of bounds x 31, as on the platform
EOF

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keep=${KAVO_RENDER_KEEP:-}
[ -n "$keep" ] && mkdir -p "$keep"

# The oracle is optional: without it only the own-frame replays are compared.
have_oracle=0
if [ -x "$oracle" ] && "$oracle" metrics >/dev/null 2>&1; then have_oracle=1; fi

verdict() {  # A B [keep-dir] -> SIMILAR / DIFFERENT / BLANK / ERROR
    local k=()
    [ -n "${3:-}" ] && k=(-k "$3")
    "$compare" "${k[@]}" "$1" "$2" 2>&1 | awk '$1 == "wine" { print $2; found = 1 } END { if (!found) print "ERROR" }'
}

failed=0 checked=0 known=0
while IFS='|' read -r file own loader why; do
    [ -n "$file" ] || continue
    in=$corpus/$file
    [ -f "$in" ] || { echo "skip: $file is not in the corpus"; continue; }
    name=$(echo "$file" | tr '/ ' '__')
    for mode in own loader; do
        expect=$own
        [ $mode = loader ] && expect=$loader
        out=$work/$name.$mode.emf
        args=()
        [ $mode = loader ] && args=(--loader)
        if ! "$kavo" replay "${args[@]}" "$in" "$out" 2>"$work/err"; then
            echo "FAIL $mode $file: kavo replay: $(cat "$work/err")"
            failed=$((failed + 1))
            continue
        fi
        ref=$in
        if [ $mode = loader ]; then
            [ $have_oracle = 1 ] || continue
            read -r l t r b < <(od -An -t d4 -j 8 -N 16 "$in")
            ref=$work/$name.platform.emf
            "$oracle" playemf "$in" "$ref" "$l" "$t" "$r" "$b" >/dev/null 2>&1 ||
                { echo "skip: the oracle cannot play $file"; continue; }
        fi
        kdir=""
        [ -n "$keep" ] && kdir=$keep/$name.$mode && cp "$out" "$keep/$name.$mode.emf"
        got=$(verdict "$ref" "$out" "$kdir")
        checked=$((checked + 1))
        if [ "$got" = ERROR ]; then
            echo "skip: the renderer failed on $file ($mode)"
            checked=$((checked - 1))
        elif [ "$got" = "$expect" ]; then
            [ "$expect" = SIMILAR ] || known=$((known + 1))
            echo "ok   $mode $file: $got"
        elif [ "$expect" = SIMILAR ]; then
            echo "FAIL $mode $file: $got"
            failed=$((failed + 1))
        else
            echo "note $mode $file: $got where the table says $expect ($why)"
        fi
    done
done <<<"$table"

[ $checked -gt 0 ] || { echo "skip: nothing could be compared"; exit 77; }
echo "$checked comparisons, $known known to differ, $failed failed"
[ $failed -eq 0 ]
