// Statements: the lines and label numbers that IF, WHILE, REPEAT and FOR
// compile to, the messages for malformed statements, and the control flow
// of conditions that are Boolean constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using harness::CompileModule;
using harness::Lines;
using Strings = std::vector<std::string>;
using support::Body;
using support::LogLine;

// A module with x at 0E000h, y at 0E002h and b (BOOLEAN) at 0E004h whose
// body (on line 3) is `body`.
std::string Module(const std::string& body) {
  return "MODULE M;\n"
         "VAR x, y: INTEGER; b: BOOLEAN;\n"
         "BEGIN " + body + "\n"
         "END M.\n";
}

// Compiles a module that must compile cleanly and returns its body lines.
Strings CleanBody(const std::string& body, const std::vector<std::string>& opts = {}) {
  // Each call compiles a module of its own with nothing before the body that draws a label, so
  // label numbers in the expected lists start again at L00001.
  return Body(support::Clean(Module(body), opts, {.codeGenerated = true}));
}

// Above -op0 the loop variable may also be written back after every
// increment, so that the body reads its current value from memory; this
// drops such a write-back line (the line right after the increment) so the
// rest of the loop can be compared exactly.
Strings WithoutWriteBackInLoop(Strings lines, const std::string& writeBack) {
  // The scan starts at 1 because each candidate is judged by the line before it.
  for (size_t i = 1; i < lines.size(); ++i) {
    // The add of 1 just before is what marks the write-back inside the loop. The same store after
    // the initial "mov R1, #1" or after the end label follows a different line and stays. Matching
    // ", #1" at the very end keeps "add R1, #10" from counting, and the size test keeps the
    // subtraction from wrapping below zero.
    if (lines[i] == writeBack && lines[i - 1].rfind("\tadd\tR", 0) == 0 &&
        lines[i - 1].size() > 4 && lines[i - 1].substr(lines[i - 1].size() - 4) == ", #1") {
      // One line is dropped at most, so a second write-back would still make the exact comparison
      // fail. Leaving at once also means that no index is used after the erase has shifted the
      // lines.
      lines.erase(lines.begin() + i);
      break;
    }
  }
  // Without a match the list comes back unchanged, so a test using this helper accepts the loop
  // with or without the write-back.
  return lines;
}

// These comments are part of the label's own line in the assembly text, so the tests append them
// directly to "L00001:" instead of expecting a separate line.
const std::string kStartFor = "\t\t\t\t\t; start for";
const std::string kEndFor = "\t\t\t\t\t; end for";

// ---------------------------------------------------------------- IF

