// FOR loops whose control variable is a VAR parameter: the loop counts in a
// register and stores each new value through the parameter's address, so
// the body and the caller see the variable itself.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

TEST(ExecFor, VarParameterAsLoopVariable) {
  const std::string src =
      "MODULE M;\n"
      "VAR g, k: INTEGER;\n"
      "PROCEDURE P(VAR v: INTEGER);\n"
      "VAR s: INTEGER;\n"
      "BEGIN s := 0 FOR v := 1 TO 4 DO s := s + v END Write(s, \" \", v, \" \") END P;\n"
      "PROCEDURE* Q(VAR v: INTEGER);\n"
      "VAR s: INTEGER;\n"
      "BEGIN s := 0 FOR v := 2 TO 5 DO s := s + v END Write(s, \" \", v, \" \") END Q;\n"
      "BEGIN P(g) Q(k) Write(g, \" \", k)\n"
      "END M.\n";
  // P: 1+2+3+4 = 10, v ends at 5; Q: 2+3+4+5 = 14, v ends at 6.
  const std::string expected = "10 5 14 6 5 6";
  for (const char* op : {"-op0", "-op1", "-op2"}) {
    SCOPED_TRACE(op);
    auto r = harness::CompileModule(src, {op});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
    auto sim = harness::Simulate(r, "M.asm", {"--max", "200000"});
    EXPECT_EQ(sim.status, 0) << sim.output;
    EXPECT_EQ(sim.output, expected);
  }
}

}  // namespace
