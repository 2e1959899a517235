// Execution tests of language level 1 (-lx1): relations as BOOLEAN values,
// "=" and "#" on BOOLEANs, "&" and OR over any BOOLEAN operands, and the
// standard procedures INC, DEC, ODD, LSL, ASR, ROR and ASSERT, CASE,
// function procedures, SET and CHAR. Each
// program is compiled at -op0 to -op3, with the default RAM and with RAM
// mapped at 40000h, run in c167sim, and must send the bytes worked out by
// hand. Also: the messages of level 1, and that without -lx1 the same
// expressions keep the dialect's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::LogLine;
using support::LogOf;
using support::Program;
using support::Text;

// Each program at -lx1, with the default RAM and with RAM mapped outside page 3.
void ExpectAtLevel1(std::vector<Program> programs) {
  std::vector<Program> all;
  for (Program p : programs) {
    p.compileOptions = {"-lx1"};
    all.push_back(p);
    p.name += ", RAM at 40000h";
    p.compileOptions = {"-lx1", "-rs$40000", "-re$4FFFE"};
    all.push_back(p);
  }
  support::ExpectAll(all);
}

// The same statements as the main body, as the body of a frame procedure and
// of a register procedure (called from the main body), with `vars` as module
// variables or as the procedure's locals; `extra` holds the procedures the
// statements call.
std::vector<Program> InMainFrameAndSmall(const std::string& name, const std::string& vars,
                                         const std::string& extra, const std::string& body,
                                         const std::string& expected) {
  const std::string head = "MODULE M;\n" + extra;
  const std::string tail = "\nEND P;\nBEGIN P\nEND M.\n";
  return {
      {name + " in the main body",
       "MODULE M;\nVAR " + vars + "\n" + extra + "BEGIN\n" + body + "\nEND M.\n", expected},
      {name + " in a frame procedure",
       head + "PROCEDURE P;\nVAR " + vars + "\nBEGIN\n" + body + tail, expected},
      {name + " in a small procedure",
       head + "PROCEDURE* P;\nVAR " + vars + "\nBEGIN\n" + body + tail, expected},
  };
}

// Show and ShowS write their BOOLEAN parameter: a frame and a register procedure.
const char* kShow =
    "PROCEDURE Show(x: BOOLEAN); BEGIN Write(x) END Show;\n"
    "PROCEDURE* ShowS(x: BOOLEAN); BEGIN Write(x) END ShowS;\n";

// Relations assigned, compared, negated, passed and written; & and OR on
// bare variables, negations and relations, with OR binding looser than &;
// BOOLEAN comparisons as the conditions of IF, WHILE and UNTIL; a
// parenthesised BOOLEAN as a value.
const char* kValuesBody = R"(
    a := 1 c := 2
    b := a < c Write(b)
    b := a = c Write(b)
    p := (a > 0) & (c > 1) Write(p)
    q := (a > 5) OR (c > 5) Write(q)
    Write(p = q, p # q, q = FALSE, ~(a = 1))
    b := p & ~q & (a # c) Write(b)
    b := q OR p & (c = 2) Write(b)
    Show(a >= c) Show(~p OR q) ShowS(c - a = 1) ShowS((a < c) = (c < a))
    IF (a < c) = p THEN Write("y") ELSE Write("n") END
    WHILE (a < 4) # FALSE DO a := a + 1 END Write(a)
    REPEAT c := c + 1 UNTIL (c > 5) & (c > a); Write(c)
    b := (q) Write((p), ~(q), b)
    WriteLn
)";
// b: 1 then 0; p 1; q 0; p = q 0, p # q 1, q = FALSE 1, ~(a = 1) 0; 1 & 1 & 1;
// 0 OR (1 & 1); Show: 1 >= 2, 0 OR 0, 1 = 1, 1 = 0; y; a counts to 4; c
// counts from 2 until 6 > 5 and 6 > 4; parenthesised: p 1, ~q 1, b := q 0.
const char* kValuesOut = "10100110110010y46110\r\n";

TEST(ExecLx1, RelationsAreBooleanValuesInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("values", "a, c: INTEGER; b, p, q: BOOLEAN;", kShow,
                                     kValuesBody, kValuesOut));
}

// A short-circuit value in a write statement's bank and in a call's bank,
// where the procedure's frame is reached through a fetched pointer: the
// part that is skipped reads a local (r.b), the value after it reads
// another (x) whichever path was taken.
const char* kBanks = R"(MODULE M;
TYPE R = RECORD b: INTEGER END;
VAR g: INTEGER;
PROCEDURE P(n: INTEGER; f, e: BOOLEAN; k: INTEGER);
  VAR r: R; x: INTEGER;
BEGIN
  r.b := 5 x := 7
  Write(f, e, k, " ")
  Write((n > 0) OR (g < r.b), x, " ")
  IF n > 0 THEN P(n - 1, (g > n) OR (r.b = 5), (n = 1) OR (r.b = 0), x) END
END P;
BEGIN
  g := 0 P(1, FALSE, TRUE, 3) WriteLn
END M.
)";
// P(1, F, T, 3): "013 ", 1 > 0: "17 "; P(0, 0 > 1 OR 5 = 5, 1 = 1, 7):
// "117 ", 0 > 0 OR 0 < 5: "17 ".
const char* kBanksOut = "013 17 117 17 \r\n";

TEST(ExecLx1, ShortCircuitValuesInWriteAndCallBanks) {
  ExpectAtLevel1({{"banks", kBanks, kBanksOut}});
}

// A recursive function of BOOLEANs: Even(n) through VAR results, with the
// relation passed down and compared at each step.
const char* kRecursion = R"(MODULE M;
VAR r: BOOLEAN; i: INTEGER;
PROCEDURE Even(n: INTEGER; VAR res: BOOLEAN);
  VAR sub: BOOLEAN;
BEGIN
  IF n = 0 THEN res := TRUE ELSE Even(n - 1, sub) res := sub = FALSE END
END Even;
BEGIN
  FOR i := 0 TO 5 DO Even(i, r) Write(r, r = (i MOD 2 = 0)) END WriteLn
END M.
)";
// Even(0..5): 1 0 1 0 1 0, each equal to i MOD 2 = 0.
const char* kRecursionOut = "110111011101\r\n";

TEST(ExecLx1, BooleanComparisonsThroughRecursion) {
  ExpectAtLevel1({{"recursion", kRecursion, kRecursionOut}});
}

// INC and DEC on the procedure's own INTEGERs, with and without an amount
// (an expression), wrapping at both ends of the word, and through VAR
// parameters of a frame (Bump) and a register procedure (BumpS).
const char* kBump =
    "PROCEDURE Bump(VAR v: INTEGER); BEGIN INC(v) END Bump;\n"
    "PROCEDURE* BumpS(VAR v: INTEGER); BEGIN INC(v, 2) END BumpS;\n";
const char* kIncDecBody = R"(
    a := 5 INC(a) Write(a, " ")
    INC(a, 10) Write(a, " ")
    DEC(a) DEC(a, 5) Write(a, " ")
    k := 3 INC(a, k * 2) Write(a, " ")
    a := 0 DEC(a) Write(a:h, " ")
    INC(a) Write(a, " ")
    Bump(a) BumpS(a) Write(a)
    WriteLn
)";
// 5+1 = 6; +10 = 16; -1-5 = 10; +3*2 = 16; 0-1 = FFFF; +1 wraps to 0;
// Bump: 1, BumpS: 3.
const char* kIncDecOut = "6 16 10 16 FFFF 0 3\r\n";

