// Arithmetic and logical operators: constant folding with its warnings,
// shifts and masks for powers of two, the multiply/divide sequences with
// their page lines, and the messages for operators that do not apply.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace {

using support::Join;
using support::LogLine;
using support::LogOf;
using support::Text;

bool HasConsoleLine(const std::string& console, const std::string& line) {
  for (size_t p = console.find(line); p != std::string::npos; p = console.find(line, p + 1)) {
    bool startOk = p == 0 || console[p - 1] == '\n' || console[p - 1] == '\r';
    size_t e = p + line.size();
    bool endOk = e == console.size() || console[e] == '\n' || console[e] == '\r';
    if (startOk && endOk) return true;
  }
  return false;
}

// Like harness::CompileModule, but the compiler runs under a time limit, so
// an endless loop in the compiler fails the test instead of stalling it.
harness::Run CompileGuarded(const std::string& source) {
  return harness::CompileGuarded(source, "rukc-ops");
}

// The main body of a module that must compile without messages and
// without a warning.
Text CleanBody(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::CleanBody(src, opts, {.noWarning = true});
}

// x 0E000h, y 0E002h, z 0E004h, b 0E006h, c 0E008h.
std::string Main(const std::string& stmts) {
  return "MODULE M; VAR x, y, z: INTEGER; b, c: BOOLEAN; BEGIN " + stmts + " END M.\n";
}

struct FoldCase {
  const char* expr;
  const char* value;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.expr << " = " << c.value; }

class OperatorsFold : public ::testing::TestWithParam<FoldCase> {};

