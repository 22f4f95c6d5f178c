#!/usr/bin/env bash
# WMF to EMF interoperability: the EMFs that kavo converts from WMFs (the test fixtures of every
# drawing record family, and every WMF and APM of the corpus) must be accepted by an independent
# EMF reader (libUEMF). With Wine present, each fixture is also drawn by the Windows platform's
# renderer as WMF and as its conversion, and the two drawings must match.
#
# Usage: interop_wmf2emf.sh BUILD_DIR     (exit 77: the validators or the test programs absent)
set -u
build=${1:?build folder}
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

if command -v wine >/dev/null 2>&1 && [ -x "$compare" ]; then
    compared=0
    for w in "$out"/fixtures/*.wmf; do
        # Text is laid out again by the renderer at its own size (see the fixtures' test).
        [ "$(basename "$w")" = text.wmf ] && continue
        e=${w%.wmf}.emf
        compared=$((compared + 1))
        if ! timeout 300 "$compare" -r wine "$w" "$e" >"$out/c.log" 2>&1; then
            echo "DRAWS DIFFERENTLY: $(basename "$w")"; grep -E "SIMILAR|DIFFERENT|BLANK|ERROR" "$out/c.log"
            failed=$((failed + 1))
        fi
    done
    echo "compared $compared fixtures with Wine's renderer"
else
    echo "wine absent: drawings not compared"
fi

[ $failed -eq 0 ]
