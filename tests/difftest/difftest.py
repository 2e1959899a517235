#!/usr/bin/env python3
"""Random differential tester of rukc.

    difftest.py --seed S --count N -j2 [--out DIR] [--runner PATH] [--mix k=v,...]

Generates N random valid modules (gen.py), works out what each must print
(lang.py, an evaluator written from the language guide), has
difftest_runner compile each with every option set and run it in c167sim,
and compares. Every failing module goes to DIR as module-<n>.mod with a
.txt beside it; the first module of each failure class is minimised
(minimise.py) to DIR/class-<k>.min.mod. The summary lists modules, pairs,
time and one line per failure class; the exit status is 1 when anything
failed.

    difftest.py --replay FILE.mod [--input FILE] [--opts "-op1 ..."]
runs one module (every option set, or the given one) and shows the result;
--every-other TEXT adds TEXT to every second option set (--every-other=-db1:
the code with debug information too).
--sets TEXT keeps only the option sets that contain TEXT (--sets=-op3: the
five sets of -op3, a campaign four times as fast for the optimiser);
    difftest.py --minimise FILE.mod [--opts "-op1 ..."]
shrinks a failing module.
"""

import argparse
import multiprocessing
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import client  # noqa: E402
import gen  # noqa: E402
import lang  # noqa: E402

OPTION_SETS = []
for _op in ("-op0", "-op1", "-op2", "-op3"):
    for _ram in ("", "-rs$40000 -re$4FFFE", "-rs$10000 -re$1FFFE",
                 "-cp$F800 -sp$FC00 -ss512", "-rs$C000 -re$C7FE -cp$FA00 -ss512"):
        OPTION_SETS.append((_op + " " + _ram).strip())
    # The run-time checks: a valid program prints the same with them (the
    # smallest bank room among them still holds the deepest activation).
    for _ram in ("", "-rs$40000 -re$4FFFE", "-cp$F800 -sp$FC00 -ss512"):
        OPTION_SETS.append((_op + " -ck1 " + _ram).strip())

# A module marked for -lx1 (lang.module_level) runs with -lx1 added to
# every option set.
def sets_for(text, sets=None):
    sets = OPTION_SETS if sets is None else sets
    if lang.module_level(text) == 1:
        return [s + " -lx1" for s in sets]
    return sets


MAX_STEPS = 2_000_000
DRAWS = 8   # generator draws per module until the evaluator finds its meaning defined


def default_runner():
    for cand in (os.path.join(HERE, "..", "..", "build", "difftest_runner"),):
        if os.path.exists(cand):
            return os.path.abspath(cand)
    return "difftest_runner"


def shown(b, limit=300):
    s = b.decode("latin-1").replace("\r", "\\r").replace("\n", "\\n")
    return s if len(s) <= limit else s[:limit] + "..."


_num_re = re.compile(r"\d+")


def norm(msg):
    """A message with its numbers and line references taken out."""
    msg = re.sub(r"^\S+:\d+: ", "", msg.strip())
    return _num_re.sub("N", msg)[:120]


def judge(res, expected):
    """The failure of one option set, as (kind, detail), or None."""
    if res.exit != 0:
        return ("compiler stopped", "exit status %d" % res.exit)
    errs = [l.strip() for l in res.log.splitlines() if l.strip()]
    if errs or not res.generated:
        first = re.sub(r"^Line\s+\d+(/\s*\d+)? : ", "", errs[0]) if errs else "no code generated"
        return ("compile error", first)
    warns = [l for l in res.console.splitlines() if l.startswith("Warning")]
    if warns:
        return ("compile warning", norm(warns[0].split(":", 2)[-1]))
    if "RegUsed[" in res.console:
        return ("RegUsed line", "")
    if res.reader:
        line = res.reader.splitlines()[0]
        m = re.match(r"^\S+:\d+: (.*?): (\S.*)$", line)
        if m and ("source" in m.group(1) or "form" in m.group(1) or "destination" in m.group(1)):
            return ("unencodable operand", norm(m.group(1)))
        return ("line c167sim refuses", norm(line))
    # A Read with no input left waits for ever, as the evaluator's program
    # does; c167sim stops such a wait with status 3 and says so.
    waits = res.sim == 3 and "waits for a serial byte" in res.msg
    if res.sim != 0 and not waits:
        msg = re.sub(r"M\.asm:\d+: ", "", res.msg)
        msg = re.sub(r"\(.*\)\s*$", "", msg)               # the instruction
        msg = re.sub(r"\b[0-9A-F]+h\b", "X", msg)           # addresses
        msg = re.sub(r"\bat\s*$", "", msg.strip())
        return ("sim status %d" % res.sim, norm(msg))
    if res.out != expected:
        return ("wrong output", "")
    return None


