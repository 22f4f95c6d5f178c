#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS JOBS: a long libFuzzer campaign of one target, in fork mode with
# JOBS workers, going on past findings. The corpus grows in build-fuzz/campaign/TARGET/corpus;
# findings land in build-fuzz/campaign/TARGET/artifacts; the last status line (executions,
# coverage, crashes) is kept in build-fuzz/campaign/TARGET/summary.
set -euo pipefail
. "$(dirname "$0")/common.sh"
if [ $# -ne 3 ]; then
    echo "usage: fuzz/run.sh TARGET SECONDS JOBS   (targets: $(fuzz_targets | tr '\n' ' '))" >&2
    exit 2
fi
target=$1 seconds=$2 jobs=$3
export KAVO_FUZZ_STALE_OK=1
# A few frames of each allocation's stack, not thirty: the sanitizer records one per malloc, and
# for the targets that allocate per record that was a third of the run. A finding is reproduced
# with kavo_fuzz_replay, with whole stacks, anyway.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=4}
fuzz_build "fuzz_$target"
fuzz_build kavo_fuzz_seeds >/dev/null 2>&1 || echo "run.sh: no seed maker yet; seeding from the corpus only" >&2
work="$FUZZ_BUILD/campaign/$target"
mkdir -p "$work/corpus" "$work/artifacts"
dict=$(dict_of "$target")
mapfile -t seeds < <(seed_dirs "$target" "$work")
cd "$work"
set +e
"$FUZZ_BUILD/fuzz/fuzz_$target" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/artifacts/" ${dict:+-dict="$dict"} \
    corpus "${seeds[@]}" >"$work/log" 2>&1
status=$?
set -e
grep -E '^#[0-9]+' "$work/log" | tail -1 >"$work/summary" || true
findings=$(find "$work/artifacts" -type f | wc -l)
echo "$target: $(cat "$work/summary") findings: $findings (exit $status)"
echo "findings: $findings" >>"$work/summary"
