#!/usr/bin/env python3
"""Writes random, terminating, deterministic Java programs for differential
testing (tests/tools/random_diff.py runs them).

    gen_random_java.py SEED [OUTDIR]      writes OUTDIR/R<SEED>.java (default .)

A program is one class R<SEED> with nested classes: static methods, a small
class hierarchy with virtual and interface methods, fields, int/long/float/
double arithmetic with division and shifts, arrays, loops, switches,
exceptions thrown and caught, synchronized blocks and methods, and now and
then two threads that count under a lock.  Every value it computes is folded
into a checksum that main prints after each step, so a wrong value anywhere
shows in the output.

What keeps a program terminating: calls go only from a method to methods of
higher number (no cycles, the one recursive method counts a depth down),
loops run a fixed number of times, and the generator adds up the work of
every method (calls and loops included) and stops adding once a budget is
spent.

What keeps it deterministic on every conforming JVM: no identity hash codes,
no floating-point printing (floats enter the checksum by their bits), no
timing.  Outside FP-strict code a JVM may compute float and double
intermediates with a wider exponent, so every float and double operand is
clamped into [1e-10, 1e10] (or zero) and every operator result is clamped
again before it is used as an operand: a single operator on such operands
can neither overflow nor underflow, and the wider exponent never shows.
Raw results (which may be infinite or NaN after a division) only meet
comparisons, conversions and the checksum.

Seeds from SHAPES_FROM on add the shapes of real programs (class Shapes);
seeds from KERNELS_FROM on write kernel programs instead (class Kernels):
many small methods, each with the shape of a fault found in compiled code,
called often enough to compile at every threshold.
"""
import math
import os
import random
import sys

INT_LITERALS = ['0', '1', '-1', '2', '3', '7', '31', '32', '33', '100', '-128', '255', '65535', '0x7fffffff',
                '0x80000000', '-2147483647', '123456789', '0x55555555', '-65536']
LONG_LITERALS = ['0L', '1L', '-1L', '3L', '63L', '64L', '0x7fffffffffffffffL', '0x8000000000000000L',
                 '4294967296L', '-4294967297L', '1234567890123L', '0xffffffffL', '-9L']
DOUBLE_LITERALS = ['0.0', '-0.0', '1.0', '-1.0', '0.5', '0.1', '3.0', '-2.75', '1e6', '-1e-6', '12345.678',
                   '2.5e9', '1e-9', '7.0', '-1e9']
FLOAT_LITERALS = ['0.0f', '-0.0f', '1.0f', '-1.0f', '0.5f', '0.1f', '3.0f', '-2.75f', '1e6f', '-1e-6f',
                  '12345.678f', '2.5e9f', '1e-9f', '7.0f']

NUMERIC = ('int', 'long', 'float', 'double')
ARRAYS = {'int': 'ia', 'long': 'la', 'float': 'fa', 'double': 'da'}
STATIC_FIELDS = {'int': ['si0', 'si1'], 'long': ['sl0', 'sl1'], 'float': ['sf0'], 'double': ['sd0', 'sd1']}
INSTANCE_FIELDS = {'int': ['fi'], 'long': ['fl'], 'float': ['ff'], 'double': ['fd']}
CLAMP = {'float': 'clF', 'double': 'clD'}
MIX = {'int': 'mix', 'long': 'mix', 'float': 'mixF', 'double': 'mixD', 'boolean': 'mixZ'}
ZERO = {'int': '0', 'long': '0L', 'float': '0.0f', 'double': '0.0', 'boolean': 'false'}

# Virtual methods of Base (slot name, return type, parameter types) and which
# subclasses override them.
VIRTUALS = [('v0', 'int', ['int']), ('v1', 'long', ['long', 'int']), ('v2', 'double', ['double']),
            ('v3', 'float', ['float', 'int'])]
SUBCLASSES = [('C1', 'Base'), ('C2', 'C1'), ('C3', 'Base')]
IMPLEMENTS_I = ('C1', 'C3')


class Method:
    def __init__(self, index, name, ret, params, owner=None, static=True, sync=False):
        self.index = index
        self.name = name
        self.ret = ret
        self.params = params            # types
        self.owner = owner              # class name for virtual bodies
        self.static = static
        self.sync = sync
        self.cost = 0
        self.body = []


class Scope:
    def __init__(self):
        self.frames = [[]]

    def push(self):
        self.frames.append([])

    def pop(self):
        self.frames.pop()

    def add(self, name, type_, assignable=True):
        self.frames[-1].append((name, type_, assignable))

    def names(self, type_, assignable=False):
        return [n for f in self.frames for (n, t, a) in f if t == type_ and (a or not assignable)]


