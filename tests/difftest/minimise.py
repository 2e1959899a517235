"""Shrinks a failing module while it stays valid (the evaluator finds its
meaning defined) and fails in the same way (the same failure kind and
detail) with the same option set.

Passes, repeated until none shrinks the module any more or the time is up:
delta debugging over lines; removing the head and END of a compound
statement together (its body stays); deleting runs of tokens inside a line;
replacing numbers by 0 or 1.
"""

import re
import sys
import time

import lang


def failure(text, inp, opts, runner):
    import difftest
    o = lang.evaluate(text, inp)
    if o.status != "ok":
        return None
    r = runner.run(text, inp, [opts], 500_000)[0]
    return difftest.judge(r, o.output)


def split_statements(lines):
    """Lines holding several simple statements separated by ";" become one
    line per statement, so that line deletion can take them one by one."""
    out = []
    for l in lines:
        s = l.strip()
        if ";" in s[:-1] and not re.match(r"(IF|WHILE|FOR|REPEAT|UNTIL|ELSIF|PROCEDURE|VAR|TYPE|CONST|SFR|MODULE|END)\b", s) \
                and '"' not in s and not re.search(r"\b(DO|THEN|END|UNTIL)\b", s):
            ind = l[:len(l) - len(l.lstrip())]
            out += [ind + p.strip() for p in s.split(";") if p.strip()]
        else:
            out.append(l)
    return out