TEST(Statements, IfWithoutElsePlacesBothLabelsAfterTheBranch) {
  // The IF uses two numbers, L00001 for the way past a false condition and L00002 for the end of
  // the whole statement. With no further branch to skip, no jump to L00002 is written and both
  // labels mark the same place.
  EXPECT_EQ(CleanBody("IF x = 3 THEN x := 1 END"),
            (Strings{"\tmov\tR1, 0E000h", "\tcmp\tR1, #3", "\tjmp\tNE, L00001",
                     "\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "L00001:", "L00002:"}));
}

// L00002 is fixed as the end label by the first IF, so the ELSIF's own false exit becomes L00003.
// The ELSE part needs no jump because it runs straight into the end label.
TEST(Statements, IfElsifElseJumpsToTheCommonEndLabel) {
  EXPECT_EQ(CleanBody("IF x = 1 THEN x := 2 ELSIF x = 2 THEN x := 3 ELSE x := 4 END"),
            (Strings{"\tmov\tR1, 0E000h", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
                     "\tmov\tR1, #2", "\tmov\t0E000h, R1",
                     "\tjmp\tL00002",
                     "L00001:",
                     "\tmov\tR1, 0E000h", "\tcmp\tR1, #2", "\tjmp\tNE, L00003",
                     "\tmov\tR1, #3", "\tmov\t0E000h, R1",
                     "\tjmp\tL00002",
                     "L00003:",
                     "\tmov\tR1, #4", "\tmov\t0E000h, R1",
                     "L00002:"}));
}

// An ELSIF draws its label only after the statements of the branch before
// it have drawn theirs, and the last ELSIF jumps to the end even with no ELSE.
TEST(Statements, ElsifDrawsItsLabelAfterTheNestedStatements) {
  // The IF holds 1 and 2, the nested WHILE takes 3 and 4, and the ELSIF therefore gets 5. Drawing
  // the ELSIF's label earlier would renumber the WHILE.
  EXPECT_EQ(CleanBody("IF x = 1 THEN WHILE x = 1 DO END ELSIF x = 2 THEN END"),
            (Strings{"\tmov\tR1, 0E000h", "\tcmp\tR1, #1", "\tjmp\tNE, L00001",
                     "L00003:",
                     "\tmov\tR1, 0E000h", "\tcmp\tR1, #1", "\tjmp\tNE, L00004",
                     "\tjmp\tL00003",
                     "L00004:",
                     "\tjmp\tL00002",
                     "L00001:",
                     "\tmov\tR1, 0E000h", "\tcmp\tR1, #2", "\tjmp\tNE, L00005",
                     "\tjmp\tL00002",
                     "L00005:",
                     "L00002:"}));
}

// The jump skips the branch, so it tests the opposite of the relation. With x = 0FFFFh and y = 1,
// x < y is false and UGE jumps; a signed condition would read x as -1 and enter the branch.
TEST(Statements, RelationsJumpOnTheUnsignedOpposite) {
  struct Case { std::string rel; std::string cond; };
  for (const Case& c : {Case{"=", "NE"}, Case{"#", "EQ"}, Case{"<", "UGE"},
                        Case{">=", "ULT"}, Case{"<=", "UGT"}, Case{">", "ULE"}}) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(CleanBody("IF x " + c.rel + " y THEN END"),
              (Strings{"\tmov\tR1, 0E000h", "\tcmp\tR1, 0E002h",
                       "\tjmp\t" + c.cond + ", L00001", "L00001:", "L00002:"}));
  }
}

// ---------------------------------------------------------------- WHILE

TEST(Statements, WhileWithEmptyBody) {
  // The start label stands before the load, so x is read from memory again on every pass and the
  // loop can see a changed value.
  EXPECT_EQ(CleanBody("WHILE x # 0 DO END"),
            (Strings{"L00001:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #0",
                     "\tjmp\tEQ, L00002", "\tjmp\tL00001", "L00002:"}));
}

// Only the value 1 counts as true here: the loop is left on NE, so a word holding 2 would end it
// just as 0 does.
TEST(Statements, WhileOnBooleanVariableComparesWithOne) {
  EXPECT_EQ(CleanBody("WHILE b DO x := 1 END"),
            (Strings{"L00001:", "\tmov\tR1, 0E004h", "\tcmp\tR1, #1",
                     "\tjmp\tNE, L00002",
                     "\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "\tjmp\tL00001", "L00002:"}));
}

// ---------------------------------------------------------------- REPEAT

TEST(Statements, RepeatUntilJumpsBackWhileFalse) {
  // One label is enough, since a true condition simply falls out of the loop. x is loaded again
  // for the test although R1 still holds the sum, which is the form expected without an
  // optimisation option.
  EXPECT_EQ(CleanBody("REPEAT x := x + 1 UNTIL x = 10;"),
            (Strings{"L00001:",
                     "\tmov\tR1, 0E000h", "\tadd\tR1, #1", "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E000h", "\tcmp\tR1, #10", "\tjmp\tNE, L00001"}));
}

TEST(Statements, RepeatUntilBooleanVariableBeforeSemicolon) {
  EXPECT_EQ(CleanBody("REPEAT UNTIL b;"),
            (Strings{"L00001:", "\tmov\tR1, 0E004h", "\tcmp\tR1, #1",
                     "\tjmp\tNE, L00001"}));
}

// ---------------------------------------------------------------- sequences

TEST(Statements, StatementsNeedNoSeparators) {
  const Strings expected{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                         "\tmov\tR1, #2", "\tmov\t0E002h, R1"};
  // After the constant 1 the name y cannot continue the expression, so it begins the next
  // statement.
  EXPECT_EQ(CleanBody("x := 1 y := 2"), expected);
  // Empty statements between and after semicolons must add no code, hence the same expected list.
  EXPECT_EQ(CleanBody("x := 1;;; y := 2;"), expected);
}

// ---------------------------------------------------------------- FOR

TEST(Statements, ForWithConstantLimitAtOp0WritesBackEveryPass) {
  // The counter lives in R1 and is copied to x after each increment. The test stands before the
  // body, so a start above the limit runs nothing. From 1 to 5 the loop leaves when R1 is 6, and x
  // is then 6 as well.
  EXPECT_EQ(CleanBody("FOR x := 1 TO 5 DO END"),
            (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E000h",
                     "L00001:" + kStartFor,
                     "\tcmp\tR1, #5", "\tjmp\tUGT, L00002",
                     "\tadd\tR1, #1", "\tmov\t0E000h, R1",
                     "\tjmp\tL00001",
                     "L00002:" + kEndFor}));
}

// Without a store on every pass, x in memory would keep its start value, so the store after the
// end label is what gives x its final value of 6.
TEST(Statements, ForWithConstantLimitAtOp1WritesBackAfterTheLoop) {
  EXPECT_EQ(WithoutWriteBackInLoop(CleanBody("FOR x := 1 TO 5 DO END", {"-op1"}),
                                   "\tmov\t0E000h, R1"),
            (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E000h",
                     "L00001:" + kStartFor,
                     "\tcmp\tR1, #5", "\tjmp\tUGT, L00002",
                     "\tadd\tR1, #1",
                     "\tjmp\tL00001",
                     "L00002:" + kEndFor,
                     "\tmov\t0E000h, R1"}));
}

// The limit is loaded once into a register of its own and given back after
// the loop: the statement after the loop can take R2 again.
TEST(Statements, ForWithVariableLimitAtOp0) {
  // Because the compare uses R2 and not 0E002h, a body that assigned to y would not change the
  // number of passes.
  EXPECT_EQ(CleanBody("FOR x := 1 TO y DO END; x := y + y"),
            (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E000h", "\tmov\tR2, 0E002h",
                     "L00001:" + kStartFor,
                     "\tcmp\tR1, R2", "\tjmp\tUGT, L00002",
                     "\tadd\tR1, #1", "\tmov\t0E000h, R1",
                     "\tjmp\tL00001",
                     "L00002:" + kEndFor,
                     "\tmov\tR1, 0E002h", "\tmov\tR2, 0E002h", "\tadd\tR1, R2",
                     "\tmov\t0E000h, R1"}));
}

// The final store of x has to come before the code of the next statement, which takes R1 for its
// own operands.
TEST(Statements, ForWithVariableLimitAtOp1) {
  EXPECT_EQ(WithoutWriteBackInLoop(CleanBody("FOR x := 1 TO y DO END; x := y + y", {"-op1"}),
                                   "\tmov\t0E000h, R1"),
            (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E000h", "\tmov\tR2, 0E002h",
                     "L00001:" + kStartFor,
                     "\tcmp\tR1, R2", "\tjmp\tUGT, L00002",
                     "\tadd\tR1, #1",
                     "\tjmp\tL00001",
                     "L00002:" + kEndFor,
                     "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E002h", "\tmov\tR2, 0E002h", "\tadd\tR1, R2",
                     "\tmov\t0E000h, R1"}));
}

// A frame variable at offset 4: at -op1 the loop takes the value that the
// initial assignment left in R2 from the register cache.
TEST(Statements, ForOverFrameVariable) {
  const std::string src =
      "MODULE M;\n"
      "PROCEDURE P; VAR a, b, i: INTEGER;\n"
      "BEGIN FOR i := 1 TO 3 DO END END P;\n"
      "END M.\n";
  auto r0 = CompileModule(src);
  EXPECT_EQ(r0.status, 0);
  EXPECT_FALSE(r0.log.has_value());
  // At -op0 the variable is stored and then loaded again into the same register before the loop.
  // That reload is the line missing from the -op1 list below.
  EXPECT_EQ(harness::Procedure(r0.asm_.value_or(""), "P"),
            (Strings{"P:",
                     "\tmov\tR2, #1", "\tmov\t[R0+#4], R2",
                     "\tmov\tR2, [R0+#4]",
                     "L00001:" + kStartFor,
                     "\tcmp\tR2, #3", "\tjmp\tUGT, L00002",
                     "\tadd\tR2, #1", "\tmov\t[R0+#4], R2",
                     "\tjmp\tL00001",
                     "L00002:" + kEndFor,
                     "\tsub\tCP, #32", "\tret\t\t\t\t; P"}));
  auto r1 = CompileModule(src, {"-op1"});
  EXPECT_EQ(r1.status, 0);
  EXPECT_FALSE(r1.log.has_value());
  EXPECT_EQ(WithoutWriteBackInLoop(harness::Procedure(r1.asm_.value_or(""), "P"),
                                   "\tmov\t[R0+#4], R2"),
            (Strings{"P:",
                     "\tmov\tR2, #1", "\tmov\t[R0+#4], R2",
                     "L00001:" + kStartFor,
                     "\tcmp\tR2, #3", "\tjmp\tUGT, L00002",
                     "\tadd\tR2, #1",
                     "\tjmp\tL00001",
                     "L00002:" + kEndFor,
                     "\tmov\t[R0+#4], R2",
                     "\tsub\tCP, #32", "\tret\t\t\t\t; P"}));
  EXPECT_EQ(r1.console.find("RegUsed["), std::string::npos) << r1.console;
}

// ---------------------------------------------------------------- messages

// A module with a constant, a type, variables and a one-parameter procedure;
// the statement under test stands on line 6 together with the module's END.
std::string MessageModule(const std::string& stmt) {
  return "MODULE M;\n"
         "CONST c = 1;\n"
         "TYPE T = INTEGER;\n"
         "VAR x, y: INTEGER; b: BOOLEAN; a: ARRAY 3 OF INTEGER;\n"
         "PROCEDURE P(p: INTEGER); BEGIN END P;\n"
         "BEGIN " + stmt + " END M.\n";
}

TEST(Statements, EveryStatementMessage) {
  struct Case { std::string stmt; std::string msg; };
  // The messages are compared character for character, so the leading blank in some of them, such
  // as " (?!", is part of the expectation.
  const Case cases[] = {
      {"x = 5", ":= ?"},
      {"T", "illegal assignment?"},
      {"x;", "statement?!"},
      {"c;", "statement?!"},
      {"5;", "statement?"},
      {"(x);", "statement?"},
      {"Sleep(5)", "statement?"},
      {"Write;", " (?!"},
      {"Write(a)", "bad writeparameter!"},
      {"Write(x:H)", "format?"},
      {"Write(x:5)", "format?"},
      {"Read x", "(?"},
      {"Read(x y)", ")?"},
      {"Write(x y)", ") or , ?"},
      {"P(1 2)", ") or , ?"},
      {"IF x = 1 x := 2 END", "THEN?"},
      {"IF x = 1 THEN ELSIF x = 2 x := 2 END", "THEN?"},
      {"WHILE x = 1 x := 2 END", "DO?"},
      {"WHILE x = 1 DO ELSE", "END?"},
      {"REPEAT x := 1 END", "until?"},
      {"FOR 1 := 1 TO 5 DO END", " FOR IDENT?"},
      {"FOR a[1] := 1 TO 5 DO END", " assignement?"},
      {"FOR x = 1 TO 5 DO END", " assignement?"},
      {"FOR x := 1 DO END", "TO?"},
      {"FOR x := 1 TO 5 END", "DO?"},
      {"P", "too few parameters"},
      {"P(1, 2)", "too many parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stmt);
    auto r = CompileModule(MessageModule(c.stmt));
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    // The whole log must be this one line, so the case also fails if the compiler goes on to
    // report follow-up errors after the first.
    EXPECT_EQ(Lines(*r.log), Strings{LogLine(6, c.msg)});
    EXPECT_EQ(r.console.find("code generated"), std::string::npos);
    // An assembly file is expected even after an error; the failure shows in the status, the log
    // and the absent "code generated" line.
    EXPECT_TRUE(r.asm_.has_value());
  }
}

// The right side after "=" is still compiled, but nothing is stored.
TEST(Statements, EqualsInPlaceOfBecomesCompilesTheRightSideOnly) {
  auto r = CompileModule(Module("x = y + 1"));
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(3, ":= ?")});
  // The sum y + 1 is left in R1. A store to 0E000h, the address of x, would show up as a third
  // line.
  EXPECT_EQ(Body(r), (Strings{"\tmov\tR1, 0E002h", "\tadd\tR1, #1"}));
}

