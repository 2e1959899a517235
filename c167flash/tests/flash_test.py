"""c167flash against c167sim --bsl on a pseudo-terminal: the examples
flashed and run at the next power-on, a program loaded into RAM and
started, the time a 32 KB image takes, and every way the board can fail
(the line's faults injected with c167sim --line-fault). Every wait has a
time limit.

usage: flash_test.py C167SIM C167FLASH RUKC C167ASM EXAMPLES LOADER_HEX"""
import os
import re
import shutil
import select
import subprocess
import sys
import tempfile
import termios
import unittest

SIM, FLASH, RUKC, ASM, EXAMPLES, LOADER = (os.path.abspath(a) for a in sys.argv[1:7])

# What the examples print, from their sources: Blink its name, ten steps
# and "done"; Echo its banner, a line per character up to the period, and
# the count.
BLINK = b"Blink\r\n" + b"".join(b"step %d\r\n" % i for i in range(1, 11)) + b"done\r\n"
ECHO = (b"Echo: type text, end with .\r\n" b"1: O = 79 = $004F\r\n" b"2: k = 107 = $006B\r\n"
        b"2 characters\r\n")
FLASH_SIZE = 512 * 1024


def hex_records(data, base=0):
    """Intel HEX text of `data` at `base` (below 64 KB), 16 bytes a record."""
    lines = []
    for off in range(0, len(data), 16):
        chunk = data[off:off + 16]
        a = base + off
        rec = [len(chunk), a >> 8 & 0xFF, a & 0xFF, 0] + list(chunk)
        lines.append(":" + "".join("%02X" % b for b in rec) + "%02X" % (-sum(rec) & 0xFF))
    return lines


def hex_file(path, data, base=0, extra=()):
    with open(path, "w") as f:
        f.write("\r\n".join(hex_records(data, base) + list(extra) + [":00000001FF"]) + "\r\n")


def stage2_bytes():
    """The second stage's length: the loader's bytes from 0F600h on."""
    top = 0
    with open(LOADER) as f:
        for line in f:
            line = line.strip()
            n, a, t = int(line[1:3], 16), int(line[3:7], 16), int(line[7:9], 16)
            if t == 0 and 0xF600 <= a < 0xF900:
                top = max(top, a + n)
    return top - 0xF600


