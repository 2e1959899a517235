"""An independent evaluator of rukc modules, written from docs/language.md.

evaluate(text, input_bytes) parses a module and runs it; it returns an
Outcome: either the exact bytes the program sends to serial channel 0, or
why the module is invalid (the compiler would report something) or its
meaning is undefined (it reads a variable that holds nothing, indexes out
of range, divides by a variable holding 0, runs too long, ...).

The rules that go beyond the guide's wording are listed in README.md
("Questions about the language"). Where the guide leaves something open,
the evaluator calls the module undefined rather than guess, so that the
generator and the minimiser keep away from it.
"""

import re

MASK = 0xFFFF


class Invalid(Exception):
    """The module is not valid: the compiler reports an error or a warning."""


class Undefined(Exception):
    """The module is valid but what it does is not defined."""


class Halt(Exception):
    """The program stops sending: Sleep with nothing to wake it, or Read
    with no more input (it waits for ever)."""


class Outcome:
    __slots__ = ("status", "output", "reason", "steps")

    def __init__(self, status, output=b"", reason="", steps=0):
        self.status = status    # "ok", "invalid" or "undefined"
        self.output = output
        self.reason = reason
        self.steps = steps

    def __repr__(self):
        return "Outcome(%s, %r, %r)" % (self.status, self.output, self.reason)


# ---------------------------------------------------------------------------
# Limits the evaluated programs must keep (see README.md).

LIMITS = {
    "steps": 6000,        # statements executed (loop passes, calls included)
    "depth": 12,          # nested activations: calls, interrupts, a Write on top
    "ram": 1800,          # bytes of module variables plus live frames
}

# ---------------------------------------------------------------------------
# Scanner

KEYWORDS = {
    "ANDB", "ARRAY", "BEGIN", "CONST", "DIV", "DO", "ELSE", "ELSIF", "END", "FOR",
    "IF", "MOD", "MODULE", "OF", "OR", "ORB", "PROCEDURE", "RECORD", "REPEAT", "SFR",
    "THEN", "TO", "TYPE", "UNTIL", "VAR", "VERBATIM", "WHILE", "XORB",
}

_tok_re = re.compile(
    r"""
    (?P<ws>[\x00-\x20]+)
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<hex>\$[0-9A-Fa-f]*)
  | (?P<bin>%[01]*)
  | (?P<dec>[0-9]+)
  | (?P<op>:=|<=|>=|\.\.|[-+*&~=#<>()\[\].,;:|{}/])
    """,
    re.VERBOSE,
)


class Tok:
    __slots__ = ("kind", "val", "line")

    def __init__(self, kind, val, line):
        self.kind = kind    # "id", "kw", "num", "str", "op", "eof"
        self.val = val
        self.line = line

    def __repr__(self):
        return "%s:%r" % (self.kind, self.val)


_chr_re = re.compile(r"[0-9][0-9A-F]*X")


def scan(text, lx=0):
    toks = []
    i = 0
    n = len(text)
    line = 1
    while i < n:
        c = text[i]
        if c == "(" and text.startswith("(*", i):
            depth = 0
            while i < n:
                if text.startswith("(*", i):
                    depth += 1
                    i += 2
                elif text.startswith("*)", i):
                    depth -= 1
                    i += 2
                    if depth == 0:
                        break
                else:
                    if text[i] == "\n":
                        line += 1
                    i += 1
            else:
                raise Invalid("comment not terminated")
            if depth:
                raise Invalid("comment not terminated")
            continue
        if c == '"':
            j = text.find('"', i + 1)
            if j < 0:
                raise Invalid("string not terminated")
            s = text[i + 1:j]
            line += s.count("\n")
            s = s.replace("\r\n", "\r").replace("\n", "\r")
            if len(s) > 63:
                raise Invalid("string too long!")
            toks.append(Tok("str", s, line))
            i = j + 1
            continue
        if lx and c.isdigit():
            m = _chr_re.match(text, i)
            if m:
                # -lx1: a character literal, hex digits ending in X
                v = int(m.group()[:-1], 16)
                if v > 255:
                    raise Invalid("value out of range (character %s)" % m.group())
                toks.append(Tok("chr", v, line))
                i = m.end()
                continue
        m = _tok_re.match(text, i)
        if not m:
            raise Invalid("character %r starts no symbol" % c)
        kind = m.lastgroup
        s = m.group()
        i = m.end()
        if kind == "ws":
            line += s.count("\n")
            continue
        if kind == "ident":
            if s == "PROCEDURE" and i < n and text[i] == "*":
                i += 1
                toks.append(Tok("kw", "PROCEDURE*", line))
            elif s in KEYWORDS:
                toks.append(Tok("kw", s, line))
            else:
                toks.append(Tok("id", s[:64], line))
            continue
        if kind in ("hex", "bin", "dec"):
            digits = s[1:] if kind != "dec" else s
            if not digits:
                raise Invalid("illegal number")
            v = int(digits, {"hex": 16, "bin": 2, "dec": 10}[kind])
            if v > MASK:
                raise Invalid("number too large")
            toks.append(Tok("num", v, line))
            continue
        toks.append(Tok("op", s, line))
    toks.append(Tok("eof", None, line))
    return toks


# ---------------------------------------------------------------------------
# Types

class Type:
    __slots__ = ("form", "size", "length", "elem", "fields", "name")

    def __init__(self, form, size, length=0, elem=None, fields=None, name=None):
        self.form = form        # "int", "bool", "str", "array", "record"
        self.size = size        # in words
        self.length = length
        self.elem = elem
        self.fields = fields    # name -> (offset, type)
        self.name = name


INT = Type("int", 1, name="INTEGER")
BOOL = Type("bool", 1, name="BOOLEAN")
STR = Type("str", 1, name="STRING")
SETT = Type("set", 1, name="SET")     # -lx1: bits 0 to 15 of a word
CHART = Type("char", 1, name="CHAR")  # -lx1: a character code 0 to 255 in a word

# ---------------------------------------------------------------------------
# Special function registers the evaluator knows. Plain registers hold what
# was written last; they start with no known value.

PLAIN_SFRS = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T0REL", "T1REL", "CAPREL"}
PLAIN_ESFRS = {"ODP2", "ODP3", "ODP6", "ODP7", "ODP8"}
IC_VECTORS = {"T0IC": 32, "T1IC": 33, "T2IC": 34, "T3IC": 35, "T4IC": 36, "T5IC": 37,
              "T6IC": 38}
for _k in range(16):
    IC_VECTORS["CC%dIC" % _k] = 16 + _k
VALID_VECTORS = {2, 4, 6, 10} | set(range(16, 72))


# ---------------------------------------------------------------------------
# Symbols

class Sym:
    __slots__ = ("kind", "name", "type", "value", "proc", "slot", "varparam",
                 "isparam", "reg", "cells")

    def __init__(self, kind, name, **kw):
        self.kind = kind    # "var", "const", "type", "sfr", "proc", "std"
        self.name = name
        self.type = kw.get("type")
        self.value = kw.get("value")
        self.proc = kw.get("proc")          # owning Proc (None: module level)
        self.slot = kw.get("slot", 0)
        self.varparam = kw.get("varparam", False)
        self.isparam = kw.get("isparam", False)
        self.reg = kw.get("reg")            # SFR: the register's name
        self.cells = kw.get("cells")        # module variable: its words


class Proc:
    def __init__(self, name, kind, parent, vector=None):
        self.name = name
        self.kind = kind          # "frame", "reg", "isr"
        self.parent = parent      # enclosing Proc or None
        self.vector = vector
        self.params = []          # Syms
        self.scope = {}
        self.nslots = 0
        self.slot_sizes = []      # words per slot (VAR params: 0, an address)
        self.callable = False
        self.body = None
        self.result = None        # -lx1 function procedures: the result type
        self.ret = None           # ... and the RETURN expression (fr -> value)
        self.bytes = 0            # parameters and locals


