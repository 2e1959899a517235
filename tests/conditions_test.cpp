// Conditions: comparisons become one "cmp" line whose flags the next
// conditional jump tests; the jump is taken when the condition is false.
// Boolean variables that stand alone are compared with 1, and the
// short-circuit & and OR sequences leave their outcome in the zero flag.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace {

using support::LogLine;
using support::LogOf;
using support::Text;

// Compiles a module that must be accepted without any message and returns
// its main body ("mainstart:" first).
Text CleanBody(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::CleanBody(src, opts, {.noRegUsed = true});
}

Text CleanProc(const std::string& src, const std::string& name,
               const std::vector<std::string>& opts = {}) {
  return support::CleanProc(src, name, opts, {.noRegUsed = true});
}

// x 0E000h, y 0E002h, z 0E004h, w 0E006h, b 0E008h, c 0E00Ah.
std::string Main(const std::string& stmts) {
  return "MODULE M; VAR x, y, z, w: INTEGER; b, c: BOOLEAN; BEGIN " + stmts + " END M.\n";
}

struct RelCase {
  const char* op;
  const char* jump;  // condition under which the IF skips its body
};

void PrintTo(const RelCase& c, std::ostream* os) { *os << "x " << c.op << " 3, jump " << c.jump; }

class ConditionsRelation : public ::testing::TestWithParam<RelCase> {};

// Each relation is compared unsigned and the IF jumps past its body on the
// opposite condition; IF draws labels 1 and 2 before its condition.
TEST_P(ConditionsRelation, JumpsOnTheOppositeCondition) {
  const RelCase& c = GetParam();
  Text body = CleanBody(Main(std::string("IF x ") + c.op + " 3 THEN END"));
  Text want = {"mainstart:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #3",
               std::string("\tjmp\t") + c.jump + ", L00001", "L00001:", "L00002:"};
  EXPECT_EQ(body, want);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionsRelation,
                         ::testing::Values(RelCase{"=", "NE"}, RelCase{"#", "EQ"},
                                           RelCase{"<", "UGE"}, RelCase{">=", "ULT"},
                                           RelCase{"<=", "UGT"}, RelCase{">", "ULE"}),
                         [](const auto& info) { return support::CaseName(info.param.op); });

// A module variable on the right is compared in memory; a constant on the
// left is loaded like any other left operand.
TEST(Conditions, LeftIsLoadedRightModuleVariableStaysInMemory) {
  EXPECT_EQ(CleanBody(Main("IF 3 = x THEN END")),
            (Text{"mainstart:", "\tmov\tR1, #3", "\tcmp\tR1, 0E000h", "\tjmp\tNE, L00001",
                  "L00001:", "L00002:"}));
  EXPECT_EQ(CleanBody(Main("IF x < y THEN END")),
            (Text{"mainstart:", "\tmov\tR1, 0E000h", "\tcmp\tR1, 0E002h",
                  "\tjmp\tUGE, L00001", "L00001:", "L00002:"}));
}

// A computed right side is compiled first; the left side then takes the
// next register and the comparison is register to register.
TEST(Conditions, ComputedRightOperandIsComparedInItsRegister) {
  EXPECT_EQ(CleanBody(Main("IF x = y + 1 THEN END")),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tadd\tR1, #1", "\tmov\tR2, 0E000h",
                  "\tcmp\tR2, R1", "\tjmp\tNE, L00001", "L00001:", "L00002:"}));
}

// WHILE places its loop label before the condition and jumps back after the
// body; the registers of the condition are free again for the body.
TEST(Conditions, WhileLoopJumpsBackAndOutOnFalse) {
  EXPECT_EQ(CleanBody(Main("WHILE x # 0 DO x := x - 1 END")),
            (Text{"mainstart:", "L00001:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #0",
                  "\tjmp\tEQ, L00002", "\tmov\tR1, 0E000h", "\tsub\tR1, #1",
                  "\tmov\t0E000h, R1", "\tjmp\tL00001", "L00002:"}));
}

// ELSIF draws its label after the first branch; every branch jumps to the
// common end label, which is placed last.
TEST(Conditions, ElsifChainJumpsToTheCommonEnd) {
  EXPECT_EQ(CleanBody(Main("IF x = 1 THEN ELSIF x = 2 THEN ELSE END")),
            (Text{"mainstart:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
                  "\tjmp\tL00002", "L00001:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #2",
                  "\tjmp\tNE, L00003", "\tjmp\tL00002", "L00003:", "L00002:"}));
}

