#!/usr/bin/env bash
# cmake --install into a DESTDIR puts every piece in its usual place; a host built only from the
# installed headers and libraries through pkg-config loads the installed module and reads,
# loads and saves a picture with it, and inspects its bytes through the platform library's
# inspection calls; the installed tool finds the installed module relative to itself
# (KAVO_MODULE still wins).
#
# Usage: kavo_install.sh BUILD_DIR   (exit 77: no compiler or pkg-config)
set -u
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
command -v pkg-config >/dev/null && command -v c++ >/dev/null || { echo "skip: no pkg-config"; exit 77; }
[ -x "$build/tools/kavo" ] || { echo "kavo not built"; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

dest=$out/dest
DESTDIR=$dest cmake --install "$build" >"$out/install.log" 2>&1 || fail "install: $(cat "$out/install.log")"
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
tree=$dest$prefix
for f in bin/kavo "$libdir/libkavo.so" "$libdir/libkavo-gdi.so" "$libdir/pkgconfig/kavo.pc" \
         include/kavo/boundary/exports.h include/kavo/platform/gdi.h \
         include/kavo/platform/inspect.h share/man/man1/kavo.1 \
         share/bash-completion/completions/kavo share/doc/kavo/json-schema.json; do
    [ -e "$tree/$f" ] || fail "not installed: $f (installed: $(cd "$tree" && find . -type f))"
done
bash -n "$tree/share/bash-completion/completions/kavo" || fail "the bash completion does not parse"
if command -v man >/dev/null; then
    man -l "$tree/share/man/man1/kavo.1" 2>&1 | grep -q "EXIT STATUS" || fail "the man page"
fi

# The host: nothing from the source or build tree, only what pkg-config names.
export PKG_CONFIG_PATH=$tree/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs kavo) || fail "pkg-config --cflags --libs kavo"
module=$(pkg-config --variable=module kavo)
[ -e "$module" ] || fail "kavo.pc's module $module does not exist"
# A sanitized build installs sanitized libraries: the host is built the same way.
sanitize=()
grep -q '^KAVO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && sanitize=(-fsanitize=address,undefined)
grep -q '^KAVO_TSAN:BOOL=ON' "$build/CMakeCache.txt" && sanitize=(-fsanitize=thread)
# shellcheck disable=SC2086
c++ -std=c++20 "${sanitize[@]}" -o "$out/tiny_host" "$root/tests/install/tiny_host.cpp" $flags \
    -Wl,-rpath,"$tree/$libdir" >"$out/cc.log" 2>&1 || fail "building the host: $(cat "$out/cc.log")"
"$out/tiny_host" "$module" "$root/samples/shapes.emf" >"$out/host.log" 2>&1 ||
    fail "the host: $(cat "$out/host.log")"
grep -q "^registered 3: wmf apm emf$" "$out/host.log" || fail "host: $(cat "$out/host.log")"
grep -q "^save RCOK" "$out/host.log" || fail "host: $(cat "$out/host.log")"
grep -q "^inspect sound: [1-9][0-9]* records, [1-9][0-9]* listed$" "$out/host.log" ||
    fail "host: $(cat "$out/host.log")"

# The installed tool, moved with its tree, loads the module beside it in the tree.
mv "$tree" "$out/moved"
"$out/moved/bin/kavo" formats >"$out/formats" 2>&1 || fail "installed kavo formats: $(cat "$out/formats")"
grep -q "by $out/moved/bin/../$libdir/libkavo.so$" "$out/formats" ||
    fail "the installed tool loads another module: $(head -1 "$out/formats")"
KAVO_MODULE=$build/libkavo.so "$out/moved/bin/kavo" formats | grep -q "by $build/libkavo.so$" ||
    fail "KAVO_MODULE is not the module loaded"
echo "kavo install: ok"
