#!/usr/bin/env bash
# bench/check.sh BUILD_DIR: the hostile-input benchmark. Makes the hostile set (the hostile
# tool's mutations of the corpus, read in place, and of kavo's own seeds), then runs
# bench_hostile over the corpus and that set, through `kavo check` and LoadImageData: time per
# megabyte of the worst file beside the median, and peak memory per megabyte. Goal: the worst
# within 10x the median. Also runs `kavo check` itself over the set, one process per file, for
# the process's own peak memory (GNU time) of the largest inputs.
set -euo pipefail
build=${1:?usage: bench/check.sh BUILD_DIR [BENCHMARK FLAGS...] (configured with -DKAVO_BENCH=ON)}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${KAVO_SHARED:-$root/../shared}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ninja -C "$build" bench_hostile kavo_tool kavo_fuzz_seeds >/dev/null
"$build/fuzz/kavo_fuzz_seeds" "$work/seeds" >/dev/null
python3 "$shared/hostile/mutate.py" "$shared/corpus" "$work/seeds" --out "$work/set" \
    --per-file "${KAVO_HOSTILE_PER_FILE:-12}" --seed 7 >/dev/null
echo "hostile set: $(find "$work/set" -type f ! -name index.tsv | wc -l) files"
KAVO_HOSTILE_SET="$work/set" "$build/bench/bench_hostile" "$@"
if [ -x /usr/bin/time ]; then
    echo "kavo check, one process per file, the 5 largest inputs: KiB of peak memory, bytes"
    find "$work/set" -type f ! -name index.tsv -printf '%s %p\n' | sort -rn | head -5 |
        while read -r size path; do
            /usr/bin/time -f "%M KiB  $size B  $(basename "$path")" "$build/tools/kavo" check "$path" \
                >/dev/null 2>"$work/time" || true
            tail -1 "$work/time"
        done
fi
