"""c167sim's SSC: bit timing on SCLK, MTSR and MRST in the --vcd file, as
master and as slave, the words received and the flags, with the other
side of the line from the --stimulus file. A bit takes 2 (SSCBR + 1)
states; times are differences between edges, or counted from a stimulus
time, so that they do not depend on how long the instructions take.

usage: ssc_test.py C167SIM"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcdfile  # noqa: E402

SIM = os.path.abspath(sys.argv[1])

HEAD = """\torg\t0200h
\tdiswdt
\tmov\tDP3, #{dp3}
\textr\t#1
\tmov\tSSCBR, #{br}
\tmov\tSSCCON, #{con}
"""


class Asm:
    """Builds the program's body: sends, waits and prints."""

    def __init__(self):
        self.text, self.n = "", 0

    def send(self, word):
        self.text += "\textr\t#1\n\tmov\tSSCTB, #%d\n" % word
        return self

    def wait(self, clear=True):
        self.n += 1
        self.text += "W%d:\tjnb\tSSCRIR, W%d\n" % (self.n, self.n)
        if clear:
            self.text += "\tbclr\tSSCRIR\n"
        return self

    def print_rb(self, high=False):
        self.text += "\textr\t#1\n\tmov\tR1, SSCRB\n"
        if high:
            self.text += "\tmovb\tS0TBUF, RH1\n"
        self.text += "\tmovb\tS0TBUF, RL1\n"
        return self

    def print_sfr(self, name):
        # The high byte, then the low byte.
        self.text += "\tmov\tR1, %s\n\tmovb\tS0TBUF, RH1\n\tmovb\tS0TBUF, RL1\n" % name
        return self


