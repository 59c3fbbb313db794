#!/usr/bin/env python3
"""Holds every #include of a layer's header in src/, tools/ and resources/
against what the including file's target links, and every layer's links
against the layer order. An include is resolved as the compiler would find
it (a quoted one beside the including file first, then under the include
roots src/, tools/ and tests/), so "../sequencer/sequencer.h" and
<sequencer/sequencer.h> count as the sequencer's; one that names no file of
the tree counts by its first folder.

    check_layer_includes.py ROOT TARGET_MAP LAYER,LAYER,...

TARGET_MAP has one line per target: name, folder, the layers it sees and its
sources, tab-separated (lists comma-separated), as tests/layers/CMakeLists.txt
writes it. A file belongs to the target that lists it, or the one that lists
its source or header of the same name, or else to every target of its folder.
Each fault is printed as FILE:LINE: what, and the check fails.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]*)"|<([^>]*)>)')
CHECKED = ("src", "tools", "resources")
INCLUDE_ROOTS = ("src", "tools", "tests")
SUFFIXES = (".h", ".cpp")


class Target:
    def __init__(self, root, line):
        self.name, self.folder, layers, sources = line.rstrip("\n").split("\t")
        self.layers = [layer for layer in layers.split(",") if layer]
        folder = root / self.folder
        self.sources = {(folder / source).resolve() for source in sources.split(",") if source}
        self.stems = {source.with_suffix("") for source in self.sources}

    def layer(self):
        parts = pathlib.PurePosixPath(self.folder).parts
        return parts[1] if len(parts) == 2 and parts[0] == "src" else None


def owners(path, targets, root):
    listing = [t for t in targets if path in t.sources]
    if listing:
        return listing
    pairing = [t for t in targets if path.with_suffix("") in t.stems]
    if pairing:
        return pairing
    folder = path.parent
    while folder != root:
        here = [t for t in targets if root / t.folder == folder]
        if here:
            return here
        folder = folder.parent
    return []


def describe(found):
    return " and ".join(f"{t.name} sees {', '.join(t.layers)}" for t in found)


def included_layer(root, path, name, quoted, order):
    """The layer whose header the include names, and the file it found."""
    folders = ([path.parent] if quoted else []) + [root / top for top in INCLUDE_ROOTS]
    for folder in folders:
        found = (folder / name).resolve()
        if found.is_file():
            parts = found.relative_to(root).parts if found.is_relative_to(root) else ()
            layer = parts[1] if len(parts) > 2 and parts[0] == "src" else None
            return (layer if layer in order else None), found
    first = name.split("/", 1)[0] if "/" in name else None
    return (first if quoted and first in order else None), None


def check_includes(root, targets, order):
    faults = []
    for top in CHECKED:
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            name = path.relative_to(root)
            found = owners(path.resolve(), targets, root)
            if not found:
                faults.append(f"{name}:1: belongs to no target, so no layer rule holds for it")
                continue
            seen = set().union(*(t.layers for t in found))
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted = match.group(1) is not None
                included = match.group(1) if quoted else match.group(2)
                layer, file = included_layer(root, path, included, quoted, order)
                if layer is None or layer in seen:
                    continue
                spelled = f'"{included}"' if quoted else f"<{included}>"
                where = f" ({file.relative_to(root)})" if file and not included.startswith(f"{layer}/") else ""
                faults.append(f"{name}:{number}: includes {spelled}{where}, but {describe(found)}")
    return faults


def check_order(targets, order):
    faults = []
    for target in targets:
        own = target.layer()
        if own not in order:
            continue
        for layer in target.layers:
            if layer in order and order.index(layer) > order.index(own):
                faults.append(f"{target.folder}/CMakeLists.txt:1: {target.name} links {layer}, "
                              f"which comes after {own} in SORVENNA_LAYERS")
    return faults


def main(argv):
    root = pathlib.Path(argv[1]).resolve()
    with open(argv[2], encoding="utf-8") as table:
        targets = [Target(root, line) for line in table if line.strip()]
    order = argv[3].split(",")
    faults = check_order(targets, order) + check_includes(root, targets, order)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layer order {' < '.join(order)}")
        return 1
    print(f"every layer include within what its target links ({' < '.join(order)})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
