#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer that its own layer may not use.

Each file belongs to the layer of its folder; every quoted #include that names a file of the
tree is an edge from the includer's layer to the included file's layer, and an edge that the
table below does not allow is reported with the file and line. Inside load/ the steps of a load
run one way, and an include against that order is reported too.

Usage: check-layers.py [ROOT]   (ROOT defaults to the tree this script sits in)
"""
import os
import re
import sys

# The platform's public API is its top-level headers (platform/gdi.h, platform/inspect.h, ...);
# everything in platform's subfolders, and its top-level sources, is the engine's inside.
PLATFORM_API = "platform-api"
PLATFORM_INSIDE = "platform"

# Longest prefix first wins.
FOLDERS = [
    "boundary", "plugin", "load", "save", "stream", "foundation", "pixel", "draw", "tools", "bench",
    "fuzz", "tests/unit", "tests/host", "tests/corpus", "tests/support", "tests/threads",
]

EVERYTHING = set(FOLDERS) | {PLATFORM_API, PLATFORM_INSIDE}

# Layer -> the layers whose headers it may include (its own is always allowed).
ALLOWED = {
    "foundation": set(),
    "boundary": {"foundation", PLATFORM_API},
    "stream": {"foundation", "boundary"},
    "pixel": {"foundation"},
    PLATFORM_API: {"foundation"},
    PLATFORM_INSIDE: {"foundation", PLATFORM_API},
    "load": {"foundation", "boundary", "stream", PLATFORM_API},
    "save": {"foundation", "boundary", "stream", "pixel", PLATFORM_API},
    "plugin": {"foundation", "boundary", "stream", "load", "save", PLATFORM_API},
    # The drawing library: a device behind the engine's players, on the engine's device and DC
    # state; its own headers are what the tool and the tests use of it.
    "draw": {"foundation", PLATFORM_API, PLATFORM_INSIDE},
    "tools": {"foundation", "boundary", PLATFORM_API, "draw"},
    # A host: it sees the module only through the boundary and its loaded exports.
    "tests/host": {"foundation", "boundary", PLATFORM_API, "tests/support"},
    "tests/support": {"foundation", "boundary", PLATFORM_API, PLATFORM_INSIDE},
    # The tiers that test the engine and the module from inside.
    "tests/unit": EVERYTHING,
    "tests/corpus": {"foundation", "boundary", PLATFORM_API, PLATFORM_INSIDE, "tests/support"},
    "tests/threads": {"foundation", "boundary", PLATFORM_API, PLATFORM_INSIDE, "tests/support",
                      "fuzz"},
    "fuzz": {"foundation", "boundary", "stream", "load", "save", "plugin", "pixel", "tools", "draw",
             PLATFORM_API, PLATFORM_INSIDE},
    "bench": EVERYTHING,
}

# The steps of a load, first to last: a file may include its own step's header and the steps
# after it, never one before it.
LOAD_STEPS = [
    {"load_meta_file"},
    {"loaders", "enh_loader", "win_loader", "placeable_loader"},
    {"win_meta_pict"},
    {"normalize"},
    {"page_size"},
]

SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    parts = path.split("/")
    if parts[0] == "platform":
        return PLATFORM_API if len(parts) == 2 and path.endswith(".h") else PLATFORM_INSIDE
    for folder in sorted(FOLDERS, key=len, reverse=True):
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def load_step(path):
    if not path.startswith("load/"):
        return None
    stem = os.path.splitext(os.path.basename(path))[0]
    for i, step in enumerate(LOAD_STEPS):
        if stem in step:
            return i
    return None


def sources(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in files:
            if SOURCE.search(name):
                yield os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")


def resolve(root, includer, name):
    for candidate in (name, os.path.join(os.path.dirname(includer), name)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None  # a library's header (gtest, benchmark, png, ...)


def faults(root):
    for path in sorted(sources(root)):
        source_layer = layer_of(path)
        if source_layer is None:
            continue
        allowed = ALLOWED[source_layer] | {source_layer}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target is None:
                    continue
                target_layer = layer_of(target)
                where = f"{path}:{number}: includes {target}"
                if target_layer is None:
                    yield f"{where} (outside every layer)"
                elif target_layer not in allowed:
                    yield f"{where} ({source_layer} may not use {target_layer})"
                else:
                    mine, theirs = load_step(path), load_step(target)
                    if mine is not None and theirs is not None and theirs < mine:
                        yield f"{where} (a load step includes one before it)"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = list(faults(os.path.abspath(root)))
    for fault in found:
        print(fault)
    if found:
        print(f"{len(found)} include(s) against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
