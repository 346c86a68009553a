#!/usr/bin/env python3
"""The compiler's folders include (and call) downward only.

Every folder of the compiler library (src/jit/pfm) has a rank, lowest first:

  base      options, memory, the committed-code registry, history, the
            compile context and the VM link records; includes only itself
            and the VM's ABI (src/include)
  frontend  bytecode to blocks and quadruples, the stack pass
  dataflow  the quadruple analyses and transformations, loop records
  loop      the loop optimizer
  inline    method inlining and the class-hierarchy analysis
  codegen   the code generator's root headers (shared records, exports)
  x86       encoders
  emit      the scheduling-aware emit layer, code-position and line maps
  regman    register manager
  glue      method glue and the stubs after the body
  gen       quadruple generators
  core      code-generation driver, pass and dispatcher (and codegen/cg_core.h)
  lib       run-time support written in C
  linux     the Linux assembly and run time
  driver    start-up, class preparation and the compile driver: the
            orchestration over every phase

No two folders share a rank.  An edge is "a file of folder A includes a
header of folder B"; it is upward when B ranks above A.  Upward edges that
still exist are listed in the allow-list file (one "A -> B" a line, #
comments; the list only shrinks): the check fails on an upward edge not
listed, and on a listed edge that no longer exists.

With --calls BUILD_DIR it checks calls instead: a symbol that an object of
a lower folder leaves undefined and an object of a higher folder defines (nm
over every object of the library in that build) is an upward call.  Listed
edges (--allow-calls, the same form) are reported but pass; a listed edge
with no call left fails.

    check_layers.py [--root SRC_DIR] [--allow FILE] [--list]
    check_layers.py --calls BUILD_DIR [--allow-calls FILE] [--list]
"""
import argparse
import os
import re
import subprocess
import sys

ORDER = ["base", "frontend", "dataflow", "loop", "inline", "codegen", "x86", "emit", "regman", "glue", "gen",
         "core", "lib", "linux", "driver"]
RANK = {name: i for i, name in enumerate(ORDER)}
CODEGEN_LAYERS = {"x86", "emit", "regman", "glue", "gen", "core"}
# Headers at the root of codegen/ that belong to a layer.
ROOT_HEADER_LAYER = {"cg_core.h": "core"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".h", ".S", ".c", ".def", ".inc")


def folder_of(rel):
    """The folder of a path under pfm/share (or "linux/..."), or None."""
    parts = rel.split("/")
    if parts[0] == "linux":
        return "linux"
    if parts[0] == "codegen":
        if len(parts) == 2:
            return ROOT_HEADER_LAYER.get(parts[1], "codegen")
        return parts[1] if parts[1] in CODEGEN_LAYERS else None
    return parts[0] if parts[0] in RANK and len(parts) >= 2 else None


def sources(pfm):
    """[(path under share or "linux/...", full path)] of every source of the library."""
    found = []
    for top, prefix in ((os.path.join(pfm, "share"), ""), (os.path.join(pfm, "linux"), "linux/")):
        for root, _, files in os.walk(top):
            for name in sorted(files):
                if name.endswith(SOURCES):
                    full = os.path.join(root, name)
                    found.append((prefix + os.path.relpath(full, top), full))
    return sorted(found)


def edges(pfm):
    """{(from, to): [(file, header), ...]} over every include between two folders."""
    files = sources(pfm)
    linux_headers = {rel[len("linux/"):] for rel, _ in files if rel.startswith("linux/")}
    found = {}
    for rel, full in files:
        here = folder_of(rel)
        if here is None:
            raise SystemExit(f"{rel}: a file outside every ranked folder (give its folder a rank)")
        with open(full, encoding="utf-8") as f:
            text = f.read()
        for header in INCLUDE.findall(text):
            target = "linux" if header in linux_headers else folder_of(header) if "/" in header else None
            if target is None or target == here:
                continue
            found.setdefault((here, target), []).append((rel, header))
    return found


def upward(edge):
    return RANK[edge[1]] > RANK[edge[0]]


def read_allowed(path):
    allowed = set()
    if path is None:
        return allowed
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            a, _, b = line.partition("->")
            allowed.add((a.strip(), b.strip()))
    return allowed