UNIVERSE = {
    "INTEGER": Sym("type", "INTEGER", type=INT),
    "BOOLEAN": Sym("type", "BOOLEAN", type=BOOL),
    "STRING": Sym("type", "STRING", type=STR),
    "TRUE": Sym("const", "TRUE", type=BOOL, value=1),
    "FALSE": Sym("const", "FALSE", type=BOOL, value=0),
    "Read": Sym("std", "Read"),
    "Write": Sym("std", "Write"),
    "WriteLn": Sym("std", "WriteLn"),
    "Sleep": Sym("std", "Sleep"),
}

# The standard procedures of -lx1 (the guide's section 17), known only there.
LX1_UNIVERSE = {n: Sym("std", n) for n in ("INC", "DEC", "ODD", "LSL", "ASR", "ROR", "ASSERT", "INCL", "EXCL")}
LX1_UNIVERSE["SET"] = Sym("type", "SET", type=SETT)
LX1_UNIVERSE["CHAR"] = Sym("type", "CHAR", type=CHART)
LX1_UNIVERSE["ORD"] = Sym("std", "ORD")
LX1_UNIVERSE["CHR"] = Sym("std", "CHR")
LX1_UNIVERSE["LEN"] = Sym("std", "LEN")
LX1_FUNCTIONS = ("ODD", "LSL", "ASR", "ROR", "ORD", "CHR", "LEN")


def is_char_array(t):
    """-lx1: ARRAY n OF CHAR, which holds a string."""
    return t is not None and t.form == "array" and t.elem is CHART and t.length != -1


def string_of(cells, off, n):
    """The characters of a character array up to its first 0X (or its end)."""
    out = []
    for k in range(n):
        v = cells[off + k]
        if v is None:
            raise Undefined("a character array read before its string ends")
        if v == 0:
            break
        out.append(v)
    return out


def set_bits(lo, hi):
    """The SET lo..hi (empty when lo > hi)."""
    if lo > hi:
        return 0
    return (MASK << lo) & (MASK >> (15 - hi)) & MASK


def shifted(fn, v, n):
    """The word v shifted by LSL, ASR or ROR by n (0..15) places."""
    v &= MASK
    if fn == "LSL":
        return (v << n) & MASK
    if fn == "ASR":
        return ((v - 0x10000 if v & 0x8000 else v) >> n) & MASK
    return ((v >> n) | (v << (16 - n))) & MASK


# ---------------------------------------------------------------------------
# Run-time state

class State:
    def __init__(self, inp, limits):
        self.out = bytearray()
        self.inp = inp
        self.inpos = 0
        self.steps = 0
        self.max_steps = limits["steps"]
        self.max_depth = limits["depth"]
        self.max_ram = limits["ram"]
        self.depth = 0
        self.ram = 0
        self.sfr = {}             # register name -> value (None: unknown)
        self.ien = False
        self.level = 0            # the CPU's interrupt level
        self.isrs = {}            # vector -> body closure
        self.isr_frames = {}      # vector -> Proc
        self.locks = {}           # (id(cells), offset) -> (frame, symbol) of a running FOR

    def tick(self):
        self.steps += 1
        if self.steps > self.max_steps:
            raise Undefined("runs too long")


def chk(v):
    if v is None:
        raise Undefined("reads a variable that holds no value")
    return v


# An expression as the parser leaves it.
class E:
    __slots__ = ("kind", "type", "const", "fn", "desig", "sym", "paren", "sfr", "sval", "lenf")

    def __init__(self, kind, type=None, const=None, fn=None, desig=None, sym=None,
                 paren=False, sfr=None, sval=None, lenf=None):
        self.kind = kind      # "int", "bool", "cond", "sfr", "str", "agg"
        self.type = type
        self.const = const    # folded value of a constant (int or bool)
        self.fn = fn          # int/bool: fr -> value; cond: fr -> True/False
        self.desig = desig    # variables: fr -> (cells, offset)
        self.sym = sym        # the variable named (plain designators)
        self.paren = paren
        self.sfr = sfr        # bare SFR: register name
        self.sval = sval      # string literal
        self.lenf = lenf      # -lx1: an open array parameter: fr -> its length