// Sleep is complete without parameters and statements need no separator, so the parenthesis is met
// as the start of a new statement. That gives the same message as "(x);" in the table above, with
// the idle already written.
TEST(Statements, SleepWithParenthesisStillSleeps) {
  auto r = CompileModule(Module("Sleep(5)"));
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(3, "statement?")});
  EXPECT_EQ(Body(r), Strings{"\tidle"});
}

// Malformed statements and calls: each gives at least one message, the
// compile runs to its end and the assembly file is complete.
TEST(Statements, MalformedStatementsFinish) {
  const char* bodies[] = {
      "IF THEN END",
      "WHILE DO END",
      "FOR FOR END",
      "REPEAT UNTIL ;",
      "x := := 5",
      "x[1] := 2",
      "x.f := 2",
      "P(1,",
      "P((",
      "P(x y z)",
      "Write(",
      "Write(,,)",
      "WriteLn(x:)",
      "Read(",
      "Read",
      "IF x = 1 THEN ELSIF ELSE ELSE END",
      "IF x = 1 THEN x := 2 ELSE ELSIF x = 3 THEN END",
      "x := (1",
      "x := 1 +",
      "a[x := 5",
      "FOR x := 1 TO DO END",
      "VAR",
      "END END",
      "c := c",
      "T := 1",
      "x := P",
      "x := T",
      "Write(P)",
      "P(T)",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto r = CompileModule(MessageModule(body));
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    // Number and wording of the messages are left open here, unlike in EveryStatementMessage,
    // because several symbols in one body may each cause one.
    EXPECT_FALSE(Lines(*r.log).empty());
    ASSERT_TRUE(r.asm_.has_value());
    // The heading of the vectors is taken as the sign that the compiler went on writing after the
    // error.
    EXPECT_NE(r.asm_->find("; Vektoren:"), std::string::npos);
  }
}

