#!/usr/bin/env bash
# EMF to WMF interoperability: every corpus EMF that kavo reads is converted to WMF (as
# GetWinMetaFileBits gives it, and its drawing alone without the embedded copy), and the
# independent readers (libUEMF, libwmf) must accept every file. With Wine present, the pictures
# in SAME are drawn by Wine's renderer, each EMF beside its WMF drawing, and must stay SIMILAR;
# the pictures in KNOWN still draw differently for the reason given beside each: they are
# reported, not failed (KAVO_RENDER_KNOWN=1 draws them too and prints their verdicts).
#
# Usage: interop_emf2wmf.sh BUILD_DIR     (exit 77: validators or corpus absent)
# KAVO_JOBS: parallel validations and drawings (default: the number of cores).
set -u
build=${1:?build folder}
source "$(dirname "$0")/lib/pinned_fonts.sh" && pin_fonts "$build" interop_emf2wmf wine || exit 1
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
validate=$shared/validators/validate
compare=$shared/validators/render-compare
tests=$build/tests/test_corpus
jobs=${KAVO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Draw the same as their EMF (corpus paths).
SAME=(
    apache-poi/slideshow/nested_wmf.emf
    apache-poi/xmldsign/jack-sign.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_20000532000076E3000072DCFAEC1969.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_DrawLineWithTexture.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_ETO_PDY.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawLine.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawString.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_TextureBrush.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_TileImage.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_bug3.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_bug3d.EMF
    hughbe-EmfReader/LibreOffice/core/LibreOffice_emf.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_fdo48916.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_image1.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_tdf104771-no-text.emf
    hughbe-EmfReader/LibreOffice/core/LibreOffice_tdf39894.emf
    hughbe-EmfReader/chromium/test4.emf
    hughbe-EmfReader/libgdiplus/libgdiplus_image57.emf
    image-type/test.emf
    libemf2svg/emf-ea/EA-test-file-001.emf
    libemf2svg/emf-ea/EA-test-file-004.emf
    libemf2svg/emf-ea/EA-test-file-009.emf
    libemf2svg/emf-ea/EA-test-file-013.emf
    libemf2svg/emf-ea/EA-test-file-031.emf
    libemf2svg/emf/test-009.emf
    libemf2svg/emf/test-026.emf
    libemf2svg/emf/test-048.emf
    libemf2svg/emf/test-055.emf
    libemf2svg/emf/test-073.emf
    libemf2svg/emf/test-103.emf
    libemf2svg/emf/test-104.emf
    libemf2svg/emf/test-109.emf
    libemf2svg/emf/test-126.emf
    libemf2svg/emf/test-163.emf
    libemf2svg/emf/test-167.emf
    libemf2svg/emf/test-171.emf
    libemf2svg/emf/test-178.emf
    libemf2svg/emf/test-179.emf
    runtime-assets/milkmateya01.emf
)

# Still draw differently, with the reason. Text is the common one: the WMF's units are the
# reference device's pixels, so font heights and advances are rounded there, and a reader that
# draws the picture larger magnifies the rounding.
KNOWN=(
    "apache-poi/spreadsheet/SimpleEMF_windows.emf|alpha blending composed over white; text advances in reference pixels"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_TextMapMode.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_computer_mail.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "dtformats/Memo.emf|coordinates rounded to the reference device's pixels (small picture)"
    "apache-poi/spreadsheet/SimpleEMF_mac.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_image21.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_image15.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_fdo79679-2.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_image3.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_landscape.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_line_styles.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_sign with bold border.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_test-bug-70710.emf|bitmaps stretched by the reader from reference-pixel rectangles"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_rotimage2.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_sine_wave.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_test_libuemf_ref30.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; bitmaps under a rotating transform drawn as their box"
    "image-type/test-3.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; bitmaps under a rotating transform drawn as their box"
    "image-type/test-2.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; bitmaps under a rotating transform drawn as their box"
    "libemf2svg/emf/test-000.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf-ea/EA-test-file-102.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-007.emf|coordinates rounded to the reference device's pixels (small picture)"
    "libemf2svg/emf/test-002.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf-ea/EA-test-file-020.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-004.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-006.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-011.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-013.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-015.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-014.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-021.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-024.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-018.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-037.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-035.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-036.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-042.emf|Wine draws the EMF itself blank"
    "libemf2svg/emf/test-040.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; bitmaps under a rotating transform drawn as their box"
    "libemf2svg/emf/test-039.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; bitmaps under a rotating transform drawn as their box"
    "libemf2svg/emf/test-051.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-045.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-049.emf|Wine draws the EMF itself blank"
    "libemf2svg/emf/test-056.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-058.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-066.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-069.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-075.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-071.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-072.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-076.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-077.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-081.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-078.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-079.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-082.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-091.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-106.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-113.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-120.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-116.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-122.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-132.emf|coordinates rounded to the reference device's pixels (small picture)"
    "libemf2svg/emf/test-131.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-136.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-135.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-139.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-137.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-141.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-143.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-144.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-146.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-145.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-150.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-154.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-153.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-148.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-152.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-149.emf|text: font heights and advances rounded to the reference device's pixels"
    "libemf2svg/emf/test-180.emf|bitmaps stretched by the reader from reference-pixel rectangles"
    "libemf2svg/emf/test-186.emf|Wine's EMF playback ignores geometric EMR_EXTCREATEPEN pens; the WMF draws the pen the EMF names"
    "libemf2svg/emf/test-173.emf|text: font heights and advances rounded to the reference device's pixels"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawStringTransparent.emf|EMF+ text only: Wine draws neither picture"
    "libemf2svg/libuemf/test_libuemf_ref.emf|Wine's renderer fails on the EMF"
    "libemf2svg/emf/test-156.emf|canvas too large for the comparison's image tools"
    "libemf2svg/emf/test-158.emf|canvas too large for the comparison's image tools"
    "libemf2svg/emf/test-159.emf|canvas too large for the comparison's image tools"
)

[ -x "$validate" ] || { echo "validators absent"; exit 77; }
[ -x "$tests" ] || { echo "test_corpus not built"; exit 77; }
command -v wmf2svg >/dev/null || { echo "libwmf absent"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
KAVO_EMF2WMF_OUT=$out "$tests" --gtest_filter='Emf2WmfExport.*' >"$out/export.log" 2>&1 || {
    cat "$out/export.log"; exit 1; }
grep -q SKIPPED "$out/export.log" && { echo "no corpus"; exit 77; }

# Validation: libwmf sizes a picture by what it draws and refuses one that draws nothing
# (EMF+-only pictures): those are checked by libUEMF alone.
check_one() {
    if ! "$1" -t "$3" "$2" >"$2.log" 2>&1; then echo "REFUSED: $2"; cat "$2.log"; fi
}
export -f check_one
while IFS=$'\t' read -r emf wmf drawing drawn; do
    tools=uemf,libwmf
    [ "$drawn" = drawn ] || tools=uemf
    printf '%s\0%s\0%s\0%s\0%s\0%s\0' "$validate" "$wmf" "$tools" "$validate" "$drawing" "$tools"
done <"$out/LIST.tsv" | xargs -0 -n3 -P "$jobs" bash -c 'check_one "$@"' _ >"$out/refused.log"
checked=$(($(wc -l <"$out/LIST.tsv") * 2))
refused=$(grep -c '^REFUSED' "$out/refused.log")
cat "$out/refused.log"
echo "validated $checked WMF files, $refused refused"
failed=$refused

# The drawing of a corpus EMF, from the export's list.
drawing_of() { awk -F'\t' -v p="/$1" 'substr($1, length($1) - length(p) + 1) == p { print $3 }' "$out/LIST.tsv"; }

compare_one() {
    local verdict try
    # A renderer that fails (an ERROR or no verdict, not a verdict on the drawing), as Wine can
    # under load, gets one more try.
    for try in 1 2; do
        verdict=$(timeout 300 "$1" -r wine "$2" "$3" 2>&1 | grep -E '^  wine' | head -1)
        case $verdict in "" | *ERROR*) ;; *) break ;; esac
    done
    echo "${verdict:-  wine      ERROR     no verdict}	$4"
}
export -f compare_one

