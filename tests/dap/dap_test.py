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
import time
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


def line_of(file, text):
    """The number of the line of a library file that is text."""
    with open(os.path.join(LIB, file)) as f:
        return [l.rstrip("\r\n") for l in f].index(text) + 1


# DelayMs's FOR and the VERBATIM block in it; the interrupt procedure's
# statement and end; WriteChar's first two statements.
DELAY_FOR = line_of("delay.inc", "  FOR i := 1 TO ms DO")
TICK = line_of("tick0.inc", "  Ticks := Ticks + 1")
SEND = line_of("serial.inc", "  S0TBUF := c;")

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
    Case("Blink", "examples", "delay.inc", DELAY_FOR, [("DelayMs", "delay.inc", DELAY_FOR), ("mainstart", "Blink.mod", 24)],
         {"ms": "20"}, {"i": "1", "Led": "1", "DP2": "1", "Steps": "10", "StepMs": "20"},
         "Blink" + NL, DELAY_FOR + 1, "Blink" + NL + "".join("step %d" % i + NL for i in range(1, 11)) + "done" + NL),
    # WriteChar of the first character read, "O" (79), after "1: ".
    Case("Echo", "examples", "serial.inc", SEND, [("WriteChar", "serial.inc", SEND), ("mainstart", "Echo.mod", 22)],
         {"c": "79"}, {"c": "79", "n": "1", "Period": "46"}, "Echo: type text, end with ." + NL + "1: ", SEND + 1,
         "Echo: type text, end with ." + NL + "1: O = 79 = $004F" + NL + "2: k = 107 = $006B" + NL
         + "3: ! = 33 = $0021" + NL + "3 characters" + NL, launch={"input": "in.txt"}),
    # The first timer interrupt comes while the main loop sleeps: it returns
    # to the line after Sleep.
    Case("Ticker", "examples", "tick0.inc", TICK, [("T0INT", "tick0.inc", TICK), ("mainstart", "Ticker.mod", 20)],
         {}, {"Ticks": "0", "seen": "0", "Count": "5"}, "", TICK + 1,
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
            for f in (c.p.stdin, c.p.stdout):
                if not f.closed:
                    f.close()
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


# Fixtures of the requests' tests.
DEEP = """MODULE Deep;
VAR depth: INTEGER;

PROCEDURE Down(n: INTEGER);
BEGIN
  depth := n;
  Down(n + 1)
END Down;

BEGIN
  depth := 0;
  Down(1)
END Deep.
"""

SPIN = """MODULE Spin;
VAR n: INTEGER;
BEGIN
  n := 0;
  WHILE TRUE DO n := n + 1 END
END Spin.
"""

# Counts R1 down from 3; lines from 1.
COUNT = """\torg\t0200h
START:\tmov\tR1, #3
LOOP:\tsub\tR1, #1
\tjmpr\tcc_NZ, LOOP
\tmov\tR2, #7
X:\tjmpr\tcc_UC, X
"""

OOPS = """MODULE Oops;
BEGIN
  x := 1
END Oops.
"""


def names_lines(frames):
    return [(f["name"], f["line"]) for f in frames]


class Requests(Folder):
    def launch(self, name, opts=("-op0",), text=None, **extra):
        """A client that has launched name.mod (from the kernels or
        examples, or text) with breakpoints and filters in extra."""
        if text is not None:
            self.write(name + ".mod", text)
        else:
            for folder in ("examples", "bench/kernels"):
                if os.path.exists(os.path.join(ROOT, folder, name + ".mod")):
                    shutil.copy(os.path.join(ROOT, folder, name + ".mod"), self.dir)
        c = self.client()
        launch = {"program": self.path(name + ".mod"), "compilerArgs": list(opts)}
        launch.update(extra.pop("launch", {}))
        self.caps, self.answers = c.start(launch, **extra)
        return c

    def end(self, c, status=0, clear=None):
        """Runs to the end (without the breakpoints of the file clear)."""
        if clear is not None:
            c.request("setBreakpoints", {"source": {"path": self.path(clear)}, "breakpoints": []})
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.event("exited")["exitCode"], status)
        c.event("terminated")
        self.assertEqual(c.finish(), 0)

    def test_capabilities_and_threads(self):
        c = self.launch("Format")
        for cap in ("supportsConfigurationDoneRequest", "supportsFunctionBreakpoints", "supportsConditionalBreakpoints",
                    "supportsHitConditionalBreakpoints", "supportsDataBreakpoints", "supportsSetVariable",
                    "supportsDisassembleRequest", "supportsReadMemoryRequest", "supportsTerminateRequest"):
            self.assertTrue(self.caps.get(cap), cap)
        self.assertEqual([f["filter"] for f in self.caps["exceptionBreakpointFilters"]], ["traps", "failures"])
        self.assertEqual(c.request("threads")["body"]["threads"], [{"id": 1, "name": "C167"}])
        self.assertEqual(c.event("exited")["exitCode"], 0)
        self.assertEqual(c.output, format_output())

    def test_stop_on_entry_at_the_main_body(self):
        c = self.launch("Primes", launch={"stopOnEntry": True})
        self.assertEqual(c.stopped()["reason"], "entry")
        self.assertEqual(names_lines(c.frames()), [("mainstart", 22)])
        self.assertEqual(c.output, "")
        self.end(c)
        self.assertEqual(c.output, PRIMES_100)

    def test_condition_and_hit_counts(self):
        # i = 5: t = a[5] = 5 * 37 MOD 64 + 1 = 58.
        c = self.launch("Sort", breakpoints={self.path("Sort.mod"): [{"line": 18, "condition": "i = 5"}]})
        c.stopped()
        self.assertEqual({k: c.locals()[k]["value"] for k in ("i", "t")}, {"i": "5", "t": str(sort_start()[4])})
        self.end(c)
        # The third call of Strike is Strike(5), with either form of the count.
        for count in ("3", ">= 3", "> 2"):
            with self.subTest(hitCondition=count):
                c = self.launch("Primes", functions=[{"name": "Strike", "hitCondition": count}])
                self.assertEqual(c.stopped()["reason"], "function breakpoint")
                self.assertEqual(names_lines(c.frames()), [("Strike", 14), ("mainstart", 29)])
                self.assertEqual(c.locals()["p"]["value"], "5")
                c.request("setFunctionBreakpoints", {"breakpoints": []})
                self.end(c)

    def test_function_breakpoint_on_an_interrupt_procedure(self):
        # The body's first line, where the main loop that slept on line 19
        # is the caller; the second tick finds Ticks = 1.
        for opts in (["-op0"], ["-op3"]):
            with self.subTest(options=opts):
                c = self.launch("Ticker", opts, functions=["T0INT"])
                self.assertEqual(c.stopped()["reason"], "function breakpoint")
                self.assertEqual(names_lines(c.frames()), [("T0INT", TICK), ("mainstart", 20)])
                c.request("continue", {"threadId": 1})
                c.stopped()
                self.assertEqual(c.evaluate("Ticks")["body"]["result"], "1")
                self.assertEqual(c.output, "tick 1" + NL)

    def test_instruction_breakpoint(self):
        # The first instruction of line 14 (k := p * p), set by address as
        # the disassembly view sets it: Strike(2) reaches it first.
        c = self.launch("Primes", launch={"stopOnEntry": True})
        c.stopped()
        line = c.request("setBreakpoints", {"source": {"path": self.path("Primes.mod")},
                                            "breakpoints": [{"line": 14}]})["body"]["breakpoints"][0]
        c.request("setBreakpoints", {"source": {"path": self.path("Primes.mod")}, "breakpoints": []})
        at = c.request("setInstructionBreakpoints", {"breakpoints": [
            {"instructionReference": line["instructionReference"]}]})["body"]["breakpoints"][0]
        self.assertEqual((at["verified"], at["line"]), (True, 14))
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "instruction breakpoint")
        self.assertEqual(names_lines(c.frames()), [("Strike", 14), ("mainstart", 29)])
        self.assertEqual(c.locals()["p"]["value"], "2")
        c.request("setInstructionBreakpoints", {"breakpoints": []})
        self.end(c)

    def test_a_condition_that_cannot_be_evaluated_stops(self):
        c = self.launch("Primes", breakpoints={self.path("Primes.mod"): [{"line": 14, "condition": "q > 1"}]})
        self.assertEqual(c.stopped()["reason"], "breakpoint")
        self.assertEqual(c.locals()["p"]["value"], "2")
        self.assertIn('Error in testing condition for breakpoint 1:\nNo symbol "q" in current context.', c.console)

    def test_step_back_and_reverse_continue(self):
        # Format's second pass (i = 2, v = 3); one line back is its WriteLn;
        # the breakpoint hit before is the first pass's (i = 1, v = 1).
        # Forwards again, the run replays the same history: the serial
        # output is not sent twice.
        c = self.launch("Format", breakpoints={self.path("Format.mod"): [12]})
        self.assertTrue(self.caps["supportsStepBack"])
        c.stopped()
        c.request("continue", {"threadId": 1})
        c.stopped()
        values = lambda: (c.frames()[0]["line"], c.evaluate("i")["body"]["result"], c.evaluate("v")["body"]["result"])
        self.assertEqual(values(), (12, "2", "3"))
        c.request("stepBack", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "step")
        self.assertEqual(values(), (11, "2", "3"))
        c.request("reverseContinue", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "breakpoint")
        self.assertEqual(values(), (12, "1", "1"))
        c.request("continue", {"threadId": 1})
        c.stopped()
        self.assertEqual(values(), (12, "2", "3"))
        self.end(c, clear="Format.mod")
        self.assertEqual(c.output, format_output())

    def test_reverse_continue_to_the_last_write(self):
        # Who last wrote count? count := count + 1 for 97, the 25th prime,
        # and before it for 89: the stop is before the write.
        c = self.launch("Primes", breakpoints={self.path("Primes.mod"): [33]})
        c.stopped()
        self.assertEqual(c.evaluate("count")["body"]["result"], "25")
        info = c.request("dataBreakpointInfo", {"name": "count", "frameId": 1})["body"]
        c.request("setDataBreakpoints", {"breakpoints": [{"dataId": info["dataId"], "accessType": "write"}]})
        for count, prime in (("24", "97"), ("23", "89")):
            c.request("reverseContinue", {"threadId": 1})
            self.assertEqual(c.stopped()["reason"], "data breakpoint")
            self.assertEqual(names_lines(c.frames()), [("mainstart", 28)])
            self.assertEqual((c.evaluate("count")["body"]["result"], c.evaluate("i")["body"]["result"]), (count, prime))

    def test_step_back_from_a_trap(self):
        # Back from the trap to line 7 of Down(31); forwards it traps again.
        c = self.launch("Deep", text=DEEP)
        self.assertEqual(c.stopped()["reason"], "exception")
        c.request("stepBack", {"threadId": 1})
        c.stopped()
        self.assertEqual((c.frames()[0]["line"], c.evaluate("depth")["body"]["result"]), (7, "31"))
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "exception")
        self.end(c, 4)

    def test_breakpoints_that_cannot_be_set(self):
        c = self.launch("Primes", launch={"stopOnEntry": True}, breakpoints={self.path("Other.mod"): [3]},
                        functions=["Nope", "Strike"])
        self.assertTrue(self.answers["functions"][1]["verified"])
        c.request("setFunctionBreakpoints", {"breakpoints": []})
        self.assertEqual(self.answers[self.path("Other.mod")][0]["verified"], False)
        self.assertIn("Other.mod", self.answers[self.path("Other.mod")][0]["message"])
        self.assertEqual(self.answers["functions"][0], {"verified": False, "message": 'Function "Nope" not defined.'})
        bad = c.request("setBreakpoints", {"source": {"path": self.path("Primes.mod")},
                                           "breakpoints": [{"line": 14, "hitCondition": "%2"}]})["body"]
        self.assertFalse(bad["breakpoints"][0]["verified"])
        # A line without code moves to the next one that has some (line 12, BEGIN: the line of k := p * p).
        moved = c.request("setBreakpoints", {"source": {"path": self.path("Primes.mod")},
                                             "breakpoints": [{"line": 13}]})["body"]["breakpoints"][0]
        self.assertEqual(moved["line"], 14)
        c.stopped()
        c.request("continue", {"threadId": 1})
        stop = c.stopped()
        self.assertEqual(stop["reason"], "breakpoint")
        self.assertEqual(stop["hitBreakpointIds"], [moved["id"]])

    def test_step_in_out_and_by_instruction(self):
        c = self.launch("Sort", breakpoints={self.path("Sort.mod"): [29]})
        c.stopped()
        self.assertEqual(names_lines(c.frames()), [("mainstart", 29)])
        c.request("stepIn", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "step")
        self.assertEqual(names_lines(c.frames()), [("InsertionSort", 15), ("mainstart", 29)])
        self.assertEqual(c.locals()["n"]["value"], "64")
        # The call is the last instruction of line 29: the return goes to line 30.
        c.request("stepOut", {"threadId": 1})
        c.stopped()
        self.assertEqual(names_lines(c.frames()), [("mainstart", 30)])
        self.assertEqual(c.evaluate("a[1] + a[2]")["body"]["result"], "3")
        ip = int(c.frames()[0]["instructionPointerReference"], 16)
        code = c.request("disassemble", {"memoryReference": hex(ip), "instructionOffset": 0,
                                         "instructionCount": 1})["body"]["instructions"][0]
        c.request("next", {"threadId": 1, "granularity": "instruction"})
        c.stopped()
        size = len(code["instructionBytes"].split())
        self.assertIn(size, (2, 4))
        self.assertEqual(int(c.frames()[0]["instructionPointerReference"], 16), ip + size)
        self.end(c)

    def test_data_breakpoints_stop_after_the_write(self):
        c = self.launch("Primes", breakpoints={self.path("Primes.mod"): [26]})
        c.stopped()
        info = c.request("dataBreakpointInfo", {"name": "count", "frameId": 1})["body"]
        self.assertEqual(info["accessTypes"], ["read", "write", "readWrite"])
        composite = c.module()["composite"]
        self.assertEqual(composite["indexedVariables"], 100)
        element = c.request("dataBreakpointInfo", {"name": "[4]", "variablesReference": composite["variablesReference"]})["body"]
        self.assertEqual(element["description"], "composite[4]")
        ids = [b["id"] for b in c.request("setDataBreakpoints", {"breakpoints": [
            {"dataId": info["dataId"], "accessType": "write"}, {"dataId": element["dataId"]}]})["body"]["breakpoints"]]
        c.request("setBreakpoints", {"source": {"path": self.path("Primes.mod")}, "breakpoints": []})
        # count := count + 1 for the prime 2; the stop is after the store,
        # the last instruction of line 28.
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.stopped(), {"reason": "data breakpoint", "threadId": 1, "allThreadsStopped": True,
                                       "hitBreakpointIds": [ids[0]]})
        self.assertEqual(c.evaluate("count")["body"]["result"], "1")
        self.assertEqual(names_lines(c.frames()), [("mainstart", 29)])
        # Strike(2) strikes 4 first: composite[k] := TRUE, then k := k + p.
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.stopped()["hitBreakpointIds"], [ids[1]])
        self.assertEqual(names_lines(c.frames()), [("Strike", 17), ("mainstart", 29)])
        self.assertEqual(c.evaluate("composite[4]")["body"]["result"], "TRUE")
        # A register has no place a data breakpoint watches.
        regs = c.scopes(1)["Registers"]["variablesReference"]
        self.assertIsNone(c.request("dataBreakpointInfo", {"name": "R1", "variablesReference": regs})["body"]["dataId"])
        c.request("setDataBreakpoints", {"breakpoints": []})
        self.end(c)
        self.assertEqual(c.output, PRIMES_100)

    def test_read_data_breakpoint(self):
        # Format's first read of v is WriteLn's, on line 11 (v := 1 only writes it).
        c = self.launch("Format", launch={"stopOnEntry": True})
        c.stopped()
        info = c.request("dataBreakpointInfo", {"name": "v", "frameId": 1})["body"]
        c.request("setDataBreakpoints", {"breakpoints": [{"dataId": info["dataId"], "accessType": "read"}]})
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "data breakpoint")
        self.assertEqual(c.frames()[0]["line"], 11)
        self.assertEqual(c.evaluate("v")["body"]["result"], "1")
        c.request("setDataBreakpoints", {"breakpoints": []})
        self.end(c)

    def test_values_expressions_and_memory(self):
        c = self.launch("Sort", breakpoints={self.path("Sort.mod"): [18]})
        c.stopped()
        hexa = c.request("evaluate", {"expression": "a[3]", "frameId": 1, "context": "watch", "format": {"hex": True}})
        self.assertEqual(hexa["body"]["result"], hex(sort_start()[2]))
        self.assertEqual(c.evaluate("a[1] + t")["body"]["result"], str(38 + 11))
        self.assertEqual(c.evaluate("zz", ok=False)["message"], 'No symbol "zz" in current context.')
        # The caller's frame sees the module's i, after the loop that filled a.
        self.assertEqual(c.evaluate("n", frame_id=2, ok=False)["message"], 'No symbol "n" in current context.')
        a = c.module()["a"]
        self.assertEqual(a["type"], "ARRAY 64 OF INTEGER")
        page = c.variables(a["variablesReference"], start=62, count=2)
        self.assertEqual({k: v["value"] for k, v in page.items()},
                         {"[63]": str(sort_start()[62]), "[64]": str(sort_start()[63])})
        data = c.request("readMemory", {"memoryReference": a["memoryReference"], "count": 4})["body"]
        self.assertEqual(list(base64.b64decode(data["data"])), [38, 0, 11, 0])
        # Odd counts: base64 padding; past the 16 MB address space: unreadable.
        self.assertEqual(list(base64.b64decode(c.request("readMemory", {"memoryReference": a["memoryReference"],
                                                                         "offset": 2, "count": 1})["body"]["data"])), [11])
        self.assertEqual(c.request("readMemory", {"memoryReference": "0xFFFFFE", "count": 4})["body"]["unreadableBytes"], 2)
        # The debug console takes the command-line debugger's commands.
        self.assertEqual(c.evaluate("-exec info args", context="repl")["body"]["result"], "n = 64\n")
        self.assertIn("t = 11\n", c.evaluate("-exec info locals", context="repl")["body"]["result"])
        self.assertFalse(c.evaluate("-exec continue", context="repl", ok=False)["success"])
        regs = c.variables(c.scopes(1)["Registers"]["variablesReference"])
        self.assertEqual(list(regs)[:16], ["R%d" % k for k in range(16)])
        self.assertIn("PSW", regs)
        sfrs = c.variables(c.scopes(1)["SFRs"]["variablesReference"])
        self.assertEqual(sfrs["DPP3"]["value"], "0x3")  # the system page, as at reset
        self.end(c, clear="Sort.mod")

    def test_set_variable_changes_the_run(self):
        # v becomes 2 before v := v * 3 of the first pass: 6, 18, ... follow.
        c = self.launch("Format", breakpoints={self.path("Format.mod"): [12]})
        c.stopped()
        module = c.scopes(1)["Module"]["variablesReference"]
        self.assertEqual(c.request("setVariable", {"variablesReference": module, "name": "v", "value": "2"})["body"]["value"], "2")
        self.assertFalse(c.request("setVariable", {"variablesReference": module, "name": "v", "value": "zz"}, ok=False)["success"])
        c.request("setBreakpoints", {"source": {"path": self.path("Format.mod")}, "breakpoints": []})
        self.end(c)
        expected = "1: 1 = $0001" + NL
        v = 6
        for i in range(2, 13):
            expected += "%d: %d = $%04X" % (i, v, v) + NL
            v = v * 3 & 0xFFFF
        self.assertEqual(c.output, expected)

    def test_set_variable_in_an_array_and_a_record(self):
        c = self.launch("Machine", breakpoints={self.path("Machine.mod"): [24]})
        c.stopped()
        recs = c.module()["recs"]
        first = c.variables(recs["variablesReference"])["[1]"]
        self.assertEqual(first["evaluateName"], "recs[1]")
        fields = c.variables(first["variablesReference"])
        self.assertEqual({k: v["value"] for k, v in fields.items()}, {"kind": "2", "value": "5"})
        c.request("setVariable", {"variablesReference": first["variablesReference"], "name": "value", "value": "7"})
        self.assertEqual(c.evaluate("recs[1].value")["body"]["result"], "7")
        self.assertFalse(c.request("setVariable", {"variablesReference": c.scopes(1)["Module"]["variablesReference"],
                                                   "name": "recs", "value": "1"}, ok=False)["success"])

    def test_trap_stops_with_the_call_stack(self):
        # Every call takes the next register bank, switched by the caller:
        # 32 banks fit below the system stack (0F600h .. 0FA00h), the main
        # body's and 31 calls', so Down(31) traps on line 7 as it switches
        # to the bank of the 32nd call, after depth := 31.
        c = self.launch("Deep", text=DEEP)
        stop = c.stopped()
        self.assertEqual(stop["reason"], "exception")
        self.assertIn("register bank", stop["text"])
        self.assertEqual(c.request("exceptionInfo", {"threadId": 1})["body"]["description"], stop["text"])
        frames = c.frames()
        self.assertEqual(len(frames), 32)
        self.assertEqual(names_lines(frames[:1] + frames[-1:]), [("Down", 7), ("mainstart", 12)])
        self.assertEqual(set(f["name"] for f in frames[:-1]), {"Down"})
        self.assertEqual(c.evaluate("depth")["body"]["result"], "31")
        self.end(c, 4)
        self.assertIn("Program stopped:", c.console)

    def test_trap_without_the_filter_ends_the_run(self):
        c = self.launch("Deep", text=DEEP, filters=[])
        self.assertEqual(c.event("exited")["exitCode"], 4)
        c.event("terminated")
        self.assertEqual([e["event"] for e in c.events if e["event"] != "output"], [])

    def test_other_failed_ends_with_their_filter(self):
        c = self.launch("Spin", text=SPIN, launch={"args": ["--max", "1000"]}, filters=["failures"])
        stop = c.stopped()
        self.assertEqual(stop["reason"], "exception")
        self.assertIn("(--max)", stop["text"])
        self.assertEqual(c.frames()[0]["line"], 5)
        self.end(c, 3)

    def test_pause_and_terminate(self):
        # Past the startup code after a fifth of a second, the run is in
        # the loop of line 5 when it pauses.
        c = self.launch("Spin", text=SPIN, launch={"args": ["--max", "4000000000"]})
        time.sleep(0.2)
        c.request("pause", {"threadId": 1})
        self.assertEqual(c.stopped()["reason"], "pause")
        self.assertEqual(names_lines(c.frames()), [("mainstart", 5)])
        first = int(c.evaluate("n")["body"]["result"])
        c.request("continue", {"threadId": 1})
        time.sleep(0.1)
        c.request("pause", {"threadId": 1})
        c.stopped()
        self.assertNotEqual(int(c.evaluate("n")["body"]["result"]), first)
        c.request("terminate", {})
        c.event("terminated")
        self.assertEqual(c.finish(), 0)

    def test_a_hex_image_with_its_debug_file(self):
        shutil.copy(os.path.join(ROOT, "bench/kernels/Crc.mod"), self.dir)
        rukc, asm = os.path.join(os.path.dirname(SIM), "rukc"), os.path.join(os.path.dirname(SIM), "c167asm")
        subprocess.run([rukc, "-db1", "Crc"], cwd=self.dir, check=True, capture_output=True)
        subprocess.run([asm, "Crc.asm"], cwd=self.dir, check=True, capture_output=True)
        os.remove(self.path("Crc.asm"))
        c = self.client()
        c.start({"program": self.path("Crc.hex")}, functions=["Crc16"])
        self.assertEqual(c.stopped()["reason"], "function breakpoint")
        self.assertEqual(names_lines(c.frames()), [("Crc16", 15), ("mainstart", 31)])
        self.assertEqual(c.locals()["init"]["value"], str(0xFFFF))
        c.request("setFunctionBreakpoints", {"breakpoints": []})
        self.end(c)
        self.assertEqual(c.output, "%04X %04X" % (crc16(0xFFFF, b"123456789"), crc16(0, b"123456789")) + NL)

    def test_an_assembly_program_without_debug_information(self):
        program = self.write("Count.asm", COUNT)
        c = self.client()
        _, answers = c.start({"program": program}, {program: [3]})
        self.assertIn("no debugging symbols", c.console)
        self.assertEqual(answers[program][0]["line"], 3)
        c.stopped()
        self.assertEqual(names_lines(c.frames()), [("LOOP", 3)])
        self.assertEqual(c.frames()[0]["source"]["path"], program)
        self.assertEqual(c.evaluate("R1")["body"]["result"], "3")
        # Without source lines a step is one instruction.
        c.request("next", {"threadId": 1})
        c.stopped()
        self.assertEqual(names_lines(c.frames()), [("LOOP", 4)])
        self.assertEqual(c.evaluate("R1")["body"]["result"], "2")
        c.request("continue", {"threadId": 1})
        c.stopped()
        self.assertEqual(names_lines(c.frames()), [("LOOP", 3)])
        c.request("setBreakpoints", {"source": {"path": program}, "breakpoints": [{"line": 5}]})
        c.request("continue", {"threadId": 1})
        c.stopped()
        self.assertEqual(c.evaluate("R1")["body"]["result"], "0")
        c.request("next", {"threadId": 1})
        c.stopped()
        self.assertEqual(names_lines(c.frames()), [("X", 6)])
        self.assertEqual(c.evaluate("R2")["body"]["result"], "7")
        self.end(c, clear="Count.asm")

    def test_launch_errors(self):
        cases = [
            ({"program": self.write("Oops.mod", OOPS)}, "Oops.mod:3:3: error: undef: x"),
            ({"program": self.path("Missing.asm")}, "Missing.asm"),
            ({}, "launch needs a program"),
            ({"program": self.path("Oops.mod"), "args": ["--trace"]}, None),
            ({"program": self.path("Oops.mod"), "args": ["--irq", "12:100"]}, None),
        ]
        for launch, text in cases:
            with self.subTest(launch=launch):
                c = self.client()
                c.request("initialize", {"adapterID": "c167sim"})
                answer = c.request("launch", launch, ok=False)
                self.assertFalse(answer["success"])
                if text is not None:
                    self.assertIn(text, answer["message"])
                self.assertEqual(c.finish(), 0)

    def test_hostile_messages(self):
        c = self.client()
        c.p.stdin.write(b"Content-Length: 5\r\n\r\n{nope")
        c.p.stdin.write(b"X-Other: 1\r\n\r\n")
        c.send([1, 2])
        c.send({"type": "request", "seq": 7})
        c.send({"type": "request", "seq": 8, "command": 5})
        c.send({"type": "request", "seq": "x", "command": "threads"})
        self.assertFalse(c.request("fly", {}, ok=False)["success"])
        self.assertFalse(c.request("stackTrace", {"threadId": 1}, ok=False)["success"])
        self.assertTrue(c.request("initialize", {"adapterID": "c167sim"})["success"])
        self.assertEqual(c.finish(), 0)
        # Arguments of the wrong kinds, out of range, on a launched program.
        c = self.launch("Primes", launch={"stopOnEntry": "yes", "compilerArgs": "-op0", "args": 7},
                        breakpoints={self.path("Primes.mod"): [{"line": "x"}, {"line": 2 ** 70}]})
        self.assertEqual([b["verified"] for b in self.answers[self.path("Primes.mod")]], [False, False])
        for command, args in [("setBreakpoints", {"source": 3, "breakpoints": "x"}),
                              ("setFunctionBreakpoints", {"breakpoints": [5, {"name": 6}]}),
                              ("setDataBreakpoints", {"breakpoints": [{"dataId": None}]}),
                              ("setExceptionBreakpoints", {"filters": "traps"}),
                              ("setInstructionBreakpoints", {"breakpoints": [{"instructionReference": "0x" + "F" * 30,
                                                                              "offset": -2 ** 63}]})]:
            self.assertTrue(c.request(command, args)["success"], command)
        self.assertEqual(c.event("exited")["exitCode"], 0)
        self.assertEqual(c.output, PRIMES_100)
        c = self.launch("Primes", launch={"stopOnEntry": True})
        c.stopped()
        for command, args in [("variables", {"variablesReference": "x"}), ("variables", {"variablesReference": 2 ** 40}),
                              ("scopes", {"frameId": -5}), ("evaluate", {"expression": 5}),
                              ("setVariable", {"variablesReference": 1, "name": [], "value": {}})]:
            self.assertFalse(c.request(command, args, ok=False)["success"], command)
        for command, args in [("readMemory", {"memoryReference": "0x" + "F" * 30, "offset": 2 ** 62, "count": -1}),
                              ("readMemory", {"memoryReference": "-99", "count": 2 ** 40}),
                              ("disassemble", {"memoryReference": "0x1", "instructionOffset": -2 ** 62,
                                               "instructionCount": 2 ** 62}),
                              ("stackTrace", {"startFrame": 2 ** 62, "levels": -1}),
                              ("dataBreakpointInfo", {"name": "((((", "frameId": 99})]:
            self.assertTrue(c.request(command, args)["success"], command)
        self.end(c)
        # The client going away ends the adapter too.
        c = self.client()
        c.p.stdin.close()
        self.assertEqual(c.p.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