// ---------------------------------------------------------------- constant conditions

// A small interpreter for the instructions a main body of these tests is
// made of. It runs the body from "mainstart:" and records every store to a
// direct address, so control flow can be judged without pinning the text
// the compiler chooses for a constant condition.
struct Outcome {
  // If this is false and error is empty, the step limit ran out, which the tests read as an
  // endless loop.
  bool finished = false;                        // ran past the body's last line
  // Values are kept in the order they were stored, repeats included, so a test can count passes.
  // Stores through a register pointer are not entered here.
  std::map<uint32_t, std::vector<uint16_t>> stores;  // address -> values stored
  std::string error;                            // an instruction it cannot run
};

// The constructor separates labels from instructions, and Run then steps through the instructions,
// using Read and Write for operands and Condition for jumps. Registers, memory and flags are
// members that Run does not reset, so each program needs a fresh object.
class Interpreter {
 public:
  explicit Interpreter(const Strings& body) {
    for (const auto& l : body) {
      if (l.empty()) continue;
      if (l[0] != '\t') {
        // Cutting at the first colon or tab drops the "; start for" comment that a FOR label
        // carries, so the key equals the operand of a jmp.
        size_t e = l.find_first_of(":\t");
        // The label stands for the index of the next instruction. One at the very end gets
        // code_.size(), so a jump to it counts as running past the last line.
        labels_[l.substr(0, e)] = code_.size();
        continue;
      }
      code_.push_back(l);
    }
  }

