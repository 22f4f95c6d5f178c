#!/usr/bin/env bash
# Fidelity tier: a conversion must draw like its source. Each file is converted with the kavo
# tool the other way (EMF to WMF, WMF and APM to EMF), source and conversion are drawn by the
# same renderer (Wine's platform renderer, and LibreOffice where it is installed) and compared
# with render-compare. The WMF made of an EMF is drawn with its embedded EMF copy stripped, so
# that its own records are judged; a converted WMF or APM is compared framing-blind (-T), since
# its frame comes from other rules than the WMF's window. Every converted EMF must also be
# accepted by libUEMF.
#
# One row per file: direction, a verdict and the share of differing pixels per renderer, the
# libUEMF answer. A file is alike when a renderer that draws it says SIMILAR: each renderer has
# faults of its own (Wine ignores EMR_EXTCREATEPEN pens in an EMF; LibreOffice fills PATBLT
# with the leave-the-destination operation), so one renderer drawing both pictures alike is the
# evidence; BLANK (both flat) and ERROR say nothing. Where Wine draws an EMF with
# EMR_EXTCREATEPEN pens unlike its conversion, it draws it again with those pens rewritten as
# EMR_CREATEPEN ones (tests/support/emf_pen_patch.py), and that drawing is judged.
#
# Default: the files in KEEP must stay alike under the renderers named beside them; the test
# fails when one does not, or when libUEMF refuses a conversion.
# KAVO_FIDELITY=all: every file of the visible corpus, then the summary per direction and
# renderer (nothing fails on a difference). KAVO_FIDELITY_OUT=DIR keeps rows.tsv there and a
# side-by-side PNG (source | conversion | difference) per file that differs.
# KAVO_FIDELITY_RENDERERS: the renderers (default wine, plus soffice when installed).
# KAVO_JOBS: parallel comparisons (default: the number of cores).
#
# Usage: fidelity.sh BUILD_DIR     (exit 77: the tool, the validators, Wine or the corpus absent)
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
support=$(cd "$here/../support" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
corpus=$shared/corpus
compare=$shared/validators/render-compare
validate=$shared/validators/validate
kavo=$build/tools/kavo
jobs=${KAVO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Corpus paths that draw alike today, with the renderers that must keep saying so.
KEEP=(
    # EMF to WMF
    "apache-poi/xmldsign/jack-sign.emf|wine,soffice"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_1.emf|soffice"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_ETO_PDY.emf|wine,soffice"
    # LibreOffice draws this EMF's pen of 1.3 pixels as a hairline, and the WMF's as it is.
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawLine.emf|wine"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawString.emf|wine"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_TextMapMode.emf|soffice"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_TileImage.emf|wine"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_emf.emf|wine,soffice"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_fdo48916.emf|wine,soffice"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_landscape.emf|soffice"
    # LibreOffice's drawing of this EMF varies from run to run (0.03 % to 0.8 % against the
    # same WMF); Wine draws it alike once its pens are plain ones.
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_sine_wave.emf|wine"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_tdf104771-no-text.emf|soffice"
    "hughbe-EmfReader/LibreOffice/core/LibreOffice_test-bug-70710.emf|wine"
    "hughbe-EmfReader/chromium/test4.emf|wine"
    "image-type/test.emf|wine,soffice"
    "libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215400.emf|soffice"
    "libemf2svg/emf-ea/EA-test-file-004.emf|wine,soffice"
    "libemf2svg/emf-ea/EA-test-file-020.emf|wine"
    "libemf2svg/emf-ea/EA-test-file-031.emf|soffice"
    "libemf2svg/emf/test-002.emf|wine,soffice"
    "libemf2svg/emf/test-007.emf|wine"
    "libemf2svg/emf/test-009.emf|wine"
    "libemf2svg/emf/test-015.emf|soffice"
    "libemf2svg/emf/test-025.emf|soffice"
    "libemf2svg/emf/test-026.emf|soffice"
    "libemf2svg/emf/test-027.emf|soffice"
    "libemf2svg/emf/test-031.emf|soffice"
    "libemf2svg/emf/test-044.emf|soffice"
    "libemf2svg/emf/test-045.emf|wine"
    "libemf2svg/emf/test-048.emf|wine,soffice"
    "libemf2svg/emf/test-055.emf|soffice"
    "libemf2svg/emf/test-056.emf|soffice"
    "libemf2svg/emf/test-058.emf|soffice"
    "libemf2svg/emf/test-059.emf|soffice"
    "libemf2svg/emf/test-060.emf|soffice"
    "libemf2svg/emf/test-070.emf|soffice"
    "libemf2svg/emf/test-072.emf|soffice"
    "libemf2svg/emf/test-082.emf|wine,soffice"
    "libemf2svg/emf/test-094.emf|soffice"
    "libemf2svg/emf/test-104.emf|wine"
    "libemf2svg/emf/test-105.emf|soffice"
    "libemf2svg/emf/test-116.emf|soffice"
    "libemf2svg/emf/test-118.emf|soffice"
    "libemf2svg/emf/test-119.emf|soffice"
    "libemf2svg/emf/test-123.emf|soffice"
    "libemf2svg/emf/test-124.emf|soffice"
    "libemf2svg/emf/test-126.emf|soffice"
    "libemf2svg/emf/test-131.emf|soffice"
    "libemf2svg/emf/test-132.emf|wine"
    "libemf2svg/emf/test-134.emf|soffice"
    "libemf2svg/emf/test-149.emf|soffice"
    "libemf2svg/emf/test-153.emf|soffice"
    "libemf2svg/emf/test-156.emf|wine"
    "libemf2svg/emf/test-162.emf|wine,soffice"
    "libemf2svg/emf/test-163.emf|wine,soffice"
    "libemf2svg/emf/test-167.emf|soffice"
    "libemf2svg/emf/test-168.emf|soffice"
    "libemf2svg/emf/test-169.emf|soffice"
    "libemf2svg/emf/test-174.emf|soffice"
    "libemf2svg/emf/test-180.emf|wine"
    "runtime-assets/milkmateya01.emf|wine,soffice"
    # APM and WMF to EMF
    "apache-poi/slideshow/santa.wmf|wine,soffice"
    "hughbe-WmfReader/ImageMagick/ImageMagick/ImageMagick_clock.wmf|wine,soffice"
    "hughbe-WmfReader/libreoffice/libreoffice_image1.wmf|wine,soffice"
    "hughbe-WmfReader/libreoffice/libreoffice_problemcausing_200000620005A6F10001B215A12FD2C0.wmf|wine"
    "libgdiplus/test.wmf|wine,soffice"
    "runtime-assets/gdiwmfboundariesbug.wmf|wine"
    "runtime-assets/telescope_01.wmf|wine"
)

[ -x "$kavo" ] || { echo "kavo not built"; exit 77; }
[ -x "$compare" ] || { echo "render-compare absent"; exit 77; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no corpus"; exit 77; }
command -v wine >/dev/null 2>&1 || { echo "wine absent"; exit 77; }
renderers=${KAVO_FIDELITY_RENDERERS:-wine$(command -v soffice >/dev/null 2>&1 && echo ,soffice)}

keep=${KAVO_FIDELITY_OUT:-}
out=$(mktemp -d "${TMPDIR:-/tmp}/fidelity.XXXXXX")
trap 'rm -rf "$out"' EXIT
[ -n "$keep" ] && mkdir -p "$keep"

# The files of this run: "path|renderers that must say SIMILAR" (none in the corpus mode).
if [ "${KAVO_FIDELITY:-}" = all ]; then
    awk -F'\t' 'NR > 1 && $4 != "other" && $11 != "yes" { print $1 "|" }' "$corpus/MANIFEST.tsv"
else
    printf '%s\n' "${KEEP[@]}"
fi >"$out/files"

# A WMF without its embedded EMF copy (META_ESCAPE MFCOMMENT records signed "WMFC"), with the
# header's size and largest record made right again.
cat >"$out/strip.py" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
lead = 22 if data[:4] == b"\xd7\xcd\xc6\x9a" else 0  # a placeable header stays as it is
at, kept, largest = lead + 18, [], 0
while at + 6 <= len(data):
    words, func = struct.unpack_from("<IH", data, at)
    if words < 3 or at + 2 * words > len(data):
        break
    rec = data[at:at + 2 * words]
    at += 2 * words
    if func == 0x0626 and len(rec) >= 14 and rec[6:8] == b"\x0f\x00" and rec[10:14] == b"WMFC":
        continue
    kept.append(rec)
    largest = max(largest, words)
    if func == 0:
        break
body = b"".join(kept)
head = bytearray(data[lead:lead + 18])
struct.pack_into("<I", head, 6, (18 + len(body)) // 2)
struct.pack_into("<I", head, 12, largest)
open(sys.argv[2], "wb").write(data[:lead] + bytes(head) + body)
PY

# A canvas for pictures whose natural size (96 dpi) passes 1600 pixels a side: the same aspect,
# 1600 on the longer side; nothing for the others (render-compare then takes the natural size).
cat >"$out/canvas.py" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
w = h = 0
if d[:4] == b"\xd7\xcd\xc6\x9a" and len(d) >= 22:
    l, t, r, b, inch = struct.unpack_from("<hhhhH", d, 6)
    w, h = abs(r - l) * 96 / max(inch, 1), abs(b - t) * 96 / max(inch, 1)
elif d[:4] == b"\x01\x00\x00\x00" and len(d) >= 40:
    l, t, r, b = struct.unpack_from("<iiii", d, 24)
    w, h = (r - l) * 96 / 2540, (b - t) * 96 / 2540
else:
    at = 18
    while at + 6 <= len(d):
        words, func = struct.unpack_from("<IH", d, at)
        if words < 3:
            break
        if func == 0x020C and at + 10 <= len(d):
            h, w = (abs(v) for v in struct.unpack_from("<hh", d, at + 6))
        at += 2 * words
longer = max(w, h)
if longer > 1600 and min(w, h) > 0:
    print("-s %dx%d" % (max(1, round(w * 1600 / longer)), max(1, round(h * 1600 / longer))))
PY

# row PATH MUST: converts, validates, compares; prints one tab-separated row:
# path, direction, per renderer "name:VERDICT:share", uemf answer, must-list failures.
row() {
    local rel=$1 must=$2 src=$corpus/$1 kind dir conv name r line verdict share cells="" trim=""
    name=$(echo "$rel" | tr '/ ' '__')
    kind=$(awk -F'\t' -v p="$rel" '$1 == p { print $4 }' "$corpus/MANIFEST.tsv")
    case $kind in
        emf) dir=emf2wmf conv=$out/$name.wmf ;;
        wmf | apm) dir=${kind}2emf conv=$out/$name.emf trim=-T ;;
        *) printf '%s\t?\tnot a metafile\n' "$rel"; return ;;
    esac
    if ! "$kavo" convert --to "${conv##*.}" "$src" "$conv" >"$out/$name.log" 2>&1; then
        printf '%s\t%s\tNOT-CONVERTED\t%s\n' "$rel" "$dir" "$(head -1 "$out/$name.log")"; return
    fi
    local uemf=-
    local drawn=$conv
    if [ "$dir" != emf2wmf ]; then
        if "$validate" -t uemf "$conv" >"$out/$name.uemf" 2>&1; then uemf=uemf:PASS; else uemf=uemf:FAIL; fi
    else
        python3 "$out/strip.py" "$conv" "$out/$name.drawing.wmf" && drawn=$out/$name.drawing.wmf
    fi
    local cmpdir=$out/$name.k canvas
    canvas=$(python3 "$out/canvas.py" "$src")
    # Wine draws no EMR_EXTCREATEPEN pen: where its drawing of such an EMF differs, it draws
    # the EMF again with those pens rewritten as the nearest EMR_CREATEPEN ones, and that
    # drawing is the source's.
    for r in ${renderers//,/ }; do
        conv=$drawn
        local a=$src
        line=$(timeout 600 "$compare" -r "$r" $trim $canvas -k "$cmpdir/$r" "$a" "$conv" 2>&1 |
            grep -E "^  $r " | head -1)
        case $r:$dir:$line in
            *SIMILAR*) ;;
            wine:emf2wmf:*)
                if python3 "$support/emf_pen_patch.py" "$src" "$out/$name.pens.emf" 2>/dev/null |
                    grep -q '^rewrote [1-9]'; then
                    a=$out/$name.pens.emf
                    line=$(timeout 600 "$compare" -r "$r" $trim $canvas -k "$cmpdir/$r" "$a" "$conv" 2>&1 |
                        grep -E "^  $r " | head -1)
                fi ;;
        esac
        # A picture whose natural size is too large for the image tools, or a renderer that
        # failed once (Wine under load), gets one more try on a bounded canvas.
        case $line in *DIFFERENT* | *SIMILAR* | *BLANK*) ;; *)
            line=$(timeout 600 "$compare" -r "$r" $trim -s 1024x1024 -k "$cmpdir/$r" "$a" "$conv" 2>&1 |
                grep -E "^  $r " | head -1) ;;
        esac
        verdict=$(awk '{ print $2 }' <<<"$line") share=$(grep -oE '\(([0-9.]+)%\)' <<<"$line" | tr -d '()%')
        [ -n "$verdict" ] || verdict=ERROR
        cells+="	$r:$verdict:${share:--}"
        if [ "$verdict" = DIFFERENT ] && [ -n "$keep" ] && [ -f "$cmpdir/$r/$r-diff.png" ]; then
            convert "$cmpdir/$r/$r-A.png[0]" "$cmpdir/$r/$r-B.png[0]" "$cmpdir/$r/$r-diff.png[0]" +append \
                "$keep/$name.$r.png" 2>/dev/null
        fi
    done
    rm -rf "$cmpdir"
    local broken=""
    for r in ${must//,/ }; do
        case ",$renderers," in *",$r,"*) ;; *) continue ;; esac
        grep -q "	$r:SIMILAR:" <<<"$cells" || broken+="$r "
    done
    [ "$uemf" = uemf:FAIL ] && broken+="uemf "
    printf '%s\t%s%s\t%s\t%s\n' "$rel" "$dir" "$cells" "$uemf" "${broken:+MUST-BE-ALIKE:$broken}"
}
export -f row
export out corpus compare validate kavo renderers keep support

