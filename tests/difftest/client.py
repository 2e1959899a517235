"""Talks to difftest_runner (runner.cpp): one request per module, one
answer per option set."""

import subprocess


class SetResult:
    __slots__ = ("opts", "exit", "generated", "sim", "console", "log", "reader", "out",
                 "msg", "asm")

    def __repr__(self):
        return "SetResult(%s exit=%d gen=%d sim=%d out=%r)" % (
            self.opts, self.exit, self.generated, self.sim, self.out[:60])


class Runner:
    def __init__(self, path):
        self.path = path
        self.p = None

    def start(self):
        self.p = subprocess.Popen([self.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def close(self):
        if self.p:
            self.p.stdin.close()
            self.p.wait()
            self.p = None

    def _block(self, tag):
        h = self.p.stdout.readline().split()
        if len(h) != 2 or h[0] != tag.encode():
            raise RuntimeError("runner answered %r for %s" % (h, tag))
        n = int(h[1])
        return self.p.stdout.read(n) if n else b""

    def run(self, src, inp, option_sets, max_steps=2000000, want_asm=False):
        if self.p is None:
            self.start()
        if isinstance(src, str):
            src = src.encode("latin-1")
        req = [b"JOB %d %d %d\n" % (max_steps, 1 if want_asm else 0, len(option_sets)),
               b"SRC %d\n" % len(src), src, b"IN %d\n" % len(inp), inp]
        for o in option_sets:
            ob = o.encode()
            req += [b"OPT %d\n" % len(ob), ob]
        try:
            self.p.stdin.write(b"".join(req))
            self.p.stdin.flush()
            results = []
            for o in option_sets:
                line = self.p.stdout.readline().split()
                if not line or line[0] != b"RES":
                    raise RuntimeError("runner answered %r" % line)
                r = SetResult()
                r.opts = o
                r.exit, r.generated, r.sim = int(line[1]), int(line[2]), int(line[3])
                r.console = self._block("CONSOLE").decode("latin-1")
                r.log = self._block("LOG").decode("latin-1")
                r.reader = self._block("READER").decode("latin-1")
                r.out = self._block("OUT")
                r.msg = self._block("MSG").decode("latin-1")
                r.asm = self._block("ASM").decode("latin-1")
                results.append(r)
            if self.p.stdout.readline() != b"END\n":
                raise RuntimeError("runner lost the protocol")
            return results
        except (BrokenPipeError, RuntimeError, ValueError):
            # The runner died (a crash of the compiler or the simulator):
            # report it and start a fresh one for the next module.
            rc = self.p.poll()
            self.p = None
            raise RunnerCrash("runner stopped (status %r)" % rc)


class RunnerCrash(Exception):
    pass