  Outcome Run(int maxSteps) {
    Outcome o;
    size_t pc = 0;
    // The check for the end comes at the start of a step, so a body is reported as finished only
    // if it executes fewer than maxSteps instructions.
    for (int step = 0; step < maxSteps; ++step) {
      if (pc >= code_.size()) { o.finished = true; return o; }
      // pc already points to the next instruction here; a taken jump just overwrites it.
      const std::string& line = code_[pc++];
      std::string text = line.substr(1);
      size_t semi = text.find(';');
      if (semi != std::string::npos) text = text.substr(0, semi);
      while (!text.empty() && (text.back() == '\t' || text.back() == ' ')) text.pop_back();
      size_t tab = text.find('\t');
      std::string mn = text.substr(0, tab);
      Strings ops;
      if (tab != std::string::npos) {
        std::string rest = text.substr(tab + 1);
        size_t p;
        while ((p = rest.find(", ")) != std::string::npos) {
          ops.push_back(rest.substr(0, p));
          rest = rest.substr(p + 2);
        }
        ops.push_back(rest);
      }
      if (mn == "nop") continue;
      if (mn == "jmp") {
        // A jmp with a single operand has only a target and is unconditional.
        std::string cond = ops.size() == 2 ? ops[0] : "UC";
        const std::string& target = ops.back();
        bool taken;
        if (!Condition(cond, taken)) { o.error = line; return o; }
        if (taken) {
          auto it = labels_.find(target);
          if (it == labels_.end()) { o.error = line; return o; }
          pc = it->second;
        }
        continue;
      }
      // The remaining instructions all take two operands. Others, such as idle, end the run with
      // the line in error, so a test cannot pass on code that was not modelled.
      if (ops.size() != 2) { o.error = line; return o; }
      uint32_t src;
      if (!Read(ops[1], src)) { o.error = line; return o; }
      if (mn == "mov") {
        if (!Write(ops[0], src, o)) { o.error = line; return o; }
        // A move sets Z and N but leaves C and V alone. RepeatUntilFalseRepeats depends on this,
        // because its last move leaves Z set.
        Z_ = src == 0; N_ = (src & 0x8000) != 0;
        continue;
      }
      uint32_t dst;
      if (!Read(ops[0], dst)) { o.error = line; return o; }
      uint32_t res;
      if (mn == "add") {
        // The sum is formed in 32 bits so that the carry can be seen: 0FFFFh + 1 gives 10000h,
        // which sets C and, once masked, Z. V needs operands of equal sign and a result of the
        // other: 7FFFh + 1 = 8000h.
        res = dst + src;
        C_ = res > 0xFFFF;
        V_ = (~(dst ^ src) & (dst ^ res) & 0x8000) != 0;
      } else if (mn == "sub" || mn == "cmp") {
        // C is the borrow: 0 - 1 sets it and leaves 0FFFFh after masking. V needs operands of
        // different sign and a result whose sign differs from the first: 8000h - 1 = 7FFFh.
        res = (dst - src) & 0x1FFFF;
        C_ = dst < src;
        V_ = ((dst ^ src) & (dst ^ res) & 0x8000) != 0;
      } else if (mn == "and" || mn == "or" || mn == "xor") {
        res = mn == "and" ? (dst & src) : mn == "or" ? (dst | src) : (dst ^ src);
        C_ = V_ = false;
      } else {
        o.error = line;
        return o;
      }
      // Masking has to come before the zero test, or a sum of 10000h would not count as zero.
      res &= 0xFFFF;
      Z_ = res == 0; N_ = (res & 0x8000) != 0;
      // cmp shares the arithmetic of sub but must leave its first operand unchanged.
      if (mn != "cmp" && !Write(ops[0], res, o)) { o.error = line; return o; }
    }
    return o;
  }