class Gen:
    def __init__(self, seed, threads=True, shapes=None):
        self.threads = threads
        # The shapes of real programs (class Shapes below) join seeds from
        # SHAPES_FROM on; lower seeds write the programs they always wrote.
        self.shapes = seed >= SHAPES_FROM if shapes is None else shapes
        self.rng = random.Random(seed)
        self.seed = seed
        self.counter = 0
        self.methods = []
        self.budget_per_method = 4000

    # ---- helpers ----------------------------------------------------------
    def fresh(self, prefix):
        self.counter += 1
        return '%s%d' % (prefix, self.counter)

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, seq):
        return self.rng.choice(seq)

    # ---- expressions ------------------------------------------------------
    # Each returns (text, cost).  `bounded` float/double expressions are
    # clamped values; raw ones are one operator applied to bounded operands.
    def leaf(self, t):
        r = self.rng.random()
        local = self.scope.names(t)
        if local and r < 0.45:
            return self.pick(local)
        if r < 0.6:
            if t == 'int':
                return self.pick(INT_LITERALS)
            if t == 'long':
                return self.pick(LONG_LITERALS)
            if t == 'double':
                return self.pick(DOUBLE_LITERALS)
            return self.pick(FLOAT_LITERALS)
        if r < 0.72:
            return self.pick(STATIC_FIELDS[t])
        if r < 0.86:
            return '%s[%s & 15]' % (ARRAYS[t], self.int_leaf_index())
        if self.this_fields and self.chance(0.6):
            return 'this.' + INSTANCE_FIELDS[t][0]
        if t == 'int' and self.chance(0.3):
            return 'ia.length'
        return 'objs[%s & 7].%s' % (self.int_leaf_index(), INSTANCE_FIELDS[t][0])

    def int_leaf_index(self):
        local = self.scope.names('int')
        if local and self.chance(0.7):
            return self.pick(local)
        return self.pick(['si0', 'si1', '3', '5', '11'])

    def expr(self, t, depth):
        if t == 'boolean':
            return self.cond(depth)
        if t in ('float', 'double'):
            return self.fexpr(t, depth)
        if depth <= 0 or self.chance(0.25):
            return self.leaf(t), 1
        r = self.rng.random()
        if r < 0.45:
            ops = ['+', '-', '*', '/', '%', '&', '|', '^', '<<', '>>', '>>>']
            op = self.pick(ops)
            a, ca = self.expr(t, depth - 1)
            if op in ('<<', '>>', '>>>'):
                b, cb = self.expr('int' if self.chance(0.7) else t, depth - 1)
                if t == 'int' and b.endswith('L'):
                    b = '(int) ' + b
                if self.scope.names('long') and t == 'int' and self.chance(0.2):
                    b = '(int) ' + self.pick(self.scope.names('long'))
            else:
                b, cb = self.expr(t, depth - 1)
            return '(%s %s %s)' % (a, op, b), ca + cb + 1
        if r < 0.52:
            a, c = self.expr(t, depth - 1)
            return '(%s %s)' % (self.pick(['-', '~']), a), c + 1
        if r < 0.62:
            # conversions into t
            if t == 'int':
                src = self.pick(['long', 'float', 'double', 'narrow'])
                if src == 'narrow':
                    a, c = self.expr('int', depth - 1)
                    return '((int) (%s) %s)' % (self.pick(['byte', 'short', 'char']), a), c + 1
            else:
                src = self.pick(['int', 'float', 'double'])
            if src in ('float', 'double'):
                a, c = self.fraw(src, depth - 1)
            else:
                a, c = self.expr(src, depth - 1)
            return '((%s) %s)' % (t, a), c + 1
        if r < 0.7:
            c0, cc = self.cond(depth - 1)
            a, ca = self.expr(t, depth - 1)
            b, cb = self.expr(t, depth - 1)
            return '(%s ? %s : %s)' % (c0, a, b), cc + ca + cb + 1
        if r < 0.78:
            a, ca = self.expr(t, depth - 1)
            b, cb = self.expr(t, depth - 1)
            fn = self.pick(['Math.min', 'Math.max'] + (['Math.abs'] * 1))
            if fn == 'Math.abs':
                return '%s(%s)' % (fn, a), ca + 1
            return '%s(%s, %s)' % (fn, a, b), ca + cb + 1
        call = self.call_expr(t, depth)
        if call:
            return call
        return self.leaf(t), 1

    def fexpr(self, t, depth):
        """A bounded float/double expression."""
        cl = CLAMP[t]
        if depth <= 0 or self.chance(0.25):
            return self.leaf(t), 1
        r = self.rng.random()
        if r < 0.45:
            a, c = self.fraw(t, depth)
            return '%s(%s)' % (cl, a), c + 1
        if r < 0.55:
            a, c = self.fexpr(t, depth - 1)
            return '(- %s)' % a, c + 1
        if r < 0.65:
            # from the integers (long and int values may exceed the bounds)
            src = self.pick(['int', 'long', 'other'])
            if src == 'other':
                other = 'double' if t == 'float' else 'float'
                a, c = self.fexpr(other, depth - 1)
                return '%s((%s) %s)' % (cl, t, a), c + 1
            a, c = self.expr(src, depth - 1)
            return '%s((%s) %s)' % (cl, t, a), c + 1
        if r < 0.75:
            c0, cc = self.cond(depth - 1)
            a, ca = self.fexpr(t, depth - 1)
            b, cb = self.fexpr(t, depth - 1)
            return '(%s ? %s : %s)' % (c0, a, b), cc + ca + cb + 1
        if r < 0.88:
            a, ca = self.fexpr(t, depth - 1)
            b, cb = self.fexpr(t, depth - 1)
            fn = self.pick(['Math.min', 'Math.max', 'Math.abs', 'sqrt'])
            if fn == 'Math.abs':
                return 'Math.abs(%s)' % a, ca + 1
            if fn == 'sqrt':
                if t == 'double':
                    return 'Math.sqrt(Math.abs(%s))' % a, ca + 2
                return '((float) Math.sqrt(Math.abs(%s)))' % a, ca + 2
            return '%s(%s, %s)' % (fn, a, b), ca + cb + 1
        call = self.call_expr(t, depth)
        if call:
            return call
        return self.leaf(t), 1

    def fraw(self, t, depth):
        """One operator on bounded operands (the result may be infinite or NaN)."""
        a, ca = self.fexpr(t, depth - 1)
        b, cb = self.fexpr(t, depth - 1)
        return '(%s %s %s)' % (a, self.pick(['+', '-', '*', '/', '%']), b), ca + cb + 1

    def cond(self, depth):
        r = self.rng.random()
        if depth <= 0 or r < 0.5:
            t = self.pick(NUMERIC)
            op = self.pick(['<', '<=', '>', '>=', '==', '!='])
            if t in ('float', 'double'):
                a, ca = (self.fraw(t, depth) if self.chance(0.5) else self.fexpr(t, depth - 1))
                b, cb = self.fexpr(t, depth - 1)
            else:
                a, ca = self.expr(t, max(depth - 1, 0))
                b, cb = self.expr(t, max(depth - 1, 0))
            return '(%s %s %s)' % (a, op, b), ca + cb + 1
        if r < 0.6:
            a, c = self.cond(depth - 1)
            return '(!%s)' % a, c + 1
        if r < 0.8:
            a, ca = self.cond(depth - 1)
            b, cb = self.cond(depth - 1)
            return '(%s %s %s)' % (a, self.pick(['&&', '||', '&', '|', '^']), b), ca + cb + 1
        if r < 0.9:
            return '(objs[%s & 7] instanceof %s)' % (self.int_leaf_index(), self.pick(['C1', 'C2', 'C3', 'I'])), 2
        local = self.scope.names('boolean')
        if local:
            return self.pick(local), 1
        return self.pick(['sz', '(!sz)']), 1

    def args_for(self, params, depth):
        out, cost = [], 0
        for p in params:
            a, c = self.expr(p, max(depth - 1, 0))
            out.append(a)
            cost += c
        return out, cost

    def callable_methods(self, t=None):
        room = self.budget_per_method - self.spent
        return [m for m in self.methods if m.index > self.current.index and (t is None or m.ret == t)
                and (m.cost + 2) * self.mult <= room]

    def call_expr(self, t, depth):
        """A call returning t, or None when no method may be called here."""
        choices = self.callable_methods(t)
        if not choices:
            return None
        m = self.pick(choices)
        args, cost = self.args_for(m.params, depth)
        cost += m.cost + 2
        if m.static:
            return '%s(%s)' % (m.name, ', '.join(args)), cost
        if m.name == 'im':
            recv = 'objs[%s & 7]' % self.int_leaf_index()
            return '(%s instanceof I ? ((I) %s).im(%s) : %s)' % (recv, recv, ', '.join(args), ZERO[t]), cost + 2
        if self.chance(0.15):
            # a cast that may fail (ClassCastException, caught by main)
            return '((C1) objs[%s & 7]).%s(%s)' % (self.int_leaf_index(), m.name, ', '.join(args)), cost + 1
        return 'objs[%s & 7].%s(%s)' % (self.int_leaf_index(), m.name, ', '.join(args)), cost

    # ---- statements -------------------------------------------------------
    def emit(self, line):
        self.out.append('    ' * self.indent + line)

    def block(self, n, depth, mult=1):
        self.scope.push()
        for _ in range(n):
            if self.spent > self.budget_per_method:
                break
            self.mult = mult
            self.statement(depth, mult)
        self.mult = mult
        self.scope.pop()

    def charge(self, cost, mult):
        self.spent += cost * mult

    def assign_target(self, t):
        r = self.rng.random()
        local = self.scope.names(t, assignable=True)
        if local and r < 0.5:
            return self.pick(local)
        if r < 0.65:
            return self.pick(STATIC_FIELDS[t])
        if r < 0.85:
            return '%s[%s & 15]' % (ARRAYS[t], self.int_leaf_index())
        if self.this_fields:
            return 'this.' + INSTANCE_FIELDS[t][0]
        return 'objs[%s & 7].%s' % (self.int_leaf_index(), INSTANCE_FIELDS[t][0])

    def statement(self, depth, mult):
        r = self.rng.random()
        nested = depth > 0
        if r < 0.22:
            t = self.pick(NUMERIC)
            target = self.assign_target(t)
            e, c = self.expr(t, 3)
            if t in ('int', 'long') and self.chance(0.4):
                self.emit('%s %s= %s;' % (target, self.pick(['+', '-', '*', '^', '|', '&', '<<', '>>>', '/', '%']), e))
            else:
                self.emit('%s = %s;' % (target, e))
            self.charge(c + 1, mult)
        elif r < 0.34:
            t = self.pick(NUMERIC + ('boolean',))
            name = self.fresh({'int': 'i', 'long': 'l', 'float': 'f', 'double': 'd', 'boolean': 'z'}[t])
            e, c = self.expr(t, 3)
            self.emit('%s %s = %s;' % (t, name, e))
            self.scope.add(name, t)
            self.charge(c + 1, mult)
        elif r < 0.46:
            t = self.pick(NUMERIC + ('boolean',))
            if t in ('float', 'double') and self.chance(0.5):
                e, c = self.fraw(t, 3)
            else:
                e, c = self.expr(t, 3)
            self.emit('%s(%s);' % (MIX[t], e))
            self.charge(c + 2, mult)
        elif r < 0.52:
            t = self.pick(['int', 'long'])
            self.emit('%s%s;' % (self.assign_target(t), self.pick(['++', '--'])))
            self.charge(2, mult)
        elif r < 0.6 and nested:
            c0, cc = self.cond(2)
            self.emit('if (%s) {' % c0)
            self.indent += 1
            self.block(self.rng.randint(1, 3), depth - 1, mult)
            self.indent -= 1
            if self.chance(0.5):
                self.emit('} else {')
                self.indent += 1
                self.block(self.rng.randint(1, 3), depth - 1, mult)
                self.indent -= 1
            self.emit('}')
            self.charge(cc, mult)
        elif r < 0.68 and nested:
            self.loop(depth, mult)
        elif r < 0.74 and nested:
            self.switch(depth, mult)
        elif r < 0.8 and nested:
            self.try_catch(depth, mult)
        elif r < 0.84 and nested:
            self.emit('synchronized (%s) {' % self.pick(['lock', 'objs[1]', 'R%d.class' % self.seed]))
            self.indent += 1
            self.block(self.rng.randint(1, 3), depth - 1, mult)
            self.indent -= 1
            self.emit('}')
            self.charge(3, mult)
        elif r < 0.88:
            c0, cc = self.cond(2)
            self.emit('if (%s) throw new E(%d);' % (c0, self.rng.randint(1, 99)))
            self.charge(cc + 1, mult)
        elif r < 0.94:
            choices = self.callable_methods()
            if choices:
                m = self.pick(choices)
                call, c = self.call_expr(m.ret, 2) or ('0', 0)
                if m.ret == 'boolean':
                    self.emit('mixZ(%s);' % call)
                else:
                    self.emit('%s(%s);' % (MIX[m.ret], call))
                self.charge(c, mult)
        elif r < 0.97:
            # arrays: a fresh one whose size may be negative, a copy, a store
            size, c = self.expr('int', 1)
            name = self.fresh('a')
            self.emit('int[] %s = new int[(%s) %% 9];' % (name, size))
            self.emit('%s[%s.length - 1] = %s;' % (name, name, self.expr('int', 1)[0]))
            self.emit('System.arraycopy(%s, 0, ia, %s & 7, %s.length);' % (name, self.int_leaf_index(), name))
            self.emit('mix(%s[0] + %s.length);' % (name, name))
            self.charge(c + 30, mult)
        else:
            e, c = self.expr('int', 2)
            self.emit('objs[%s & 7] = make(%s);' % (self.int_leaf_index(), e))
            self.charge(c + 10, mult)

    def loop(self, depth, mult):
        n = self.rng.randint(1, 12)
        kind = self.pick(['for', 'for', 'while', 'do', 'length'])
        var = self.fresh('k')
        if kind == 'length':
            self.length_loop(var, n, depth, mult)
            return
        if kind == 'for':
            step = self.pick(['%s++', '%s += 2', '++%s'])
            self.emit('for (int %s = 0; %s < %d; %s) {' % (var, var, n, step % var))
        elif kind == 'while':
            self.emit('int %s = %d;' % (var, n))
            self.emit('while (%s-- > 0) {' % var)
        else:
            self.emit('int %s = %d;' % (var, n))
            self.emit('do {')
        self.indent += 1
        self.scope.push()
        self.scope.add(var, 'int', assignable=False)
        if self.chance(0.3):
            c0, cc = self.cond(1)
            self.emit('if (%s) %s;' % (c0, self.pick(['break', 'continue'])))
        self.block(self.rng.randint(1, 4), depth - 1, mult * n)
        self.scope.pop()
        self.indent -= 1
        if kind == 'do':
            self.emit('} while (--%s > 0);' % var)
        else:
            self.emit('}')

    # A loop over a local array up to its length (k < a.length, or
    # a.length - 1 with a read of the next element): a fresh array or one of
    # the static arrays, written and read at the counter, its elements mixed
    # after the loop.
    def length_loop(self, var, n, depth, mult):
        t = self.pick(['int', 'int', 'long', 'float', 'double'])
        arr = self.fresh('ar')
        if self.chance(0.5):
            self.emit('%s[] %s = new %s[%d];' % (t, arr, t, self.rng.randint(0, n)))
        else:
            self.emit('%s[] %s = %s;' % (t, arr, ARRAYS[t]))
        pairs = self.chance(0.3)
        self.emit('for (int %s = 0; %s < %s.length%s; %s++) {' % (var, var, arr, ' - 1' if pairs else '', var))
        self.indent += 1
        self.scope.push()
        self.scope.add(var, 'int', assignable=False)
        e, c = self.expr(t, 2)
        if pairs:
            self.emit('%s[%s] = %s[%s + 1] - %s;' % (arr, var, arr, var, e))
        else:
            self.emit('%s[%s] = %s;' % (arr, var, e))
        trips = 16              # the static arrays' length, above any fresh one's
        self.charge(c + 6, mult * trips)
        if self.chance(0.5):
            self.block(self.rng.randint(1, 2), depth - 1, mult * trips)
        self.scope.pop()
        self.indent -= 1
        self.emit('}')
        self.emit('for (int %s = 0; %s < %s.length; %s++) %s(%s[%s]);' % (var, var, arr, var, MIX[t], arr, var))

    def switch(self, depth, mult):
        e, c = self.expr('int', 2)
        if self.chance(0.5):
            labels = list(range(self.rng.randint(2, 6)))          # dense: tableswitch
            key = '(%s) & 7' % e
        else:
            labels = self.rng.sample([-1000000, -77, -3, 0, 2, 9, 64, 1000, 65536, 0x7fffffff], self.rng.randint(2, 5))
            key = e                                                 # sparse: lookupswitch
        self.emit('switch (%s) {' % key)
        for v in sorted(labels):
            self.emit('case %d:' % v)
            self.indent += 1
            self.block(self.rng.randint(1, 2), depth - 1, mult)
            if self.chance(0.75):
                self.emit('break;')
            self.indent -= 1
        self.emit('default:')
        self.indent += 1
        self.block(1, depth - 1, mult)
        self.indent -= 1
        self.emit('}')
        self.charge(c + 2, mult)

    def try_catch(self, depth, mult):
        self.emit('try {')
        self.indent += 1
        self.block(self.rng.randint(1, 4), depth - 1, mult)
        self.indent -= 1
        catches = self.rng.sample(['E', 'ArithmeticException', 'ArrayIndexOutOfBoundsException',
                                   'NullPointerException', 'RuntimeException'], self.rng.randint(1, 3))
        if 'RuntimeException' in catches:
            catches.remove('RuntimeException')
            catches.append('RuntimeException')                     # the widest last
        for exc in catches:
            var = self.fresh('x')
            self.emit('} catch (%s %s) {' % (exc, var))
            self.indent += 1
            self.emit('mix(%s);' % ('%s.code' % var if exc == 'E' else str(len(exc))))
            if self.chance(0.3):
                self.block(1, 0, mult)
            self.indent -= 1
        if self.chance(0.35):
            self.emit('} finally {')
            self.indent += 1
            self.emit('mix(%d);' % self.rng.randint(100, 999))
            self.indent -= 1
        self.emit('}')
        self.charge(4, mult)

    # ---- methods and the program -----------------------------------------
    def body(self, m, this_fields):
        self.out = []
        self.indent = 2
        self.scope = Scope()
        self.current = m
        self.spent = 0
        self.mult = 1
        self.this_fields = this_fields
        names = []
        for i, p in enumerate(m.params):
            name = 'p%d' % i
            names.append(name)
            self.scope.add(name, p)
        if m.name == 'rec':
            self.emit('if ((p0 & 15) == 0) return p1 ^ 0x5bd1e995;')
            self.emit('mix(p0);')
            self.emit('return rec((p0 & 15) - 1, p1 * 31 + p0) + (p1 >>> 3);')
            m.cost = 64
            return self.out, ', '.join('%s %s' % (p, n) for p, n in zip(m.params, names))
        self.block(self.rng.randint(3, 9), 3, 1)
        e, c = self.expr(m.ret, 3)
        self.emit('return %s;' % e)
        m.cost = self.spent + c
        return self.out, ', '.join('%s %s' % (p, n) for p, n in zip(m.params, names))

    def program(self):
        if self.seed >= KERNELS_FROM:
            return Kernels(self.seed, self.threads).program()
        rng = self.rng
        # Method numbers: lower may call higher.  Statics, the virtual slots
        # and the interface method share one numbering.
        specs = []
        nstatic = rng.randint(5, 10)
        for i in range(nstatic):
            ret = rng.choice(NUMERIC + ('boolean',)) if i else 'int'
            params = [rng.choice(NUMERIC) for _ in range(rng.randint(0, 4))]
            specs.append(('s', 'm%d' % i, ret, params))
        for name, ret, params in VIRTUALS:
            specs.append(('v', name, ret, params))
        specs.append(('i', 'im', 'long', ['int', 'long']))
        rng.shuffle(specs)
        specs.append(('s', 'rec', 'int', ['int', 'int']))
        for idx, (kind, name, ret, params) in enumerate(specs):
            m = Method(idx, name, ret, params, static=(kind == 's'), sync=(kind != 'i' and rng.random() < 0.2))
            self.methods.append(m)

        # Bodies from the highest number down, so callers know their callees' cost.
        static_src, class_bodies = [], {c: [] for c in ['Base', 'C1', 'C2', 'C3']}
        for m in sorted(self.methods, key=lambda m: -m.index):
            if m.static:
                lines, params = self.body(m, False)
                mods = 'static synchronized' if m.sync else 'static'
                static_src.append('    %s %s %s(%s) {' % (mods, m.ret, m.name, params))
                static_src += lines + ['    }', '']
                continue
            owners = ['Base'] + [c for c, _ in SUBCLASSES if rng.random() < 0.6]
            if m.name == 'im':
                owners = list(IMPLEMENTS_I)
            cost = 0
            for owner in owners:
                lines, params = self.body(m, True)
                cost = max(cost, m.cost)
                mods = 'synchronized ' if m.sync and owner != 'C3' else ''
                class_bodies[owner].append('        %s%s %s(%s) {' % ('public ' if m.name == 'im' else '', mods + m.ret,
                                                                      m.name, params))
                class_bodies[owner] += lines + ['        }']
            m.cost = cost

        out = []
        w = out.append
        w('// Generated by tests/tools/gen_random_java.py %d: do not edit.' % self.seed)
        w('public class R%d {' % self.seed)
        w('    static long cs = %dL;' % rng.randint(0, 1 << 30))
        w('    static int si0 = %d, si1 = %d;' % (rng.randint(-99, 99), rng.randint(0, 1 << 20)))
        w('    static long sl0 = %dL, sl1 = %dL;' % (rng.randint(-1 << 40, 1 << 40), rng.randint(0, 99)))
        w('    static float sf0 = %s;' % rng.choice(FLOAT_LITERALS))
        w('    static double sd0 = %s, sd1 = %s;' % (rng.choice(DOUBLE_LITERALS), rng.choice(DOUBLE_LITERALS)))
        w('    static boolean sz = %s;' % rng.choice(['true', 'false']))
        w('    static int[] ia = new int[16];')
        w('    static long[] la = new long[16];')
        w('    static float[] fa = new float[16];')
        w('    static double[] da = new double[16];')
        w('    static Base[] objs = new Base[8];')
        w('    static final Object lock = new Object();')
        w('')
        w('    static void mix(int v) { cs = cs * 31 + v; }')
        w('    static void mix(long v) { cs = cs * 31 + (v ^ (v >>> 29)); }')
        w('    static void mixZ(boolean v) { cs = cs * 31 + (v ? 1231 : 1237); }')
        w('    static void mixF(float v) { mix(Float.floatToIntBits(v)); }')
        w('    static void mixD(double v) { mix(Double.doubleToLongBits(v)); }')
        w('    // Keep every float and double operand within [1e-10, 1e10] or zero.')
        w('    static double clD(double v) {')
        w('        if (v != v) return 0.25;')
        w('        if (v > 1e10 || v < -1e10) return v > 0 ? 9.5e9 : -9.5e9;')
        w('        if (v < 1e-10 && v > -1e-10) return v == 0.0 ? v : 0.0;')
        w('        return v;')
        w('    }')
        w('    static float clF(float v) {')
        w('        if (v != v) return 0.25f;')
        w('        if (v > 1e10f || v < -1e10f) return v > 0 ? 9.5e9f : -9.5e9f;')
        w('        if (v < 1e-10f && v > -1e-10f) return v == 0.0f ? v : 0.0f;')
        w('        return v;')
        w('    }')
        w('')
        w('    static class E extends RuntimeException {')
        w('        final int code;')
        w('        E(int code) { super("E" + code); this.code = code; }')
        w('    }')
        w('    interface I { long im(int p0, long p1); }')
        w('')
        w('    static class Base {')
        w('        int fi; long fl; float ff; double fd;')
        w('        Base(int seed) { fi = seed; fl = (long) seed << 20; ff = seed * 0.5f; fd = seed / 4.0; }')
        w('        int tag() { return 1; }')
        class_bodies['Base'] += ['        %s %s(%s) { return %s; }' % (r, n, ', '.join('%s p%d' % (p, i) for i, p in enumerate(ps)),
                                                                       ZERO[r])
                                 for n, r, ps in VIRTUALS if not any('%s %s(' % (r, n) in l for l in class_bodies['Base'])]
        out += class_bodies['Base']
        w('    }')
        for cls, sup in SUBCLASSES:
            impl = ' implements I' if cls in IMPLEMENTS_I else ''
            w('    static class %s extends %s%s {' % (cls, sup, impl))
            w('        %s(int seed) { super(seed * %d + 1); fi ^= %d; }' % (cls, rng.randint(2, 9), rng.randint(0, 255)))
            w('        int tag() { return %d; }' % rng.randint(2, 99))
            out += class_bodies[cls]
            w('    }')
        w('')
        w('    static Base make(int k) {')
        w('        switch (k & 3) {')
        w('        case 0: return new Base(k);')
        w('        case 1: return new C1(k);')
        w('        case 2: return new C2(k);')
        w('        default: return new C3(k);')
        w('        }')
        w('    }')
        w('')
        out += static_src
        threads = rng.random() < 0.4 and self.threads
        if threads:
            n = rng.randint(50, 400)
            # shared counts under `lock`, bumps under the class's monitor
            # (a static synchronized method): each under one monitor only.
            w('    static int shared, bumps;')
            w('    static void counters() throws InterruptedException {')
            w('        Thread[] ts = new Thread[2];')
            w('        for (int t = 0; t < 2; t++) {')
            w('            final int add = t + %d;' % rng.randint(1, 9))
            w('            ts[t] = new Thread() {')
            w('                public void run() {')
            w('                    for (int i = 0; i < %d; i++) {' % n)
            w('                        synchronized (lock) { shared += add; }')
            w('                        bump(i & 1);')
            w('                    }')
            w('                }')
            w('            };')
            w('            ts[t].start();')
            w('        }')
            w('        for (int t = 0; t < 2; t++) ts[t].join();')
            w('        mix(shared);')
            w('        mix(bumps);')
            w('    }')
            w('    static synchronized void bump(int v) { bumps += v; }')
            w('')
        w('    public static void main(String[] args) throws Exception {')
        w('        for (int k = 0; k < 8; k++) objs[k] = make(k * %d + %d);' % (rng.randint(1, 7), rng.randint(0, 9)))
        w('        objs[%d] = null;' % rng.randint(0, 7))
        w('        for (int k = 0; k < 16; k++) { ia[k] = k * %d; la[k] = (long) k << %d; fa[k] = k * 0.75f; da[k] = k / 3.0; }'
          % (rng.randint(1, 999), rng.randint(1, 40)))
        steps = rng.randint(6, 14)
        for step in range(steps):
            m = rng.choice([x for x in self.methods if x.static])
            self.current = Method(-1, 'main', 'void', [])
            self.scope = Scope()
            self.this_fields = False
            self.spent = 0
            self.mult = 1
            args = [self.leaf(p) if rng.random() < 0.5 else rng.choice({'int': INT_LITERALS, 'long': LONG_LITERALS,
                                                                         'float': FLOAT_LITERALS,
                                                                         'double': DOUBLE_LITERALS}[p])
                    for p in m.params]
            reps = rng.choice([1, 1, 2, 3])
            w('        for (int r = 0; r < %d; r++) {' % reps)
            w('            try {')
            w('                %s(%s(%s));' % (MIX[m.ret], m.name, ', '.join(args)))
            w('            } catch (E e) {')
            w('                mix(e.code);')
            w('            } catch (ArithmeticException e) {')
            w('                mix(-1);')
            w('            } catch (ArrayIndexOutOfBoundsException e) {')
            w('                mix(-2);')
            w('            } catch (NullPointerException e) {')
            w('                mix(-3);')
            w('            } catch (ClassCastException e) {')
            w('                mix(-4);')
            w('            } catch (NegativeArraySizeException e) {')
            w('                mix(-5);')
            w('            }')
            w('        }')
            w('        System.out.println("%d %s " + cs);' % (step, m.name))
            if threads and step == steps // 2:
                w('        counters();')
                w('        System.out.println("threads " + cs);')
        members = Shapes(self).emit(out) if self.shapes else []
        w('        long fields = si0 * 31L + si1 + sl0 + sl1 + Float.floatToIntBits(sf0) + Double.doubleToLongBits(sd0)')
        w('            + Double.doubleToLongBits(sd1);')
        w('        for (int k = 0; k < 16; k++)')
        w('            fields = fields * 7 + ia[k] + la[k] + Float.floatToIntBits(fa[k]) + Double.doubleToLongBits(da[k]);')
        w('        for (int k = 0; k < 8; k++)')
        w('            if (objs[k] != null) fields = fields * 5 + objs[k].tag() + objs[k].fi + objs[k].fl;')
        w('        System.out.println("end " + cs + " " + fields);')
        w('    }')
        out += members
        w('}')
        return '\n'.join(out) + '\n'

