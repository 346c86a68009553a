#!/usr/bin/env python3
"""Differential test on random programs (tests/tools/gen_random_java.py).

    random_diff.py --jvm build/bin/jvm --jvmc build/bin/jvmc --seeds 1-60
                   [--jdk [JAVA]] [--jobs N] [--work DIR] [--timeout S]
                   [--transfer [--transfer-options OPT,...]]

Writes one program per seed, compiles them all with one javac run (jvmc:
against our class library), and runs each on our VM three ways:
  int     interpreted (-Xint), the reference
  jit0    compiled at the first call, every optimization off
          (ZEK_MIXED_MODE_THRESHOLD=0 ORVA_COMPILEOPT=NALL)
  jitdef  compiled at the first call with the default options
  nolopt  (--lopt) compiled at the first call with the default options but
          the loop optimizer off (ORVA_COMPILEOPT=NLOOPVERSIONING), beside
          jitdef, where it is on
  on-OPT  (--pass-modes OPT,...) compiled at the first call with every
          optional pass off but the one option OPT switches
With --transfer, four modes where loops continue in compiled code by the
transfer from the interpreter, instead of the two above:
  def50     threshold 50, the default options
  i2j50     threshold 50, every optimization off but the transfer
            (ORVA_COMPILEOPT=NALL+I2J)
  def       the default threshold and options
  i2j       the default threshold, NALL+I2J
Each of them must make transfer compiles of the programs' own methods over
the batch (counted in the compile histories), or the campaign fails: a mode
that never transfers proves nothing.  --transfer-options OPT,... adds one
mode per seed, the default options with one OPT set (def50-OPT at threshold
50, def-OPT at the default threshold): the seeds rotate over the options and
the two thresholds (seed mod twice their number picks the pair), since a
fault that an option hides under the default options may show under
another, or turn into a hang; these modes together must make transfer
compiles too.
With --fpstrict every compiled mode runs with ORVA_FPSTRICT=1: the compiler
compiles every method as FP-strict, so that float and double results are
compared bit for bit in all code, not only where the programs keep them in
range (outside strictfp code the compiled code may keep a double's wider
x87 exponent in its registers).
Every compiled run has the code generator's checking mode on
(ORVA_CHECKCODE=1): a method given up for a broken contract is printed
(CONTRACT, with its seed and mode), and with --contracts-fail it fails the
seed.
A compiled run may take --hang-factor times as long as the interpreted run
(and at least --hang-floor seconds, at most --timeout): one that takes longer
is killed and fails as a hang ("exit timeout"), so that a program that never
ends costs the campaign seconds, not its time limit.
Any difference in stdout or exit status from the interpreted run is a
failure, and so is a counting thread ended by an exception in any run; the
seed, the mode and a diff are printed and the program stays in the work
directory.  --jdk also compiles the programs against OpenJDK's
library and compares OpenJDK's output with ours interpreted (this checks the
generator itself: its programs must mean the same on every JVM, and a
difference there is either a generator fault or a fault of our VM).

--pending FILE names failures known today, one "SEED MODE [STEP...]" a line
(# starts a comment; * for SEED or MODE matches any): a failure whose
differing steps (the first words of the differing output lines; every step
of a program with the shapes starts from a fresh checksum) are all named
(or, without steps, any failure of that seed and mode) is reported as
pending and does not fail the campaign.  A line "SEED MODE =OPT..." names
a known fault by the compile options that hide it instead: a failure of
that seed and mode is run again with OPT added to the mode's
ORVA_COMPILEOPT (one run per =OPT word, then runs with one word of each
line together), and if one of those runs prints
what the interpreter printed, the failure is pending ("known: OPT").  That
is how a rotating campaign, whose seeds no list can name beforehand, keeps
a fault that is being fixed from hiding the others.

--seeds takes A-B or a comma list of both forms.  Seeds from
gen_random_java.SHAPES_FROM on write programs with the shapes of real
programs too (multi-method, long loops, math at special values, strictfp,
exceptions in loops, volatile fields shared by two threads); seeds from
gen_random_java.KERNELS_FROM (1000000) on write kernel programs instead
(small methods with the shapes of faults found in compiled code, each
called often enough to compile at every threshold; class Kernels).
--seed-base N adds N to every seed (the rotating campaigns of CI).  A
summary line tells how many methods the compiler compiled over the batch,
to show how much of the run really went through compiled code.
"""
import argparse
import concurrent.futures
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compiled_methods  # noqa: E402
import gen_random_java  # noqa: E402

