// Registers and operand loading: which register each kind of code starts
// with, what the register cache lets the compiler skip at each
// optimisation level, how VAR parameters are fetched, and the messages of
// the register pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using support::Join;
using support::LogLine;
using support::LogOf;
using support::Text;

harness::Run Clean(const std::string& src, const std::vector<std::string>& opts) {
  return support::Clean(src, opts, {.asmFile = true});
}

// Main body of a module that compiles without messages.
Text CleanBody(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::CleanBody(src, opts, {.asmFile = true});
}

// Code of one procedure of a module that compiles without messages; no
// register may still be counted as used when the procedure ends.
Text CleanProc(const std::string& src, const std::string& name,
               const std::vector<std::string>& opts = {}) {
  return support::CleanProc(src, name, opts, {.asmFile = true, .noRegUsed = true});
}

const Text kRet = {"\tsub\tCP, #32", "\tret\t\t\t\t; P"};

// The main program and register procedures start at R1, frame procedures
// at R2 (R1 holds the caller's frame), interrupt procedures at R0.
TEST(Registers, FirstScratchRegisterDependsOnTheCode) {
  EXPECT_EQ(CleanBody("MODULE M; VAR x: INTEGER; BEGIN x := 5 END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, #5", "\tmov\t0E000h, R1"}));
  EXPECT_EQ(CleanProc("MODULE M; VAR x: INTEGER; PROCEDURE P; BEGIN x := 5 END P; "
                      "BEGIN END M.\n",
                      "P"),
            Join({{"P:", "\tmov\tR2, #5", "\tmov\t0E000h, R2"}, kRet}));
  EXPECT_EQ(CleanProc("MODULE M; VAR x: INTEGER; PROCEDURE* Q; BEGIN x := 5 END Q; "
                      "BEGIN END M.\n",
                      "Q"),
            (Text{"Q:", "\tmov\tR1, #5", "\tmov\t0E000h, R1", "\tsub\tCP, #32",
                  "\tret\t\t\t\t; Q"}));
  EXPECT_EQ(CleanProc("MODULE M; VAR x: INTEGER; PROCEDURE ISR [32]; BEGIN x := 5 END ISR; "
                      "BEGIN END M.\n",
                      "T0INT"),
            (Text{"T0INT:", "\tadd\tCP, #32", "\tnop", "\tmov\tR0, #5", "\tmov\t0E000h, R0",
                  "\tsub\tCP, #32", "\treti\t\t\t\t; T0INT"}));
}

// A module variable is loaded again at every read, at every level; at
// level 2 the second load avoids the register that still holds a value.
TEST(Registers, ModuleVariablesAreNeverTakenFromTheCache) {
  std::string src =
      "MODULE M; VAR x, y: INTEGER; BEGIN IF y = 1 THEN END; IF y = 1 THEN END END M.\n";
  Text same = {"mainstart:", "\tmov\tR1, 0E002h", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
               "L00001:",    "L00002:",         "\tmov\tR1, 0E002h", "\tcmp\tR1, #1",
               "\tjmp\tNE, L00003", "L00003:",   "L00004:"};
  EXPECT_EQ(CleanBody(src, {"-op0"}), same);
  EXPECT_EQ(CleanBody(src, {"-op1"}), same);
  EXPECT_EQ(CleanBody(src, {"-op2"}),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
                  "L00001:", "L00002:", "\tmov\tR2, 0E002h", "\tcmp\tR2, #1",
                  "\tjmp\tNE, L00003", "L00003:", "L00004:"}));
}

// Level 2 hands out a free register that holds no cached value: after
// x := y the register holds x; the next x := y takes R2, and storing x from
// R2 forgets the copy in R1, which is therefore taken again.
TEST(Registers, LevelTwoPrefersRegistersWithoutCachedValues) {
  std::string src = "MODULE M; VAR x, y: INTEGER; BEGIN x := y; x := y; x := y END M.\n";
  Text r1 = {"\tmov\tR1, 0E002h", "\tmov\t0E000h, R1"};
  Text r2 = {"\tmov\tR2, 0E002h", "\tmov\t0E000h, R2"};
  EXPECT_EQ(CleanBody(src), Join({{"mainstart:"}, r1, r1, r1}));
  EXPECT_EQ(CleanBody(src, {"-op1"}), Join({{"mainstart:"}, r1, r1, r1}));
  EXPECT_EQ(CleanBody(src, {"-op2"}), Join({{"mainstart:"}, r1, r2, r1}));
}