class Ssc(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="c167sim_ssc_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_sim(self, con, br, body, stimulus="", dp3=0x2200):
        with open(self.path("P.asm"), "w") as f:
            f.write(HEAD.format(dp3=dp3, br=br, con=con) + body.text + "X:\tjmp\tX\n")
        with open(self.path("s.txt"), "w") as f:
            f.write(stimulus)
        r = subprocess.run([SIM, "--stimulus", self.path("s.txt"), "--vcd", self.path("s.vcd"),
                            "--vcd-var", "SSCCON", self.path("P.asm")],
                           capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        _, ch, _ = vcdfile.read(self.path("s.vcd"))
        # In states (10 ns units at 20 MHz: 5 a state).
        lines = {n: [(t // 5, v) for t, v in ch["P3.P3_%d" % b]] for n, b in
                 (("MRST", 8), ("MTSR", 9), ("SCLK", 13))}
        return r.stdout, lines

    @staticmethod
    def level(changes, t):
        v = changes[0][1]
        for when, x in changes:
            if when <= t:
                v = x
        return v

    def test_master_clock_and_data(self):
        # (SSCCON set-up, SSCBR, word, SCLK idle level, the data lines
        # change on the leading (PH = 0) or trailing (PH = 1) edges, the bits
        # on MTSR in line order). 1Ch = 0001 1100b.
        for con, br, word, idle, bits in (
                (0xC037, 4, 0x1C, 0, [0, 0, 0, 1, 1, 1, 0, 0]),    # MSB first, PH 1, PO 0
                (0xC027, 4, 0x1C, 0, [0, 0, 1, 1, 1, 0, 0, 0]),    # LSB first
                (0xC017, 9, 0x1C, 0, [0, 0, 0, 1, 1, 1, 0, 0]),    # PH 0
                (0xC057, 1, 0x1C, 1, [0, 0, 0, 1, 1, 1, 0, 0]),    # PO 1: SCLK idles high
                (0xC033, 4, 0x0B, 0, [1, 0, 1, 1])):               # 4 bits
            with self.subTest(con=hex(con)):
                _, ln = self.run_sim(con, br, Asm().send(word).wait())
                t = 2 * (br + 1)
                clk = ln["SCLK"][1:]
                if idle:  # SSCEN set: the clock goes to its idle level
                    self.assertEqual(clk[0][1], 1)
                    clk = clk[1:]
                edges = clk
                n = len(bits)
                self.assertEqual([v for _, v in edges], [1 - idle, idle] * n)
                self.assertEqual([b[0] - a[0] for a, b in zip(edges, edges[1:])], [t // 2] * (2 * n - 1))
                # The bits, read where the receiver latches them: on the
                # trailing edges with PH = 0, the leading ones with PH = 1.
                lead, trail = [w for w, _ in edges[0::2]], [w for w, _ in edges[1::2]]
                late = bool(con & 0x20)
                self.assertEqual([self.level(ln["MTSR"], w) for w in (lead if late else trail)], bits)
                # The data change on the other edges: PH = 0 on the leading
                # ones, PH = 1 on the trailing ones, the first bit half a bit
                # before the first edge.
                shifts = set(trail) | {lead[0] - t // 2} if late else set(lead)
                start = lead[0] - (t // 2 if late else 0)
                changes = [w for w, _ in ln["MTSR"] if w >= start]
                self.assertTrue(changes)
                self.assertTrue(set(changes) <= shifts, (changes, sorted(shifts)))

    def test_master_receives_answers(self):
        # Answers taken in order, each by the first transfer that begins at
        # or after its time: the first transfer begins before 1 ms and
        # reads the idle line (0FFh); the one after the 1 ms wait gets 5Ah.
        body = Asm().send(1).wait().print_rb()
        body.text += "\tmov\tR3, #0\nD:\tadd\tR3, #1\n\tcmp\tR3, #30000\n\tjmpr\tcc_NE, D\n"
        body.send(2).wait().print_rb().send(3).wait().print_rb()
        out, _ = self.run_sim(0xC037, 4, body, "1ms ssc 5Ah 0C3h\n")
        self.assertEqual(out, b"\xff\x5a\xc3")
        # 12 bits: SSCRB holds the low 12 bits of the answer.
        out, _ = self.run_sim(0xC03B, 4, Asm().send(0).wait().print_rb(high=True), "0 ssc 0FABCh\n")
        self.assertEqual(out, b"\x0a\xbc")
        # Loopback: what goes out comes back; MRST shows MTSR's bits.
        out, ln = self.run_sim(0xC037, 4, Asm().send(0x96).wait().print_rb(), "0 ssc loopback\n")
        self.assertEqual(out, b"\x96")
        self.assertEqual(ln["MRST"][1:], ln["MTSR"][1:])

    def test_master_back_to_back_and_flags(self):
        # Two words written at once: the second follows the first without a
        # gap (16 clock periods in a row). SSCRB not read between them: RE
        # (SSCCON bit 9) is set, and with REN in the set-up (0C237h) the
        # error interrupt is requested (SSCEIR, bit 7 of SSCEIC = 0080h).
        # SSCCON then shows SSCEN, SSCMS and RE: 0C200h. No slave answers:
        # SSCRB holds the idle line, 0FFh.
        body = Asm().send(0x11).send(0x22).wait().wait(clear=False)
        body.text += "\tbclr\tSSCRIR\n"
        body.print_rb().print_sfr("SSCCON").print_sfr("SSCEIC")
        out, ln = self.run_sim(0xC237, 4, body)
        self.assertEqual(out, b"\xff\xc2\x00\x00\x80")
        edges = ln["SCLK"][1:]
        self.assertEqual(len(edges), 32)
        self.assertEqual({b[0] - a[0] for a, b in zip(edges, edges[1:])}, {5})
        # Without REN: the flag, no request.
        out, _ = self.run_sim(0xC037, 4, body)
        self.assertEqual(out, b"\xff\xc2\x00\x00\x00")

    def test_busy_while_shifting(self):
        # SSCBSY (bit 12) while a character runs; SSCBC counts the bits done.
        body = Asm().send(0x55).print_sfr("SSCCON").wait().print_sfr("SSCCON")
        out, _ = self.run_sim(0xC037, 49, body)   # 100 states a bit
        self.assertEqual(out[0], 0xD0)            # busy, SSCEN, SSCMS
        self.assertTrue(out[1] < 8, out)
        self.assertEqual(out[2:], b"\xc0\x00")

    def test_slave(self):
        # The master sends 55h at 10 us and 0AAh at 20 us, at the bit time
        # SSCBR = 9 gives (20 states). The slave put 3Ch in SSCTB before the
        # first; the second transfer finds no new word: it sends 3Ch again
        # and sets TE (bit 8). MRST carries the slave's bits from 200 states
        # (10 us) on, MSB first, each for 20 states; SCLK's first edge comes
        # 10 states later (PH = 1).
        body = Asm().send(0x3C).wait().print_rb().wait().print_rb().print_sfr("SSCCON")
        out, ln = self.run_sim(0x8037, 9, body, "10us ssc 55h\n20us ssc 0AAh\n", dp3=0x0100)
        self.assertEqual(out, b"\x55\xaa\x81\x00")
        for start in (200, 400):
            self.assertEqual([self.level(ln["MRST"], start + 20 * i + 10) for i in range(8)],
                             [0, 0, 1, 1, 1, 1, 0, 0])
            self.assertEqual([self.level(ln["MTSR"], start + 20 * i + 10) for i in range(4)],
                             [0, 1, 0, 1] if start == 200 else [1, 0, 1, 0])
            self.assertIn((start + 10, 1), ln["SCLK"])
            self.assertIn((start + 160, 0), ln["SCLK"])
        # A word due before the slave is enabled begins when it is: its
        # first clock edge comes half a bit after MRST goes to its idle
        # level, at the write of SSCCON.
        out, ln = self.run_sim(0x8037, 9, Asm().send(0x3C).wait().print_rb(), "0 ssc 0A5h\n", dp3=0x0100)
        self.assertEqual(out, b"\xa5")
        enabled = ln["MRST"][1][0]
        self.assertEqual(ln["SCLK"][1], (enabled + 10, 1))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
