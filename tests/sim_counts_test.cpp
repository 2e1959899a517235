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
// Busy states: 6 after reset, the interrupt entry 4, and each instruction
// 2, but 4 for the 11 jumps, calls and returns that are taken (the reset
// vector's jump, the jump to mainstart, two calls, two rets, the vector's
// jump, reti, the jump back to the loop, its branch out, the endless loop)
// and for the 8 moves with [R0+#d], d > 0 (one in the main body, seven in
// Tick0Start; [R0+#0] is assembled as [R0]).
// Waiting: timer 0 starts with the write of T01CON in Tick0Start; from its
// end to the end of idle run mov R2, PSW (2), two moves with [R0+#4] (8),
// or (2), mov PSW (2), sub CP (2), ret (4), and the loop's mov, cmp, an
// untaken branch and idle (8): 28 states, so idle waits 200000 - 28.
// The interrupt: entry 4, jmp 4, add CP, nop, mov, add, mov, sub CP 2 each,
// reti 4: 24.
TEST(SimCounts, OneTickSleepCountsInstructionsAndWaitingApart) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  harness::Run r = harness::CompileModule(kOneTick, {"-op0"});
  ASSERT_EQ(r.status, 0) << r.log.value_or("");
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--stats"});
  EXPECT_EQ(s.status, 0) << s.output;
  const uint64_t busy = 6 + 4 + 82 * 2 + 11 * 2 + 8 * 2;
  EXPECT_NE(s.output.find("instructions: 82\n"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("busy states: " + std::to_string(busy) + "\n"), std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("waiting states: " + std::to_string(200000 - 28) + "\n"),
            std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("interrupt entries: 1\ninterrupt states: 24\n"), std::string::npos)
      << s.output;
}

}  // namespace