// When every free register holds a cached value, level 2 falls back to the
// first free register.
TEST(Registers, LevelTwoFallsBackWhenAllRegistersHoldValues) {
  std::string vars, stmts;
  for (int k = 1; k <= 16; ++k) {
    vars += (k > 1 ? ", v" : "v") + std::to_string(k);
    stmts += (k > 1 ? "; v" : "v") + std::to_string(k) + " := 1";
  }
  std::string src = "MODULE M; VAR " + vars + ": INTEGER; BEGIN " + stmts + " END M.\n";
  Text op1 = {"mainstart:"}, op2 = {"mainstart:"};
  for (int k = 1; k <= 16; ++k) {
    char adr[16];
    std::snprintf(adr, sizeof adr, "0%04Xh", 0xE000 + 2 * (k - 1));
    int r = k <= 15 ? k : 1;
    op1.push_back("\tmov\tR1, #1");
    op1.push_back(std::string("\tmov\t") + adr + ", R1");
    op2.push_back("\tmov\tR" + std::to_string(r) + ", #1");
    op2.push_back(std::string("\tmov\t") + adr + ", R" + std::to_string(r));
  }
  EXPECT_EQ(CleanBody(src, {"-op1"}), op1);
  EXPECT_EQ(CleanBody(src, {"-op2"}), op2);
}

// From level 1 on, a local variable whose value a register still holds is
// read from that register without a new load.
TEST(Registers, LocalVariableIsReusedFromLevelOne) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR a, x, y: INTEGER; "
      "BEGIN x := 1 + a; y := 2 + a END P; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P", {"-op0"}),
            Join({{"P:", "\tmov\tR2, #1", "\tmov\tR3, [R0+#0]", "\tadd\tR2, R3",
                   "\tmov\t[R0+#2], R2", "\tmov\tR2, #2", "\tmov\tR3, [R0+#0]",
                   "\tadd\tR2, R3", "\tmov\t[R0+#4], R2"},
                  kRet}));
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}),
            Join({{"P:", "\tmov\tR2, #1", "\tmov\tR3, [R0+#0]", "\tadd\tR2, R3",
                   "\tmov\t[R0+#2], R2", "\tmov\tR2, #2", "\tadd\tR2, R3",
                   "\tmov\t[R0+#4], R2"},
                  kRet}));
}

// A label is a place where jumps arrive: no register is known to hold a
// variable there, so a variable read after it is loaded again.
TEST(Registers, CacheIsForgottenAtLabels) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR a: INTEGER; "
      "BEGIN IF a = 1 THEN END; IF a = 1 THEN END END P; BEGIN END M.\n";
  Text loaded = Join({{"P:", "\tmov\tR2, [R0+#0]", "\tcmp\tR2, #1", "\tjmp\tNE, L00001",
                       "L00001:", "L00002:", "\tmov\tR2, [R0+#0]", "\tcmp\tR2, #1",
                       "\tjmp\tNE, L00003", "L00003:", "L00004:"},
                      kRet});
  EXPECT_EQ(CleanProc(src, "P", {"-op0"}), loaded);
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}), loaded);
  EXPECT_EQ(CleanProc(src, "P", {"-op2"}), loaded);
}

// A value just stored stays known in its register: reading the target
// variable next needs no load from level 1 on.
TEST(Registers, StoredValueIsReusedFromLevelOne) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR a, b, c: INTEGER; BEGIN a := b; c := a END P; "
      "BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P"),
            Join({{"P:", "\tmov\tR2, [R0+#2]", "\tmov\t[R0+#0], R2", "\tmov\tR2, [R0+#0]",
                   "\tmov\t[R0+#4], R2"},
                  kRet}));
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}),
            Join({{"P:", "\tmov\tR2, [R0+#2]", "\tmov\t[R0+#0], R2", "\tmov\t[R0+#4], R2"},
                  kRet}));
}

// A cache hit shares the register: b + b adds the register to itself.
TEST(Registers, CacheHitSharesTheRegister) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR a, b: INTEGER; BEGIN a := b + b END P; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P", {"-op0"}),
            Join({{"P:", "\tmov\tR2, [R0+#2]", "\tmov\tR3, [R0+#2]", "\tadd\tR2, R3",
                   "\tmov\t[R0+#0], R2"},
                  kRet}));
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}),
            Join({{"P:", "\tmov\tR2, [R0+#2]", "\tadd\tR2, R2", "\tmov\t[R0+#0], R2"}, kRet}));
}

// In a frame procedure level 2 also passes over a register that holds a
// local variable's value when it needs a fresh one.
TEST(Registers, LevelTwoInFrameProcedure) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR a, b: INTEGER; BEGIN a := b; a := 5 END P; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}),
            Join({{"P:", "\tmov\tR2, [R0+#2]", "\tmov\t[R0+#0], R2", "\tmov\tR2, #5",
                   "\tmov\t[R0+#0], R2"},
                  kRet}));
  EXPECT_EQ(CleanProc(src, "P", {"-op2"}),
            Join({{"P:", "\tmov\tR2, [R0+#2]", "\tmov\t[R0+#0], R2", "\tmov\tR3, #5",
                   "\tmov\t[R0+#0], R3"},
                  kRet}));
}

