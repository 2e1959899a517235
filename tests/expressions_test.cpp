// The expression parser: precedence and the order of the generated code,
// selectors, the messages for malformed factors and selectors, names that
// stand for no value, and a table of broken expressions that must give
// messages and let the compile finish.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace {

using support::HasMessageAfterLineOne;
using support::LogLine;
using support::LogOf;
using support::Text;

// Like harness::CompileModule, but the compiler runs under a time limit, so
// a hang on bad input fails the test instead of stalling it.
harness::Run CompileGuarded(const std::string& source) {
  return harness::CompileGuarded(source, "rukc-expr");
}

// The main body of a module that must compile without messages.
Text CleanBody(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::CleanBody(src, opts, {});
}

// x 0E000h, y 0E002h, z 0E004h, a 0E006h..0E00Bh, r 0E00Ch..0E00Fh.
const char* kDecls =
    "MODULE M; TYPE R = RECORD f, g: INTEGER END; "
    "VAR x, y, z: INTEGER; a: ARRAY 3 OF INTEGER; r: R; ";

std::string Main(const std::string& stmts) {
  return std::string(kDecls) + "BEGIN " + stmts + " END M.\n";
}

// Operands are compiled in source order as the precedence groups them:
// the product first, then the sum into the register of its left operand.
TEST(Expressions, PrecedenceAndOrder) {
  EXPECT_EQ(CleanBody(Main("x := y + z * 4")),
            (Text{"mainstart:", "\tmov\tR1, 0E004h", "\tshl\tR1, #2", "\tmov\tR2, 0E002h",
                  "\tadd\tR2, R1", "\tmov\t0E000h, R2"}));
  EXPECT_EQ(CleanBody(Main("x := (y + z) * 4")),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\tR2, 0E004h", "\tadd\tR1, R2",
                  "\tshl\tR1, #2", "\tmov\t0E000h, R1"}));
  // Bitwise operators bind like addition: left to right.
  EXPECT_EQ(CleanBody(Main("x := y ORB z ANDB 1")),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\tR2, 0E004h", "\tor\tR1, R2",
                  "\tand\tR1, #1", "\tmov\t0E000h, R1"}));
  // Constant sub-expressions fold before anything is loaded.
  EXPECT_EQ(CleanBody(Main("x := y + 2 * 3")),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tadd\tR1, #6", "\tmov\t0E000h, R1"}));
}

// Field and element selectors address the variable's parts.
TEST(Expressions, SelectorsAddressTheParts) {
  EXPECT_EQ(CleanBody(Main("x := r.g; y := a[2]; z := r.f")),
            (Text{"mainstart:", "\tmov\tR1, 0E00Eh", "\tmov\t0E000h, R1", "\tmov\tR1, 0E008h",
                  "\tmov\t0E002h, R1", "\tmov\tR1, 0E00Ch", "\tmov\t0E004h, R1"}));
}

