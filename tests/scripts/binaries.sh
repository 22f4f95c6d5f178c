#!/usr/bin/env bash
# The binaries and how they hang together: the platform library exports exactly the calls that
# platform/gdi.h and platform/inspect.h declare (version KAVO_GDI) and the engine calls the
# drawing library takes from it (version KAVO_GDI_INTERNAL), the module exports its four
# functions, needs the platform library and finds it beside itself (a copy of the pair in any
# folder loads in a fresh process), and neither the kavo tool nor the drawing library holds
# engine code of its own. The test builds carry their hooks, the shipped ones none.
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
# The defined dynamic symbols (names without versions; the version definitions themselves left
# out), and those of one version only.
defined() { nm -D --defined-only --without-symbol-versions "$1" | awk '$2 != "A" {print $NF}' | sort -u; }
of_version() { nm -D --defined-only "$1" | sed -n "s/^[0-9a-f]* [^A] \(.*\)@@$2\$/\1/p" | sort -u; }
# C++ names demangled: a constructor's two entry points are one name.
demangled() { c++filt | sort -u; }

# What a header declares: every name after KAVO_GDI_API up to its parenthesis.
declarations() { grep -o '^KAVO_GDI_API [^(]*(' "$1" | sed 's/($//; s/.*[ *]//' | sort -u; }
declarations "$root/platform/gdi.h" >"$out/platform_calls"
declarations "$root/platform/inspect.h" >"$out/inspection_calls"
[ "$(wc -l <"$out/platform_calls")" -gt 40 ] || fail "could not read the declarations of gdi.h"
grep -qx KavoInspectEmf "$out/inspection_calls" ||
    fail "could not read the declarations of inspect.h"
sort -u "$out/platform_calls" "$out/inspection_calls" >"$out/declared"

of_version "$gdi" KAVO_GDI >"$out/gdi"
if ! diff "$out/declared" "$out/gdi" >"$out/diff"; then
    fail "libkavo-gdi.so's KAVO_GDI exports differ from gdi.h and inspect.h (< declared only, > exported only):"
    cat "$out/diff"
fi
# Every export is of one of the two versions: nothing else of the engine leaks.
of_version "$gdi" KAVO_GDI_INTERNAL >"$out/gdi_internal"
defined "$gdi" | sort - "$out/gdi" "$out/gdi_internal" | uniq -u >"$out/gdi_other"
[ -s "$out/gdi_other" ] &&
    fail "libkavo-gdi.so exports names of neither version: $(head -3 "$out/gdi_other" | paste -sd' ')"
grep -qv '^_Z' "$out/gdi_internal" && fail "libkavo-gdi.so's KAVO_GDI_INTERNAL holds a C name"
demangled <"$out/gdi_internal" >"$out/gdi_internal_names"

hooks=$build/testhooks/libkavo-gdi.so
if [ -e "$hooks" ]; then
    of_version "$hooks" KAVO_GDI | grep -v '^KavoTest' >"$out/hooks"
    diff -q "$out/declared" "$out/hooks" >/dev/null ||
        fail "the test build of the platform library exports other than gdi.h, inspect.h and its hooks"
    of_version "$hooks" KAVO_GDI_INTERNAL | diff -q "$out/gdi_internal" - >/dev/null ||
        fail "the test build of the platform library has another internal interface"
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
# Its only functions are the four entry points (the rest are the shared classes' type data).
nm -D --defined-only "$module" | awk '$2 == "T" || $2 == "W" || $2 == "i" {print $NF}' | sort >"$out/module_code"
printf '%s\n' GetFileInfo GetFilterInfo LoadImageData SaveImageData | diff - "$out/module_code" >/dev/null ||
    fail "libkavo.so exports functions other than the four: $(paste -sd' ' "$out/module_code")"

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

