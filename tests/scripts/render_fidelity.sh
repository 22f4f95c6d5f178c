#!/usr/bin/env bash
# Drawing fidelity: every picture of the corpus drawn by `kavo render --exact` and by the
# platform's open implementation (Wine's PlayEnhMetaFile / PlayMetaFile, through render-compare)
# on the same canvas. The files listed SIMILAR must stay so; every other file is listed with the
# reason it is not; the share of SIMILAR among the files Wine draws (not refused, not crashed,
# not blank) is reported.
#
# usage: render_fidelity.sh BUILD_DIR    exit 77 when wine, the renderer or the corpus are
# missing. KAVO_FIDELITY_KEEP=DIR keeps the renders there; KAVO_FIDELITY_ONLY=REGEX draws only
# the matching files.
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
corpus=${KAVO_CORPUS:-$shared/corpus}
compare=$shared/validators/render-compare
kavo=$build/tools/kavo

[ -x "$kavo" ] || { echo "skip: $kavo not built"; exit 77; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "skip: no corpus at $corpus"; exit 77; }
[ -x "$compare" ] || { echo "skip: no render-compare at $compare"; exit 77; }
command -v wine >/dev/null 2>&1 || { echo "skip: wine is not installed"; exit 77; }
command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1 || { echo "skip: no mingw-w64"; exit 77; }
command -v identify >/dev/null 2>&1 || { echo "skip: no ImageMagick"; exit 77; }

# Every renderer draws with the same pinned fonts (render-compare hands them to kavo too).
export MFV_FONTS=${MFV_FONTS:-pinned}
export RC_RENDER_CMD="\"$kavo\" render --exact --width \$W --height \$H \"\$IN\" \"\$OUT\""

# file | expected | why, when not SIMILAR
#   SIMILAR    must draw like Wine
#   DIFFERENT  known to differ, for the reason given (a SIMILAR there is reported, not failed)
#   WINE       Wine does not draw it (refuses it, crashes, or leaves the canvas blank): not counted
#   REFUSED    kavo refuses the file, as its loader does (not counted when Wine refuses it too)
read -r -d '' table <<'TABLE'
@TABLE@
TABLE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keep=${KAVO_FIDELITY_KEEP:-}
[ -n "$keep" ] && mkdir -p "$keep"
only=${KAVO_FIDELITY_ONLY:-}

expected() { awk -F'|' -v f="$1" '$1 == f {print $2; exit}' <<<"$table"; }

status=0
drawn=0 similar=0 listed_bad=0 unlisted=0 better=0 total=0
while IFS=$'\t' read -r path _ _ kind _; do
    case "$kind" in wmf|apm|emf) ;; *) continue ;; esac
    [ -n "$only" ] && ! [[ $path =~ $only ]] && continue
    total=$((total + 1))
    k=$work/k
    rm -rf "$k"
    line=$("$compare" -X wine,cmd -k "$k" "$corpus/$path" 2>&1 | grep -E '^ *wine\+cmd' | head -1)
    verdict=$(awk '{print $2}' <<<"$line")
    wine_draws=1
    if [ "$verdict" = BLANK ] || { [ "$verdict" = ERROR ] && grep -q 'A not rendered' <<<"$line"; }; then
        wine_draws=0
    elif [ -f "$k/wine-A.png" ] && [ "$(identify -format '%k' "$k/wine-A.png" 2>/dev/null)" = 1 ]; then
        wine_draws=0  # one colour: nothing drawn
    fi
    [ -n "$keep" ] && [ -d "$k" ] && cp -r "$k" "$keep/$(echo "$path" | tr '/ ' '__')"
    want=$(expected "$path")
    if [ $wine_draws = 1 ]; then
        drawn=$((drawn + 1))
        [ "$verdict" = SIMILAR ] && similar=$((similar + 1))
    fi
    case "$want:$verdict" in
        SIMILAR:SIMILAR | DIFFERENT:DIFFERENT | WINE:* | REFUSED:ERROR | DIFFERENT:ERROR) ;;
        SIMILAR:*)
            echo "FAIL: $path: $verdict (listed SIMILAR): $line"
            status=1 listed_bad=$((listed_bad + 1)) ;;
        DIFFERENT:SIMILAR | REFUSED:SIMILAR)
            echo "note: $path is SIMILAR now (listed $want): move it to the SIMILAR list"
            better=$((better + 1)) ;;
        :SIMILAR)
            echo "note: $path is SIMILAR and not listed: add it to the SIMILAR list" ;;
        :*)
            if [ $wine_draws = 1 ]; then
                echo "FAIL: $path: $verdict and not listed: $line"
                status=1 unlisted=$((unlisted + 1))
            else
                echo "note: $path: Wine does not draw it and it is not listed"
            fi ;;
        *)
            echo "note: $path: $verdict (listed $want)" ;;
    esac
done < <(tail -n +2 "$corpus/MANIFEST.tsv")

if [ $drawn -gt 0 ]; then
    echo "fidelity: $similar of the $drawn files Wine draws are SIMILAR" \
        "($((similar * 1000 / drawn / 10)).$((similar * 1000 / drawn % 10)) %), of $total files;" \
        "$listed_bad listed SIMILAR regressed, $unlisted unlisted differ, $better improved"
fi
exit $status
