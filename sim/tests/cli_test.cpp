// The c167sim program as a user runs it: options, output, exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A status of -1 means the program did not exit by itself, for instance when a signal ended it, so
// it matches none of the statuses the tests expect.
struct Outcome {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Each test works in a directory of its own, named after the process id and the test, so tests run
// in parallel processes do not overwrite each other's programs or captured output. What Sim
// returns is copied into strings, so an earlier Outcome stays valid after a later run.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("c167sim_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the path without quotes; the callers add the single quotes the shell needs. Binary
  // mode keeps "\r\n" and "\n" as the test wrote them. The temporary stream closes at the end of
  // its statement, so the text is on disk before the path is handed out. Writing the same name
  // again replaces the file.
  std::string Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  // A file that cannot be opened reads as an empty string, just as an empty file does.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs c167sim with `args` (already quoted where needed), stdin from /dev/null.
  Outcome Sim(const std::string& args) {
    fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    // The program path and the two capture files are quoted here, while `args` goes in bare so
    // that the shell splits it into options. The redirections truncate both files on each run, so
    // no output is left over from the run before.
    std::string cmd = std::string("'") + C167SIM_PATH + "' " + args + " </dev/null >'" +
                      out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    Outcome o;
    // std::system returns a wait status, not the exit code: on Linux an exit with 3 comes back as
    // 3 * 256 = 768, and WEXITSTATUS takes the 3 out again.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }

  fs::path dir_;
};

// 79 and 75 are the characters O and K. The jump to itself is what ends the run normally, with
// status 0.
const char* const kHello =
    "\torg\t0200h\r\n"
    "\tmov\tS0TBUF, #79\r\n"
    "\tmov\tS0TBUF, #75\r\n"
    "X:\tjmp\tX\r\n";

// The exact comparisons show that standard output carries the serial bytes alone, without a
// newline added, and that a normal run leaves standard error empty.
TEST_F(Cli, RunsAProgramAndPrintsItsSerialOutput) {
  auto o = Sim("'" + Write("Hello.asm", kHello) + "'");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "OK");
  EXPECT_EQ(o.err, "");
}

TEST_F(Cli, HelpAndVersion) {
  auto h = Sim("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: c167sim [options] Module.asm|Image.hex\n", 0), 0u) << h.out;
  EXPECT_NE(h.out.find("--version"), std::string::npos);
  auto v = Sim("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "c167sim (rukc) 0.1\n");
  EXPECT_EQ(v.err, "");
}

// The good program would print "OK" if it ran, so the empty output proves that --check stops after
// reading. In the bad one the two nops are there to put the faulty line at 3.
TEST_F(Cli, CheckOnlyReads) {
  auto good = Sim("--check '" + Write("Hello.asm", kHello) + "'");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(good.err, "");
  auto bad = Sim("--check '" + Write("Bad.asm", "\tnop\r\n\tnop\r\n\tmovx\tR1, R2\r\n") + "'");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("Bad.asm:3:"), std::string::npos) << bad.err;
}