TEST(ExecLx1, IncAndDecInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("INC and DEC", "a, k: INTEGER;", kBump, kIncDecBody, kIncDecOut));
}

// INC and DEC of elements and fields whose address is computed (the index
// is evaluated once), in module and frame arrays.
const char* kIncElements = R"(MODULE M;
TYPE R = RECORD x, y: INTEGER END;
VAR t: ARRAY 3 OF INTEGER; r: ARRAY 2 OF R; i: INTEGER;
PROCEDURE P;
  VAR u: ARRAY 2 OF INTEGER; j: INTEGER;
BEGIN
  u[1] := 4; u[2] := 9; j := 1;
  INC(u[j + 1], u[j]); DEC(u[j]); Write(u[1], " ", u[2])
END P;
BEGIN
  t[1] := 1; t[2] := 2; t[3] := 3;
  i := 2; INC(t[i]); INC(t[i + 1], t[1]); DEC(t[i - 1], 1);
  Write(t[1], " ", t[2], " ", t[3], " ");
  r[i].y := 7; INC(r[i].y, i); r[1].x := 1; DEC(r[i - 1].x);
  Write(r[2].y, " ", r[1].x, " ");
  P; WriteLn
END M.
)";
// t: 1 2 3; t[2]+1 = 3; t[3]+t[1] = 4; t[1]-1 = 0. r[2].y = 7+2 = 9;
// r[1].x = 1-1 = 0. P: u[2] = 9+4 = 13, u[1] = 4-1 = 3.
const char* kIncElementsOut = "0 3 4 9 0 3 13\r\n";

TEST(ExecLx1, IncAndDecOfElementsAndFields) {
  ExpectAtLevel1({{"elements", kIncElements, kIncElementsOut}});
}

// The shifts with constant and variable counts (a variable count is taken
// modulo 16, as the chip's shift instructions take it), folded when both
// operands are constants; ODD as a value, a condition and an operand of &.
const char* kShiftsBody = R"(
    a := $8001 n := 1
    Write(LSL(a, n):h, " ", ASR(a, n):h, " ", ROR(a, n):h, " ")
    n := 17 Write(LSL(a, n):h, " ")
    Write(LSL(3, 4), " ", ASR($F000, 4):h, " ", ROR($0012, 4):h, " ")
    n := 4 Write(LSL(a, n - 4):h, " ", ROR(a, 0):h, " ", ASR(a, 15):h, " ")
    b := ODD(a) Write(b, ODD(a + 1), ODD(3), ODD(4), " ")
    IF ODD(a) & ~ODD(n) THEN Write("y") ELSE Write("n") END
    n := 0 REPEAT INC(n) UNTIL ODD(n) & (n > 4); Write(n)
    WriteLn
)";
// 8001h: shifted left by 1 0002h, arithmetically right C000h (the sign
// bit stays), rotated right C000h (bit 0 becomes bit 15); a count of 17 is
// 1: 0002h. Constants: 3 * 16 = 48, F000h >> 4 with the sign FF00h,
// 0012h rotated by 4: 2001h. Counts 0: 8001h twice; ASR by 15: FFFFh.
// ODD: 8001h 1, 8002h 0, 3 1, 4 0; a odd and 4 even: y; n from 0 up to
// the first odd number above 4: 5.
const char* kShiftsOut = "0002 C000 C000 0002 48 FF00 2001 8001 8001 FFFF 1010 y5\r\n";

TEST(ExecLx1, ShiftsAndOddInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("shifts", "a, n: INTEGER; b: BOOLEAN;", "", kShiftsBody, kShiftsOut));
}

// ASSERTs that hold cost nothing but their test: the program goes on.
const char* kAssertsHold = R"(MODULE M;
VAR a: INTEGER; b: BOOLEAN;
PROCEDURE* Q(x: INTEGER); BEGIN ASSERT(x < 10); Write(x) END Q;
BEGIN
  a := 5; b := TRUE;
  ASSERT(a = 5); ASSERT(b OR (a > 9)); ASSERT(TRUE); ASSERT(ODD(a)); ASSERT(b & (a # 0));
  Q(a); Write("ok"); WriteLn
END M.
)";

TEST(ExecLx1, AssertionsThatHold) {
  ExpectAtLevel1({{"asserts", kAssertsHold, "5ok\r\n"}});
}

// A failed ASSERT sends "assertion failed at M.mod:line" and stops, as a
// failed run-time check does: c167sim ends with status 5 and the line. So
// does a CASE without ELSE whose value no label names.
TEST(ExecLx1, FailedAssertionStopsNamingItsLine) {
  support::ExpectStops({
      {"main body",
       "MODULE M;\nVAR a: INTEGER;\nBEGIN\n  a := 5; ASSERT(a > 1); Write(a);\n  ASSERT(a > 5); Write(0)\nEND M.\n",
       "5", "assertion failed at M.mod:5"},
      // The third call fails: 1 and 2 are written first.
      {"frame procedure",
       "MODULE M;\nPROCEDURE P(k: INTEGER);\nBEGIN\n  ASSERT(k # 3);\n  Write(k)\nEND P;\n"
       "BEGIN P(1); P(2); P(3); P(4) END M.\n",
       "12", "assertion failed at M.mod:4"},
      {"FALSE", "MODULE M;\nBEGIN\n  Write(7);\n  ASSERT(FALSE)\nEND M.\n", "7", "assertion failed at M.mod:4"},
      // A CASE without ELSE and no label for 4: the report names the CASE's line.
      {"CASE without a label",
       "MODULE M;\nVAR a: INTEGER;\nBEGIN\n  a := 3;\n  CASE a OF 1..3: Write(a) END;\n  a := 4;\n"
       "  CASE a OF\n    1..3: Write(a)\n  | 5: Write(5)\n  END\nEND M.\n",
       "3", "no CASE label for the value at M.mod:7"},
      // p holds, q does not: p & q is FALSE.
      {"conjunction",
       "MODULE M;\nVAR p, q: BOOLEAN;\nBEGIN\n  p := TRUE; q := FALSE;\n  ASSERT(p & q)\nEND M.\n", "",
       "assertion failed at M.mod:5"},
  }, "-lx1");
}

// CASE: single labels, lists and ranges, an empty case, ELSE, a computed
// selector, a CASE nested in an arm, an arm that changes the selector's
// variable (the value was taken before), and ten ranges, which the
// dispatch searches as a tree.
const char* kCaseBody = R"(
    FOR i := 0 TO 12 DO
      CASE i OF
        0: Write("a")
      | 1, 3: Write("b")
      | 5..7, 9: Write("c")
      | 11:
      ELSE Write("-")
      END
    END
    k := 13
    CASE k * 2 OF 26: Write("!") | 0..25: Write("?") END
    CASE k OF 13: CASE k - 13 OF | 0: Write("n") END END
    CASE k OF 13: k := 1 Write(k) | 1: Write("w") END
    Write(" ")
    k := 0
    WHILE k <= 105 DO
      CASE k OF
        0..9: Write(0) | 10..19: Write(1) | 20..29: Write(2) | 30..39: Write(3)
      | 40..49: Write(4) | 50..59: Write(5) | 60..69: Write(6) | 70..79: Write(7)
      | 80..89: Write(8) | 90..99: Write(9)
      ELSE Write("x")
      END
      k := k + 7
    END
    WriteLn
)";
// i = 0 a, 1 b, 2 -, 3 b, 4 -, 5 6 7 c, 8 -, 9 c, 10 -, 11 nothing, 12 -;
// 13 * 2 = 26: !; 13 - 13 = 0: n; the arm of 13 runs, not the one of 1: 1;
// k = 0, 7, ..., 105: its tens digit, 105 none: x.
const char* kCaseOut = "ab-b-ccc-c--!n1 001223445677899x\r\n";

