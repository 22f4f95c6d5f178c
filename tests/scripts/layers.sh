#!/usr/bin/env bash
# The include edges between folders stay the ones the layering allows (.ci/check-layers.py has
# the table): first on a small tree made here, to show the check sees each kind of fault, then on
# the project itself.
#
# Usage: layers.sh BUILD_DIR (unused: the check reads the sources)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
check=$root/.ci/check-layers.py
command -v python3 >/dev/null || { echo "python3 not installed"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A tree with one sound edge of each allowed kind and one fault of each kind.
mk() {  # PATH INCLUDED...
    local path=$out/tree/$1
    shift
    mkdir -p "$(dirname "$path")"
    : >"$path"
    for inc in "$@"; do echo "#include \"$inc\"" >>"$path"; done
}
mk foundation/bytes.h
mk platform/gdi.h
mk platform/emf/reader.h platform/gdi.h foundation/bytes.h
mk boundary/page.h platform/gdi.h foundation/bytes.h
mk load/page_size.h boundary/page.h
mk load/normalize.h load/page_size.h platform/gdi.h
mk load/load_meta_file.h load/normalize.h
mk tools/dump.cpp platform/gdi.h boundary/page.h "gtest/gtest.h"
mk tests/unit/reader_test.cpp platform/emf/reader.h
python3 "$check" "$out/tree" >"$out/sound" || fail "a sound tree is refused: $(cat "$out/sound")"

mk tools/check.cpp platform/emf/reader.h             # the engine's inside from a tool
mk save/save.cpp load/page_size.h                    # save/ reaching into load/
mk load/page_size.cpp load/normalize.h               # a load step including one before it
mk foundation/string.h boundary/page.h               # the foundation above itself
if python3 "$check" "$out/tree" >"$out/faults"; then
    fail "faults pass: $(cat "$out/faults")"
fi
for edge in "tools/check.cpp:1: includes platform/emf/reader.h" \
    "save/save.cpp:1: includes load/page_size.h" \
    "load/page_size.cpp:1: includes load/normalize.h" \
    "foundation/string.h:1: includes boundary/page.h"; do
    grep -qF "$edge" "$out/faults" || fail "not reported: $edge ($(cat "$out/faults"))"
done
[ "$(grep -c ': includes ' "$out/faults")" = 4 ] || fail "more than the four faults: $(cat "$out/faults")"

python3 "$check" "$root" || fail "the project's includes cross the layers"
echo "layers: ok"
