// What -op3 may keep in a register, seen on whole modules: a module
// variable stays in memory across a loop wherever something other than the
// loop may change it (an interrupt procedure, or VERBATIM code anywhere in
// the module, which may install a handler); otherwise a loop that reads and
// writes it holds it in a register and stores it once behind the loop.
#include <gtest/gtest.h>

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

}  // namespace
