#!/usr/bin/env python3
"""Runs ProfiledCalls under the counting agent in one mode and checks what
the agent saw.

    jvmpi_check.py <jvm> <classdir> <agentdir> <expected stdout> <mode> [program]

mode: int (-Xint), jit<N> (threshold N, ORVA_COMPILEOPT=NALL), jitdef.
jit2000 mixes the kinds of frame a raise unwinds: compiled throwers under
interpreted callers that catch or pass the raise on.  late: as jit0, but the
agent asks for method events only after JVM_OnLoad; the VM must refuse, and
no method entry or exit may arrive.  unload: as jit0, for a program whose
user class loaders are dropped (UserLoaders): compiled-method unload events
must arrive, only for the classes of those loaders and never more often than
their methods were loaded.

Checks: the program's output; JVM init done and shut-down each once and
nothing after shut-down; for every method as many exits as entries (raises
unwind interpreted, compiled and native frames); the methods that unwind or
call natives were seen at all; in the compiled modes one compiled-method
load per method the compile history lists as compiled, its code block
holding the method's compiled entry, the blocks disjoint, and one compile
start and end per compile attempt; interpreted, no compiler events.
"""
import os
import re
import subprocess
import sys
import tempfile

JVM_INIT_DONE, JVM_SHUT_DOWN = 40, 41
# Classes the unload mode's program defines with the loaders it drops.
UNLOADED_PREFIX = "UserLoaders$Plugin"
# (class, name) that must show entries: the raise paths and a native (the
# compiler may inline the others).
MUST_RUN = [("ProfiledCalls", "thrower"), ("ProfiledCalls", "syncThrow"), ("ProfiledCalls$1", "run"),
            ("java/lang/System", "arraycopy")]
# History: "<entry>  <size> [class][name] sig" for an installed method,
# "Compiling <mb> [class][name] sig" for an attempt.
INSTALLED = re.compile(r"^([0-9a-f]{8})  ([0-9a-f]{8}) \[([^\]]*)\]\[([^\]]*)\] (\S+)$")
ATTEMPT = re.compile(r"^Compiling [0-9a-f]{8} \[([^\]]*)\]\[([^\]]*)\] (\S+)")


def run(jvm, classdir, agentdir, mode, summary, program):
    env = dict(os.environ)
    for k in ("ORVA_COMPILEOPT", "ZEK_MIXED_MODE_THRESHOLD", "ORVA_SKIPSUBOPT"):
        env.pop(k, None)
    env["ORVA_COMPILING"] = "stderr"
    env["LD_LIBRARY_PATH"] = agentdir + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    opts = ["-Xrunorvaprof:" + summary + (",late" if mode == "late" else "")]
    if mode in ("late", "unload"):
        mode = "jit0"
    if mode == "int":
        opts.append("-Xint")
    elif re.fullmatch(r"jit\d+", mode):
        env["ZEK_MIXED_MODE_THRESHOLD"] = mode[3:]
        env["ORVA_COMPILEOPT"] = "NALL"
    elif mode != "jitdef":
        sys.exit("unknown mode " + mode)
    return subprocess.run([jvm] + opts + ["-cp", classdir, program], env=env,
                          capture_output=True, text=True, timeout=280)


# (option, first stderr line prefix) of -Xrun forms that stop the VM.
BAD_AGENTS = [
    ("-Xrun", "Invalid agent option: -Xrun"),
    ("-Xrun:x", "Invalid agent option: -Xrun:x"),
    ("-Xrunnosuchagent", "Error: cannot load agent library libnosuchagent.so"),
    ("-Xrunorvaprof -Xrunorvaprof", "Only one profiler agent: -Xrunorvaprof"),
    ("-Xrunorvaprof:/dev/null,fail", "Error: JVM_OnLoad of liborvaprof.so failed"),
]


def check_launcher(jvm, classdir, agentdir):
    env = dict(os.environ, LD_LIBRARY_PATH=agentdir)
    errors = []
    for option, message in BAD_AGENTS:
        p = subprocess.run([jvm] + option.split() + ["-cp", classdir, "ProfiledCalls"], env=env, capture_output=True,
                           text=True, timeout=120)
        first = p.stderr.splitlines()[0] if p.stderr else ""
        if p.returncode != 1 or not first.startswith(message) or p.stdout:
            errors.append("%s: status %d, stdout %r, stderr %r" % (option, p.returncode, p.stdout[:80], first))
    print("launcher: %d -Xrun forms" % len(BAD_AGENTS))
    if errors:
        print("\n".join(errors))
        sys.exit(1)


