#!/usr/bin/env python3
"""Writes a large, valid module for timing the compiler.

    genmod.py --lines N --idents K [--seed S] OUT.mod

The module holds about N lines and K distinct module-level identifiers:
SFR registers (with and without "= name"), constants, array and record
types, variables of every kind, frame procedures (PROCEDURE) with
parameters, locals, local arrays and a nested small procedure, small
procedures (PROCEDURE*) within their 16 bytes, interrupt procedures
(PROCEDURE ISR [n], each vector 16..71 at most once) and a main body.
The bodies mix assignments, array and record accesses, all operators,
IF/ELSIF/ELSE, WHILE, REPEAT, FOR, calls with value and VAR parameters,
Write/WriteLn, Read, Sleep and VERBATIM blocks.

The identifier count decides how many declarations and procedures there
are; the line count only decides how long the bodies are. So at a fixed K
a longer module is the same module with longer procedures, and at a fixed
N more identifiers mean more declarations and shorter bodies.

Compile the module with the RAM range the variables need:
    rukc -rs$40000 -re$4FFFE OUT
The module compiles without any message.
"""

import argparse
import os
import random
import sys

# Words of module RAM the generated variables may take (the range given to
# the compiler spans 64 KB; the rest is stack and the output digit buffer).
RAM_BUDGET = 44000
SFR_REGS = ["P2", "DP2", "P3", "DP3", "ODP2", "T3", "T3CON", "T2", "CC1",
            "ADDAT", "S0RBUF", "PSW"]
RELS = ["=", "#", "<", "<=", ">", ">="]
INT_OPS = ["+", "-", "*", "DIV", "MOD", "ANDB", "ORB", "XORB"]


class Ctx:
    """What a body can name: its own locals and the module's objects."""

    def __init__(self, kind, ints, bools, arrays, recs, for_vars, procs,
                 nested=None):
        self.kind = kind          # "main", "frame", "small", "isr", "nested"
        self.ints = ints          # assignable INTEGER designators
        self.bools = bools        # BOOLEAN variables
        self.arrays = arrays      # (name, len) of INTEGER arrays
        self.recs = recs          # record variables (fields x, y, f, t[4])
        self.for_vars = for_vars  # plain INTEGER variables for FOR
        self.procs = procs        # callable procedures: (name, nval, nvar)
        self.nested = nested      # a nested procedure of this one, if any