# Seeds from this one on also write the shapes of class Shapes.
SHAPES_FROM = 1000

# Special values of the math table: (Java text, value).
SPECIAL = [('0.0', 0.0), ('-0.0', -0.0), ('Double.POSITIVE_INFINITY', math.inf),
           ('Double.NEGATIVE_INFINITY', -math.inf), ('Double.NaN', math.nan),
           ('Double.MIN_VALUE', 5e-324), ('-Double.MIN_VALUE', -5e-324),
           ('Double.MIN_NORMAL', 2.2250738585072014e-308), ('-Double.MIN_NORMAL', -2.2250738585072014e-308),
           ('0x0.8p-1022', float.fromhex('0x0.8p-1022')), ('-0x0.0000000123p-1022', -float.fromhex('0x0.0000000123p-1022')),
           ('0x1.fffffffffffffp-1', float.fromhex('0x1.fffffffffffffp-1')),
           ('-0x1.fffffffffffffp-1', -float.fromhex('0x1.fffffffffffffp-1')),
           ('0x1.0000000000001p0', float.fromhex('0x1.0000000000001p0')),
           ('0.49999999999999994', 0.49999999999999994), ('1.0', 1.0), ('-1.0', -1.0), ('0.5', 0.5),
           ('-0.5', -0.5), ('1.5', 1.5), ('-1.5', -1.5), ('2.0', 2.0), ('-2.0', -2.0), ('2.5', 2.5),
           ('-2.5', -2.5), ('3.0', 3.0), ('-3.0', -3.0), ('7.0', 7.0), ('-0.75', -0.75), ('0.1', 0.1),
           ('1e300', 1e300), ('-1e300', -1e300), ('Double.MAX_VALUE', 1.7976931348623157e308),
           ('4503599627370497.0', 4503599627370497.0), ('-9007199254740993.0', -9007199254740992.0)]
# Math functions whose result Java defines to the bit (printed raw) and the
# others, only within an ulp or so of the exact result (printed rounded to
# float); every StrictMath function here is defined to the bit.
MATH_EXACT1 = ['floor', 'ceil', 'rint', 'abs', 'sqrt', 'signum']
MATH_ROUNDED1 = ['sin', 'cos', 'tan', 'asin', 'acos', 'atan', 'exp', 'log', 'log10', 'cbrt', 'sinh', 'cosh', 'tanh']
STRICT1 = MATH_EXACT1[:5] + MATH_ROUNDED1
STRICT2 = ['atan2', 'pow', 'IEEEremainder']


def pow_exact(x, y):
    """True when Java's rules define Math.pow(x, y) to the bit: a special
    case, or integers whose power a double holds exactly."""
    if math.isnan(x) or math.isnan(y) or y == 0 or y == 1 or math.isinf(y) or x == 0 or math.isinf(x):
        return True
    if x < 0 and y != int(y):
        return True
    if x == int(x) and y == int(y) and 0 < y <= 64 and abs(x) < 2 ** 53:
        return abs(int(x) ** int(y)) < 2 ** 53
    return False


