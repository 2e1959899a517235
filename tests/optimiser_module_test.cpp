// What -op3 may keep in a register, seen on whole modules: a module
// variable stays in memory across a loop wherever something other than the
// loop may change it (an interrupt procedure, or VERBATIM code anywhere in
// the module, which may install a handler); otherwise a loop that reads and
// writes it holds it in a register and stores it once behind the loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// The lines of the first loop of the main body: from a label to the jump
// back to it.
std::vector<std::string> FirstLoop(const std::vector<std::string>& body) {
  for (size_t h = 0; h < body.size(); ++h) {
    const std::string& l = body[h];
    if (l.empty() || l.back() != ':') continue;
    const std::string name = l.substr(0, l.size() - 1);
    for (size_t j = h + 1; j < body.size(); ++j)
      if (body[j] == "\tjmp\t" + name || (body[j].rfind("\tjmp\t", 0) == 0 && body[j].size() > name.size() + 2 &&
                                          body[j].compare(body[j].size() - name.size() - 2, std::string::npos,
                                                          ", " + name) == 0))
        return std::vector<std::string>(body.begin() + h, body.begin() + j + 1);
  }
  return {};
}

bool Names(const std::vector<std::string>& lines, const std::string& word) {
  for (const std::string& l : lines)
    if (l.find(word) != std::string::npos) return true;
  return false;
}

// n is the first module variable (0E000h); the loop adds 3 until n reaches
// 100: 0, 3, ..., 99, 102.
TEST(OptimiserModule, ModuleVariableInARegisterOnlyWhereNothingElseChangesIt) {
  struct Case {
    std::string name, decls;
    bool inMemory;
  };
  const std::vector<Case> cases = {
      {"plain", "PROCEDURE Mark;\nBEGIN END Mark;\n", false},
      {"VERBATIM in another procedure", "PROCEDURE Mark;\nBEGIN\nVERBATIM\n\tnop\nEND_VERBATIM\nEND Mark;\n", true},
      {"an interrupt procedure", "PROCEDURE Mark;\nBEGIN END Mark;\nPROCEDURE Tick [32];\nBEGIN END Tick;\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = "MODULE M;\nVAR n: INTEGER;\n" + c.decls +
                            "BEGIN\n  n := 0;\n  Mark;\n  WHILE n < 100 DO n := n + 3 END;\n  WriteLn(n)\nEND M.\n";
    const harness::Run r = harness::CompileModule(src, {"-op3"});
    ASSERT_TRUE(r.asm_.has_value()) << r.console;
    const std::vector<std::string> loop = FirstLoop(harness::MainBody(*r.asm_));
    ASSERT_FALSE(loop.empty()) << *r.asm_;
    EXPECT_EQ(Names(loop, "0E000h"), c.inMemory) << *r.asm_;
    const harness::SimRun s = harness::Simulate(r, "M.asm");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.output, "102\r\n");
  }
}

// RUKC_DUMP_PASSES=1 shows the code after each pass on standard error: a
// head line per pass of each round in the pipeline's order, then the passes
// at the end, each followed by the code where the pass changed it; the
// code dumped last is the code in the .asm file. Nothing else changes, and
// without the switch (or with another value) standard error stays empty.
TEST(OptimiserModule, DumpAfterEachPass) {
  const std::string src = "MODULE M;\nVAR n: INTEGER;\nBEGIN\n  n := 0;\n  WHILE n < 100 DO n := n + 3 END;\n"
                          "  WriteLn(n)\nEND M.\n";
  const harness::Run plain = harness::CompileModule(src, {"-op3"});
  ASSERT_TRUE(plain.asm_.has_value());
  EXPECT_EQ(plain.errors, "");
  setenv("RUKC_DUMP_PASSES", "0", 1);
  const harness::Run off = harness::CompileModule(src, {"-op3"});
  setenv("RUKC_DUMP_PASSES", "1", 1);
  const harness::Run on = harness::CompileModule(src, {"-op3"});
  const harness::Run level2 = harness::CompileModule(src, {"-op2"});
  unsetenv("RUKC_DUMP_PASSES");
  EXPECT_EQ(off.errors, "");
  EXPECT_EQ(off.asm_, plain.asm_);
  EXPECT_EQ(level2.errors, "");  // no optimiser below -op3
  EXPECT_EQ(on.asm_, plain.asm_);
  EXPECT_EQ(on.console, plain.console);
  EXPECT_EQ(on.status, plain.status);

  const std::vector<std::string> heads = {
      "the generator's code", "round 0, MergeWrites", "round 0, MulConst", "round 0, Jumps", "round 0, Track",
      "round 0, IndexDisp", "round 0, OffsetDisp", "round 0, DeadStores", "round 0, ZeroCompares",
      "round 0, KnownTests", "round 0, DeadMoves", "round 0, Coalesce", "round 0, MemoryOps",
      "round 0, HoistConstants", "round 0, RotateLoops", "round 1, MergeWrites", "round 1, Promote",
      "round 2, Track+copies", "round 2, StrideOffsets", "round 3, StrideOffsets", "end, BitTests",
      "end, CarryTests", "end, CounterCompares"};
  size_t from = 0;
  for (const std::string& h : heads) {
    const size_t at = on.errors.find("; ---- " + h, from);
    ASSERT_NE(at, std::string::npos) << h << "\n" << on.errors;
    from = at + 1;
  }
  EXPECT_EQ(on.errors.find("round 8,"), std::string::npos);  // eight rounds at most
  // The last dump of code: from the line behind the last head that is not
  // "no change" up to the next head.
  const std::vector<std::string> lines = harness::Lines(on.errors);
  size_t last = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("; ---- ", 0) == 0 && lines[i].find(": no change") == std::string::npos) last = i;
  ASSERT_LT(last, lines.size());
  std::string code;
  for (size_t i = last + 1; i < lines.size() && lines[i].rfind("; ---- ", 0) != 0; ++i) code += lines[i] + "\r\n";
  EXPECT_NE(code.find("mainstart:\r\n"), std::string::npos) << code;
  EXPECT_NE(plain.asm_->find(code), std::string::npos) << code;
}

// -op3 leaves out the serial routines no instruction calls; a call in
// VERBATIM code counts as one. Here VERBATIM code prints R1 in hexadecimal
// through writehex (the main body's Write of a string needs writestr):
// 00FF, then "!".
TEST(OptimiserModule, RoutinesCalledFromVerbatimCodeStay) {
  const std::string src = "MODULE M;\nBEGIN\nVERBATIM\n\tmov\tR1, #255\n\tcall\twritehex\nEND_VERBATIM\n"
                          "  Write(\"!\")\nEND M.\n";
  const harness::Run r = harness::CompileModule(src, {"-op3"});
  ASSERT_TRUE(r.asm_.has_value()) << r.console;
  EXPECT_NE(r.asm_->find("\nwritehex:"), std::string::npos);
  EXPECT_NE(r.asm_->find("\nwritestr:"), std::string::npos);
  EXPECT_EQ(r.asm_->find("\nwriteval:"), std::string::npos);
  EXPECT_EQ(r.asm_->find("\nwriteln:"), std::string::npos);
  const harness::SimRun s = harness::Simulate(r, "M.asm");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.output, "00FF!");
}

}  // namespace