TEST(ExecLx1, CaseInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("CASE", "i, k: INTEGER;", "", kCaseBody, kCaseOut));
}

// Function procedures, frame and register: results in assignments, in
// write statements, as operands, as actual parameters of other functions,
// in conditions; recursion; a BOOLEAN result.
const char* kFunctions = R"(MODULE M;
VAR g, i: INTEGER; b: BOOLEAN;
PROCEDURE Sq(x: INTEGER): INTEGER;
BEGIN
  RETURN x * x
END Sq;
PROCEDURE* Add(a, c: INTEGER): INTEGER;
  RETURN a + c
END Add;
PROCEDURE Fact(n: INTEGER): INTEGER;
  VAR r: INTEGER;
BEGIN
  IF n = 0 THEN r := 1 ELSE r := n * Fact(n - 1) END
RETURN r
END Fact;
PROCEDURE Pos(x: INTEGER): BOOLEAN;
RETURN x > 0
END Pos;
PROCEDURE P(k: INTEGER; VAR v: INTEGER);
  VAR t: INTEGER;
BEGIN
  t := 3;
  v := Add(Sq(k), t) + Sq(t);
  Write(Sq(k) + 1, " ", Add(t, Sq(2)), " ")
END P;
PROCEDURE* Q(k: INTEGER);
  VAR t: INTEGER;
BEGIN
  t := 5;
  Write(Add(k, t), " ", Sq(Add(t, 1)), " ")
END Q;
BEGIN
  g := Sq(7); Write(g, " ");
  Write(Fact(5), " ", Add(Sq(2), Sq(3)), " ");
  b := Pos(g); Write(b, Pos(0), " ");
  IF Pos(g - 49) OR (Sq(3) = 9) THEN Write("y") END;
  P(4, i); Write(i, " ");
  Q(2);
  i := 0; WHILE Sq(i) < 50 DO i := i + 1 END; Write(i);
  WriteLn
END M.
)";
// 7 * 7 = 49; 5! = 120; 4 + 9 = 13; 49 > 0, 0 > 0: 10; 0 > 0 OR 9 = 9: y.
// P(4): 16 + 1 = 17, 3 + 4 = 7, then i := (16 + 3) + 9 = 28; Q(2): 2 + 5 = 7,
// 6 * 6 = 36; the first i with i * i >= 50 is 8.
const char* kFunctionsOut = "49 120 13 10 y17 7 28 7 36 8\r\n";

TEST(ExecLx1, FunctionProcedures) {
  ExpectAtLevel1({{"functions", kFunctions, kFunctionsOut}});
}

// Functions called from the main body, a frame and a register procedure,
// with the caller's own variables as actual parameters, one of them a VAR
// parameter that the function changes, inside a write statement (its bank)
// and nested in another function's parameters.
const char* kFunctionsUsed =
    "PROCEDURE Twice(x: INTEGER): INTEGER; RETURN x + x END Twice;\n"
    "PROCEDURE* Max(a, b: INTEGER): INTEGER;\n"
    "  VAR m: INTEGER; BEGIN IF a > b THEN m := a ELSE m := b END RETURN m END Max;\n"
    "PROCEDURE Even(n: INTEGER): BOOLEAN; RETURN n MOD 2 = 0 END Even;\n"
    "PROCEDURE Sum(VAR v: INTEGER; k: INTEGER): INTEGER; BEGIN v := v + k RETURN v END Sum;\n";
const char* kFunctionsBody = R"(
    a := 3 c := 10
    Write(Twice(a), " ", Max(a, c), " ", Max(Twice(c), Twice(a)), " ")
    b := Even(a) Write(b, Even(c), " ")
    c := Twice(Max(a, 4)) + 1 Write(c, " ")
    Write(Sum(a, 2), " ", a, " ")
    IF Even(c) OR Even(Twice(c)) THEN Write("e") END
    a := 0 WHILE ~Even(Max(a, 3)) DO a := a + 1 END Write(a)
    WriteLn
)";
// 3 + 3 = 6, max 10, max(20, 6) = 20; 3 odd, 10 even: 01; 2 * max(3, 4) + 1
// = 9; a becomes 3 + 2 = 5, written twice; 9 odd but 18 even: e; max(a, 3)
// is odd for a = 0 to 3 and even for 4.
const char* kFunctionsUsedOut = "6 10 20 01 9 5 5 e4\r\n";

TEST(ExecLx1, FunctionsInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("functions", "a, c: INTEGER; b: BOOLEAN;", kFunctionsUsed,
                                     kFunctionsBody, kFunctionsUsedOut));
}

// Recursive calls in both operands of "+", function results as the actual
// parameters of frame and register procedures, a result as a function's
// parameter.
const char* kFib = R"(MODULE M;
VAR r: INTEGER;
PROCEDURE Fib(n: INTEGER): INTEGER;
  VAR f: INTEGER;
BEGIN
  IF n < 2 THEN f := n ELSE f := Fib(n - 1) + Fib(n - 2) END
RETURN f
END Fib;
PROCEDURE Show(a, b: INTEGER); BEGIN Write(a, "/", b, " ") END Show;
PROCEDURE* ShowS(a, b: INTEGER); BEGIN Write(a, "-", b, " ") END ShowS;
BEGIN
  Write(Fib(10), " ");
  Show(Fib(5), Fib(6));
  ShowS(Fib(7), Fib(3) + Fib(4));
  r := Fib(Fib(5)); Write(r);
  WriteLn
END M.
)";
// Fibonacci 0 1 1 2 3 5 8 13 21 34 55: F10 = 55; 5/8; 13-(2 + 3); F(F5) = F5 = 5.
const char* kFibOut = "55 5/8 13-5 5\r\n";

TEST(ExecLx1, RecursiveFunctionsAsParameters) {
  ExpectAtLevel1({{"Fibonacci", kFib, kFibOut}});
}

// Function calls in a FOR header: the header keeps its own comparison's
// registers, but a call's parameters (BOOLEAN values compared there, a
// nested call, a register variable passed to a VAR formal) must not.
const char* kForHeader = R"(MODULE M;
PROCEDURE F(a: INTEGER; p, q: BOOLEAN; VAR v: INTEGER): INTEGER;
  VAR r: INTEGER;
