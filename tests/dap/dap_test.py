"""c167sim --dap driven as an editor drives it: every example and benchmark
kernel debugged at -op0, at -op3 and at -op3 with the variables in a RAM
range of segment 4, and the requests one at a time on small programs.
Every expected value is worked out from what the program means.

usage: dap_test.py C167SIM SOURCE_ROOT"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client  # noqa: E402

SIM = os.path.abspath(sys.argv[1])
ROOT = os.path.abspath(sys.argv[2])
LIB = os.path.join(ROOT, "lib")
NL = "\r\n"


# ---- the programs' outputs, from what they compute (16-bit words) ----

def primes(n):
    return [p for p in range(2, n + 1) if all(p % d for d in range(2, p))]


def bits_output():
    caprel, n = 0, 0
    for i in range(1, 606):
        caprel ^= i & 7
        n += 1 if caprel & 4 else 0
    return "%04X %d" % (caprel, n) + NL


def crc16(init, data):
    c = init
    for byte in data:
        c ^= byte << 8
        for _ in range(8):
            c = ((c << 1) ^ 0x1021 if c & 0x8000 else c << 1) & 0xFFFF
    return c


def format_output(v=1):
    out = ""
    for i in range(1, 13):
        out += "%d: %d = $%04X" % (i, v, v) + NL
        v = v * 3 & 0xFFFF
    return out


def machine_output():
    nxt = {1: {1: 2, 2: 1, 3: 3}, 2: {1: 2, 2: 3, 3: 1}, 3: {1: 1, 2: 2, 3: 3}}
    p, recs = 40000, []
    for i in range(1, 13):
        recs.append((p % 3 + 1, i * 5))
        p //= 3
    state, total, hits = 1, 0, 0
    for _ in range(20):
        for kind, value in recs:
            state = nxt[state][kind]
            if state == 3:
                total, hits = total + value, hits + 1
    return "%d %d %d" % (state, total & 0xFFFF, hits) + NL


def ring_output():
    values = range(1, 61)
    digits = sum(int(d) for v in values for d in str(v))
    return "60 %d %d %d" % (sum(values), sum(v * v for v in values) & 0xFFFF, digits) + NL


def sort_start():
    return [i * 37 % 64 + 1 for i in range(1, 65)]


PRIMES_100 = ("Primes up to 100:" + NL + "".join(" %d" % p for p in primes(100)) + NL
              + "%d primes" % len(primes(100)) + NL)


class Case:
    """A program, a breakpoint in it and what the first stop there shows.
    file: the module or INSERT file of the breakpoint; frames: (procedure,
    file, line) innermost first; in_register: the variables that -op3 may
    keep in a register there (shown as not available, never stale)."""

    def __init__(self, name, folder, file, line, frames, locals_, module, before, next_line, output,
                 in_register=(), parts=(), launch=None):
        self.name, self.folder, self.file, self.line = name, folder, file, line
        self.frames, self.locals, self.module = frames, locals_, module
        self.before, self.next_line, self.output = before, next_line, output
        self.in_register, self.parts, self.launch = set(in_register), parts, launch or {}


CASES = [
    # DelayMs(20) from the first step: i = 1, the LED lit (1 ANDB 1).
    Case("Blink", "examples", "delay.inc", 38, [("DelayMs", "delay.inc", 38), ("mainstart", "Blink.mod", 24)],
         {"ms": "20"}, {"i": "1", "Led": "1", "DP2": "1", "Steps": "10", "StepMs": "20"},
         "Blink" + NL, 39, "Blink" + NL + "".join("step %d" % i + NL for i in range(1, 11)) + "done" + NL),
    # WriteChar of the first character read, "O" (79), after "1: ".
    Case("Echo", "examples", "serial.inc", 56, [("WriteChar", "serial.inc", 56), ("mainstart", "Echo.mod", 22)],
         {"c": "79"}, {"c": "79", "n": "1", "Period": "46"}, "Echo: type text, end with ." + NL + "1: ", 57,
         "Echo: type text, end with ." + NL + "1: O = 79 = $004F" + NL + "2: k = 107 = $006B" + NL
         + "3: ! = 33 = $0021" + NL + "3 characters" + NL, launch={"input": "in.txt"}),
    # The first timer interrupt comes while the main loop sleeps: it returns
    # to the line after Sleep.
    Case("Ticker", "examples", "tick0.inc", 45, [("T0INT", "tick0.inc", 45), ("mainstart", "Ticker.mod", 20)],
         {}, {"Ticks": "0", "seen": "0", "Count": "5"}, "", 46,
         "".join("tick %d" % i + NL for i in range(1, 6)) + "done after 5 ticks" + NL),
    # Strike(2): k = 2 * 2, nothing struck yet.
    Case("Primes", "examples", "Primes.mod", 15, [("Strike", "Primes.mod", 15), ("mainstart", "Primes.mod", 29)],
         {"p": "2", "k": "4"}, {"i": "2", "count": "1", "Max": "100"}, "Primes up to 100:" + NL + " 2", 16,
         PRIMES_100, in_register={"k"}, parts=[("composite", "[4]", "FALSE"), ("composite", "[2]", "FALSE")]),
    # The first pass: CAPREL = 0 XOR 1; bit 2 is clear, so the next line is
    # the one that writes P2.
    Case("Bits", "bench/kernels", "Bits.mod", 21, [("mainstart", "Bits.mod", 21)],
         {}, {"i": "1", "CAPREL": "1", "n": "0", "DP2": "255", "Loops": "605"}, "", 22, bits_output(),
         in_register={"i"}),
    # The first bit of "1": c = (FFFFh XOR 3100h) * 2 XOR 1021h = 8DDFh.
    Case("Crc", "bench/kernels", "Crc.mod", 24, [("Crc16", "Crc.mod", 24), ("mainstart", "Crc.mod", 31)],
         {"init": "65535", "crc": "0", "i": "1", "bit": "1", "c": str(0x8DDF)}, {"a": "0", "b": "0", "Len": "9"},
         "", 19, "%04X %04X" % (crc16(0xFFFF, b"123456789"), crc16(0, b"123456789")) + NL,
         in_register={"i", "bit"}, parts=[("buf", "[1]", "49"), ("buf", "[9]", "57")]),
    Case("Format", "bench/kernels", "Format.mod", 12, [("mainstart", "Format.mod", 12)],
         {}, {"i": "1", "v": "1"}, "1: 1 = $0001" + NL, 13, format_output()),
    # The first record of the first pass: its kind is 40000 MOD 3 + 1 = 2,
    # and next[1][2] = 1.
    Case("Machine", "bench/kernels", "Machine.mod", 24, [("Run", "Machine.mod", 24), ("mainstart", "Machine.mod", 42)],
         {"i": "1"}, {"state": "1", "sum": "0", "hits": "0", "k": "1", "Count": "12"}, "", 28, machine_output(),
         in_register={"i"}, parts=[("recs", "[1]", "{kind = 2, value = 5}"), ("next", "[2]", "{2, 3, 1}")]),
    # The first tick comes while the main loop sleeps (32 counts of fCPU / 8
    # are far more than the instructions up to Sleep).
    Case("Ring", "bench/kernels", "Ring.mod", 22, [("T0INT", "Ring.mod", 22), ("mainstart", "Ring.mod", 49)],
         {}, {"produced": "1", "consumed": "0", "head": "1", "tail": "1", "T0IC": "68", "T01CON": "64"}, "", 23,
         ring_output(), parts=[("buf", "[1]", "0")]),
    # i = 2, the first multiple struck is 4.
    Case("Sieve", "bench/kernels", "Sieve.mod", 22, [("mainstart", "Sieve.mod", 22)],
         {}, {"i": "2", "k": "4", "count": "1", "last": "2", "N": "500"}, "", 23,
         "%d primes, the largest %d" % (len(primes(500)), primes(500)[-1]) + NL,
         parts=[("prime", "[1]", "FALSE"), ("prime", "[2]", "TRUE"), ("prime", "[4]", "TRUE")]),
    # i = 2: t = a[2] = 11; a[1] = 38 > 11, so the loop's body comes next.
    Case("Sort", "bench/kernels", "Sort.mod", 18, [("InsertionSort", "Sort.mod", 18), ("mainstart", "Sort.mod", 29)],
         {"n": "64", "i": "2", "j": "2", "t": "11"}, {"bad": "0", "N": "64"}, "%d %d %d" % (38, 11, 1) + NL, 19,
         "38 11 1" + NL + "1 2 64 misplaced 0" + NL, in_register={"i"},
         parts=[("a", "[1]", "38"), ("a", "[64]", "1")]),
]
assert sort_start()[:2] == [38, 11] and sort_start()[-1] == 1

OPTION_SETS = [["-op0"], ["-op3"], ["-op3", "-rs$40000", "-re$4FFFE"]]


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.clients = []

    def tearDown(self):
        for c in self.clients:
            if c.p.poll() is None:
                c.p.kill()
            c.p.wait()
        shutil.rmtree(self.dir)

    def client(self):
        c = client.Client(SIM)
        self.clients.append(c)
        return c

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def source(self, file):
        """Where a file of a case is: the module in the folder, an INSERT file in lib."""
        return self.path(file) if file.endswith(".mod") else os.path.join(LIB, file)


class EveryProgram(Folder):
    def session(self, case, opts):
        shutil.copy(os.path.join(ROOT, case.folder, case.name + ".mod"), self.dir)
        if case.name == "Echo":
            self.write("in.txt", "Ok!.")
        launch = {"program": self.path(case.name + ".mod"), "compilerArgs": opts}
        launch.update({k: self.path(v) for k, v in case.launch.items()})
        c = self.client()
        bp = self.source(case.file)
        _, answers = c.start(launch, {bp: [case.line]})
        self.assertEqual(answers[bp][0]["verified"], True)
        self.assertEqual(answers[bp][0]["line"], case.line)
        stop = c.stopped()
        self.assertEqual(stop["reason"], "breakpoint")
        self.assertEqual(stop["hitBreakpointIds"], [answers[bp][0]["id"]])
        frames = c.frames()
        self.assertEqual([(f["name"], f["source"]["name"], f["line"]) for f in frames], case.frames)
        self.assertEqual(frames[0]["source"]["path"], bp)
        optimised = "-op3" in opts
        for scope, expected in (("Locals", case.locals), ("Module", case.module)):
            shown = c.variables(c.scopes(1)[scope]["variablesReference"])
            for name, value in expected.items():
                got = shown[name]["value"]
                if not (optimised and name in case.in_register and got == "<not available>"):
                    self.assertEqual(got, value, "%s %s" % (scope, name))
        module = c.module(1)
        for var, part, value in case.parts:
            ref = module[var]["variablesReference"]
            self.assertGreater(ref, 0, var)
            self.assertEqual(c.variables(ref)[part]["value"], value, var + part)
        self.assertEqual(c.output, case.before)
        c.request("next", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "step")
        self.assertEqual(c.frames()[0]["line"], case.next_line)
        c.request("setBreakpoints", {"source": {"path": bp}, "breakpoints": []})
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.event("exited")["exitCode"], 0)
        c.event("terminated")
        self.assertEqual(c.output, case.output)
        self.assertEqual(c.finish(), 0)

    def test_every_example_and_kernel(self):
        for case in CASES:
            for opts in OPTION_SETS:
                with self.subTest(program=case.name, options=" ".join(opts)):
                    self.session(case, opts)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
