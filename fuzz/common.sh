# Shared by run.sh and smoke.sh: the fuzz build, its seeds and the seed set of each target.
# KAVO_FUZZ_BUILD overrides the build folder; KAVO_CORPUS the corpus read in place.
KAVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_BUILD=${KAVO_FUZZ_BUILD:-$KAVO_ROOT/build-fuzz}
CORPUS=${KAVO_CORPUS:-$KAVO_ROOT/../shared/corpus}

fuzz_build() {
    if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$KAVO_ROOT" -B "$FUZZ_BUILD" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVO_FUZZ=ON -DKAVO_TESTS=OFF >/dev/null
    fi
    ninja -C "$FUZZ_BUILD" "$@" >/dev/null 2>&1 && return 0
    # A campaign may go on with the programs it has while the tree does not build (others'
    # work in progress); the smoke may not.
    if [ -n "${KAVO_FUZZ_STALE_OK:-}" ]; then
        local t
        for t in "$@"; do [ -x "$FUZZ_BUILD/fuzz/$t" ] || return 1; done
        echo "fuzz: the build failed; running the programs built before" >&2
        return 0
    fi
    ninja -C "$FUZZ_BUILD" "$@"
}

fuzz_targets() {
    local f
    for f in "$KAVO_ROOT"/fuzz/targets/*.cpp; do basename "$f" .cpp; done
}

# The kinds of input a target takes: emf, wmf, apm (the module's targets take all three).
target_kinds() {
    case "$1" in
        emf_*|play_emf) echo emf ;;
        wmf_*|play_wmf) echo wmf ;;
        save_image) echo none ;;
        *) echo emf wmf apm ;;
    esac
}

# seed_dirs TARGET WORK: prints the seed folders of a target: the engine's own seeds, and links
# to the corpus files of its kinds no larger than 256 KiB (read in place, never copied).
seed_dirs() {
    local target=$1 work=$2 kind
    local seeds="$FUZZ_BUILD/seeds"
    if [ ! -d "$seeds" ] && [ -x "$FUZZ_BUILD/fuzz/kavo_fuzz_seeds" ]; then
        "$FUZZ_BUILD/fuzz/kavo_fuzz_seeds" "$seeds" >/dev/null || true
    fi
    # The small valid files of the hostile-input tool, made from scratch (not copied).
    local made="$FUZZ_BUILD/seeds-made"
    if [ ! -d "$made" ] && [ -f "$KAVO_ROOT/../shared/hostile/mutate.py" ]; then
        python3 "$KAVO_ROOT/../shared/hostile/mutate.py" --make-seeds "$made" >/dev/null 2>&1 || true
    fi
    for kind in $(target_kinds "$target"); do
        [ "$kind" = none ] && continue
        [ -d "$seeds/$kind" ] && echo "$seeds/$kind"
        if [ -d "$made" ]; then
            mkdir -p "$work/made-$kind"
            find "$made" -name "*.$kind" -exec ln -sf {} "$work/made-$kind/" \;
            echo "$work/made-$kind"
        fi
        if [ -f "$CORPUS/MANIFEST.tsv" ]; then
            local links="$work/corpus-$kind"
            if [ ! -d "$links" ]; then
                mkdir -p "$links"
                awk -F'\t' -v k="$kind" 'NR > 1 && $4 == k && $3 <= 262144 { print $1 }' \
                    "$CORPUS/MANIFEST.tsv" | while read -r rel; do
                    ln -sf "$CORPUS/$rel" "$links/$(echo "$rel" | tr / _)"
                done
            fi
            echo "$links"
        fi
    done
}

dict_of() {
    case "$(target_kinds "$1")" in
        emf) echo "$KAVO_ROOT/fuzz/dict/emf.dict" ;;
        wmf) echo "$KAVO_ROOT/fuzz/dict/wmf.dict" ;;
        none) echo "" ;;
        *) echo "$KAVO_ROOT/fuzz/dict/all.dict" ;;
    esac
}