// A VAR parameter's slot holds an address: a frame procedure fetches the
// address and then the value; once loaded it is not fetched again.
TEST(Registers, VarParameterInFrameProcedure) {
  EXPECT_EQ(CleanProc("MODULE M; PROCEDURE P(VAR p: INTEGER); VAR a: INTEGER; "
                      "BEGIN a := p END P; BEGIN END M.\n",
                      "P"),
            Join({{"P:", "\tmov\tR2, [R0+#0]", "\tmov\tR2, [R2]", "\tmov\t[R0+#2], R2"}, kRet}));
  EXPECT_EQ(CleanProc("MODULE M; PROCEDURE P(VAR p: INTEGER); VAR a: INTEGER; "
                      "BEGIN a := p + 1 END P; BEGIN END M.\n",
                      "P"),
            Join({{"P:", "\tmov\tR2, [R0+#0]", "\tmov\tR2, [R2]", "\tadd\tR2, #1",
                   "\tmov\t[R0+#2], R2"},
                  kRet}));
}

// In a register procedure the parameter's own register holds the address:
// it is read through that register.
TEST(Registers, VarParameterInRegisterProcedure) {
  harness::Run r = Clean(
      "MODULE M; PROCEDURE* Q(VAR p: INTEGER); VAR a: INTEGER; BEGIN a := p END Q; "
      "BEGIN END M.\n",
      {});
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::Procedure(*r.asm_, "Q"),
            (Text{"Q:", "\tmov\tR14, [R15]", "\tsub\tCP, #32", "\tret\t\t\t\t; Q"}));
  r = Clean(
      "MODULE M; PROCEDURE* Q(VAR p: INTEGER); VAR a: INTEGER; BEGIN a := p + 1 END Q; "
      "BEGIN END M.\n",
      {});
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::Procedure(*r.asm_, "Q"),
            (Text{"Q:", "\tmov\tR1, [R15]", "\tadd\tR1, #1", "\tmov\tR14, R1", "\tsub\tCP, #32",
                  "\tret\t\t\t\t; Q"}));
}

// Loading a constant outside 0..0FFFFh (only folding can make one) reports
// "value out of range"; the line is written all the same.
TEST(Registers, ConstantOutOfRange) {
  harness::Run r = harness::CompileModule("MODULE M; VAR x: INTEGER; BEGIN x := 0 - 1 END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "value out of range")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #-1", "\tmov\t0E000h, R1"}));
}

// Sixteen values held at once need more registers than R1 to R15.
TEST(Registers, TooManyRegisters) {
  std::string e = "(y + 1)";
  for (int k = 2; k <= 16; ++k) e = "(y + 1) + (" + e + ")";
  harness::Run r =
      harness::CompileModule("MODULE M; VAR x, y: INTEGER; BEGIN x := " + e + " END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "too many registers used!")}));

  // Fifteen fit exactly.
  e = "(y + 1)";
  for (int k = 2; k <= 15; ++k) e = "(y + 1) + (" + e + ")";
  r = harness::CompileModule("MODULE M; VAR x, y: INTEGER; BEGIN x := " + e + " END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
  ASSERT_TRUE(r.asm_);
  Text body = harness::MainBody(*r.asm_);
  // The innermost sum is formed in R15 and added into R14; the outermost
  // ends in R1, which is stored.
  Text inner = {"\tmov\tR15, 0E002h", "\tadd\tR15, #1", "\tadd\tR14, R15", "\tadd\tR13, R14"};
  EXPECT_NE(std::search(body.begin(), body.end(), inner.begin(), inner.end()), body.end());
  ASSERT_GE(body.size(), 2u);
  EXPECT_EQ(body[body.size() - 2], "\tadd\tR1, R2");
  EXPECT_EQ(body.back(), "\tmov\t0E000h, R1");
}

// A variable of an enclosing procedure cannot be reached: the item reports
// "level?!" where it is named, and loading it reports "level!".
TEST(Registers, VariableOfEnclosingProcedure) {
  harness::Run r = harness::CompileModule(
      "MODULE M; \n"
      "PROCEDURE P; VAR a: INTEGER; \n"
      "PROCEDURE Q; VAR v: INTEGER; \n"
      "BEGIN v := a + \n"
      "1 \n"
      "END Q; \n"
      "END P; \n"
      "BEGIN END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(4, "level?!"), LogLine(6, "level!")}));
}

}  // namespace
