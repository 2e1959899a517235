"""Generator of random valid rukc modules (seeded, reproducible).

generate(seed, mix) returns (module text, input bytes). The module uses the
whole dialect: module variables, frame, register and interrupt procedures,
value and VAR parameters fed from every kind of variable, nested calls and
bounded recursion, arrays, records, arrays of records and 2-D arrays, every
operator and relation, ~, & and OR, BOOLEAN variables, IF/ELSIF/ELSE, WHILE,
REPEAT, FOR (over module, frame, register variables and VAR parameters),
every Write form, Read, SFRs as operands and targets, constants that fold.

Every variable is given a value before it is read (module variables at the
start of the main body, locals at the start of their procedure), indexes
stay in range and loops are bounded, so the evaluator (lang.py) nearly
always finds the module's meaning defined; the campaign driver checks it
and draws again when it is not.

The feature mix is a dict of weights (MIX below); difftest.py --mix
overrides single entries, e.g. --mix isrs=0,alias=0.5.
"""

import random

from lang import shifted

MIX = {
    # statement kinds (relative weights)
    "assign": 10, "assign_bool": 3, "assign_rec": 1, "assign_sfr": 2, "if": 4, "while": 2,
    "repeat": 2, "for": 4, "call": 5, "write": 5, "read": 1, "trigger": 3,
    # module shape
    "frame_procs": 3,      # frame procedures (0..n)
    "reg_procs": 2,        # register procedures (0..n)
    "isrs": 1,             # interrupt procedures (0..n)
    "nested": 0.4,         # chance that a procedure holds a nested procedure
    "recursion": 0.5,      # chance that a frame procedure recurses
    "body": 4,             # statements per body (about)
    "depth": 2,            # nesting of compound statements
    "expr": 3,             # expression depth
    "alias": 0.1,          # chance of passing one variable to two VAR formals
    "sleep": 0.2,          # chance of Sleep as the main body's last statement
    "big_consts": 0.3,     # chance of a full-range literal
    "bool_param_cond": 1,  # BOOLEAN VAR parameters and constants alone as conditions
    "lx1": 0.3,            # chance that a module is compiled at -lx1 (its BOOLEAN expressions)
    "incdec": 2, "assert": 1, "case": 3,   # -lx1 statements (relative weights, as the kinds above)
    "functions": 0.5,      # chance that a procedure of an -lx1 module is a function procedure
    "fn_calls": 0.12,      # chance that an -lx1 operand is a function call
    "sets": 0.5,           # -lx1: SET variables, parameters and statements
    "chars": 0.5,          # -lx1: CHAR variables, parameters, results, ORD, CHR, CASE on CHARs
    "struct_params": 0.3,  # -lx1: chance that a procedure has a VAR parameter of type Row, Rec or Str
}

PLAIN_SFRS = ["T2", "T3", "T4", "T5", "T6", "T0REL", "T1REL", "CAPREL", "T0", "T1"]
ESFRS = ["ODP2", "ODP3", "ODP7", "ODP8"]
IC_REGS = [("T0IC", 32), ("T1IC", 33), ("T2IC", 34), ("T3IC", 35), ("T4IC", 36),
           ("T5IC", 37), ("T6IC", 38), ("CC0IC", 16), ("CC5IC", 21), ("CC15IC", 31)]
STRING_CHARS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                "     =:,.!?-+#$%&/<>[]{}@_'^|~;*()\\`")


class V:
    """A variable as the generator sees it."""

    def __init__(self, name, kind, owner, n=0, m=0, varparam=False, param=False):
        self.name = name
        self.kind = kind      # "int", "bool", "arr", "barr", "arr2", "rec", "arec", "str", "set",
                              # "char"
        self.owner = owner    # None: module; else the Proc
        self.n = n            # array length
        self.m = m            # inner length (arr2: Row length)
        self.varparam = varparam
        self.param = param


class P:
    """A procedure as the generator sees it."""

    def __init__(self, name, kind, parent):
        self.name = name
        self.kind = kind      # "frame", "reg", "isr"
        self.parent = parent
        self.params = []      # V
        self.locals = []      # V
        self.nested = []      # P, callable from this procedure's body
        self.touch = set()    # module variable names it (or its callees) reads or writes
        self.depth = 1        # deepest activation chain it starts (itself included)
        self.recursive = False
        self.for_varparams = set()   # VAR parameters it runs a FOR over
        self.vector = None
        self.level = 1
        self.result = None    # -lx1 function procedures: "int" or "bool"


