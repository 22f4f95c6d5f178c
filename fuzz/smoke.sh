#!/usr/bin/env bash
# fuzz/smoke.sh: the CI smoke of the fuzz targets. Builds the libFuzzer programs (clang,
# AddressSanitizer and UBSan) and runs each one with a fixed seed for a short fixed budget over
# its seeds (the engine's own pictures and the small corpus files). Exit non-zero on any finding.
#   KAVO_FUZZ_SMOKE_RUNS   mutations per target (default 20000)
#   KAVO_FUZZ_SMOKE_TIME   cap in seconds per target (default 30)
set -euo pipefail
. "$(dirname "$0")/common.sh"
runs=${KAVO_FUZZ_SMOKE_RUNS:-20000}
cap=${KAVO_FUZZ_SMOKE_TIME:-30}
mapfile -t targets < <(fuzz_targets)
fuzz_build kavo_fuzz_seeds $(printf 'fuzz_%s ' "${targets[@]}")
failed=0
for target in "${targets[@]}"; do
    work=$(mktemp -d)
    mkdir -p "$work/corpus"
    dict=$(dict_of "$target")
    mapfile -t seeds < <(seed_dirs "$target" "$work")
    if (cd "$work" && "$FUZZ_BUILD/fuzz/fuzz_$target" -seed=1 -runs="$runs" \
            -max_total_time="$cap" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
            -artifact_prefix="$work/" ${dict:+-dict="$dict"} corpus "${seeds[@]}" \
            >"$work/log" 2>&1); then
        echo "smoke $target: ok ($(grep -E '^#[0-9]+' "$work/log" | tail -1 | awk '{print $1, $3, $4}'))"
        rm -rf "$work"
    else
        echo "smoke $target: FAILED (log and finding in $work)"
        grep -E 'ERROR|broken promise|SUMMARY|runtime error' "$work/log" | head -5
        failed=1
    fi
done
exit $failed
