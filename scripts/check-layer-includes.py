#!/usr/bin/env python3
"""Fails when a source includes a header of a layer its target does not link.

A target may include the headers of its own layer, of the folder its source lives in (the
program's window start and the windows library are targets of their own over src/app), and of the
layers it links directly or through the layers' public links (a layer linked PRIVATE by a
dependency is not the target's to use). A layer's headers may include only what the layer links
publicly: its users see them.

Usage: check-layer-includes.py BUILD_DIR SOURCE_DIR
BUILD_DIR holds compile_commands.json and layer-links.txt (written by the build: one line per
target, "name|type|links|interface links").
"""
import json
import os
import re
import shlex
import sys

LAYERS = ["base", "platform", "core", "engine", "design", "distrib", "widgets", "designer", "installer", "app"]
# Headers the self-extractor stub compiles in without linking the base layer (no Qt in them).
STANDALONE = {"base/UniqueFd.h", "base/FdWrite.h", "base/StartedIn.h", "base/PackFormat.h", "base/Minisign.h", "base/SignedExe.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"((' + "|".join(LAYERS) + r')/[^"]+)"', re.M)
LINK_ONLY = re.compile(r"\$<LINK_ONLY:[^>]*>")


def read_links(path):
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, _kind, direct, interface = line.split("|")
            interface = LINK_ONLY.sub("", interface)
            links[name] = ([x for x in direct.split(";") if x], [x for x in interface.split(";") if x])
    return links


def reachable(links, starts):
    """The targets reached from `starts` through public links."""
    seen, todo = set(), list(starts)
    while todo:
        t = todo.pop()
        if t in seen:
            continue
        seen.add(t)
        todo.extend(links.get(t, ([], []))[1])
    return seen


def includes(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [(m.group(1), m.group(2)) for m in INCLUDE.finditer(f.read())]
    except OSError:
        return []


def main():
    build, source = sys.argv[1], os.path.realpath(sys.argv[2])
    links = read_links(os.path.join(build, "layer-links.txt"))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    faults = []

    def check(file, target, allowed, how=""):
        for header, layer in includes(file):
            if header in STANDALONE or "korvex_" + layer in allowed:
                continue
            faults.append(f"{os.path.relpath(file, source)} ({target}) includes {header}, "
                          f"but {target} does not link korvex_{layer}{how}")

    for entry in commands:
        file = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not file.startswith(source + os.sep) or file.startswith(os.path.realpath(build) + os.sep):
            continue  # generated files (moc, the configured headers)
        args = entry.get("arguments") or shlex.split(entry["command"])
        output = args[args.index("-o") + 1] if "-o" in args else entry.get("output", "")
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        if not m or m.group(1) not in links:
            faults.append(f"{entry['file']}: no known target for {output}")
            continue
        target = m.group(1)
        own = "korvex_" + os.path.relpath(file, os.path.join(source, "src")).split(os.sep)[0]
        check(file, target, reachable(links, [target] + links[target][0]) | {own})

    # A layer's headers are seen by every user of the layer: only public links may serve them.
    for layer in LAYERS:
        target = "korvex_" + layer
        if target not in links:
            continue
        folder = os.path.join(source, "src", layer)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".h"):
                check(os.path.join(folder, name), target, reachable(links, [target]), " publicly")

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) across layers the build does not link", file=sys.stderr)
        return 1
    print("every include stays within the linked layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
