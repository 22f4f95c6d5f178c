#!/usr/bin/env bash
# Interoperability: the EMFs that the engine records (its own fixtures, and the re-recordings of
# every corpus EMF) pass the libUEMF record walker's checks.
# usage: uemf_recordings.sh BUILD_DIR     exit 77 when the validator or the programs are missing
set -u
build=${1:?build folder}
source "$(dirname "$0")/lib/pinned_fonts.sh" && pin_fonts "$build" uemf_recordings || exit 1
here=$(cd "$(dirname "$0")" && pwd)
validate=${KAVO_VALIDATE:-$here/../../../shared/validators/validate}
[ -x "$validate" ] || { echo "skip: no validator at $validate"; exit 77; }
[ -x "$build/tests/test_engine" ] || { echo "skip: $build/tests/test_engine not built"; exit 77; }
# The walker is built from libUEMF's headers on first use; without them there is nothing to run.
out=$("$validate" -t uemf /dev/null 2>&1 || true)
if echo "$out" | grep -q 'n/a'; then echo "skip: libUEMF walker unavailable"; exit 77; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fixtures" "$work/corpus"

KAVO_ENGINE_FIXTURE_DIR="$work/fixtures" "$build/tests/test_engine" \
    --gtest_filter='EngineFixtures.*' >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
if [ -x "$build/tests/test_corpus" ]; then
    KAVO_ENGINE_RERECORD_DIR="$work/corpus" "$build/tests/test_corpus" \
        --gtest_filter='EnginePlayCorpus.*' >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
fi

shopt -s nullglob
files=("$work"/fixtures/*.emf "$work"/corpus/*.emf)
[ ${#files[@]} -gt 0 ] || { echo "no recordings were written"; exit 1; }
failed=0
for f in "${files[@]}"; do
    if ! "$validate" -t uemf "$f" >"$work/v" 2>&1; then
        echo "FAIL: ${f#$work/}"
        sed 's/^/    /' "$work/v"
        failed=$((failed + 1))
    fi
done
echo "${#files[@]} recordings checked, $failed refused"
[ $failed -eq 0 ]