class Parser:
    def __init__(self, text, state, level=0):
        self.lx = level           # language level: 1 with -lx1 (the guide's section 17)
        self.toks = scan(text, level)
        self.p = 0
        self.st = state
        self.proc = None          # Proc being compiled (None: module)
        self.module_scope = {}
        self.module_bytes = 0

    # -- tokens -------------------------------------------------------------
    @property
    def tok(self):
        return self.toks[self.p]

    def next(self):
        t = self.toks[self.p]
        if t.kind != "eof":
            self.p += 1
        return t

    def is_op(self, s):
        t = self.toks[self.p]
        return t.kind == "op" and t.val == s

    def is_kw(self, s):
        t = self.toks[self.p]
        return t.kind == "kw" and t.val == s

    def expect_op(self, s):
        if not self.is_op(s):
            raise Invalid("%s? at line %d (found %r)" % (s, self.tok.line, self.tok.val))
        self.next()

    def expect_kw(self, s):
        if not self.is_kw(s):
            raise Invalid("%s? at line %d (found %r)" % (s, self.tok.line, self.tok.val))
        self.next()

    def ident(self):
        t = self.tok
        if t.kind != "id":
            raise Invalid("ident? at line %d" % t.line)
        self.next()
        return t.val

    # -- symbols ------------------------------------------------------------
    def scope(self):
        return self.proc.scope if self.proc else self.module_scope

    def declare(self, sym):
        sc = self.scope()
        if sym.name in sc:
            raise Invalid("mult def " + sym.name)
        sc[sym.name] = sym

    def find(self, name):
        if self.proc is not None:
            if name in self.proc.scope:
                return self.proc.scope[name]
            p = self.proc.parent
            while p is not None:
                if name in p.scope:
                    s = p.scope[name]
                    if s.kind in ("proc", "type"):
                        return s
                    raise Invalid("level?! " + name)
                p = p.parent
        if name in self.module_scope:
            return self.module_scope[name]
        if name in UNIVERSE:
            return UNIVERSE[name]
        if self.lx and name in LX1_UNIVERSE:
            return LX1_UNIVERSE[name]
        raise Invalid("undef: " + name)

    # -- module -------------------------------------------------------------
    def module(self):
        self.expect_kw("MODULE")
        name = self.ident()
        self.expect_op(";")
        self.declarations(top=True)
        while self.is_kw("PROCEDURE") or self.is_kw("PROCEDURE*"):
            self.procedure()
            self.expect_op(";")
            while self.is_op(";"):
                self.next()
        body = None
        if self.is_kw("BEGIN"):
            self.next()
            body = self.stat_seq()
        self.expect_kw("END")
        if self.ident() != name:
            raise Invalid("no match")
        self.expect_op(".")
        return body

    def declarations(self, top):
        order = ["SFR", "CONST", "TYPE", "VAR"] if top else ["CONST", "TYPE", "VAR"]
        seen = -1
        while self.tok.kind == "kw" and self.tok.val in order:
            k = order.index(self.tok.val)
            if k <= seen:
                raise Invalid("declaration?")
            seen = k
            self.next()
            if order[k] == "SFR":
                while self.tok.kind == "id":
                    n = self.ident()
                    reg = n
                    if self.is_op("="):
                        self.next()
                        reg = self.ident()
                    self.expect_op(";")
                    self.declare(Sym("sfr", n, reg=reg))
            elif order[k] == "CONST":
                while self.tok.kind == "id":
                    n = self.ident()
                    self.expect_op("=")
                    e = self.expression()
                    if e.const is None or e.kind not in ("int", "bool", "set", "char"):
                        raise Invalid("expression not constant")
                    self.expect_op(";")
                    self.declare(Sym("const", n, type=e.type, value=e.const))
            elif order[k] == "TYPE":
                while self.tok.kind == "id":
                    n = self.ident()
                    self.expect_op("=")
                    t = self.type_()
                    self.expect_op(";")
                    self.declare(Sym("type", n, type=t))
            else:
                while self.tok.kind == "id":
                    names = [self.ident()]
                    while self.is_op(","):
                        self.next()
                        names.append(self.ident())
                    self.expect_op(":")
                    t = self.type_()
                    self.expect_op(";")
                    for n in names:
                        self.new_var(n, t)

    def new_var(self, n, t, isparam=False, varparam=False):
        if self.proc is None:
            s = Sym("var", n, type=t, cells=[None] * t.size)
            self.module_bytes += 2 * t.size
        else:
            pr = self.proc
            if pr.kind in ("reg", "isr") and t.form in ("array", "record") and not varparam:
                raise Invalid("no array here!")
            s = Sym("var", n, type=t, proc=pr, slot=pr.nslots, isparam=isparam,
                    varparam=varparam)
            pr.nslots += 1
            pr.slot_sizes.append(0 if varparam else t.size)
            pr.bytes += (4 if t.length == -1 else 2) if varparam else 2 * t.size
            if pr.kind in ("reg", "isr") and pr.bytes > 16:
                raise Invalid("too many variables for procedure")
        self.declare(s)
        return s

    def const_int(self):
        e = self.expression()
        if e.kind != "int" or e.const is None:
            raise Invalid("bad index")
        return e.const

    def type_(self):
        if self.is_kw("ARRAY"):
            self.next()
            n = self.const_int()
            self.expect_kw("OF")
            el = self.type_()
            return Type("array", n * el.size, length=n, elem=el)
        if self.is_kw("RECORD"):
            self.next()
            fields = {}
            off = 0
            while self.tok.kind == "id":
                names = [self.ident()]
                while self.is_op(","):
                    self.next()
                    names.append(self.ident())
                self.expect_op(":")
                t = self.type_()
                for n in names:
                    if n in fields:
                        raise Invalid("mult def " + n)
                    fields[n] = (off, t)
                    off += t.size
                if self.is_op(";"):
                    self.next()
                else:
                    break
            self.expect_kw("END")
            return Type("record", off, fields=fields)
        s = self.find(self.ident())
        if s.kind != "type":
            raise Invalid("type?")
        return s.type

    # -- procedures ---------------------------------------------------------
    def procedure(self):
        small = self.tok.val == "PROCEDURE*"
        self.next()
        name = self.ident()
        parent = self.proc
        if name == "ISR":
            if parent is not None:
                raise Invalid("interrupt-level?")
            self.expect_op("[")
            if self.tok.kind != "num" or self.tok.val not in VALID_VECTORS:
                raise Invalid("interrupt-vector?")
            vec = self.next().val
            self.expect_op("]")
            key = "ISR[%d]" % vec
            if key in self.module_scope:
                raise Invalid("mult def vector %d" % vec)
            pr = Proc("ISR", "isr", None, vec)
            self.module_scope[key] = Sym("isr", key)
        else:
            if parent is not None and parent.kind == "isr":
                raise Invalid("no procedure in interrupt!")
            pr = Proc(name, "reg" if small else "frame", parent)
            self.declare(Sym("proc", name, value=pr))
        self.proc = pr
        if pr.kind != "isr" and self.is_op("("):
            self.next()
            if self.is_op(")"):
                self.next()
            else:
                while True:
                    varparam = False
                    if self.is_kw("VAR"):
                        self.next()
                        varparam = True
                    names = [self.ident()]
                    while self.is_op(","):
                        self.next()
                        names.append(self.ident())
                    self.expect_op(":")
                    if self.lx and varparam and self.is_kw("ARRAY"):
                        # -lx1: an open array (length -1), its length passed with it
                        self.next()
                        self.expect_kw("OF")
                        es = self.find(self.ident())
                        if es.kind != "type":
                            raise Invalid("type?")
                        ts = Sym("type", "open", type=Type("array", 0, length=-1, elem=es.type))
                    else:
                        ts = self.find(self.ident())
                    if ts.kind != "type":
                        raise Invalid("type?")
                    if ts.type.form in ("array", "record") and not (self.lx and varparam):
                        raise Invalid("no struct params")
                    for n in names:
                        pr.params.append(self.new_var(n, ts.type, True, varparam))
                    if self.is_op(";"):
                        self.next()
                        continue
                    break
                self.expect_op(")")
        if self.lx and pr.kind != "isr" and self.is_op(":"):
            self.next()
            ts = self.find(self.ident())
            if ts.kind != "type" or ts.type not in (INT, BOOL, CHART):
                raise Invalid("bad type! (function result)")
            pr.result = ts.type
        self.expect_op(";")
        self.declarations(top=False)
        while self.is_kw("PROCEDURE") or self.is_kw("PROCEDURE*"):
            if pr.kind == "isr":
                raise Invalid("no procedure in interrupt!")
            self.procedure()
            self.expect_op(";")
        pr.callable = True
        body = []
        if self.is_kw("BEGIN"):
            self.next()
            body = self.stat_seq()
        if pr.result is not None or self.is_return():
            if pr.result is None or not self.is_return():
                raise Invalid("RETURN?")
            self.next()
            e = self.expression()
            if pr.result is INT:
                pr.ret = self.as_int(e, "RETURN")
            elif pr.result is CHART:
                if e.kind != "char":
                    raise Invalid("bad type! (RETURN)")
                pr.ret = e.fn
            elif e.kind != "bool":
                raise Invalid("bad type! (RETURN)")
            else:
                pr.ret = e.fn
        self.expect_kw("END")
        if self.tok.kind == "id":
            if self.next().val != ("ISR" if pr.kind == "isr" else name):
                raise Invalid("no match")
        pr.body = body
        self.proc = parent
        if pr.kind == "isr":
            self.st.isrs[pr.vector] = self.make_isr(pr)

    def is_return(self):
        return self.lx and self.tok.kind == "id" and self.tok.val == "RETURN"

    # -- expressions --------------------------------------------------------
    def expression(self):
        x = self.simple()
        t = self.tok
        if t.kind == "op" and t.val in ("=", "#", "<", "<=", ">", ">="):
            self.next()
            y = self.simple()
            return self.relation(t.val, x, y)
        if self.lx and t.kind == "id" and t.val == "IN":
            self.next()
            y = self.simple()
            return self.set_in(x, y)
        return x

    # -- -lx1: SET ------------------------------------------------------------
    def as_set(self, e, what):
        if e.kind == "set":
            return e.fn
        raise Invalid("bad type! (%s)" % what)

    def element(self, e):
        """An element: a constant 0..15, or a value the chip takes modulo 16."""
        f = self.as_int(e, "SET element")
        if e.kind == "int" and e.const is not None:
            if not 0 <= e.const <= 15:
                raise Invalid("value out of range (SET element %d)" % e.const)
        return lambda fr: f(fr) & 15

    def set_in(self, x, y):
        e = self.element(x)
        if y.kind == "sfr":
            s = self.sfr_reader(y.sfr)
        else:
            s = self.as_set(y, "IN")
        if x.const is not None and y.const is not None:
            v = (y.const >> x.const) & 1
            return E("bool", BOOL, const=v, fn=lambda fr: v)
        return E("bool", BOOL, fn=lambda fr: (s(fr) >> e(fr)) & 1)

    def set_constructor(self):
        self.next()
        parts = []
        const = 0
        while not self.is_op("}"):
            lo = self.expression()
            a = self.element(lo)
            if self.is_op(".."):
                self.next()
                hi = self.expression()
                b = self.element(hi)
                if lo.const is not None and hi.const is not None:
                    const |= set_bits(lo.const, hi.const)
                else:
                    parts.append(lambda fr, a=a, b=b: set_bits(a(fr), b(fr)))
            elif lo.const is not None:
                const |= 1 << lo.const
            else:
                parts.append(lambda fr, a=a: 1 << a(fr))
            if not self.is_op(","):
                break
            self.next()
        self.expect_op("}")
        if not parts:
            return E("set", SETT, const=const, fn=lambda fr: const)

        def build(fr):
            v = const
            for p in parts:
                v |= p(fr)
            return v
        return E("set", SETT, fn=build)

    def set_op(self, op, x, y):
        a, b = self.as_set(x, op), self.as_set(y, op)
        f = {"+": lambda u, v: u | v, "-": lambda u, v: u & ~v & MASK,
             "*": lambda u, v: u & v, "/": lambda u, v: u ^ v}[op]
        if x.const is not None and y.const is not None:
            r = f(x.const, y.const)
            return E("set", SETT, const=r, fn=lambda fr: r)
        return E("set", SETT, fn=lambda fr: f(a(fr), b(fr)))

    def as_int(self, e, what):
        if e.kind == "int":
            return e.fn
        if e.kind == "sfr":
            return self.sfr_reader(e.sfr)
        raise Invalid("bad type! (%s)" % what)

    def relation(self, op, x, y):
        if self.lx:
            return self.relation_value(op, x, y)
        if x.kind != "int" or y.kind != "int":
            raise Invalid("bad type! (relation)")
        a, b = x.fn, y.fn
        f = {
            "=": lambda fr: a(fr) == b(fr),
            "#": lambda fr: a(fr) != b(fr),
            "<": lambda fr: a(fr) < b(fr),
            "<=": lambda fr: a(fr) <= b(fr),
            ">": lambda fr: a(fr) > b(fr),
            ">=": lambda fr: a(fr) >= b(fr),
        }[op]
        return E("cond", fn=f)

    def text_of(self, e):
        """A string constant or a CHAR constant as a list of codes, or None."""
        if e.kind == "str":
            return [ord(c) for c in e.sval]
        if e.kind == "char" and e.const is not None:
            return [e.const]
        return None

    def string_relation(self, op, x, y):
        """Level 1: character arrays compared with each other or with a
        constant text, character by character up to the first 0X."""
        def side(e):
            if e.kind == "agg" and is_char_array(e.type):
                d, n = e.desig, e.type.length
                return lambda fr: string_of(*d(fr), n)
            t = self.text_of(e)
            if t is None:
                raise Invalid("bad type! (string relation)")
            return lambda fr: t
        a, b = side(x), side(y)
        cmp = {
            "=": lambda u, v: u == v, "#": lambda u, v: u != v,
            "<": lambda u, v: u < v, "<=": lambda u, v: u <= v,
            ">": lambda u, v: u > v, ">=": lambda u, v: u >= v,
        }[op]
        return E("bool", BOOL, fn=lambda fr: 1 if cmp(a(fr), b(fr)) else 0)

    def relation_value(self, op, x, y):
        """Level 1: a relation is a BOOLEAN value; = and # compare BOOLEANs
        (their words) and SETs too."""
        if (x.kind == "agg" and is_char_array(x.type)) or (y.kind == "agg" and is_char_array(y.type)):
            return self.string_relation(op, x, y)
        if not (x.kind == y.kind == "int" or x.kind == y.kind == "char" or
                (x.kind == y.kind and x.kind in ("bool", "set") and op in ("=", "#"))):
            raise Invalid("bad type! (relation)")
        a, b = x.fn, y.fn
        cmp = {
            "=": lambda u, v: u == v, "#": lambda u, v: u != v,
            "<": lambda u, v: u < v, "<=": lambda u, v: u <= v,
            ">": lambda u, v: u > v, ">=": lambda u, v: u >= v,
        }[op]
        return E("bool", BOOL, fn=lambda fr: 1 if cmp(a(fr), b(fr)) else 0)

    def logical(self, op, x, y):
        """Level 1: & and OR on two BOOLEANs, short-circuit, a BOOLEAN value."""
        if x.kind != "bool" or y.kind != "bool":
            raise Invalid("bad type! (%s)" % op)
        a, b = self.as_cond(x), self.as_cond(y)
        if op == "&":
            return E("bool", BOOL, fn=lambda fr: 1 if a(fr) and b(fr) else 0)
        return E("bool", BOOL, fn=lambda fr: 1 if a(fr) or b(fr) else 0)

    def as_cond(self, e):
        """A condition from a condition or a Boolean operand."""
        if e.kind == "cond":
            return e.fn
        if e.kind == "bool":
            f = e.fn

            def test(fr):
                v = f(fr)
                if v not in (0, 1):
                    raise Undefined("a BOOLEAN holds %d" % v)
                return v == 1
            return test
        raise Invalid("condition expected")

    def simple(self):
        if self.is_op("+"):
            self.next()
        elif self.is_op("-"):
            if not self.lx:
                raise Invalid("no negative integers!")
            self.next()
            e = self.term()
            f = self.as_set(e, "-")
            if e.const is not None:
                c = ~e.const & MASK
                x = E("set", SETT, const=c, fn=lambda fr: c)
            else:
                x = E("set", SETT, fn=lambda fr: ~f(fr) & MASK)
        else:
            x = None
        if x is None:
            x = self.term()
        while self.tok.kind in ("op", "kw") and self.tok.val in ("+", "-", "ANDB", "ORB", "XORB", "OR"):
            op = self.next().val
            if self.lx and op in ("+", "-") and (x.kind == "set"):
                x = self.set_op(op, x, self.term())
            elif op == "OR" and self.lx:
                x = self.logical(op, x, self.term())
            elif op == "OR":
                if not self.is_op("("):
                    raise Invalid("( ?")
                y = self.term()
                a, b = self.as_cond(x), self.as_cond(y)
                x = E("cond", fn=lambda fr, a=a, b=b: a(fr) or b(fr))
            else:
                y = self.term()
                x = self.arith(op, x, y)
        return x

    def term(self):
        x = self.factor()
        while self.tok.kind in ("op", "kw") and self.tok.val in ("*", "DIV", "MOD", "&", "/"):
            op = self.next().val
            if self.lx and op in ("*", "/") and x.kind == "set":
                x = self.set_op(op, x, self.factor())
            elif op == "/":
                raise Invalid("bad type! (/)")
            elif op == "&" and self.lx:
                x = self.logical(op, x, self.factor())
            elif op == "&":
                if not self.is_op("("):
                    raise Invalid("( ?")
                y = self.factor()
                a, b = self.as_cond(x), self.as_cond(y)
                x = E("cond", fn=lambda fr, a=a, b=b: a(fr) and b(fr))
            else:
                y = self.factor()
                x = self.arith(op, x, y)
        return x

    def arith(self, op, x, y):
        if x.kind in ("bool", "cond") or y.kind in ("bool", "cond"):
            raise Invalid("operator?")
        a = self.as_int(x, op)
        b = self.as_int(y, op)
        if x.const is not None and y.const is not None and x.kind == "int" and y.kind == "int":
            u, v = x.const, y.const
            if op in ("ANDB", "ORB", "XORB"):
                raise Invalid("bad type! (%s on constants)" % op)
            if op == "+":
                r = u + v
            elif op == "-":
                r = u - v
            elif op == "*":
                r = u * v
            else:
                if v == 0:
                    raise Undefined("DIV or MOD of two constants by 0")
                r = u // v if op == "DIV" else u % v
            if r < 0 or r > MASK:
                raise Invalid("constant out of range (overflow/underflow)")
            return E("int", INT, const=r, fn=lambda fr, r=r: r)
        if op == "+":
            f = lambda fr: (a(fr) + b(fr)) & MASK
        elif op == "-":
            f = lambda fr: (a(fr) - b(fr)) & MASK
        elif op == "*":
            f = lambda fr: (a(fr) * b(fr)) & MASK
        elif op == "ANDB":
            f = lambda fr: a(fr) & b(fr)
        elif op == "ORB":
            f = lambda fr: a(fr) | b(fr)
        elif op == "XORB":
            f = lambda fr: a(fr) ^ b(fr)
        elif y.const is not None and y.const == 0 and y.kind == "int":
            f = lambda fr: (a(fr), MASK)[1]   # by the constant 0: 65535
        elif op == "DIV":
            def f(fr):
                u = a(fr)
                v = b(fr)
                if v == 0:
                    raise Undefined("DIV by a variable holding 0")
                return u // v
        else:
            def f(fr):
                u = a(fr)
                v = b(fr)
                if v == 0:
                    raise Undefined("MOD by a variable holding 0")
                return u % v
        return E("int", INT, fn=f)

    def factor(self):
        t = self.tok
        if t.kind == "num":
            self.next()
            v = t.val
            return E("int", INT, const=v, fn=lambda fr: v)
        if t.kind == "chr":
            self.next()
            v = t.val
            return E("char", CHART, const=v, fn=lambda fr: v)
        if t.kind == "str" and self.lx and len(t.val) == 1:
            # -lx1: a string of one character is a CHAR (and still a string
            # where a STRING is expected)
            self.next()
            v = ord(t.val)
            return E("char", CHART, const=v, fn=lambda fr: v, sval=t.val)
        if t.kind == "str":
            self.next()
            return E("str", STR, sval=t.val)
        if self.lx and t.kind == "op" and t.val == "{":
            return self.set_constructor()
        if t.kind == "op" and t.val == "(":
            self.next()
            e = self.expression()
            self.expect_op(")")
            # The value keeps its kind; a parenthesised constant stays constant.
            return E(e.kind, e.type, const=e.const, fn=e.fn, paren=True, sfr=e.sfr)
        if t.kind == "op" and t.val == "~":
            self.next()
            e = self.factor()
            if e.kind == "int":
                f = e.fn
                return E("int", INT, fn=lambda fr: f(fr) ^ 1)
            if e.kind == "bool" and (self.lx or not e.paren):
                f = e.fn

                def neg(fr):
                    v = f(fr)
                    if v not in (0, 1):
                        raise Undefined("a BOOLEAN holds %d" % v)
                    return v ^ 1
                return E("bool", BOOL, fn=neg)
            raise Invalid("~ on something that is no BOOLEAN or INTEGER value")
        if t.kind == "id":
            if self.lx and t.val in LX1_FUNCTIONS and self.find(t.val).kind == "std":
                return self.std_function(t.val)
            s = self.find(t.val)
            if s.kind == "proc" and s.value.result is not None:
                self.next()
                pr = s.value
                f = self.call(pr)
                if pr.result is INT:
                    return E("int", INT, fn=f)
                if pr.result is CHART:
                    return E("char", CHART, fn=f)

                def value(fr):
                    v = f(fr)
                    if v not in (0, 1):
                        raise Undefined("a BOOLEAN holds %d" % v)
                    return v
                return E("bool", BOOL, fn=value)
            return self.designator()
        raise Invalid("factor? at line %d (%r)" % (t.line, t.val))

    def std_function(self, name):
        """-lx1: ODD(x), LSL(x, n), ASR(x, n), ROR(x, n), ORD(c), CHR(x)."""
        self.next()
        self.expect_op("(")
        e = self.expression()
        if name == "LEN":
            self.expect_op(")")
            if e.kind != "agg" or e.type.form != "array":
                raise Invalid("bad type! (LEN)")
            if e.lenf is not None:
                return E("int", INT, fn=e.lenf)
            n = e.type.length
            return E("int", INT, const=n, fn=lambda fr: n)
        if name == "ORD":
            self.expect_op(")")
            if e.kind != "char":
                raise Invalid("bad type! (ORD)")
            return E("int", INT, const=e.const, fn=e.fn)
        if name == "CHR":
            self.expect_op(")")
            x = self.as_int(e, name)
            if e.kind == "int" and e.const is not None:
                if e.const > 255:
                    raise Invalid("value out of range (CHR %d)" % e.const)
                v = e.const
                return E("char", CHART, const=v, fn=lambda fr: v)
            # a computed code keeps its low byte
            return E("char", CHART, fn=lambda fr: x(fr) & 0xFF)
        x = self.as_int(e, name)
        xc = e.const if e.kind == "int" else None
        if name == "ODD":
            self.expect_op(")")
            if xc is not None:
                v = xc & 1
                return E("bool", BOOL, const=v, fn=lambda fr: v)
            return E("bool", BOOL, fn=lambda fr: x(fr) & 1)
        self.expect_op(",")
        c = self.expression()
        n = self.as_int(c, name)
        nc = c.const if c.kind == "int" else None
        self.expect_op(")")
        if nc is not None and not 0 <= nc <= 15:
            raise Invalid("value out of range (shift count %d)" % nc)
        if xc is not None and nc is not None:
            v = shifted(name, xc, nc)
            return E("int", INT, const=v, fn=lambda fr: v)
        # The chip takes the low four bits of a count in a register.
        return E("int", INT, fn=lambda fr: shifted(name, x(fr), n(fr) & 15))

    def designator(self):
        name = self.ident()
        s = self.find(name)
        if s.kind == "const":
            v = s.value
            if s.type is BOOL:
                return E("bool", BOOL, const=v, fn=lambda fr: v)
            if s.type is SETT:
                return E("set", SETT, const=v, fn=lambda fr: v)
            if s.type is CHART:
                return E("char", CHART, const=v, fn=lambda fr: v)
            return E("int", INT, const=v, fn=lambda fr: v)
        if s.kind == "sfr":
            if self.is_op("[") or self.is_op("."):
                raise Invalid("selector on an SFR")
            return E("sfr", sfr=self.sfr_name(s.reg))
        if s.kind != "var":
            raise Invalid("factor? (%s)" % name)
        d = self.var_desig(s)
        t = s.type
        lenf = None
        if t.form == "array" and t.length == -1:
            k = s.slot
            lenf = lambda fr: fr[k][2]
        plain = True
        while self.is_op("[") or self.is_op("."):
            plain = False
            if self.is_op("["):
                self.next()
                if t.form != "array":
                    raise Invalid("not an array")
                ie = self.expression()
                self.expect_op("]")
                idx = self.as_int(ie, "index")
                n, es = t.length, t.elem.size
                if n == -1:
                    # an open array: the index checked against the length passed
                    def d(fr, d=d, idx=idx, lf=lenf, es=es):
                        cells, off = d(fr)
                        k, m = idx(fr), lf(fr)
                        if not 1 <= k <= m:
                            raise Undefined("index %d outside 1..%d" % (k, m))
                        return cells, off + (k - 1) * es
                    lenf = None
                    t = t.elem
                    continue
                if ie.const is not None and ie.kind == "int":
                    k = ie.const
                    if not 1 <= k <= n:
                        raise Undefined("constant index %d outside 1..%d" % (k, n))
                    o = (k - 1) * es
                    d = (lambda d, o: lambda fr: (lambda c: (c[0], c[1] + o))(d(fr)))(d, o)
                else:
                    def d(fr, d=d, idx=idx, n=n, es=es):
                        cells, off = d(fr)
                        k = idx(fr)
                        if not 1 <= k <= n:
                            raise Undefined("index %d outside 1..%d" % (k, n))
                        return cells, off + (k - 1) * es
                t = t.elem
            else:
                self.next()
                if t.form != "record":
                    raise Invalid("not a record")
                fn = self.ident()
                if fn not in t.fields:
                    raise Invalid("undef field " + fn)
                o, ft = t.fields[fn]
                d = (lambda d, o: lambda fr: (lambda c: (c[0], c[1] + o))(d(fr)))(d, o)
                t = ft
        if t.form in ("array", "record"):
            return E("agg", t, desig=d, sym=s if plain else None, lenf=lenf)
        if t.form == "str":
            raise Undefined("uses a STRING variable")
        reader = self.reader(d, s if plain else None)
        kind = {"int": "int", "bool": "bool", "str": "str", "set": "set", "char": "char"}[t.form]
        return E(kind, t, fn=reader, desig=d, sym=s if plain else None)

    def var_desig(self, s):
        if s.proc is None:
            cells = s.cells
            return lambda fr: (cells, 0)
        if s.proc is not self.proc:
            raise Invalid("level?!")
        k = s.slot
        if s.varparam and s.type.length == -1:
            return lambda fr: fr[k][:2]
        if s.varparam:
            return lambda fr: fr[k]
        return lambda fr: (fr[k], 0)

    def reader(self, d, sym):
        st = self.st

        def read(fr):
            cells, off = d(fr)
            if st.locks:
                lk = st.locks.get((id(cells), off))
                if lk is not None and (lk[0] is not fr or lk[1] is not sym):
                    raise Undefined("the control variable of a running FOR is read elsewhere")
            v = cells[off]
            if v is None:
                raise Undefined("reads a variable that holds no value")
            return v
        return read

    def writer(self, d, sym):
        st = self.st

        def write(fr, v):
            cells, off = d(fr)
            if st.locks and (id(cells), off) in st.locks:
                raise Undefined("the control variable of a running FOR is assigned")
            cells[off] = v
        return write

    # -- SFRs ---------------------------------------------------------------
    def sfr_name(self, reg):
        if reg.startswith("e"):
            r = reg[1:]
            if r not in PLAIN_ESFRS:
                raise Undefined("extended SFR %s is not one the tester knows" % reg)
            return r
        if reg in PLAIN_SFRS or reg in IC_VECTORS or reg in ("PSW", "ZEROS", "ONES"):
            return reg
        raise Undefined("SFR %s is not one the tester knows" % reg)

    def sfr_reader(self, r):
        st = self.st
        if r == "ZEROS":
            return lambda fr: 0
        if r == "ONES":
            return lambda fr: MASK
        if r == "PSW":
            def psw(fr):
                raise Undefined("reads PSW (its flags)")
            return psw

        def read(fr):
            v = st.sfr.get(r)
            if v is None:
                raise Undefined("reads SFR %s before it was written" % r)
            return v
        return read

    def sfr_writer(self, r):
        st = self.st
        if r in ("ZEROS", "ONES"):
            raise Undefined("writes %s" % r)
        if r == "PSW":
            def wpsw(fr, v):
                st.ien = bool(v & 0x0800)
                st.level = v >> 12
                st.sfr["PSW"] = None
                self.poll()
            return wpsw
        if r in IC_VECTORS:
            def wic(fr, v):
                st.sfr[r] = v
                self.poll()
            return wic

        def w(fr, v):
            st.sfr[r] = v
        return w

    def poll(self):
        """Takes every interrupt request that can be taken now."""
        st = self.st
        while st.ien:
            best = None
            for name, vec in IC_VECTORS.items():
                v = st.sfr.get(name)
                if v is None or not (v & 0x80) or not (v & 0x40):
                    continue
                lvl = (v >> 2) & 15
                if lvl <= st.level:
                    continue
                key = (lvl, v & 3)
                if best is None or key > best[0]:
                    best = (key, name, vec)
            if best is None:
                return
            _, name, vec = best
            st.sfr[name] &= ~0x80 & MASK
            saved = st.level
            st.level = best[0][0]
            isr = st.isrs.get(vec)
            if isr is not None:
                isr()
            st.level = saved

    def make_isr(self, pr):
        st = self.st
        body = pr.body

        def run():
            st.depth += 1
            if st.depth > st.max_depth:
                raise Undefined("too deep")
            fr = [[None] * sz for sz in pr.slot_sizes]
            st.tick()
            for s in body:
                s(fr)
            st.depth -= 1
        return run

    # -- statements ---------------------------------------------------------
    def stat_seq(self):
        stats = []
        while True:
            t = self.tok
            if t.kind == "op" and t.val == ";":
                self.next()
                continue
            if t.kind == "kw" and t.val in ("END", "ELSE", "ELSIF", "UNTIL"):
                return stats
            if self.lx and t.kind == "op" and t.val == "|":
                return stats
            if self.is_return():
                return stats
            if t.kind == "eof":
                raise Invalid("unexpected EOF")
            stats.append(self.statement())

    def statement(self):
        t = self.tok
        if t.kind == "kw":
            if t.val == "IF":
                return self.if_()
            if t.val == "WHILE":
                return self.while_()
            if t.val == "REPEAT":
                return self.repeat_()
            if t.val == "FOR":
                return self.for_()
            raise Invalid("statement? at line %d (%s)" % (t.line, t.val))
        if t.kind != "id":
            raise Invalid("statement? at line %d (%r)" % (t.line, t.val))
        if self.lx and t.val == "CASE":
            return self.case_()
        s = self.find(t.val)
        if s.kind == "proc":
            if s.value.result is not None:
                raise Invalid("statement?! (a function called as a statement)")
            self.next()
            return self.call(s.value)
        if s.kind == "std":
            self.next()
            return self.std(s.name)
        if s.kind == "sfr":
            self.next()
            r = self.sfr_name(s.reg)
            self.expect_op(":=")
            e = self.expression()
            if e.kind != "int":
                raise Invalid("incompatible assignement (SFR)")
            f = e.fn
            w = self.sfr_writer(r)
            st = self.st

            def assign_sfr(fr):
                st.tick()
                w(fr, f(fr))
            return assign_sfr
        if s.kind != "var":
            raise Invalid("statement?! (%s)" % t.val)
        x = self.designator()
        self.expect_op(":=")
        y = self.expression()
        return self.assignment(x, y)

    def assignment(self, x, y):
        st = self.st
        if self.lx and x.kind == "agg" and is_char_array(x.type) and self.text_of(y) is not None:
            # a string constant, padded with 0X to the array's end
            codes, n, dx = self.text_of(y), x.type.length, x.desig
            if len(codes) > n:
                raise Invalid("string too long!")
            vals = codes + [0] * (n - len(codes))

            def fill(fr):
                st.tick()
                cd, od = dx(fr)
                cd[od:od + n] = vals
            return fill
        if x.kind == "agg":
            if y.kind != "agg" or y.type is not x.type or (
                    x.type.form != "record" and not (self.lx and is_char_array(x.type))):
                raise Invalid("incompatible assignement (structured)")
            dx, dy, n = x.desig, y.desig, x.type.size

            def copy(fr):
                st.tick()
                cs, os_ = dy(fr)
                vals = cs[os_:os_ + n]
                if None in vals:
                    raise Undefined("copies a record that holds no value")
                cd, od = dx(fr)
                if st.locks:
                    for k in range(n):
                        if (id(cd), od + k) in st.locks:
                            raise Undefined("the control variable of a running FOR is assigned")
                cd[od:od + n] = vals
            return copy
        w = self.writer(x.desig, x.sym)
        if x.kind == "int":
            if y.kind == "int":
                f = y.fn
            elif y.kind == "sfr":
                f = self.sfr_reader(y.sfr)
            else:
                raise Invalid("incompatible assignement")
        elif x.kind == "char":
            if y.kind != "char":
                raise Invalid("incompatible assignement (CHAR)")
            f = y.fn
        elif x.kind == "set":
            if y.kind == "set":
                f = y.fn
            elif y.kind == "sfr":
                f = self.sfr_reader(y.sfr)
            else:
                raise Invalid("incompatible assignement (SET)")
        elif x.kind == "bool":
            if y.kind != "bool" or (y.paren and not self.lx):
                raise Invalid("incompatible assignement")
            g = y.fn

            def f(fr):
                v = g(fr)
                if v not in (0, 1):
                    raise Undefined("a BOOLEAN holds %d" % v)
                return v
        else:
            raise Invalid("illegal assignement")

        def assign(fr):
            st.tick()
            w(fr, f(fr))
        return assign

    def condition(self):
        e = self.expression()
        if e.kind not in ("cond", "bool"):
            raise Invalid("condition expected")
        return self.as_cond(e)

    def case_(self):
        """-lx1: CASE e OF labels: ... | ... [ELSE ...] END; a value no
        label names, without ELSE, stops the program."""
        self.next()
        sel = self.expression()
        kind = "char" if sel.kind == "char" else "int"
        f = sel.fn if kind == "char" else self.as_int(sel, "CASE")
        self.expect_kw("OF")
        arms = []
        seen = []

        def label():
            e = self.expression()
            if e.kind not in ("int", "char") or e.const is None:
                raise Invalid("expression not constant (CASE label)")
            if e.kind != kind:
                raise Invalid("bad type! (CASE label)")
            return e.const

        def arm():
            if self.is_op("|") or self.is_kw("ELSE") or self.is_kw("END"):
                return
            ranges = []
            while True:
                lo = hi = label()
                if self.is_op(".."):
                    self.next()
                    hi = label()
                if lo > hi:
                    raise Invalid("empty range")
                if any(lo <= h and l <= hi for l, h in seen):
                    raise Invalid("case label twice")
                seen.append((lo, hi))
                ranges.append((lo, hi))
                if not self.is_op(","):
                    break
                self.next()
            self.expect_op(":")
            arms.append((ranges, self.stat_seq()))
        arm()
        while self.is_op("|"):
            self.next()
            arm()
        other = None
        if self.is_kw("ELSE"):
            self.next()
            other = self.stat_seq()
        self.expect_kw("END")
        st = self.st

        def run(fr):
            st.tick()
            v = f(fr)
            for ranges, ss in arms:
                if any(lo <= v <= hi for lo, hi in ranges):
                    for s in ss:
                        s(fr)
                    return
            if other is None:
                raise Undefined("no CASE label for the value %d" % v)
            for s in other:
                s(fr)
        return run

    def if_(self):
        self.next()
        arms = []
        c = self.condition()
        self.expect_kw("THEN")
        arms.append((c, self.stat_seq()))
        while self.is_kw("ELSIF"):
            self.next()
            c = self.condition()
            self.expect_kw("THEN")
            arms.append((c, self.stat_seq()))
        other = []
        if self.is_kw("ELSE"):
            self.next()
            other = self.stat_seq()
        self.expect_kw("END")
        st = self.st

        def run(fr):
            st.tick()
            for c, ss in arms:
                if c(fr):
                    for s in ss:
                        s(fr)
                    return
            for s in other:
                s(fr)
        return run

    def while_(self):
        self.next()
        c = self.condition()
        self.expect_kw("DO")
        ss = self.stat_seq()
        self.expect_kw("END")
        st = self.st

        def run(fr):
            st.tick()
            while c(fr):
                st.tick()
                for s in ss:
                    s(fr)
        return run

    def repeat_(self):
        self.next()
        ss = self.stat_seq()
        self.expect_kw("UNTIL")
        c = self.condition()
        # The symbol after the condition is the statement's closing ";".
        self.expect_op(";")
        st = self.st

        def run(fr):
            while True:
                st.tick()
                for s in ss:
                    s(fr)
                if c(fr):
                    return
        return run

    def for_(self):
        self.next()
        if self.tok.kind != "id":
            raise Invalid(" FOR IDENT?")
        s = self.find(self.tok.val)
        if s.kind != "var" or s.type is not INT:
            raise Invalid("FOR variable is no INTEGER variable")
        x = self.designator()
        if x.sym is None:
            raise Invalid(" assignement? (FOR over an element or a field)")
        self.expect_op(":=")
        first = self.expression()
        if first.kind != "int":
            raise Invalid("FOR start is no INTEGER")
        self.expect_kw("TO")
        last = self.expression()
        if last.kind != "int":
            raise Invalid("FOR limit is no INTEGER")
        self.expect_kw("DO")
        ss = self.stat_seq()
        self.expect_kw("END")
        st = self.st
        d, sym, ffirst, flast = x.desig, x.sym, first.fn, last.fn

        def run(fr):
            st.tick()
            cells, off = d(fr)
            if st.locks and (id(cells), off) in st.locks:
                raise Undefined("the control variable of a running FOR is assigned")
            cells[off] = ffirst(fr)
            lim = flast(fr)
            if lim == MASK:
                raise Undefined("a FOR limit of 65535 never ends")
            key = (id(cells), off)
            st.locks[key] = (fr, sym)
            try:
                i = cells[off]
                while i <= lim:
                    st.tick()
                    for s_ in ss:
                        s_(fr)
                    i += 1
                    cells[off] = i
            finally:
                del st.locks[key]
        return run

    # -- calls --------------------------------------------------------------
    def call(self, pr):
        if self.proc is not None and self.proc.kind == "isr":
            raise Invalid("No procedure-call in interrupt!")
        if not pr.callable:
            raise Invalid("forward call")
        if pr is self.proc and pr.kind != "frame":
            raise Undefined("recursion of a register procedure")
        actuals = []
        if self.is_op("("):
            self.next()
            if self.is_op(")"):
                self.next()
            else:
                while True:
                    actuals.append(self.expression())
                    if self.is_op(","):
                        self.next()
                        continue
                    self.expect_op(")")
                    break
        if len(actuals) < len(pr.params):
            raise Invalid("too few parameters")
        if len(actuals) > len(pr.params):
            raise Invalid("too many parameters")
        passes = []
        for a, f in zip(actuals, pr.params):
            if a.sym is not None and a.sym.varparam and a.sym.proc is self.proc and a.kind != "agg":
                raise Invalid("parametertype? (a VAR parameter passed on)")
            if a.paren and a.kind == "bool" and not self.lx:
                raise Invalid("a parenthesised BOOLEAN as a parameter")
            if f.varparam and f.type.length == -1:
                # an open array: the actual's cells and its length
                if a.kind != "agg" or a.type.form != "array" or a.type.elem is not f.type.elem:
                    raise Invalid("bad parameter type (open array)")
                n, lf, ad = a.type.length, a.lenf, a.desig
                if lf is not None:
                    passes.append((True, lambda fr, ad=ad, lf=lf: ad(fr) + (lf(fr),)))
                else:
                    passes.append((True, lambda fr, ad=ad, n=n: ad(fr) + (n,)))
                continue
            if f.varparam:
                if a.desig is None or a.kind not in ("int", "bool", "set", "char") + (("agg",) if self.lx else ()):
                    raise Invalid("VAR actual is no variable")
                if a.type is not f.type:
                    raise Invalid("bad parameter type")
                passes.append((True, a.desig))
            else:
                if f.type is STR:
                    if a.kind != "str" and not (a.kind == "char" and a.sval is not None):
                        raise Invalid("bad parameter type")
                    passes.append((False, lambda fr: None))
                    continue
                if a.kind == "sfr":
                    raise Invalid("bad parameter type (SFR)")
                if a.type is not f.type or a.kind not in ("int", "bool", "set", "char"):
                    raise Invalid("bad parameter type")
                passes.append((False, a.fn))
        st = self.st
        sizes = pr.slot_sizes
        nparams = len(pr.params)
        frame_bytes = 2 * sum(sizes) + 2 * sum(1 for s in sizes if s == 0) if pr.kind == "frame" else 0

        def do_call(fr):
            st.tick()
            new = []
            for byref, f in passes:
                if byref:
                    new.append(f(fr))
                else:
                    new.append([f(fr)])
            for sz in sizes[nparams:]:
                new.append([None] * sz)
            st.depth += 1
            st.ram += frame_bytes
            if st.depth > st.max_depth:
                raise Undefined("calls nest too deep")
            if st.ram > st.max_ram:
                raise Undefined("frames use too much RAM")
            for s in pr.body:
                s(new)
            v = pr.ret(new) if pr.ret is not None else None
            st.depth -= 1
            st.ram -= frame_bytes
            return v
        return do_call

    def std(self, name):
        st = self.st
        if name in ("INC", "DEC"):
            self.expect_op("(")
            if self.tok.kind != "id" or self.find(self.tok.val).kind != "var":
                raise Invalid("%s of no variable" % name)
            x = self.designator()
            if x.kind != "int":
                raise Invalid("bad type! (%s)" % name)
            amount = lambda fr: 1
            if self.is_op(","):
                self.next()
                amount = self.as_int(self.expression(), name)
            self.expect_op(")")
            d, sym, sign = x.desig, x.sym, 1 if name == "INC" else -1
            reader, writer = self.reader, self.writer

            def step(fr):
                st.tick()
                cell = d(fr)  # the address is computed once
                n = amount(fr)
                at = lambda fr: cell
                v = reader(at, sym)(fr)
                writer(at, sym)(fr, (v + sign * n) & MASK)
            return step
        if name in ("INCL", "EXCL"):
            self.expect_op("(")
            if self.tok.kind != "id" or self.find(self.tok.val).kind != "var":
                raise Invalid("%s of no variable" % name)
            x = self.designator()
            if x.kind != "set":
                raise Invalid("bad type! (%s)" % name)
            self.expect_op(",")
            e = self.element(self.expression())
            self.expect_op(")")
            d, sym, incl = x.desig, x.sym, name == "INCL"
            reader, writer = self.reader, self.writer

            def change(fr):
                st.tick()
                cell = d(fr)
                k = e(fr)
                at = lambda fr: cell
                v = reader(at, sym)(fr)
                writer(at, sym)(fr, v | (1 << k) if incl else v & ~(1 << k) & MASK)
            return change
        if name == "ASSERT":
            self.expect_op("(")
            c = self.condition()
            self.expect_op(")")

            def check(fr):
                st.tick()
                if not c(fr):
                    raise Undefined("an ASSERT fails")
            return check
        if name in LX1_FUNCTIONS:
            raise Invalid("statement?! (%s)" % name)
        if name == "Sleep":
            def sleep(fr):
                st.tick()
                for ic in IC_VECTORS:
                    v = st.sfr.get(ic)
                    if v is not None and (v & 0xC0) == 0xC0:
                        raise Undefined("Sleep with an interrupt request pending")
                raise Halt()
            return sleep
        if name == "Read":
            self.expect_op("(")
            x = self.designator() if self.tok.kind == "id" else None
            if x is None or x.desig is None or x.kind not in ("int", "bool", "char"):
                raise Invalid("read where to?")
            self.expect_op(")")
            w = self.writer(x.desig, x.sym)

            def read(fr):
                st.tick()
                if st.inpos >= len(st.inp):
                    raise Halt()
                b = st.inp[st.inpos]
                st.inpos += 1
                w(fr, b)
            return read
        # Write, WriteLn
        ln = name == "WriteLn"
        items = []
        if self.is_op("("):
            self.next()
            while True:
                e = self.expression()
                hexf = False
                if self.is_op(":"):
                    self.next()
                    if self.tok.kind != "id" or self.tok.val != "h":
                        raise Invalid("format?")
                    self.next()
                    hexf = True
                if e.kind == "str":
                    s = e.sval.encode("latin-1")
                    items.append(lambda fr, s=s: s)
                elif e.kind == "char":
                    f = e.fn
                    if hexf:
                        items.append(lambda fr, f=f: b"%04X" % f(fr))
                    else:
                        items.append(lambda fr, f=f: bytes([f(fr) & 0xFF]))
                elif e.kind == "set":
                    f = e.fn
                    if hexf:
                        items.append(lambda fr, f=f: b"%04X" % f(fr))
                    else:
                        items.append(lambda fr, f=f: b"%d" % f(fr))
                elif e.kind in ("int", "sfr"):
                    f = self.as_int(e, "Write")
                    if hexf:
                        items.append(lambda fr, f=f: b"%04X" % f(fr))
                    else:
                        items.append(lambda fr, f=f: b"%d" % f(fr))
                elif e.kind == "bool" and not hexf and (self.lx or not e.paren):
                    g = e.fn

                    def wb(fr, g=g):
                        v = g(fr)
                        if v not in (0, 1):
                            raise Undefined("a BOOLEAN holds %d" % v)
                        return b"%d" % v
                    items.append(wb)
                else:
                    raise Invalid("bad writeparameter!")
                if self.is_op(","):
                    self.next()
                    continue
                self.expect_op(")")
                break
        elif not ln:
            raise Invalid(" (?!")

        def write(fr):
            st.tick()
            if st.depth + 1 > st.max_depth:
                raise Undefined("calls nest too deep")
            for it in items:
                st.out += it(fr)
            if ln:
                st.out += b"\r\n"
        return write