MODES = {
    'jit0': {'ZEK_MIXED_MODE_THRESHOLD': '0', 'ORVA_COMPILEOPT': 'NALL'},
    'jitdef': {'ZEK_MIXED_MODE_THRESHOLD': '0'},
}
TRANSFER_MODES = {
    'def50': {'ZEK_MIXED_MODE_THRESHOLD': '50'},
    'i2j50': {'ZEK_MIXED_MODE_THRESHOLD': '50', 'ORVA_COMPILEOPT': 'NALL+I2J'},
    'def': {},
    'i2j': {'ORVA_COMPILEOPT': 'NALL+I2J'},
}
# NALL's option words with the dataflow framework left on (NDATAFLOW clear).
PASS_ALONE_WORDS = (0x55FFFFFE, 0xFFEFFFFF, 0xFFFFFFFF)
# (compiled run's seconds / interpreted run's, seed, mode) of every compiled
# run that ended: the summary names the slowest, against --hang-factor.
SLOWNESS = []
FLAGS_LINE = re.compile(r'\tFlags set to:\t[0-9a-f]{8}\t[0-9a-f]{8}\t[0-9a-f]{8}\n')


def pass_on_alone(option):
    """The environment of mode on-OPTION: threshold 0, the option words of
    PASS_ALONE_WORDS without the bits of the option's switches (several may be
    joined by +; pass_switches.txt), set through the HEX selector, and every
    environment switch of a bytecode analysis set but the option's own."""
    with open(os.path.join(HERE, 'pass_switches.txt')) as f:
        rows = {r[0]: r[1:] for r in (line.split() for line in f if line.strip() and not line.startswith('#'))}
    words = list(PASS_ALONE_WORDS)
    env = {'ZEK_MIXED_MODE_THRESHOLD': '0', 'ORVA_SKIPSUBOPT': 'HEX', 'ORVA_SKIPCBNAME': '*'}
    env.update({name: '1' for name, (word, _) in rows.items() if word == 'env'})
    for name in option.split('+'):
        if name not in rows:
            sys.exit('no pass switch named %s in pass_switches.txt' % name)
        word, bit = rows[name]
        if word == 'env':
            del env[name]
        else:
            words[int(word) - 1] &= ~int(bit, 16)
    for i, w in enumerate(words):
        env['ORVA_SKIPHEX%d' % (i + 1)] = '%08X' % w
    return env


def parse_seeds(text):
    seeds = []
    for part in text.split(','):
        if '-' in part:
            a, b = part.split('-', 1)
            seeds.extend(range(int(a), int(b) + 1))
        elif part:
            seeds.append(int(part))
    return seeds


def transfer_option_mode(seed, options):
    """The extra transfer mode of a seed (--transfer-options): name and
    environment, the default options with one of options set, at threshold
    50 or the default; consecutive seeds take the next option, and every
    len(options) seeds the other threshold."""
    k = seed % (2 * len(options))
    opt = options[k % len(options)]
    if k < len(options):
        return 'def50-' + opt, {'ZEK_MIXED_MODE_THRESHOLD': '50', 'ORVA_COMPILEOPT': opt}
    return 'def-' + opt, {'ORVA_COMPILEOPT': opt}


def clean_env():
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(('ORVA_', 'ZEK_', 'DISABLE_')) and k != 'JAVA_TOOL_OPTIONS'}
    return env


def run(cmd, env, timeout):
    """(exit status or 'timeout', stdout, stderr, seconds taken)."""
    start = time.monotonic()
    try:
        p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                           timeout=timeout)
        return (p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace'),
                time.monotonic() - start)
    except subprocess.TimeoutExpired:
        return 'timeout', '', 'no exit within %d s (a hang?)' % timeout, time.monotonic() - start


def short_diff(want, got):
    import difflib
    lines = list(difflib.unified_diff(want.splitlines(), got.splitlines(), 'int', 'other', lineterm='', n=1))
    return '\n'.join(lines[:30])


