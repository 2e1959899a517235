// Execution tests of language level 1 (-lx1): relations as BOOLEAN values,
// "=" and "#" on BOOLEANs, "&" and OR over any BOOLEAN operands. Each
// program is compiled at -op0 to -op3, with the default RAM and with RAM
// mapped at 40000h, run in c167sim, and must send the bytes worked out by
// hand. Also: the messages of level 1, and that without -lx1 the same
// expressions keep the dialect's messages.
#include <gtest/gtest.h>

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
