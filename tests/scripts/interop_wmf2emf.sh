#!/usr/bin/env bash
# WMF to EMF interoperability: the EMFs that kavo converts from WMFs (the test fixtures of every
# drawing record family, and every WMF and APM of the corpus) must be accepted by an independent
# EMF reader (libUEMF). With Wine present, each fixture and a fixed list of corpus pictures is
# also drawn by the Windows platform's renderer as WMF and as its conversion, and the two drawings
# must match; the corpus pictures known to draw differently are listed with their reasons.
#
# Usage: interop_wmf2emf.sh BUILD_DIR     (exit 77: the validators or the test programs absent)
set -u
build=${1:?build folder}
source "$(dirname "$0")/lib/pinned_fonts.sh" && pin_fonts "$build" interop_wmf2emf wine || exit 1
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
validate=$shared/validators/validate
compare=$shared/validators/render-compare
unit=$build/tests/test_wmf
corpus=$build/tests/test_corpus

[ -x "$validate" ] || { echo "validators absent"; exit 77; }
[ -x "$unit" ] || { echo "test_wmf not built"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/fixtures" "$out/corpus"
KAVO_WMF_OUT=$out/fixtures "$unit" --gtest_filter='WmfInteropFixtures.*' >"$out/fixtures.log" 2>&1 || {
    cat "$out/fixtures.log"; exit 1; }
if [ -x "$corpus" ]; then
    KAVO_WMF_OUT=$out/corpus "$corpus" --gtest_filter='WmfCorpus.*' >"$out/corpus.log" 2>&1 || {
        cat "$out/corpus.log"; exit 1; }
fi

# The validator must have the libUEMF walker; without it nothing can be said.
probe=$(ls "$out"/fixtures/*.emf | head -1)
"$validate" -t uemf "$probe" >"$out/probe.log" 2>&1
grep -q "uemf *PASS\|uemf *FAIL" "$out/probe.log" || { cat "$out/probe.log"; echo "libUEMF absent"; exit 77; }

failed=0
checked=0
for f in "$out"/fixtures/*.emf "$out"/corpus/*.emf; do
    [ -e "$f" ] || continue
    checked=$((checked + 1))
    if ! "$validate" -t uemf "$f" >"$out/v.log" 2>&1; then
        echo "REFUSED: $(basename "$f")"; cat "$out/v.log"; failed=$((failed + 1))
    fi
done
echo "validated $checked converted EMF files, $failed refused"

# Corpus placeable metafiles whose conversion (PlayMetaFile into a recording mapped from the
# placeable header, as loading does) draws the same as the file: each must stay SIMILAR.
similar_corpus="
apache-poi/slideshow/64716_image1.wmf
apache-poi/slideshow/empty-polygon-close.wmf
apache-poi/slideshow/santa.wmf
dtformats/grid.wmf
hughbe-WmfReader/ImageMagick/ImageMagick/ImageMagick_clock.wmf
hughbe-WmfReader/libreoffice/libreoffice_image1 (1).wmf
hughbe-WmfReader/libreoffice/libreoffice_image1.wmf
hughbe-WmfReader/libreoffice/libreoffice_image81.wmf
hughbe-WmfReader/libreoffice/libreoffice_tdf39894.wmf
libgdiplus/test.wmf
libwmf/rogues/cell.wmf
libwmf/rogues/test11.wmf
runtime-assets/telescope_01.wmf"

# Corpus pictures that still draw differently, with the reason; reported, not failed.
differs_corpus="
apache-poi/slideshow/60677.wmf|Shift-JIS text: kavo decodes it to Unicode, the renderer has no CJK glyphs and draws the WMF's bytes as Latin-1
apache-poi/slideshow/64716_image3.wmf|GB2312 text (font SimSun): as above
hughbe-WmfReader/libreoffice/libreoffice_B_DNA.wmf|palette-index colours: the renderer's WMF playback ignores the file's palette, its EMF playback uses it
libemf2svg/libuemf/test_libuemf_ref.wmf|the renderer draws old-form META_STRETCHBLT bitmaps unstretched; three 8-bit DIBs declare 256 colours but carry 100 (dropped); a region with a broken scan (dropped)
apache-poi/document/testException2.doc-2.wmf|plain WMF: the frame is the drawn bounds (as the platform converts), not the WMF window
hughbe-WmfReader/libreoffice/libreoffice_astable.wmf|plain WMF: frame from the drawn bounds
hughbe-WmfReader/libreoffice/libreoffice_problemcausing_200000620005A6F10001B215A12FD2C0.wmf|plain WMF: frame from the drawn bounds
hughbe-WmfReader/libreoffice/libreoffice_tdf104028_pg2_image.wmf|plain WMF: frame from the drawn bounds
libwmf/rogues/p0000001.wmf|plain WMF: frame from the drawn bounds, text cells estimated
libwmf/rogues/p0000016.wmf|plain WMF: frame from the drawn bounds
runtime-assets/gdiwmfboundariesbug.wmf|plain WMF: drawing past the window, which the WMF reader cuts and the converted frame keeps"

corpus_dir=$shared/corpus
emf_of() { local n=${1//\//_}; n=${n// /_}; echo "$out/corpus/$n$2.emf"; }

if command -v wine >/dev/null 2>&1 && [ -x "$compare" ]; then
    # Pairs to compare: fixture WMF and its conversion, then the corpus list.
    : >"$out/pairs"
    for w in "$out"/fixtures/*.wmf; do
        # Text is laid out again by the renderer at its own size (see the fixtures' test).
        [ "$(basename "$w")" = text.wmf ] && continue
        printf '%s\t%s\n' "$w" "${w%.wmf}.emf" >>"$out/pairs"
    done
    if [ -d "$corpus_dir" ] && [ -x "$corpus" ]; then
        while IFS= read -r p; do
            [ -n "$p" ] || continue
            printf '%s\t%s\n' "$corpus_dir/$p" "$(emf_of "$p" .played)" >>"$out/pairs"
        done <<<"$similar_corpus"
    fi
    compare_one() {
        local a b log
        a=$(cut -f1 <<<"$1") b=$(cut -f2 <<<"$1")
        log=$(timeout 300 "$compare" -r wine "$a" "$b" 2>&1)
        # A renderer that fails (no verdict on the drawing), as Wine can under load: once more.
        if ! grep -qE "wine *(SIMILAR|DIFFERENT|BLANK)" <<<"$log"; then
            log=$(timeout 300 "$compare" -r wine "$a" "$b" 2>&1)
        fi
        if grep -q "wine *SIMILAR" <<<"$log"; then
            echo "SIMILAR: $(basename "$a")"
        else
            echo "DRAWS DIFFERENTLY: $a"; grep -E "SIMILAR|DIFFERENT|BLANK|ERROR" <<<"$log"
        fi
    }
    export -f compare_one; export compare
    tr '\n' '\0' <"$out/pairs" | xargs -0 -P 2 -I{} bash -c 'compare_one "$1"' _ {} >"$out/compare.log"
    grep -v "^SIMILAR" "$out/compare.log"
    different=$(grep -c "^DRAWS DIFFERENTLY" "$out/compare.log")
    failed=$((failed + different))
    echo "compared $(wc -l <"$out/pairs") pictures with Wine's renderer, $different drew differently"
    echo "known to draw differently (not failed):"
    while IFS='|' read -r p why; do
        [ -n "$p" ] && echo "  $p: $why"
    done <<<"$differs_corpus"
else
    echo "wine absent: drawings not compared"
fi

[ $failed -eq 0 ]