if command -v wine >/dev/null 2>&1 && [ -x "$compare" ]; then
    for rel in "${SAME[@]}"; do
        d=$(drawing_of "$rel")
        if [ -z "$d" ]; then echo "  wine      MISSING   not converted	$rel"; continue; fi
        printf '%s\0%s\0%s\0%s\0' "$compare" "$shared/corpus/$rel" "$d" "$rel"
    done | xargs -0 -n4 -P "$jobs" bash -c 'compare_one "$@"' _ >"$out/same.log"
    different=$(grep -vc 'SIMILAR' "$out/same.log")
    grep -v SIMILAR "$out/same.log" | sed 's/^ *wine *//; s/^/DRAWS DIFFERENTLY: /'
    echo "compared ${#SAME[@]} pictures that must draw the same: $different differ"
    failed=$((failed + different))

    echo "known differences (reported, not failed):"
    for entry in "${KNOWN[@]}"; do
        rel=${entry%%|*} why=${entry#*|}
        if [ "${KAVO_RENDER_KNOWN:-0}" = 1 ] && d=$(drawing_of "$rel") && [ -n "$d" ]; then
            v=$(compare_one "$compare" "$shared/corpus/$rel" "$d" "$rel" | awk '{print $2, $3, $4}')
            echo "  $rel: $why [$v]"
        else
            echo "  $rel: $why"
        fi
    done
else
    echo "wine or render-compare absent: drawings not compared"
fi

[ "$failed" -eq 0 ]
