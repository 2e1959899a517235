"""c167sim --stimulus: input pins and serial bytes at given times, checked
in what the program does and in the --vcd file, with times worked out by
hand from the stimulus and the frame times.

usage: stimulus_test.py C167SIM RUKC EXAMPLES"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcdfile  # noqa: E402

SIM, RUKC, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:4])

# Waits for pin P2.0 to go high, then sets the output P2.1 and sends "H".
# The wait polls every 2 states from an even state (6 after reset, mov 2,
# nop 2, the first poll 4), so it sees a rise at an even state at once.
PIN_WAIT = """\torg\t0200h
\tmov\tDP2, #2
\tnop
W:\tjnb\tP2.0, W
\tbset\tP2.1
\tmov\tS0TBUF, #72
X:\tjmp\tX
"""


class Stimulus(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="c167sim_stim_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def sim(self, source, stimulus, *args, status=0):
        self.write("P.asm", source)
        self.write("s.txt", stimulus)
        r = subprocess.run([SIM, "--stimulus", self.path("s.txt"), *args, self.path("P.asm")],
                           capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual(r.returncode, status, r.stderr)
        return r

    def test_pin_levels(self):
        # (clock, stimulus, the rise of P2.0 in units of the VCD, the levels
        # P2.1 shows)
        for clock, stim, rise, p21 in (
                (20_000_000, "100us P2.0 1\n", 100_000 // 10, [0, 1]),       # 10 ns units
                (20_000_000, "# states\n2000  P2.0 1  # a comment\n", 2000 * 5, [0, 1]),
                (16_000_000, "1.5ms P2.0 1\n", 15_000_000, [0, 1]),          # 100 ps units
                # P2.1 driven high: it reads 1 while an input, then its latch (0).
                (20_000_000, "0 P2.1 1\n3000ns P2.0 1\n", 300, [0, 1, 0, 1])):
            with self.subTest(stim=stim, clock=clock):
                r = self.sim(PIN_WAIT, stim, "--vcd", "s.vcd", "--clock", str(clock))
                self.assertEqual(r.stdout, b"H")
                _, ch, _ = vcdfile.read(self.path("s.vcd"))
                self.assertEqual([v for _, v in ch["P2.P2_0"]], [0, 1])
                self.assertEqual(ch["P2.P2_0"][1][0], rise)
                # Once P2.1 is an output, a level driven on it does not show;
                # its latch goes high a few instructions after the rise.
                out = ch["P2.P2_1"]
                self.assertEqual([v for _, v in out], p21)
                state = 5 if clock == 20_000_000 else 625
                self.assertTrue(rise < out[-1][0] <= rise + 20 * state, out)

    def test_pin_never_driven_ends_the_wait(self):
        # A pulse on another pin: P2.0 stays low, the program waits until the
        # last stimulus is past and then nothing can change: the run ends.
        r = self.sim(PIN_WAIT, "10us P2.2 1\n20us P2.2 0\n", "--stats")
        self.assertEqual(r.stdout, b"")
        states = int(re.search(rb"states: (\d+)", r.stderr).group(1))
        self.assertTrue(400 <= states < 400 + 20, states)  # 20 us = 400 states

    def test_serial_bytes_on_the_line(self):
        # --baud 2000000: a frame is 100 states (50 units of 10 ns a bit).
        # Sent at 1000 states, the two bytes take 1000..1100 and 1100..1200.
        r = self.sim("\torg\t0200h\nX:\tjmp\tX\n", '1000 serial 55h "\\x0f"\n', "--baud", "2000000",
                     "--vcd", "s.vcd", "--vcd-var", "S0RBUF")
        self.assertEqual(r.stdout, b"")
        _, ch, _ = vcdfile.read(self.path("s.vcd"))
        levels = [0] + [(0x55 >> i) & 1 for i in range(8)] + [1] + [0] + [(0x0F >> i) & 1 for i in range(8)] + [1]
        want, level = [(0, 1)], 1
        for i, v in enumerate(levels):
            if v != level:
                want.append((5000 + 50 * i, v))
                level = v
        self.assertEqual(ch["serial.RXD0"], want)
        rbuf = ch["sfr.S0RBUF"]
        self.assertEqual([v for _, v in rbuf], [0, 0x55, 0x0F])
        self.assertTrue(5500 <= rbuf[1][0] < 5500 + 50 and 6000 <= rbuf[2][0] < 6000 + 50, rbuf)

    def test_echo_typed_by_the_stimulus(self):
        shutil.copy(os.path.join(EXAMPLES, "Echo.mod"), self.dir)
        subprocess.run([RUKC, "Echo"], cwd=self.dir, check=True, capture_output=True, timeout=60)
        with open(self.path("Echo.asm")) as f:
            source = f.read()
        r = self.sim(source, '1ms serial "Ok"\n5ms serial 21h "." # the end\n')
        self.assertEqual(r.stdout, b"Echo: type text, end with .\r\n1: O = 79 = $004F\r\n"
                                   b"2: k = 107 = $006B\r\n3: ! = 33 = $0021\r\n3 characters\r\n")
        # A byte comes no sooner than its time: "." at 200 ms, then Echo
        # prints "0 characters" CR LF, 14 frames of 2080 x 10 states.
        r = self.sim(source, '200ms serial "."\n', "--stats")
        self.assertTrue(r.stdout.endswith(b"\r\n0 characters\r\n"), r.stdout)
        states = int(re.search(rb"states: (\d+)", r.stderr).group(1))
        self.assertTrue(4_000_000 + 14 * 20800 <= states < 4_000_000 + 15 * 20800, states)
        # The stimulus' bytes end: Echo waits for more and stops with status 3.
        r = self.sim(source, '0 serial "O"\n', status=3)
        self.assertRegex(r.stderr.decode(), r"waits for a serial byte, but the input has ended\n$")

    def test_analog_inputs(self):
        # One single conversion of AN5 (ADCON 0085h) at the start: the code in
        # the low 10 bits of ADDAT, the channel in the top 4; sent as two
        # bytes, high first.
        source = ("\torg\t0\n\tmov\tADCON, #0085h\nW:\tjnb\tADCIR, W\n\tmov\tR1, ADDAT\n"
                  "\tmov\tR2, R1\n\tshr\tR2, #8\n\tmov\tS0TBUF, R2\n\tmov\tS0TBUF, R1\nX:\tjmp\tX\n")
        for stim, code in (
                ("0 AN5 1V\n", 204),                  # 1024 x 1 / 5 = 204.8
                ("0 AN5 0.5V\n0 VAREF 2V\n", 256),   # 1024 x 0.5 / 2
                ("0 AN5 9V\n", 1023),                 # above VAREF: the top code
                ("0 AN5 700\n", 700),
                ("0 AN4 700\n", 0),                   # AN5 never given
                ("0 AN5 3V\n1ms AN5 4V\n", 614)):    # 1024 x 3 / 5 = 614.4: before 1 ms
            with self.subTest(stim=stim):
                r = self.sim(source, stim)
                value = 0x5000 | code
                self.assertEqual(r.stdout, bytes([value >> 8, value & 0xFF]))

    def test_compare_output_at_its_match_in_the_vcd(self):
        # CC0 in compare mode 1 with T0 (fCPU / 8 from T0REL = 0FF00h, a
        # period of 256 ticks, 2048 states): P2.0 toggles every 2048 states,
        # 10240 units of 10 ns, at the match itself, while the program waits
        # for P3.15 and the simulator skips ahead to 11000 states.
        source = ("\torg\t0\n\tdiswdt\n\tmov\tDP2, #1\n\tmov\tT0REL, #0FF00h\n\tmov\tT0, #0FF00h\n"
                  "\tmov\tCC0, #0FF10h\n\tmov\tCCM0, #5\n\tmov\tT01CON, #40h\n"
                  "W:\tjnb\tP3.15, W\nX:\tjmp\tX\n")
        self.sim(source, "11000 P3.15 1\n", "--vcd", self.path("o.vcd"), "--ports", self.path("o.txt"))
        _, changes, _ = vcdfile.read(self.path("o.vcd"))
        times = [t for t, _ in changes["P2.P2_0"][1:]]
        self.assertEqual([b - a for a, b in zip(times, times[1:])], [10240] * (len(times) - 1))
        self.assertGreaterEqual(len(times), 5)
        with open(self.path("o.txt")) as f:
            logged = [int(l.split()[0]) * 5 for l in f if l.split()[1] == "P2.0"][1:]
        self.assertEqual(times, logged)

    def test_unmodelled_registers_are_told_once(self):
        source = ("\torg\t0\n\tmov\tR1, P5\n\tmov\tR1, P5\n\tmov\tP5DIDIS, R1\n"
                  "\tmov\tR2, BUSCON1\n\textr\t#2\n\tmov\tODP2, R1\n\tmov\tEXICON, R1\n\tmov\tADCON, #0\nX:\tjmp\tX\n")
        r = self.sim(source, "")
        p = self.path("P.asm")
        self.assertEqual(r.stderr.decode(),
                         "c167sim: %s:2: read of P5 at FFA2h, which the simulator does not model (plain memory)\n"
                         "c167sim: %s:4: write of P5DIDIS at FFA4h, which the simulator does not model (plain memory)\n"
                         "c167sim: %s:5: read of BUSCON1 at FF14h, which the simulator does not model (plain memory)\n"
                         "c167sim: %s:8: write of EXICON at F1C0h, which the simulator does not model (plain memory)\n"
                         % (p, p, p, p))
        # With rukc's debug information the module's line is named.
        self.write("U.mod", "MODULE U;\nSFR P5;\nVAR v: INTEGER;\nBEGIN\n  v := 1;\n  v := P5\nEND U.\n")
        subprocess.run([RUKC, "-db1", "U"], cwd=self.dir, check=True, capture_output=True, timeout=60)
        r = subprocess.run([SIM, self.path("U.asm")], capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual(r.stderr.decode(),
                         "c167sim: U.mod:6: read of P5 at FFA2h, which the simulator does not model (plain memory)\n")

    def test_vcd_as_stimulus(self):
        # Pins by time from a Value Change Dump: P2.0 (named P2_0 as c167sim
        # writes it) rises at 100 us; x counts as no change, other signals
        # and vectors are skipped.
        vcd = ("$timescale 1 us $end\n$scope module board $end\n"
               "$var wire 1 ! P2_0 $end\n$var wire 1 \" DP2_0 $end\n$var reg 8 # bus $end\n"
               "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n1\"\nb0 #\n$end\n"
               "#50\nx!\nb1010 #\n#100\n1!\n")
        r = self.sim(PIN_WAIT, vcd, "--vcd", "out.vcd")
        self.assertEqual(r.stdout, b"H")
        _, ch, _ = vcdfile.read(self.path("out.vcd"))
        self.assertEqual(ch["P2.P2_0"], [(0, 0), (10_000, 1)])  # 100 us in 10 ns units
        # RXD0: Echo's input as frames at a bit time of 104 us (timescale
        # 1 us), from 1 ms, 3 ms and 5 ms on: the bytes Echo reads are those
        # of the text stimulus 1ms "Ok", 5ms "!.".
        shutil.copy(os.path.join(EXAMPLES, "Echo.mod"), self.dir)
        subprocess.run([RUKC, "Echo"], cwd=self.dir, check=True, capture_output=True, timeout=60)
        with open(self.path("Echo.asm")) as f:
            source = f.read()
        changes, level = [], 1
        for start, byte in ((1000, ord("O")), (3000, ord("k")), (5000, ord("!")), (5000 + 1040, ord("."))):
            bits = [0] + [(byte >> i) & 1 for i in range(8)] + [1]
            for i, b in enumerate(bits):
                if b != level:
                    changes.append("#%d\n%d*\n" % (start + 104 * i, b))
                    level = b
        vcd = ("$timescale 1us $end\n$scope module serial $end\n$var wire 1 * RXD0 $end\n"
               "$upscope $end\n$enddefinitions $end\n#0\n1*\n" + "".join(changes))
        r = self.sim(source, vcd)
        self.assertEqual(r.stdout, b"Echo: type text, end with .\r\n1: O = 79 = $004F\r\n"
                                   b"2: k = 107 = $006B\r\n3: ! = 33 = $0021\r\n3 characters\r\n")
        for text, message in (("$var wire 1 ! P2_0 $end\n$enddefinitions $end\n", "a VCD file needs a $timescale"),
                              ("$timescale 1 ns $end\n$enddefinitions $end\n#1x\n", "not a time: #1x")):
            r = self.sim(PIN_WAIT, text, status=1)
            self.assertEqual(r.stderr.decode(), "c167sim: %s/s.txt: %s\n" % (self.dir, message))

    def test_errors(self):
        for stim, message in (
                ("x P2.0 1\n", "s.txt:1: not a time: x"),
                ("# ok\n10 P4.0 1\n", "s.txt:2: expected a pin (P2.0 .. P8.15) and a level, or serial and bytes: P4.0 1"),
                ("10 P2.16 1\n", "s.txt:1: expected a pin (P2.0 .. P8.15) and a level, or serial and bytes: P2.16 1"),
                ("10 P2.0 2\n", "s.txt:1: a pin's level is 0 or 1: 2"),
                ("10 P2.0\n", "s.txt:1: expected a pin (P2.0 .. P8.15) and a level, or serial and bytes: P2.0"),
                ("1.5 P2.0 1\n", "s.txt:1: not a time: 1.5"),
                ('10 serial "ab\n', 's.txt:1: text without its closing "'),
                ('10 serial "\\q"\n', "s.txt:1: unknown escape \\q"),
                ("10 serial 300\n", "s.txt:1: not a byte: 300"),
                ("10 serial\n", "s.txt:1: serial needs bytes"),
                ("10 AN16 1V\n", "s.txt:1: no analog input: AN16"),
                ("10 AN2 1024\n", "s.txt:1: an analog value is a voltage (1.25V) or a code 0 .. 1023: 1024"),
                ("10 AN2 -1V\n", "s.txt:1: not a voltage: -1V"),
                ("10 VAREF 0V\n", "s.txt:1: VAREF must be above 0 V"),
                ("10 VAREF 700\n", "s.txt:1: an analog value is a voltage (1.25V) or a code 0 .. 1023: 700"),
                ("10 ssc 10000h\n", "s.txt:1: not a word: 10000h"),
                ("10 ssc # none\n", "s.txt:1: ssc needs words or loopback")):
            with self.subTest(stim=stim):
                r = self.sim(PIN_WAIT, stim, status=1)
                self.assertEqual(r.stderr.decode(), "c167sim: %s/%s\n" % (self.dir, message))
        r = subprocess.run([SIM, "--stimulus", self.path("none.txt"), self.write("P.asm", PIN_WAIT)],
                           capture_output=True, timeout=60)
        self.assertEqual((r.returncode, r.stderr.decode()), (1, "c167sim: cannot open %s\n" % self.path("none.txt")))
        r = self.sim(PIN_WAIT, "0 serial 1\n", "--input", self.write("in.txt", "x"), status=1)
        self.assertTrue(r.stderr.startswith(b"c167sim: serial bytes of --stimulus exclude --input and --serial\n"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
