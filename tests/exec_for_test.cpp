// FOR loops whose control variable is a VAR parameter: the loop counts in a
// register and stores each new value through the parameter's address, so
// the body and the caller see the variable itself.
#include <gtest/gtest.h>

#include "support/exec.h"

namespace {

TEST(ExecFor, VarParameterAsLoopVariable) {
  // P: 1+2+3+4 = 10, v ends at 5; Q: 2+3+4+5 = 14, v ends at 6.
  support::ExpectAll({{"VAR parameter loops",
                       "MODULE M;\n"
                       "VAR g, k: INTEGER;\n"
                       "PROCEDURE P(VAR v: INTEGER);\n"
                       "VAR s: INTEGER;\n"
                       "BEGIN s := 0 FOR v := 1 TO 4 DO s := s + v END Write(s, \" \", v, \" \") END P;\n"
                       "PROCEDURE* Q(VAR v: INTEGER);\n"
                       "VAR s: INTEGER;\n"
                       "BEGIN s := 0 FOR v := 2 TO 5 DO s := s + v END Write(s, \" \", v, \" \") END Q;\n"
                       "BEGIN P(g) Q(k) Write(g, \" \", k)\n"
                       "END M.\n",
                       "10 5 14 6 5 6"}});
}

}  // namespace