// REPEAT jumps back to its label while the condition is false.
TEST(Conditions, RepeatJumpsBackWhileFalse) {
  EXPECT_EQ(CleanBody(Main("REPEAT UNTIL x = 5;")),
            (Text{"mainstart:", "L00001:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #5",
                  "\tjmp\tNE, L00001"}));
}

// A BOOLEAN that stands alone as a condition is true when it holds 1.
TEST(Conditions, BooleanConditionIsComparedWithOne) {
  EXPECT_EQ(CleanBody(Main("IF b THEN END")),
            (Text{"mainstart:", "\tmov\tR1, 0E008h", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
                  "L00001:", "L00002:"}));
  EXPECT_EQ(CleanBody(Main("WHILE b DO END")),
            (Text{"mainstart:", "L00001:", "\tmov\tR1, 0E008h", "\tcmp\tR1, #1",
                  "\tjmp\tNE, L00002", "\tjmp\tL00001", "L00002:"}));
  EXPECT_EQ(CleanBody(Main("REPEAT UNTIL c;")),
            (Text{"mainstart:", "L00001:", "\tmov\tR1, 0E00Ah", "\tcmp\tR1, #1",
                  "\tjmp\tNE, L00001"}));
  // A negated Boolean is already in a register: it is compared there.
  EXPECT_EQ(CleanBody(Main("IF ~b THEN END")),
            (Text{"mainstart:", "\tmov\tR1, 0E008h", "\txor\tR1, #1", "\tcmp\tR1, #1",
                  "\tjmp\tNE, L00001", "L00001:", "L00002:"}));
}

// The Boolean test is made only when ")", THEN, DO or ";" follows: an
// assignment ended by ";" compares first, one ended by END does not.
TEST(Conditions, BooleanAssignmentIsTestedOnlyBeforeSemicolon) {
  EXPECT_EQ(CleanBody(Main("b := c;")),
            (Text{"mainstart:", "\tmov\tR1, 0E00Ah", "\tcmp\tR1, #1", "\tmov\tR1, 0E00Ah",
                  "\tmov\t0E008h, R1"}));
  EXPECT_EQ(CleanBody(Main("b := c")),
            (Text{"mainstart:", "\tmov\tR1, 0E00Ah", "\tmov\t0E008h, R1"}));
}

// A Boolean actual parameter is passed as a value, never compared.
TEST(Conditions, BooleanParameterIsNotTested) {
  std::string src =
      "MODULE M; VAR b: BOOLEAN; PROCEDURE P(q: BOOLEAN); END P; BEGIN P(b) END M.\n";
  EXPECT_EQ(CleanBody(src),
            (Text{"mainstart:", "\tpush\tR0", "\tadd\tCP, #32", "\tnop", "\tpop\tR0",
                  "\tmov\tR1, R0", "\tsub\tR0, #2", "\tmov\tR2, 0E000h", "\tmov\t[R0+#0], R2",
                  "\tcall\tP"}));
}

// (a < b) OR (c < d): a true left side jumps over the right side; the
// register ends 1 when the whole is true, so the IF then jumps on EQ.
TEST(Conditions, ShortCircuitOr) {
  EXPECT_EQ(CleanBody(Main("IF (x < y) OR (z < w) THEN END")),
            (Text{"mainstart:",
                  "\tmov\tR1, 0E000h",
                  "\tcmp\tR1, 0E002h",
                  "\tjmp\tUGE, L00003",
                  "\tjmp\tL00004\t\t\t; OR passed",
                  "L00003:",
                  "\tmov\tR1, 0E004h",
                  "\tcmp\tR1, 0E006h",
                  "\tjmp\tUGE, L00005",
                  "L00004:\t\t\t\t\t;  OR passed",
                  "\tmov\tR1, #1",
                  "\tjmp\tL00006",
                  "L00005:\t\t\t\t\t;  OR failed",
                  "\tmov\tR1, #0",
                  "L00006:\t\t\t\t\t;  OR done",
                  "\tjmp\tEQ, L00001",
                  "L00001:",
                  "L00002:"}));
}