// Constant operands are folded at compile time: only the result is loaded.
TEST_P(OperatorsFold, ConstantsFoldToOneLoad) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(CleanBody(Main(std::string("x := ") + c.expr)),
            (Text{"mainstart:", std::string("\tmov\tR1, #") + c.value, "\tmov\t0E000h, R1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorsFold,
    ::testing::Values(FoldCase{"3 + 4", "7"}, FoldCase{"2 + 3 * 4", "14"},
                      FoldCase{"(2 + 3) * 4", "20"}, FoldCase{"10 - 3 - 2", "5"},
                      FoldCase{"7 DIV 2", "3"}, FoldCase{"7 MOD 2", "1"},
                      FoldCase{"65535 + 0", "65535"}, FoldCase{"255 * 257", "65535"},
                      FoldCase{"5 - 5", "0"}),
    [](const auto& info) { return support::CaseName(info.param.expr); });

// Folding above 0FFFFh warns on the console; the value stays as computed,
// and loading it reports "value out of range" but still writes the line.
TEST(Operators, FoldingOverflowWarnsAndKeepsTheValue) {
  harness::Run r = harness::CompileModule(Main("x := 200 * 400"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    1 : overflow")) << r.console;
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "value out of range")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #80000", "\tmov\t0E000h, R1"}));

  r = harness::CompileModule(Main("x := 65535 + 1"));
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    1 : overflow")) << r.console;
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #65536", "\tmov\t0E000h, R1"}));
}

TEST(Operators, FoldingBelowZeroWarnsUnderflow) {
  harness::Run r = harness::CompileModule(Main("x := 2 - 5"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    1 : underflow")) << r.console;
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "value out of range")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #-3", "\tmov\t0E000h, R1"}));
}

// A warning alone does not fail the compile: the folded constant below is
// back in range, so no log is left and "code generated" is printed.
TEST(Operators, WarningAloneDoesNotFailTheCompile) {
  harness::Run r = harness::CompileModule(
      "MODULE M; CONST N = 200 * 400 - 40000 - 40000; VAR x: INTEGER; \n"
      "BEGIN x := N \n"
      "END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    1 : overflow")) << r.console;
  EXPECT_NE(r.console.find("code generated"), std::string::npos) << r.console;
  EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #0", "\tmov\t0E000h, R1"}));
}

// The warning names the line where the folding happens.
TEST(Operators, WarningNamesItsLine) {
  harness::Run r = harness::CompileModule(
      "MODULE M; VAR x: INTEGER; \n"
      "BEGIN \n"
      "x := 1; \n"
      "x := 300 * 300; \n"
      "x := 1 - 2; \n"
      "END M.\n");
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    4 : overflow")) << r.console;
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    5 : underflow")) << r.console;
  EXPECT_EQ(LogOf(r), (Text{LogLine(4, "value out of range"), LogLine(5, "value out of range")}));
}

// Folding DIV or MOD by the constant 0 gives 0FFFFh, as the run-time forms
// do, without a warning and without dividing.
TEST(Operators, FoldingDivisionByZeroGivesAllOnes) {
  for (const char* e : {"x := 7 DIV 0", "x := 7 MOD 0", "x := 0 DIV 0"}) {
    harness::Run r = CompileGuarded(Main(e));
    EXPECT_EQ(r.status, 0) << e << "\n" << r.console;
    EXPECT_FALSE(r.log.has_value()) << e << "\n" << r.log.value_or("");
    EXPECT_EQ(r.console.find("Warning"), std::string::npos) << e << "\n" << r.console;
    ASSERT_TRUE(r.asm_) << e;
    EXPECT_EQ(harness::MainBody(*r.asm_),
              (Text{"mainstart:", "\tmov\tR1, #65535", "\tmov\t0E000h, R1"}))
        << e;
  }
}

struct PotCase {
  const char* expr;
  const char* line;
};

void PrintTo(const PotCase& c, std::ostream* os) { *os << c.expr << " -> " << support::Quoted(c.line); }

class OperatorsPowerOfTwo : public ::testing::TestWithParam<PotCase> {};

// Multiplying, dividing or taking the remainder by a power of two (or by 0)
// is one instruction on the loaded left operand.
TEST_P(OperatorsPowerOfTwo, IsOneInstruction) {
  const PotCase& c = GetParam();
  EXPECT_EQ(CleanBody(Main(std::string("x := ") + c.expr)),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", c.line, "\tmov\t0E000h, R1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorsPowerOfTwo,
    ::testing::Values(PotCase{"y * 8", "\tshl\tR1, #3"}, PotCase{"y * 1", "\tshl\tR1, #0"},
                      PotCase{"y * 2", "\tshl\tR1, #1"}, PotCase{"y * 16384", "\tshl\tR1, #14"},
                      PotCase{"y DIV 4", "\tshr\tR1, #2"}, PotCase{"y DIV 1", "\tshr\tR1, #0"},
                      PotCase{"y MOD 16", "\tand\tR1, #0000Fh"},
                      PotCase{"y MOD 1", "\tand\tR1, #00000h"},
                      PotCase{"y MOD 4096", "\tand\tR1, #00FFFh"},
                      PotCase{"y * 0", "\tmov\tR1, #0"},
                      PotCase{"y DIV 0", "\tmov\tR1, #$FFFF"},
                      PotCase{"y MOD 0", "\tmov\tR1, #$FFFF"}),
    [](const auto& info) { return support::CaseName(info.param.expr); });

struct GenCase {
  const char* expr;
  Text lines;  // between the load of y and the store into x (result in R1)
};

void PrintTo(const GenCase& c, std::ostream* os) {
  *os << c.expr << " ->";
  for (const std::string& l : c.lines) *os << " " << support::Quoted(l);
}

class OperatorsGeneral : public ::testing::TestWithParam<GenCase> {};

// Every other operation works on registers: a constant right operand stays
// an immediate except for "mulu" and "divu", which need it in a register.
TEST_P(OperatorsGeneral, WritesTheRegisterForm) {
  const GenCase& c = GetParam();
  EXPECT_EQ(CleanBody(Main(std::string("x := ") + c.expr)),
            Join({{"mainstart:", "\tmov\tR1, 0E002h"}, c.lines, {"\tmov\t0E000h, R1"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorsGeneral,
    ::testing::Values(
        GenCase{"y + z", {"\tmov\tR2, 0E004h", "\tadd\tR1, R2"}},
        GenCase{"y + 0", {"\tadd\tR1, #0"}},
        GenCase{"y - 2", {"\tsub\tR1, #2"}},
        GenCase{"y - z", {"\tmov\tR2, 0E004h", "\tsub\tR1, R2"}},
        GenCase{"y ANDB 255", {"\tand\tR1, #255"}},
        GenCase{"y ORB z", {"\tmov\tR2, 0E004h", "\tor\tR1, R2"}},
        GenCase{"y XORB 1", {"\txor\tR1, #1"}},
        GenCase{"y * 3", {"\tmov\tR2, #3", "\tmulu\tR1, R2", "\tmov\tR1, MDL"}},
        // 8000h is no power of two for the shift rule
        GenCase{"y * 32768", {"\tmov\tR2, #32768", "\tmulu\tR1, R2", "\tmov\tR1, MDL"}},
        GenCase{"y * z", {"\tmov\tR2, 0E004h", "\tmulu\tR1, R2", "\tmov\tR1, MDL"}},
        GenCase{"y DIV z",
                {"\tmov\tR2, 0E004h", "\tmov\tMDL, R1", "\tdivu\tR2", "\tmov\tR1, MDL"}},
        GenCase{"y MOD z",
                {"\tmov\tR2, 0E004h", "\tmov\tMDL, R1", "\tdivu\tR2", "\tmov\tR1, MDH"}},
        GenCase{"y DIV 3", {"\tmov\tR2, #3", "\tmov\tMDL, R1", "\tdivu\tR2", "\tmov\tR1, MDL"}},
        GenCase{"y MOD 10",
                {"\tmov\tR2, #10", "\tmov\tMDL, R1", "\tdivu\tR2", "\tmov\tR1, MDH"}},
        GenCase{"y ANDB 3 + 1", {"\tand\tR1, #3", "\tadd\tR1, #1"}},
        GenCase{"y - z - 1", {"\tmov\tR2, 0E004h", "\tsub\tR1, R2", "\tsub\tR1, #1"}},
        GenCase{"(y + 1) * z",
                {"\tadd\tR1, #1", "\tmov\tR2, 0E004h", "\tmulu\tR1, R2", "\tmov\tR1, MDL"}}),
    [](const auto& info) { return support::CaseName(info.param.expr); });

// Multiplication binds tighter than addition: z * 2 is compiled first and
// y is loaded only when the sum is formed; a computed right operand is
// used in its register and given back.
TEST(Operators, PrecedenceDecidesTheOrderOfTheCode) {
  EXPECT_EQ(CleanBody(Main("x := y + z * 2")),
            (Text{"mainstart:", "\tmov\tR1, 0E004h", "\tshl\tR1, #1", "\tmov\tR2, 0E002h",
                  "\tadd\tR2, R1", "\tmov\t0E000h, R2"}));
  EXPECT_EQ(CleanBody(Main("x := y + (z + 1); x := 9")),
            (Text{"mainstart:", "\tmov\tR1, 0E004h", "\tadd\tR1, #1", "\tmov\tR2, 0E002h",
                  "\tadd\tR2, R1", "\tmov\t0E000h, R2", "\tmov\tR1, #9", "\tmov\t0E000h, R1"}));
}

// When data page pointer 3 does not hold page 3, MDL and MDH are reached
// with a page override before each access.
TEST(Operators, MultiplyDividePageOverride) {
  std::vector<std::string> opts = {"-rs$1C000", "-re$1C7FE"};
  EXPECT_EQ(CleanBody(Main("x := y * z"), opts),
            (Text{"mainstart:", "\tmov\tR1, 001C002h", "\tmov\tR2, 001C004h", "\tmulu\tR1, R2",
                  "\textp\t#3, #1", "\tmov\tR1, MDL", "\tmov\t001C000h, R1"}));
  EXPECT_EQ(CleanBody(Main("x := y DIV z"), opts),
            (Text{"mainstart:", "\tmov\tR1, 001C002h", "\tmov\tR2, 001C004h", "\textp\t#3, #1",
                  "\tmov\tMDL, R1", "\tdivu\tR2", "\textp\t#3, #1", "\tmov\tR1, MDL",
                  "\tmov\t001C000h, R1"}));
  EXPECT_EQ(CleanBody(Main("x := y MOD z"), opts),
            (Text{"mainstart:", "\tmov\tR1, 001C002h", "\tmov\tR2, 001C004h", "\textp\t#3, #1",
                  "\tmov\tMDL, R1", "\tdivu\tR2", "\textp\t#3, #1", "\tmov\tR1, MDH",
                  "\tmov\t001C000h, R1"}));
  // Shifts and additions need no override.
  EXPECT_EQ(CleanBody(Main("x := y * 4 + z"), opts),
            (Text{"mainstart:", "\tmov\tR1, 001C002h", "\tshl\tR1, #2", "\tmov\tR2, 001C004h",
                  "\tadd\tR1, R2", "\tmov\t001C000h, R1"}));
}

// A folded constant whose low 16 bits are 0 is no power of two: the general
// sequence is written (its load is out of range) and the compiler ends.
TEST(Operators, MultipleOf65536IsNoPowerOfTwo) {
  harness::Run r = CompileGuarded(Main("x := y * (256 * 256)"));
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_TRUE(HasConsoleLine(r.console, "Warning: Line    1 : overflow")) << r.console;
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "value out of range")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\tR2, #65536", "\tmulu\tR1, R2",
                  "\tmov\tR1, MDL", "\tmov\t0E000h, R1"}));

  r = CompileGuarded(Main("x := y DIV (256 * 256)"));
  EXPECT_EQ(r.status, 1) << r.console;
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\tR2, #65536", "\tmov\tMDL, R1",
                  "\tdivu\tR2", "\tmov\tR1, MDL", "\tmov\t0E000h, R1"}));

  r = CompileGuarded(Main("x := y MOD (512 * 256)"));
  EXPECT_EQ(r.status, 1) << r.console;
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\tR2, #131072", "\tmov\tMDL, R1",
                  "\tdivu\tR2", "\tmov\tR1, MDH", "\tmov\t0E000h, R1"}));
}

