// c167sim's --stats on a compiled module that sleeps: waiting is told apart
// from the instructions the program executes. The figures are counted from
// the code rukc writes at -op0 for the module below, with the state times of
// c167sim's cycle model (man/c167sim.1).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/harness.h"

namespace {

// One tick of timer 0 (tick0.inc: sel 3, reload 62411: 3125 counts of 64
// states, 200000 states), slept for with idle.
const char* const kOneTick =
    "MODULE M;\n"
    "VAR Ticks: INTEGER;\n"
    "INSERT tick0.inc;\n"
    "BEGIN\n"
    "  Ticks := 0;\n"
    "  Tick0Start(3, 62411);\n"
    "  WHILE Ticks < 1 DO Sleep END;\n"
    "  Tick0Stop\n"
    "END M.\n";

// Instructions: the reset vector's jump 1, the startup 12, the main body up
// to the call 13, Tick0Start 24, the loop's load, compare, branch and idle
// 4, the interrupt: the vector's jump and the procedure, 8, the jump back
// and the loop again 4, the call of Tick0Stop 7, Tick0Stop 8, the endless
// loop 1: 82.
// Busy states, on the default board (code in on-chip ROM, the variables
// and the software stack in XRAM): 6 after reset, the interrupt entry 4,
// and each instruction 2, and more:
// - 2 for each of the 11 jumps, calls and returns that are taken (the reset
//   vector's jump, the jump to mainstart, two calls, two rets, the vector's
//   jump, reti, the jump back to the loop, its branch out, the endless
//   loop): none runs twice, so the jump cache never holds the target;
// - 2 for the 3 that land on a 4-byte instruction at an address 2 mod 4
//   (Tick0Start at 023Eh, Tick0Stop at 0296h, the loop at 02D2h);
// - 2 for the 8 moves with [R0+#d], d > 0 (one in the main body, seven in
//   Tick0Start; [R0+#0] is assembled as [R0]);
// - 2 for each of the 10 reads of XRAM (six of the stack in Tick0Start, one
//   in Tick0Stop, Ticks twice in the loop and once in the interrupt);
// - the pipeline: bset SYSCON.2 and bset SYSCON.8 read an SFR right after
//   an SFR write, 1 each, as do sub CP after mov PSW and after mov T0IC in
//   Tick0Stop; mov R2, PSW reads the flags right after a move set them, 2.
// Waiting: timer 0 starts with the second write of T01CON in Tick0Start;
// from its end to the end of idle run mov R2, PSW (4), mov [R0+#4], R2
// (4), mov R2, [R0+#4] (6), or (2), mov PSW (2), sub CP (3), ret (4), and
// the loop's mov (4), cmp (2), an untaken branch (2) and idle (2): 35
// states. Idle repeats in steps of 2 states; the one that passes the
// request, 200000 - 35 states later, ends a state after it: 199966.
// The interrupt: entry 4, jmpa 4, add CP, nop 2 each, mov R0, 0E000h 4,
// add, mov, sub CP 2 each, reti 4: 26.
TEST(SimCounts, OneTickSleepCountsInstructionsAndWaitingApart) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  harness::Run r = harness::CompileModule(kOneTick, {"-op0"});
  ASSERT_EQ(r.status, 0) << r.log.value_or("");
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--stats"});
  EXPECT_EQ(s.status, 0) << s.output;
  const uint64_t busy = 6 + 4 + 82 * 2 + 11 * 2 + 3 * 2 + 8 * 2 + 10 * 2 + 4 * 1 + 2;
  EXPECT_NE(s.output.find("instructions: 82\n"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("busy states: " + std::to_string(busy) + "\n"), std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("waiting states: " + std::to_string(200000 - 35 + 1) + "\n"),
            std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("interrupt entries: 1\ninterrupt states: 26\n"), std::string::npos)
      << s.output;
}

}  // namespace
