#!/usr/bin/env bash
# bench/run.sh [BUILD_DIR] [NAME...]: builds the benchmarks (Release, -DKAVO_BENCH=ON) and runs
# them, each printing its figures beside its reference (memcpy, one copy of the output, the
# median file): EMF validation, recording and playback, WMF validation and WMF to EMF, EMF to
# WMF, the scanline converter, the save driver, the hostile set, and drawing to PNG. Without names, all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(emf_validate emf_record_play wmf_convert emf2wmf convert_row save hostile render)
for name in "${names[@]}"; do
    echo "== bench_$name"
    if [ "$name" = hostile ]; then
        bash "$root/bench/check.sh" "$build" --benchmark_counters_tabular=true
    else
        "$build/bench/bench_$name" --benchmark_counters_tabular=true
    fi
done
