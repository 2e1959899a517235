"""c167sim's PWM module: the pins P7.0..P7.3 in the --ports log and the
--vcd file, in every mode. Times are differences between edges, or
counted from the edge a test names, in states of the module's own clock
(PTIx = 0: one count a state; PTIx = 1: one count every 64 states), so
that they do not depend on how long the instructions take.

Mode 0 with period PP and width PW: PP + 1 counts a period, the output
high from count PW to PP (PP + 1 - PW counts). Mode 1: 2 (PP + 1) counts,
high for 2 (PP + 1 - PW) counts around the top.

usage: pwm_test.py C167SIM RUKC EXAMPLES"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcdfile  # noqa: E402

SIM, RUKC, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:4])

# Sets up channel x (the registers of channel 0, shifted) and starts it:
# {setup} writes PWMCON1 and the like, {start} PWMCON0.
CHANNEL = """\textr\t#2
\tmov\tPP{x}, #{pp}
\tmov\tPT{x}, #0
\tmov\tPW{x}, #{pw}
"""

PROGRAM = """\torg\t0200h
\tdiswdt
\tmov\tDP7, #000Fh
\tmov\tP7, #{latch}
{channels}\tmov\tPWMCON1, #{con1}
\tmov\tPWMCON0, #{con0}
{after}X:\tjmp\tX
"""


def source(channels, con1, con0, latch=0, after=""):
    text = "".join(CHANNEL.format(x=x, pp=pp, pw=pw) for x, pp, pw in channels)
    return PROGRAM.format(channels=text, con1=con1, con0=con0, latch=latch, after=after)


def edges(log, pin):
    """[(cycle, level)] of one pin from a --ports log, the first entry the
    level it has when it became an output."""
    out = []
    for line in log.splitlines():
        cycle, name, level = line.split()
        if name == pin:
            out.append((int(cycle), int(level)))
    return out


def widths(changes):
    """The times between successive changes, from the first rise on."""
    first = next(i for i, (_, v) in enumerate(changes) if v == 1 and i > 0)
    times = [t for t, _ in changes[first:]]
    return [b - a for a, b in zip(times, times[1:])]


class Pwm(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="c167sim_pwm_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_sim(self, text, seconds, *args, status=3):
        with open(self.path("P.asm"), "w") as f:
            f.write(text)
        r = subprocess.run([SIM, "--ports", self.path("ports.txt"), "--max-time", str(seconds),
                            *args, self.path("P.asm")], capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual(r.returncode, status, r.stderr)
        with open(self.path("ports.txt")) as f:
            return f.read()

    def test_modes_period_and_duty(self):
        # (what, channels (x, PP, PW), PWMCON1, PWMCON0, pin, the times
        # between changes from the first rise: high, low, high, ...)
        cases = (
            ("mode 0", [(0, 9, 3)], 0x0001, 0x0001, "P7.0", [7, 3] * 4),
            ("mode 0 channel 3", [(3, 4, 1)], 0x0008, 0x0008, "P7.3", [4, 1] * 4),
            ("mode 0 fCPU/64", [(1, 4, 2)], 0x0002, 0x0022, "P7.1", [3 * 64, 2 * 64] * 3),
            ("mode 1", [(0, 9, 3)], 0x0011, 0x0001, "P7.0", [14, 6] * 4),
            ("mode 1 fCPU/64", [(2, 3, 1)], 0x0044, 0x0044, "P7.2", [6 * 64, 2 * 64] * 3),
            # Burst: channel 0 (high for counts 3..9 of 10) passes only while
            # channel 1 (high for counts 10..19 of 20) is high: counts 13..19.
            ("burst", [(0, 9, 3), (1, 19, 10)], 0x1003, 0x0003, "P7.0", [7, 13] * 3),
        )
        for what, channels, con1, con0, pin, expect in cases:
            with self.subTest(what):
                log = self.run_sim(source(channels, con1, con0), 0.0002)
                got = widths(edges(log, pin))
                self.assertEqual(got[:len(expect)], expect, log[:400])

    def test_full_and_empty_width(self):
        # PW = 0: high all the time; PW > PP: never high. The pin changes
        # once, when the channel's output is enabled, or not at all.
        for pw, levels in ((0, [0, 1]), (10, [0])):
            with self.subTest(pw=pw):
                log = self.run_sim(source([(0, 9, pw)], 0x0001, 0x0001), 0.0001)
                self.assertEqual([v for _, v in edges(log, "P7.0")], levels)

    def test_latch_inverts_and_enable(self):
        # Latch 1: the pin is the output inverted (low for counts 3..9).
        # The pin: low as an output (latch 0), high (latch 1), then the
        # output's edges inverted: falls at count 3, rises at the period end.
        ch = edges(self.run_sim(source([(0, 9, 3)], 0x0001, 0x0001, latch=1), 0.0001), "P7.0")
        self.assertEqual([v for _, v in ch[:6]], [0, 1, 0, 1, 0, 1])
        self.assertEqual([b[0] - a[0] for a, b in zip(ch[2:6], ch[3:7])], [7, 3, 7, 3])
        # PEN0 clear: the timer runs, the pin keeps its latch (low as an
        # output, then high).
        log = self.run_sim(source([(0, 9, 3)], 0x0000, 0x0001, latch=1), 0.0001)
        self.assertEqual([v for _, v in edges(log, "P7.0")], [0, 1])
        # DP7.0 clear: no output pin, nothing logged for it.
        text = source([(0, 9, 3)], 0x0001, 0x0001).replace("#000Fh", "#000Eh")
        self.assertEqual(edges(self.run_sim(text, 0.0001), "P7.0"), [])

    def test_single_shot(self):
        # Channel 2 in single shot: one pulse of PP + 1 - PW counts, then the
        # timer stands at 0 with PTR2 clear and PIR2 set (PWMCON0 = 4000h).
        # Setting PTR2 again (the program waits for PTR2 to clear) gives a
        # second pulse, PP + 1 - PW + PW counts later (from rise to rise: a
        # period plus the time the program takes to restart it).
        again = "W:\tjb\tPWMCON0.2, W\n\tbset\tPWMCON0.2\n"
        # Once the second shot is over, nothing can change: the run ends.
        log = self.run_sim(source([(2, 99, 40)], 0x4004, 0x0004, after=again), 0.0002,
                           "--vcd", self.path("p.vcd"), "--vcd-var", "PWMCON0", status=0)
        ch = edges(log, "P7.2")
        self.assertEqual([v for _, v in ch], [0, 1, 0, 1, 0])
        self.assertEqual(ch[2][0] - ch[1][0], 60)
        self.assertEqual(ch[4][0] - ch[3][0], 60)
        self.assertTrue(100 <= ch[3][0] - ch[1][0] < 100 + 40, ch)
        _, vcd, _ = vcdfile.read(self.path("p.vcd"))
        self.assertEqual(vcd["sfr.PWMCON0"][-1][1], 0x4000)
        # The VCD shows the pin's edges at the same cycles (10 ns units at
        # 20 MHz: 5 units a state).
        self.assertEqual([(t // 5, v) for t, v in vcd["P7.P7_2"][-4:]], ch[1:])

    def test_shadow_latches_load_at_the_period_start(self):
        # fCPU/64, PP = 9, PW = 3: high 7 counts. The program waits for
        # the first period's end (PIR0) and writes PW0 = 6 at once: the
        # period that has begun keeps 3, the next ones have 6 (4 counts).
        after = ("W:\tjnb\tPWMCON0.12, W\n\tmov\tPW0, #6\n")
        log = self.run_sim(source([(0, 9, 3)], 0x0001, 0x0011, after=after), 0.0005)
        self.assertEqual(widths(edges(log, "P7.0"))[:6], [7 * 64, 3 * 64, 7 * 64, 6 * 64, 4 * 64, 6 * 64])

    def test_counter_read_without_logs(self):
        # No --ports, no --vcd: the channel is brought up to date only when
        # the program reads it. fCPU/64, PP = 9: right after PIR0 is set the
        # count is 0 (the next count is 64 states away). After a busy loop of
        # some thousand states (whole periods pass unseen) the same holds;
        # the mode-1 timer (channel 1, PP = 3) is 0 at its own period end.
        text = """\torg\t0200h
