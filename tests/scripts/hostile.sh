#!/usr/bin/env bash
# The hostile-input tier: structure-aware mutations (../shared/hostile/mutate.py) of the corpus
# (read in place) and of kavo's own seed pictures, each loaded from memory through
# LoadImageData, converted both ways and saved (the fuzz replay driver's `pipeline` target),
# under a per-file time limit and a memory limit, classified by ../shared/hostile/run.sh.
# Fails on any crash, hang, sanitizer report, leak or run whose memory is out of proportion to
# its input. Meant for the sanitizer build; it runs in any build.
#
#   tests/scripts/hostile.sh BUILD_DIR
#   KAVO_HOSTILE_PER_FILE  mutations per source file (default 12)
#   KAVO_HOSTILE_JOBS      parallel runs (default 8)
#   KAVO_HOSTILE_TARGET    fuzz target to run (default pipeline)
#   KAVO_HOSTILE_KEEP      keep the work folder (mutations, results) there instead of a temporary one
# Exit 77 (skipped) without python3 or without the replay driver.
set -euo pipefail
build=${1:?usage: hostile.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
shared=${KAVO_SHARED:-$root/../shared}
corpus=${KAVO_CORPUS:-$shared/corpus}
per_file=${KAVO_HOSTILE_PER_FILE:-12}
jobs=${KAVO_HOSTILE_JOBS:-8}
target=${KAVO_HOSTILE_TARGET:-pipeline}
replay=$build/fuzz/kavo_fuzz_replay
seeder=$build/fuzz/kavo_fuzz_seeds

command -v python3 >/dev/null || { echo "hostile: no python3, skipped"; exit 77; }
[ -x "$replay" ] && [ -x "$seeder" ] || { echo "hostile: $replay not built, skipped"; exit 77; }
[ -f "$shared/hostile/mutate.py" ] || { echo "hostile: no $shared/hostile, skipped"; exit 77; }

if [ -n "${KAVO_HOSTILE_KEEP:-}" ]; then
    work=$KAVO_HOSTILE_KEEP
    rm -rf "$work/set" && mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

"$seeder" "$work/seeds" >/dev/null
sources=("$work/seeds")
[ -f "$corpus/MANIFEST.tsv" ] && sources+=("$corpus")
python3 "$shared/hostile/mutate.py" "${sources[@]}" --out "$work/set" --per-file "$per_file" \
    --seed 7 >/dev/null
find "$work/set" -type f ! -name index.tsv | sort >"$work/list"
echo "hostile: $(wc -l <"$work/list") mutations of $(find "${sources[@]}" -type f \
    \( -name '*.emf' -o -name '*.wmf' -o -name '*.apm' \) | wc -l) sources, target $target"

# A small quarantine keeps the sanitizer's own memory from hiding the reader's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}:quarantine_size_mb=16
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
bash "$shared/hostile/run.sh" --name kavo-hostile --cmd "$replay $target {}" --timeout 20 \
    --jobs "$jobs" --rss-limit 2048 --quiet --list "$work/list" --out "$work/results.tsv"
bash "$shared/hostile/run.sh" --report "$work/results.tsv" --index "$work/set/index.tsv" --top 5 |
    sed -n '1,60p'

# results.tsv: file, bytes, class, rc, signal, secs, maxrss_kb, note. Memory may be a fixed
# base (the sanitizer runtime, the process) plus a small multiple of the input.
python3 - "$work/results.tsv" <<'PY'
import csv, sys
bad = []
with open(sys.argv[1]) as f:
    for row in csv.reader(f, delimiter='\t'):
        if len(row) < 8 or row[0] == 'file' or not row[1].lstrip('-').isdigit():
            continue
        path, size, cls, rss = row[0], int(row[1]), row[2], row[6]
        if cls in ('crash', 'hang'):
            bad.append('%s: %s %s' % (cls, path, row[7]))
        elif rss.isdigit() and int(rss) > 400 * 1024 + 32 * size // 1024:
            bad.append('memory: %s: %s KiB for %d bytes' % (path, rss, size))
for line in bad[:40]:
    print('hostile: ' + line)
print('hostile: %d failures' % len(bad))
sys.exit(1 if bad else 0)
PY