// A leading minus belongs to the whole first term and is always refused;
// the term itself is still compiled.
TEST(Expressions, LeadingMinusAppliesToTheWholeTerm) {
  harness::Run r = harness::CompileModule(Main("x := -y * 2"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, " no negative integers!")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tshl\tR1, #1", "\tmov\t0E000h, R1"}));
}

// An undeclared name is reported and compiled as the stand-in INTEGER
// variable of value 0 (the word before the variables).
TEST(Expressions, UndeclaredNameIsReportedAndCompiledOn) {
  harness::Run r = harness::CompileModule(Main("x := q"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "undef: q")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0DFFEh", "\tmov\t0E000h, R1"}));
}

// A factor that starts with an operator is reported and skipped up to the
// next symbol that can start a factor, which is then compiled.
TEST(Expressions, FactorStartingWithOperatorIsSkipped) {
  harness::Run r = harness::CompileModule(Main("x := * 3"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "ident?")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #3", "\tmov\t0E000h, R1"}));
}

// A missing factor consumes nothing and stands for the stand-in variable.
TEST(Expressions, MissingFactor) {
  harness::Run r = harness::CompileModule(Main("x := ; y := 1"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "factor?")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0DFFEh", "\tmov\t0E000h, R1", "\tmov\tR1, #1",
                  "\tmov\t0E002h, R1"}));
}

struct MsgCase {
  const char* stmt;
  const char* msg;
};

void PrintTo(const MsgCase& c, std::ostream* os) {
  *os << support::Quoted(c.stmt) << " -> " << support::Quoted(c.msg);
}

class ExpressionsMessage : public ::testing::TestWithParam<MsgCase> {};

// Each malformed expression is reported on its line and the compile ends
// normally.
TEST_P(ExpressionsMessage, IsReported) {
  const MsgCase& c = GetParam();
  harness::Run r = harness::CompileModule(Main(c.stmt));
  EXPECT_EQ(r.status, 1) << c.stmt;
  Text log = LogOf(r);
  ASSERT_FALSE(log.empty()) << c.stmt;
  EXPECT_EQ(log[0], LogLine(1, c.msg)) << c.stmt;
  EXPECT_EQ(r.console.find("code generated"), std::string::npos) << c.stmt;
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionsMessage,
    ::testing::Values(MsgCase{"x := (3 + 4 ;", ")?"}, MsgCase{"x := y[1]", "not an array"},
                      MsgCase{"x := a[1 ;", "]?"}, MsgCase{"x := y.f", "not a record"},
                      MsgCase{"x := a[1].f", "not a record"}, MsgCase{"x := r.z", "undef"},
                      MsgCase{"x := r.3", "ident?"}, MsgCase{"x := (y + 1 DO", ")?"},
                      MsgCase{"IF x < y < z THEN END", "THEN?"},
                      MsgCase{"IF (x < y) OR x = 1 THEN END", "( ?"},
                      MsgCase{"x := \"ab\"", "incompatible assignement"},
                      MsgCase{"x := = 3", "ident?"}, MsgCase{"x := ] 3", "ident?"}),
    [](const auto& info) { return support::CaseName(info.param.stmt); });

// TRUE and FALSE are reachable from every level.
TEST(Expressions, TrueAndFalseInsideAProcedure) {
  harness::Run r = harness::CompileModule(
      "MODULE M; PROCEDURE P; VAR b: BOOLEAN; BEGIN b := TRUE; b := FALSE END P; "
      "BEGIN END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::Procedure(*r.asm_, "P"),
            (Text{"P:", "\tmov\tR2, #1", "\tmov\t[R0+#0], R2", "\tmov\tR2, #0",
                  "\tmov\t[R0+#0], R2", "\tsub\tCP, #32", "\tret\t\t\t\t; P"}));
}

// A constant whose declaration failed is taken as the INTEGER 0 wherever it
// is used later.
TEST(Expressions, FailedConstantIsIntegerZero) {
  harness::Run r = CompileGuarded(
      "MODULE M; CONST S = \"ab\"; VAR x: INTEGER; \n"
      "BEGIN x := S + 1 \n"
      "END M.\n");
  EXPECT_EQ(r.status, 1) << r.console;
  Text log = LogOf(r);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], LogLine(1, "expression not constant"));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
}

// A procedure name has no value: using it as a factor is reported on its
// line, and the compile goes on.
TEST(Expressions, ProcedureNameAsFactorIsReported) {
  harness::Run r = CompileGuarded(
      "MODULE M; VAR x: INTEGER; PROCEDURE P; END P; \n"
      "BEGIN x := P; \n"
      "x := Write; \n"
      "x := P + 1; \n"
      "x := 2 * Sleep; \n"
      "x := 5 \n"
      "END M.\n");
  EXPECT_EQ(r.status, 1) << r.console;
  Text log = LogOf(r);
  ASSERT_EQ(log.size(), 4u) << r.log.value_or("");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(log[i].rfind(LogLine(2 + i, ""), 0), 0u) << log[i];
  // The last statement is still compiled: a constant load and the store.
  ASSERT_TRUE(r.asm_);
  Text body = harness::MainBody(*r.asm_);
  ASSERT_GE(body.size(), 2u);
  const std::string& load = body[body.size() - 2];
  EXPECT_EQ(load.rfind("\tmov\tR", 0), 0u) << load;
  EXPECT_EQ(load.substr(load.size() - 4), ", #5") << load;
  EXPECT_EQ(body.back().rfind("\tmov\t0E000h, R", 0), 0u) << body.back();
}

