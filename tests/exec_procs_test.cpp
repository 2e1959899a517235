// Execution tests of procedures: frame, small and interrupt procedures,
// value and VAR parameters of INTEGER and BOOLEAN passed from the main body,
// from frame and from small procedures (variables, constants, expressions),
// Boolean VAR parameters as conditions, nested procedures and recursion.
// Each program is compiled at -op0 to -op3, run in c167sim, and must
// send exactly the bytes worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::Program;
using support::ExpectAll;

// F and S print their parameters and then write both VAR parameters:
// c := a + b and u := ~t.
const char* kCallees = R"(
PROCEDURE F(a, b: INTEGER; VAR c: INTEGER; t: BOOLEAN; VAR u: BOOLEAN);
BEGIN Write(a, " ", b, " ", c, " ", t, " ", u, ";") c := a + b u := ~t
END F;
PROCEDURE* S(a, b: INTEGER; VAR c: INTEGER; t: BOOLEAN; VAR u: BOOLEAN);
BEGIN Write(a, " ", b, " ", c, " ", t, " ", u, ";") c := a + b u := ~t
END S;
)";

// The same calls from a frame procedure and from a small procedure, with
// their own variables as actual parameters.
std::string Caller(const std::string& keyword, const std::string& name) {
  return keyword + " " + name + R"(;
VAR lx, lc: INTEGER; lt, lu: BOOLEAN;
BEGIN
  lx := 10 lc := 1 lt := TRUE lu := TRUE
  F(lx, lx + 1, lc, lt, lu) Write(lc, " ", lu, "|")
  S(lx * 2, 5, lc, lu, lt) Write(lc, " ", lt, "|")
END )" + name + ";\n";
}

TEST(ExecProcedures, ParametersOfEveryKindFromEveryCaller) {
  Program p{"parameters",
            std::string("MODULE M;\nVAR gx, gc: INTEGER; gt, gu: BOOLEAN;\n") + kCallees +
                Caller("PROCEDURE", "Fr") + Caller("PROCEDURE*", "Sm") + R"(BEGIN
  gx := 3 gc := 0 gt := FALSE gu := FALSE
  F(1, gx, gc, TRUE, gu) Write(gc, " ", gu, "|")
  S(gx + 1, gx * 2, gc, gt, gu) Write(gc, " ", gu, "|")
  WriteLn
  Fr WriteLn
  Sm WriteLn
END M.
)",
            // main: F(1, 3, 0, TRUE, FALSE) -> gc = 4, gu = FALSE;
            //       S(4, 6, 4, FALSE, FALSE) -> gc = 10, gu = TRUE.
            // Fr, Sm: F(10, 11, 1, TRUE, TRUE) -> lc = 21, lu = FALSE;
            //         S(20, 5, 21, FALSE, TRUE) -> lc = 25, lt = TRUE.
            "1 3 0 1 0;4 0|4 6 4 0 0;10 1|\r\n"
            "10 11 1 1 1;21 0|20 5 21 0 1;25 1|\r\n"
            "10 11 1 1 1;21 0|20 5 21 0 1;25 1|\r\n"};
  ExpectAll({p});
}

// A Boolean VAR parameter alone as the condition of IF and WHILE: it must be
// tested, whatever the flags of the comparison before it say.
TEST(ExecProcedures, BooleanVarParameterAsCondition) {
  const std::string cond = R"((VAR b: BOOLEAN; x: INTEGER);
BEGIN
  IF x = x THEN END
  IF b THEN Write("T") ELSE Write("F") END
  IF x # x THEN END
  WHILE b DO Write(x) b := FALSE END
END )";
  Program p{"Boolean VAR parameter",
            "MODULE M;\nVAR g: BOOLEAN;\nPROCEDURE Cond" + cond + "Cond;\nPROCEDURE* CondS" +
                cond + "CondS;\n" + R"(BEGIN
  g := TRUE Cond(g, 1) Cond(g, 2) g := TRUE CondS(g, 3) CondS(g, 4) WriteLn
END M.
)",
            "T1FT3F\r\n"};
  ExpectAll({p});
}

// Procedures nested in a procedure, a small one calling a frame one with an
// expression of its own parameter; recursion of frame procedures with
// frame variables and VAR results, and of a small procedure.
TEST(ExecProcedures, NestedProceduresAndRecursion) {
  Program p{"nesting and recursion", R"(MODULE M;
VAR g: INTEGER;
PROCEDURE Outer(n: INTEGER);
  VAR k: INTEGER;
  PROCEDURE Inner(m: INTEGER);
  BEGIN Write("<", m, ">") END Inner;
  PROCEDURE* InnerS(m: INTEGER);
  BEGIN Write("[", m, "]") Inner(m + 1) END InnerS;
BEGIN k := n * 2 Inner(k) InnerS(k) Write(k, " ") END Outer;
PROCEDURE Fact(n: INTEGER; VAR r: INTEGER);
VAR t: INTEGER;
BEGIN IF n <= 1 THEN r := 1 ELSE Fact(n - 1, t) r := n * t END END Fact;
PROCEDURE Fib(n: INTEGER; VAR r: INTEGER);
VAR a, b: INTEGER;
BEGIN IF n < 2 THEN r := n ELSE Fib(n - 1, a) Fib(n - 2, b) r := a + b END END Fib;
PROCEDURE* Down(n: INTEGER);
BEGIN IF n > 0 THEN Write(n) Down(n - 1) Write(n) END END Down;
BEGIN
  Outer(5)
  Fact(8, g) Write(g, " ") Fact(9, g) Write(g, " ") Fib(15, g) Write(g, " ") Down(4)
  WriteLn
END M.
)",
            // 9! = 362880 = 5 * 65536 + 35200.
            "<10>[10]<11>10 40320 35200 610 43211234\r\n"};
  ExpectAll({p});
}

// Interrupts arrive while the main body runs a loop in registers: the
// interrupt procedure (its own bank, locals in registers, a FOR loop and
// Write) must leave the main body's result intact. The main body then
// sleeps until the third interrupt has come.
TEST(ExecProcedures, InterruptProcedureDuringALoop) {
  Program p{"interrupts", R"(MODULE M;
SFR T0IC; PSW;
VAR ticks, sum, s, i, psw: INTEGER;
PROCEDURE ISR [32];
VAR k, m: INTEGER;
BEGIN
  ticks := ticks + 1 k := ticks * 10 m := k + 1 sum := sum + m
  FOR k := 1 TO 2 DO Write("<", ticks, ">") END
END ISR;
BEGIN
  ticks := 0 sum := 0 s := 0
  T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw
  FOR i := 1 TO 1000 DO s := s + i END
  WHILE ticks < 3 DO Sleep END
  WriteLn(" ", s, " ", sum)
END M.
)",
            // 500500 = 7 * 65536 + 41748; sum = 11 + 21 + 31.
            "<1><1><2><2><3><3> 41748 63\r\n",
            {"--irq", "32:400:3"}};
  ExpectAll({p});
}

// A register procedure takes the next register bank (CP + 32) for each
// call. From CP = 0F600h the banks reach the system stack (STKOV = 0FA00h)
// at the 32nd nested call: 0F600h + 32 * 32 = 0FA00h. The run stops there
// with status 4, naming the line that moved CP, after 11 was written by
// the shallow call.
TEST(ExecProcedures, DeepRecursionOfRegisterBanksStops) {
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

}  // namespace