class Shapes:
    """The shapes real programs have and the one-method programs lack, added
    to a program of Gen after its own steps: static and virtual helpers with
    loops, throws and handlers, small enough to be inlined; methods called
    once whose loops run long enough to continue in compiled code at the
    default threshold and at a low one, with a local slot that javac gives
    an int in one block and a double in the next, and many doubles live
    across calls of the math intrinsics; Math and StrictMath at special
    values (raw bits only where Java defines the result to the bit, rounded
    to float elsewhere); a strictfp class multiplying and dividing near the
    subnormal range; exceptions thrown and caught in loops, one preallocated
    object among them; volatile long and double fields written by one
    thread and read by another (only the count of torn values is printed).
    Loop bodies mix in random statements of Gen (its methods among them)
    within a work budget."""

    def __init__(self, gen):
        self.g = gen
        self.rng = gen.rng
        self.members = []

    def w(self, line):
        self.members.append(line)

    def random_body(self, indent, iterations, ints, doubles, statements, first=()):
        """Random statements of Gen for a loop body that runs `iterations`
        times, after the lines `first`, in a handler so that a throw does not
        end the loop."""
        g = self.g
        g.out = []
        g.indent = indent + 1
        g.scope = Scope()
        for n in ints:
            g.scope.add(n, 'int', assignable=not n.startswith('k'))
        for n in doubles:
            g.scope.add(n, 'double')
        g.current = Method(-1, 'shape', 'void', [])
        g.spent = 0
        g.this_fields = False
        saved, g.budget_per_method = g.budget_per_method, 300000
        g.block(statements, 1, iterations)
        g.budget_per_method = saved
        pad = '    ' * indent
        return ([pad + 'try {'] + [pad + '    ' + line for line in first] + g.out +
                [pad + '} catch (E x) {', pad + '    mix(x.code);',
                 pad + '} catch (RuntimeException x) {', pad + '    mix(x instanceof ArithmeticException ? 5 : 6);',
                 pad + '}'])

    def helpers(self):
        r = self.rng
        w = self.w
        w('    // Small helpers the inliner takes: a loop, a throw, a handler.')
        w('    static int xsLoop(int p0, int p1) {')
        w('        int s = p1;')
        w('        for (int k = 0; k < (p0 & %d); k++) s = s * %d + (k ^ p0);' % (r.choice([3, 7, 15]), r.randint(3, 41)))
        w('        if ((s & %d) == %d) throw %s;' % (r.choice([15, 31, 63]), r.randint(0, 15),
                                                    r.choice(['XSHARED', 'new E(s & 255)'])))
        w('        return s;')
        w('    }')
        w('    static int xsCatch(int p0) {')
        w('        try {')
        w('            return %d / (p0 & %d) + ia[p0 & %d];' % (r.randint(1, 999), r.choice([1, 3, 7]), r.choice([15, 31])))
        w('        } catch (ArithmeticException e) {')
        w('            return -%d;' % r.randint(1, 9))
        w('        } catch (ArrayIndexOutOfBoundsException e) {')
        w('            return p0 >>> %d;' % r.randint(1, 9))
        w('        }')
        w('    }')
        w('    static class X0 {')
        w('        int xv(int p0) { int s = 0; for (int k = 0; k < (p0 & 3); k++) s += k * p0; return s ^ %d; }'
          % r.randint(0, 999))
        w('    }')
        w('    static class X1 extends X0 {')
        w('        int xv(int p0) { if ((p0 & %d) == 0) throw new E(%d); return p0 * %d; }'
          % (r.choice([63, 127, 255]), r.randint(1, 99), r.randint(2, 9)))
        w('    }')
        w('    static final X0[] xobjs = { new X0(), new X1() };')
        w('    static final E XSHARED = new E(%d);' % r.randint(100, 199))
        w('    static void mixR(double v) { mixF((float) v); }')
        w('')

    def hot(self, name):
        """A method called once: an int block and then a double block (one
        local slot for both), nested loops with doubles live across them."""
        r = self.rng
        w = self.w
        # The first nest alone may stay under the default threshold, so that
        # the transfer also comes in the second, where the slot is a double.
        n1 = r.choice([r.randint(20, 1500), r.randint(2500, 9000)])
        outer, inner = r.randint(30, 120), r.randint(10, 60)
        w('    static void %s(int seed) {' % name)
        w('        long acc = seed;')
        w('        {')
        w('            int a = seed * %d;' % r.randint(3, 99))
        w('            for (int k1 = 0; k1 < %d; k1++) {' % n1)
        w('                a = a * %d + (k1 ^ (a >>> %d));' % (r.choice([31, 1103515245, 69069]), r.randint(3, 17)))
        calls = 'acc += xsLoop(a, k1) + xobjs[(k1 >>> %d) & 1].xv(a) + xsCatch(a);' % r.randint(2, 9)
        self.members += self.random_body(4, n1, ['a', 'k1'], [], r.randint(1, 3), [calls])
        w('            }')
        w('            mix(a);')
        w('        }')
        w('        {')
        w('            double d = %s, e = %s, f = 0.0, g = 1.0;' % (r.choice(['0.5', '1.25', '-0.75']),
                                                                 r.choice(['2.0', '0.125', '-3.5'])))
        w('            for (int k2 = 0; k2 < %d; k2++) {' % outer)
        w('                double s = Math.sin(d + k2), c = Math.%s(e - k2);' % r.choice(['sin', 'cos']))
        w('                for (int k3 = 0; k3 < %d; k3++) {' % inner)
        w('                    f = f * 0.5 + (float) (s * c) + k3;')
        w('                    g = g * 0.75 + da[(k2 + k3) & 15] %s d;' % r.choice(['*', '-', '+']))
        w('                    if (f > 1e6) f = -f * 1e-6;')
        w('                }')
        w('                d = d * 0.5 + (float) s;')
        w('                e = e * 0.25 - (float) c;')
        self.members += self.random_body(4, outer, ['k2'], ['d', 'e'], r.randint(0, 2))
        w('            }')
        w('            mixR(d); mixR(e); mixR(f); mixR(g);')
        w('        }')
        w('        mix(acc);')
        w('    }')
        w('')

    def many_doubles(self):
        r = self.rng
        w = self.w
        n = r.randint(400, 3000)
        sums = ['t%d' % i for i in range(r.randint(8, 10))]
        terms = ['Math.sin(x)', 'Math.cos(x)', 'Math.log(x + 1.0)', 'Math.atan2(x, y)', 'Math.exp(-x)',
                 'Math.sqrt(x)', 'Math.floor(x * 3.0)', 'Math.ceil(-x)', 'Math.rint(x * 2.5)', 'Math.abs(y - x)']
        w('    // Eight and more doubles live across calls of the math intrinsics.')
        w('    static void manyDoubles(double y) {')
        w('        double %s;' % ', '.join('%s = %d.0' % (t, i) for i, t in enumerate(sums)))
        w('        for (int k = 0; k < %d; k++) {' % n)
        w('            double x = (k & 255) * 0.01;')
        for t in sums:
            w('            %s = %s * 0.5 + (float) %s;' % (t, t, r.choice(terms)))
        w('        }')
        for t in sums:
            w('        mixR(%s);' % t)
        w('    }')
        w('')

    def math_table(self):
        r = self.rng
        w = self.w
        w('    static final double[] SV = { %s };' % ', '.join(t for t, _ in SPECIAL))
        pairs = [(r.randrange(len(SPECIAL)), r.randrange(len(SPECIAL))) for _ in range(r.randint(40, 90))]
        pairs += [(r.randrange(len(SPECIAL)), SPECIAL.index(y)) for y in
                  [('3.0', 3.0), ('-3.0', -3.0), ('2.0', 2.0), ('-2.0', -2.0), ('7.0', 7.0), ('0.5', 0.5)]]
        w('    static final int[] PX = { %s };' % ', '.join(str(x) for x, _ in pairs))
        w('    static final int[] PY = { %s };' % ', '.join(str(y) for _, y in pairs))
        w('    static final boolean[] PE = { %s };' % ', '.join(
            'true' if pow_exact(SPECIAL[x][1], SPECIAL[y][1]) else 'false' for x, y in pairs))
        w('    static void mathTable() {')
        fns = [('Math', f, 'mixD') for f in MATH_EXACT1] + [('Math', f, 'mixR') for f in MATH_ROUNDED1] + \
              [('StrictMath', f, 'mixD') for f in STRICT1]
        for cls, f, mixer in r.sample(fns, r.randint(10, len(fns))):
            w('        cs = 17L;')
            w('        for (int i = 0; i < SV.length; i++) %s(%s.%s(SV[i]));' % (mixer, cls, f))
            w('        System.out.println("%s.%s " + cs);' % (cls, f))
        w('        cs = 17L;')
        w('        for (int i = 0; i < PX.length; i++) {')
        w('            double x = SV[PX[i]], y = SV[PY[i]];')
        w('            if (PE[i]) mixD(Math.pow(x, y)); else mixR(Math.pow(x, y));')
        w('        }')
        w('        System.out.println("Math.pow " + cs);')
        w('        cs = 17L;')
        w('        for (int i = 0; i < PX.length; i++) mixD(StrictMath.pow(SV[PX[i]], SV[PY[i]]));')
        w('        System.out.println("StrictMath.pow " + cs);')
        w('        cs = 17L;')
        w('        for (int i = 0; i < SV.length; i += %d) {' % r.randint(1, 3))
        w('            for (int j = 0; j < SV.length; j++) {')
        w('                double x = SV[i], y = SV[j];')
        w('                mixD(Math.min(x, y)); mixD(Math.max(x, y));')
        for f in r.sample(STRICT2, r.randint(1, 3)):
            w('                mixD(StrictMath.%s(x, y));' % f)
        w('                mixR(Math.atan2(x, y));')
        w('            }')
        w('        }')
        w('        System.out.println("pairs " + cs);')
        w('    }')
        w('')

    def strict(self):
        r = self.rng
        w = self.w
        near = []
        for _ in range(r.randint(6, 12)):
            m = r.getrandbits(52)
            e = r.choice([-1022, -1021, -1020, -1000, -540, -520])
            near.append('%s0x1.%013xp%d' % (r.choice(['', '-']), m, e))
        factors = []
        for _ in range(r.randint(4, 8)):
            factors.append('0x1.%013xp%d' % (r.getrandbits(52), r.choice([-60, -53, -30, -3, -1, 0, 1, 4, 30, 52])))
        w('    // FP-strict products and quotients around the subnormal range.')
        w('    static strictfp class XS {')
        w('        static final double[] A = { %s };' % ', '.join(near))
        w('        static final double[] B = { %s, Double.MIN_NORMAL, Double.MIN_VALUE };' % ', '.join(factors))
        w('        static double mul(double a, double b) { return a * b; }')
        w('        static double div(double a, double b) { return a / b; }')
        w('        static void run(int reps) {')
        w('            for (int r = 0; r < reps; r++) {')
        w('                for (int i = 0; i < A.length; i++) {')
        w('                    for (int j = 0; j < B.length; j++) {')
        w('                        double a = A[i], b = B[j];')
        w('                        mixD(a * b); mixD(a / b); mixD(mul(b, a)); mixD(div(a, b) * 0.5);')
        w('                        mixD(a * (b * %s)); mixF((float) a * (float) b);' % r.choice(['0.5', '3.0', '0x1p-10']))
        w('                    }')
        w('                }')
        w('            }')
        w('        }')
        w('    }')
        w('')

    def exceptions(self):
        r = self.rng
        w = self.w
        n = r.randint(300, 3000)
        w('    // Exceptions thrown and caught in a loop, a preallocated one rethrown.')
        w('    static int excLoop(int n) {')
        w('        int hits = 0, other = 0;')
        w('        for (int k = 0; k < n; k++) {')
        w('            try {')
        w('                try {')
        w('                    if (k %% %d == %d) throw XSHARED;' % (r.randint(2, 5), r.randint(0, 1)))
        w('                    if (k %% %d == 1) throw new E(k & 127);' % r.randint(3, 7))
        w('                    if (k %% %d == 2) ia[k & 31] = k;' % r.randint(3, 9))
        w('                    hits += xsLoop(k, hits) & 1;')
        w('                } catch (E e) {')
        w('                    if (e == XSHARED && (k & %d) == 0) throw e;' % r.choice([1, 3]))
        w('                    other += e == XSHARED ? 1000 : e.code;')
        w('                }')
        w('            } catch (E e) {')
        w('                if (e == XSHARED) hits += 3; else other -= e.code;')
        w('            } catch (ArrayIndexOutOfBoundsException e) {')
        w('                other += 7;')
        w('            }')
        w('        }')
        w('        return hits * 31 + other;')
        w('    }')
        w('')
        return n

    def volatiles(self):
        r = self.rng
        w = self.w
        n = r.randint(5000, 20000)
        w('    // Volatile long and double fields written by one thread and read by')
        w('    // another: every read must see one of the written values whole.')
        w('    static volatile long xvl = -1L;')
        w('    static volatile double xvd = Double.longBitsToDouble(0x3ff0000000000001L);')
        w('    static int torn;')
        w('    static void volatiles() throws InterruptedException {')
        w('        Thread writer = new Thread() {')
        w('            public void run() {')
        w('                for (int i = 0; i < %d; i++) {' % n)
        w('                    xvl = (i & 1) == 0 ? 0x0000000100000001L : -1L;')
        w('                    xvd = Double.longBitsToDouble((i & 1) == 0 ? 0xc000000000000002L : 0x3ff0000000000001L);')
        w('                }')
        w('            }')
        w('        };')
        w('        Thread reader = new Thread() {')
        w('            public void run() {')
        w('                int t = 0;')
        w('                for (int i = 0; i < %d; i++) {' % n)
        w('                    long v = xvl;')
        w('                    if (v != -1L && v != 0x0000000100000001L) t++;')
        w('                    long b = Double.doubleToRawLongBits(xvd);')
        w('                    if (b != 0x3ff0000000000001L && b != 0xc000000000000002L) t++;')
        w('                }')
        w('                torn = t;')
        w('            }')
        w('        };')
        w('        writer.start(); reader.start();')
        w('        writer.join(); reader.join();')
        w('        System.out.println("torn " + torn);')
        w('    }')
        w('')

    def emit(self, out):
        """Writes main's steps into out and answers the members to add to
        the class."""
        r = self.rng
        self.helpers()
        hots = ['hot%d' % i for i in range(r.randint(1, 3))]
        for h in hots:
            self.hot(h)
        self.many_doubles()
        self.math_table()
        self.strict()
        exc_n = self.exceptions()
        threads = self.g.threads and r.random() < 0.5
        if threads:
            self.volatiles()
        steps = [(h, '%s(%d);' % (h, r.randint(1, 999))) for h in hots]
        steps += [('manyDoubles', 'manyDoubles(%s);' % r.choice(['0.5', '2.0', '-1.5'])),
                  ('mathTable', 'for (int r = 0; r < %d; r++) mathTable();' % r.randint(1, 4)),
                  ('XS.run', 'XS.run(%d);' % r.randint(20, 80)),
                  ('excLoop', 'mix(excLoop(%d));' % exc_n)]
        r.shuffle(steps)
        if threads:
            steps.insert(r.randint(0, len(steps)), ('volatiles', 'volatiles();'))
        for label, step in steps:
            # A fresh checksum per step, so that a wrong step shows alone.
            out.append('        cs = %dL;' % r.randint(0, 1 << 30))
            out.append('        try {')
            out.append('            ' + step)
            out.append('        } catch (E e) {')
            out.append('            mix(e.code);')
            out.append('        } catch (RuntimeException e) {')
            out.append('            mix(e instanceof ArithmeticException ? 11 : 12);')
            out.append('        }')
            out.append('        System.out.println("%s " + cs);' % label)
        out.append('        cs = %dL;' % r.randint(0, 1 << 30))
        return self.members


# Seeds from this one on write kernel programs (class Kernels) instead.
KERNELS_FROM = 1000000

# Values at the edges of the conversions and compares (Java text).
EDGE_DOUBLES = ['Double.NaN', '0.0', '-0.0', 'Double.POSITIVE_INFINITY', 'Double.NEGATIVE_INFINITY',
                'Double.MAX_VALUE', '-Double.MAX_VALUE', 'Double.MIN_VALUE', '-Double.MIN_VALUE',
                'Double.MIN_NORMAL', '2147483647.0', '2147483648.0', '-2147483648.0', '-2147483649.0',
                '2147483647.5', '-2147483648.5', '9.223372036854775807E18', '-9.223372036854775808E18',
                '9.2233720368547748E18', '1.8446744073709552E19', '4294967296.0', '4503599627370497.0',
                '9007199254740993.0', '0.5', '-0.5', '1.5', '-2.5', '0.49999999999999994', '16777217.0',
                '-1.0', '3.4028235677973366E38', '1.401298464324817E-45', '1e-300']
EDGE_FLOATS = ['Float.NaN', '0.0f', '-0.0f', 'Float.POSITIVE_INFINITY', 'Float.NEGATIVE_INFINITY',
               'Float.MAX_VALUE', '-Float.MAX_VALUE', 'Float.MIN_VALUE', 'Float.MIN_NORMAL', '2.14748365E9f',
               '-2.14748365E9f', '9.223372E18f', '-9.223372E18f', '1.8446744E19f', '16777216.0f', '16777218.0f',
               '0.5f', '-0.5f', '1.5f', '-2.5f', '0.49999997f', '-1.0f', '8388609.0f']