// There are no negative integers: a leading minus is always reported, a
// leading plus is ignored.
TEST(Operators, UnaryMinusIsRejectedPlusIgnored) {
  harness::Run r = harness::CompileModule(Main("x := -1"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, " no negative integers!")}));
  EXPECT_EQ(r.console.find("code generated"), std::string::npos);

  EXPECT_EQ(CleanBody(Main("x := + 1")),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
}

// ~ loads a Boolean and flips bit 0; applied twice it flips twice.
TEST(Operators, NotFlipsTheLowBit) {
  EXPECT_EQ(CleanBody(Main("b := ~c")),
            (Text{"mainstart:", "\tmov\tR1, 0E008h", "\txor\tR1, #1", "\tmov\t0E006h, R1"}));
  EXPECT_EQ(CleanBody(Main("b := ~ ~c")),
            (Text{"mainstart:", "\tmov\tR1, 0E008h", "\txor\tR1, #1", "\txor\tR1, #1",
                  "\tmov\t0E006h, R1"}));
}

// Bitwise operators cannot be folded: the left constant stays as it is.
TEST(Operators, FoldingBitwiseOperatorsIsBadType) {
  for (const char* e : {"x := 3 ANDB 5", "x := 3 ORB 5", "x := 3 XORB 5"}) {
    harness::Run r = harness::CompileModule(Main(e));
    EXPECT_EQ(r.status, 1) << e;
    EXPECT_EQ(LogOf(r), (Text{LogLine(1, "bad type!")})) << e;
    ASSERT_TRUE(r.asm_) << e;
    EXPECT_EQ(harness::MainBody(*r.asm_),
              (Text{"mainstart:", "\tmov\tR1, #3", "\tmov\t0E000h, R1"}))
        << e;
  }
}