BEGIN
  r := a; IF p THEN r := r + v END; IF q THEN r := r + 10 END
RETURN r
END F;
PROCEDURE* S;
  VAR b: BOOLEAN; i, k, n, c, d, e, m: INTEGER;
BEGIN
  b := TRUE; k := 2; n := 0; c := 1; d := 2; e := 3; m := 4;
  FOR i := 1 TO F(1, (b # (0 > k)) = (k > 1), ((c < d) = (d < e)) # (e > m), m) DO n := n + i END; Write(n, " ");
  FOR i := F(0, k = 2, c > d, k) TO F(F(1, FALSE, d < c, m), b, (m > 3) = (c < 2), m) DO n := n + 1 END; Write(n)
END S;
BEGIN S; WriteLn
END M.
)";
// (TRUE # FALSE) = TRUE and (TRUE = TRUE) # FALSE: F = 1 + 4 + 10 = 15,
// n = 1 + ... + 15 = 120; from F(0, TRUE, FALSE) = 2 to F(F(1, FALSE,
// FALSE) = 1, TRUE, TRUE = TRUE) = 15: 14 more passes, 134. (The register
// variable m, R8, is passed to a VAR formal after five comparisons.)
TEST(ExecLx1, FunctionCallsInForHeaders) {
  ExpectAtLevel1({{"FOR header", kForHeader, "120 134\r\n"}});
}

// The messages of function procedures: first message and its line.
TEST(ExecLx1, FunctionMessages) {
  struct Case {
    std::string name, source, message;
    int line;
  };
  const std::vector<Case> cases = {
      {"no RETURN", "MODULE M;\nPROCEDURE F(): INTEGER;\nBEGIN\nEND F;\nEND M.\n", "RETURN?", 4},
      {"RETURN of the wrong type", "MODULE M;\nPROCEDURE F(): INTEGER;\nRETURN TRUE\nEND F;\nEND M.\n",
       "bad type!", 4},
      {"RETURN in a proper procedure", "MODULE M;\nPROCEDURE P;\nBEGIN\n  RETURN 1\nEND P;\nEND M.\n",
       "RETURN?", 5},
      {"function as a statement",
       "MODULE M;\nPROCEDURE F(): INTEGER;\nRETURN 1\nEND F;\nBEGIN\n  F()\nEND M.\n", "statement?!", 6},
      {"STRING result", "MODULE M;\nPROCEDURE F(): STRING;\nRETURN 1\nEND F;\nEND M.\n", "bad type!", 3},
      {"INTEGER result to a BOOLEAN",
       "MODULE M;\nVAR b: BOOLEAN;\nPROCEDURE F(x: INTEGER): INTEGER;\nRETURN x\nEND F;\nBEGIN\n  b := F(1)\nEND M.\n",
       "incompatible assignement", 8},
      {"call in an interrupt procedure",
       "MODULE M;\nVAR t: INTEGER;\nPROCEDURE F(x: INTEGER): INTEGER;\nRETURN x\nEND F;\n"
       "PROCEDURE ISR [32];\nBEGIN\n  t := F(1)\nEND ISR;\nEND M.\n",
       "No procedure-call in interrupt!", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Run r = harness::CompileModule(c.source, Text{"-lx1"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(LogOf(r).empty());
    EXPECT_EQ(LogOf(r)[0], LogLine(c.line, c.message));
  }
  // Without -lx1 a result type is no part of a heading.
  harness::Run r = harness::CompileModule(cases[0].source, Text{});
  ASSERT_FALSE(LogOf(r).empty());
  EXPECT_EQ(LogOf(r)[0], LogLine(2, ";???"));
}

// SET: constructors with constant and computed elements and ranges (an
// empty range too), the four operators and the complement, IN, INCL and
// EXCL on variables and on elements, equality, constant sets, SFRs.
const char* kSets = R"(MODULE M;
SFR T3CON;
CONST Low = {0..3}; Odd = {1, 3, 5, 7};
VAR s, t: SET; i, k: INTEGER; b: BOOLEAN; a: ARRAY 2 OF SET;
BEGIN
  s := {1, 3..5}; Write(s:h, " ");
  t := s + Low; Write(t:h, " ");
  Write((s * Odd):h, " ", (s - Odd):h, " ", (s / Low):h, " ", (-s):h, " ");
  i := 2; k := 6;
  t := {i, k}; Write(t:h, " ");
  t := {i..k}; Write(t:h, " ", {k..i}:h, " ", {i..9}:h, " ", {0..k}:h, " ");
  b := 3 IN s; Write(b, 2 IN s, i IN t, 9 IN t, " ");
  IF (4 IN s) & ~(0 IN s) THEN Write("y") END;
  INCL(s, 0); EXCL(s, 4); INCL(s, k); Write(s:h, " ");
  a[1] := {}; a[2] := {15}; INCL(a[i - 1], 8); EXCL(a[i], 15); Write(a[1]:h, a[2]:h, " ");
  IF s = {0, 1, 3, 5, 6} THEN Write("=") END;
  IF s # t THEN Write("#") END;
  Write(Odd:h, " ", 3 IN Odd, " ");
  T3CON := {6, 7}; s := T3CON; Write(s:h, " ", 6 IN T3CON, 8 IN T3CON);
  WriteLn
END M.
)";
// {1,3,4,5} = 3Ah; with {0..3}: 3Fh; and {1,3,5,7} (AAh): 2Ah; without it:
// 10h; xor 0Fh: 35h; complement FFC5h. {2,6} = 44h; {2..6} = 7Ch; {6..2}
// empty; {2..9} = 3FCh; {0..6} = 7Fh. 3 in s, 2 not, 2 in t, 9 not: 1010;
// 4 in s, 0 not: y. s + {0} - {4} + {6} = 6Bh. a[1] = {8} = 0100h, a[2]
// empty. 6Bh = {0,1,3,5,6}: =; t = 7Ch differs: #. Odd = AAh, 3 in it.
// T3CON = C0h: 6 in, 8 not.
const char* kSetsOut =
    "003A 003F 002A 0010 0035 FFC5 0044 007C 0000 03FC 007F 1010 y006B 01000000 =#00AA 1 00C0 10\r\n";

TEST(ExecLx1, Sets) {
  ExpectAtLevel1({{"sets", kSets, kSetsOut}});
}

// SETs as locals and parameters' neighbours in every kind of procedure
// (registers of a register procedure), elements computed from a variable.
const char* kSetsBody = R"(
    s := {1, 3..5} i := 2
    t := s + {i} Write(t:h, " ")
    INCL(s, 0) EXCL(s, i + 1) Write(s:h, " ")
    t := {i..i + 3} - s Write(t:h, " ")
    Write(i IN s, 5 IN s, (i + 2) IN t, " ")
    IF s * t = {} THEN Write("e") END
    WriteLn
)";
// 3Ah + {2} = 3Eh; + {0} - {3}: 33h; {2..5} (3Ch) - 33h = 0Ch; 2 not in
// 33h, 5 in, 4 not in 0Ch: 010; 33h and 0Ch share no bit: e.
const char* kSetsBodyOut = "003E 0033 000C 010 e\r\n";

TEST(ExecLx1, SetsInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("sets", "s, t: SET; i: INTEGER;", "", kSetsBody, kSetsBodyOut));
}

// CHAR: literals as one-character strings and as hex digits with X,
// constants, ORD and CHR (a computed code keeps its low byte), the six
// relations, Write of a CHAR (the character; ":h" its code), elements.
const char* kChars = R"(MODULE M;
CONST A = "A"; Lf = 0AX; Last = 0FFX;
VAR c, d: CHAR; i: INTEGER; b: BOOLEAN; t: ARRAY 3 OF CHAR;
BEGIN
  c := A; d := "z"; Write(c, d, " ");
  Write(ORD(c), " ", ORD(Last), " ", ORD("0"), " ");
  i := 98; c := CHR(i); Write(c, CHR(i + 1), " ");
  i := 321; c := CHR(i); Write(ORD(c), " ");
  b := c < d; Write(b, c = "A", d >= "z", "a" > "b", c # 41X, " ");
  Write(c:h, " ");
  i := 2; t[1] := "x"; t[2] := 79X; t[i + 1] := "z"; Write(t[1], t[i], t[3]);
  Write(Lf)
END M.
)";
// "A" and "z"; codes 65, 255, 48; CHR(98) b, CHR(99) c; 321 = 141h keeps
// 41h = 65; "A" < "z", = "A", "z" >= "z", "a" > "b" no, "A" # 41X no:
// 11100; 41h in hex; x, 79h = y, z; 0AX the line feed.
const char* kCharsOut = "Az 65 255 48 bc 65 11100 0041 xyz\n";

TEST(ExecLx1, Chars) {
  ExpectAtLevel1({{"chars", kChars, kCharsOut}});
}

// CHARs as locals in every kind of procedure: a loop over letters, CASE
// with CHAR labels and ranges, a code moved and turned back into a CHAR.
const char* kCharsBody = R"(
    c := "a" i := 0
    WHILE c <= "e" DO Write(c) c := CHR(ORD(c) + 1) INC(i) END
    Write(" ", i, " ")
    d := c
    CASE d OF "a".."e": Write("low") | "f": Write("f") | 30X, "+": Write("p") ELSE Write("?") END
    c := CHR(ORD(c) - 32)
    CASE c OF "A".."Z": Write(c) ELSE Write("-") END
    CASE CHR(i + 43) OF "+", "-": Write("s") | "0".."9": Write("d") END
    WriteLn
)";
// a to e (5 letters), then c = f: the arm "f"; f - 32 = F, a capital;
// CHR(5 + 43) = "0", a digit.
const char* kCharsBodyOut = "abcde 5 fFd\r\n";