def differing_steps(want, got):
    """The steps (first words of the lines) where got differs from want: every
    differing line when both have as many lines, else the first only (a run
    that ended early)."""
    a, b = want.splitlines(), got.splitlines()
    if len(a) == len(b):
        return {x.split(' ', 1)[0] for x, y in zip(a, b) if x != y} or {'exit'}
    for x, y in zip(a, b):
        if x != y:
            return {x.split(' ', 1)[0]}
    return {(a[len(b)] if len(a) > len(b) else b[len(a)]).split(' ', 1)[0]}


def thread_death(stderr):
    """The start of stderr when a counting thread ended by an exception.

    Their run() methods throw nothing, and such a thread leaves stdout and the
    exit status alone: only its counts go missing, in every mode alike when
    the fault is the VM's, so stdout comparisons alone would not show it."""
    at = stderr.find('Exception in thread "Thread-')
    return stderr[at:at + 1500] if at >= 0 else None


def known_by_option(seed, mode, menv, ref, args, work, timeout):
    """The option of the pending "=OPT" lines for this seed and mode (or
    the options of several lines together) under which the program prints what the interpreter
    printed, or None."""
    name = 'R%d' % seed
    groups = [os_ for s, m, _, os_ in args.pending_entries if s in ('*', str(seed)) and m in ('*', mode)]
    # each option alone, then one option of each line together (a program
    # may show two known faults)
    singles = [o for g in groups for o in g]
    for opt in singles + ([':'.join(c) for c in itertools.product(*groups)] if len(groups) > 1 else []):
        env = {k: v for k, v in menv.items() if k != 'ORVA_COMPILING'}
        env['ORVA_COMPILEOPT'] = env['ORVA_COMPILEOPT'] + ':' + opt if env.get('ORVA_COMPILEOPT') else opt
        got = run([args.jvm, '-cp', os.path.join(work, 'classes'), name], env, timeout)
        if got[:2] == ref[:2]:
            return opt
    return None