def main():
    jvm, classdir, agentdir, expected, mode = sys.argv[1:6]
    program = sys.argv[6] if len(sys.argv) > 6 else "ProfiledCalls"
    if mode == "launcher":
        return check_launcher(jvm, classdir, agentdir)
    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        summary = os.path.join(tmp, "summary.txt")
        p = run(jvm, classdir, agentdir, mode, summary, program)
        if p.returncode != 0:
            sys.exit("exit status %d\n%s" % (p.returncode, p.stderr[-3000:]))
        with open(expected) as f:
            if p.stdout != f.read():
                errors.append("stdout differs: %r" % p.stdout)
        if not os.path.exists(summary):
            sys.exit("the agent wrote no summary\n" + p.stderr[-3000:])
        with open(summary) as f:
            lines = f.read().splitlines()

    kinds, methods, loads = {}, {}, []
    for line in lines:
        w = line.split()
        if w[0] == "error":
            errors.append("agent: " + line)
        elif w[0] == "event":
            kinds[int(w[1])] = int(w[2])
        elif w[0] == "method":
            counts = [int(x) for x in w[4:10]]
            key = (w[1], w[2], w[3])
            if key in methods:      # the same name twice: two method blocks
                counts = [a + b for a, b in zip(methods[key], counts)]
            methods[key] = counts
        elif w[0] == "load":
            loads.append(((w[1], w[2], w[3]), int(w[4], 16), int(w[5])))

    if kinds.get(JVM_INIT_DONE) != 1 or kinds.get(JVM_SHUT_DOWN) != 1:
        errors.append("init done / shut-down counts %s / %s" % (kinds.get(JVM_INIT_DONE), kinds.get(JVM_SHUT_DOWN)))
    if kinds.get(0):
        errors.append("%d events after shut-down" % kinds[0])
    for key, (entries, exits, _, unloads, starts, ends) in sorted(methods.items()):
        if entries != exits:
            errors.append("%s.%s%s: %d entries, %d exits" % (key + (entries, exits)))
        if starts != ends:
            errors.append("%s.%s%s: %d compile starts, %d ends" % (key + (starts, ends)))
        if unloads and mode != "unload":
            errors.append("%s.%s%s: %d unloads without class unloading" % (key + (unloads,)))
        if unloads > methods[key][2]:
            errors.append("%s.%s%s: %d unloads of %d loads" % (key + (unloads, methods[key][2])))
        if unloads and not key[0].startswith(UNLOADED_PREFIX):
            errors.append("%s.%s%s: unloaded, but its loader lives" % key)
    if mode == "unload" and not any(c[3] for c in methods.values()):
        errors.append("no compiled-method unload event")
    ran = {(k[0], k[1]) for k, c in methods.items() if c[0] > 0}
    if mode == "unload":
        pass
    elif mode == "late":
        if ran:
            errors.append("method events though refused: %s" % sorted(ran)[:5])
    else:
        for m in MUST_RUN:
            if m not in ran:
                errors.append("no entry events for %s.%s" % m)

    installed, attempts = {}, {}
    for line in p.stderr.splitlines():
        m = INSTALLED.match(line)
        if m:
            installed.setdefault((m.group(3), m.group(4), m.group(5)), []).append(int(m.group(1), 16))
        m = ATTEMPT.match(line)
        if m:
            key = (m.group(1), m.group(2), m.group(3))
            attempts[key] = attempts.get(key, 0) + 1
    if mode == "int":
        if loads or any(c[2] or c[4] for c in methods.values()):
            errors.append("compiler events in the interpreter")
    else:
        if not installed:
            errors.append("the compile history lists no compiled method")
        loaded = {}
        for key, addr, size in loads:
            loaded.setdefault(key, []).append((addr, size))
        # A class defined by several loaders compiles once per loader.
        for key, entries in sorted(installed.items()):
            blocks = loaded.get(key, [])
            if len(blocks) != len(entries):
                errors.append("%s.%s%s: %d load events for %d compiles" % (key + (len(blocks), len(entries))))
            for entry in entries:
                if not any(a <= entry < a + n for a, n in blocks):
                    errors.append("%s.%s%s: entry %08x outside every load block" % (key + (entry,)))
        for key in loaded:
            if key not in installed:
                errors.append("%s.%s%s: load event for a method the history does not list" % key)
        for key, n in attempts.items():
            if methods.get(key, [0] * 6)[4] != n:
                errors.append("%s.%s%s: %d compile attempts, %d start events"
                              % (key + (n, methods.get(key, [0] * 6)[4])))
        spans = sorted((addr, addr + size) for _, addr, size in loads)
        for (a0, a1), (b0, _) in zip(spans, spans[1:]):
            if b0 < a1:
                errors.append("code blocks %08x-%08x and %08x overlap" % (a0, a1, b0))

    total_entries = sum(c[0] for c in methods.values())
    print("%s: %d methods, %d entries, %d loads, %d compiled" % (mode, len(methods), total_entries, len(loads),
                                                                 len(installed)))
    if errors:
        print("\n".join(errors[:60]))
        sys.exit(1)


if __name__ == "__main__":
    main()