TEST(ExecLx1, CharsInEveryKindOfProcedure) {
  ExpectAtLevel1(InMainFrameAndSmall("chars", "c, d: CHAR; i: INTEGER;", "", kCharsBody, kCharsBodyOut));
}

// CHAR parameters and results: frame and register functions, calls nested
// in calls and in write statements, recursion, VAR CHAR parameters.
const char* kCharFunctions = R"(MODULE M;
VAR s, u: CHAR; n: INTEGER;
PROCEDURE Up(c: CHAR): CHAR;
  VAR r: CHAR;
BEGIN
  IF (c >= "a") & (c <= "z") THEN r := CHR(ORD(c) - 32) ELSE r := c END
RETURN r
END Up;
PROCEDURE* Digit(k: INTEGER): CHAR;
RETURN CHR(ORD("0") + k MOD 10)
END Digit;
PROCEDURE Swap(VAR a, b: CHAR);
  VAR t: CHAR;
BEGIN
  t := a; a := b; b := t
END Swap;
PROCEDURE Nth(c: CHAR; k: INTEGER): CHAR;
  VAR r: CHAR;
BEGIN
  r := c;
  IF k > 0 THEN r := Nth(CHR(ORD(c) + 1), k - 1) END
RETURN r
END Nth;
BEGIN
  Write(Up("q"), Up("Q"), Up("7"), " ");
  n := 1234; Write(Digit(n), Digit(n DIV 10), Up(Digit(7)), " ");
  s := "m"; Write(Nth(s, 3), Up(Nth("a", 2)), " ");
  s := "x"; u := "y"; Swap(s, u); Write(s, u, " ");
  Read(s); Write(s, ORD(s), Up(s));
  WriteLn
END M.
)";
// Q Q 7; 1234 MOD 10 = 4, 123 MOD 10 = 3, 7; m moved 3 = p, a moved 2 = c
// made C; swapped: y x; the byte read, "h" (104), made H.
const char* kCharFunctionsOut = "QQ7 437 pC yx h104H\r\n";

TEST(ExecLx1, CharFunctionsAndParameters) {
  support::Program p{"CHAR functions", kCharFunctions, kCharFunctionsOut};
  p.input = "h";
  ExpectAtLevel1({p});
}

// ARRAY n OF CHAR, a byte per character: string constants assigned (padded
// with 0X), elements read, written and read into, whole arrays copied, in
// records; comparisons with string constants and between arrays of
// different lengths (a shorter array reads as ending in 0X).
const char* kCharArrays = R"(MODULE M;
TYPE Name = ARRAY 5 OF CHAR;
VAR a, b: Name; c: ARRAY 3 OF CHAR; i: INTEGER; ch: CHAR; r: RECORD n: Name; k: INTEGER END;
PROCEDURE P;
  VAR x: Name; j: INTEGER;
BEGIN
  x := "abc"; j := 1;
  WHILE (j <= 5) & (x[j] # 0X) DO Write(x[j]); INC(j) END;
  x[2] := "Z"; Write(x[1], x[2], x[3], ORD(x[4]), " ");
  Write(x = "aZc", x < "ab", x > "aZ", x # a, " ")
END P;
BEGIN
  a := "hello"; i := 1;
  WHILE i <= 5 DO Write(a[i]); i := i + 1 END;
  Write(" ");
  b := a; b[1] := "j"; Write(b[1], b[2], a[1], " ");
  c := "x"; Write(ORD(c[1]), ORD(c[2]), ORD(c[3]), " ");
  Write(a = "hello", a = "hell", a < "help", b > a, a = b, " ");
  c := "hel"; Write(c = a, c < a, a > c, " ");
  i := 2; ch := a[i]; Write(ch); a[i + 1] := ch; Write(a[3], " ");
  r.n := "qrs"; r.k := 7; Write(r.n[2], r.k, " ");
  a := ""; Write(a = "", ORD(a[1]), " ");
  Read(c[2]); Read(b[i + 3]); Write(c[1], c[2], c[3], b[4], b[5], " ");
  P;
  WriteLn
END M.
)";
// hello; b = jello: j e h; "x" padded: 120 0 0; hello = hello, # hell
// (o against 0X), < help (l < p), jello > hello, # : 10110; hel against
// hello: l against 0X, so less: 011; a[2] = e written to a[3]: ee; r.n[2]
// = r, 7; the empty string: 1, 0. Read "k" into c[2] (hkl) and "!" into
// b[5] (jello becomes jell!). In P: abc, then aZc and 0; aZc = aZc, Z (90)
// < b, c against the 0X that ends "aZ", x # the empty a: 1111.
const char* kCharArraysOut = "hello jeh 12000 10110 011 ee r7 10 hkll! abcaZc0 1111 \r\n";

// ORD of a procedure's own VAR CHAR parameter is a value that may be
// passed on (a VAR parameter itself may not); in frame and register
// procedures, to frame and register callees.
const char* kOrdPassed = R"(MODULE M;
VAR c: CHAR;
PROCEDURE Twice(n: INTEGER): INTEGER; RETURN n + n END Twice;
PROCEDURE* Show(n: INTEGER); BEGIN Write(n, " ") END Show;
PROCEDURE P(VAR d: CHAR); BEGIN Show(ORD(d)); Write(Twice(ORD(d) + 1), " ") END P;
PROCEDURE* Q(VAR d: CHAR); BEGIN Show(ORD(d)); Write(Twice(ORD(d))) END Q;
BEGIN
  c := "A"; P(c); Q(c); WriteLn
END M.
)";
// "A" is 65: 65, 2 * 66 = 132; 65, 2 * 65 = 130.
TEST(ExecLx1, OrdOfAVarParameterPassedOn) {
  ExpectAtLevel1({{"ORD passed on", kOrdPassed, "65 132 65 130\r\n"}});
}