 private:
  // Accepts $hex, hex with a trailing h, and signed decimal. The h form keeps 24 bits and the
  // others 16, so "-1" becomes 0FFFFh. Text with no digits to convert throws inside and comes back
  // as false.
  static bool Number(const std::string& t, uint32_t& v) {
    if (t.empty()) return false;
    try {
      if (t[0] == '$') { v = std::stoul(t.substr(1), nullptr, 16) & 0xFFFF; return true; }
      if (t.back() == 'h' || t.back() == 'H') {
        v = std::stoul(t.substr(0, t.size() - 1), nullptr, 16) & 0xFFFFFF;
        return true;
      }
      v = static_cast<uint32_t>(std::stol(t)) & 0xFFFF;
      return true;
    } catch (...) {
      return false;
    }
  }
  static bool Reg(const std::string& t, int& r) {
    if (t.size() < 2 || t[0] != 'R') return false;
    try { r = std::stoi(t.substr(1)); } catch (...) { return false; }
    // Building the name again from the number rejects spellings that stoi would accept, such as
    // "R1x" or "R01".
    return r >= 0 && r < 16 && t == "R" + std::to_string(r);
  }
  // Address of an indirect operand "[Rn]" or "[Rn+#d]".
  bool Indirect(const std::string& t, uint32_t& a) {
    if (t.size() < 4 || t.front() != '[' || t.back() != ']') return false;
    std::string in = t.substr(1, t.size() - 2);
    size_t plus = in.find("+#");
    int r;
    if (!Reg(in.substr(0, plus), r)) return false;
    uint32_t d = 0;
    if (plus != std::string::npos && !Number(in.substr(plus + 2), d)) return false;
    // The sum wraps at 16 bits, as the registers do: 0FFFEh + 4 gives address 2.
    a = (R_[r] + d) & 0xFFFF;
    return true;
  }
  // The "#" decides the meaning of a number: "#3" is the value 3, while "0E000h" alone is the word
  // stored at that address.
  bool Read(const std::string& t, uint32_t& v) {
    int r;
    uint32_t a;
    if (Reg(t, r)) { v = R_[r]; return true; }
    if (!t.empty() && t[0] == '#') return Number(t.substr(1), v);
    // A word that was never written reads as 0, because the map creates it with that value.
    if (Indirect(t, a) || Number(t, a)) { v = mem_[a]; return true; }
    return false;
  }
  bool Write(const std::string& t, uint32_t v, Outcome& o) {
    int r;
    uint32_t a;
    v &= 0xFFFF;
    if (Reg(t, r)) { R_[r] = v; return true; }
    if (Indirect(t, a)) { mem_[a] = v; return true; }
    if (!t.empty() && t[0] != '#' && Number(t, a)) {
      mem_[a] = v;
      // Only this direct form is recorded, since the tests look up x and y by their fixed
      // addresses.
      o.stores[a].push_back(static_cast<uint16_t>(v));
      return true;
    }
    return false;
  }
  // Reads the flags as a compare left them. After 8000h against 1, C is clear, so UGE is taken,
  // while N is clear and V set, so SLT is taken too. For an unknown name taken stays unset, and
  // the caller must look at the return value first.
  bool Condition(const std::string& c, bool& taken) const {
    if (c == "UC") taken = true;
    else if (c == "Z" || c == "EQ") taken = Z_;
    else if (c == "NZ" || c == "NE") taken = !Z_;
    else if (c == "C" || c == "ULT") taken = C_;
    else if (c == "NC" || c == "UGE") taken = !C_;
    else if (c == "UGT") taken = !C_ && !Z_;
    else if (c == "ULE") taken = C_ || Z_;
    else if (c == "N") taken = N_;
    else if (c == "NN") taken = !N_;
    else if (c == "V") taken = V_;
    else if (c == "NV") taken = !V_;
    else if (c == "SLT") taken = N_ != V_;
    else if (c == "SGE") taken = N_ == V_;
    else if (c == "SGT") taken = !Z_ && N_ == V_;
    else if (c == "SLE") taken = Z_ || N_ != V_;
    else return false;
    return true;
  }

  Strings code_;
  std::map<std::string, size_t> labels_;
  uint32_t R_[16] = {};
  // Each entry is a whole word under its own address; bytes are not modelled.
  std::map<uint32_t, uint32_t> mem_;
  bool Z_ = false, C_ = false, N_ = false, V_ = false;
};

// These hold for RunBody because its callers put only constants in decls; a variable declared
// there would come before x and y.
constexpr uint32_t kX = 0xE000, kY = 0xE002;

Outcome RunBody(const std::string& decls, const std::string& body) {
  auto r = CompileModule("MODULE M;\n" + decls + "VAR x, y: INTEGER;\nBEGIN " + body +
                         "\nEND M.\n");
  EXPECT_EQ(r.status, 0);
  // The log is dereferenced only when the expectation fails, which is exactly when it has a value.
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  Outcome o = Interpreter(Body(r)).Run(2000);
  EXPECT_EQ(o.error, "") << "instruction the test cannot run";
  return o;
}

