// Runs that end otherwise than at the end of the main body: a watchdog
// reset, a wait that can never end, register banks that run into the
// system stack. Besides the serial bytes, the tests look at how c167sim
// ended the run and what it said; the programs whose serial bytes are all
// that matters are in programs/ (programs_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

// The watchdog runs from reset for 131072 states (about 6.5 ms at 20 MHz).
// The startup code of -wd0 (the default) switches it off with diswdt; with
// -wd1 it stays on, and a loop of 30000 rounds that never serves it is
// reset in the middle: the program starts over and says "start" again.
TEST(ExecStops, WatchdogLeftOnResetsALongLoop) {
  const std::string src =
      "MODULE M;\n"
      "VAR i, sum: INTEGER;\n"
      "BEGIN WriteLn(\"start\"); sum := 0;\n"
      "  FOR i := 1 TO 30000 DO sum := sum + 1 END;\n"
      "  WriteLn(\"end \", sum)\n"
      "END M.\n";
  auto off = harness::CompileModule(src);
  ASSERT_EQ(off.status, 0) << off.log.value_or("");
  auto quiet = harness::Simulate(off, "M.asm", {"--max", "400000"});
  EXPECT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output, "start\r\nend 30000\r\n");

  auto on = harness::CompileModule(src, {"-wd1"});
  ASSERT_EQ(on.status, 0) << on.log.value_or("");
  auto reset = harness::Simulate(on, "M.asm", {"--max", "400000"});
  EXPECT_EQ(reset.status, 3) << reset.output;
  EXPECT_EQ(reset.output.find("end"), std::string::npos) << reset.output;
  size_t starts = 0;
  for (size_t at = reset.output.find("start\r\n"); at != std::string::npos;
       at = reset.output.find("start\r\n", at + 1))
    ++starts;
  EXPECT_GE(starts, 2u) << reset.output;
  EXPECT_NE(reset.output.find("c167sim: watchdog reset at cycle "), std::string::npos) << reset.output;
}

// The serial receive interrupt as the guide shows it, with the byte read
// by `receive`.
const char* kReceiveInterrupt =
    "MODULE M;\n"
    "SFR S0RBUF; S0RIC; Status = PSW;\n"
    "VAR sum, count, psw, c: INTEGER;\n"
    "PROCEDURE ISR [43];\n"
    "BEGIN\n"
    "  RECEIVE\n"
    "  count := count + 1\n"
    "END ISR;\n"
    "BEGIN\n"
    "  sum := 0; count := 0;\n"
    "  S0RIC := $0044;\n"
    "  psw := Status; Status := psw ORB $0800;\n"
    "  WHILE count < 3 DO Sleep END;\n"
    "  psw := Status; Status := psw ANDB $F7FF;\n"
    "  WriteLn(sum)\n"
    "END M.\n";

std::string ReceiveInterrupt(const std::string& receive) {
  std::string src = kReceiveInterrupt;
  src.replace(src.find("RECEIVE"), 7, receive);
  return src;
}

// Read inside that interrupt procedure waits for S0RIR, which the chip
// cleared when it took the interrupt: the first byte is never read, no
// interrupt can come any more, and the program stands in the wait for good
// (c167sim ends it there, where it waits for a flag). Nothing is sent.
TEST(ExecStops, ReadInsideTheReceiveInterruptWaitsForever) {
  auto r = harness::CompileModule(ReceiveInterrupt("Read(c); sum := sum + c;"));
  ASSERT_EQ(r.status, 0) << r.log.value_or("");
  auto sim = harness::Simulate(r, "M.asm", {"--max", "200000"}, "ABC");
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_EQ(sim.output, "");
}

// A register procedure takes the next register bank (CP + 32) for each
// call. From CP = 0F600h the banks reach the system stack (STKOV = 0FA00h)
// at the 32nd nested call: 0F600h + 32 * 32 = 0FA00h. The run stops there
// with status 4, naming the line that moved CP, after 11 was written by
// the shallow call.
TEST(ExecStops, DeepRecursionOfRegisterBanksStops) {
  auto r = harness::CompileModule(
      "MODULE M;\n"
      "VAR r: INTEGER;\n"
      "PROCEDURE* P(n: INTEGER);\n"
      "BEGIN r := r + 1; IF n > 0 THEN P(n - 1) END\n"
      "END P;\n"
      "BEGIN r := 0; P(10); WriteLn(r); P(100); WriteLn(r)\n"
      "END M.\n");
  ASSERT_EQ(r.status, 0) << r.log.value_or("");
  auto sim = harness::Simulate(r, "M.asm");
  EXPECT_EQ(sim.status, 4) << sim.output;
  EXPECT_NE(sim.output.find("11\r\n"), std::string::npos) << sim.output;
  EXPECT_NE(sim.output.find("register bank at CP = FA00h runs into the system stack"), std::string::npos)
      << sim.output;
  EXPECT_NE(sim.output.find("(add\tCP, #32)"), std::string::npos) << sim.output;
}

// With -wd1 a program that serves the watchdog once a round of its main
// loop must not be reset inside the output routines: at 9600 baud a
// character takes 10 x 2080 states (1.04 ms), so the 44 characters of one
// line take 46 ms, seven times the watchdog's period of 131072 states
// (6.5 ms). Every routine is used: writestr, writeval (12345), writehex
// ($1234) and writeln; at every optimisation level (-op3 has loops of its
// own).
TEST(ExecStops, WatchdogServedInTheLoopSurvivesLongLines) {
  const std::string src =
      "MODULE M;\n"
      "VAR i: INTEGER;\n"
      "INSERT serial.inc;\n"
      "BEGIN SerialInit(9600);\n"
      "  FOR i := 1 TO 3 DO\n"
      "    VERBATIM\n\tsrvwdt\nEND_VERBATIM;\n"
      "    WriteLn(\"round \", i, \": longer than the watchdog \", 12345, \" $\", 4660:h)\n"
      "  END\n"
      "END M.\n";
  const std::string line = ": longer than the watchdog 12345 $1234\r\n";
  const std::string want = "round 1" + line + "round 2" + line + "round 3" + line;
  for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
    auto on = harness::CompileModule(src, {"-wd1", level});
    ASSERT_EQ(on.status, 0) << level << on.log.value_or("");
    auto run = harness::Simulate(on, "M.asm", {"--max", "5000000"});
    EXPECT_EQ(run.status, 0) << level << run.output;
    EXPECT_EQ(run.output, want) << level;
  }
}

}  // namespace
