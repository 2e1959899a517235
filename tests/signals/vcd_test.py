"""c167sim --vcd: frames on TXD0 and RXD0 at the bit times worked out from
S0BG, --baud and --clock; port pins and request flags; sigrok-cli decodes
Echo's serial output from the file, and GTKWave loads it (headless, under
xvfb-run). A missing tool is a failure: .ci/run installs them.

usage: vcd_test.py C167SIM RUKC EXAMPLES"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcdfile  # noqa: E402

SIM, RUKC, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:4])

# S0BG = 0 at reset: a bit is 32 states; S0CON 8011h: S0R, S0REN, 8 data
# bits, 1 stop bit (8019h: 2 stop bits).
SEND = """\torg\t0200h
\tmov\tDP2, #1
\tmov\tP2, #1
\tmov\tS0CON, #{con}
{writes}X:\tjmp\tX
"""


def program(con, text):
    writes = "".join("\tmov\tS0TBUF, #%d\n" % ord(c) for c in text)
    return SEND.format(con=con, writes=writes)


def frame_edges(start, bit, byte, stop_bits):
    """The changes of a line that is idle (1) before: start bit, 8 data bits
    LSB first, stop bits; only where the level changes."""
    levels = [0] + [(byte >> i) & 1 for i in range(8)] + [1] * stop_bits
    edges, level = [], 1
    for i, v in enumerate(levels):
        if v != level:
            edges.append((start + i * bit, v))
            level = v
    return edges


class Vcd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="c167sim_vcd_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def sim(self, source, *args, input_bytes=b""):
        with open(self.path("P.asm"), "w") as f:
            f.write(source)
        with open(self.path("in.bin"), "wb") as f:
            f.write(input_bytes)
        r = subprocess.run([SIM, "--vcd", self.path("s.vcd"), "--input", self.path("in.bin"), *args,
                            self.path("P.asm")], capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r, vcdfile.read(self.path("s.vcd"))

    def test_frames_on_txd0(self):
        # (S0CON, stop bits, text): one byte, two stop bits, two bytes back to back.
        for con, stop, text in (("8011h", 1, "A"), ("8019h", 2, "A"), ("8011h", 1, "AB")):
            with self.subTest(con=con, text=text):
                r, (scale, ch, end) = self.sim(program(con, text))
                self.assertEqual(r.stdout, text.encode())
                self.assertEqual(scale, "10 ns")  # 20 MHz: a state is 50 ns, 5 units
                bit = 32 * 5
                tx = ch["serial.TXD0"]
                self.assertEqual(tx[0], (0, 1))
                start = tx[1][0]
                want = [(0, 1)]
                for k, c in enumerate(text):
                    want += frame_edges(start + k * (8 + 2 + stop - 1) * bit, bit, ord(c), stop)
                self.assertEqual(tx, want)
                frames_end = start + len(text) * (9 + stop) * bit
                self.assertGreaterEqual(end, frames_end)
                # The pin became an output, then its latch went high, before the frame.
                dp, p = ch["P2.DP2_0"], ch["P2.P2_0"]
                self.assertEqual([v for _, v in dp], [0, 1])
                self.assertEqual([v for _, v in p], [0, 1])
                self.assertLessEqual(dp[1][0], p[1][0])
                self.assertLess(p[1][0], start)
                self.assertEqual(ch["P2.P2_1"], [(0, 0)])
                self.assertEqual(ch["serial.RXD0"], [(0, 1)])
                # S0TIR: raised as the first byte's stop bit ends (within the
                # jump that waits: a few states).
                tir = ch["irq.S0TIR"]
                self.assertEqual(tir[0], (0, 0))
                self.assertEqual(tir[1][1], 1)
                first_end = start + (9 + stop) * bit
                self.assertTrue(first_end <= tir[1][0] < first_end + 10 * 5, tir)

    def test_timescale_follows_the_clock(self):
        # (clock, timescale, units in one bit of 32 states)
        for clock, scale, bit in ((20_000_000, "10 ns", 160), (16_000_000, "100 ps", 20000),
                                  (40_000_000, "1 ns", 800), (1_000_000, "1 us", 32),
                                  (100, "10 ms", 32), (3_000_000, "1 fs", 10_666_666_667)):
            with self.subTest(clock=clock):
                _, (got, ch, _) = self.sim(program("8011h", "A"), "--clock", str(clock))
                self.assertEqual(got, scale)
                tx = ch["serial.TXD0"]
                # 'A' = 41h: start bit 0, then bit 0 = 1 one bit time later.
                self.assertEqual((tx[1][1], tx[2][1]), (0, 1))
                # (3 MHz: a state is no whole number of fs, each time is rounded.)
                self.assertAlmostEqual(tx[2][0] - tx[1][0], bit, delta=1)

    def test_received_frame_and_named_sfrs(self):
        # --baud 2000000 at 20 MHz: a frame is 100 states, a bit 10 (50 units);
        # the first byte arrives one frame after reset.
        _, (_, ch, _) = self.sim("\torg\t0200h\nX:\tjmp\tX\n", "--baud", "2000000",
                                 "--vcd-var", "S0RBUF", "--vcd-var", "dp2", input_bytes=b"U\x0f")
        want = [(0, 1)] + frame_edges(0, 50, 0x55, 1) + frame_edges(500, 50, 0x0F, 1)
        self.assertEqual(ch["serial.RXD0"], want)
        rbuf = ch["sfr.S0RBUF"]
        self.assertEqual([v for _, v in rbuf], [0, 0x55, 0x0F])
        self.assertTrue(500 <= rbuf[1][0] < 500 + 10 * 5, rbuf)
        self.assertTrue(1000 <= rbuf[2][0] < 1000 + 10 * 5, rbuf)
        self.assertEqual(ch["sfr.DP2"], [(0, 0)])
        rir = ch["irq.S0RIR"]
        self.assertEqual(rir[1][1], 1)
        self.assertTrue(500 <= rir[1][0] < 550, rir)
        self.assertEqual(ch["serial.TXD0"], [(0, 1)])

    def test_module_variables_by_name(self):
        # rukc -db1 names the globals; n takes 10, 20, 30 in the loop, then ok
        # becomes TRUE (1).
        with open(self.path("V.mod"), "w") as f:
            f.write("MODULE V;\nVAR n, i: INTEGER; ok: BOOLEAN;\nBEGIN n := 0; ok := FALSE;\n"
                    "  FOR i := 1 TO 3 DO n := n + 10 END;\n  ok := TRUE\nEND V.\n")
        for opts, status, message in ((["-db1"], 0, b""),
                                      ([], 1, b"c167sim: --vcd-var n: no such SFR (variables need rukc -db1)\n")):
            with self.subTest(opts=opts):
                subprocess.run([RUKC, *opts, "V"], cwd=self.dir, check=True, capture_output=True, timeout=60)
                r = subprocess.run([SIM, "--vcd", "v.vcd", "--vcd-var", "n", "--vcd-var", "ok", "V.asm"],
                                   cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual((r.returncode, r.stderr), (status, message))
                if status:
                    continue
                _, ch, _ = vcdfile.read(self.path("v.vcd"))
                n, ok = ch["var.n"], ch["var.ok"]
                self.assertEqual([v for _, v in n], [0, 10, 20, 30])
                self.assertEqual([v for _, v in ok], [0, 1])
                self.assertLess(n[-1][0], ok[1][0])

    def test_option_errors(self):
        src = self.path("P.asm")
        with open(src, "w") as f:
            f.write("\torg\t0200h\nX:\tjmp\tX\n")
        for args, message in (
                (["--vcd-var", "S0RBUF"], "c167sim: --vcd-var needs --vcd\n"),
                (["--vcd", self.path("s.vcd"), "--vcd-var", "NOSUCH"],
                 "c167sim: --vcd-var NOSUCH: no such SFR (variables need rukc -db1)\n"),
                (["--vcd", self.path("no/s.vcd")], "c167sim: cannot write %s\n" % self.path("no/s.vcd")),
                (["--vcd"], "c167sim: --vcd needs a file\n")):
            with self.subTest(args=args):
                r = subprocess.run([SIM, *args, src] if args != ["--vcd"] else [SIM, src, *args],
                                   capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode().split("usage:")[0], message)
                self.assertFalse(os.path.exists(self.path("s.vcd")))


class Tools(unittest.TestCase):
    """Echo's run, as a user would look at it with sigrok and GTKWave."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="c167sim_vcdtools_")
        shutil.copy(os.path.join(EXAMPLES, "Echo.mod"), cls.dir)
        subprocess.run([RUKC, "Echo"], cwd=cls.dir, check=True, capture_output=True, timeout=60)
        cls.typed = b"Hi?."
        with open(os.path.join(cls.dir, "in.txt"), "wb") as f:
            f.write(cls.typed)
        run = subprocess.run([SIM, "--vcd", "e.vcd", "--input", "in.txt", "Echo.asm"], cwd=cls.dir,
                             capture_output=True, timeout=60, check=True)
        cls.printed = run.stdout
        cls.vcd = os.path.join(cls.dir, "e.vcd")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def tool(self, name):
        path = shutil.which(name)
        self.assertIsNotNone(path, name + " is missing (.ci/run installs it)")
        return path

    def decode(self, line):
        # serial.inc runs the channel at 9600 baud (S0BG 64: 9615 baud).
        r = subprocess.run([self.tool("sigrok-cli"), "-i", self.vcd, "-I", "vcd", "-P",
                            "uart:rx=%s:baudrate=9600:format=hex" % line, "-A", "uart=rx-data"],
                           capture_output=True, timeout=120, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return bytes(int(l.split()[1], 16) for l in r.stdout.splitlines())

    def test_sigrok_decodes_both_lines(self):
        self.assertTrue(self.printed.startswith(b"Echo: type text, end with .\r\n1: H = 72 = $0048\r\n"))
        self.assertEqual(self.decode("TXD0"), self.printed)
        self.assertEqual(self.decode("RXD0"), self.typed)

    def test_gtkwave_loads_the_file(self):
        script = os.path.join(self.dir, "load.tcl")
        with open(script, "w") as f:
            f.write('puts "signals: [gtkwave::getNumFacs]"\n'
                    'for {set i 0} {$i < [gtkwave::getNumFacs]} {incr i} {\n'
                    '  puts "signal: [gtkwave::getFacName $i]"\n'
                    '}\n'
                    'gtkwave::/File/Quit\n')
        r = subprocess.run([self.tool("xvfb-run"), "-a", self.tool("gtkwave"), "-S", script, self.vcd],
                           capture_output=True, timeout=120, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # 2 serial lines, 4 ports x 16 pins x (level, direction), 56 request flags.
        self.assertIn("signals: %d\n" % (2 + 4 * 16 * 2 + 56), r.stdout)
        for name in ("serial.TXD0", "serial.RXD0", "P3.DP3_10", "irq.S0RIR", "irq.CC31IR"):
            self.assertIn("signal: %s\n" % name, r.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
