#!/usr/bin/env python3
"""Instructions per iteration of the innermost loops of compiled kernels.

Runs each kernel of bench/ once on our VM at the compiler's defaults with the
code-dump agent (codedump.c, built here with gcc -m32), disassembles the code
of the kernel's own methods with objdump, and prints for every innermost loop
(a backward branch whose body holds no other backward branch) its address
range and the instructions from the branch target to the branch: the
instructions one iteration runs when it takes no side exit.  The C reference
of a kernel (bench/<kernel>.c) gets the same count from its own binary.
With --asm the loops' instructions are printed too.

usage: bench/loops.py BUILDDIR [--asm] [kernel...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

C_RUNTIME = {"deregister_tm_clones", "register_tm_clones", "frame_dummy"}
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KERNELS = ["IntLoops", "LongArith", "DoubleArrays", "FFT", "SOR", "MonteCarlo", "SparseMatMult", "LU", "NBody",
           "Mandelbrot"]
SIZES = {"IntLoops": 20, "LongArith": 2000, "DoubleArrays": 1, "FFT": 2, "SOR": 4, "MonteCarlo": 20000,
         "SparseMatMult": 5, "LU": 2, "NBody": 200, "Mandelbrot": 20}
FUNC = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(\S.*)$")
JUMP = re.compile(r"^(j[a-z]+|loop[a-z]*)\s+(?:0x)?([0-9a-f]+)")


def disassemble(args):
    out = subprocess.run(["objdump"] + args, capture_output=True, text=True, check=True).stdout
    funcs = {}
    func = None
    for line in out.splitlines():
        m = FUNC.match(line)
        if m:
            func = m.group(1)
            continue
        m = INSN.match(line)
        if m:
            funcs.setdefault(func, []).append((int(m.group(1), 16), m.group(2).strip()))
    return funcs


def innermost_loops(insns):
    backs = []
    for i, (addr, text) in enumerate(insns):
        m = JUMP.match(text)
        if m and m.group(1) != "jmp*":
            target = int(m.group(2), 16)
            if target <= addr:
                backs.append((target, addr, i))
    loops = []
    for target, addr, i in backs:
        if any(t >= target and a < addr for t, a, _ in backs if (t, a) != (target, addr)):
            continue        # holds another loop
        body = [x for x in insns if target <= x[0] <= addr]
        loops.append((target, addr, body))
    return loops


def report(title, insns, show):
    for target, addr, body in innermost_loops(insns):
        print(f"  {title:40} {target:#010x}-{addr:#010x} {len(body):4} instructions")
        if show:
            for a, t in body:
                print(f"      {a:#010x}  {t}")


def main():
    argv = sys.argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(argv.pop(0))
    show = "--asm" in argv
    kernels = [k for k in argv if k != "--asm"] or KERNELS
    jvm = os.path.join(build, "bin", "jvm")
    emulated = "qemu" in open(jvm, errors="replace").read()
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["gcc", "-m32", "-O2", "-shared", "-fPIC", "-I", os.path.join(ROOT, "src", "include"),
                        "-o", os.path.join(work, "libcodedump.so"), os.path.join(HERE, "codedump.c")], check=True)
        classes = os.path.join(work, "classes")
        os.mkdir(classes)
        subprocess.run(["javac", "-nowarn", "-source", "8", "-target", "8", "-Xlint:-options",
                        "-bootclasspath", os.path.join(build, "classes"), "-d", classes]
                       + [os.path.join(HERE, k + ".java") for k in kernels], check=True)
        for k in kernels:
            dump = os.path.join(work, "dump-" + k)
            os.mkdir(dump)
            env = dict(os.environ, LD_LIBRARY_PATH=work)
            subprocess.run([jvm, f"-Xruncodedump:{dump}", "-cp", classes, k, str(SIZES.get(k, 1))],
                           env=env, stdout=subprocess.DEVNULL, check=False)
            print(f"{k}: ours (default options)")
            index = os.path.join(dump, "index")
            if os.path.exists(index):
                for line in open(index):
                    n, addr, size, cls, name, sig = line.split(maxsplit=5)
                    if cls.split("/")[-1].split("$")[0] != k:
                        continue
                    funcs = disassemble(["-D", "-b", "binary", "-m", "i386", f"--adjust-vma={addr}",
                                         os.path.join(dump, n + ".bin")])
                    for insns in funcs.values():
                        report(f"{name}{sig.strip()}", insns, show)
            csrc = os.path.join(HERE, k + ".c")
            if os.path.exists(csrc):
                cbin = os.path.join(work, k)
                subprocess.run(["gcc", "-m32", "-O2", "-mfpmath=387", "-o", cbin, csrc, "-lm"], check=True)
                print(f"{k}: C -O2 (x87)")
                for func, insns in disassemble(["-d", "--section=.text", cbin]).items():
                    if func is None or func.startswith("_") or func in C_RUNTIME:
                        continue
                    report(func, insns, show)
    if emulated:
        print("(our VM ran under qemu-i386; instruction counts do not depend on it)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