def check_seed(seed, args, work):
    """Answers (failures, {mode: (compiled, requested, transfers)}); a
    failure is (mode, set of steps that differ, text, option of a pending
    line that hides it or None)."""
    name = 'R%d' % seed
    env = clean_env()
    failures = []
    stats = {}
    ref = run([args.jvm, '-Xint', '-cp', os.path.join(work, 'classes'), name], env, args.timeout)
    if ref[0] == 'timeout':
        return [('int', {'timeout'}, 'seed %d (int): %s' % (seed, ref[2]), None)], stats
    if thread_death(ref[2]):
        failures.append(('int', {'thread'}, 'seed %d (int): a thread died\n%s' % (seed, thread_death(ref[2])), None))
    # a compiled run that takes much longer than the interpreted one hangs
    timeout = min(args.timeout, max(args.hang_floor, args.hang_factor * ref[3]))
    modes = list(MODES.items())
    if args.transfer_options:
        modes.append(transfer_option_mode(seed, args.transfer_options))
    for mode, extra in modes:
        menv = dict(env, **extra)
        hist = os.path.join(work, 'history', '%s.%s' % (name, mode))
        menv['ORVA_COMPILING'] = hist
        menv['ORVA_CHECKCODE'] = '1'
        if args.fpstrict:
            menv['ORVA_FPSTRICT'] = '1'
        got = run([args.jvm, '-cp', os.path.join(work, 'classes'), name], menv, timeout)
        if got[0] != 'timeout':
            SLOWNESS.append((got[3] / max(ref[3], 0.001), seed, mode))
        if mode.startswith('on-'):
            got = (got[0], FLAGS_LINE.sub('', got[1]), got[2])
        if got[:2] != ref[:2]:
            steps = differing_steps(ref[1], got[1])
            failures.append((mode, steps, 'seed %d (%s): exit %s (int: %s), steps %s\n%s\n--- stderr (start):\n%s'
                             % (seed, mode, got[0], ref[0], ' '.join(sorted(steps)), short_diff(ref[1], got[1]),
                                got[2][:1500]), known_by_option(seed, mode, menv, ref, args, work, timeout)))
        elif thread_death(got[2]):
            failures.append((mode, {'thread'}, 'seed %d (%s): a thread died\n%s' % (seed, mode, thread_death(got[2])),
                             None))
        broken = sorted({line for line in compiled_methods.history_lines(hist)
                         if line.startswith('Gave up ') and ': contract: ' in line})
        if broken:
            text = 'seed %d (%s): the checking mode found broken code-generator contracts\n%s' % (
                seed, mode, '\n'.join(broken[:10]))
            if args.contracts_fail:
                failures.append((mode, {'contract'}, text, None))
            else:
                print('CONTRACT ' + text, flush=True)
        requested, compiled, _ = compiled_methods.read_history(hist)
        stats[mode] = (len(compiled), len(requested), compiled_methods.transfer_compiles(hist, name))
    if args.jdk:
        got = run([args.jdk, '-XX:TieredStopAtLevel=1', '-XX:+UseSerialGC', '-cp', os.path.join(work, 'classes-jdk'),
                   name], env, args.timeout)
        if got[:2] != ref[:2]:
            failures.append(('jdk', differing_steps(ref[1], got[1]),
                             'seed %d (OpenJDK against our -Xint): exit %s (int: %s)\n%s\n--- our stderr:\n%s'
                             % (seed, got[0], ref[0], short_diff(ref[1], got[1]), ref[2][:1500]), None))
    return failures, stats


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--jvm', required=True)
    ap.add_argument('--jvmc', required=True)
    ap.add_argument('--seeds', required=True, help='A-B or a comma list of seeds and ranges')
    ap.add_argument('--jdk', nargs='?', const='java', default=None, help="also compare with OpenJDK's java")
    ap.add_argument('--javac', default='javac', help='the javac that compiles for --jdk')
    ap.add_argument('--jobs', type=int, default=1)
    ap.add_argument('--work', help='work directory (default: a fresh temporary one, removed when all pass)')
    ap.add_argument('--timeout', type=int, default=300, help='seconds one run may take')
    ap.add_argument('--hang-factor', type=float, default=8.0,
                    help='a compiled run may take this many times the interpreted run (default 8) ...')
    ap.add_argument('--hang-floor', type=int, default=60, help='... or this many seconds (default 60)')
    ap.add_argument('--no-threads', action='store_true', help='programs without the two counting threads')
    ap.add_argument('--lopt', action='store_true', help='also run with the loop optimizer off (mode nolopt)')
    ap.add_argument('--pass-modes', default='',
                    help='comma list of options OPT whose pass also runs alone (mode on-OPT)')
    ap.add_argument('--transfer', action='store_true',
                    help='run the transfer modes (def50, i2j50, def, i2j) instead of jit0 and jitdef')
    ap.add_argument('--transfer-options', default='',
                    help='with --transfer, one more mode per seed: the default options with one of these '
                         '(comma list) set, rotating with the seed, at threshold 50 or the default')
    ap.add_argument('--pending', help='file of "SEED MODE [STEP...|=OPT...]" failures known today')
    ap.add_argument('--seed-base', type=int, default=0, help='added to every seed of --seeds')
    ap.add_argument('--fpstrict', action='store_true', help='compile every method as FP-strict (ORVA_FPSTRICT=1)')
    ap.add_argument('--contracts-fail', action='store_true',
                    help='a method given up for a broken contract fails the seed (without: printed as CONTRACT)')
    args = ap.parse_args(argv[1:])
    args.transfer_options = [o for o in args.transfer_options.split(',') if o]
    if args.transfer_options and not args.transfer:
        ap.error('--transfer-options needs --transfer')
    pending = []
    if args.pending:
        with open(args.pending) as f:
            for line in f:
                words = line.split('#', 1)[0].split()
                if len(words) >= 2:
                    pending.append((words[0], words[1], {x for x in words[2:] if not x.startswith('=')},
                                    [x[1:] for x in words[2:] if x.startswith('=')]))
    args.pending_entries = [p for p in pending if p[3]]
    pending = [p[:3] for p in pending if not p[3]]

    def is_pending(seed, mode, steps):
        named = set()
        for s, m, st in pending:
            if s in ('*', str(seed)) and m in ('*', mode):
                if not st:
                    return True
                named |= st
        return steps <= named
    if args.transfer:
        MODES.clear()
        MODES.update(TRANSFER_MODES)
    if args.lopt:
        MODES['nolopt'] = {'ZEK_MIXED_MODE_THRESHOLD': '0', 'ORVA_COMPILEOPT': 'NLOOPVERSIONING'}
    for option in filter(None, args.pass_modes.split(',')):
        MODES['on-' + option] = pass_on_alone(option)
    seeds = [s + args.seed_base for s in parse_seeds(args.seeds)]
    if not seeds:
        ap.error('no seeds')
    shown = '%s+%d' % (args.seeds, args.seed_base) if args.seed_base else args.seeds

    work = args.work or tempfile.mkdtemp(prefix='orva-random.')
    for sub in ('src', 'classes', 'classes-jdk', 'history'):
        shutil.rmtree(os.path.join(work, sub), ignore_errors=True)     # nothing of an earlier run
        os.makedirs(os.path.join(work, sub))
    sources = []
    for seed in seeds:
        path = os.path.join(work, 'src', 'R%d.java' % seed)
        with open(path, 'w') as f:
            f.write(gen_random_java.Gen(seed, threads=not args.no_threads).program())
        sources.append(path)
    compiles = [[args.jvmc, '-d', os.path.join(work, 'classes')] + sources]
    if args.jdk:
        compiles.append([args.javac, '-nowarn', '--release', '8', '-Xlint:-options', '-encoding', 'UTF-8',
                         '-d', os.path.join(work, 'classes-jdk')] + sources)
    for cmd in compiles:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if p.returncode != 0:
            print('javac failed on the generated programs (a generator fault); sources in %s' % work)
            print(p.stdout.decode('utf-8', 'replace')[:4000])
            return 1

    failures, known = [], []
    # the rotating modes of --transfer-options count together (OPT-rotating)
    totals = {m: [0, 0, 0] for m in list(MODES) + (['OPT-rotating'] if args.transfer_options else [])}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for seed, (fails, stats) in zip(seeds, pool.map(lambda s: check_seed(s, args, work), seeds)):
            for mode, steps, f, opt in fails:
                if opt:
                    known.append(f)
                    print('PENDING %s (known: passes with %s)' % (f.split('\n')[0], opt))
                elif is_pending(seed, mode, steps):
                    known.append(f)
                    print('PENDING ' + f.split('\n')[0])
                else:
                    failures.append(f)
                    print('MISMATCH ' + f)
                    print()
            for mode, (c, r, x) in stats.items():
                total = totals[mode if mode in MODES else 'OPT-rotating']
                total[0] += c
                total[1] += r
                total[2] += x
    summary = ', '.join('%s compiled %d of %d requested methods' % (m, c, r) for m, (c, r, _) in totals.items())
    print('%d programs (seeds %s): %s' % (len(seeds), shown, summary))
    if SLOWNESS:
        ratio, seed, mode = max(SLOWNESS)
        print('slowest compiled run against the interpreted one: %.2f times (seed %d, %s; a hang is %g times)'
              % (ratio, seed, mode, args.hang_factor))
    if args.transfer:
        print('transfer compiles of the programs\' methods: %s'
              % ', '.join('%s %d' % (m, x) for m, (_, _, x) in totals.items()))
        for m, (_, _, x) in totals.items():
            if x == 0:
                failures.append('seed %d (%s): no transfer compile in the whole batch' % (seeds[0], m))
                print('FAIL mode %s made no transfer compile of the programs\' methods' % m)
    if known:
        print('%d known failures (%s) left aside' % (len(known), args.pending))
    if failures:
        bad = sorted({int(f.split()[1]) for f in failures})
        print('FAILED seeds: %s; programs in %s/src' % (' '.join(map(str, bad)), work))
        flags = ' '.join(x for x in ('--transfer' if args.transfer else '',
                                     '--transfer-options ' + ','.join(args.transfer_options)
                                     if args.transfer_options else '', '--lopt' if args.lopt else '',
                                     '--pass-modes ' + args.pass_modes if args.pass_modes else '') if x)
        print('rerun one: %s --jvm %s --jvmc %s --seeds %d %s' % (argv[0], args.jvm, args.jvmc, bad[0], flags))
        return 1
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    print('ok: every program printed the same in every mode' + (' but for the known failures' if known else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