TEST(ExecLx1, CharArrays) {
  support::Program p{"character arrays", kCharArrays, kCharArraysOut};
  p.input = "k!";
  ExpectAtLevel1({p});
}

// Byte elements while every register up to R7 holds a partial sum (the
// byte goes through a register saved on the stack), a register
// procedure's CHAR parameter stored into an element, a frame procedure's
// array; and with the run-time checks.
const char* kCharPressure = R"(MODULE M;
VAR s: ARRAY 8 OF CHAR; i: INTEGER;
PROCEDURE* R(k: CHAR);
  VAR j: INTEGER;
BEGIN
  j := 8; s[j] := k
END R;
PROCEDURE F;
  VAR t: ARRAY 3 OF CHAR; n: INTEGER;
BEGIN
  t := "ab"; n := 1;
  Write((ORD(t[n]) + (ORD(t[n + 1]) * (ORD(t[n]) + (ORD(t[n + 1]) * (ORD(t[n]) + (ORD(t[n + 1]) * (ORD(t[n]) + ORD(t[n + 1])))))))) MOD 1000, " ")
END F;
BEGIN
  s := "1234567"; i := 1;
  Write(ORD(s[i]) + (ORD(s[i + 1]) + (ORD(s[i + 2]) + (ORD(s[i + 3]) + (ORD(s[i + 4]) + (ORD(s[i + 5]) + (ORD(s[i + 6]) + (ORD(s[i]) + ORD(s[i + 1])))))))), " ");
  R("z"); Write(s[8], " ");
  F; WriteLn
END M.
)";
// 49 + 50 + ... + 55 + 49 + 50 = 463; s[8] = z; in F (a = 97, b = 98, the
// products wrapping at 65536): a + b = 195, a + b * 195 = 19207,
// b * 19207 = 1882286 = 28 * 65536 + 47278, plus a: 47375;
// b * 47375 = 4642750 = 70 * 65536 + 55230, plus a: 55327, MOD 1000: 327.
const char* kCharPressureOut = "463 z 327 \r\n";

TEST(ExecLx1, CharArraysUnderRegisterPressure) {
  std::vector<Program> programs = {{"byte elements", kCharPressure, kCharPressureOut}};
  Program checked = programs[0];
  checked.name += " with -ck1";
  checked.compileOptions = {"-lx1", "-ck1"};
  ExpectAtLevel1(programs);
  support::ExpectAll({checked});
}


// An element of a character array as a function's result, from a frame
// and a register function, and stored into a register variable.
const char* kCharElementResults = R"(MODULE M;
VAR s: ARRAY 3 OF CHAR; i: INTEGER; ch: CHAR;
PROCEDURE* First(): CHAR;
RETURN s[1]
END First;
PROCEDURE At(k: INTEGER): CHAR;
RETURN s[k]
END At;
PROCEDURE* Copy(k: INTEGER);
  VAR c: CHAR;
BEGIN
  c := s[k]; Write(c)
END Copy;
PROCEDURE* Put(VAR c: CHAR);
BEGIN
  s[1] := c
END Put;
BEGIN
  s := "pqr"; i := 3;
  Write(First(), At(2), At(i)); Copy(i - 1);
  ch := "z"; Put(ch); Write(s[1]); WriteLn
END M.
)";

// ... and a register procedure's VAR CHAR parameter stored into an element.
TEST(ExecLx1, CharElementResults) {
  ExpectAtLevel1({{"element results", kCharElementResults, "pqrqz\r\n"}});
}

// VAR parameters of array and record types: filled by a register
// procedure, summed by a frame function, a record's fields and its array
// field changed and passed on, a character array changed in place; from
// the main body (module variables) and from a frame procedure (its
// locals); and with the run-time checks.
const char* kStructParams = R"(MODULE M;
TYPE Vec = ARRAY 4 OF INTEGER; Pt = RECORD x, y: INTEGER; v: Vec END; Name = ARRAY 5 OF CHAR;
VAR g: Vec; p: Pt; n: Name;
PROCEDURE Sum(VAR a: Vec): INTEGER;
  VAR k, s: INTEGER;
BEGIN
  s := 0; FOR k := 1 TO 4 DO s := s + a[k] END
RETURN s
END Sum;
PROCEDURE* Fill(VAR a: Vec; x: INTEGER);
  VAR k: INTEGER;
BEGIN
  k := 1; WHILE k <= 4 DO a[k] := x * k; k := k + 1 END; Write(a[2], " ")
END Fill;
PROCEDURE Move(VAR q: Pt; dx: INTEGER);
BEGIN
  q.x := q.x + dx; q.v[1] := Sum(q.v); Write(q.x, q.y, " ")
END Move;
PROCEDURE* Up(VAR s: Name);
  VAR k: INTEGER;
BEGIN
  k := 1; WHILE (k <= 5) & (s[k] # 0X) DO s[k] := CHR(ORD(s[k]) - 32); k := k + 1 END
END Up;
PROCEDURE Local;
  VAR w: Vec; q: Pt;
BEGIN
  Fill(w, 3); Write(Sum(w), " "); q.x := 1; q.y := 2; Fill(q.v, 1); Move(q, 5); Write(q.v[1], " ")
END Local;
BEGIN
  Fill(g, 2); Write(Sum(g), " ");
  p.x := 10; p.y := 20; p.v := g; Move(p, 1); Write(p.x, p.v[1], " ");
  n := "abc"; Up(n); Write(n[1], n[2], n[3], " ");
  Local; WriteLn
END M.
)";
// g = 2 4 6 8: a[2] = 4, sum 20; p moved by 1: x 11, y 20, v[1] = 20 (the
// sum of g's copy); abc made capitals; in Local: w = 3 6 9 12 (a[2] = 6,
// sum 30), q.v = 1 2 3 4 (a[2] = 2), q moved by 5: 6 2, v[1] = 10.
const char* kStructParamsOut = "4 20 1120 1120 ABC 6 30 2 62 10 \r\n";