TEST_F(Cli, ForeignFileIsRejectedWithoutRunning) {
  auto o = Sim("'" + Write("Foreign.asm", "int main() { return 0; }\n") + "'");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("Foreign.asm:1:"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

// The jump goes back to the add and not to itself, so the loop does not count as the end of the
// program and only the limit stops it.
TEST_F(Cli, MaxStopsWithStatus3AndAMessage) {
  auto o = Sim("--max 1000 '" +
               Write("Loop.asm", "\torg\t0200h\nL:\tadd\tR1, #1\n\tjmp\tL\n") + "'");
  EXPECT_EQ(o.status, 3);
  EXPECT_NE(o.err.find("1000"), std::string::npos) << o.err;
}

TEST_F(Cli, TrapStopsWithStatus4NamingTheLine) {
  auto o = Sim("'" + Write("Trap.asm", "\torg\t0200h\n\tmov\tR1, #0E001h\n\tmov\tR2, [R1]\n") +
               "'");
  EXPECT_EQ(o.status, 4);
  EXPECT_NE(o.err.find("Trap.asm:3"), std::string::npos) << o.err;
}

TEST_F(Cli, InputFileFeedsTheReceiver) {
  std::string prog = Write("Echo.asm",
                           "\torg\t0200h\n"
                           "L00001\n"
                           "\tjnb\tS0RIR, L00001\n"
                           "\tbclr\tS0RIR\n"
                           "\tmov\tR1, S0RBUF\n"
                           "\tadd\tR1, #1\n"
                           "\tmov\tS0TBUF, R1\n"
                           "\tjmp\tL00001\n");
  auto o = Sim("--input '" + Write("in.txt", "abc") + "' '" + prog + "'");
  EXPECT_EQ(o.status, 3);  // it waits for a fourth byte
  EXPECT_NE(o.err.find("Echo.asm:3: waits for a serial byte, but the input has ended"), std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "bcd");
}

// Trap number 32 has its vector at 32 * 4 = 128 = 80h, hence the second org. The main program sits
// in a jump to itself, yet the run must go on until all three requests are served; each prints one
// 42, a star.
TEST_F(Cli, IrqOptionRequestsInterrupts) {
  std::string prog = Write("Tick.asm",
                           "\torg\t0000h\n\tjmp\tRESET\n"
                           "\torg\t0080h\n\tjmp\tT0INT\n"
                           "\torg\t0200h\n"
                           "RESET:\tmov\tT0IC, #44h\n\tbset\tIEN\n"
                           "X:\tjmp\tX\n"
                           "T0INT:\tmov\tS0TBUF, #42\n\treti\n");
  auto o = Sim("--irq 32:500:3 '" + prog + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "***");
}

// The trace goes to standard error, so it cannot mix with the program's serial output.
TEST_F(Cli, TraceShowsWhatEachInstructionChanged) {
  auto o = Sim("--trace '" + Write("T.asm", "\torg\t0200h\n\tmov\tR3, #5\nX:\tjmp\tX\n") + "'");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("T.asm:2"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("R3=0005"), std::string::npos) << o.err;
}

// Status 1 covers wrong options and a program file that is not there, apart from status 2 for a
// source that was read but is faulty. The rows leave out the program, a value or one of the three
// --irq fields, or give a value that is no usable number.
TEST_F(Cli, CommandLineProblemsGiveStatus1) {
  EXPECT_EQ(Sim("").status, 1);
  EXPECT_EQ(Sim("--bogus x.asm").status, 1);
  EXPECT_EQ(Sim("--max").status, 1);
  EXPECT_EQ(Sim("--irq 5:100 x.asm").status, 1);
  EXPECT_EQ(Sim("--baud 0 x.asm").status, 1);
  EXPECT_EQ(Sim("--clock x.asm").status, 1);
  auto missing = Sim("'" + (dir_ / "missing.asm").string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.asm"), std::string::npos);
}

// --profile and --coverage: a file each; not under the debugger; a report
// that cannot be written fails the run after it, and the program's output
// stays what it was. A program without debug information is profiled by
// its labels and its own lines.
TEST_F(Cli, ProfileAndCoverageFiles) {
  const std::string hello = "'" + Write("Hello.asm", kHello) + "'";
  auto a = Sim("--profile");
  EXPECT_EQ(a.status, 1);
  EXPECT_NE(a.err.find("c167sim: --profile needs a file\n"), std::string::npos) << a.err;
  auto b = Sim("--coverage");
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.err.find("c167sim: --coverage needs a file\n"), std::string::npos) << b.err;
  auto c = Sim("--debug --profile p.txt " + hello);
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("c167sim: --profile and --coverage do not go with --debug\n"), std::string::npos) << c.err;
  auto d = Sim("--profile '" + dir_.string() + "' " + hello);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.out, "OK");
  EXPECT_EQ(d.err, "c167sim: cannot write " + dir_.string() + "\n");
  const std::string prof = (dir_ / "p.txt").string(), cov = (dir_ / "c.info").string();
  auto e = Sim("--profile '" + prof + "' --coverage '" + cov + "' " + hello);
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.out, "OK");
  // Three instructions, the last one the end; each line ran once.
  const std::string info = Slurp(cov);
  EXPECT_NE(info.find("\nDA:2,1\nDA:3,1\nDA:4,1\nLF:3\nLH:3\n"), std::string::npos) << info;
  const std::string text = Slurp(prof);
  EXPECT_NE(text.find("instructions: 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("--- " + std::string(dir_ / "Hello.asm") + "\n"), std::string::npos) << text;
}

TEST_F(Cli, PortsOptionLogsOutputPins) {
  // From cycle 6, each instruction 2 states: DP7 := 1 at 8 makes P7.0 an
  // output at its latch level 0; P7 := 1 at 10 drives it high.
  std::string prog = Write("p.asm",
                           "\torg\t0200h\n"
                           "\tmov\tDP7, #1\n"
                           "\tmov\tP7, #1\n"
                           "L:\tjmp\tL\n");
  fs::path log = dir_ / "pins.txt";
  auto o = Sim("--ports '" + log.string() + "' '" + prog + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  // Each log line holds the cycle, the pin and its level. Nothing is logged before cycle 8, while
  // P7.0 is still an input.
  EXPECT_EQ(Slurp(log), "8 P7.0 0\n10 P7.0 1\n");
  EXPECT_EQ(Sim("--ports '" + (dir_ / "no" / "such" / "dir").string() + "' '" + prog + "'").status, 1);
  EXPECT_EQ(Sim("--ports").status, 1);
}

// mov R1, #5 (E0 51) 2 states, mul R1, R1 (0B 11) 10, jmp L as jmpr on
// itself (0D FF) 4 taken, plus 6 for the pipeline: 22 states, 1.1 us at
// 20 MHz; 6 bytes of code, 2 of data.
const char* const kStatsProgram =
    "\torg\t0200h\n"
    "\tmov\tR1, #5\n"
    "\tmul\tR1, R1\n"
    "L:\tjmp\tL\n"
    "\tDB\t\"ab\"\n";

TEST_F(Cli, StatsTellInstructionsStatesTimeAndImage) {
  auto o = Sim("--stats '" + Write("S.asm", kStatsProgram) + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "instructions: 3\n"
            "states: 22 (0.000001 s at 20000000 Hz)\n"
            "busy states: 22\n"
            "waiting states: 0\n"
            "interrupt entries: 0\n"
            "interrupt states: 0\n"
            "code bytes: 6\n"
            "data bytes: 2\n");
  auto slow = Sim("--stats --clock 1000000 '" + Write("S.asm", kStatsProgram) + "'");
  EXPECT_NE(slow.err.find("states: 22 (0.000022 s at 1000000 Hz)"), std::string::npos) << slow.err;
}

// Idle until --irq requests vector 32 at the 10th step. From 6 states
// after reset, code in on-chip ROM: mov 2 (8); bset IEN 2, and 2 more as it
// reads PSW right after the mov set the flags (12); idle 2 (14, 3 steps);
// idle repeats 7 times, 14 states, to step 10 (28); the entry 4 (32), reti
// 4 (36), then the jump on itself, taken and not yet cached, 4 (40). Five
// instructions; the interrupt procedure holds the entry and the reti, 8
// states.
const char* const kIdleProgram =
    "\torg\t0200h\n"
    "\tmov\tT0IC, #44h\n"
    "\tbset\tIEN\n"
    "\tidle\n"
    "L:\tjmp\tL\n"
    "\torg\t0080h\n"
    "\treti\n";

TEST_F(Cli, StatsKeepWaitingAndInterruptsApart) {
  std::string prog = Write("I.asm", kIdleProgram);
  auto o = Sim("--stats --irq 32:10:1 '" + prog + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "instructions: 5\n"
            "states: 40 (0.000002 s at 20000000 Hz)\n"
            "busy states: 26\n"
            "waiting states: 14\n"
            "interrupt entries: 1\n"
            "interrupt states: 8\n"
            "code bytes: 14\n"
            "data bytes: 0\n");
  // --max counts the instructions executed: the fourth is the reti, and
  // the run stops before the jump, however long the idle lasted.
  auto cut = Sim("--max 4 --irq 32:10:1 '" + prog + "'");
  EXPECT_EQ(cut.status, 3);
  EXPECT_EQ(cut.err, "c167sim: stopped after 4 instructions (--max), at " + prog + ":5 (jmp\tL)\n");
}

TEST_F(Cli, MaxTimeBoundsSimulatedTime) {
  // 1 ms at 20 MHz is 20000 states. The idle (14 states in) waits for a
  // request a million steps away; it repeats 9993 times, 19986 states, up
  // to the bound, and the run stops on the idle line.
  std::string idle = Write("I.asm", kIdleProgram);
  auto o = Sim("--stats --max-time 0.001 --irq 32:1000000:1 '" + idle + "'");
  EXPECT_EQ(o.status, 3);
  EXPECT_NE(o.err.find("c167sim: stopped after 0.001000 s of simulated time (--max-time), at " + idle +
                       ":4 (idle)\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("instructions: 3\nstates: 20000 (0.001000 s at 20000000 Hz)\n"
                       "busy states: 14\nwaiting states: 19986\n"),
            std::string::npos)
      << o.err;
  // A busy loop of nop (2) and a taken jmpr: 4 states the first time, 2
  // once the jump cache holds its target. Pass 1 ends at 6 + 6 = 12, pass k
  // after it at 8 + 4k, its nop at 6 + 4k. So pass 4998 ends at 20000: the
  // time is up at the nop, after 9996 instructions. A bound of 20001 or
  // 20002 states (1.00005 ms) is first passed by pass 4999's nop, at 20002:
  // the run stops at the jump. At 1 MHz 1 ms is 1000 states, the end of
  // pass 248.
  std::string busy = Write("B.asm", "\torg\t0200h\nL:\tnop\n\tjmp\tL\n");
  auto b = Sim("--stats --max-time 1e-3 '" + busy + "'");
  EXPECT_EQ(b.status, 3);
  EXPECT_NE(b.err.find(busy + ":2 (nop)"), std::string::npos) << b.err;
  EXPECT_NE(b.err.find("instructions: 9996\nstates: 20000 "), std::string::npos) << b.err;
  auto late = Sim("--stats --max-time 0.00100005 '" + busy + "'");
  EXPECT_NE(late.err.find(busy + ":3 (jmp\tL)"), std::string::npos) << late.err;
  EXPECT_NE(late.err.find("instructions: 9997\nstates: 20002 "), std::string::npos) << late.err;
  auto slow = Sim("--stats --max-time 0.001 --clock 1000000 '" + busy + "'");
  EXPECT_NE(slow.err.find(busy + ":2 (nop)"), std::string::npos) << slow.err;
  EXPECT_NE(slow.err.find("instructions: 496\nstates: 1000 "), std::string::npos) << slow.err;
  for (const char* bad : {"0", "-1", "x", "1s", "", "inf", "nan"}) {
    SCOPED_TRACE(bad);
    auto r = Sim(std::string("--max-time '") + bad + "' '" + busy + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--max-time needs a positive number of seconds"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Sim("--max-time").status, 1);
}

// Intel HEX by hand: 4 bytes at 0200h, E0 51 (mov R1, #5) and 0D FF (jmpr
// on itself); checksum 100h - low byte of (04+02+00+00+E0+51+0D+FF = 243h).
TEST_F(Cli, RunsAHexImage) {
  // The low byte of the sum is 43h, and 100h - 43h = BDh, the last byte of the first record.
  std::string hex = Write("P.hex", ":04020000E0510DFFBD\r\n:00000001FF\r\n");
  auto o = Sim("--stats --trace '" + hex + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  // An image has no source lines, so the trace gives the address where it would otherwise name
  // file and line.
  EXPECT_NE(o.err.find("000200h 000200h  mov"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("R1=0005"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("image bytes: 4"), std::string::npos) << o.err;
  // 8B is an undefined opcode: checksum 100h - 8Fh = 71h.
  auto bad = Sim("'" + Write("U.hex", ":020200008B0071\n:00000001FF\n") + "'");
  EXPECT_EQ(bad.status, 4);
  EXPECT_NE(bad.err.find("000200h: undefined opcode 8Bh"), std::string::npos) << bad.err;
  // The same record with its checksum one too high is refused on loading, with status 2. The
  // undefined opcode above loads well and is found only when it is executed, hence status 4.
  auto broken = Sim("'" + Write("B.hex", ":020200008B0072\n:00000001FF\n") + "'");
  EXPECT_EQ(broken.status, 2) << broken.err;
}

TEST_F(Cli, BoardMustBeOneItKnows) {
  std::string prog = Write("B.asm", "\torg\t0200h\nL:\tjmp\tL\n");
  EXPECT_EQ(Sim("--board ext16 '" + prog + "'").status, 0);
  auto bad = Sim("--board ext32 '" + prog + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("c167sim: --board: no board ext32 (rom, ext16, ext16mux, ext8, ext8mux)\n"),
            std::string::npos)
      << bad.err;
  auto none = Sim("--board");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("--board needs a name"), std::string::npos) << none.err;
}

TEST_F(Cli, WatchdogResetIsToldWithItsCycle) {
  // Never served: the watchdog overflows at 6 + 131072 = 131078 states,
  // reached by the nop of the loop (see the in-process test).
  std::string prog = Write("W.asm",
                           "\torg\t0200h\n"
                           "\tmov\tR1, 0E000h\n"
                           "\tadd\tR1, #1\n"
                           "\tmov\t0E000h, R1\n"
                           "L:\tnop\n"
                           "\tjmp\tL\n");
  auto o = Sim("--max 100000 '" + prog + "'");
  EXPECT_EQ(o.status, 3);
  EXPECT_NE(o.err.find("W.asm:5"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("c167sim: watchdog reset at cycle 131078, at "), std::string::npos) << o.err;
}

}  // namespace