// (a < b) & (c < d): a false left side skips the right side; the register
// ends 0 when the whole is true, so the IF then jumps on NE.
TEST(Conditions, ShortCircuitAnd) {
  EXPECT_EQ(CleanBody(Main("IF (x < y) & (z < w) THEN END")),
            (Text{"mainstart:",
                  "\tmov\tR1, 0E000h",
                  "\tcmp\tR1, 0E002h",
                  "\tjmp\tUGE, L00003",
                  "\tjmp\tL00004\t\t\t; AND passed",
                  "L00003:",
                  "\tjmp\tL00005\t\t\t; AND failed",
                  "L00004:\t\t\t\t\t;  AND next",
                  "\tmov\tR1, 0E004h",
                  "\tcmp\tR1, 0E006h",
                  "\tjmp\tUGE, L00005",
                  "\tmov\tR1, #0",
                  "\tjmp\tL00006",
                  "L00005:\t\t\t\t\t; AND failed",
                  "\tmov\tR1, #1",
                  "L00006:\t\t\t\t\t;  AND done",
                  "\tjmp\tNE, L00001",
                  "L00001:",
                  "L00002:"}));
}

// In a frame procedure a local variable or a VAR parameter on the right is
// loaded first (the parameter through its address); the left side follows.
TEST(Conditions, FrameProcedureLoadsRightOperandFirst) {
  std::string src =
      "MODULE M; PROCEDURE P(VAR p: INTEGER); VAR a, b: INTEGER; "
      "BEGIN IF a > b THEN END; IF a < p THEN END END P; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P"),
            (Text{"P:",
                  "\tmov\tR2, [R0+#4]",
                  "\tmov\tR3, [R0+#2]",
                  "\tcmp\tR3, R2",
                  "\tjmp\tULE, L00001",
                  "L00001:",
                  "L00002:",
                  "\tmov\tR2, [R0+#0]",
                  "\tmov\tR2, [R2]",
                  "\tmov\tR3, [R0+#2]",
                  "\tcmp\tR3, R2",
                  "\tjmp\tUGE, L00003",
                  "L00003:",
                  "L00004:",
                  "\tsub\tCP, #32",
                  "\tret\t\t\t\t; P"}));
}

// In a register procedure the variables are compared in their own
// registers; a VAR parameter's value is fetched through the address its
// register holds first, since cmp cannot take R15 as a pointer.
TEST(Conditions, RegisterProcedureComparesItsRegisters) {
  std::string src =
      "MODULE M; VAR x: INTEGER; PROCEDURE* Q(VAR p: INTEGER); VAR a, b: INTEGER; "
      "BEGIN IF a >= b THEN END; IF a = p THEN END; IF x # a THEN END END Q; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "Q"),
            (Text{"Q:",
                  "\tcmp\tR14, R13",
                  "\tjmp\tULT, L00001",
                  "L00001:",
                  "L00002:",
                  "\tmov\tR1, [R15]",
                  "\tcmp\tR14, R1",
                  "\tjmp\tNE, L00003",
                  "L00003:",
                  "L00004:",
                  "\tmov\tR1, 0E000h",
                  "\tcmp\tR1, R14",
                  "\tjmp\tEQ, L00005",
                  "L00005:",
                  "L00006:",
                  "\tsub\tCP, #32",
                  "\tret\t\t\t\t; Q"}));
}

// The FOR header keeps its registers; a limit that is no constant is loaded
// once and both registers are free again after the loop.
TEST(Conditions, ForHeaderKeepsItsRegistersUntilTheLoopEnds) {
  std::string src =
      "MODULE M; VAR i, n: INTEGER; BEGIN FOR i := 1 TO n DO END; n := 7 END M.\n";
  EXPECT_EQ(CleanBody(src),
            (Text{"mainstart:",
                  "\tmov\tR1, #1",
                  "\tmov\t0E000h, R1",
                  "\tmov\tR1, 0E000h",
                  "\tmov\tR2, 0E002h",
                  "L00001:\t\t\t\t\t; start for",
                  "\tcmp\tR1, R2",
                  "\tjmp\tUGT, L00002",
                  "\tadd\tR1, #1",
                  "\tmov\t0E000h, R1",
                  "\tjmp\tL00001",
                  "L00002:\t\t\t\t\t; end for",
                  "\tmov\tR1, #7",
                  "\tmov\t0E002h, R1"}));
}

