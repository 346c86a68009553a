#!/usr/bin/env python3
"""The code generator's layers include downward only.

Layers (src/jit/pfm/share/codegen/<folder>), lowest first: x86 (encoders),
emit (the scheduling-aware emit layer), regman (register manager), gen (the
quadruple generators) with glue beside it, and core (driver, passes,
dispatcher) over them all.  The header codegen/cg_core.h belongs to core; the
other headers at the root of codegen/ (codegen.h, codegen_context.h,
memop.h) are the shared records and exports every layer may read.

An edge is "folder A includes a header of folder B".  It is upward when B
lies above A.  The upward edges that exist are listed in the allow-list file
(one "A -> B" a line, # comments); the check fails on an upward edge that is
not listed, and on a listed edge that no longer exists (take it off the list:
the list only shrinks).

With --calls BUILD_DIR it checks calls instead: a symbol that an object
file of a lower folder leaves undefined and an object file of a higher
folder defines (nm over the layer targets' objects of that build) is an
upward call; it prints each and fails on any.

    check_codegen_layers.py [--root SRC_DIR] [--allow FILE] [--list]
    check_codegen_layers.py --calls BUILD_DIR
"""
import argparse
import os
import re
import subprocess
import sys

RANK = {"x86": 0, "emit": 1, "regman": 2, "gen": 3, "glue": 3, "core": 4}
ROOT_HEADER_LAYER = {"cg_core.h": "core"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"codegen/([^"]+)"', re.M)


def header_layer(path):
    parts = path.split("/")
    if len(parts) == 2 and parts[0] in RANK:
        return parts[0]
    if len(parts) == 1:
        return ROOT_HEADER_LAYER.get(parts[0])
    return None


def edges(codegen_dir):
    """{(from_layer, to_layer): [(file, header), ...]} over every include."""
    found = {}
    for layer in RANK:
        folder = os.path.join(codegen_dir, layer)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".cpp", ".h", ".S")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                target = header_layer(header)
                if target is None or target == layer:
                    continue
                found.setdefault((layer, target), []).append((layer + "/" + name, header))
    return found


def upward(edge):
    return RANK[edge[1]] > RANK[edge[0]]


def read_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            a, _, b = line.partition("->")
            allowed.add((a.strip(), b.strip()))
    return allowed


# The build targets (src/jit/CMakeLists.txt) holding each folder's objects.
TARGET_LAYER = {"jit_cg_x86": "x86", "jit_cg_emit": "emit", "jit_regman": "regman",
                "jit_cg_gen": "gen", "jit_cg_glue": "glue", "jit_cg_core": "core"}


def upward_calls(build_dir):
    """[(from "layer/object", to "layer/object", symbol)] over the build's objects."""
    defined = {}
    undefined = []
    base = os.path.join(build_dir, "src", "jit", "CMakeFiles")
    for target, layer in TARGET_LAYER.items():
        folder = os.path.join(base, target + ".dir")
        if not os.path.isdir(folder):
            raise SystemExit(f"no objects of {target} under {base}: build the library first")
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(".o"):
                    continue
                out = subprocess.run(["nm", os.path.join(root, name)], capture_output=True, text=True,
                                     check=True).stdout
                where = (layer, layer + "/" + name)
                for line in out.splitlines():
                    fields = line.split()
                    if len(fields) == 2 and fields[0] == "U":
                        undefined.append((where, fields[1]))
                    elif len(fields) == 3 and fields[1] in "TDBRVW":
                        defined.setdefault(fields[2], where)
    calls = []
    for (layer, obj), sym in undefined:
        owner = defined.get(sym)
        if owner is not None and RANK[owner[0]] > RANK[layer]:
            calls.append((obj, owner[1], sym))
    return sorted(set(calls))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(here, "..", "..", "src"))
    ap.add_argument("--allow", default=os.path.join(here, "codegen_layers_allowed.txt"))
    ap.add_argument("--list", action="store_true", help="print every edge with its includes")
    ap.add_argument("--calls", metavar="BUILD_DIR", help="check calls between the objects of a build instead")
    args = ap.parse_args()

    if args.calls:
        calls = upward_calls(args.calls)
        for obj, owner, sym in calls:
            name = subprocess.run(["c++filt", sym], capture_output=True, text=True).stdout.strip() or sym
            print(f"upward call {obj} -> {owner}: {name}")
        print(f"upward calls: {len(calls)}")
        return 1 if calls else 0

    found = edges(os.path.join(args.root, "jit", "pfm", "share", "codegen"))
    up = {e: v for e, v in found.items() if upward(e)}
    if args.list:
        for e in sorted(found):
            mark = "UP  " if upward(e) else "down"
            print(f"{mark} {e[0]} -> {e[1]} ({len(found[e])} includes)")
            for file, header in found[e]:
                print(f"       {file}: codegen/{header}")
    allowed = read_allowed(args.allow)
    bad = sorted(set(up) - allowed)
    stale = sorted(allowed - set(up))
    for e in bad:
        print(f"new upward edge {e[0]} -> {e[1]}:", ", ".join(f"{f} includes codegen/{h}" for f, h in up[e]))
    for e in stale:
        print(f"edge {e[0]} -> {e[1]} no longer exists: take it off {os.path.basename(args.allow)}")
    includes = sum(len(v) for v in up.values())
    print(f"layer edges: {len(found)}, upward: {len(up)} ({includes} includes)")
    return 1 if bad or stale else 0


if __name__ == "__main__":
    sys.exit(main())
