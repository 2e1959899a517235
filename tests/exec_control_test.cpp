// Execution tests of the statements that steer a program: IF with ELSIF and
// ELSE, WHILE, REPEAT and FOR with constant and variable limits, nested and
// with procedure calls in their bodies. Each program is compiled at -op0 to
// -op3, run in c167sim, and must send exactly the bytes worked out
// by hand. The same statements run in the main body, in a frame procedure
// and in a small procedure, whose loop variables live in memory, in a frame
// and in registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::Program;
using support::ExpectAll;
using support::InMainFrameAndSmall;

// Sq and SqS print the square of their parameter: calls inside loop bodies.
const char* kSquares =
    "PROCEDURE Sq(k: INTEGER); VAR q: INTEGER; BEGIN q := k * k Write(q) END Sq;\n"
    "PROCEDURE* SqS(k: INTEGER); VAR q: INTEGER; BEGIN q := k * k Write(q) END SqS;\n";

// FOR with constant, variable and expression limits, an empty range, the
// value of the variable after the loop, a limit evaluated once, nesting,
// calls in the body, and WHILE and REPEAT loops nested in each other.
const char* kLoopsBody = R"(
    FOR i := 1 TO 5 DO Write(i) END  Write(" ", i, " ")
    n := 3 FOR i := 1 TO n DO Write(i) END Write(" ")
    FOR i := n TO n + 2 DO Write(i) END Write(" ")
    FOR i := 5 TO 3 DO Write("X") END Write(i, " ")
    s := 0 FOR i := 1 TO 10 DO s := s + i END Write(s, " ")
    FOR i := 1 TO 3 DO FOR j := 1 TO i DO Write(j) END END Write(" ")
    FOR i := 1 TO n DO Sq(i) s := i * 2 Write(s) END Write(" ")
    FOR i := 1 TO 2 DO FOR j := i TO n DO SqS(j) END Write(".") END Write(" ")
    FOR i := 1 TO n DO n := 10 Write(i) END Write(n, " ")
    s := 0 i := 0 WHILE i < 10 DO i := i + 1 s := s + i END Write(s, " ")
    i := 5 WHILE i > 5 DO Write("X") END
    i := 3 REPEAT Write(i) i := i - 1 UNTIL i = 0; Write(" ")
    i := 0 WHILE i < 3 DO j := 0 REPEAT j := j + 1 Write(j) UNTIL j >= i; i := i + 1 END Write(" ")
    i := 0 WHILE i < 3 DO Sq(i) i := i + 1 END
    WriteLn
)";
const char* kLoopsOut = "12345 6 123 345 5 55 112123 124496 149.49. 12310 55 321 1112 014\r\n";

TEST(ExecControl, LoopsInEveryKindOfProcedure) {
  ExpectAll(InMainFrameAndSmall("loops", "", "i, j, n, s: INTEGER;", kSquares, kLoopsBody,
                                kLoopsOut));
}

// IF with ELSIF chains inside a FOR loop, ELSE, nested IFs, an ELSIF chain
// without ELSE that matches nothing, and IF/ELSIF inside WHILE.
const char* kBranchesBody = R"(
    FOR i := 1 TO 6 DO
      n := i * 25
      IF n < 50 THEN Write("a") ELSIF n < 100 THEN Write("b") ELSIF n = 100 THEN Write("c")
      ELSE Write("d") END
    END
    IF i = 7 THEN Write("7") END
    IF i # 7 THEN Write("X") ELSE Write("e") END
    IF i > 5 THEN IF i < 10 THEN Write("f") ELSE Write("X") END ELSE Write("X") END
    IF i = 1 THEN Write("X") ELSIF i = 2 THEN Write("X") END
    j := 0
    IF i > 1 THEN j := 1 IF i > 2 THEN j := 2 IF i > 3 THEN j := 3 END END END Write(j)
    n := 0 s := 0
    WHILE n < 20 DO
      n := n + 1
      IF n MOD 3 = 0 THEN s := s + 1 ELSIF n MOD 5 = 0 THEN s := s + 10 END
    END
    Write(" ", s)
    WriteLn
)";
const char* kBranchesOut = "abbcdd7ef3 36\r\n";

TEST(ExecControl, BranchesInEveryKindOfProcedure) {
  ExpectAll(InMainFrameAndSmall("branches", "", "i, j, n, s: INTEGER;", "", kBranchesBody,
                                kBranchesOut));
}

// A FOR body with sixteen conditions: every comparison must give its
// registers back, or a longer loop body runs out of registers.
const char* kManyConditionsBody = R"(
    s := 0
    FOR i := 1 TO 4 DO
      IF i = 1 THEN s := s + 1 END  IF i = 2 THEN s := s + 2 END
      IF i = 3 THEN s := s + 3 END  IF i = 4 THEN s := s + 4 END
      IF i > 1 THEN s := s + 10 END  IF i > 2 THEN s := s + 10 END
      IF i > 3 THEN s := s + 10 END  IF i > 4 THEN s := s + 10 END
      IF i < 2 THEN s := s + 100 END  IF i < 3 THEN s := s + 100 END
      IF i < 4 THEN s := s + 100 END  IF i < 5 THEN s := s + 100 END
      IF i # 2 THEN s := s + 1000 END  IF i # 3 THEN s := s + 1000 END
      IF i # 9 THEN s := s + 1000 END  IF i >= 4 THEN s := s + 1000 END
    END
    WriteLn(s)
)";
// = part: 1+2+3+4 = 10; > part: 0+10+20+30 = 60; < part: 400+300+200+100
// = 1000; # and >= part: 3000+2000+2000+4000 = 11000.
const char* kManyConditionsOut = "12070\r\n";

TEST(ExecControl, ForBodyWithManyConditions) {
  ExpectAll(InMainFrameAndSmall("sixteen conditions", "", "i, s: INTEGER;", "",
                                kManyConditionsBody, kManyConditionsOut));
}

// The watchdog runs from reset for 131072 states (about 6.5 ms at 20 MHz).
// The startup code of -wd0 (the default) switches it off with diswdt; with
// -wd1 it stays on, and a loop of 30000 rounds that never serves it is
// reset in the middle: the program starts over and says "start" again.
TEST(ExecControl, WatchdogLeftOnResetsALongLoop) {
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

}  // namespace
