"""c167sim --serial: examples/Echo on a pseudo-terminal, driven with
pyserial as a terminal program would, and on a TCP port with a plain
socket; --realtime paces the answer to the baud rate Echo set. Every wait
has a time limit. pyserial is Debian's python3-serial (.ci/run installs it;
CMake runs this with Debian's python3, which sees it): without it the test
fails.

usage: serial_test.py C167SIM RUKC EXAMPLES"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import serial

SIM, RUKC, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:4])

# What Echo prints, from its source: the banner; per character "n: c = code
# = $hex" with the code in four hex digits; at the period the count.
BANNER = b"Echo: type text, end with .\r\n"
ANSWER = {b"O": b"1: O = 79 = $004F\r\n", b"k": b"2: k = 107 = $006B\r\n", b"!": b"3: ! = 33 = $0021\r\n"}


class Line(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="c167sim_serial_")
        shutil.copy(os.path.join(EXAMPLES, "Echo.mod"), cls.dir)
        subprocess.run([RUKC, "Echo"], cwd=cls.dir, check=True, capture_output=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def start(self, *args):
        """Starts c167sim on Echo; returns the process and the name it gave."""
        p = subprocess.Popen([SIM, *args, "Echo.asm"], cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.addCleanup(self.stop, p)
        line = self.stderr_line(p)
        self.assertTrue(line.startswith("c167sim: serial channel 0 on "), line)
        return p, line[len("c167sim: serial channel 0 on "):].strip()

    def stop(self, p):
        if p.poll() is None:
            p.kill()
        p.wait(timeout=10)
        p.stdout.close()
        p.stderr.close()

    def stderr_line(self, p, limit=10):
        ready, _, _ = select.select([p.stderr], [], [], limit)
        self.assertTrue(ready, "c167sim wrote nothing on stderr in %d s" % limit)
        return p.stderr.readline().decode()

    def finish(self, p, status, stderr=b""):
        out, err = p.communicate(timeout=10)
        self.assertEqual(p.returncode, status, err)
        self.assertEqual(out, b"")  # the serial bytes went to the line, not to stdout
        self.assertEqual(err, stderr)

    def read_exactly(self, read, n, limit=10):
        got, end = b"", time.monotonic() + limit
        while len(got) < n and time.monotonic() < end:
            got += read(n - len(got))
        return got

    def test_pty_dialogue(self):
        # Typed one at a time and all at once; with the generator's timing
        # and with --baud (each byte typed after the answer before).
        for args, typed in (([], [b"O", b"k", b"!"]), ([], [b"Ok!"]), (["--baud", "9600"], [b"O", b"k"])):
            with self.subTest(args=args, typed=typed):
                p, name = self.start("--serial", "pty", *args)
                self.assertTrue(name.startswith("/dev/pts/"), name)
                with serial.Serial(name, 9600, timeout=10) as port:
                    self.assertEqual(self.read_exactly(port.read, len(BANNER)), BANNER)
                    count = 0
                    for chunk in typed:
                        port.write(chunk)
                        want = b"".join(ANSWER[bytes([c])] for c in chunk)
                        self.assertEqual(self.read_exactly(port.read, len(want)), want)
                        count += len(chunk)
                    port.write(b".")
                    end = b"%d characters\r\n" % count
                    self.assertEqual(self.read_exactly(port.read, len(end)), end)
                self.finish(p, 0)

    def test_peer_closes_early(self):
        # The input ends: Echo, waiting for its next byte, stops with status 3.
        p, name = self.start("--serial", "pty")
        with serial.Serial(name, 9600, timeout=10) as port:
            self.assertEqual(self.read_exactly(port.read, len(BANNER)), BANNER)
            port.write(b"O")
            self.assertEqual(self.read_exactly(port.read, len(ANSWER[b"O"])), ANSWER[b"O"])
        _, err = p.communicate(timeout=10)
        self.assertEqual(p.returncode, 3)
        self.assertRegex(err.decode(), r"^c167sim: Echo\.asm:\d+: waits for a serial byte, but the input has ended\n$")

    def test_tcp_dialogue(self):
        p, name = self.start("--serial", "tcp:0")
        self.assertRegex(name, r"^tcp 127\.0\.0\.1:\d+$")
        port = int(name.split(":")[1])
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            self.assertEqual(self.read_exactly(s.recv, len(BANNER)), BANNER)
            s.sendall(b"Ok")
            want = ANSWER[b"O"] + ANSWER[b"k"]
            self.assertEqual(self.read_exactly(s.recv, len(want)), want)
            s.sendall(b".")
            self.assertEqual(self.read_exactly(s.recv, 14), b"2 characters\r\n")
            self.assertEqual(s.recv(1), b"")  # c167sim closed its side
        self.finish(p, 0)

    def test_realtime_paces_to_the_baud_rate(self):
        # serial.inc sets S0BG 64: a bit is 32 x 65 = 2080 states, a frame
        # 10 bits: 1.04 ms at 20 MHz. The answer's 19 bytes cannot come
        # sooner than 19 frames after the typed byte has arrived.
        p, name = self.start("--serial", "pty", "--realtime")
        with serial.Serial(name, 9600, timeout=10) as port:
            self.assertEqual(self.read_exactly(port.read, len(BANNER)), BANNER)
            t = time.monotonic()
            port.write(b"O")
            self.assertEqual(self.read_exactly(port.read, 19), ANSWER[b"O"])
            took = time.monotonic() - t
            self.assertGreaterEqual(took, 19 * 0.00104 * 0.95)
            self.assertLess(took, 5)
            port.write(b".")
            self.assertEqual(self.read_exactly(port.read, 14), b"1 characters\r\n")
        self.finish(p, 0)

    def test_realtime_wait_ends_at_max_time(self):
        # Nobody types: with --realtime the waiting jnb goes round with the
        # clock until --max-time (0.2 s); c167sim then waits for the peer to
        # close. (--max counts no waiting.)
        p, name = self.start("--serial", "pty", "--realtime", "--max-time", "0.2")
        with serial.Serial(name, 9600, timeout=10) as port:
            self.assertEqual(self.read_exactly(port.read, len(BANNER)), BANNER)
            t = time.monotonic()
            line = self.stderr_line(p)
            self.assertRegex(line, r"^c167sim: stopped after 0\.2000\d\d s of simulated time \(--max-time\)")
            # The banner took 29 frames (30 ms) of the 0.2 s.
            self.assertGreater(time.monotonic() - t, 0.1)
        self.finish(p, 3)

    def test_option_errors(self):
        for args, message in ((["--serial", "com1"], "--serial needs pty or tcp:PORT"),
                              (["--serial", "tcp:70000"], "--serial tcp:PORT needs a port number 0..65535"),
                              (["--serial", "pty", "--input", "Echo.mod"],
                               "--serial and --input exclude each other"),
                              (["--serial"], "--serial needs pty or tcp:PORT")):
            with self.subTest(args=args):
                r = subprocess.run([SIM, "Echo.asm", *args], cwd=self.dir, capture_output=True, timeout=10)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().startswith("c167sim: %s\nusage:" % message), r.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
