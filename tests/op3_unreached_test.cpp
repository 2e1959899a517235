// What -op3 leaves out of the program, seen in the lines it writes; the
// programs of the first two cases also run in c167sim
// (programs/op3/LeavesOutWhatTheProgramCannotReach_*.mod).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// What -op3 leaves out: the serial subroutines the program does not call,
// and the vector table from 0040h on when nothing can enable an interrupt
// (no interrupt procedure, SFR, VERBATIM code). With an SFR the table stays.
TEST(Op3Unreached, LeavesOutWhatTheProgramCannotReach) {
  struct Case {
    std::string name, source;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"only WriteLn", "MODULE M;\nBEGIN WriteLn END M.\n", {"writeln:"},
       {"writestr:", "writeval:", "writehex:", "\torg\t0040h"}},
      {"hex only", "MODULE M;\nVAR x: INTEGER;\nBEGIN x := 255; Write(x:h) END M.\n", {"writehex:"},
       {"writestr:", "writeval:", "writeln:", "\torg\t0040h"}},
      {"an SFR", "MODULE M;\nSFR P2;\nBEGIN P2 := 1; Write(\"a\") END M.\n",
       {"writestr:", "\torg\t0040h", "reti\t\t; T0INT"}, {"writeval:"}},
      {"VERBATIM", "MODULE M;\nBEGIN\nVERBATIM\n\tnop\nEND_VERBATIM\nWrite(1) END M.\n",
       {"writeval:", "\torg\t0040h"}, {"writehex:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Run r = harness::CompileModule(c.source, {"-op3"});
    ASSERT_TRUE(r.asm_.has_value()) << r.console;
    for (const std::string& s : c.present) EXPECT_NE(r.asm_->find(s), std::string::npos) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(r.asm_->find(s), std::string::npos) << s;
  }
}

}  // namespace
