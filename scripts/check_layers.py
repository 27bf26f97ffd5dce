#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own.

The folders of src/ form layers, written once below from the ground up; a folder may
include its own headers and those of any lower or equal layer, as long as the folders of
one layer never include each other in a circle. The engine and the binding sit on top and
reach an area only through its one public header, `<area>/api.hpp`.
"""
import pathlib
import re
import sys

LAYERS = [
    {"core"},
    {"pdf"},
    {"syntax", "model", "metadata"},
    {"content", "fonts", "colour", "structure", "graphics", "interactive"},
    {"validation"},
    {"binding"},
]
# Folders whose files the engine and the binding may not include except through api.hpp.
AREAS = set().union(*LAYERS[2:4])
TOP = LAYERS[4] | LAYERS[5]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/([^"]+)"')


def layer_of(folder):
    for index, layer in enumerate(LAYERS):
        if folder in layer:
            return index
    return None


def sideways_cycles(edges):
    """The circles among same-layer includes, each as a list of folders."""
    cycles = []
    for start in sorted(edges):
        stack = [(start, [start])]
        while stack:
            folder, path = stack.pop()
            for target in sorted(edges.get(folder, ())):
                if target == start:
                    cycles.append(path)
                elif target not in path and target > start:
                    stack.append((target, path + [target]))
    return cycles


def main(root):
    problems = []
    sideways = {}
    src = pathlib.Path(root) / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".inc"}:
            continue
        folder = path.relative_to(src).parts[0]
        own = layer_of(folder)
        if own is None:
            problems.append(f"{path}: folder {folder}/ is not in a layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target, header = match.groups()
            theirs = layer_of(target)
            where = f"{path}:{number}: includes {target}/{header}"
            if theirs is None:
                problems.append(f"{where}, a folder that is not in a layer")
            elif theirs > own:
                problems.append(f"{where} from a higher layer")
            elif theirs == own and target != folder:
                sideways.setdefault(folder, set()).add(target)
            elif folder in TOP and target in AREAS and header != "api.hpp":
                problems.append(f"{where}; the engine reaches {target}/ through {target}/api.hpp")
            elif folder == "binding" and target == "validation" and header != "validation.hpp":
                problems.append(f"{where}; the binding reaches the engine through validation/validation.hpp")
    for cycle in sideways_cycles(sideways):
        problems.append("folders of one layer include each other: " + " -> ".join(cycle + cycle[:1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