# The tool: the platform and inspection calls it makes are the library's, and no engine code
# (registry, readers, catalogues, dumps, DIB rules) is compiled in.
nm -D --undefined-only "$kavo" | awk '{print $NF}' | sed -n 's/@KAVO_GDI$//p' | sort -u >"$out/tool_undefined"
for call in SetEnhMetaFileBits PlayEnhMetaFile CreateEnhMetaFileA DeleteEnhMetaFile \
    KavoInspectEmf KavoInspectWmf KavoListRecords KavoDumpMetafile; do
    grep -qx "$call" "$out/tool_undefined" || fail "kavo does not take $call from the library"
done
nm -C "$kavo" | grep -E ' [TtWw] ' >"$out/tool_code"
grep -q 'kavo::tool::' "$out/tool_code" || fail "cannot read the tool's symbols (stripped?)"
if grep -E 'kavo::(engine|emf|wmf|wmfrec|dib)::' "$out/tool_code" >"$out/tool_engine"; then
    fail "kavo carries engine code of its own: $(head -3 "$out/tool_engine" | sed 's/^[^ ]* [^ ]* //')"
fi
readelf -d "$kavo" | grep -q 'NEEDED.*\[libkavo-gdi\.so\]' || fail "kavo does not link libkavo-gdi.so"

# The drawing library: beside the platform library, which it needs; neither the platform library
# nor the module needs it or anything it draws with. It compiles no engine code of its own: the
# engine's namespaces appear in it only as the device interface it implements (the inline
# defaults, vtable and type information of kavo::engine::Device), and every engine call it makes is
# taken from the platform library's internal interface, which holds nothing it does not use.
draw=$build/libkavo-draw.so
if [ -e "$draw" ]; then
    for lib in "$gdi" "$module"; do
        readelf -d "$lib" | grep -Eq 'NEEDED.*\[lib(kavo-draw|cairo|freetype|fontconfig)' &&
            fail "$(basename "$lib") needs the drawing library or its dependencies"
    done
    readelf -d "$draw" | grep -q 'NEEDED.*\[libkavo-gdi\.so\]' || fail "libkavo-draw.so does not need libkavo-gdi.so"
    defined "$draw" | grep -qx KavoDrawRasterFactory || fail "libkavo-draw.so lacks its factory"
    nm -C "$draw" | grep -E ' [TtWwVvRrDdBbu] ' | sed 's/^[^ ]* [^ ]* //' >"$out/draw_all"
    grep -q '^kavo::draw::' "$out/draw_all" || fail "cannot read the drawing library's symbols (stripped?)"
    grep -E '^((typeinfo|typeinfo name|vtable|guard variable) for )?kavo::(engine|emf|wmf|wmfrec|dib)::' \
        "$out/draw_all" | grep -Ev '^((typeinfo|typeinfo name|vtable) for )?kavo::engine::Device(::|$)' \
        >"$out/draw_engine"
    [ -s "$out/draw_engine" ] &&
        fail "libkavo-draw.so carries engine code of its own: $(head -3 "$out/draw_engine" | paste -sd'|')"
    nm -D --undefined-only "$draw" | awk '{print $NF}' |
        sed -n 's/@KAVO_GDI_INTERNAL$//p' | demangled >"$out/draw_internal"
    if ! diff "$out/gdi_internal_names" "$out/draw_internal" >"$out/diff"; then
        fail "the internal interface differs from what libkavo-draw.so takes (< exported only, > taken only):"
        cat "$out/diff"
    fi
    [ -s "$out/draw_internal" ] || fail "libkavo-draw.so takes nothing from the internal interface"
    nm -D --undefined-only "$draw" | awk '{print $NF}' | grep -E '^_ZN?K?4kavo' | grep -v '@KAVO_GDI_INTERNAL$' \
        >"$out/draw_unversioned"
    [ -s "$out/draw_unversioned" ] &&
        fail "libkavo-draw.so needs engine names outside the internal interface: $(head -3 "$out/draw_unversioned" | paste -sd' ')"
fi

[ $status = 0 ] && echo "binaries: exports, run path and one engine as intended"
exit $status