# The validators build their helpers (the libUEMF walker, the Wine renderer) on first use: once,
# here, before parallel runs would race to build them.
probe=$corpus/$(awk -F'\t' 'NR > 1 && $4 == "emf" && $11 == "no" { print $1; exit }' "$corpus/MANIFEST.tsv")
"$validate" -t uemf "$probe" >/dev/null 2>&1
"$compare" -r wine "$probe" "$probe" >/dev/null 2>&1

tr '\n' '\0' <"$out/files" | xargs -0 -n1 -P "$jobs" bash -c 'row "${0%%|*}" "${0#*|}"' \
    | sort >"$out/rows.tsv"
[ -n "$keep" ] && cp "$out/rows.tsv" "$keep/rows.tsv"
cat "$out/rows.tsv"

# Summary per direction: files drawn by each renderer (source drawn, not blank), how many of
# those it draws alike, and the files alike under any renderer.
echo
awk -F'\t' -v rs="$renderers" '
    BEGIN { n = split(rs, R, ",") }
    $2 == "?" { next }
    {
        d = $2; files[d]++
        if ($3 == "NOT-CONVERTED") { notconv[d]++; next }
        any = 0; drawn_any = 0
        for (i = 3; i <= NF; i++) {
            split($i, c, ":")
            if (c[2] == "SIMILAR" || c[2] == "DIFFERENT") { drawn[d, c[1]]++; drawn_any = 1 }
            if (c[2] == "SIMILAR") { alike[d, c[1]]++; any = 1 }
            if (c[1] == "uemf" && c[2] == "FAIL") refused[d]++
        }
        if (drawn_any) { drawable[d]++; if (any) alike_any[d]++ }
    }
    END {
        for (d in files) {
            printf "%s: %d files, %d not converted, %d refused by libUEMF\n", d, files[d], notconv[d], refused[d]
            for (i = 1; i <= n; i++) {
                r = R[i]; t = drawn[d, r] + 0; a = alike[d, r] + 0
                printf "  %-8s alike %d of %d drawn (%.0f %%)\n", r, a, t, t ? 100 * a / t : 0
            }
            t = drawable[d] + 0; a = alike_any[d] + 0
            printf "  %-8s alike %d of %d drawn (%.0f %%)\n", "any", a, t, t ? 100 * a / t : 0
        }
    }' "$out/rows.tsv"

failed=$(grep -c 'MUST-BE-ALIKE' "$out/rows.tsv")
notconv=$(grep -c 'NOT-CONVERTED' "$out/rows.tsv")
if [ "${KAVO_FIDELITY:-}" = all ]; then exit 0; fi
echo "must stay alike: ${#KEEP[@]} files, $failed differ, $notconv not converted"
[ "$failed" -eq 0 ] && [ "$notconv" -eq 0 ]