// Arithmetic on BOOLEANs and arithmetic on a short-circuit result are
// "operator?".
TEST(Operators, OperatorsThatDoNotApply) {
  for (const char* e : {"b := b + c", "b := b * c", "IF (x < y) OR (z < x) + 1 THEN END",
                        "IF (x < y) & (z < x) * 2 THEN END"}) {
    harness::Run r = harness::CompileModule(Main(e));
    EXPECT_EQ(r.status, 1) << e;
    ASSERT_FALSE(LogOf(r).empty()) << e;
    EXPECT_EQ(LogOf(r)[0], LogLine(1, "operator?")) << e;
  }
}

// Operands that are not both INTEGER (an INTEGER and a BOOLEAN) write
// nothing for the operator and report nothing: the left operand is what
// remains.
TEST(Operators, MixedOperandsAreIgnored) {
  EXPECT_EQ(CleanBody(Main("x := y + b")),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\t0E000h, R1"}));
}

// An array element is an operand of its element's type: the operator is
// compiled like one on a variable.
TEST(Operators, ArrayElementIsAnOperand) {
  EXPECT_EQ(CleanBody("MODULE M; VAR x: INTEGER; a: ARRAY 2 OF INTEGER; "
                      "BEGIN x := a[2] + 1 END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, 0E004h", "\tadd\tR1, #1", "\tmov\t0E000h, R1"}));
}

}  // namespace