class Gen:
    def __init__(self, seed, mix=None):
        self.r = random.Random(seed)
        self.mix = dict(MIX)
        if mix:
            self.mix.update(mix)
        # -lx1 modules: drawn from a stream of their own, so that the other
        # modules of a seed stay what they were.
        self.lx = random.Random(seed * 7 + 1).random() < self.mix["lx1"]
        self.lines = []
        self.names = 0
        self.globals = []
        self.procs = []       # module-level procedures, callable in order
        self.isrs = []
        self.sfrs = []        # (name used in the source, register) plain registers
        self.ics = []         # (name, vector, level) of interrupt control registers declared
        self.consts = []      # (name, value)
        self.bool_consts = []
        self.psw_name = None
        self.rec_fields = []
        # A function's body changes only its own variables and sends nothing:
        # the order in which an expression reads its operands around a call
        # is then of no account.
        self.pure = False
        self.fn_depth = 0     # function calls nested in the actual parameters being written

    # -- helpers ------------------------------------------------------------
    def chance(self, p):
        return self.r.random() < p

    def fresh(self, prefix):
        self.names += 1
        return "%s%d" % (prefix, self.names)

    def weighted(self, table):
        items = [(k, w) for k, w in table.items() if w > 0]
        total = sum(w for _, w in items)
        x = self.r.random() * total
        for k, w in items:
            x -= w
            if x <= 0:
                return k
        return items[-1][0]

    def literal(self, v):
        f = self.r.random()
        if f < 0.15:
            return "$%X" % v if self.chance(0.5) else "$%04x" % v
        if f < 0.2 and v < 256:
            return "%" + bin(v)[2:]
        return str(v)

    def small(self):
        return self.r.randint(0, 20)

    def value(self):
        if self.chance(self.mix["big_consts"]):
            return self.r.choice([0, 1, 255, 256, 32767, 32768, 65534, 65535,
                                  self.r.randint(0, 65535)])
        return self.r.randint(0, 50)

    # -- module -------------------------------------------------------------
    def module(self):
        r = self.r
        name = "M"
        # SFRs
        sfr_lines = []
        for reg in r.sample(PLAIN_SFRS, r.randint(1, 3)):
            if self.chance(0.3):
                alias = self.fresh("Reg")
                sfr_lines.append("%s = %s;" % (alias, reg))
                self.sfrs.append(alias)
            else:
                sfr_lines.append("%s;" % reg)
                self.sfrs.append(reg)
        if self.chance(0.4):
            reg = r.choice(ESFRS)
            if self.chance(0.5):
                alias = self.fresh("Ext")
                sfr_lines.append("%s = e%s;" % (alias, reg))
                self.sfrs.append(alias)
            else:
                sfr_lines.append("e%s;" % reg)
                self.sfrs.append("e" + reg)
        self.zeros = self.chance(0.3)
        if self.zeros:
            sfr_lines.append("ZEROS; ONES;")
        nisr = r.randint(0, int(self.mix["isrs"])) if self.mix["isrs"] >= 1 else (
            1 if self.chance(self.mix["isrs"]) else 0)
        ics = r.sample(IC_REGS, nisr + (1 if nisr and self.chance(0.3) else 0))
        for ic, vec in ics:
            sfr_lines.append("%s;" % ic)
            self.ics.append((ic, vec))
        if self.ics:
            if self.chance(0.5):
                self.psw_name = self.fresh("Status")
                sfr_lines.append("%s = PSW;" % self.psw_name)
            else:
                self.psw_name = "PSW"
                sfr_lines.append("PSW;")
        # constants
        const_lines = []
        for _ in range(r.randint(1, 4)):
            c = self.fresh("C")
            if self.consts and self.chance(0.5):
                b, bv = r.choice(self.consts)
                k = r.randint(1, 9)
                op = r.choice(["+", "*", "-", "DIV", "MOD"])
                v = {"+": bv + k, "*": bv * k, "-": bv - k, "DIV": bv // k, "MOD": bv % k}[op]
                if 0 <= v <= 65535:
                    const_lines.append("%s = %s %s %d;" % (c, b, op, k))
                    self.consts.append((c, v))
                    continue
            a, k = r.randint(0, 30), r.randint(1, 6)
            op = r.choice(["+", "*", "-"])
            v = {"+": a + k, "*": a * k, "-": a - k}[op]
            if v < 0:
                op, v = "+", a + k
            const_lines.append("%s = %s %s %s;" % (c, self.literal(a), op, self.literal(k)))
            self.consts.append((c, v))
        if self.chance(0.5):
            c = self.fresh("Flag")
            self.bool_consts.append(c)
            const_lines.append("%s = %s;" % (c, r.choice(["TRUE", "FALSE"])))
        # types and module variables
        self.rowlen = r.randint(2, 4)
        self.reclen = r.randint(2, 3)
        type_lines = [
            "Row = ARRAY %d OF INTEGER;" % self.rowlen,
            "Rec = RECORD a, b: INTEGER; f: BOOLEAN; v: ARRAY %d OF INTEGER END;" % self.reclen,
        ]
        if self.lx:
            self.strlen = r.randint(1, 8)
            type_lines.append("Str = ARRAY %d OF CHAR;" % self.strlen)
        var_lines = []
        kinds = ["int"] * r.randint(2, 5) + ["bool"] * r.randint(1, 2) + \
            r.sample(["arr", "barr", "arr2", "rec", "arec"], r.randint(2, 5))
        if self.lx and self.chance(self.mix["sets"]):
            kinds += ["set"] * r.randint(1, 2)
        if self.lx and self.chance(self.mix["chars"]):
            kinds += ["char"] * r.randint(1, 2)
        if self.lx and self.chance(self.mix["chars"]):
            kinds += ["carr"] * r.randint(1, 3)
        r.shuffle(kinds)
        for k in kinds:
            var_lines.append(self.declare_var(k, None))
        # procedures
        body_lines = []
        nframe = r.randint(0, int(self.mix["frame_procs"]))
        nreg = r.randint(0 if nframe else 1, int(self.mix["reg_procs"]))
        order = ["frame"] * nframe + ["reg"] * nreg
        r.shuffle(order)
        isr_vecs = [vec for _, vec in self.ics[:nisr]]
        proc_text = []
        for vec in isr_vecs:
            proc_text += self.isr(vec)
        for kind in order:
            proc_text += self.procedure(kind, None)
        # main body
        self.cur = None
        self.locked = set()
        self.loopvars = {}
        main = self.init_globals()
        if self.psw_name:
            main.append("%s := $0800;" % self.psw_name)
        main += self.stmts(self.mix["body"] + 2, 0)
        if self.chance(self.mix["sleep"]) and not self.ics:
            main.append("Sleep")
        out = ["(* -lx1 *)"] if self.lx else []
        out.append("MODULE %s;" % name)
        out.append("SFR " + " ".join(sfr_lines))
        out.append("CONST " + " ".join(const_lines))
        out.append("TYPE " + " ".join(type_lines))
        out.append("VAR")
        out += ["  " + v for v in var_lines]
        out += proc_text
        out.append("BEGIN")
        out += ["  " + s for s in self.indent(main)]
        out.append("END %s." % name)
        inp = bytes(r.randint(0, 255) if self.chance(0.3) else r.randint(32, 126)
                    for _ in range(64))
        return "\n".join(out) + "\n", inp

    def indent(self, lines):
        return lines

    def declare_var(self, kind, owner, prefix="g"):
        r = self.r
        name = self.fresh(prefix)
        n = r.randint(2, 5)
        v = V(name, kind, owner, n=n, m=self.rowlen)
        if kind == "int":
            t = "INTEGER"
        elif kind == "bool":
            t = "BOOLEAN"
        elif kind == "set":
            t = "SET"
        elif kind == "char":
            t = "CHAR"
        elif kind == "carr":
            # the named type (assignable to its kind) or an array of its own
            if self.chance(0.6):
                v.n, v.named, t = self.strlen, True, "Str"
            else:
                v.n = r.randint(1, 9)
                t = "ARRAY %d OF CHAR" % v.n
        elif kind == "arr":
            t = "ARRAY %s OF INTEGER" % self.array_len(n)
        elif kind == "barr":
            t = "ARRAY %s OF BOOLEAN" % self.array_len(n)
        elif kind == "arr2":
            t = "ARRAY %d OF Row" % n
        elif kind == "rec":
            t = "Rec"
        else:
            t = "ARRAY %d OF Rec" % n
        if owner is None:
            self.globals.append(v)
        else:
            owner.locals.append(v)
        return "%s: %s;" % (name, t)

    def array_len(self, n):
        for c, cv in self.consts:
            if cv == n and self.chance(0.5):
                return c
        return str(n)

    # -- initialisation -----------------------------------------------------
    def init_var(self, v, fr_loopvar=None):
        """Statements that give every word of v a value."""
        r = self.r
        out = []
        if v.kind == "int":
            out.append("%s := %s" % (v.name, self.literal(self.value())))
        elif v.kind == "bool":
            out.append("%s := %s" % (v.name, r.choice(["TRUE", "FALSE"])))
        elif v.kind == "set":
            out.append("%s := %s" % (v.name, self.set_const()))
        elif v.kind == "char":
            out.append("%s := %s" % (v.name, self.char_const()))
        elif v.kind == "carr":
            out.append("%s := %s" % (v.name, self.text_const(v.n)))
        elif v.kind in ("arr", "barr", "arr2", "arec"):
            i = fr_loopvar
            if i is None or self.chance(0.3):
                for k in range(1, v.n + 1):
                    out += self.init_elem(v, str(k))
            else:
                inner = self.init_elem(v, i)
                out.append("FOR %s := 1 TO %d DO %s END" % (i, v.n, " ".join(inner)))
        elif v.kind == "rec":
            out += self.init_rec(v.name)
        return out

    def init_elem(self, v, idx):
        r = self.r
        if v.kind == "arr":
            if idx.isdigit():
                return ["%s[%s] := %s" % (v.name, idx, self.literal(self.value()))]
            return ["%s[%s] := %s * %d + %d" % (v.name, idx, idx, r.randint(1, 9), self.small())]
        if v.kind == "barr":
            return ["%s[%s] := %s" % (v.name, idx, r.choice(["TRUE", "FALSE"]))]
        if v.kind == "arr2":
            return ["%s[%s][%d] := %d" % (v.name, idx, j, self.small())
                    for j in range(1, v.m + 1)]
        return self.init_rec("%s[%s]" % (v.name, idx))

    def init_rec(self, d):
        r = self.r
        out = ["%s.a := %d" % (d, self.value()), "%s.b := %d" % (d, self.small()),
               "%s.f := %s" % (d, r.choice(["TRUE", "FALSE"]))]
        out += ["%s.v[%d] := %d" % (d, j, self.small()) for j in range(1, self.reclen + 1)]
        return out

    def init_globals(self):
        out = []
        ints = [v for v in self.globals if v.kind == "int"]
        for v in self.globals:
            lv = None
            if ints and self.chance(0.6):
                lv = self.r.choice(ints).name
            out.append("; ".join(self.init_var(v, lv)))
        for s in self.sfrs:
            out.append("%s := %s" % (s, self.literal(self.value())))
        return out

    # -- procedures ---------------------------------------------------------
    def procedure(self, kind, parent):
        r = self.r
        name = self.fresh("Proc" if kind == "frame" else "Fast")
        pr = P(name, kind, parent)
        if self.lx and self.chance(self.mix["functions"]):
            pr.result = "int" if self.chance(0.7) else "bool"
            if self.chance(0.3 * self.mix["chars"]):
                pr.result = "char"
        words = 0
        # parameters
        np = r.randint(0, 3 if kind == "frame" else 2)
        sections = []
        if kind == "frame" and pr.result != "bool" and self.chance(self.mix["recursion"]):
            pr.recursive = True
            v = V(self.fresh("n"), "int", pr, param=True)
            v.depthparam = True
            pr.params.append(v)
            sections.append("%s: INTEGER" % v.name)
            words += 1
        for _ in range(np):
            varp = self.chance(0.5)
            k = "int" if self.chance(0.75) else "bool"
            if self.lx and self.chance(0.15 * self.mix["sets"]):
                k = "set"
            elif self.lx and self.chance(0.15 * self.mix["chars"]):
                k = "char"
            v = V(self.fresh("p"), k, pr, varparam=varp, param=True)
            pr.params.append(v)
            sections.append("%s%s: %s" % ("VAR " if varp else "", v.name,
                                          {"int": "INTEGER", "bool": "BOOLEAN", "set": "SET",
                                           "char": "CHAR"}[k]))
            words += 1
        # -lx1: a VAR parameter of an array or record type
        if self.lx and words < 6 and self.chance(self.mix["struct_params"]):
            tname = r.choice(["Row", "Rec", "Str", "ARRAY OF INTEGER", "ARRAY OF CHAR"])
            k = {"Row": "arr", "Rec": "rec", "Str": "carr", "ARRAY OF INTEGER": "oarr",
                 "ARRAY OF CHAR": "ocarr"}[tname]
            v = V(self.fresh("p"), k, pr, varparam=True, param=True)
            v.tname = tname
            v.n = {"Row": self.rowlen, "Rec": 0, "Str": self.strlen}.get(tname, 0)
            v.named = tname == "Str"
            pr.params.append(v)
            sections.append("VAR %s: %s" % (v.name, tname))
            words += 2 if k in ("oarr", "ocarr") else 1
        # locals
        decl = []
        nl = r.randint(1, 4)
        for _ in range(nl):
            if kind == "frame":
                k = r.choice(["int", "int", "int", "bool", "arr", "rec", "arr2", "barr", "arec"])
            else:
                if words >= 8:
                    break
                k = r.choice(["int", "int", "bool"])
            if self.lx and self.chance(0.2 * self.mix["sets"]):
                k = "set"
            elif self.lx and self.chance(0.2 * self.mix["chars"]):
                k = "char" if kind != "frame" or self.chance(0.5) else "carr"
            decl.append(self.declare_var(k, pr, "l"))
            words += 1
        # the procedure's own loop counter
        if kind != "frame" and words < 8:
            decl.append(self.declare_var("int", pr, "l"))
            words += 1
        elif kind == "frame":
            decl.append(self.declare_var("int", pr, "l"))
        head = "PROCEDURE%s %s%s;" % ("*" if kind == "reg" else "", name,
                                      "(" + "; ".join(sections) + ")" if sections or self.chance(0.1) else "")
        if pr.result:
            head = head[:-1] + "%s: %s;" % ("" if head.endswith(");") else "()",
                                           {"int": "INTEGER", "bool": "BOOLEAN",
                                            "char": "CHAR"}[pr.result])
        text = [head]
        if decl:
            text.append("  VAR " + " ".join(decl))
        # nested procedures
        if parent is None and self.chance(self.mix["nested"]):
            nk = "frame" if self.chance(0.6) else "reg"
            text += ["  " + l for l in self.procedure(nk, pr)]
        # body
        saved = (getattr(self, "cur", None), getattr(self, "locked", set()),
                 getattr(self, "loopvars", {}), self.pure)
        self.cur = pr
        self.pure = pr.result is not None
        self.locked = set()
        self.loopvars = {}
        for v in pr.params:
            if getattr(v, "depthparam", False):
                self.locked.add(v.name)
        body = []
        ints = [v for v in pr.locals if v.kind == "int"]
        for v in pr.locals:
            lv = ints[0].name if ints and v.kind != "int" and self.chance(0.5) else None
            body.append("; ".join(self.init_var(v, lv)))
        body += self.stmts(self.mix["body"], 1)
        if pr.recursive:
            n = pr.params[0].name
            args = [n + " - 1"] + [self.arg(v) for v in pr.params[1:]]
            if None not in args:
                call = "%s(%s)" % (name, ", ".join(args))
                if pr.result:
                    own = [v.name for v in pr.locals if v.kind == "int"]
                    call = "%s := %s + %s" % (own[-1], call, own[-1])
                body.append("IF %s > 0 THEN %s END" % (n, call))
        ret = None
        if pr.result == "int":
            ret = self.int_expr()
        elif pr.result == "bool":
            ret = self.bool_expr(2, compound=True)[0]
        elif pr.result == "char":
            ret = self.char_expr(2)
        self.cur, self.locked, self.loopvars, self.pure = saved
        text.append("BEGIN")
        text += ["  " + s for s in body]
        if ret is not None:
            text.append("RETURN " + ret)
        text.append("END %s;" % (name if self.chance(0.8) else ""))
        text[-1] = text[-1].replace(" ;", ";")
        # depth: one for the procedure, the deepest callee, recursion levels
        if parent is None:
            self.procs.append(pr)
        else:
            parent.nested.append(pr)
        return text

    def isr(self, vec):
        pr = P("ISR", "isr", None)
        pr.vector = vec
        pr.level = self.r.randint(1, 14)
        decl = []
        for _ in range(self.r.randint(0, 3)):
            decl.append(self.declare_var(self.r.choice(["int", "int", "bool"]), pr, "t"))
        text = ["PROCEDURE ISR [%d];" % vec]
        if decl:
            text.append("  VAR " + " ".join(decl))
        self.cur = pr
        self.locked = set()
        self.loopvars = {}
        body = ["; ".join(self.init_var(v, None)) for v in pr.locals]
        body += self.stmts(max(2, self.mix["body"] // 2), 1)
        self.cur = None
        text.append("BEGIN")
        text += ["  " + s for s in body]
        text.append("END%s;" % (" ISR" if self.chance(0.7) else ""))
        self.isrs.append(pr)
        return text

    # -- what a scope can reach -----------------------------------------------
    def visible(self):
        """Variables the current body may name."""
        if self.cur is None:
            return list(self.globals)
        return list(self.globals) + self.cur.params + self.cur.locals

    def touch(self, name):
        v = [g for g in self.globals if g.name == name]
        if v and self.cur is not None:
            self.cur.touch.add(name)

    def callables(self):
        if self.cur is None:
            return list(self.procs)
        if self.cur.kind == "isr":
            return []
        out = list(self.procs)
        if self.cur.parent is not None:
            out += [p for p in self.cur.parent.nested]
        out += self.cur.nested
        if self.cur.kind == "frame" and self.cur.recursive:
            pass  # the recursive call is added at the end of the body
        return [p for p in out if p is not self.cur]

    # -- expressions ----------------------------------------------------------
    def index(self, n):
        """An index expression that stays in 1..n."""
        r = self.r
        x = r.random()
        if x < 0.5 or n < 1:
            return str(r.randint(1, n))
        for lv, (lo, hi) in self.loopvars.items():
            if 1 <= lo and hi <= n and self.chance(0.6):
                return lv
        if x < 0.8:
            return "%s MOD %d + 1" % (self.int_operand(0, no_sfr=True), n)
        t = self.var_operand()
        if n in (2, 4) and t is not None:
            return "(%s ANDB %d) + 1" % (t, n - 1)
        return "%s MOD %d + 1" % (self.int_operand(0, no_sfr=True), n)

    def writable_here(self):
        """Variables a statement here may change (a function's own ones)."""
        if self.pure:
            return [v for v in self.visible() if v.owner is self.cur and not v.varparam]
        return self.visible()

    def int_designators(self, writable):
        """Designator texts of INTEGER variables: (text, base V)."""
        r = self.r
        out = []
        for v in (self.writable_here() if writable else self.visible()):
            if writable and v.name in self.locked:
                continue
            if v.kind == "int":
                out.append((v.name, v))
            elif v.kind == "arr":
                out.append((lambda v=v: "%s[%s]" % (v.name, self.index(v.n)), v))
            elif v.kind == "arr2":
                out.append((lambda v=v: "%s[%s][%s]" % (v.name, self.index(v.n), self.index(v.m)), v))
            elif v.kind == "rec":
                out.append((lambda v=v: "%s.%s" % (v.name, r.choice(["a", "b"])), v))
                out.append((lambda v=v: "%s.v[%s]" % (v.name, self.index(self.reclen)), v))
            elif v.kind == "arec":
                out.append((lambda v=v: "%s[%s].%s" % (v.name, self.index(v.n), r.choice(["a", "b"])), v))
                out.append((lambda v=v: "%s[%s].v[%s]" % (v.name, self.index(v.n), self.index(self.reclen)), v))
            elif v.kind == "oarr":
                out.append((lambda v=v: "%s[%s]" % (v.name, self.open_index(v.name)), v))
        return out

    def open_index(self, name):
        """An index inside an open array: 1, its last element, or computed."""
        x = self.r.random()
        if x < 0.3:
            return "1"
        if x < 0.5:
            return "LEN(%s)" % name
        return "%s MOD LEN(%s) + 1" % (self.paren(self.int_operand(0, no_sfr=True)), name)

    def bool_designators(self, writable):
        out = []
        for v in (self.writable_here() if writable else self.visible()):
            if v.kind == "bool":
                out.append((v.name, v))
            elif v.kind == "barr":
                out.append((lambda v=v: "%s[%s]" % (v.name, self.index(v.n)), v))
            elif v.kind == "rec":
                out.append((lambda v=v: "%s.f" % v.name, v))
            elif v.kind == "arec":
                out.append((lambda v=v: "%s[%s].f" % (v.name, self.index(v.n)), v))
        return out

    def pick(self, designators):
        d, v = self.r.choice(designators)
        self.touch(v.name)
        return d() if callable(d) else d, v

    def var_operand(self):
        """An INTEGER variable (never a constant), or None."""
        ds = self.int_designators(False)
        if not ds:
            return None
        t, _ = self.pick(ds)
        return t

    def int_operand(self, depth, no_sfr=False):
        return self.int_leaf(no_sfr)[0]

    def fn_call(self, result):
        """-lx1: a call of a function procedure with this result, or None."""
        if self.fn_depth >= 2 or self.cur is not None and self.cur.kind == "isr":
            return None
        cands = [p for p in self.callables() if p.result == result and not (p.touch & self.locked)]
        if not cands:
            return None
        p = self.r.choice(cands)
        self.fn_depth += 1
        try:
            used = set()
            args = [self.arg(f, used) for f in p.params]
        finally:
            self.fn_depth -= 1
        if None in args:
            return None
        if self.cur is not None:
            self.cur.touch |= p.touch
        return "%s(%s)" % (p.name, ", ".join(args))

    def int_leaf(self, no_sfr):
        """(text, constant value or None)"""
        r = self.r
        if self.lx and self.chance(self.mix["fn_calls"]):
            t = self.fn_call("int")
            if t:
                return t, None
        if self.lx and self.chance(0.05):
            arrs = [v for v in self.visible() if v.kind in ("arr", "oarr", "carr", "ocarr", "barr")]
            if arrs:
                v = r.choice(arrs)
                return "LEN(%s)" % v.name, (v.n if v.kind in ("arr", "carr", "barr") else None)
        if self.lx and self.chance(0.1 * self.mix["chars"]) and self.fn_depth < 2:
            self.fn_depth += 1
            try:
                return "ORD(%s)" % self.char_expr(1), None
            finally:
                self.fn_depth -= 1
        x = r.random()
        if x < 0.25:
            if self.consts and self.chance(0.3):
                c, cv = r.choice(self.consts)
                return c, cv
            v = self.value()
            return self.literal(v), v
        if x < 0.33 and not no_sfr and self.sfrs:
            return r.choice(self.sfrs + (["ZEROS", "ONES"] if self.zeros else [])), None
        t = self.var_operand()
        if t is None:
            v = self.value()
            return self.literal(v), v
        return t, None

    def int_expr(self, depth=None, top=True):
        return self.int_tree(depth, top)[0]

    def int_tree(self, depth=None, top=True):
        """An INTEGER expression: (text, folded value or None). Two constant
        operands fold at compile time; the generator keeps every folded
        value in 0..65535 and never combines two constants with ANDB, ORB
        or XORB (both are errors)."""
        r = self.r
        if depth is None:
            depth = r.randint(0, int(self.mix["expr"]))
        if depth <= 0:
            return self.int_leaf(top)
        x = r.random()
        if x < 0.08:
            t, c = self.int_tree(depth - 1, True)
            return "~" + self.paren(t), None
        if self.lx and x < 0.16:
            return self.shift(depth)
        op = r.choice(["+", "-", "*", "DIV", "MOD", "ANDB", "ORB", "XORB", "+", "-"])
        left, lc = self.int_tree(depth - 1, False)
        if op in ("DIV", "MOD"):
            y = r.random()
            if y < 0.4:
                right, rc = str(r.randint(1, 12)), None
            elif y < 0.55:
                right, rc = str(r.choice([1, 2, 4, 8, 16, 256])), None
            elif y < 0.6 and lc is None:
                right, rc = "0", None
            else:
                t, _ = self.int_tree(depth - 1, True)
                right, rc = "(%s ORB 1)" % t, None
                if _ is not None:
                    right = "(%s ORB 1)" % (self.var_operand() or "ONES")
            if right[0].isdigit() and lc is not None:
                k = int(right)
                v = lc // k if op == "DIV" else lc % k
                return "%s %s %s" % (self.wrap(left, op), op, right), v
            return "%s %s %s" % (self.wrap(left, op), op, right), None
        right, rc = self.int_tree(depth - 1, False)
        if lc is not None and rc is not None:
            v = {"+": lc + rc, "-": lc - rc, "*": lc * rc}.get(op)
            if v is None or not 0 <= v <= 65535:
                t = self.var_operand()
                if t is None:
                    return left, lc
                right, rc = t, None
            else:
                return "%s %s %s" % (self.wrap(left, op), op, self.paren(right)), v
        return "%s %s %s" % (self.wrap(left, op), op, self.paren(right)), None

    def paren(self, t):
        if self.simple_text(t):
            return t
        return "(" + t + ")"

    def wrap(self, left, op):
        if op in ("*", "DIV", "MOD") and not self.simple_text(left):
            return "(" + left + ")"
        return left

    @staticmethod
    def simple_text(t):
        """No blank outside brackets: a factor that needs no parentheses."""
        depth = 0
        for c in t:
            if c in "([":
                depth += 1
            elif c in ")]":
                depth -= 1
            elif c == " " and depth == 0:
                return False
        return True

    def cond(self, depth=1):
        r = self.r
        if self.lx and self.chance(0.6):
            return self.bool_expr(depth + 1)[0]
        x = r.random()
        if depth > 0 and x < 0.25:
            a = self.cond_left(depth - 1)
            return "%s %s (%s)" % (a, r.choice(["&", "OR"]), self.cond(depth - 1))
        if x < 0.4:
            b = self.bool_value(for_cond=True)
            if b:
                return b
        rel = r.choice(["=", "#", "<", "<=", ">", ">="])
        return "%s %s %s" % (self.int_expr(r.randint(0, 2)), rel, self.int_expr(r.randint(0, 2)))

    # -- -lx1: standard procedures ---------------------------------------------
    def shift(self, depth):
        """LSL, ASR or ROR of an expression by a constant or computed count."""
        r = self.r
        fn = r.choice(["LSL", "ASR", "ROR"])
        left, lc = self.int_tree(depth - 1, True)
        if self.chance(0.5):
            n = r.randint(0, 15)
            right, rc = str(n), n
        else:
            right, rc = self.int_tree(depth - 1, True)
            if rc is not None:
                # A constant count outside 0..15 is an error.
                rc &= 15
                right = str(rc)
        text = "%s(%s, %s)" % (fn, left, right)
        if lc is not None and rc is not None:
            return text, shifted(fn, lc, rc)
        return text, None

    def s_incdec(self, depth):
        ds = self.int_designators(True)
        if not ds:
            return []
        t, _ = self.pick(ds)
        fn = self.r.choice(["INC", "DEC"])
        if self.chance(0.5):
            return ["%s(%s)" % (fn, t)]
        return ["%s(%s, %s)" % (fn, t, self.int_expr(self.r.randint(0, 2)))]

    def s_case(self, depth):
        """A CASE over 0..n-1 (the selector taken MOD n) whose labels cover
        part of it (with ELSE) or all of it (without)."""
        r = self.r
        n = r.randint(1, 24)
        sel = "%s MOD %d" % (self.paren(self.int_expr(r.randint(0, 2))), n)
        with_else = self.chance(0.6)
        # Cut 0..n-1 into ranges; each range is a single, a lo..hi or left out (with ELSE).
        cuts = sorted(r.sample(range(1, n), min(n - 1, r.randint(0, 6)))) if n > 1 else []
        bounds = [0] + cuts + [n]
        pieces = []
        for lo, hi in zip(bounds, bounds[1:]):
            if with_else and self.chance(0.3):
                continue
            hi -= 1
            pieces.append("%d" % lo if lo == hi else "%d..%d" % (lo, hi))
        r.shuffle(pieces)
        out = ["CASE %s OF" % sel]
        first = True
        while pieces:
            k = r.randint(1, min(3, len(pieces)))
            labels, pieces = pieces[:k], pieces[k:]
            out.append(("  " if first else "| ") + ", ".join(labels) + ":")
            out += ["    " + s for s in self.stmts(1, depth + 1)]
            first = False
            if self.chance(0.1):
                out.append("|")
        if with_else:
            out.append("ELSE")
            out += ["  " + s for s in self.stmts(1, depth + 1)]
        out.append("END")
        return out

    def s_assert(self, depth):
        """An ASSERT that holds whatever the values: the compiled test must
        agree."""
        r = self.r
        e = self.int_expr(r.randint(0, 2))
        x = r.random()
        if x < 0.25:
            return ["ASSERT(%s = %s)" % (self.paren(e), self.paren(e))]
        if x < 0.45:
            return ["ASSERT(ODD(%s * 2 + 1))" % self.paren(e)]
        if x < 0.65:
            k = r.randint(1, 15)
            return ["ASSERT(ROR(ROR(%s, %d), %d) = %s)" % (e, k, 16 - k, self.paren(e))]
        if x < 0.8:
            return ["ASSERT(LSL(%s, 1) = %s * 2)" % (e, self.paren(e))]
        f = self.int_expr(r.randint(0, 1))
        return ["ASSERT((%s < %s) OR (%s >= %s))" % (e, f, e, f)]

    # -- -lx1: SET --------------------------------------------------------------
    def set_designators(self, writable):
        return [(v.name, v) for v in (self.writable_here() if writable else self.visible())
                if v.kind == "set"]

    def set_const(self):
        r = self.r
        parts = []
        for _ in range(r.randint(0, 3)):
            a = r.randint(0, 15)
            if self.chance(0.3):
                parts.append("%d..%d" % (a, r.randint(0, 15)))
            else:
                parts.append(str(a))
        return "{%s}" % ", ".join(parts)

    def set_expr(self, depth=1):
        """A SET expression; elements computed at run time are INTEGER expressions."""
        r = self.r
        x = r.random()
        if depth <= 0 or x < 0.3:
            ds = self.set_designators(False)
            if ds and self.chance(0.7):
                return self.pick(ds)[0]
            if self.chance(0.5):
                return self.set_const()
            parts = []
            for _ in range(r.randint(1, 3)):
                e = self.element()
                parts.append(e if self.chance(0.7) else "%s..%s" % (e, self.element()))
            return "{%s}" % ", ".join(parts)
        if x < 0.4:
            inner = self.set_expr(depth - 1)
            return "-" + ("(%s)" % inner if inner.startswith("-") else self.paren(inner))
        op = r.choice(["+", "-", "*", "/"])
        left = self.set_expr(depth - 1)
        if left.startswith("-"):
            left = "(%s)" % left
        right = self.set_expr(depth - 1)
        if right.startswith("-"):
            right = "(%s)" % right
        if op in ("*", "/") and not self.simple_text(left):
            left = "(%s)" % left
        return "%s %s %s" % (left, op, self.paren(right))

    def element(self):
        """An element computed at run time (the chip takes it modulo 16); a
        constant must be one of 0 to 15."""
        t, c = self.int_tree(self.r.randint(0, 1), False)
        if c is not None:
            return "%s MOD 16" % self.paren(t)
        return t

    def s_assign_set(self, depth):
        t, _ = self.pick(self.set_designators(True))
        return ["%s := %s" % (t, self.set_expr(self.r.randint(0, 2)))]

    def s_inclexcl(self, depth):
        t, _ = self.pick(self.set_designators(True))
        e = str(self.r.randint(0, 15)) if self.chance(0.5) else self.element()
        return ["%s(%s, %s)" % (self.r.choice(["INCL", "EXCL"]), t, e)]

    # -- -lx1: CHAR -------------------------------------------------------------
    def char_designators(self, writable):
        return [(v.name, v) for v in (self.writable_here() if writable else self.visible())
                if v.kind == "char"]

    def char_const(self, code=None):
        """A CHAR literal: a one-character string or hex digits and X."""
        if code is None:
            code = self.r.randint(0, 255)
        ch = chr(code)
        if ch in STRING_CHARS and self.chance(0.6):
            return '"%s"' % ch
        return "0%XX" % code

    def char_expr(self, depth=1):
        r = self.r
        if self.lx and depth > 0 and self.chance(self.mix["fn_calls"]):
            t = self.fn_call("char")
            if t:
                return t
        x = r.random()
        if x < 0.15:
            e = self.char_element()
            if e:
                return e
        if x < 0.35:
            ds = self.char_designators(False)
            if ds:
                return self.pick(ds)[0]
        if x < 0.6 or depth <= 0:
            return self.char_const()
        if x < 0.8:
            t, c = self.int_tree(r.randint(0, 2), True)
            if c is not None:
                return "CHR(%d)" % (c & 255)
            return "CHR(%s)" % t
        # the code of a CHAR moved along the alphabet, and back to a CHAR
        return "CHR((ORD(%s) + %d) MOD 256)" % (self.char_expr(depth - 1), r.randint(0, 40))

    def carrs(self, writable):
        return [v for v in (self.writable_here() if writable else self.visible()) if v.kind == "carr"]

    def text_const(self, n):
        """A string constant of at most n characters (one character: a CHAR
        literal, which a character array takes as well)."""
        k = self.r.randint(0, n)
        return '"%s"' % "".join(self.r.choice(STRING_CHARS) for _ in range(k))

    def char_element(self, writable=False):
        vs = self.carrs(writable) + [v for v in (self.writable_here() if writable else self.visible())
                                     if v.kind == "ocarr"]
        if not vs:
            return None
        v = self.r.choice(vs)
        self.touch(v.name)
        if v.kind == "ocarr":
            return "%s[%s]" % (v.name, self.open_index(v.name))
        return "%s[%s]" % (v.name, self.index(v.n))

    def s_assign_str(self, depth):
        r = self.r
        v = r.choice(self.carrs(True))
        self.touch(v.name)
        x = r.random()
        if x < 0.4:
            # the element written stays a character other than 0X, or a 0X
            # that ends the string early
            return ["%s[%s] := %s" % (v.name, self.index(v.n), self.char_expr(1))]
        same = [w for w in self.carrs(False) if getattr(w, "named", False) and w is not v]
        if getattr(v, "named", False) and same and x < 0.6:
            w = r.choice(same)
            self.touch(w.name)
            return ["%s := %s" % (v.name, w.name)]
        return ["%s := %s" % (v.name, self.text_const(v.n))]

    def string_relation(self):
        r = self.r
        vs = self.carrs(False)
        if not vs:
            return None
        v = r.choice(vs)
        self.touch(v.name)
        op = r.choice(["=", "#", "<", "<=", ">", ">="])
        if self.chance(0.4):
            w = r.choice(vs)
            self.touch(w.name)
            return "%s %s %s" % (v.name, op, w.name)
        t = self.text_const(r.randint(0, v.n + 1))
        return "%s %s %s" % (t, op, v.name) if self.chance(0.3) else "%s %s %s" % (v.name, op, t)

    def s_assign_char(self, depth):
        t, _ = self.pick(self.char_designators(True))
        return ["%s := %s" % (t, self.char_expr(2))]

    def s_case_char(self, depth):
        """A CASE over the CHARs base..base+n-1, labels as CHAR literals."""
        r = self.r
        n = r.randint(1, 20)
        base = r.choice([32, 48, 65, 97, 200])
        sel = "CHR(%s MOD %d + %d)" % (self.paren(self.int_expr(r.randint(0, 2))), n, base)
        if self.chance(0.3):
            ds = self.char_designators(False)
            if ds:
                sel = self.pick(ds)[0]
        with_else = self.chance(0.6) or not sel.startswith("CHR(")
        cuts = sorted(r.sample(range(1, n), min(n - 1, r.randint(0, 6)))) if n > 1 else []
        bounds = [0] + cuts + [n]
        pieces = []
        for lo, hi in zip(bounds, bounds[1:]):
            if with_else and self.chance(0.3):
                continue
            hi -= 1
            a, b = self.char_const(base + lo), self.char_const(base + hi)
            pieces.append(a if lo == hi else "%s..%s" % (a, b))
        r.shuffle(pieces)
        out = ["CASE %s OF" % sel]
        first = True
        while pieces:
            k = r.randint(1, min(3, len(pieces)))
            labels, pieces = pieces[:k], pieces[k:]
            out.append(("  " if first else "| ") + ", ".join(labels) + ":")
            out += ["    " + s for s in self.stmts(1, depth + 1)]
            first = False
        if with_else:
            out.append("ELSE")
            out += ["  " + s for s in self.stmts(1, depth + 1)]
        out.append("END")
        return out

    # -- -lx1: BOOLEAN expressions -------------------------------------------
    # Each gives (text, level): "rel" a relation, "simple" a sum (OR),
    # "term" a product (&), "factor" a factor; an operand of a looser level
    # than its place allows is parenthesised.
    LEVELS = ("rel", "simple", "term", "factor")

    def at_least(self, e, level):
        t, l = e
        if self.LEVELS.index(l) >= self.LEVELS.index(level):
            return t
        return "(" + t + ")"

    def bool_expr(self, depth, compound=False):
        r = self.r
        x = r.random()
        if depth <= 0 or (x < 0.25 and not compound):
            if self.chance(0.12):
                return ("ODD(%s)" % self.int_expr(r.randint(0, 1)), "factor")
            if self.chance(self.mix["fn_calls"]):
                t = self.fn_call("bool")
                if t:
                    return (t, "factor")
            if self.chance(0.1 * self.mix["chars"]):
                t = self.string_relation()
                if t:
                    return (t, "rel")
            if self.chance(0.15 * self.mix["chars"]):
                return ("%s %s %s" % (self.char_expr(1), r.choice(["=", "#", "<", "<=", ">", ">="]),
                                      self.char_expr(1)), "rel")
            if self.chance(0.15 * self.mix["sets"]):
                if self.chance(0.7):
                    return ("%s IN %s" % (self.element(), self.set_expr(1)), "rel")
                return ("%s %s %s" % (self.set_expr(1), r.choice(["=", "#"]), self.set_expr(1)), "rel")
            b = self.bool_value() if self.chance(0.6) else None
            if b:
                return (b, "factor")
            rel = r.choice(["=", "#", "<", "<=", ">", ">="])
            return ("%s %s %s" % (self.int_expr(r.randint(0, 1)), rel, self.int_expr(r.randint(0, 1))),
                    "rel")
        if x < 0.45:
            a = self.at_least(self.bool_expr(depth - 1), "term")
            b = self.at_least(self.bool_expr(depth - 1), "factor")
            return ("%s & %s" % (a, b), "term")
        if x < 0.65:
            a = self.at_least(self.bool_expr(depth - 1), "simple")
            b = self.at_least(self.bool_expr(depth - 1), "term")
            return ("%s OR %s" % (a, b), "simple")
        if x < 0.85:
            a = self.at_least(self.bool_expr(depth - 1), "simple")
            b = self.at_least(self.bool_expr(depth - 1), "simple")
            return ("%s %s %s" % (a, r.choice(["=", "#"]), b), "rel")
        return ("~" + self.at_least(self.bool_expr(depth - 1), "factor"), "factor")

    def cond_left(self, depth):
        """The left operand of & or OR: a Boolean variable or a parenthesised condition."""
        b = self.bool_value(for_cond=True, plain=True) if self.chance(0.3) else None
        return b if b else "(%s)" % self.cond(depth)

    def bool_value(self, for_cond=False, plain=False):
        ds = self.bool_designators(False)
        if for_cond and not self.mix["bool_param_cond"]:
            ds = [(d, v) for d, v in ds if not v.varparam]
        elif self.bool_consts and self.chance(0.1):
            return self.r.choice(self.bool_consts)
        if not ds:
            return None
        t, _ = self.pick(ds)
        if not plain and self.chance(0.3):
            return "~" + t
        return t

    # -- statements -----------------------------------------------------------
    def stmts(self, n, depth):
        out = []
        count = max(1, int(self.r.gauss(n, n / 3)))
        for _ in range(count):
            out += self.stmt(depth)
        return out

    def stmt(self, depth):
        r = self.r
        table = dict((k, self.mix[k]) for k in ("assign", "assign_bool", "assign_rec", "assign_sfr",
                                                 "if", "while", "repeat", "for", "call", "write",
                                                 "read", "trigger"))
        if self.pure:
            for k in ("write", "read", "trigger", "call", "assign_sfr"):
                table[k] = 0
        if self.lx:
            table["incdec"] = self.mix["incdec"]
            table["assert"] = self.mix["assert"]
            table["case"] = self.mix["case"]
            if self.set_designators(True):
                table["assign_set"] = 3 * self.mix["sets"]
                table["inclexcl"] = 2 * self.mix["sets"]
            if self.char_designators(True):
                table["assign_char"] = 3 * self.mix["chars"]
            if self.carrs(True):
                table["assign_str"] = 3 * self.mix["chars"]
            table["case_char"] = self.mix["case"] * self.mix["chars"]
        if depth >= self.mix["depth"]:
            for k in ("if", "while", "repeat", "for", "case", "case_char"):
                if k in table:
                    table[k] = 0
        if not self.ics or self.cur is not None and self.cur.kind == "isr":
            table["trigger"] = 0
        k = self.weighted(table)
        return getattr(self, "s_" + k)(depth)

    def s_assign(self, depth):
        ds = self.int_designators(True)
        if not ds:
            return []
        t, _ = self.pick(ds)
        if self.sfrs and self.chance(0.1) and "[" not in t and "." not in t:
            return ["%s := %s" % (t, self.r.choice(self.sfrs))]
        return ["%s := %s" % (t, self.int_expr())]

    def s_assign_bool(self, depth):
        ds = self.bool_designators(True)
        if not ds:
            return []
        t, _ = self.pick(ds)
        x = self.r.random()
        if self.lx and x < 0.6:
            return ["%s := %s" % (t, self.bool_expr(2, compound=True)[0])]
        if x < 0.4:
            return ["%s := %s" % (t, self.r.choice(["TRUE", "FALSE"]))]
        b = self.bool_value()
        if b is None:
            return ["%s := TRUE" % t]
        return ["%s := %s" % (t, b)]

    def s_assign_rec(self, depth):
        recs = [v for v in self.visible() if v.kind in ("rec", "arec")]
        targets = [v for v in self.writable_here() if v.kind in ("rec", "arec")]
        if len(recs) < 1 or not targets:
            return self.s_assign(depth)

        def d(v):
            self.touch(v.name)
            return v.name if v.kind == "rec" else "%s[%s]" % (v.name, self.index(v.n))
        a, b = self.r.choice(targets), self.r.choice(recs)
        return ["%s := %s" % (d(a), d(b))]

    def s_assign_sfr(self, depth):
        if not self.sfrs:
            return self.s_assign(depth)
        return ["%s := %s" % (self.r.choice(self.sfrs), self.int_expr())]

    def s_if(self, depth):
        r = self.r
        out = ["IF %s THEN" % self.cond()]
        out += ["  " + s for s in self.stmts(2, depth + 1)]
        for _ in range(r.randint(0, 2)):
            out.append("ELSIF %s THEN" % self.cond())
            out += ["  " + s for s in self.stmts(2, depth + 1)]
        if self.chance(0.5):
            out.append("ELSE")
            out += ["  " + s for s in self.stmts(2, depth + 1)]
        out.append("END")
        return out

    def counter(self):
        """An INTEGER variable of the current scope that can count a loop:
        a plain variable, not locked by an enclosing loop."""
        r = self.r
        cands = [v for v in self.writable_here() if v.kind == "int" and v.name not in self.locked
                 and not (v.owner is None and self.cur is not None and self.cur.kind == "isr"
                          and False)]
        if self.cur is None:
            cands = [v for v in cands if v.owner is None]
        else:
            own = [v for v in cands if v.owner is self.cur]
            if own and self.chance(0.7):
                cands = own
        if self.cur is not None and self.cur.kind == "isr":
            cands = [v for v in cands if v.owner is self.cur]
        if not cands:
            return None
        v = r.choice(cands)
        self.touch(v.name)
        return v

    def locked_body(self, v, depth, rng=None):
        self.locked.add(v.name)
        if rng:
            self.loopvars[v.name] = rng
        try:
            return self.stmts(2, depth + 1)
        finally:
            self.locked.discard(v.name)
            self.loopvars.pop(v.name, None)

    def s_while(self, depth):
        v = self.counter()
        if v is None:
            return []
        k = self.r.randint(0, 4)
        body = self.locked_body(v, depth)
        c = "%s < %d" % (v.name, k)
        if self.chance(0.3):
            c = "(%s) & (%s)" % (c, self.cond(0))
        return ["%s := 0;" % v.name, "WHILE %s DO" % c] + ["  " + s for s in body] + \
               ["  %s := %s + 1" % (v.name, v.name), "END"]

    def s_repeat(self, depth):
        v = self.counter()
        if v is None:
            return []
        k = self.r.randint(1, 4)
        body = self.locked_body(v, depth)
        c = "%s >= %d" % (v.name, k)
        if self.chance(0.3):
            c = "(%s) OR (%s)" % (c, self.cond(0))
        return ["%s := 0;" % v.name, "REPEAT"] + ["  " + s for s in body] + \
               ["  %s := %s + 1" % (v.name, v.name), "UNTIL %s;" % c]

    def s_for(self, depth):
        r = self.r
        v = self.counter()
        if v is None:
            return []
        if self.cur is not None and v.varparam:
            self.cur.for_varparams.add(v.name)
        x = r.random()
        if x < 0.5:
            lo, hi = r.randint(0, 3), r.randint(0, 5)
            first, last, rng = str(lo), str(hi), (lo, hi)
        elif x < 0.8:
            first = str(r.randint(0, 2))
            last = "%s MOD %d" % (self.int_operand(0, no_sfr=True), r.randint(1, 5))
            rng = None
        else:
            first = "%s MOD 4" % self.int_operand(0, no_sfr=True)
            last = "%d + %s MOD 3" % (r.randint(0, 3), self.int_operand(0, no_sfr=True))
            rng = None
        body = self.locked_body(v, depth, rng)
        out = ["FOR %s := %s TO %s DO" % (v.name, first, last)] + ["  " + s for s in body] + ["END"]
        if self.chance(0.5) and not self.pure:
            out.append("Write(%s)" % v.name)   # the value after the loop
        return out

    def arg(self, formal, used=None):
        """An actual parameter for a formal one."""
        r = self.r
        if not formal.varparam:
            own = [v.name for v in (self.cur.params if self.cur else []) if v.varparam]
            if formal.kind == "int":
                if getattr(formal, "depthparam", False):
                    return str(r.randint(0, 3))
                e = self.int_expr(r.randint(0, 2))
                return e + " + 0" if e in own else e
            if formal.kind == "set":
                e = self.set_expr(r.randint(0, 2))
                return e + " + {}" if e in own else e
            if formal.kind == "char":
                e = self.char_expr(2)
                return "CHR(ORD(%s))" % e if e in own else e
            if self.lx and self.chance(0.5):
                return self.bool_expr(2, compound=True)[0]
            b = self.bool_value()
            if b in own:
                return "~~" + b
            return b if b else r.choice(["TRUE", "FALSE"])
        if getattr(formal, "tname", None):
            return self.struct_actual(formal.tname, used)
        # a VAR formal: a variable, not a VAR parameter of the caller (a
        # function may pass any: only procedures change what they are given,
        # and a function calls functions only)
        pure, self.pure = self.pure, False
        try:
            ds = {"int": self.int_designators, "bool": self.bool_designators,
                  "set": self.set_designators, "char": self.char_designators}[formal.kind](True)
        finally:
            self.pure = pure
        ds = [(d, v) for d, v in ds if not (v.varparam and v.owner is self.cur)]
        if used is not None:
            fresh = [(d, v) for d, v in ds if v.name not in used]
            if fresh and not self.chance(self.mix["alias"]):
                ds = fresh
        if not ds:
            return None
        t, v = self.pick(ds)
        if used is not None:
            used.add(v.name)
        return t

    def struct_actual(self, tname, used):
        """-lx1: an actual parameter of type Row, Rec or Str: a variable, an
        element of an array of them, or the caller's own VAR parameter."""
        cands = []
        for v in self.visible():
            if tname == "ARRAY OF INTEGER" and (v.kind in ("arr", "oarr") or v.kind == "rec"):
                cands.append(("%s.v" % v.name if v.kind == "rec" else v.name, v))
            elif tname == "ARRAY OF INTEGER" and v.kind in ("arr2", "arec"):
                sel = "" if v.kind == "arr2" else ".v"
                cands.append((lambda v=v, sel=sel: "%s[%s]%s" % (v.name, self.index(v.n), sel), v))
            elif tname == "ARRAY OF CHAR" and v.kind in ("carr", "ocarr"):
                cands.append((v.name, v))
            elif tname == "Row" and v.kind == "arr2":
                cands.append((lambda v=v: "%s[%s]" % (v.name, self.index(v.n)), v))
            elif tname == "Rec" and v.kind == "arec":
                cands.append((lambda v=v: "%s[%s]" % (v.name, self.index(v.n)), v))
            elif getattr(v, "tname", None) == tname or (tname == "Rec" and v.kind == "rec") or (
                    tname == "Str" and v.kind == "carr" and getattr(v, "named", False)):
                cands.append((v.name, v))
        if used is not None:
            fresh = [(d, v) for d, v in cands if v.name not in used]
            if fresh and not self.chance(self.mix["alias"]):
                cands = fresh
        if not cands:
            return None
        t, v = self.pick(cands)
        if used is not None:
            used.add(v.name)
        return t

    def s_call(self, depth):
        r = self.r
        cands = [p for p in self.callables() if p.result is None]
        if not cands:
            return []
        p = r.choice(cands)
        # no call may touch a variable a running FOR counts with
        if p.touch & self.locked or self.cur is not None and self.cur.kind != "frame" and p is self.cur:
            return []
        used = set()
        args = []
        for f in p.params:
            a = self.arg(f, used)
            if a is None:
                return []
            args.append(a)
        for f in p.params:
            if f.varparam and f.name in p.for_varparams:
                pass
        if self.cur is not None:
            self.cur.touch |= p.touch
        if args or self.chance(0.3):
            return ["%s(%s)" % (p.name, ", ".join(args))]
        return [p.name]

    def write_item(self):
        r = self.r
        x = r.random()
        if x < 0.3:
            n = r.randint(0, 12)
            return '"%s"' % "".join(r.choice(STRING_CHARS) for _ in range(n))
        if self.lx and x < 0.55:
            if self.chance(0.3 * self.mix["chars"]):
                return self.char_expr(2) + (":h" if self.chance(0.2) else "")
            if self.chance(0.2 * self.mix["sets"]):
                return self.set_expr(2) + (":h" if self.chance(0.5) else "")
            return self.bool_expr(2, compound=True)[0]
        if x < 0.45:
            b = self.bool_value()
            if b:
                return b
        e = self.int_expr(r.randint(0, 2), top=False)
        if self.chance(0.3):
            return e + ":h"
        return e

    def s_write(self, depth):
        r = self.r
        items = [self.write_item() for _ in range(r.randint(1, 4))]
        if self.chance(0.15):
            return ["WriteLn"]
        return ["%s(%s)" % (r.choice(["Write", "WriteLn", "WriteLn"]), ", ".join(items))]

    def s_read(self, depth):
        ds = self.int_designators(True)
        if not ds:
            return []
        t, _ = self.pick(ds)
        return ["Read(%s)" % t]

    def s_trigger(self, depth):
        r = self.r
        ic, vec = r.choice(self.ics)
        isr = [p for p in self.isrs if p.vector == vec]
        if isr and isr[0].touch & self.locked:
            return []
        if isr and self.cur is not None:
            self.cur.touch |= isr[0].touch
        lvl = isr[0].level if isr else r.randint(1, 15)
        val = 0xC0 | (lvl << 2) | r.randint(0, 3)
        out = ["%s := %s" % (ic, self.literal(val))]
        if self.chance(0.3):
            out.append("Write(%s:h)" % ic)
        return out


def generate(seed, mix=None):
    g = Gen(seed, mix)
    return g.module()


if __name__ == "__main__":
    import sys
    text, inp = generate(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    sys.stdout.write(text)