TEST(ExecLx1, StructuredVarParameters) {
  std::vector<Program> programs = {{"structured VAR parameters", kStructParams, kStructParamsOut}};
  Program checked = programs[0];
  checked.name += " with -ck1";
  checked.compileOptions = {"-lx1", "-ck1", "-rs$40000", "-re$4FFFE"};
  ExpectAtLevel1(programs);
  support::ExpectAll({checked});
}

// A computed index outside a VAR parameter's array stops with -ck1, at
// every level and with mapped RAM.
TEST(ExecLx1, StructuredVarParameterIndexChecked) {
  const std::string source =
      "MODULE M;\nTYPE Vec = ARRAY 3 OF INTEGER;\nVAR g: Vec; i: INTEGER;\n"
      "PROCEDURE Set(VAR a: Vec; k: INTEGER);\nBEGIN\n  a[k] := 1; Write(k)\nEND Set;\n"
      "BEGIN\n  i := 3; Set(g, i); Set(g, i + 1)\nEND M.\n";
  const std::string failed = "index out of range at M.mod:6";
  const std::string expected = "3" + failed + "\r\nc167sim: run-time check failed: " + failed + "\n";
  for (const Text& map : {Text{}, Text{"-rs$40000", "-re$4FFFE"}}) {
    for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
      SCOPED_TRACE(std::string(level) + (map.empty() ? "" : " mapped RAM"));
      Text options = map;
      for (const char* o : {"-lx1", "-ck1", level}) options.push_back(o);
      harness::Run r = harness::CompileModule(source, options);
      ASSERT_FALSE(r.log.has_value()) << *r.log;
      harness::SimRun sim = harness::Simulate(r, "M.asm", {"--max", "3000000"});
      EXPECT_EQ(sim.status, 5);
      EXPECT_EQ(sim.output, expected);
    }
  }
}

// Open array VAR parameters: LEN, elements read and written, arrays of
// different lengths, an element of an array of arrays, a character array,
// passed on from a frame and from a register procedure, called from the
// main body and from a frame procedure's local array.
const char* kOpenArrays = R"(MODULE M;
TYPE Row = ARRAY 3 OF INTEGER;
VAR a: ARRAY 4 OF INTEGER; b: Row; s: ARRAY 6 OF CHAR; m: ARRAY 2 OF Row; i: INTEGER;
PROCEDURE Sum(VAR v: ARRAY OF INTEGER): INTEGER;
  VAR k, t: INTEGER;
BEGIN
  t := 0; k := 1; WHILE k <= LEN(v) DO t := t + v[k]; INC(k) END
RETURN t
END Sum;
PROCEDURE* Fill(VAR v: ARRAY OF INTEGER; x: INTEGER);
  VAR k: INTEGER;
BEGIN
  k := LEN(v); WHILE k > 0 DO v[k] := x + k; DEC(k) END; Write(LEN(v), v[1], " ")
END Fill;
PROCEDURE Count(VAR c: ARRAY OF CHAR; ch: CHAR): INTEGER;
  VAR k, n: INTEGER;
BEGIN
  n := 0; FOR k := 1 TO LEN(c) DO IF c[k] = ch THEN INC(n) END END
RETURN n
END Count;
PROCEDURE Pass(VAR v: ARRAY OF INTEGER): INTEGER;
BEGIN Write(v[LEN(v)], " ")
RETURN Sum(v) + LEN(v)
END Pass;
PROCEDURE* PassS(VAR v: ARRAY OF INTEGER);
BEGIN Write(Sum(v), LEN(v), " ")
END PassS;
PROCEDURE Local;
  VAR w: ARRAY 2 OF INTEGER;
BEGIN Fill(w, 7); Write(Pass(w), " ")
END Local;
BEGIN
  Fill(a, 10); Write(Sum(a), " ");
  Fill(b, 0); Write(Sum(b), " ");
  s := "banana"; Write(Count(s, "a"), Count(s, "n"), " ");
  Fill(m[2], 1); Write(Sum(m[2]), " ", Pass(a), " ");
  PassS(b); Local; WriteLn
END M.
)";
// Fill(a, 10): 11 12 13 14 (LEN 4, first 11), sum 50; Fill(b, 0): 1 2 3,
// sum 6; banana: three a, two n; m[2] = 2 3 4 (LEN 3, first 2), sum 9,
// then Pass(a) writes a[4] = 14 while the write statement runs and gives
// 50 + 4; PassS(b): 6 and 3; in Local w = 8 9 (LEN 2, first 8), Pass
// writes w[2] = 9 and gives 17 + 2.
const char* kOpenArraysOut = "411 50 31 6 32 32 9 14 54 63 28 9 19 \r\n";

TEST(ExecLx1, OpenArrays) {
  std::vector<Program> programs = {{"open arrays", kOpenArrays, kOpenArraysOut}};
  Program checked = programs[0];
  checked.name += " with -ck1";
  checked.compileOptions = {"-lx1", "-ck1"};
  ExpectAtLevel1(programs);
  support::ExpectAll({checked});
}

// With -ck1 an open array's index is checked against the length passed,
// a constant index as a computed one: 3 passes for an array of 3, 4 for an
// array of 4, then 4 fails for the array of 3; a constant 4 likewise.
TEST(ExecLx1, OpenArrayIndexChecked) {
  const std::string head =
      "MODULE M;\nVAR g: ARRAY 3 OF INTEGER; h: ARRAY 4 OF INTEGER; i: INTEGER;\n"
      "PROCEDURE Set(VAR a: ARRAY OF INTEGER; k: INTEGER);\nBEGIN\n  a[k] := 1; Write(k)\nEND Set;\n"
      "PROCEDURE* Four(VAR a: ARRAY OF INTEGER);\nBEGIN\n  a[4] := 2; Write(a[4])\nEND Four;\n";
  struct Case {
    std::string body, expected;
  };
  const std::string f5 = "index out of range at M.mod:5", f9 = "index out of range at M.mod:9";
  const std::vector<Case> cases = {
      {"i := 3; Set(g, i); Set(h, i + 1); Set(g, i + 1)",
       "34" + f5 + "\r\nc167sim: run-time check failed: " + f5 + "\n"},
      {"Four(h); Four(g)", "2" + f9 + "\r\nc167sim: run-time check failed: " + f9 + "\n"},
  };
  for (const Case& c : cases) {
    const std::string source = head + "BEGIN\n  " + c.body + "\nEND M.\n";
    for (const Text& map : {Text{}, Text{"-rs$40000", "-re$4FFFE"}}) {
      for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
        SCOPED_TRACE(c.body + " " + level + (map.empty() ? "" : " mapped RAM"));
        Text options = map;
        for (const char* o : {"-lx1", "-ck1", level}) options.push_back(o);
        harness::Run r = harness::CompileModule(source, options);
        ASSERT_FALSE(r.log.has_value()) << *r.log;
        harness::SimRun sim = harness::Simulate(r, "M.asm", {"--max", "3000000"});
        EXPECT_EQ(sim.status, 5);
        EXPECT_EQ(sim.output, c.expected);
      }
    }
  }
}