EDGE_LONGS = ['Long.MIN_VALUE', 'Long.MAX_VALUE', '0L', '-1L', '1L', '2147483648L', '-2147483649L',
              '2147483647L', '-2147483648L', '9007199254740993L', '16777217L', '0xffffffffL', '-9223372036854775807L',
              '4294967296L', '0x7ffffffffffffc00L', '0x8000000000000400L', '0x20000000000001L', '-63L', '64L']
EDGE_INTS = ['Integer.MIN_VALUE', 'Integer.MAX_VALUE', '0', '-1', '1', '16777217', '-16777217', '-2147483647',
             '65535', '-128', '127', '0x7fffff81', '31', '32', '-33', '0x40000000']
# Operands of non-strict float and double arithmetic: magnitudes within
# [1e-3, 1e4] (or zero, infinite, NaN), so that a tree of two levels of
# operators neither overflows nor falls subnormal, even in float.
TAME_DOUBLES = ['0.0', '-0.0', '1.5', '-2.25', '3.0', '0.1', '-1e-3', '1e4', '-7.5', '1024.0', 'Double.NaN',
                'Double.POSITIVE_INFINITY', 'Double.NEGATIVE_INFINITY', '0.5', '-1.0', '33.0', '0.3']
TAME_FLOATS = ['0.0f', '-0.0f', '1.5f', '-2.25f', '3.0f', '0.1f', '-1e-3f', '1e4f', '-7.5f', '1024.0f', 'Float.NaN',
               'Float.POSITIVE_INFINITY', 'Float.NEGATIVE_INFINITY', '0.5f', '-1.0f', '33.0f', '0.3f']
# Operands of strictfp products and quotients: around the subnormal range
# and the largest values, where only FP-strict code is exact.
STRICT_DOUBLES = ['Double.MIN_VALUE', 'Double.MIN_NORMAL', '0x1.0000000000001p-1022', '0x1.8p-1040', '-0x1.fp-1070',
                  'Double.MAX_VALUE', '0x1.fffffffffffffp1000', '0x1p-60', '0x1.5555555555555p-2', '3.0', '-0.0',
                  '0x1p53', '0x1.0000000000001p-511', '-0x1.ffffp-530']