\tdiswdt
\textr\t#4
\tmov\tPP0, #9
\tmov\tPT0, #0
\tmov\tPP1, #3
\tmov\tPT1, #0
\tmov\tPWMCON1, #0020h
\tmov\tPWMCON0, #0033h
W1:\tjnb\tPWMCON0.12, W1
\textr\t#1
\tmov\tR1, PT0
\tmovb\tS0TBUF, RL1
\tmov\tR2, #3000
L:\tsub\tR2, #1
\tjmpr\tcc_NZ, L
\tbclr\tPWMCON0.12
W2:\tjnb\tPWMCON0.12, W2
\textr\t#1
\tmov\tR1, PT0
\tmovb\tS0TBUF, RL1
\tbclr\tPWMCON0.13
W3:\tjnb\tPWMCON0.13, W3
\textr\t#1
\tmov\tR1, PT1
\tmovb\tS0TBUF, RL1
\tmov\tR1, PWMCON0
\tmovb\tS0TBUF, RH1
X:\tjmp\tX
"""
        with open(self.path("P.asm"), "w") as f:
            f.write(text)
        r = subprocess.run([SIM, self.path("P.asm")], capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        # PWMCON0's high byte: PIR0 and PIR1 (30h).
        self.assertEqual(r.stdout, b"\x00\x00\x00\x30")

    def test_interrupt_each_period(self):
        # PIE0 and PWMIC (level 1): the interrupt routine toggles P2.0 and
        # clears PIR0; after 5 periods it disables the channel's interrupt.
        # The toggles follow each other by one period (640 states), within
        # the time an entry can wait for the instruction it interrupts.
        text = """\torg\t0000h