// The messages of structured and open array parameters at -lx1.
TEST(ExecLx1, StructuredParameterMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PROCEDURE P(v: Row); END P;", "no struct params"},
      {"PROCEDURE P(v: ARRAY OF INTEGER); END P;", "ident?"},
      {"PROCEDURE P(VAR v: ARRAY OF INTEGER); BEGIN v := v END P;", "incompatible assignement"},
      {"PROCEDURE P(VAR v: ARRAY OF INTEGER); BEGIN i := LEN(i) END P;", "bad type!"},
      {"PROCEDURE P(VAR v: ARRAY OF INTEGER); BEGIN P(i) END P;", "bad parameter type"},
      {"PROCEDURE P(VAR v: ARRAY OF INTEGER); BEGIN P(f) END P;", "bad parameter type"},
      {"PROCEDURE P(VAR v: Row); BEGIN P(q) END P;", "bad parameter type"},
  };
  for (const auto& [decl, message] : cases) {
    SCOPED_TRACE(decl);
    const std::string source =
        "MODULE M;\nTYPE Row = ARRAY 2 OF INTEGER;\nVAR i: INTEGER; f: ARRAY 2 OF BOOLEAN; q: ARRAY 2 OF INTEGER;\n" +
        decl + "\nEND M.\n";
    harness::Run r = harness::CompileModule(source, Text{"-lx1"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(LogOf(r).empty());
    EXPECT_EQ(LogOf(r)[0], LogLine(4, message));
  }
  // Without -lx1 a VAR parameter of a structured type is refused as before.
  harness::Run r = harness::CompileModule(
      "MODULE M;\nTYPE Row = ARRAY 2 OF INTEGER;\nPROCEDURE P(VAR v: Row); END P;\nEND M.\n", Text{});
  ASSERT_FALSE(LogOf(r).empty());
  EXPECT_EQ(LogOf(r)[0], LogLine(3, "no struct params"));
}

// The messages of CHAR at -lx1; without it CHAR is an unknown name.
TEST(ExecLx1, CharMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"c := i", "incompatible assignement"},
      {"i := c", "incompatible assignement"},
      {"c := c + d", "bad type!"},
      {"c := CHR(256)", "value out of range"},
      {"c := 100X", "value out of range"},
      {"i := 12AB", "illegal number"},
      {"i := ORD(i)", "bad type!"},
      {"c := CHR(c)", "bad type!"},
      {"b := c = 65", "bad type!"},
      {"c := ~c", "bad type!"},
      {"INC(c)", "bad type!"},
      {"CASE c OF 1: END", "bad type!"},
      {"CASE i OF \"a\": END", "bad type!"},
      {"CASE c OF \"b\"..\"a\": END", "empty range"},
      {"CASE c OF \"a\", 61X: END", "case label twice"},
      {"t := \"abcd\"", "string too long!"},
      {"t := 5", "incompatible assignement"},
      {"t := c", "incompatible assignement"},
      {"t[1] := 65", "incompatible assignement"},
      {"b := t < 5", "bad type!"},
      {"Swap(t[1], c)", "bad parameter type"},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    const std::string source =
        "MODULE M;\nVAR c, d: CHAR; i: INTEGER; b: BOOLEAN; t: ARRAY 3 OF CHAR;\n"
        "PROCEDURE Swap(VAR x, y: CHAR); END Swap;\nBEGIN\n" +
                               statement + " END M.\n";
    harness::Run r = harness::CompileModule(source, Text{"-lx1"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(LogOf(r).empty());
    EXPECT_EQ(LogOf(r)[0], LogLine(5, message));
  }
  harness::Run r = harness::CompileModule("MODULE M;\nVAR c: CHAR;\nEND M.\n", Text{});
  ASSERT_FALSE(LogOf(r).empty());
  EXPECT_EQ(LogOf(r)[0], LogLine(2, "undef: CHAR"));
}

struct MessageCase {
  std::string statement;  // line 4 of the module, with its END
  std::string level1;     // the message at -lx1 ("" none)
  std::string dialect;    // the message without -lx1
};

// At -lx1 the order relations on BOOLEANs, & and OR on INTEGERs and a
// relation that Oberon-07's precedence makes `a > (0 & c) > 0` are refused;
// without -lx1 every line keeps the dialect's message.
TEST(ExecLx1, MessagesAtLevel1AndWithout) {
  const std::vector<MessageCase> cases = {
      {"b := a > 3", "", "incompatible assignement"},
      {"b := p = q", "", "bad type!"},
      {"IF p & q THEN b := TRUE END", "", "( ?"},
      {"b := p < q", "bad type!", "bad type!"},
      {"b := 1 & p", "bad type!", "( ?"},
      {"b := p OR 2", "bad type!", "( ?"},
      {"b := a > 0 & c > 0", "bad type!", "( ?"},
      // The standard procedures of level 1: unknown names without it.
      {"INC(a); DEC(a, c + 1); a := LSL(a, 3) + ASR(a, c) + ROR(1, 2); b := ODD(a); ASSERT(b)", "",
       "undef: INC"},
      {"INC(b)", "bad type!", "undef: INC"},
      {"INC(a, p)", "bad type!", "undef: INC"},
      {"INC(TRUE)", "illegal assignment?", "undef: INC"},
      {"INC(3)", "ident?", "undef: INC"},
      {"a := LSL(a, 16)", "value out of range", "undef: LSL"},
      {"a := LSL(a)", ",?", "undef: LSL"},
      {"b := ODD(p)", "bad type!", "undef: ODD"},
      {"a := ODD(a)", "incompatible assignement", "undef: ODD"},
      {"ODD(a)", "statement?!", "undef: ODD"},
      {"ASSERT(a)", "bad type!", "undef: ASSERT"},
      {"CASE a OF 1: b := TRUE | 2..3, 1: END", "case label twice", "undef: CASE"},
      {"CASE a OF 3..1: END", "empty range", "undef: CASE"},
      {"CASE a OF c: END", "expression not constant", "undef: CASE"},
      {"CASE b OF 1: END", "bad type!", "undef: CASE"},
      {"CASE a OF 1 b := TRUE END", ":?", "undef: CASE"},
      {"RETURN 1", "END?", "undef: RETURN"},
      {"b := 16 IN {1}", "value out of range", "incompatible assignement"},
      {"b := p IN {1}", "bad type!", "undef: IN"},
      {"a := {1}", "incompatible assignement", "ident?"},
      {"INCL(a, 1)", "bad type!", "undef: INCL"},
      {"b := {1} < {2}", "bad type!", "ident?"},
      {"a := a / 2", "bad type!", "statement?"},
  };
  for (const MessageCase& c : cases) {
    const std::string source = "MODULE M;\nVAR a, c: INTEGER; b, p, q: BOOLEAN;\nBEGIN\n" +
                               c.statement + " END M.\n";
    for (bool level1 : {true, false}) {
      SCOPED_TRACE(c.statement + (level1 ? " at -lx1" : " without -lx1"));
      harness::Run r = harness::CompileModule(source, level1 ? Text{"-lx1"} : Text{});
      const std::string& msg = level1 ? c.level1 : c.dialect;
      if (msg.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.log.has_value()) << *r.log;
      } else {
        EXPECT_EQ(r.status, 1);
        ASSERT_FALSE(LogOf(r).empty());
        EXPECT_EQ(LogOf(r)[0], LogLine(4, msg));
      }
    }
  }
}

}  // namespace