// Declarations on line 1 that already draw a message (for S), so the
// broken statements below are judged by the messages after line 1.
const char* kBadHead =
    "MODULE M; CONST S = \"ab\"; TYPE R = RECORD f: INTEGER END; "
    "VAR x, y: INTEGER; b: BOOLEAN; a: ARRAY 3 OF INTEGER; r: R; "
    "PROCEDURE P; END P; \nBEGIN ";

// Broken expressions: each gives at least one message, and the compile
// runs to its end without crashing or hanging.
TEST(Expressions, MalformedExpressionsGiveMessagesAndFinish) {
  const std::vector<std::string> stmts = {
      "x := ",
      "x := ((((",
      "x := )",
      "x := 1 + * 2",
      "x := 1 +",
      "x := ~ ~ ~",
      "x := - - 1",
      "x := 1 2 3",
      "x := y y y",
      "x := P",
      "x := P[1]",
      "x := P.f",
      "x := P + 1",
      "x := Write",
      "x := Write[2] * 3",
      "x := Read.f",
      "x := S[1]",
      "x := S.f",
      "IF P THEN END",
      "IF Write = 1 THEN END",
      "b := ~P",
      "x := a[]",
      "x := a[1",
      "x := r.",
      "x := r.5",
      "x := x.y.z",
      "x := \"abc\"[1]",
      "x := \"abc\" + 1",
      "x := \"abc\" * y",
      "x := TRUE.f",
      "x := TRUE[1]",
      "x := (x < 1) OR",
      "x := (x < 1) &",
      "x := (x < 1) OR (x < 2)",
      "IF (x < 1) OR x THEN END",
      "IF (x < 1) & b THEN END",
      "IF x = ((x < 1) & (x < 2)) THEN END",
      "x := 65535 * 65535 * 65535 * 65535",
      "x := 0 - 65535 - 65535 - 65535",
      "b := x < y",
      "IF b < b THEN END",
      "x := 1 < 2 < 3",
      "x := y[y[y[1]]]",
      "x := a[a[a[1]]].f",
      "FOR x := 1 TO (x < 1) OR (x < 2) DO END",
      "FOR x := (x < 1) & (x < 2) TO 3 DO END",
      "x := P(1)",
      "x[1] := 2",
      "S := 1",
      "TRUE := 1",
  };
  for (const std::string& s : stmts) {
    harness::Run run = CompileGuarded(kBadHead + s + " \nEND M.\n");
    EXPECT_EQ(run.status, 1) << s << "\n" << run.console;
    EXPECT_TRUE(HasMessageAfterLineOne(run)) << s << "\n" << run.log.value_or("");
    EXPECT_TRUE(run.asm_.has_value()) << s;
  }
}

// Odd but not necessarily faulty expressions (names without a value,
// structured operands, folding far beyond 16 bits, deep nesting): the
// compile runs to its end without crashing or hanging.
TEST(Expressions, OddExpressionsFinish) {
  std::string deep = "1";
  for (int k = 0; k < 300; ++k) deep = "(" + deep + ")";
  std::string deepOp = "y";
  for (int k = 0; k < 40; ++k) deepOp = "(y + " + deepOp + ")";
  const std::vector<std::string> stmts = {
      "IF S THEN END",
      "x := S + 1",
      "x := a[1][2]",
      "x := a[r]",
      "a[a] := 1",
      "x := a[b]",
      "x := 256 * 256 * 256 * 256 * 256",
      "x := y * (256 * 256 * 256 * 256)",
      "x := y MOD (256 * 256 * 256 * 256 * 2)",
      "x := 1 DIV 0 MOD 0",
      "x := y DIV (5 - 5)",
      "x := r",
      "r := x",
      "r := r",
      "a := a",
      "x := a",
      "WHILE x DO END",
      "x := " + deep,
      "x := " + deepOp,
      "P := 1",
      "R := 1",
      "x := R",
      "x := INTEGER + 1",
  };
  for (const std::string& s : stmts) {
    harness::Run run = CompileGuarded(kBadHead + s + " \nEND M.\n");
    EXPECT_EQ(run.status, 1) << s << "\n" << run.console;
    EXPECT_TRUE(run.asm_.has_value()) << s;
  }
}

}  // namespace