\tjmp\tStart
\torg\t00FCh
\tjmp\tIsr
\torg\t0200h
Start:\tdiswdt
\tmov\tDP2, #1
\tmov\tR1, #5
\tmov\tDP7, #1
\textr\t#2
\tmov\tPP0, #9
\tmov\tPT0, #0
\tmov\tPW0, #3
\textr\t#1
\tmov\tPWMIC, #0044h
\tbset\tIEN
\tmov\tPWMCON0, #0111h
X:\tjmp\tX
Isr:\tbmov\tR2.0, P2.0
\tbmovn\tP2.0, R2.0
\tbclr\tPWMCON0.12
\tsub\tR1, #1
\tjmpr\tcc_NZ, Done
\tbclr\tPWMCON0.8
Done:\treti
"""
        log = self.run_sim(text, 0.001)
        toggles = [t for t, _ in edges(log, "P2.0")][1:]
        self.assertEqual(len(toggles), 5, log)
        for a, b in zip(toggles, toggles[1:]):
            self.assertTrue(abs(b - a - 640) <= 8, toggles)

    def test_dimmer_example(self):
        # examples/Dimmer: a period of 1024 states (PP0 = 1023, fCPU); after
        # the last reading (1023) the pin is high for 1023 states of each
        # 1024, after the reading 512 for 512.
        for name in ("Dimmer.mod", "Dimmer.stim"):
            shutil.copy(os.path.join(EXAMPLES, name), self.dir)
        subprocess.run([RUKC, "Dimmer"], cwd=self.dir, check=True, capture_output=True, timeout=60)
        r = subprocess.run([SIM, "--stimulus", "Dimmer.stim", "--ports", "d.txt", "Dimmer.asm"],
                           cwd=self.dir, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("d.txt")) as f:
            ch = edges(f.read(), "P7.0")
        times = [t for t, _ in ch]
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertEqual(gaps[-4:], [1023, 1, 1023, 1] if ch[-1][1] == 1 else [1, 1023, 1, 1023])
        self.assertIn([512, 512, 512, 512], [gaps[i:i + 4] for i in range(len(gaps) - 3)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
