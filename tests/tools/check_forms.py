#!/usr/bin/env python3
"""Counts the instruction forms the code generator chose over a set of corpus
programs and fails when a form that must fire did not.

Each program of the list (a line may add VAR=VALUE environment settings
after the name) runs once with the default compile options at threshold 0 with the compile history on; the "Forms [C][m] sig: a=1 b=2"
lines of the histories are summed.  Every name in the expected file (one per
line, '#' comments) must have a count above zero; the table of all counts is
printed so that a reviewer sees what the corpus reaches.

usage: check_forms.py JVM CLASSDIR PROGRAMS EXPECTED
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

FORMS = re.compile(r"^Forms \[[^]]*\]\[[^]]*\] [^:]*:(.*)$")


def words(path):
    out = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                out.append(line)
    return out


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    jvm, classdir, programs, expected = sys.argv[1:]
    counts = collections.Counter()
    failed = False
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ORVA_", "ZEK_"))}
    env["ZEK_MIXED_MODE_THRESHOLD"] = "0"
    with tempfile.TemporaryDirectory() as work:
        for line in words(programs):
            # "Name VAR=VALUE ...": the program with extra environment
            # (e.g. ORVA_PROCESSOR_TYPE=5 for the forms of an older processor).
            name, *extra = line.split()
            hist = os.path.join(work, "_".join([name] + extra).replace("=", "-") + ".hist")
            run_env = dict(env, ORVA_COMPILING=hist)
            run_env.update(item.split("=", 1) for item in extra)
            run = subprocess.run([jvm, "-cp", classdir, name], env=run_env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
            if not os.path.exists(hist):
                print(f"FAIL: {name} wrote no compile history (exit {run.returncode})")
                failed = True
                continue
            with open(hist, errors="replace") as f:
                for line in f:
                    m = FORMS.match(line.rstrip("\n"))
                    if not m:
                        continue
                    for item in m.group(1).split():
                        form, _, n = item.rpartition("=")
                        counts[form] += int(n)
    for form in sorted(counts):
        print(f"{form:32} {counts[form]}")
    for form in words(expected):
        if counts[form] == 0:
            print(f"FAIL: form {form} never emitted")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