// Looks through every value stored at the address, not just the last one.
bool Stored(const Outcome& o, uint32_t adr, uint16_t v) {
  auto it = o.stores.find(adr);
  if (it == o.stores.end()) return false;
  for (uint16_t s : it->second) if (s == v) return true;
  return false;
}

// Each case first compares x with 1 so that the flags hold the outcome of
// that comparison: a constant condition that jumped on those flags would go
// the wrong way. The stored values show which way the program went.
TEST(Statements, WhileTrueLoopsForever) {
  for (const std::string decl : {"", "CONST on = TRUE;\n"}) {
    const std::string cond = decl.empty() ? "TRUE" : "on";
    SCOPED_TRACE(cond);
    // x is 0, so the comparison leaves Z clear. An exit jump on NE that used this old result would
    // be taken, and x := 3 would run.
    Outcome o = RunBody(decl, "x := 0; IF x = 1 THEN END; WHILE " + cond +
                                  " DO y := 7 END; x := 3");
    EXPECT_FALSE(o.finished);
    EXPECT_TRUE(Stored(o, kY, 7));
    EXPECT_FALSE(Stored(o, kX, 3));
  }
}

TEST(Statements, WhileFalseNeverRunsItsBody) {
  // Here x is 1 and Z is set, so an exit jump on NE using the old flags would not be taken and the
  // body would store 7.
  Outcome o = RunBody("", "x := 1; IF x = 1 THEN END; WHILE FALSE DO y := 7 END; x := 3");
  EXPECT_TRUE(o.finished);
  EXPECT_FALSE(Stored(o, kY, 7));
  EXPECT_TRUE(Stored(o, kX, 3));
}

TEST(Statements, IfFalseSkipsItsBranch) {
  for (const std::string decl : {"", "CONST off = FALSE;\n"}) {
    const std::string cond = decl.empty() ? "FALSE" : "off";
    SCOPED_TRACE(cond);
    Outcome o = RunBody(decl, "x := 1; IF x = 1 THEN END; IF " + cond +
                                  " THEN y := 5 END; x := 3");
    EXPECT_TRUE(o.finished);
    EXPECT_FALSE(Stored(o, kY, 5));
    EXPECT_TRUE(Stored(o, kX, 3));
  }
}

TEST(Statements, IfFalseAsFirstConditionOfTheModuleSkipsItsBranch) {
  // No comparison comes first here, but the move of the start value sets the flags: 0 sets Z and 1
  // clears it. Whichever way a jump used them, one of the two runs would go wrong.
  for (const std::string init : {"x := 0;", "x := 1;"}) {
    SCOPED_TRACE(init);
    Outcome o = RunBody("", init + " IF FALSE THEN y := 5 END; x := 3");
    EXPECT_TRUE(o.finished);
    EXPECT_FALSE(Stored(o, kY, 5));
    EXPECT_TRUE(Stored(o, kX, 3));
  }
}

TEST(Statements, IfTrueRunsItsBranch) {
  Outcome o = RunBody("", "x := 0; IF x = 1 THEN END; IF TRUE THEN y := 5 END; x := 3");
  EXPECT_TRUE(o.finished);
  EXPECT_TRUE(Stored(o, kY, 5));
  EXPECT_TRUE(Stored(o, kX, 3));
}

TEST(Statements, IfFalseElseRunsTheElseBranch) {
  Outcome o = RunBody("", "x := 1; IF x = 1 THEN END; IF FALSE THEN y := 5 ELSE y := 6 END");
  EXPECT_TRUE(o.finished);
  EXPECT_FALSE(Stored(o, kY, 5));
  EXPECT_TRUE(Stored(o, kY, 6));
}

// The body's last move sets the zero flag from the value moved: 0 here, so a
// jump on stale flags would leave the loop.
TEST(Statements, RepeatUntilFalseRepeats) {
  Outcome o = RunBody("", "x := 1; IF x = 1 THEN END; REPEAT y := 0 UNTIL FALSE; x := 3");
  EXPECT_FALSE(o.finished);
  EXPECT_FALSE(Stored(o, kX, 3));
}

TEST(Statements, RepeatUntilTrueRunsOnce) {
  // The 7 stored in the body clears Z, so a jump back on NE using those flags would repeat the
  // loop.
  Outcome o = RunBody("", "x := 0; IF x = 1 THEN END; REPEAT y := 7 UNTIL TRUE; x := 3");
  EXPECT_TRUE(o.finished);
  // This must stop the test when y was never stored, because at() below would throw.
  ASSERT_EQ(o.stores.count(kY), 1u);
  EXPECT_EQ(o.stores.at(kY), std::vector<uint16_t>{7});
  EXPECT_TRUE(Stored(o, kX, 3));
}

