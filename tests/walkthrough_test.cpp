// The small counting module that shows every stage of a compile, checked as
// one complete output file: head and startup code, main body, endless loop,
// the serial subroutines and the vector table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"
#include "support/program.h"

namespace {

using Strings = std::vector<std::string>;

TEST(Walkthrough, CountingModuleCompilesToTheWholeProgram) {
  const std::string src =
      "MODULE M; VAR i: INTEGER; BEGIN i := 5; WHILE i # 0 DO i := i - 1 END; "
      "WriteLn END M.\n";

  // The main body between the startup code and the endless loop; the rest
  // of the file is what every program gets: the serial subroutines (the
  // digit buffer lies at 0E002h, after i) and a vector table in which every
  // vector returns, as no interrupt procedure exists.
  const Strings body = {
      "mainstart:",
      "\tmov\tR1, #5",
      "\tmov\t0E000h, R1",
      "L00001:",
      "\tmov\tR1, 0E000h",
      "\tcmp\tR1, #0",
      "\tjmp\tEQ, L00002",
      "\tmov\tR1, 0E000h",
      "\tsub\tR1, #1",
      "\tmov\t0E000h, R1",
      "\tjmp\tL00001",
      "L00002:",
      "\tpush\tPSW",
      "\tbclr\tIEN",
      "\tcall\twriteln",
      "\tpop\tPSW",
  };
  const Strings e = support::Join({support::DefaultHead(), body, support::EndlessLoop("L00003"),
                                   support::SerialRoutines(false, "0E002h"),
                                   support::UnusedVectors()});
  std::string expected;
  for (const auto& l : e) expected += l + "\r\n";

  auto r = harness::CompileModule(src);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  EXPECT_NE(r.console.find("code generated"), std::string::npos) << r.console;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::Lines(*r.asm_), e);  // line-by-line difference on failure
  EXPECT_EQ(*r.asm_, expected);           // and the exact bytes, CR LF included
}

// The program counts i down to 0, ends the line and stops in its endless loop.
TEST(Walkthrough, CountingModuleRunsToItsEndlessLoop) {
  auto r = harness::CompileModule(
      "MODULE M; VAR i: INTEGER; BEGIN i := 5; WHILE i # 0 DO i := i - 1 END; "
      "Write(i); WriteLn END M.\n");
  auto sim = harness::Simulate(r, "M.asm", {"--max", "100000"});
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_EQ(sim.output, "0\r\n");
}

}  // namespace