# The build targets (src/jit/CMakeLists.txt) that hold the library's objects.
TARGETS = ["jit_core", "jit_vmlink", "jit_cg_x86", "jit_cg_emit", "jit_regman", "jit_cg_glue", "jit_cg_gen",
           "jit_cg_core"]


def object_folder(path):
    """The folder of an object file from the source path CMake mirrors under <target>.dir/."""
    rel = path.split("/pfm/", 1)[1]
    rel = rel[len("share/"):] if rel.startswith("share/") else rel
    return folder_of(rel[: -len(".o")])


def calls(build_dir, src_dir):
    """{(from, to): [(object, object, symbol)]} over every call between two folders.

    Objects whose source no longer exists (left by a build before a file
    moved) are passed over."""
    defined = {}
    undefined = []
    base = os.path.join(build_dir, "src", "jit", "CMakeFiles")
    for target in TARGETS:
        folder = os.path.join(base, target + ".dir")
        if not os.path.isdir(folder):
            raise SystemExit(f"no objects of {target} under {base}: build the library first")
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(".o"):
                    continue
                path = os.path.join(root, name)
                if not os.path.exists(os.path.join(src_dir, "jit", "pfm", path.split("/pfm/", 1)[1][: -len(".o")])):
                    continue
                where = (object_folder(path), name[: -len(".o")])
                out = subprocess.run(["nm", path], capture_output=True, text=True, check=True).stdout
                for line in out.splitlines():
                    fields = line.split()
                    if len(fields) == 2 and fields[0] == "U":
                        undefined.append((where, fields[1]))
                    elif len(fields) == 3 and fields[1] in "TDBRVWu":
                        defined.setdefault(fields[2], where)
    found = {}
    for (folder, obj), sym in undefined:
        owner = defined.get(sym)
        if owner is not None and owner[0] != folder:
            found.setdefault((folder, owner[0]), set()).add((obj, owner[1], sym))
    return {e: sorted(v) for e, v in found.items()}


def demangle(symbols):
    out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True).stdout.split("\n")
    return dict(zip(symbols, out)) if len(out) >= len(symbols) else {s: s for s in symbols}


def judge(found, allowed, allow_name, what, show):
    up = {e: v for e, v in found.items() if upward(e)}
    bad = sorted(set(up) - allowed)
    stale = sorted(allowed - set(up))
    for e in bad:
        print(f"upward {what} {e[0]} -> {e[1]}:")
        for line in show(up[e]):
            print("    " + line)
    for e in stale:
        print(f"edge {e[0]} -> {e[1]} no longer exists: take it off {allow_name}")
    for e in sorted(set(up) & allowed):
        print(f"listed upward {what} {e[0]} -> {e[1]} ({len(up[e])})")
    count = sum(len(v) for v in up.values())
    print(f"folder edges: {len(found)}, upward: {len(up)} ({count} {what}s)")
    return 1 if bad or stale else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(here, "..", "..", "src"))
    ap.add_argument("--allow", help="upward include edges still allowed")
    ap.add_argument("--list", action="store_true", help="print every edge")
    ap.add_argument("--calls", metavar="BUILD_DIR", help="check calls between the objects of a build instead")
    ap.add_argument("--allow-calls", help="upward call edges still allowed")
    args = ap.parse_args()

    if args.calls:
        found = calls(args.calls, args.root)
        if args.list:
            for e in sorted(found, key=lambda e: (RANK[e[0]], RANK[e[1]])):
                print(f"{'UP  ' if upward(e) else 'down'} {e[0]} -> {e[1]} ({len(found[e])} symbols)")

        def show(items):
            names = demangle([s for _, _, s in items])
            return [f"{a} -> {b}: {names[s]}" for a, b, s in items]

        return judge(found, read_allowed(args.allow_calls), os.path.basename(args.allow_calls or ""), "call", show)

    found = edges(os.path.join(args.root, "jit", "pfm"))
    if args.list:
        for e in sorted(found, key=lambda e: (RANK[e[0]], RANK[e[1]])):
            print(f"{'UP  ' if upward(e) else 'down'} {e[0]} -> {e[1]} ({len(found[e])} includes)")
    return judge(found, read_allowed(args.allow), os.path.basename(args.allow or ""), "include",
                 lambda items: [f"{f} includes {h}" for f, h in items])


if __name__ == "__main__":
    sys.exit(main())