MAPPED_OUTSIDE_PAGE3 = ("-rs$40000 -re$4FFFE", "-rs$10000 -re$1FFFE")


def option_pattern(opts):
    levels = sorted({o.split()[0] for o in opts})
    rams = {" ".join(w for w in o.split()[1:] if w != "-lx1") for o in opts}
    if rams <= set(MAPPED_OUTSIDE_PAGE3):
        where = "RAM mapped outside page 3"
    elif len(rams) == 5:
        where = "every RAM and bank setting"
    else:
        where = "some RAM and bank settings"
    return "%s, %s" % (",".join(levels), where)


def classify(results, expected):
    """Failure classes of one module: {class text: [option sets]}.

    Wrong output is split by what -op0 does with the same RAM and bank
    setting: where -op0 is right, the fault lies in what -op1/-op2 do
    differently (the register cache); where -op0 is wrong too, elsewhere."""
    by = {}
    judged = {r.opts: judge(r, expected) for r in results}
    for r in results:
        j = judged[r.opts]
        if j and j[0] == "wrong output":
            rest = " ".join(r.opts.split()[1:])
            base = judged.get(("-op0 " + rest).strip())
            j = (j[0], "only above -op0" if base is None else "-op0 too")
        if j:
            by.setdefault(j, []).append(r.opts)
    out = {}
    for (kind, detail), opts in by.items():
        if kind == "wrong output":
            text = "wrong output (%s) at %s" % (detail, option_pattern(opts))
        else:
            text = kind + (": " + detail if detail else "")
        out[text] = opts
    return out


def module_seed(seed, i, draw):
    return (seed * 1_000_003 + i) * 16 + draw


def draw_module(seed, i, mix):
    """(text, input, expected outcome, draws) of module i."""
    for d in range(DRAWS):
        text, inp = gen.generate(module_seed(seed, i, d), mix)
        o = lang.evaluate(text, inp)
        if o.status == "ok":
            return text, inp, o, d + 1
    return None, None, o, DRAWS


_runner = None


def _worker_init(runner_path):
    global _runner
    _runner = client.Runner(runner_path)


def run_one(args):
    seed, i, mix = args
    text, inp, o, draws = draw_module(seed, i, mix)
    if text is None:
        return i, None, None, None, draws, {}, "no defined module in %d draws (%s)" % (draws, o.reason)
    try:
        results = _runner.run(text, inp, sets_for(text), MAX_STEPS)
    except client.RunnerCrash as e:
        return i, text, inp, o.output, draws, {"runner crashed: " + str(e): sets_for(text)}, ""
    classes = classify(results, o.output)
    actual = {}
    for r in results:
        if r.out != o.output:
            actual.setdefault(r.out, []).append(r.opts)
    detail = ""
    if classes:
        detail = describe(results, o.output)
    return i, text, inp, o.output, draws, classes, detail


def describe(results, expected):
    lines = ["expected: " + shown(expected, 2000)]
    for r in results:
        j = judge(r, expected)
        if not j:
            continue
        lines.append("[%s] %s%s" % (r.opts, j[0], (": " + j[1]) if j[1] else ""))
        if j[0] == "wrong output" or j[0].startswith("sim status"):
            lines.append("    actual: " + shown(r.out, 2000))
        if r.msg:
            lines.append("    sim: " + r.msg)
        if r.reader:
            lines.append("    reader: " + r.reader.strip().replace("\n", "\n            "))
        if r.log:
            lines.append("    log: " + r.log.strip().replace("\n", "\n         "))
        if j[0] in ("compile warning", "RegUsed line"):
            lines.append("    console: " + r.console.strip().replace("\n", " | "))
    return "\n".join(lines)


def parse_mix(text):
    mix = {}
    if not text:
        return mix
    for part in text.split(","):
        k, v = part.split("=")
        if k not in gen.MIX:
            raise SystemExit("unknown mix entry %s (known: %s)" % (k, ", ".join(gen.MIX)))
        mix[k] = float(v)
    return mix