class Board(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="c167flash_")
        for name in ("Blink", "Echo"):
            shutil.copy(os.path.join(EXAMPLES, name + ".mod"), cls.dir)
            subprocess.run([RUKC, name], cwd=cls.dir, check=True, capture_output=True, timeout=60)
            subprocess.run([ASM, name + ".asm"], cwd=cls.dir, check=True, capture_output=True, timeout=60)
        # 1 KB of a pattern at 0: four full blocks.
        cls.kb = bytes((i * 7 + 3) & 0xFF for i in range(1024))
        hex_file(os.path.join(cls.dir, "kb.hex"), cls.kb)
        # Before the first block's bytes on the line: the zero byte, the
        # 32 bytes, the second stage, then 'A', 'E' + address, 'B' +
        # address + count, and the block's 'P' + address + count.
        cls.first_data = 1 + 32 + stage2_bytes() + 1 + 4 + 6 + 5 + 1
        cls.block = 5 + 256 + 2

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, *args):
        """c167sim in bootstrap mode on a pseudo-terminal: the process and the name."""
        p = subprocess.Popen([SIM, "--bsl", "--serial", "pty", *args], cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.addCleanup(self.stop, p)
        ready, _, _ = select.select([p.stderr], [], [], 10)
        self.assertTrue(ready, "c167sim told no line")
        line = p.stderr.readline().decode()
        self.assertTrue(line.startswith("c167sim: serial channel 0 on /dev/pts/"), line)
        return p, line.split(" on ")[1].strip()

    def stop(self, p):
        if p.poll() is None:
            p.kill()
        p.wait(timeout=10)
        p.stdout.close()
        p.stderr.close()

    def flash(self, port, *args, status=0):
        r = subprocess.run([FLASH, "--port", port, *args], cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, status, r.stderr.decode() + r.stdout.decode())
        return r.stdout.decode(), r.stderr.decode()

    def finish(self, p, status=0):
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, status, err)
        return out, err.decode()

    def fresh(self, name):
        f = self.path(name)
        if os.path.exists(f):
            os.remove(f)
        return f

    def read_flash(self, f):
        with open(f, "rb") as h:
            return h.read()

    # -- what works ------------------------------------------------------

    def test_examples_run_from_the_flash_at_the_next_power_on(self):
        with open(self.path("typed"), "wb") as t:
            t.write(b"Ok.")
        for name, args, expected in (("Blink", [], BLINK), ("Echo", ["--input", "typed"], ECHO)):
            with self.subTest(name=name):
                f = self.fresh(name + ".flash")
                p, port = self.start("--flash", f)
                out, _ = self.flash(port, "--verify", name + ".hex")
                self.assertIn("c167flash: chip C167 derivative with identification registers (D5h)\n", out)
                self.assertIn("c167flash: flash Am29F400BB (512 KB)\n", out)
                self.assertRegex(out, r"bytes programmed into the flash and read back in \d+ blocks, verified\n")
                self.finish(p)
                # Powered on again, not in bootstrap mode: the flash runs.
                run = subprocess.run([SIM, "--flash", f, *args], cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, expected)
                hexrun = subprocess.run([SIM, name + ".hex", *args], cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual(run.stdout, hexrun.stdout)

    def test_run_starts_the_program_and_ram_leaves_the_flash(self):
        # Into RAM on a board with flash and on one without; into the flash.
        for board, ram in (("flash", True), ("ram", True), ("flash", False)):
            with self.subTest(board=board, ram=ram):
                f = self.fresh("ram.flash")
                args = []
                if board == "flash":
                    with open(f, "wb") as h:
                        h.write(bytes(range(256)) * (FLASH_SIZE // 256))
                    args = ["--flash", f]
                p, port = self.start(*args, "--ports", "ram.ports")
                # Held open beside c167flash, read only once it is done:
                # what the started program sends.
                fd = os.open(port, os.O_RDWR | os.O_NOCTTY)
                try:
                    out, _ = self.flash(port, *(["--ram"] if ram else []), "--run", "Blink.hex")
                    self.assertIn("bytes written to RAM and read back" if ram else
                                  "bytes programmed into the flash and read back", out)
                    self.assertTrue(out.endswith("c167flash: program started\n"), out)
                    got = b""
                    while not got.endswith(b"done\r\n"):
                        ready, _, _ = select.select([fd], [], [], 10)
                        self.assertTrue(ready, got)
                        got += os.read(fd, 256)
                    self.assertEqual(got, BLINK)
                finally:
                    os.close(fd)
                _, err = self.finish(p)
                # The RAM window's registers mean something only where a
                # flash is fitted; on the board without, c167sim tells them.
                self.assertEqual("which the simulator does not model" in err, board == "ram", err)
                if board == "flash" and ram:
                    self.assertEqual(self.read_flash(f), bytes(range(256)) * (FLASH_SIZE // 256))
                if not ram:
                    run = subprocess.run([SIM, "--flash", f], capture_output=True, timeout=60)
                    self.assertEqual(run.stdout, BLINK)
                # The LED: P2.0 drives 0 once DP2 makes it an output, then
                # 1 at the odd steps and 0 at the even ones.
                with open(self.path("ram.ports")) as log:
                    levels = [l.split()[2] for l in log if l.split()[1] == "P2.0"]
                self.assertEqual(levels, ["0"] + ["1", "0"] * 5)

    def test_32_kb_take_at_most_their_line_time_and_a_fifth(self):
        data = bytes((i * 13 + 5) & 0xFF for i in range(32768))
        hex_file(self.path("32k.hex"), data)
        f = self.fresh("32k.flash")
        p, port = self.start("--flash", f, "--stats")
        out, _ = self.flash(port, "32k.hex")
        _, err = self.finish(p)
        self.assertEqual(self.read_flash(f)[:32768], data)
        self.assertEqual(self.read_flash(f)[32768:], b"\xff" * (FLASH_SIZE - 32768))
        # 32768 bytes of 10 bits at 9600 baud: 34.13 s; a fifth more: 40.96 s.
        m = re.search(r"board time ([\d.]+) s from the zero byte; the image's bytes take ([\d.]+) s on the line "
                      r"at 9600 baud", out)
        self.assertTrue(m, out)
        self.assertEqual(m.group(2), "34.13")
        self.assertLessEqual(float(m.group(1)), 40.96)
        self.assertGreaterEqual(float(m.group(1)), 34.13)
        # The simulated board's own count, for the whole run: the board time
        # within the 0.16 % by which the chip's 9615 baud differ from 9600.
        states = int(re.search(r"states: (\d+) ", err).group(1))
        self.assertLessEqual(states / 20e6, 40.96)
        self.assertAlmostEqual(float(m.group(1)), states / 20e6, delta=0.01 * float(m.group(1)))

    def test_erase_all_and_chip_id(self):
        f = self.fresh("all.flash")
        with open(f, "wb") as h:
            h.write(b"\x00" * FLASH_SIZE)
        p, port = self.start("--flash", f)
        self.flash(port, "--erase", "all", "kb.hex")
        self.finish(p)
        self.assertEqual(self.read_flash(f), self.kb + b"\xff" * (FLASH_SIZE - len(self.kb)))
        p, port = self.start("--flash", f, "--chip", "c167")
        out, _ = self.flash(port, "--chip-id")
        self.assertEqual(out, "c167flash: chip C167 derivative (C5h)\n"
                              "c167flash: flash maker 0001h, device 22ABh (Am29F400BB)\n")
        self.finish(p)

    # -- what fails ------------------------------------------------------

    def test_no_answer_to_the_zero_byte(self):
        # A chip not in bootstrap mode, running a program that only
        # listens; and the loader given a rate it cannot measure (300
        # baud: its timer overflows at 20 MHz).
        with open(self.path("listen.asm"), "w") as a:
            a.write("\tcpu\t80c167\n\tinclude\treg166.inc\n\torg\t0\nWait:\tjnb\tS0RIR, Wait\n"
                    "\tbclr\tS0RIR\n\tjmpr\tcc_UC, Wait\n")
        for args, flashargs in ((["listen.asm"], []), (["--bsl"], ["--baud", "300"])):
            with self.subTest(args=args):
                p = subprocess.Popen([SIM, "--serial", "pty", *args], cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                self.addCleanup(self.stop, p)
                port = p.stderr.readline().decode().split(" on ")[1].strip()
                _, err = self.flash(port, *flashargs, "kb.hex", status=2)
                self.assertEqual(err, "c167flash: no answer from the bootstrap loader: is P0L.4 low at reset?\n")
                self.finish(p, status=3)

    def test_identification_bytes(self):
        # 57600 baud at 20 MHz: the loader's divider gives 62500 baud, and
        # D5h sampled at 57600 reads as F5h.
        for args, flashargs, message in (
                (["--chip", "c166"], [], "c167flash: the chip answers 55h, a C166: c167flash's loader needs a C167\n"),
                ([], ["--baud", "57600"],
                 "c167flash: unknown identification byte F5h from the bootstrap loader "
                 "(the board's rate may be far from 57600 baud)\n")):
            with self.subTest(args=args, flashargs=flashargs):
                p, port = self.start(*args)
                _, err = self.flash(port, *flashargs, "kb.hex", status=2)
                self.assertEqual(err, message)
                self.finish(p, status=3)

    def test_a_board_without_flash(self):
        p, port = self.start()
        out, err = self.flash(port, "kb.hex", status=2)
        self.assertEqual(err, "c167flash: the flash does not identify as an Am29F400BB "
                              "(maker 0000h, device 0000h; expected 0001h, 22ABh)\n")
        self.assertNotIn("programmed", out)
        self.finish(p, status=3)

    def test_addresses_the_board_cannot_hold(self):
        # Refused before the port is opened: it does not even exist.
        for name, base, extra, where in (
                ("iram.hex", 0xF600, [], "0F600h..0F60Fh"),
                ("high.hex", 0, [":020000040008F2", ":02000000AA55FF"], "80000h..80001h")):
            with self.subTest(name=name):
                hex_file(self.path(name), b"\x01" * 16, base, extra)
                if name == "high.hex":
                    hex_file(self.path(name), b"", 0, extra)
                r = subprocess.run([FLASH, "--port", self.path("no-such-port"), name], cwd=self.dir,
                                   capture_output=True, timeout=30)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), "c167flash: %s: bytes at %s, which the board cannot hold "
                                 "(it has 00000h..7FFFFh, but for the chip's own 0E000h..0FFFFh): nothing written\n"
                                 % (name, where))

    def test_command_line(self):
        for args, message in (
                (["kb.hex", "--port", "no-such-port"], "c167flash: cannot open no-such-port: No such file or directory\n"),
                (["--baud", "1000", "kb.hex"], "c167flash: --baud needs one of 300, 600, 1200, 2400, 4800, 9600, "
                                               "19200, 38400, 57600, 115200, 230400\n"),
                (["--ram", "--erase", "all", "kb.hex"],
                 "c167flash: --erase does not go with --ram: the flash is not touched\n"),
                (["--chip-id", "kb.hex"], "c167flash: --chip-id writes nothing: no file\n"),
                ([], "c167flash: no file given\n")):
            with self.subTest(args=args):
                r = subprocess.run([FLASH, *args], cwd=self.dir, capture_output=True, timeout=30)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().startswith(message), r.stderr)

    def test_line_faults_are_retried(self):
        n = self.first_data + 10
        for fault, again in (("in:%d:0x00" % n, 1), ("in:%d:drop" % n, 1),
                             # The answer to the first block lost: the
                             # block goes again and programs the same words.
                             ("out:10:drop", 1)):
            with self.subTest(fault=fault):
                f = self.fresh("fault.flash")
                p, port = self.start("--flash", f, "--line-fault", fault)
                out, _ = self.flash(port, "--verify", "kb.hex")
                self.assertIn("1024 bytes programmed into the flash and read back in 4 blocks, %d sent again, "
                              "verified\n" % again, out)
                self.finish(p)
                self.assertEqual(self.read_flash(f)[:1024], self.kb)

    def test_failures_that_stop(self):
        n = self.first_data + 10
        four = [a for k in range(4) for a in ("--line-fault", "in:%d:0x00" % (n + k * self.block))]
        for faults, message in (
                (four, "c167flash: the block at 00000h arrived damaged 4 times (its checksum failed): giving up\n"),
                # The answers after the ID byte and the 'R': 5 to 'A', 1 to
                # 'E', then the blank check's 'K', changed to 'N'.
                (["--line-fault", "out:9:0x4E"], "c167flash: the sector at 00000h..03FFFh did not erase\n"),
                # The four blocks' 'K', then the first sum's low byte.
                (["--line-fault", "out:14:0x00"], None)):
            with self.subTest(faults=faults):
                f = self.fresh("stop.flash")
                p, port = self.start("--flash", f, *faults)
                out, err = self.flash(port, "--verify", "kb.hex", status=2)
                if message is None:
                    self.assertRegex(err, r"^c167flash: verification failed: the block at 00000h reads back with "
                                          r"sum [0-9A-F]{4}h, not [0-9A-F]{4}h\n$")
                else:
                    self.assertEqual(err, message)
                self.assertNotIn("read back in", out)
                self.finish(p, status=3)

    def test_simulator_refuses(self):
        os.makedirs(self.path("adir"), exist_ok=True)
        with open(self.path("short.flash"), "wb") as h:
            h.write(b"\xff" * 100)
        for args, message in (
                (["--bsl"], "c167sim: --bsl needs the --serial line\n"),
                (["--bsl", "--serial", "pty", "Blink.hex"], "c167sim: --bsl runs no program file: Blink.hex\n"),
                (["--flash", "short.flash"],
                 "c167sim: short.flash: not a flash image (100 bytes; the flash holds 524288)\n"),
                (["--flash", "adir"], "c167sim: adir: not a regular file\n"),
                (["--line-fault", "in:0:drop", "--serial", "pty", "Blink.hex"],
                 "c167sim: --line-fault needs in|out:N:drop|BYTE, not in:0:drop\n"),
                (["--flash", "nofolder/f.flash"], "c167sim: nofolder/f.flash: the folder nofolder does not exist\n"),
                (["--chip", "c167", "Blink.hex"], "c167sim: --chip needs --bsl\n"),
                (["--chip", "c168", "--bsl"], "c167sim: --chip needs c166, c167a, c165, c167 or c167cr\n")):
            with self.subTest(args=args):
                r = subprocess.run([SIM, *args], cwd=self.dir, capture_output=True, timeout=30)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().startswith(message), r.stderr)


class BootstrapLoader(unittest.TestCase):
    """The chip's loader alone, driven byte by byte: 32 bytes of our own
    that report what the loader left in S0BG and in SYSCON's high byte
    (0FF13h)."""

    REPORT = ("\tcpu\t80c167\n\tinclude\treg166.inc\n\torg\t0FA40h\n"
              "\tmovb\tRL1, S0BG\n\tmovb\tS0TBUF, RL1\nW1:\tjnb\tS0TIR, W1\n\tbclr\tS0TIR\n"
              "\tmovb\tRL1, 0FF13h\n\tmovb\tS0TBUF, RL1\nW2:\tjnb\tS0TIR, W2\nStop:\tjmpr\tcc_UC, Stop\n")

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="c167bsl_")
        self.addCleanup(shutil.rmtree, self.dir)
        with open(os.path.join(self.dir, "report.asm"), "w") as f:
            f.write(self.REPORT)
        subprocess.run([ASM, "--bin", "report.asm"], cwd=self.dir, check=True, capture_output=True, timeout=30)
        with open(os.path.join(self.dir, "report.bin"), "rb") as f:
            code = f.read()
        # The image starts at its lowest byte, 0FA40h.
        self.assertLessEqual(len(code), 32)
        self.code = code + b"\0" * (32 - len(code))

    def port(self, *args):
        p = subprocess.Popen([SIM, "--bsl", "--serial", "pty", *args], cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.addCleanup(lambda: (p.kill(), p.wait(timeout=10), p.stdout.close(), p.stderr.close()))
        name = p.stderr.readline().decode().split(" on ")[1].strip()
        fd = os.open(name, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, fd)
        return p, fd

    def rate(self, fd, speed):
        a = termios.tcgetattr(fd)
        a[4] = a[5] = speed
        termios.tcsetattr(fd, termios.TCSADRAIN, a)

    def read(self, fd, n):
        got = b""
        while len(got) < n:
            ready, _, _ = select.select([fd], [], [], 10)
            self.assertTrue(ready, got)
            got += os.read(fd, n - len(got))
        return got

    def test_the_loader_measures_answers_and_runs_the_32_bytes(self):
        # 9600 baud at 20 MHz: T6 = 9 x 5 MHz / 9600 = 4687, S0BG = 4687 / 72 - 1
        # = 64; 19200: T6 = 2343, S0BG = 31. SYSCON's high byte 0Eh.
        for speed, chip, answer in ((termios.B9600, [], b"\xd5\x40\x0e"),
                                    (termios.B19200, ["--chip", "c167a"], b"\xa5\x1f\x0e")):
            with self.subTest(speed=speed):
                p, fd = self.port(*chip)
                self.rate(fd, speed)
                os.write(fd, b"\0")
                self.assertEqual(self.read(fd, 1), answer[:1])
                os.write(fd, self.code)
                self.assertEqual(self.read(fd, 2), answer[1:])

    def test_a_byte_it_cannot_measure_is_ignored(self):
        p, fd = self.port()
        self.rate(fd, termios.B300)  # T6 would count 150000: it overflows
        os.write(fd, b"\0")
        termios.tcdrain(fd)
        ready, _, _ = select.select([fd], [], [], 0.5)
        self.assertFalse(ready)
        self.rate(fd, termios.B9600)
        os.write(fd, b"\0")
        self.assertEqual(self.read(fd, 1), b"\xd5")

    def test_fewer_than_32_bytes_leave_it_waiting(self):
        p, fd = self.port()
        self.rate(fd, termios.B9600)
        os.write(fd, b"\0")
        self.assertEqual(self.read(fd, 1), b"\xd5")
        os.write(fd, self.code[:31])
        termios.tcdrain(fd)
        ready, _, _ = select.select([fd], [], [], 0.5)
        self.assertFalse(ready)
        os.close(fd)
        self._cleanups = [c for c in self._cleanups if c[1] != (fd,)]
        _, err = p.communicate(timeout=10)
        self.assertEqual(p.returncode, 3)
        self.assertEqual(err, b"c167sim: the bootstrap loader has 31 of its 32 bytes, and the input has ended\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