// Only the loop's own comparison keeps its registers for the whole loop;
// a comparison in the body gives its register back, so a body with many
// conditions does not run out of registers.
TEST(Conditions, ComparisonsInsideForBodyGiveTheirRegistersBack) {
  std::string src =
      "MODULE M; VAR i, x: INTEGER; BEGIN FOR i := 1 TO 3 DO IF x = 1 THEN END; x := 5 END "
      "END M.\n";
  EXPECT_EQ(CleanBody(src),
            (Text{"mainstart:",
                  "\tmov\tR1, #1",
                  "\tmov\t0E000h, R1",
                  "\tmov\tR1, 0E000h",
                  "L00001:\t\t\t\t\t; start for",
                  "\tcmp\tR1, #3",
                  "\tjmp\tUGT, L00002",
                  "\tmov\tR2, 0E002h",
                  "\tcmp\tR2, #1",
                  "\tjmp\tNE, L00003",
                  "L00003:",
                  "L00004:",
                  "\tmov\tR2, #5",
                  "\tmov\t0E002h, R2",
                  "\tadd\tR1, #1",
                  "\tmov\t0E000h, R1",
                  "\tjmp\tL00001",
                  "L00002:\t\t\t\t\t; end for"}));
}

// "~" negates a BOOLEAN; a relation, & and OR are conditions: negating one
// is reported (and no line names a register that does not exist).
TEST(Conditions, NegatedConditionIsBadType) {
  for (const char* stmt : {"IF ~(x = 1) THEN END", "IF ~(b OR (x = 1)) THEN END", "IF ~(b & (c)) THEN END",
                           "IF ~~(x < 2) THEN END"}) {
    harness::Run r = harness::CompileModule(Main(stmt));
    EXPECT_EQ(r.status, 1) << stmt;
    EXPECT_EQ(LogOf(r), (Text{LogLine(1, "bad type!")})) << stmt;
    if (r.asm_) {
      EXPECT_EQ(r.asm_->find("R16"), std::string::npos) << stmt;
    }
  }
  // A condition in parentheses that is not negated, and a negated BOOLEAN
  // in parentheses, stay as they were.
  for (const char* stmt : {"IF (x = 1) OR (b) THEN END", "IF ~(b) THEN END", "IF ~((b)) & (x < 2) THEN END"}) {
    harness::Run r = harness::CompileModule(Main(stmt));
    EXPECT_EQ(r.status, 0) << stmt;
  }
}

// Comparing anything but two INTEGERs reports "bad type!" and writes no
// "cmp"; the jump still tests the relation given.
TEST(Conditions, NonIntegerComparisonIsBadType) {
  harness::Run r = harness::CompileModule(Main("IF b = TRUE THEN END"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "bad type!")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tjmp\tNE, L00001", "L00001:", "L00002:"}));

  // A Boolean variable before THEN is still tested against 1 on its own
  // before the comparison is refused.
  r = harness::CompileModule(Main("IF b = c THEN END"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "bad type!")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0E00Ah", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
                  "L00001:", "L00002:"}));

  r = harness::CompileModule(Main("IF x # b THEN END"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "bad type!")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0E008h", "\tcmp\tR1, #1", "\tjmp\tEQ, L00001",
                  "L00001:", "L00002:"}));
}

// The result of a short-circuit operator cannot be the right side of a
// comparison: "mode?".
TEST(Conditions, ShortCircuitResultOnTheRightIsModeError) {
  harness::Run r = harness::CompileModule(Main("IF x = ((y < z) OR (y < w)) THEN END"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "mode?")}));
}

// The right operand of & and OR must be parenthesised; the operand is still
// parsed and the compile goes on.
TEST(Conditions, UnparenthesisedShortCircuitOperand) {
  harness::Run r = harness::CompileModule(Main("IF (x < y) OR z < w THEN END"));
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(LogOf(r).empty());
  EXPECT_EQ(LogOf(r)[0], LogLine(1, "( ?"));

  r = harness::CompileModule(Main("IF (x < y) & z < w THEN END"));
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(LogOf(r).empty());
  EXPECT_EQ(LogOf(r)[0], LogLine(1, "( ?"));
}

}  // namespace
