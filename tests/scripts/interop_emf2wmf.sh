#!/usr/bin/env bash
# EMF to WMF interoperability: every corpus EMF that kavo reads is converted to WMF (as
# GetWinMetaFileBits gives it, and its drawing alone without the embedded copy), and the
# independent readers (libUEMF, libwmf) must accept every file. With Wine present, a few pictures
# are also drawn by the Windows platform's renderer, EMF beside its WMF drawing, and must match.
#
# Usage: interop_emf2wmf.sh BUILD_DIR     (exit 77: validators or corpus absent)
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
validate=$shared/validators/validate
compare=$shared/validators/render-compare
tests=$build/tests/test_corpus

[ -x "$validate" ] || { echo "validators absent"; exit 77; }
[ -x "$tests" ] || { echo "test_corpus not built"; exit 77; }
command -v wmf2svg >/dev/null || { echo "libwmf absent"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
KAVO_EMF2WMF_OUT=$out "$tests" --gtest_filter='Emf2WmfExport.*' >"$out/export.log" 2>&1 || {
    cat "$out/export.log"; exit 1; }
grep -q SKIPPED "$out/export.log" && { echo "no corpus"; exit 77; }

failed=0
checked=0
while IFS=$'\t' read -r emf wmf drawing drawn; do
    # libwmf sizes a picture by what it draws and refuses one that draws nothing (EMF+-only
    # pictures): those are checked by libUEMF alone.
    tools=uemf,libwmf
    [ "$drawn" = drawn ] || tools=uemf
    for f in "$wmf" "$drawing"; do
        checked=$((checked + 1))
        if ! "$validate" -t $tools "$f" >"$out/v.log" 2>&1; then
            echo "REFUSED: $f"; cat "$out/v.log"; failed=$((failed + 1))
        fi
    done
done <"$out/LIST.tsv"
echo "validated $checked WMF files, $failed refused"

# Drawing comparison (Wine's renderer draws both): the EMF against its WMF drawing.
if command -v wine >/dev/null 2>&1 && [ -x "$compare" ]; then
    n=0; different=0
    while IFS=$'\t' read -r emf wmf drawing drawn; do
        [ "$drawn" = drawn ] || continue
        case "$emf" in *corrupted*|*bad_*) continue ;; esac
        size=$(stat -c %s "$emf")
        [ "$size" -lt 200000 ] || continue
        n=$((n + 1)); [ $n -le "${KAVO_RENDER_COUNT:-12}" ] || break
        if ! timeout 300 "$compare" -r wine "$emf" "$drawing" >"$out/c.log" 2>&1; then
            echo "DRAWS DIFFERENTLY: $emf"; grep -E "SIMILAR|DIFFERENT|BLANK" "$out/c.log"
            different=$((different + 1))
        fi
    done <"$out/LIST.tsv"
    echo "compared $((n > ${KAVO_RENDER_COUNT:-12} ? ${KAVO_RENDER_COUNT:-12} : n)) pictures, $different draw differently"
    [ $different -eq 0 ] || failed=$((failed + different))
fi

[ $failed -eq 0 ]
