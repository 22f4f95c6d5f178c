#!/usr/bin/env bash
# The three binaries and how they hang together: the platform library exports exactly the calls
# that platform/gdi.h declares, the module needs it and finds it beside itself (a copy of the
# pair in any folder loads in a fresh process), and the kavo tool holds no engine of its own:
# its platform calls resolve to the library. The test builds carry their hooks, the shipped
# ones none.
#
# Usage: binaries.sh BUILD_DIR
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
module=$build/libkavo.so
gdi=$build/libkavo-gdi.so
kavo=$build/tools/kavo
for f in "$module" "$gdi" "$kavo"; do [ -e "$f" ] || { echo "$f not built"; exit 77; }; done
command -v nm >/dev/null && command -v readelf >/dev/null || { echo "binutils missing"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
defined() { nm -D --defined-only "$1" | awk '{print $NF}' | sort -u; }

# What gdi.h declares: every name after KAVO_GDI_API up to its parenthesis.
grep -o '^KAVO_GDI_API [^(]*(' "$root/platform/gdi.h" | sed 's/($//; s/.*[ *]//' | sort -u \
    >"$out/declared"
[ "$(wc -l <"$out/declared")" -gt 40 ] || fail "could not read the declarations of gdi.h"

defined "$gdi" >"$out/gdi"
if ! diff "$out/declared" "$out/gdi" >"$out/diff"; then
    fail "libkavo-gdi.so exports differ from gdi.h (< declared only, > exported only):"
    cat "$out/diff"
fi

hooks=$build/testhooks/libkavo-gdi.so
if [ -e "$hooks" ]; then
    defined "$hooks" | grep -v '^KavoTest' >"$out/hooks"
    diff -q "$out/declared" "$out/hooks" >/dev/null ||
        fail "the test build of the platform library exports more than gdi.h and its hooks"
    defined "$hooks" | grep -q '^KavoTestLiveHandles$' || fail "the test build lacks its hooks"
fi
for lib in "$gdi" "$module"; do
    defined "$lib" | grep -q '^KavoTest' && fail "$(basename "$lib") exports a test hook"
done

# The module: its platform library by soname, found through $ORIGIN only.
readelf -d "$module" >"$out/dynamic"
grep -q 'NEEDED.*\[libkavo-gdi\.so\]' "$out/dynamic" || fail "libkavo.so does not need libkavo-gdi.so"
runpath=$(sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p' "$out/dynamic")
[ "$runpath" = '$ORIGIN' ] || fail "libkavo.so run path is '$runpath', not \$ORIGIN"
readelf -d "$gdi" | grep -q 'SONAME.*\[libkavo-gdi\.so\]' || fail "libkavo-gdi.so soname"
defined "$module" | grep -Eq '^(SetEnhMetaFileBits|PlayEnhMetaFile|RegisterHandle)$' &&
    fail "libkavo.so defines platform calls itself"

# A copy of the pair elsewhere loads in a process that has neither (python3's), and without the
# platform library beside it the module does not load: it is found there and nowhere else.
if command -v python3 >/dev/null; then
    mkdir "$out/moved"
    cp "$module" "$gdi" "$out/moved/"
    load='import ctypes, sys
m = ctypes.CDLL(sys.argv[1], mode=ctypes.RTLD_LOCAL)
for f in ("GetFilterInfo", "GetFileInfo", "LoadImageData", "SaveImageData"):
    getattr(m, f)'
    # A sanitizer build's runtime has to come first in a process that was not built with it.
    preload=$(ldd "$module" | awk '/lib[at]san\.so/ {print $3}' | paste -sd: -)
    run() { env -u LD_LIBRARY_PATH LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 "$@"; }
    run python3 -c "$load" "$out/moved/libkavo.so" ||
        fail "a moved copy of the module and its platform library does not load"
    rm "$out/moved/libkavo-gdi.so"
    run python3 -c "$load" "$out/moved/libkavo.so" 2>/dev/null &&
        fail "the moved module loaded without its platform library beside it"
fi

# The tool: the platform calls it makes are the library's, and no registry is compiled in.
nm -D --undefined-only "$kavo" | awk '{print $NF}' | sort -u >"$out/tool_undefined"
for call in SetEnhMetaFileBits PlayEnhMetaFile CreateEnhMetaFileA DeleteEnhMetaFile; do
    grep -qx "$call" "$out/tool_undefined" || fail "kavo does not take $call from the library"
done
nm -C "$kavo" | grep -E ' [TtWw] ' | grep -Eq 'kavo::engine::(RegisterHandle|FindHandle)' &&
    fail "kavo carries a handle registry of its own"
readelf -d "$kavo" | grep -q 'NEEDED.*\[libkavo-gdi\.so\]' || fail "kavo does not link libkavo-gdi.so"

# The drawing library: beside the platform library, which it needs; neither the platform library
# nor the module needs it or anything it draws with, and it holds no registry of its own.
draw=$build/libkavo-draw.so
if [ -e "$draw" ]; then
    for lib in "$gdi" "$module"; do
        readelf -d "$lib" | grep -Eq 'NEEDED.*\[lib(kavo-draw|cairo|freetype|fontconfig)' &&
            fail "$(basename "$lib") needs the drawing library or its dependencies"
    done
    readelf -d "$draw" | grep -q 'NEEDED.*\[libkavo-gdi\.so\]' || fail "libkavo-draw.so does not need libkavo-gdi.so"
    nm -C "$draw" | grep -E ' [TtWw] ' | grep -Eq 'kavo::engine::(RegisterHandle|FindHandle)' &&
        fail "libkavo-draw.so carries a handle registry of its own"
    defined "$draw" | grep -qx KavoDrawRasterFactory || fail "libkavo-draw.so lacks its factory"
fi

[ $status = 0 ] && echo "binaries: exports, run path and one engine as intended"
exit $status