class Gen:
    def __init__(self, lines, idents, seed):
        self.r = random.Random(seed)
        self.target = lines
        self.k = idents
        self.out = []
        self.plan()

    # -- planning ---------------------------------------------------------
    def plan(self):
        k = self.k
        self.n_isr = min(56, k // 25)
        self.n_sfr = max(2, k // 50)
        self.n_types = max(2, k // 50)
        self.n_frame = max(2, k * 6 // 100)
        self.n_small = max(2, k * 4 // 100)
        rest = k - (self.n_isr + self.n_sfr + self.n_types + self.n_frame
                    + self.n_small)
        self.n_const = max(4, rest // 3)
        rest -= self.n_const
        # Variables: scalars, arrays and records, within the RAM budget;
        # what does not fit becomes constants.
        n_arr = max(2, rest // 20)
        n_rec = max(2, rest // 20)
        n_scalar = rest - n_arr - n_rec
        words = n_arr * 16 + n_rec * 7 + n_scalar
        if words > RAM_BUDGET // 2:
            n_arr = min(n_arr, 400)
            n_rec = min(n_rec, 400)
            n_scalar = RAM_BUDGET // 2 - n_arr * 16 - n_rec * 7
            self.n_const += rest - n_arr - n_rec - n_scalar
        self.n_arr, self.n_rec = n_arr, n_rec
        self.n_bool = max(2, n_scalar // 5)
        self.n_int = n_scalar - self.n_bool

    # -- expressions ------------------------------------------------------
    def num(self):
        return str(self.r.randint(0, 200))

    def const(self):
        return "c%d" % self.r.randrange(self.n_const)

    def operand(self, c, const_ok=True):
        """An INTEGER operand; a constant only when const_ok."""
        r = self.r.random()
        if const_ok and r < 0.25:
            return self.num() if r < 0.12 else self.const()
        if c.arrays and r < 0.35:
            name, n = self.r.choice(c.arrays)
            return "%s[%s]" % (name, self.index(c, n))
        if c.recs and r < 0.42:
            rec = self.r.choice(c.recs)
            if self.r.random() < 0.5:
                return "%s.t[%d]" % (rec, self.r.randrange(4))
            return "%s.%s" % (rec, self.r.choice(["x", "y"]))
        return self.r.choice(c.ints)

    def index(self, c, n):
        if self.r.random() < 0.5 or not c.for_vars:
            return str(self.r.randrange(n))
        return self.r.choice(c.for_vars)

    def expr(self, c, depth=1):
        """An INTEGER expression; every operator has a variable operand, so
        no constants fold (and nothing overflows)."""
        a = self.operand(c, const_ok=False)
        if depth == 0 or self.r.random() < 0.3:
            return a
        op = self.r.choice(INT_OPS)
        if op in ("DIV", "MOD"):
            b = str(self.r.randint(1, 99))
        elif depth > 1 and self.r.random() < 0.3:
            b = "(" + self.expr(c, depth - 1) + ")"
        else:
            b = self.operand(c)
        return "%s %s %s" % (a, op, b)

    def cond(self, c):
        r = self.r.random()
        if r < 0.15 and c.bools:
            return self.r.choice(c.bools)
        if r < 0.3:
            return "(%s) & (%s)" % (self.rel(c), self.rel(c))
        if r < 0.4:
            return "(%s) OR (%s)" % (self.rel(c), self.rel(c))
        return self.rel(c)

    def rel(self, c):
        return "%s %s %s" % (self.operand(c, False), self.r.choice(RELS),
                             self.operand(c))

    # -- statements -------------------------------------------------------
    def simple(self, c, ind):
        """One statement on one line."""
        k = c.kind
        r = self.r.random()
        if r < 0.40:
            rhs = self.expr(c, 2)
            if rhs in ("z", "n"):
                # A small procedure's VAR parameter alone on the right keeps
                # its register counted (the compiler reports it at the end).
                rhs += " + 1"
            return ind + "%s := %s" % (self.r.choice(c.ints), rhs)
        if r < 0.50 and c.arrays:
            name, n = self.r.choice(c.arrays)
            return ind + "%s[%s] := %s" % (name, self.index(c, n),
                                          self.expr(c))
        if r < 0.56 and c.recs:
            rec = self.r.choice(c.recs)
            if self.r.random() < 0.5:
                return ind + "%s.t[%s] := %s" % (rec, self.index(c, 4),
                                                self.expr(c))
            return ind + "%s.%s := %s" % (rec, self.r.choice("xy"),
                                         self.expr(c))
        if r < 0.64 and c.bools:
            b = self.r.choice(c.bools)
            w = self.r.random()
            if w < 0.4:
                return ind + "%s := %s" % (b, self.r.choice(c.bools))
            return ind + "%s := %s" % (b, "TRUE" if w < 0.7 else "FALSE")
        if r < 0.78 and k not in ("isr", "nested") and c.procs:
            name, nval, nvar = self.r.choice(c.procs)
            # A VAR parameter of the caller is no value argument by itself.
            args = [self.expr(c, 1) for _ in range(nval)]
            args = [a + " + 1" if a in ("z", "n") else a for a in args]
            args += [self.r.choice(c.for_vars) for _ in range(nvar)]
            return ind + "%s(%s)" % (name, ", ".join(args))
        if r < 0.82 and c.nested:
            a = self.expr(c, 1)
            return ind + "%s(%s, %s)" % (c.nested, a + " + 1" if a == "z" else a,
                                        self.r.choice(c.for_vars))
        if r < 0.88 and k not in ("isr", "nested"):
            w = self.r.random()
            v = self.operand(c, False)
            if w < 0.3:
                return ind + 'Write("v=", %s)' % v
            if w < 0.6:
                return ind + "WriteLn(%s:h, %s)" % (v, self.operand(c, False))
            if w < 0.8:
                return ind + "Write(%s)" % v
            return ind + "WriteLn"
        if r < 0.93:
            s = "s%d" % self.r.randrange(self.n_sfr)
            if self.r.random() < 0.5:
                return ind + "%s := %s ANDB 255" % (s, self.operand(c, False))
            return ind + "%s := %s" % (self.r.choice(c.for_vars), s)
        if r < 0.95 and k in ("main", "frame"):
            return ind + "Read(%s)" % self.r.choice(c.for_vars)
        if r < 0.96 and k == "main":
            return ind + "Sleep"
        return ind + "%s := %s + 1" % ((self.r.choice(c.for_vars),) * 2)

    def block(self, c, budget, ind, depth):
        """Statements filling exactly `budget` lines."""
        out = []
        while budget > 0:
            r = self.r.random()
            if depth < 3 and budget >= 3 and r < 0.28:
                inner = self.r.randint(1, min(budget - 2, 8))
                lines = self.compound(c, inner, ind, depth)
            elif budget >= 3 and r < 0.29 and c.kind in ("main", "frame"):
                lines = [ind + "VERBATIM", "\tnop", "END_VERBATIM"]
            else:
                lines = [self.simple(c, ind)]
            out += lines
            budget -= len(lines)
        return out

    def compound(self, c, inner, ind, depth):
        """A compound statement: 2 lines around `inner` lines (IF with ELSE
        or ELSIF takes more when there is room)."""
        ii = ind + "  "
        r = self.r.random()
        body = lambda n: self.block(c, n, ii, depth + 1)
        if r < 0.35:
            head = [ind + "IF %s THEN" % self.cond(c)]
            if inner >= 3 and self.r.random() < 0.6:
                a = self.r.randint(1, inner - 2)
                b = inner - 1 - a
                mid = ind + ("ELSE" if self.r.random() < 0.5 else
                             "ELSIF %s THEN" % self.cond(c))
                return head + body(a) + [mid] + body(b) + [ind + "END"]
            return head + body(inner) + [ind + "END"]
        if r < 0.55:
            return ([ind + "WHILE %s DO" % self.cond(c)] + body(inner)
                    + [ind + "END"])
        if r < 0.72:
            return ([ind + "REPEAT"] + body(inner)
                    + [ind + "UNTIL %s;" % self.cond(c)])
        v = self.r.choice(c.for_vars)
        limit = self.num() if c.kind in ("small", "isr", "nested") \
            else self.expr(c, 1)
        sub = Ctx(c.kind, [x for x in c.ints if x != v], c.bools, c.arrays,
                  c.recs, [x for x in c.for_vars if x != v] or c.for_vars,
                  c.procs, c.nested)
        return ([ind + "FOR %s := %s TO %s DO" % (v, self.num(), limit)]
                + self.block(sub, inner, ii, depth + 1) + [ind + "END"])

    # -- declarations -----------------------------------------------------
    def emit_list(self, items, per_line, ind="  "):
        for i in range(0, len(items), per_line):
            self.out.append(ind + " ".join(items[i:i + per_line]))

    def declarations(self):
        o = self.out
        o.append("SFR")
        sfrs = []
        for i in range(self.n_sfr):
            if i % 3 == 0:
                sfrs.append("s%d = %s;" % (i, SFR_REGS[i % len(SFR_REGS)]))
            else:
                sfrs.append("s%d;" % i)
        self.emit_list(sfrs, 4)
        o.append("CONST")
        self.emit_list(["c%d = %d;" % (i, 1 + (i * 37) % 200)
                        for i in range(self.n_const)], 5)
        o.append("TYPE")
        self.n_rtypes = max(1, self.n_types // 2)
        self.n_atypes = self.n_types - self.n_rtypes
        for i in range(self.n_rtypes):
            o.append("  R%d = RECORD" % i)
            o.append("    x, y: INTEGER; f: BOOLEAN;")
            o.append("    t: ARRAY 4 OF INTEGER")
            o.append("  END;")
        self.emit_list(["A%d = ARRAY %d OF INTEGER;" % (i, 8 + i % 9)
                        for i in range(self.n_atypes)], 3)
        o.append("VAR")
        self.ints = ["g%d" % i for i in range(self.n_int)]
        self.bools = ["b%d" % i for i in range(self.n_bool)]
        self.emit_list(["%s," % v for v in self.ints[:-1]]
                       + ["%s: INTEGER;" % self.ints[-1]], 10)
        self.emit_list(["%s," % v for v in self.bools[:-1]]
                       + ["%s: BOOLEAN;" % self.bools[-1]], 10)
        self.arrays = []
        decl = []
        for i in range(self.n_arr):
            if i % 2 == 0:
                n = 8 + (i % self.n_atypes) % 9
                decl.append("a%d: A%d;" % (i, i % self.n_atypes))
            else:
                n = 16
                decl.append("a%d: ARRAY 16 OF INTEGER;" % i)
            self.arrays.append(("a%d" % i, n))
        self.emit_list(decl, 4)
        self.recs = ["r%d" % i for i in range(self.n_rec)]
        self.emit_list(["r%d: R%d;" % (i, i % self.n_rtypes)
                        for i in range(self.n_rec)], 5)

    def sample(self, seq, n):
        return self.r.sample(seq, min(n, len(seq)))

    def procedures(self, per_body):
        """Frame and small procedures interleaved, then the interrupt
        procedures; each body `per_body` lines."""
        o = self.out
        kinds = ["frame"] * self.n_frame + ["small"] * self.n_small
        self.r.shuffle(kinds)
        procs = []
        nf = ns = 0
        for kind in kinds:
            # Module objects that this procedure names: a sample, so that
            # the references spread over the whole module scope.
            g_ints = self.sample(self.ints, 12)
            g_bools = self.sample(self.bools, 3)
            callable_ = self.sample(procs, 6)
            if kind == "frame":
                name = "p%d" % nf
                nf += 1
                o.append("PROCEDURE %s(u, w: INTEGER; VAR z: INTEGER);" % name)
                o.append("  VAR i, j, k: INTEGER; f: BOOLEAN; "
                         "t: ARRAY 8 OF INTEGER;")
                nested = None
                if nf % 10 == 1 and per_body >= 3:
                    nested = "inner"
                    ic = Ctx("nested", ["m", "n", "o"] + g_ints[:4], g_bools,
                             [], [], ["m", "o"], [])
                    o.append("  PROCEDURE* inner(m: INTEGER; VAR n: INTEGER);")
                    o.append("    VAR o: INTEGER;")
                    o.append("  BEGIN")
                    o += self.block(ic, max(1, per_body // 4), "    ", 1)
                    o.append("  END inner;")
                c = Ctx("frame", ["u", "w", "z", "i", "j", "k"] + g_ints,
                        ["f"] + g_bools,
                        [("t", 8)] + self.sample(self.arrays, 3),
                        self.sample(self.recs, 2), ["i", "j", "k"],
                        callable_, nested)
                o.append("BEGIN")
                o += self.block(c, per_body, "  ", 0)
                o.append("END %s;" % name)
                procs.append((name, 2, 1))
            else:
                name = "q%d" % ns
                ns += 1
                o.append("PROCEDURE* %s(u: INTEGER; VAR z: INTEGER);" % name)
                o.append("  VAR i, j: INTEGER; f: BOOLEAN;")
                c = Ctx("small", ["u", "z", "i", "j"] + g_ints,
                        ["f"] + g_bools, [], [], ["i", "j"], callable_)
                o.append("BEGIN")
                o += self.block(c, per_body, "  ", 0)
                o.append("END %s;" % name)
                procs.append((name, 1, 1))
        for n in self.sample(list(range(16, 72)), self.n_isr):
            o.append("PROCEDURE ISR [%d];" % n)
            o.append("  VAR i, j: INTEGER; f: BOOLEAN;")
            c = Ctx("isr", ["i", "j"] + self.sample(self.ints, 8),
                    ["f"] + self.sample(self.bools, 2), [], [], ["i", "j"],
                    [])
            o.append("BEGIN")
            o += self.block(c, per_body, "  ", 0)
            o.append("END ISR;")
        return procs

    def module(self, name):
        o = self.out
        o.append("MODULE %s;" % name)
        o.append("(* generated by bench/genmod.py: %d lines, %d module-level "
                 "identifiers *)" % (self.target, self.k))
        self.declarations()
        n_bodies = self.n_frame + self.n_small + self.n_isr + 1
        # Lines outside the bodies: 4 per procedure (heading, VAR, BEGIN,
        # END), 5 per nested procedure, 3 at the end; the rest is bodies.
        fixed = len(self.out) + 4 * (n_bodies - 1) + 3
        nested = (self.n_frame + 9) // 10
        per_body = max(1, (self.target - fixed - 5 * nested) // (n_bodies + nested // 4))
        procs = self.procedures(per_body)
        main_lines = max(1, self.target - len(o) - 2)
        c = Ctx("main", self.sample(self.ints, 40), self.sample(self.bools, 8),
                self.sample(self.arrays, 6), self.sample(self.recs, 4),
                self.sample(self.ints, 6), self.sample(procs, 40))
        o.append("BEGIN")
        o += self.block(c, main_lines, "  ", 0)
        o.append("END %s." % name)
        return "\n".join(o) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--lines", type=int, default=10000)
    ap.add_argument("--idents", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("out", help="output file, e.g. Gen.mod")
    a = ap.parse_args()
    if a.idents < 100:
        sys.exit("genmod.py: --idents must be at least 100")
    name = os.path.basename(a.out).split(".")[0]
    text = Gen(a.lines, a.idents, a.seed).module(name)
    with open(a.out, "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