def campaign(a):
    mix = parse_mix(a.mix)
    os.makedirs(a.out, exist_ok=True)
    t0 = time.time()
    jobs = [(a.seed, i, mix) for i in range(a.count)]
    classes = {}      # class text -> list of module numbers
    failing = 0
    draws = 0
    undrawn = 0
    examples = {}     # class text -> (i, text, inp, opts)
    done = 0
    with multiprocessing.Pool(a.jobs, initializer=_worker_init, initargs=(a.runner,)) as pool:
        for i, text, inp, expected, nd, cls, detail in pool.imap_unordered(run_one, jobs, chunksize=4):
            done += 1
            draws += nd
            if text is None:
                undrawn += 1
                continue
            if cls:
                failing += 1
                base = os.path.join(a.out, "module-%d" % i)
                with open(base + ".mod", "w", encoding="latin-1") as f:
                    f.write(text)
                with open(base + ".in", "wb") as f:
                    f.write(inp)
                with open(base + ".txt", "w", encoding="latin-1") as f:
                    f.write("seed %d module %d\n%s\n" % (a.seed, i, detail))
                for c, opts in cls.items():
                    if c not in classes:
                        print("new failure class: %s (module %d)" % (c, i), flush=True)
                        examples[c] = (i, text, inp, opts)
                    classes.setdefault(c, []).append(i)
            if a.progress and done % a.progress == 0:
                el = time.time() - t0
                print("%d modules, %d failing, %.0f pairs/s" % (
                    done, failing, done * len(OPTION_SETS) / el), flush=True)
    elapsed = time.time() - t0
    ran = a.count - undrawn
    pairs = ran * len(OPTION_SETS)
    minimised = {}
    if classes and not a.no_minimise:
        import minimise
        runner = client.Runner(a.runner)
        for k, (c, (i, text, inp, opts)) in enumerate(sorted(examples.items())):
            small = minimise.minimise(text, inp, opts[0], c, runner, budget=a.minimise_time)
            path = os.path.join(a.out, "class-%d.min.mod" % (k + 1))
            minimise.write_finding(path, small, inp, opts[0], c, runner)
            minimised[c] = path
        runner.close()
    print("modules: %d (draws: %d, no defined module drawn: %d), option sets: %d, pairs: %d, "
          "time: %.1f s, pairs/s: %.0f" % (ran, draws, undrawn, len(OPTION_SETS), pairs,
                                          elapsed, pairs / elapsed if elapsed else 0))
    print("failing modules: %d, failure classes: %d" % (failing, len(classes)))
    for c in sorted(classes):
        ms = classes[c]
        print("FAIL %s: %d module(s), first module-%d%s" % (
            c, len(ms), min(ms), (" minimised: " + minimised[c]) if c in minimised else ""))
    if undrawn:
        print("note: %d module numbers gave no defined module" % undrawn)
    print("%d passed, %d failed" % (ran - failing, failing))
    return 1 if failing else 0


def replay(a):
    runner = client.Runner(a.runner)
    text = open(a.replay, encoding="latin-1").read()
    inp = open(a.input, "rb").read() if a.input else b""
    if not a.input and os.path.exists(a.replay[:-4] + ".in"):
        inp = open(a.replay[:-4] + ".in", "rb").read()
    o = lang.evaluate(text, inp)
    print("evaluator: %s %s" % (o.status, o.reason))
    print("expected: " + shown(o.output, 4000))
    sets = [a.opts] if a.opts is not None else sets_for(text)
    results = runner.run(text, inp, sets, MAX_STEPS, want_asm=a.asm is not None)
    for r in results:
        j = judge(r, o.output)
        print("[%s] %s" % (r.opts, "ok" if not j else j[0] + (": " + j[1] if j[1] else "")))
        if j:
            print("    actual: " + shown(r.out, 4000))
            if r.msg:
                print("    sim: " + r.msg)
            if r.reader:
                print("    reader: " + r.reader.strip())
            if r.log:
                print("    log: " + r.log.strip())
        if a.asm is not None:
            with open(a.asm, "w", encoding="latin-1") as f:
                f.write(r.asm)
    runner.close()
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("-j", "--jobs", type=int, default=2)
    ap.add_argument("--out", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "difftest-out"))
    ap.add_argument("--runner", default=default_runner())
    ap.add_argument("--mix", default="")
    ap.add_argument("--progress", type=int, default=0, help="print a line every N modules")
    ap.add_argument("--no-minimise", action="store_true")
    ap.add_argument("--minimise-time", type=float, default=120.0, help="seconds per finding")
    ap.add_argument("--replay")
    ap.add_argument("--minimise", dest="minimise_file")
    ap.add_argument("--input")
    ap.add_argument("--opts")
    ap.add_argument("--asm", help="with --replay: write the program of the (last) option set here")
    ap.add_argument("--sets", default="",
                    help="only the option sets whose text contains this, e.g. -op3")
    ap.add_argument("--every-other", default="",
                    help="options added to every second option set, e.g. -db1")
    a = ap.parse_args()
    global OPTION_SETS
    if a.every_other:
        OPTION_SETS = [s + " " + a.every_other if k % 2 else s for k, s in enumerate(OPTION_SETS)]
    if a.sets:
        OPTION_SETS = [s for s in OPTION_SETS if a.sets in s]
        if not OPTION_SETS:
            raise SystemExit("no option set contains %r" % a.sets)
    if a.replay:
        return replay(a)
    if a.minimise_file:
        import minimise
        return minimise.main_file(a, OPTION_SETS)
    return campaign(a)


if __name__ == "__main__":
    sys.exit(main())