// The interpreter itself, on a loop with an ordinary condition: counts
// x from 0 to 3 and stops.
TEST(Statements, InterpreterRunsAnOrdinaryLoop) {
  Outcome o = RunBody("", "x := 0; WHILE x # 3 DO x := x + 1 END; y := 9");
  EXPECT_TRUE(o.finished);
  // The first 0 is the assignment before the loop. The passes add 1, 2 and 3, and the test with x
  // = 3 ends it.
  EXPECT_EQ(o.stores[kX], (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_TRUE(Stored(o, kY, 9));
}

// ---------------------------------------------------------------- in the simulator

// The same constant conditions, run as whole programs: the text written to
// the serial channel shows which way the program went.
harness::SimRun RunProgram(const std::string& body, const std::vector<std::string>& simOpts) {
  auto r = CompileModule("MODULE M;\nVAR x, y: INTEGER;\nBEGIN " + body + "\nEND M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  return harness::Simulate(r, "M.asm", simOpts);
}

TEST(Statements, ConstantConditionsInTheSimulator) {
  // ends picks the expected exit status, shown must occur in the output and hidden must not. In
  // the last case hidden is "[A][A]", which proves that the body ran once.
  struct Case { std::string body; bool ends; std::string shown; std::string hidden; };
  const Case cases[] = {
      {"x := 1; IF x = 1 THEN END; IF FALSE THEN Write(\"[B]\") END; Write(\"[A]\")",
       true, "[A]", "[B]"},
      {"x := 0; IF x = 1 THEN END; IF TRUE THEN Write(\"[A]\") END; Write(\"[C]\")",
       true, "[A][C]", "[B]"},
      {"x := 1; IF x = 1 THEN END; IF FALSE THEN Write(\"[B]\") ELSE Write(\"[A]\") END",
       true, "[A]", "[B]"},
      {"x := 0; IF x = 1 THEN END; WHILE TRUE DO Write(\"[A]\") END; Write(\"[B]\")",
       false, "[A][A][A]", "[B]"},
      {"x := 1; IF x = 1 THEN END; WHILE FALSE DO Write(\"[B]\") END; Write(\"[A]\")",
       true, "[A]", "[B]"},
      {"x := 1; IF x = 1 THEN END; REPEAT Write(\"[A]\"); y := 0 UNTIL FALSE; Write(\"[B]\")",
       false, "[A][A][A]", "[B]"},
      {"x := 0; IF x = 1 THEN END; REPEAT Write(\"[A]\") UNTIL TRUE; Write(\"[C]\")",
       true, "[A][C]", "[A][A]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The limit stops the endless cases, which then return status 3 instead of 0.
    auto sim = RunProgram(c.body, {"--max", "200000"});
    EXPECT_EQ(sim.status, c.ends ? 0 : 3) << sim.output;
    EXPECT_NE(sim.output.find(c.shown), std::string::npos) << sim.output;
    EXPECT_EQ(sim.output.find(c.hidden), std::string::npos) << sim.output;
  }
}

// A FOR loop runs its body once for each value from the start to the limit.
TEST(Statements, LoopsInTheSimulator) {
  struct Case { std::string body; std::vector<std::string> opts; std::string out; };
  // The value written after a FOR loop is one above the limit: "7774" is three passes and x = 4,
  // "773" two passes and x = 3. In these -op1 cases the final x comes from the loop's write-back.
  const Case cases[] = {
      {"FOR x := 1 TO 3 DO Write(x) END", {}, "123"},
      {"y := 2; FOR x := 1 TO y DO Write(x) END; Write(x)", {}, "123"},
      {"FOR x := 1 TO 3 DO Write(7) END; Write(x)", {"-op1"}, "7774"},
      {"y := 2; FOR x := 1 TO y DO Write(7) END; Write(x)", {"-op1"}, "773"},
      {"x := 0; REPEAT x := x + 1; Write(x) UNTIL x = 3;", {}, "123"},
      {"x := 3; WHILE x # 0 DO Write(x); x := x - 1 END", {}, "321"},
      {"x := 2; IF x = 1 THEN Write(1) ELSIF x = 2 THEN Write(2) ELSE Write(3) END", {}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = CompileModule("MODULE M;\nVAR x, y: INTEGER;\nBEGIN " + c.body + "\nEND M.\n",
                           c.opts);
    EXPECT_FALSE(r.log.has_value()) << *r.log;
    auto sim = harness::Simulate(r, "M.asm", {"--max", "200000"});
    EXPECT_EQ(sim.status, 0) << sim.output;
    // The whole output must match, so a missing or extra pass fails the case.
    EXPECT_EQ(sim.output, c.out);
  }
}

}  // namespace