def module_level(text):
    """The language level a generated module is meant for: 1 when its first
    line is the comment (* -lx1 *), which difftest turns into the option."""
    return 1 if text.startswith(LX1_MARK) else 0


LX1_MARK = "(* -lx1 *)"


def evaluate(text, inp=b"", limits=None, level=None):
    if level is None:
        level = module_level(text)
    lim = dict(LIMITS)
    if limits:
        lim.update(limits)
    st = State(inp, lim)
    try:
        p = Parser(text, st, level)
        body = p.module()
        if p.tok.kind != "eof":
            pass  # nothing after the final period is read
        if p.module_bytes + 10 > lim["ram"]:
            raise Invalid("module variables use too much RAM")
        st.ram = p.module_bytes + 10
    except Invalid as e:
        return Outcome("invalid", reason=str(e))
    except Undefined as e:
        return Outcome("undefined", reason=str(e))
    except RecursionError:
        return Outcome("invalid", reason="nested too deep for the evaluator")
    try:
        fr = []
        for s in body or []:
            s(fr)
    except Halt:
        pass
    except Undefined as e:
        return Outcome("undefined", bytes(st.out), reason=str(e), steps=st.steps)
    except RecursionError:
        return Outcome("undefined", bytes(st.out), reason="nested too deep for the evaluator")
    return Outcome("ok", bytes(st.out), steps=st.steps)


if __name__ == "__main__":
    import sys
    data = open(sys.argv[1], encoding="latin-1").read()
    inp = open(sys.argv[2], "rb").read() if len(sys.argv) > 2 else b""
    o = evaluate(data, inp)
    if o.status == "ok":
        sys.stdout.buffer.write(o.output)
    else:
        print("%s: %s" % (o.status, o.reason))
        sys.exit(1)