class Kernels:
    """Programs of small methods (kernels), each with the shape of a fault
    users found in compiled code, called many times from main so that they
    compile at every threshold (a kernel runs 1, about 100 or over 2000
    times, and kernels called once loop long enough for the transfer):

      loopnest  nested for/while/do loops with try/catch/finally inside,
                boolean fields combined with constants (on & false), calls
                of methods that may throw, counters in fields;
      nan       v != v, Float/Double.isNaN and own nan(v) helpers on call
                results (getters with a branch), compares of call results,
                a helper class whose initialization runs in the kernel;
      deadarm   switches on constants whose dead arms hold one-block
                do/while and other loops, live code after them;
      bools     boolean fields, locals, arrays and helper results combined
                with &, |, ^, !, ==, != and the constants;
      fphelp    float and double helpers small enough to inline, their
                results compared and stored;
      clinit    the first use of library classes and of nested classes with
                static initializers inside the kernel, late in its calls;
      multiarr  two- and three-dimensional arrays, jagged rows, aliased
                rows, clones and out-of-range indices;
      convert   int/long/float/double conversions and long arithmetic at the
                edges (NaN, +-0, infinities, MIN/MAX, 2^31, 2^63, 2^24 and
                2^53 neighbours), strictfp products beside them;
      excloop   a preallocated exception thrown and caught in a loop;
      hotloop   a kernel called once whose loop runs long enough to
                continue in compiled code by the transfer, with an int and
                then a double in one local slot and pieces of the shapes
                above in its body;
      finloop   (last in every program, drawn apart from the others) a
                method called once, a few times or often enough for the
                default threshold, whose loop body holds try with one to
                five catch clauses and a finally with its own loop nest
                under a conditional on fields (the nest makes the method hot:
                its loop continues in compiled code through the transfer,
                often from a back branch in the finally), long shifts and
                Math.*Exact calls in conditional expressions, nested
                try/finally around the loop and, after it, calls of small
                virtual methods of inner classes on fields, one reading a
                double field of the outer object.

    Every kernel folds its values into the checksum cs; main prints it after
    each kernel's calls (a step "k<N>_<family>"), from a fresh start.  Non-
    strict float and double arithmetic only meets operands of TAME_* in
    trees of at most two levels; the edge values meet compares, conversions
    (a double narrowed to float goes through an array store before use) and
    strictfp code only."""

    FAMILIES = [('loopnest', 4), ('nan', 4), ('deadarm', 3), ('bools', 3), ('fphelp', 3), ('clinit', 2),
                ('multiarr', 2), ('convert', 3), ('excloop', 1)]

    def __init__(self, seed, threads=True):
        self.seed = seed
        self.rng = random.Random(seed)
        self.members = []
        self.decls = []
        self.counter = 0

    def w(self, line):
        self.members.append(line)

    def fresh(self, p):
        self.counter += 1
        return '%s%d' % (p, self.counter)

    def pick(self, seq):
        return self.rng.choice(seq)

    def chance(self, p):
        return self.rng.random() < p

    def reps(self, cost):
        """How many calls main makes of a kernel whose call costs `cost`:
        1, about a hundred (threshold 50) or over 2000 (the default)."""
        r = self.rng
        tier = r.choices([1, 2, 3], [0.15, 0.35, 0.5])[0]
        if tier == 3 and cost * 2100 <= 200000:
            return r.randint(2050, 2300)
        if tier >= 2 and cost * 60 <= 200000:
            return r.randint(55, min(160, max(55, 200000 // max(cost, 1))))
        return r.randint(1, 3)

    # ---- small pieces shared by the kernels --------------------------------
    def bool_expr(self, leaves, depth):
        r = self.rng
        if depth <= 0 or r.random() < 0.3:
            return self.pick(leaves)
        k = r.random()
        if k < 0.15:
            return '(!%s)' % self.bool_expr(leaves, depth - 1)
        op = self.pick(['&', '|', '^', '&', '|', '^', '&&', '||', '==', '!='])
        return '(%s %s %s)' % (self.bool_expr(leaves, depth - 1), op, self.bool_expr(leaves, depth - 1))

    def dead_loop(self, var):
        """A loop that a constant keeps from ever running (one block)."""
        return self.pick(['int %s = 0; do { %s++; } while (%s < 4);' % (var, var, var),
                          'int %s = 0; do { %s += 3; } while (%s < %d);' % (var, var, var, self.rng.randint(5, 40)),
                          'int %s = 1; while (%s < 100) %s *= 3;' % (var, var, var),
                          'int %s = 0; for (;;) { if (++%s > 3) break; }' % (var, var),
                          'int %s = 0; do { %s++; } while (%s != 0 && %s < 9);' % (var, var, var, var)])

    def after_dead(self, use):
        """The use of a dead loop's counter after it, or nothing every other
        time (so that the arm ends with the loop; decided without a draw of
        the generator, which leaves the rest of a seed's program as it was)."""
        return use if self.counter % 2 else ''

    def const_switch(self, acc, ind):
        """A switch on a constant: one arm live, dead arms with loops;
        the code after it is live."""
        r = self.rng
        labels = sorted(r.sample(range(-2, 9), r.randint(1, 4)))
        live_default = r.random() < 0.3
        key = 99 if live_default else self.pick(labels)
        how = r.random()
        if how < 0.4:
            keytext = str(key)
        elif how < 0.7:
            name = self.fresh('SW')
            self.decls.append('    static final int %s = %d;' % (name, key))
            keytext = name
        else:
            keytext = self.fresh('c')
            ind.append('final int %s = %d;' % (keytext, key))
        ind.append('switch (%s) {' % keytext)
        for lab in labels:
            ind.append('case %d:' % lab)
            if lab == key:
                ind.append('    %s += %d;' % (acc, r.randint(1, 9)))
            else:
                v = self.fresh('k')
                ind.append('    { ' + self.dead_loop(v) + self.after_dead(' %s += %s;' % (acc, v)) + ' }')
            if r.random() < 0.8:
                ind.append('    break;')
        ind.append('default:')
        if live_default:
            ind.append('    %s ^= %d;' % (acc, r.randint(1, 99)))
        else:
            v = self.fresh('k')
            ind.append('    { ' + self.dead_loop(v) + self.after_dead(' %s -= %s;' % (acc, v)) + ' }')
        ind.append('}')
        ind.append('%s++;' % acc)

    # ---- the families -----------------------------------------------------
    def k_loopnest(self, name):
        r = self.rng
        cls = 'L' + name
        self.w('    static class %s {' % cls)
        self.w('        boolean on = %s, off = %s;' % (self.pick(['false', 'true']), self.pick(['false', 'true'])))
        self.w('        int count, aux;')
        self.w('        static int seen;')
        trip = r.randint(0, 200)
        self.w('        static void nop(int v) { if (v == %d) throw new IllegalStateException(); seen++; }' % trip)
        self.w('        void run(int r) {')
        body = []
        consts = ['(on & false)', '(false & on)', '(on && false)', '(off ^ true) & on', '(on | true) ^ true',
                  '(!on & off & false)', '(on & (aux < 0))']

        work = [0]

        def nest(depth, mult, ind, vars_):
            kind = self.pick(['for', 'do', 'do', 'while'])
            n = r.randint(2, 5)
            work[0] += mult * n * 4
            v = self.fresh('j')
            pad = '    ' * ind
            if kind == 'for':
                body.append(pad + 'for (int %s = 0; %s < %d; %s++) {' % (v, v, n, v))
            elif kind == 'while':
                body.append(pad + 'int %s = 0;' % v)
                body.append(pad + 'while (%s < %d) {' % (v, n))
            else:
                body.append(pad + 'int %s = 0;' % v)
                body.append(pad + 'do {')
            inner = pad + '    '
            items = r.randint(1, 3)
            placed_nest = False
            for _ in range(items):
                k = r.random()
                if k < 0.45 and depth > 0 and mult * n * 6 < 900 and not placed_nest:
                    placed_nest = True
                    wrap = r.random()
                    if wrap < 0.35:
                        body.append(inner + 'if (%s) {' % self.pick(consts))
                        body.append(inner + '    on = true;')
                        body.append(inner + '} else {')
                        body.append(inner + '    try {')
                        nest(depth - 1, mult * n, ind + 2, vars_ + [v])
                        body.append(inner + '    } finally {')
                        body.append(inner + '        nop(count & 255);' if r.random() < 0.5 else inner + '        aux++;')
                        body.append(inner + '    }')
                        body.append(inner + '}')
                    elif wrap < 0.6:
                        body.append(inner + 'try {')
                        nest(depth - 1, mult * n, ind + 1, vars_ + [v])
                        body.append(inner + '} catch (RuntimeException e) {')
                        body.append(inner + '    count *= 3;')
                        body.append(inner + '}')
                    else:
                        nest(depth - 1, mult * n, ind, vars_ + [v])
                elif k < 0.65:
                    body.append(inner + 'try {')
                    body.append(inner + '    nop(%s);' % self.pick(['count & 255', 'aux', v, '%s + count' % v]))
                    body.append(inner + '} catch (RuntimeException e) {')
                    body.append(inner + '    count *= 3;')
                    body.append(inner + '}')
                elif k < 0.8:
                    m, mn = self.fresh('m'), r.randint(1, 5)
                    work[0] += mult * n * mn * 2
                    body.append(inner + 'for (int %s = 0; %s < %d; %s++) count++;' % (m, m, mn, m))
                elif k < 0.9:
                    body.append(inner + 'if (%s) count += %s; else aux ^= %s;'
                                % (self.bool_expr(['on', 'off', 'true', 'false', '(%s > 1)' % v], 2), v, v))
                else:
                    body.append(inner + 'count++;')
            if kind == 'for':
                body.append(pad + '}')
            elif kind == 'while':
                body.append(inner + '%s++;' % v)
                body.append(pad + '}')
            else:
                body.append(pad + '} while (++%s < %d);' % (v, n))

        outer = r.randint(1, 4)
        body.append('            for (int i = 0; i < %d; i++) {' % outer)
        body.append('                count++;')
        nest(r.randint(1, 3), outer, 4, [])
        body.append('            }')
        self.members += body
        self.w('        }')
        self.w('    }')
        self.w('    static void %s(int r) {' % name)
        self.w('        %s t = new %s();' % (cls, cls))
        self.w('        t.run(r);')
        self.w('        mix(t.count); mix(t.aux); mixZ(t.on);')
        self.w('    }')
        return 20 + work[0]

    def k_nan(self, name):
        r = self.rng
        cls = 'N' + name
        helper = 'NK' + name
        self.w('    static class %s {' % cls)
        self.w('        float f; double d; int big;')
        self.w('        static boolean nan(float v) { return v != v; }')
        self.w('        static boolean dnan(double v) { return %s; }' % self.pick(['v != v', '!(v == v)', 'v != v']))
        self.w('        float getF() { if (f > 1e30f) big++; return f; }')
        self.w('        double getD() { if (d < -1e300) { big += 2; } return d; }')
        self.w('        float plainF() { return f; }')
        self.w('    }')
        self.w('    static class %s {' % helper)
        self.w('        static int inits;')
        self.w('        static { inits = %d; }' % r.randint(1, 99))
        self.w('        static boolean isNaN(float v) { return v != v; }')
        self.w('        static boolean isNaN(double v) { return v != v; }')
        self.w('    }')
        self.w('    static final %s %s_T = new %s();' % (cls, name, cls))
        fs = r.sample(EDGE_FLOATS, r.randint(4, 9))
        if 'Float.NaN' not in fs:
            fs.append('Float.NaN')
        ds = r.sample(EDGE_DOUBLES, r.randint(4, 9))
        self.w('    static final float[] %s_F = { %s };' % (name, ', '.join(fs)))
        self.w('    static final double[] %s_D = { %s };' % (name, ', '.join(ds)))
        tests = ['nan(t.getF())', 'dnan(t.getD())', 'Float.isNaN(t.getF())', 'Double.isNaN(t.getD())',
                 'nan(t.f)', 'dnan(t.d)', 't.getF() != t.getF()', 't.getD() == t.getD()', '%s.isNaN(t.f)' % helper,
                 '%s.isNaN(t.getD())' % helper, 't.getF() < t.getD()', 't.getD() >= t.getF()',
                 't.plainF() > t.getF()', 'Math.abs(t.getD()) == t.getD()', 'nan(t.plainF())',
                 'Float.isNaN(t.plainF())', 't.getF() == 0.0f', '-t.getD() <= t.getD()', 'dnan(t.getF())',
                 '!(t.getF() <= t.getF())', 'Double.isNaN(t.getF() * 2.0)', 'nan(%s.isNaN(t.d) ? 0f : t.f)' % helper]
        late = r.choice([0, 0, 1, 40, 2000])
        self.w('    static void %s(int r) {' % name)
        self.w('        %s t = %s_T;' % (cls, name))
        self.w('        t.f = %s_F[r %% %s_F.length];' % (name, name))
        self.w('        t.d = %s;' % self.pick(['%s_D[r %% %s_D.length]' % (name, name), 't.f * 2.0', '(double) t.f',
                                               '%s_D[(r * 7 + 3) %% %s_D.length]' % (name, name)]))
        how = r.random()
        picked = [x.replace('nan(', '%s.nan(' % cls).replace('d%s.nan(' % cls, '%s.dnan(' % cls)
                  .replace('.isNaN(', '.isNaN(') for x in r.sample(tests, r.randint(3, 7))]
        if how < 0.4:
            self.w('        String s = "";')
            for x in picked:
                self.w('        s = s + (%s ? "NaN" : "num") + " ";' % x)
            self.w('        mix(s.hashCode());')
        elif how < 0.7:
            self.w('        int bits = 0;')
            for i, x in enumerate(picked):
                self.w('        if (%s) bits |= %d;' % (x, 1 << i))
            self.w('        mix(bits);')
        else:
            for x in picked:
                self.w('        mixZ(%s);' % x)
        self.w('        if (r >= %d) mixZ(%s.isNaN(t.f));' % (late, helper))
        self.w('        mix(t.big);')
        self.w('    }')
        return 40

    def k_deadarm(self, name):
        r = self.rng
        field = name + '_n'
        self.w('    static int %s;' % field)
        lines = []
        loop = r.random() < 0.5
        if loop:
            lines.append('for (int i = 0; i < %d; i++) {' % r.randint(2, 9))
        for _ in range(r.randint(1, 3)):
            sw = []
            self.const_switch(field, sw)
            lines += ['    ' + x for x in sw] if loop else sw
            if r.random() < 0.4:
                v = self.fresh('q')
                lines.append(('    ' if loop else '') + 'int %s = 0; do { %s += 2; } while (%s < %d); %s += %s;'
                             % (v, v, v, r.randint(1, 9), field, v))
        if loop:
            lines.append('}')
        self.w('    static void %s(int r) {' % name)
        for x in lines:
            self.w('        ' + x)
        self.w('        mix(%s + r);' % field)
        self.w('    }')
        return 30

    def k_bools(self, name):
        r = self.rng
        zf = [name + '_z0', name + '_z1']
        self.w('    static boolean %s = %s, %s;' % (zf[0], self.pick(['true', 'false']), zf[1]))
        self.w('    static final boolean[] %s_a = new boolean[4];' % name)
        self.w('    static boolean %s_h(int v) { return (v %% %d) == %d; }' % (name, r.randint(2, 5), r.randint(0, 1)))
        self.w('    static void %s(int r) {' % name)
        self.w('        boolean a = (r & %d) == 0, b = %s, c = %s;' % (r.choice([1, 2, 3]), zf[0], self.pick(['false', 'true'])))
        leaves = ['a', 'b', 'c', zf[0], zf[1], 'true', 'false', '(r > %d)' % r.randint(0, 20), '%s_h(r)' % name,
                  '%s_a[r & 3]' % name, '((r & 4) != 0)']
        for _ in range(r.randint(3, 8)):
            k = r.random()
            e = self.bool_expr(leaves, 3)
            if k < 0.3:
                self.w('        %s = %s;' % (self.pick(['a', 'b', 'c', zf[1]]), e))
            elif k < 0.5:
                self.w('        %s %s= %s;' % (self.pick(['a', 'b', 'c', zf[1]]), self.pick(['&', '|', '^']), e))
            elif k < 0.65:
                self.w('        %s_a[(r + %d) & 3] = %s;' % (name, r.randint(0, 3), e))
            elif k < 0.85:
                self.w('        if (%s) mix(%d); else mix(%d);' % (e, r.randint(0, 99), r.randint(100, 199)))
            else:
                self.w('        mixZ(%s);' % e)
        self.w('        mixZ(a); mixZ(b); mixZ(c); mixZ(%s);' % zf[1])
        self.w('        %s = %s;' % (zf[0], self.bool_expr(['a', 'b', 'c', 'true', 'false'], 2)))
        self.w('    }')
        return 30

    def fp_tree(self, t, leaves, depth):
        r = self.rng
        if depth <= 0 or r.random() < 0.25:
            return self.pick(leaves)
        k = r.random()
        if k < 0.7:
            return '(%s %s %s)' % (self.fp_tree(t, leaves, depth - 1), self.pick(['+', '-', '*', '/']),
                                   self.fp_tree(t, leaves, depth - 1))
        if k < 0.8:
            return '(- %s)' % self.fp_tree(t, leaves, depth - 1)
        if k < 0.9:
            return 'Math.abs(%s)' % self.fp_tree(t, leaves, depth - 1)
        return '(%s %s %s ? %s : %s)' % (self.pick(leaves), self.pick(['<', '>=', '==', '!=']), self.pick(leaves),
                                         self.pick(leaves), self.pick(leaves))

    def k_fphelp(self, name):
        r = self.rng
        helpers = []
        for i in range(r.randint(2, 4)):
            ret = self.pick(['float', 'double', 'boolean'])
            params = [self.pick(['float', 'double']) for _ in range(r.randint(1, 2))]
            h = '%s_h%d' % (name, i)
            ps = ['p%d' % j for j in range(len(params))]
            if ret == 'boolean':
                body = '%s %s %s' % (self.pick(ps), self.pick(['<', '<=', '>', '>=', '==', '!=']), self.pick(ps))
                if r.random() < 0.3:
                    body = '%s != %s' % (ps[0], ps[0])
            else:
                consts = TAME_FLOATS if ret == 'float' else TAME_DOUBLES
                lv = ps + r.sample([c for c in consts if 'NaN' not in c and 'INF' not in c], 2)
                body = self.fp_tree(ret, lv, 2)
                if ret == 'float' and 'double' in params:
                    body = '(float) ' + body
            self.w('    static %s %s(%s) { return %s; }' % (ret, h, ', '.join('%s %s' % (p, n) for p, n in zip(params, ps)), body))
            helpers.append((h, ret, params))
        self.w('    static final double[] %s_D = { %s };' % (name, ', '.join(r.sample(TAME_DOUBLES, 6))))
        self.w('    static final float[] %s_F = { %s };' % (name, ', '.join(r.sample(TAME_FLOATS, 6))))
        self.w('    static final float[] %s_sf = new float[4];' % name)
        self.w('    static final double[] %s_sd = new double[4];' % name)
        n = r.randint(1, 4)
        self.w('    static void %s(int r) {' % name)
        self.w('        for (int i = 0; i < %d; i++) {' % n)
        self.w('            double x = %s_D[(r + i) %% %s_D.length];' % (name, name))
        self.w('            float y = %s_F[(r * 3 + i) %% %s_F.length];' % (name, name))

        def call(h, params):
            return '%s(%s)' % (h, ', '.join(self.pick(['x', 'y']) if p == 'double' else 'y' for p in params))
        fl = [call(h, p) for h, ret, p in helpers if ret != 'boolean']
        bl = [call(h, p) for h, ret, p in helpers if ret == 'boolean']
        for _ in range(r.randint(3, 7)):
            k = r.random()
            if k < 0.3 and fl:
                a, b = self.pick(fl), self.pick(fl + ['x', 'y'])
                self.w('            if (%s %s %s) mix(%d); else mix(%d);' % (a, self.pick(['<', '>=', '==', '!=', '>']), b,
                                                                          r.randint(0, 9), r.randint(10, 19)))
            elif k < 0.5 and bl:
                self.w('            mixZ(%s %s);' % (self.pick(bl), self.pick(['', '& (x == x)', '^ true', '| false'])))
            elif k < 0.7 and fl:
                self.w('            %s_sd[i & 3] = %s;' % (name, self.pick(fl)))
                self.w('            mixD(%s_sd[i & 3]);' % name)
            elif k < 0.85:
                h = [x for x in helpers if x[1] == 'float']
                if h:
                    self.w('            %s_sf[i & 3] = %s;' % (name, call(h[0][0], h[0][2])))
                    self.w('            mixF(%s_sf[i & 3]);' % name)
                else:
                    self.w('            mixF(y);')
            else:
                self.w('            mixZ(Double.isNaN(%s));' % (self.pick(fl) if fl else 'x'))
        self.w('        }')
        self.w('    }')
        return 30 * n

    LIBRARY_USES = [
        ('java.util.ArrayList<Integer> l = new java.util.ArrayList<Integer>(); l.add(v); l.add(r); l.add(0, 7);'
         ' v += l.size() * 31 + l.get(1) + l.indexOf(r);'),
        'java.util.TreeMap<Integer, Integer> m = new java.util.TreeMap<Integer, Integer>(); m.put(v & 15, r);'
        ' m.put(3, 4); v += m.firstKey() * 7 + m.size() + m.get(3);',
        'java.util.ArrayDeque<Integer> q = new java.util.ArrayDeque<Integer>(); q.push(v); q.addLast(r);'
        ' v ^= q.peekFirst() + q.pollLast() * 3;',
        'java.util.LinkedList<Long> q = new java.util.LinkedList<Long>(); q.add((long) v); q.addFirst(5L);'
        ' v += (int) (q.getLast() + q.size());',
        'java.util.PriorityQueue<Integer> q = new java.util.PriorityQueue<Integer>(); q.add(v); q.add(-r); q.add(9);'
        ' v += q.poll() * 5 + q.peek();',
        'java.util.HashMap<String, Integer> m = new java.util.HashMap<String, Integer>(); m.put("k" + r, v);'
        ' v += m.get("k" + r) + (m.containsKey("x") ? 1 : 2);',
        'int[] a = { v, r, -v, 7, v ^ r }; java.util.Arrays.sort(a); v = a[0] * 3 + a[4] + java.util.Arrays.hashCode(a);',
        'v += Integer.bitCount(v) + Long.numberOfTrailingZeros((long) v << 7) + Integer.toHexString(v).length()'
        ' + Integer.reverse(v) + Integer.highestOneBit(r);',
        'v += Math.floorMod(v, 7) + Math.floorMod(-r, 5) + Long.toString((long) v * r).hashCode();',
        'java.util.StringTokenizer st = new java.util.StringTokenizer("a b  c " + r); v += st.countTokens();',
        'java.util.Stack<Integer> s = new java.util.Stack<Integer>(); s.push(v); s.push(r); v += s.pop() - s.peek();',
        'StringBuilder sb = new StringBuilder(); sb.append(v).append(\'x\').append((long) r << 33); v += sb.toString().hashCode();',
        'v += Character.isDigit((char) (48 + (r & 15))) ? 3 : 4; v += Character.toUpperCase((char) (97 + (r & 7)));',
        'v += Long.signum((long) v - r) + Integer.compare(v, r) + Long.bitCount(~(long) v);',
    ]

    def k_clinit(self, name):
        r = self.rng
        cls = 'CI' + name
        self.w('    static class %s {' % cls)
        self.w('        static final int[] T = new int[8];')
        self.w('        static int base;')
        self.w('        static double dv;')
        self.w('        static {')
        self.w('            for (int i = 0; i < 8; i++) T[i] = i * %d + %d;' % (r.randint(2, 99), r.randint(0, 9)))
        self.w('            base = T[3] ^ %d;' % r.randint(0, 999))
        self.w('            dv = %s;' % self.pick(['1.5', '0.0', '-0.0', 'Double.NaN', '2.0']))
        self.w('        }')
        self.w('        static int get(int i) { return T[i & 7] + base; }')
        self.w('        static boolean isNaN(double v) { return v != v; }')
        self.w('        static boolean isNaN(float v) { return v != v; }')
        self.w('    }')
        self.w('    static float %s_f;' % name)
        uses = r.sample(self.LIBRARY_USES, r.randint(2, 5))
        first = r.choice([0, 0, 1, 30, 60, 2000, 2100])
        self.w('    static void %s(int r) {' % name)
        self.w('        int v = r * %d;' % r.randint(3, 99))
        self.w('        if (r >= %d) {' % first)
        opts = ['v += %s.get(r);' % cls, '%s_f = (float) %s.dv; mixZ(%s.isNaN(%s_f));' % (name, cls, cls, name),
                'mixZ(%s.isNaN(%s.dv));' % (cls, cls)]
        parts = uses + r.sample(opts, r.randint(1, 3))
        r.shuffle(parts)
        for p in parts:
            self.w('            { %s }' % p)
        self.w('        }')
        self.w('        mix(v);')
        self.w('    }')
        return 60

    def k_multiarr(self, name):
        r = self.rng
        et = self.pick(['int', 'long', 'short', 'char', 'byte', 'double'])
        cast = '' if et in ('int', 'long', 'double') else '(%s) ' % et
        mixer = 'mixD' if et == 'double' else 'mix'
        self.w('    static void %s(int r) {' % name)
        self.w('        int n = %d + (r & 3), m = %d + (r %% 3);' % (r.randint(1, 3), r.randint(1, 4)))
        self.w('        %s[][] a = new %s[n][m];' % (et, et))
        self.w('        for (int i = 0; i < n; i++)')
        self.w('            for (int j = 0; j < a[i].length; j++) a[i][j] = %s(i * m + j ^ r);' % cast)
        ops = [
            '%s[] row = a[0]; a[0] = a[n - 1]; a[n - 1] = row; a[0][0] += %s7;' % (et, cast),
            '%s[][] b = new %s[n][]; for (int i = 0; i < n; i++) { b[i] = new %s[i + 1]; for (int j = 0; j <= i; j++) b[i][j] = a[i][j %% m]; }'
            ' for (int i = 0; i < n; i++) %s(b[i][i] + b[i].length);' % (et, et, et, mixer),
            '%s[][][] c = new %s[2][n][2]; for (int i = 0; i < n; i++) { c[i & 1][i][r & 1] += a[i][0]; c[1][i][0] = a[i][m - 1]; }'
            ' for (int i = 0; i < n; i++) %s(c[0][i][0] - c[1][i][1] + c[1][i][0]);' % (et, et, mixer),
            '%s[][] cl = a.clone(); cl[0][m - 1] = %s(cl[0][m - 1] * 3); mixZ(cl[0] == a[0]); mix(cl.length);' % (et, cast),
            'try { a[n][0] = %s1; } catch (ArrayIndexOutOfBoundsException e) { mix(-2); }' % cast,
            'try { a[r & 3][m] = %s1; } catch (ArrayIndexOutOfBoundsException e) { mix(-3); }' % cast,
            'for (int i = 1; i < n; i++) for (int j = 0; j < m; j++) a[i][j] += a[i - 1][(j + 1) % m];',
            'Object[][] o = new String[2][2]; try { o[r & 1][0] = Integer.valueOf(r); } catch (ArrayStoreException e) { mix(-4); }'
            ' o[1][1] = "s"; mix(o[1][1].hashCode());',
            'boolean[][] z = new boolean[n][2]; z[r % n][1] = true; for (int i = 0; i < n; i++) mixZ(z[i][1] ^ z[i][0]);',
            'long[][] g = new long[3][]; g[r % 3] = new long[] { (long) r << 40, -1L }; for (int i = 0; i < 3; i++) mix(g[i] == null ? 1 : (int) (g[i][0] >>> 35));',
            'try { int[][] neg = new int[2][%d - (r & 3)]; mix(neg[1].length); } catch (NegativeArraySizeException e) { mix(-5); }' % r.randint(0, 3),
            'int[][][] t = new int[2][3][]; t[1][2] = new int[] { r, n }; mix(t[1][2][1] + t[0].length + (t[0][0] == null ? 9 : 8));',
        ]
        for op in r.sample(ops, r.randint(3, 7)):
            self.w('        { %s }' % op)
        self.w('        for (int i = 0; i < n; i++)')
        self.w('            for (int j = 0; j < m; j++) %s(a[i][j]);' % mixer)
        self.w('    }')
        return 80

    def k_convert(self, name):
        r = self.rng
        ds = r.sample(EDGE_DOUBLES, r.randint(6, 12))
        fs = r.sample(EDGE_FLOATS, r.randint(5, 10))
        ls = r.sample(EDGE_LONGS, r.randint(5, 10))
        is_ = r.sample(EDGE_INTS, r.randint(4, 8))
        ss = r.sample(STRICT_DOUBLES, r.randint(4, 8))
        for suffix, t, vals in (('D', 'double', ds), ('F', 'float', fs), ('L', 'long', ls), ('I', 'int', is_),
                                ('S', 'double', ss)):
            self.w('    static final %s[] %s_%s = { %s };' % (t, name, suffix, ', '.join(vals)))
        self.w('    static final float[] %s_fs = new float[2];' % name)
        self.w('    static long %s_toL(double v) { return (long) v; }' % name)
        self.w('    static int %s_toI(float v) { return (int) v; }' % name)
        self.w('    static double %s_fromL(long v) { return v; }' % name)
        self.w('    static strictfp double %s_smul(double a, double b) { return a * b; }' % name)
        self.w('    static strictfp double %s_sdiv(double a, double b) { return a / b; }' % name)
        self.w('    static strictfp float %s_fmul(float a, float b) { return a * b; }' % name)
        ops = ['mix((int) d);', 'mix((long) d);', 'mix(%s_toL(d));' % name, 'mix((int) f);', 'mix((long) f);',
               'mix(%s_toI(f));' % name, 'mixD((double) l);', 'mixD(%s_fromL(l));' % name,
               '%s_fs[0] = (float) l; mixF(%s_fs[0]);' % (name, name), '%s_fs[1] = (float) d; mixF(%s_fs[1]);' % (name, name),
               'mixF((float) i);', 'mixD((double) f);', 'mixD(i);', 'mix((short) i); mix((char) l); mix((byte) d);',
               'mix(l / (i | 1)); mix(l % (i | 1));', 'mix(i / (int) (l | 1)); mix(i % (int) (l | 1));',
               'mix(l / -1L); mix(i / -1); mix(l % -1L); mix(i % -1);',
               'mix(l >> i); mix(l << (i & 127)); mix(l >>> 63); mix(i << l); mix(i >>> (int) l);',
               'mix(l * l); mix((long) i * i); mix(i * i); mix(l * i);', 'mix(Math.abs(l)); mix(-l); mix(Math.abs(i)); mix(-i);',
               'mix((int) (l >>> 32)); mix((int) l); mix((long) (int) l);', 'mixZ(d < l); mixZ(f == i); mixZ(l == (long) d);',
               'mixZ((double) l == d); mixZ((float) l <= f); mixZ(l < i);', 'mix(Math.round(d)); mix(Math.round(f));',
               'mix(Long.compare(l, i)); mix(Double.compare(d, f)); mix(Float.compare(f, -f));',
               'mixD(Math.floor(d)); mixD(Math.ceil(d)); mixD(Math.rint(d)); mixD(Math.abs(d));',
               'mixD(Math.min(d, f)); mixD(Math.max(d, -0.0)); mixF(Math.min(f, 0.0f));',
               'mixD(%s_smul(d, s)); mixD(%s_sdiv(s, d)); mixD(%s_smul(s, s));' % (name, name, name),
               'mixF(%s_fmul(f, (float) i)); mixF(%s_fmul(f, f));' % (name, name),
               'mix((long) (float) l); mix((long) (double) l); mix((int) (float) i);',
               'mix(Float.floatToIntBits(f)); mix(Double.doubleToLongBits(d)); mixD(Double.longBitsToDouble(l));']
        self.w('    static void %s(int r) {' % name)
        self.w('        double d = %s_D[r %% %s_D.length]; float f = %s_F[(r + 1) %% %s_F.length];' % (name, name, name, name))
        self.w('        long l = %s_L[(r * 3) %% %s_L.length]; int i = %s_I[(r + 2) %% %s_I.length];' % (name, name, name, name))
        self.w('        double s = %s_S[r %% %s_S.length];' % (name, name))
        for op in r.sample(ops, r.randint(6, 14)):
            self.w('        ' + op)
        self.w('    }')
        return 50

    def k_excloop(self, name):
        r = self.rng
        self.w('    static final E %s_X = new E(%d);' % (name, r.randint(100, 199)))
        self.w('    static int %s_k;' % name)
        self.w('    static void %s_throw(int k) { if (k %% %d == %d) throw %s_X; if (k %% %d == 1) throw new E(k & 63); %s_k++; }'
               % (name, r.randint(2, 5), r.randint(0, 1), name, r.randint(3, 7), name))
        n = r.randint(3, 12)
        kind = self.pick(['for', 'do'])
        self.w('    static void %s(int r) {' % name)
        self.w('        int same = 0, other = 0, fin = 0;')
        if kind == 'for':
            self.w('        for (int k = r & 3; k < %d; k++) {' % n)
        else:
            self.w('        int k = r & 3;')
            self.w('        do {')
        self.w('            try {')
        self.w('                try {')
        self.w('                    %s_throw(k);' % name)
        self.w('                } finally {')
        self.w('                    fin++;')
        self.w('                }')
        self.w('            } catch (E e) {')
        self.w('                if (e == %s_X) same++; else other += e.code;' % name)
        self.w('            }')
        if kind == 'for':
            self.w('        }')
        else:
            self.w('        } while (++k < %d);' % n)
        self.w('        mix(same); mix(other); mix(fin);')
        self.w('    }')
        return 15 * n

    def k_hotloop(self, name):
        """Called once: a loop long enough for the transfer at the default
        threshold, an int block then a double block sharing a slot."""
        r = self.rng
        n1 = r.randint(2100, 5000)
        n2 = r.randint(2100, 4000)
        self.w('    static boolean %s_on;' % name)
        self.w('    static float %s_f = %s;' % (name, self.pick(['Float.NaN', '0.0f', '1.5f', '-0.0f'])))
        self.w('    static boolean %s_nan(float v) { return v != v; }' % name)
        self.w('    static void %s(int r) {' % name)
        self.w('        long acc = r;')
        self.w('        {')
        self.w('            int a = r * %d;' % r.randint(3, 99))
        self.w('            for (int k = 0; k < %d; k++) {' % n1)
        self.w('                a = a * %d + (k ^ (a >>> %d));' % (r.choice([31, 69069, 1103515245]), r.randint(3, 17)))
        pieces = []
        if r.random() < 0.6:
            pieces.append('if (%s_on & false) { %s_on = true; } else { int j = 0; do { try { acc += j; } finally { acc ^= k; } } while (++j < %d); }'
                          % (name, name, r.randint(2, 4)))
        if r.random() < 0.5:
            pieces.append('if (%s_nan(%s_f) %s (k > %d)) acc++;' % (name, name, self.pick(['&', '|', '^']), r.randint(0, n1)))
        if r.random() < 0.5:
            sw = []
            self.const_switch('a', sw)
            pieces.append(' '.join(sw))
        if r.random() < 0.4:
            pieces.append('boolean z = (k & 1) == 0; z ^= %s_on; if (z | false) acc -= 3;' % name)
        for p in pieces:
            self.w('                ' + p)
        self.w('            }')
        self.w('            mix(a);')
        self.w('        }')
        self.w('        {')
        self.w('            double d = %s, e = 0.0;' % self.pick(['0.5', '1.25', '-0.75']))
        self.w('            for (int k = 0; k < %d; k++) {' % n2)
        self.w('                e = e * 0.5 + (k & 7) * d;')
        self.w('                if (e != e) acc++;')
        self.w('                if (%s_nan((float) e)) acc += 2;' % name)
        self.w('            }')
        self.w('            mixD(e); mixD(d);')
        self.w('        }')
        self.w('        mix(acc);')
        self.w('    }')
        return n1 * 4 + n2 * 3

    # Math.*Exact calls outside the handlers never overflow (a throw there
    # would end the loop before it runs long) ...
    EXACT_SAFE = ['Math.multiplyExact(486520701L, -1400314414L)', 'Math.addExact(-403930009L, 61117294L)',
                  'Math.subtractExact(1949920304L, -197440874L)', 'Math.multiplyExact(-9L, 1234567890123L)',
                  'Math.addExact(0x7fffffffL, 0x7fffffffL)', 'Math.negateExact(-4294967297L)',
                  'Math.incrementExact(0x7ffffffffffffffeL)']
    # ... inside them an overflow raises ArithmeticException, some time in
    # the loop or at once.
    EXACT_RAISE = ['count = Math.multiplyExact(count + 1, %d);', 'count = Math.addExact(count, 0x7fffff81);',
                   'count = Math.subtractExact(count, Integer.MIN_VALUE + %d);', 'count = Math.incrementExact(count) * 3;',
                   'bits += Math.multiplyExact(bits, 1234567890123L);', 'count += Math.toIntExact(bits);',
                   'bits = Math.negateExact(bits - Long.MIN_VALUE);']
    CATCHES = ['IllegalStateException', 'IllegalArgumentException', 'ArithmeticException',
               'ArrayIndexOutOfBoundsException']

    def k_finloop(self, name):
        """A method called a few times whose loop body holds try/catch/finally
        with loops of its own in the finally (they make the method hot, so the
        loop continues in compiled code through the transfer, often from a
        back branch inside the finally), nested try/finally around the loop,
        and after it calls of small virtual methods of inner classes on
        fields, one reading a double field of the outer object.  Returns the
        back branches one call takes at most (loops not entered aside)."""
        r = self.rng
        cls = 'F' + name
        n = r.randint(8, 26)
        width = r.randint(4, 9)
        conds = ['on', '(on ? on : true)', '((on ? on : true) ? true : false)', '(bits < 0L)',
                 '(count > %d)' % r.randint(-5, 40), '(!on)', '((this instanceof %s) & on)' % cls,
                 '(f < %d.0f)' % r.randint(-30, 5), '(level != level)', '(on ^ (count < 0))']

        def loops(depth, budget, pad, inner):
            """A nest of depth loops in the forms javac compiles apart, their
            trips multiplying to at most budget; answers (lines, trips).  @ in
            the innermost lines stands for its counter."""
            v = self.fresh('i')
            kind = self.pick(['while', 'for', 'do', 'down'] if n <= budget else ['while', 'for', 'do'])
            trips = n if kind == 'down' else r.randint(min(5, budget), max(min(22, budget), 1))
            out = {'while': [pad + 'int %s = -1;' % v, pad + 'while (++%s < %d) {' % (v, trips)],
                   'for': [pad + 'for (int %s = 0; %s < %d; %s++) {' % (v, v, trips, v)],
                   'down': [pad + 'for (int %s = grid.length - 1; %s >= 0; %s--) {' % (v, v, v)],
                   'do': [pad + 'int %s = 0;' % v, pad + 'do {']}[kind]
            total = trips
            if depth > 1 and budget // trips >= 2:
                lines, t = loops(depth - 1, budget // trips, pad + '    ', inner)
                out += lines
                total = trips * (t + 1)
            else:
                out += [pad + '    ' + x.replace('@', v) for x in inner]
            out.append(pad + ('} while (++%s < %d);' % (v, trips) if kind == 'do' else '}'))
            return out, total

        def line(text, *ranges):
            return text % tuple(r.randint(a, b) for a, b in ranges[:text.count('%d')])

        self.w('    static class %s {' % cls)
        self.w('        interface Tag {')
        self.w('        }')
        self.w('        class Base {')
        self.w('            int share() {')
        self.w('                ' + self.pick([line('return %d / count;', (-999999999, 999999999)),
                                               line('return count >>> %d;', (1, 31)),
                                               line('return (int) bits ^ %d;', (0, 9999)),
                                               line('return count + grid[%d][%d];', (0, n - 1), (0, width - 1))]))
        self.w('            }')
        self.w('        }')
        self.w('        class Probe extends Base implements Tag {')
        if self.chance(0.6):
            self.w('            int share() {')
            self.w('                return super.share() + (on ? %d : Integer.sum(count, Math.subtractExact(Math.floorDiv(count, %d), grid[0][%d])));'
                   % (r.randint(-999999999, 999999999), r.randint(-999999999, -2), r.randint(0, width - 1)))
            self.w('            }')
        self.w('            int test() {')
        self.w('                ' + self.pick([line('return Double.isNaN(--level) ? %d : %d;', (-99999, 99999), (-99999, 99999)),
                                               line('return (level -= 1.0) < %d.0 ? %d : 3;', (-30, 5), (-99999, 99999)),
                                               line('return level != level ? %d : (int) level + %d;', (-99999, 99999), (0, 99)),
                                               line('return Double.isNaN(level++) ? %d : %d;', (-99999, 99999), (-99999, 99999))]))
        self.w('            }')
        self.w('            long peek() {')
        self.w('                return %s;' % self.pick(['bits >>> %d' % r.randint(1, 63), 'bits ^ (long) level', '(long) f + bits']))
        self.w('            }')
        self.w('        }')
        self.w('        Base base = new %s();' % self.pick(['Probe', 'Probe', 'Base']))
        self.w('        Probe probe = new Probe();')
        self.w('        boolean on = %s;' % self.pick(['false', 'true']))
        self.w('        int count = %d;' % self.pick([0, 0, 1, r.randint(-99, 99)]))
        self.w('        long bits = %s;' % self.pick(['0L', '-1L', '%dL' % r.randint(-1 << 40, 1 << 40)]))
        self.w('        float f = %s;' % self.pick(['0.0f', '1.5f', '-2.25f', '7.0f']))
        self.w('        double level = %s;' % self.pick(['0.0', 'Double.NaN', '3.0', '-0.5']))
        self.w('        int[][] grid = new int[%d][%d];' % (n, width))
        self.w('        long run(int r) {')

        body = []
        w = body.append
        wraps = r.choices([0, 1, 2], [0.3, 0.4, 0.3])[0]
        pad = '            '
        for _ in range(wraps):
            w(pad + 'try {')
            pad += '    '
        pre = ['bits -= (- (Long.min((~ (%s)), (%s))));' % (self.pick(self.EXACT_SAFE), self.pick(self.EXACT_SAFE)),
               'on |= (this instanceof %s);' % cls, line('on = (r & 1) == %d;', (0, 1)),
               line('count += r * %d;', (1, 9)), 'level = (double) count;']
        for s in r.sample(pre, r.randint(0, 2)):
            w(pad + s)
        form = self.pick(['for', 'for', 'while', 'do'])
        body += {'for': [pad + 'for (int i0 = 0; i0 < grid.length; i0++) {'],
                 'while': [pad + 'int i0 = -1;', pad + 'while (++i0 < grid.length) {'],
                 'do': [pad + 'int i0 = 0;', pad + 'do {']}[form]
        lp = pad + '    '
        head = ['bits >>>= (%s ? bits : %s);' % (self.pick(conds), self.pick(self.EXACT_SAFE)),
                'bits <<= (%s ? (long) f : %s);' % (self.pick(conds), self.pick(self.EXACT_SAFE)),
                'count += (%s ? i0 : (int) (%s >>> %d));' % (self.pick(conds), self.pick(self.EXACT_SAFE), r.randint(33, 40)),
                line('bits ^= (bits << (i0 & 63)) | %dL;', (0, 999)),
                line('on ^= (bits >>> %d) == 0L;', (1, 63)),
                'level += (%s ? 0.5 : -0.25);' % self.pick(conds)]
        for s in r.sample(head, r.randint(1, 3)):
            w(lp + s)
        branches = n
        if self.chance(0.4):
            lines, t = loops(1, 22, lp + '    ', [self.pick(['f += 0.5f;', 'f -= 1.0f;', 'count++;', 'bits += @;'])])
            body += [lp + '{'] + lines + [lp + '}']
            branches += n * t
        # the try, its handlers and the finally
        w(lp + 'try {')
        tries = ['bits >>>= (long) f;', 'bits >>>= Math.min((long) (+ f), Long.MAX_VALUE);',
                 line(self.pick(self.EXACT_RAISE), (2, 99)),
                 line('grid[i0][(count & 7) + %d] += i0;', (0, 3)),
                 line('if (count == %d) throw new IllegalStateException();', (-3, 30)),
                 line('if (i0 == %d) count += Integer.parseInt(on ? "x" : "12");', (0, n)),
                 line('count += %d / (i0 - %d);', (1, 999), (0, n + 3))]
        for s in r.sample(tries, r.randint(1, 3)):
            w(lp + '    ' + s)
        handlers = r.sample(self.CATCHES, r.randint(1, 4)) + (['RuntimeException'] if self.chance(0.2) else [])
        hp = lp + '    '
        for k, exc in enumerate(handlers):
            w(lp + '} catch (%s e%d) {' % (exc, k))
            what = r.random()
            if what < 0.3:
                w(hp + 'if (%s) {' % self.pick(conds))
                inner = ['{', '    int @x = @;', '}'] if self.chance(0.5) else ['count--;']
                lines, t = loops(r.randint(1, 2), 120, hp + '    ', inner)
                body += lines
                w(hp + '}')
            elif what < 0.5:
                body += [hp + 'switch (i0) {', hp + '    default: {',
                         hp + '        level = ((double) (int) Integer.valueOf(count));', hp + '    }', hp + '}']
            elif what < 0.7:
                w(line(hp + 'count += %d;', (1, 9)))
            elif what < 0.85:
                w(hp + 'bits ^= e%d instanceof RuntimeException ? %dL : 0L;' % (k, r.randint(1, 99)))
            # else an empty handler
        w(lp + '} finally {')
        fp = lp + '    '
        first = self.pick(['float old = (f--);', 'f--;', 'float old = f; f -= 1.0f;', 'count ^= i0;'])
        w(fp + first)
        if 'old' in first and self.chance(0.5):
            w(line(fp + 'if (old < %d.0f) count++;', (-20, 5)))
        depth = r.choices([1, 2, 3], [0.45, 0.4, 0.15])[0]
        inner = self.pick([[], [], ['grid[i0][@ %% %d] += @;' % width], ['count += @;'], ['bits += @;']])
        guarded = self.chance(0.85)
        lines, t = loops(depth, 15000 // n, fp + ('    ' if guarded else ''), inner)
        branches += n * t
        if guarded:
            w(fp + 'if (%s) {' % self.pick(conds))
            body += lines
            w(fp + '} else {')
            w(fp + '    for (int i1 = grid.length - 1; i1 >= 0; i1--) {')
            w(fp + '        ' + self.pick(['count *= (count / (base.share()));', 'count += base.share();']))
            w(fp + '    }')
            w(fp + '}')
        else:
            body += lines
        w(lp + '}')
        w(pad + ('} while (++i0 < grid.length);' if form == 'do' else '}'))
        finals = ['on ^= (on);', 'count &= (count & count);', line('bits |= 1L << %d;', (0, 63)), 'level -= 2.0;']
        after = ['count += base.share();', 'bits ^= probe.peek();', 'level += probe.test();', 'count -= probe.share();',
                 'if (base instanceof Tag) count += probe.test();']
        for _ in range(wraps):
            if self.chance(0.4):
                w(pad + self.pick(after))
            pad = pad[:-4]
            body += [pad + '} finally {', pad + '    ' + self.pick(finals), pad + '}']
        for s in r.sample(after, r.randint(0, 2)):
            w(pad + s)
        w(pad + 'return %s;' % self.pick(['(probe.test())', 'probe.test() + bits', 'probe.test() ^ probe.peek()',
                                          '(long) probe.test() * count']))
        self.members += body
        self.w('        }')
        self.w('    }')
        self.w('    static void %s(int r) {' % name)
        self.w('        %s t = new %s();' % (cls, cls))
        self.w('        long v = %dL;' % r.randint(0, 1 << 30))
        self.w('        try {')
        self.w('            v = t.run(r);')
        self.w('        } catch (RuntimeException e) {')
        self.w('            mix(e.getClass().getName().hashCode());')
        self.w('        }')
        self.w('        mix(v); mix(t.count); mix(t.bits); mixF(t.f); mixD(t.level); mixZ(t.on);')
        self.w('    }')
        return branches

    def program(self):
        r = self.rng
        names = [f for f, _ in self.FAMILIES]
        weights = [wt for _, wt in self.FAMILIES]
        count = r.randint(7, 11)
        fams = r.choices(names, weights, k=count) + ['hotloop']
        r.shuffle(fams)
        steps = []
        for i, fam in enumerate(fams):
            name = 'k%d_%s' % (i, fam)
            self.w('    // %s' % fam)
            cost = getattr(self, 'k_' + fam)(name)
            self.w('')
            reps = 1 if fam == 'hotloop' else self.reps(cost)
            steps.append((name, reps, None))
        # The loop with try/catch/finally entered by the transfer (finloop)
        # closes every program, drawn from a generator of its own: the
        # kernels before it stay what they were for each seed.
        r, self.rng = self.rng, random.Random('finloop %d' % self.seed)
        name = 'k%d_finloop' % len(fams)
        self.w('    // finloop')
        branches = self.k_finloop(name)
        self.w('')
        # once, a few times, or often enough to pass the default threshold
        reps = self.pick([1, 1, 2, 3, min(40, 2100 // branches + 2)])
        steps.append((name, reps, self.rng.randint(0, 1 << 30)))
        self.rng = r
        out = []
        w = out.append
        w('// Generated by tests/tools/gen_random_java.py %d (kernels): do not edit.' % self.seed)
        w('public class R%d {' % self.seed)
        w('    static long cs;')
        w('    static void mix(int v) { cs = cs * 31 + v; }')
        w('    static void mix(long v) { cs = cs * 31 + (v ^ (v >>> 29)); }')
        w('    static void mixZ(boolean v) { cs = cs * 31 + (v ? 1231 : 1237); }')
        w('    static void mixF(float v) { mix(Float.floatToIntBits(v)); }')
        w('    static void mixD(double v) { mix(Double.doubleToLongBits(v)); }')
        w('    static class E extends RuntimeException {')
        w('        final int code;')
        w('        E(int code) { super("E" + code); this.code = code; }')
        w('    }')
        w('')
        out += self.decls + self.members
        w('    public static void main(String[] args) {')
        for name, reps, start in steps:
            w('        cs = %dL;' % (r.randint(0, 1 << 30) if start is None else start))
            w('        try {')
            w('            for (int r = 0; r < %d; r++) %s(r);' % (reps, name))
            w('        } catch (RuntimeException e) {')
            w('            mix(e.getClass().getName().hashCode());')
            w('        }')
            w('        System.out.println("%s " + cs);' % name)
        w('    }')
        w('}')
        return '\n'.join(out) + '\n'



def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write('usage: gen_random_java.py SEED [OUTDIR]\n')
        return 2
    seed = int(argv[1])
    outdir = argv[2] if len(argv) == 3 else '.'
    with open(os.path.join(outdir, 'R%d.java' % seed), 'w') as f:
        f.write(Gen(seed).program())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