class Shrinker:
    def __init__(self, inp, opts, runner, target, deadline):
        self.inp = inp
        self.opts = opts
        self.runner = runner
        self.target = target
        self.deadline = deadline
        self.tries = 0
        self.seen = {}

    def ok(self, lines):
        if time.time() > self.deadline:
            return False
        text = "\n".join(lines) + "\n"
        if text in self.seen:
            return self.seen[text]
        self.tries += 1
        try:
            f = failure(text, self.inp, self.opts, self.runner)
        except Exception:   # a crashed runner is another failure, not this one
            f = None
        res = f == self.target
        self.seen[text] = res
        return res

    def ddmin(self, lines):
        n = 2
        while len(lines) >= 2 and time.time() < self.deadline:
            chunk = max(1, len(lines) // n)
            reduced = False
            start = 0
            while start < len(lines):
                cand = lines[:start] + lines[start + chunk:]
                if cand and self.ok(cand):
                    lines = cand
                    reduced = True
                else:
                    start += chunk
            if reduced:
                n = max(n - 1, 2)
            elif chunk == 1:
                break
            else:
                n = min(n * 2, len(lines))
        return lines

    def unwrap(self, lines):
        i = 0
        while i < len(lines):
            s = lines[i].lstrip()
            ind = len(lines[i]) - len(s)
            if re.match(r"(IF|WHILE|FOR|REPEAT)\b", s) and not re.search(r"\bEND\s*;?\s*$", s):
                drop = [i]
                for j in range(i + 1, len(lines)):
                    t = lines[j].lstrip()
                    tind = len(lines[j]) - len(t)
                    if tind == ind and re.match(r"(ELSIF|ELSE)\b", t):
                        drop.append(j)
                    elif tind == ind and re.match(r"(END|UNTIL)\b", t):
                        drop.append(j)
                        break
                    elif tind < ind:
                        break
                cand = [l for k, l in enumerate(lines) if k not in drop]
                if len(drop) > 1 and self.ok(cand):
                    lines = cand
                    continue
            i += 1
        return lines

    def ranges(self, lines):
        for length in (4, 3, 2):
            i = 0
            while i + length <= len(lines):
                cand = lines[:i] + lines[i + length:]
                if cand and self.ok(cand):
                    lines = cand
                else:
                    i += 1
        return lines

    TOKEN = re.compile(r'"[^"]*"|:=|<=|>=|PROCEDURE\*|[A-Za-z_][A-Za-z0-9_]*|\$[0-9A-Fa-f]+|%[01]+|\d+|\S')

    def tokens(self, lines):
        for i in range(len(lines)):
            if time.time() > self.deadline:
                break
            for span in (6, 4, 3, 2, 1):
                k = 0
                while True:
                    toks = self.TOKEN.findall(lines[i])
                    if k + span > len(toks):
                        break
                    rest = toks[:k] + toks[k + span:]
                    ind = len(lines[i]) - len(lines[i].lstrip())
                    cand = lines[:i] + [" " * ind + join(rest)] + lines[i + 1:]
                    if self.ok(cand):
                        lines = cand
                    else:
                        k += 1
        return lines

    def numbers(self, lines):
        for i in range(len(lines)):
            toks = self.TOKEN.findall(lines[i])
            for k, t in enumerate(toks):
                if re.match(r"^(\d+|\$[0-9A-Fa-f]+|%[01]+)$", t) and t not in ("0", "1"):
                    for rep in ("0", "1"):
                        new = toks[:k] + [rep] + toks[k + 1:]
                        ind = len(lines[i]) - len(lines[i].lstrip())
                        cand = lines[:i] + [" " * ind + join(new)] + lines[i + 1:]
                        if self.ok(cand):
                            lines = cand
                            toks = new
                            break
        return lines


def join(toks):
    """Tokens back to text, blanks only where they read naturally."""
    out = ""
    for t in toks:
        if out and not (t in (".", ",", ";", "]", ")", ":") or out[-1] in ".[(~"):
            out += " "
        out += t
    return out


def minimise(text, inp, opts, cls=None, runner=None, budget=120.0):
    target = failure(text, inp, opts, runner)
    if target is None:
        return text
    sh = Shrinker(inp, opts, runner, target, time.time() + budget)
    lines = text.rstrip("\n").split("\n")
    cand = split_statements(lines)
    if cand != lines and sh.ok(cand):
        lines = cand
    while time.time() < sh.deadline:
        before = len("\n".join(lines))
        lines = sh.ddmin(lines)
        lines = sh.unwrap(lines)
        lines = sh.ddmin(lines)
        lines = sh.ranges(lines)
        lines = sh.tokens(lines)
        lines = sh.numbers(lines)
        if len("\n".join(lines)) >= before:
            break
    return "\n".join(lines) + "\n"


def write_finding(path, text, inp, opts, cls, runner):
    import difftest
    o = lang.evaluate(text, inp)
    r = runner.run(text, inp, [opts], difftest.MAX_STEPS)[0]
    j = difftest.judge(r, o.output)
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)
    with open(path[:-4] + ".in", "wb") as f:
        f.write(inp)
    with open(path[:-4] + ".txt", "w", encoding="latin-1") as f:
        f.write("class: %s\noptions: %s\nnow: %s\nexpected: %s\nactual:   %s\n" % (
            cls, opts, j, difftest.shown(o.output, 4000), difftest.shown(r.out, 4000)))
        if r.msg:
            f.write("sim: %s\n" % r.msg)
        if r.reader:
            f.write("reader: %s\n" % r.reader)
        if r.log:
            f.write("log: %s\n" % r.log)
        if r.console:
            f.write("console: %s\n" % r.console.replace("\n", " | "))


def main_file(a, option_sets):
    import client
    import difftest
    runner = client.Runner(a.runner)
    text = open(a.minimise_file, encoding="latin-1").read()
    inp = open(a.input, "rb").read() if a.input else b""
    base = a.minimise_file[:-4] if a.minimise_file.endswith(".mod") else a.minimise_file
    if not a.input:
        try:
            inp = open(base + ".in", "rb").read()
        except OSError:
            pass
    sets = [a.opts] if a.opts else difftest.sets_for(text, option_sets)
    for opts in sets:
        f = failure(text, inp, opts, runner)
        if f is not None:
            break
    else:
        print("the module does not fail with %s" % ("that option set" if a.opts else "any option set"))
        return 1
    small = minimise(text, inp, opts, None, runner, budget=a.minimise_time)
    out = base + ".min.mod"
    write_finding(out, small, inp, opts, "%s: %s" % f, runner)
    sys.stdout.write(small)
    print("(* options: %s; %s: %s; written to %s *)" % (opts, f[0], f[1], out))
    runner.close()
    return 0
