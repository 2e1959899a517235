// Procedures: entry and exit lines of frame, small and interrupt
// procedures, the call sequence and every way of passing a parameter, the
// order of nested procedure code, the vector table entries of interrupt
// procedures, the "RegUsed[" console lines, and the messages of faulty
// headings and calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"
#include "support/program.h"

namespace {

using harness::CompileModule;
using harness::Lines;
using harness::Procedure;
using Strings = std::vector<std::string>;
using support::Body;
using support::Join;
using support::LogLine;
using support::ProcBody;
using support::VectorTable;

// Every line from the end of the startup code to the endless loop.
Strings Code(const std::string& asmText) {
  Strings all = Lines(asmText);
  Strings out;
  size_t i = 0;
  while (i < all.size() && all[i] != "; End Of Init") ++i;
  for (i += 2; i < all.size(); ++i) {
    if (all[i].empty() && i + 1 < all.size() && all[i + 1] == "; Endlosschleife:") break;
    out.push_back(all[i]);
  }
  return out;
}

// A module that must compile without messages and leave no register in use.
harness::Run Clean(const std::string& src) {
  return support::Clean(src, {}, {.asmFile = true, .noRegUsed = true});
}

const Strings kOpenBank = {"\tpush\tR0", "\tadd\tCP, #32", "\tnop", "\tpop\tR0"};

Strings FrameOpen(int size) {
  return Join({kOpenBank, {"\tmov\tR1, R0", "\tsub\tR0, #" + std::to_string(size)}});
}

Strings Exit(const std::string& name) {
  return {"\tsub\tCP, #32", "\tret\t\t\t\t; " + name};
}

// The asm from the empty line before "; Vektoren:" to the end.
Strings Vectors(const std::string& asmText) {
  Strings all = Lines(asmText);
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i] == "; Vektoren:") return Strings(all.begin() + i - 1, all.end());
  return {};
}

// ---------------------------------------------------------------- entry, exit, calls

TEST(Procedures, FrameProcedureWithoutParametersStillGetsAFrame) {
  auto r = Clean("MODULE M;\nPROCEDURE P;\nBEGIN END P;\nBEGIN P END M.\n");
  const std::string a = r.asm_.value_or("");
  EXPECT_EQ(Procedure(a, "P"), Join({{"P:"}, Exit("P")}));
  EXPECT_EQ(Body(a), Join({FrameOpen(0), {"\tcall\tP"}}));
}

TEST(Procedures, EmptyParenthesesDeclareAndPassNothing) {
  auto r = Clean("MODULE M;\nPROCEDURE P();\nBEGIN END P;\nBEGIN P(); P END M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            Join({FrameOpen(0), {"\tcall\tP"}, FrameOpen(0), {"\tcall\tP"}}));
}

TEST(Procedures, SmallProcedureCallHasNoFrameLines) {
  auto r = Clean(
      "MODULE M;\nVAR g: INTEGER;\n"
      "PROCEDURE* Q(a, b: INTEGER);\nBEGIN END Q;\n"
      "BEGIN Q(g, 10) END M.\n");
  const std::string a = r.asm_.value_or("");
  EXPECT_EQ(Procedure(a, "Q"), Join({{"Q:"}, Exit("Q")}));
  EXPECT_EQ(Body(a), Join({kOpenBank, {"\tmov\tR15, 0E000h", "\tmov\tR14, #0000Ah",
                                       "\tcall\tQ"}}));
}

TEST(Procedures, FrameParametersAreStoredInOrder) {
  auto r = Clean(
      "MODULE M;\nPROCEDURE N(a, b, c: INTEGER);\nBEGIN END N;\n"
      "BEGIN N(1, 2, 3) END M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            Join({FrameOpen(6),
                  {"\tmov\tR2, #00001h", "\tmov\t[R0+#0], R2",
                   "\tmov\tR2, #00002h", "\tmov\t[R0+#2], R2",
                   "\tmov\tR2, #00003h", "\tmov\t[R0+#4], R2",
                   "\tcall\tN"}}));
}

// Parameters and locals share one numbering; the frame size at the call is
// their total.
TEST(Procedures, ParametersAndLocalsAreNumberedTogether) {
  auto r = Clean(
      "MODULE M;\nVAR f: BOOLEAN;\n"
      "PROCEDURE P(a, b: INTEGER; VAR c: BOOLEAN); VAR d: INTEGER;\n"
      "BEGIN d := b END P;\n"
      "PROCEDURE* Q(x: INTEGER); VAR y: INTEGER;\n"
      "BEGIN y := x END Q;\n"
      "BEGIN P(1, 2, f); Q(5) END M.\n");
  const std::string a = r.asm_.value_or("");
  EXPECT_EQ(ProcBody(a, "P"), (Strings{"\tmov\tR2, [R0+#2]", "\tmov\t[R0+#6], R2"}));
  EXPECT_EQ(ProcBody(a, "Q"), Strings{"\tmov\tR14, R15"});
  EXPECT_EQ(Body(a),
            Join({FrameOpen(8),
                  {"\tmov\tR2, #00001h", "\tmov\t[R0+#0], R2",
                   "\tmov\tR2, #00002h", "\tmov\t[R0+#2], R2",
                   "\tmov\tR2, #0E000h", "\tmov\t[R0+#4], R2",
                   "\tcall\tP"},
                  kOpenBank, {"\tmov\tR15, #00005h", "\tcall\tQ"}}));
}

TEST(Procedures, RecursiveCallIsAccepted) {
  auto r = Clean("MODULE M;\nPROCEDURE P;\nBEGIN P END P;\nEND M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "P"), Join({FrameOpen(0), {"\tcall\tP"}}));
}

// ---------------------------------------------------------------- parameter rows

TEST(Procedures, PassingToSmallProcedureFromModuleLevel) {
  auto r = Clean(
      "MODULE M;\nVAR g: INTEGER;\n"
      "PROCEDURE* S(s: STRING; c: INTEGER; VAR v: INTEGER; w: INTEGER);\nBEGIN END S;\n"
      "BEGIN S(\"hi\", 10, g, g) END M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            Join({kOpenBank,
                  {"\tmov\tR15, #String0", "\tmov\tR14, #0000Ah",
                   "\tmov\tR13, #0E000h", "\tmov\tR12, 0E000h", "\tcall\tS"}}));
}

// The caller's registers lie in the bank below: R(16 - v/2) at CP - v.
TEST(Procedures, PassingSmallProcedureVariablesToSmallProcedure) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE* S(VAR p: INTEGER; q: INTEGER);\nBEGIN END S;\n"
      "PROCEDURE* C; VAR a, b: INTEGER;\nBEGIN S(b, a) END C;\n"
      "END M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "C"),
            Join({kOpenBank,
                  {"\tmov\tR2, CP", "\tsub\tR2, #4", "\tmov\tR15, R2",
                   "\tmov\tR2, CP", "\tsub\tR2, #2", "\tmov\tR14, [R2]",
                   "\tcall\tS"}}));
}

// A small callee gets no frame, so R0 of its bank still addresses the
// caller's frame.
TEST(Procedures, PassingFrameVariablesByValueToSmallProcedure) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE* S(a, b: INTEGER);\nBEGIN END S;\n"
      "PROCEDURE F; VAR u, v: INTEGER;\nBEGIN S(v, u) END F;\n"
      "END M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "F"),
            Join({kOpenBank,
                  {"\tmov\tR15, [R0+#2]", "\tmov\tR14, [R0+#0]", "\tcall\tS"}}));
}

TEST(Procedures, PassingToFrameProcedureFromModuleLevel) {
  auto r = Clean(
      "MODULE M;\nVAR g: INTEGER; b: BOOLEAN;\n"
      "PROCEDURE N(s: STRING; c: INTEGER; VAR v: INTEGER; w: INTEGER; f: BOOLEAN);\n"
      "BEGIN END N;\n"
      "BEGIN N(\"hi\", 10, g, g, b) END M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            Join({FrameOpen(10),
                  {"\tmov\tR2, #String0", "\tmov\t[R0+#0], R2",
                   "\tmov\tR2, #0000Ah", "\tmov\t[R0+#2], R2",
                   "\tmov\tR2, #0E000h", "\tmov\t[R0+#4], R2",
                   "\tmov\tR2, 0E000h", "\tmov\t[R0+#6], R2",
                   "\tmov\tR2, 0E002h", "\tmov\t[R0+#8], R2",
                   "\tcall\tN"}}));
}

// R1 of the callee's bank holds the caller's R0, the base of the caller's frame.
TEST(Procedures, PassingFrameVariablesToFrameProcedure) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE N(p: INTEGER; VAR q: INTEGER);\nBEGIN END N;\n"
      "PROCEDURE F; VAR u, v: INTEGER;\nBEGIN N(v, u) END F;\n"
      "END M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "F"),
            Join({FrameOpen(4),
                  {"\tmov\tR2, R1", "\tadd\tR2, #2", "\tmov\tR2, [R2]",
                   "\tmov\t[R0+#0], R2",
                   "\tmov\tR2, R1", "\tadd\tR2, #0", "\tmov\t[R0+#2], R2",
                   "\tcall\tN"}}));
}

// Locals passed across procedure kinds compile without complaint.
TEST(Procedures, LocalsPassedAcrossProcedureKindsCompile) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE* S(VAR p: INTEGER);\nBEGIN END S;\n"
      "PROCEDURE N(p: INTEGER; VAR q: INTEGER);\nBEGIN END N;\n"
      "PROCEDURE F; VAR u: INTEGER;\nBEGIN S(u) END F;\n"
      "PROCEDURE* C; VAR a: INTEGER;\nBEGIN N(a, a) END C;\n"
      "END M.\n");
  const std::string a = r.asm_.value_or("");
  Strings f = ProcBody(a, "F"), c = ProcBody(a, "C");
  ASSERT_FALSE(f.empty());
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(f.back(), "\tcall\tS");
  EXPECT_EQ(c.back(), "\tcall\tN");
}

// ---------------------------------------------------------------- call messages

TEST(Procedures, ParameterOfWrongModeOrType) {
  auto r = CompileModule(
      "MODULE M;\n"
      "VAR g: INTEGER;\n"
      "PROCEDURE N(p: INTEGER; VAR q: INTEGER); BEGIN END N;\n"
      "PROCEDURE* S(p: INTEGER); BEGIN END S;\n"
      "PROCEDURE F(VAR r: INTEGER);\n"
      "BEGIN N(r, g) END F;\n"
      "PROCEDURE G(VAR r: INTEGER);\n"
      "BEGIN S(r) END G;\n"
      "BEGIN N(TRUE, g) END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), (Strings{LogLine(6, "parametertype?"),
                                    LogLine(8, "parametertype?"),
                                    LogLine(9, "bad parameter type")}));
  // Nothing is passed for the faulty parameter, but the next one keeps its
  // position and the call is made.
  const std::string a = r.asm_.value_or("");
  const Strings second = {"\tmov\tR2, #0E000h", "\tmov\t[R0+#2], R2", "\tcall\tN"};
  EXPECT_EQ(ProcBody(a, "F"), Join({FrameOpen(4), second}));
  EXPECT_EQ(ProcBody(a, "G"), Join({kOpenBank, {"\tcall\tS"}}));
  EXPECT_EQ(Body(a), Join({FrameOpen(4), second}));
}

// A VAR formal takes a variable's address: a number, a Boolean constant, a
// declared constant or a string has none.
TEST(Procedures, ConstantForVarFormalIsRefused) {
  auto r = CompileModule(
      "MODULE M;\n"
      "CONST K = 7;\n"
      "PROCEDURE Set(VAR x: INTEGER; v: INTEGER); BEGIN x := v END Set;\n"
      "PROCEDURE B(VAR b: BOOLEAN); BEGIN END B;\n"
      "PROCEDURE T(VAR s: STRING); BEGIN END T;\n"
      "BEGIN\n"
      "Set(57346, 5);\n"
      "B(FALSE);\n"
      "Set(K, 1);\n"
      "T(\"abc\") END M.\n");
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), (Strings{LogLine(7, "parametertype?"), LogLine(8, "parametertype?"),
                                    LogLine(9, "parametertype?"), LogLine(10, "parametertype?")}));
}

TEST(Procedures, CallMessages) {
  struct Case { std::string stmt; std::string msg; Strings body; };
  const Case cases[] = {
      {"N(1)", "too few parameters",
       Join({FrameOpen(4), {"\tmov\tR2, #00001h", "\tmov\t[R0+#0], R2"}})},
      {"N(1 g)", ") or , ?",
       Join({FrameOpen(4), {"\tmov\tR2, #00001h", "\tmov\t[R0+#0], R2",
                            "\tmov\tR2, #0E000h", "\tmov\t[R0+#2], R2", "\tcall\tN"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stmt);
    auto r = CompileModule(
        "MODULE M;\nVAR g: INTEGER;\n"
        "PROCEDURE N(p: INTEGER; VAR q: INTEGER); BEGIN END N;\n"
        "PROCEDURE P(p: INTEGER); BEGIN END P;\n"
        "BEGIN " + c.stmt + " END M.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    EXPECT_EQ(Lines(*r.log), Strings{LogLine(5, c.msg)});
    EXPECT_EQ(Body(r.asm_.value_or("")), c.body);
  }
}

// The extra parameter's code is still emitted, but nothing is passed for it.
TEST(Procedures, TooManyParametersStillCompilesTheExtraExpression) {
  auto r = CompileModule(
      "MODULE M;\nVAR g: INTEGER;\n"
      "PROCEDURE P(p: INTEGER); BEGIN END P;\n"
      "BEGIN P(1, g + 1) END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, "too many parameters")});
  Strings body = Body(r.asm_.value_or(""));
  const Strings head = Join({FrameOpen(2), {"\tmov\tR2, #00001h", "\tmov\t[R0+#0], R2"}});
  ASSERT_EQ(body.size(), head.size() + 3) << ::testing::PrintToString(body);
  EXPECT_EQ(Strings(body.begin(), body.begin() + head.size()), head);
  // The sum, in whichever scratch register: a load of g and an add of 1.
  const std::string load = body[head.size()], add = body[head.size() + 1];
  const std::string reg = load.substr(5, load.find(',') - 5);
  EXPECT_EQ(load, "\tmov\t" + reg + ", 0E000h");
  EXPECT_EQ(add, "\tadd\t" + reg + ", #1");
  EXPECT_EQ(body.back(), "\tcall\tP");
}

// A nested procedure cannot call the procedure that encloses it: that one
// is still being declared.
TEST(Procedures, ForwardCall) {
  auto r = CompileModule(
      "MODULE M;\n"
      "PROCEDURE P;\n"
      "PROCEDURE Q;\n"
      "BEGIN P END Q;\n"
      "BEGIN Q END P;\n"
      "END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, "forward call")});
  const std::string a = r.asm_.value_or("");
  for (const auto& l : Procedure(a, "Q")) EXPECT_NE(l, "\tcall\tP");
  EXPECT_EQ(ProcBody(a, "P"), Join({FrameOpen(0), {"\tcall\tQ"}}));
}

TEST(Procedures, NoCallsInInterruptProcedures) {
  auto r = CompileModule(
      "MODULE M;\n"
      "PROCEDURE P; BEGIN END P;\n"
      "PROCEDURE ISR [32];\n"
      "BEGIN P END ISR;\n"
      "END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, "No procedure-call in interrupt!")});
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "T0INT"),
            (Strings{"\tadd\tCP, #32", "\tnop"}));
}

// ---------------------------------------------------------------- interrupt procedures

TEST(Procedures, InterruptProceduresAndTheirVectors) {
  auto r = Clean(
      "MODULE M;\nVAR g: INTEGER;\n"
      "PROCEDURE ISR [32];\nVAR a: INTEGER;\nBEGIN a := 1; g := a END ISR;\n"
      "PROCEDURE* ISR [2];\nBEGIN g := g + 1 END;\n"
      "PROCEDURE ISR [71];\nBEGIN END ISR;\n"
      "BEGIN END M.\n");
  const std::string a = r.asm_.value_or("");
  EXPECT_EQ(Procedure(a, "T0INT"),
            (Strings{"T0INT:", "\tadd\tCP, #32", "\tnop",
                     "\tmov\tR15, #1", "\tmov\t0E000h, R15",
                     "\tsub\tCP, #32", "\treti\t\t\t\t; T0INT"}));
  // Expression code of an interrupt procedure starts at R0.
  EXPECT_EQ(Procedure(a, "NMITRAP"),
            (Strings{"NMITRAP:", "\tadd\tCP, #32", "\tnop",
                     "\tmov\tR0, 0E000h", "\tadd\tR0, #1", "\tmov\t0E000h, R0",
                     "\tsub\tCP, #32", "\treti\t\t\t\t; NMITRAP"}));
  EXPECT_EQ(Procedure(a, "S0TBINT"),
            (Strings{"S0TBINT:", "\tadd\tCP, #32", "\tnop",
                     "\tsub\tCP, #32", "\treti\t\t\t\t; S0TBINT"}));
  EXPECT_EQ(Vectors(a), VectorTable({2, 32, 71}));
}

TEST(Procedures, ModuleWithoutInterruptProceduresReturnsFromEveryVector) {
  auto r = Clean("MODULE M;\nBEGIN END M.\n");
  EXPECT_EQ(Vectors(r.asm_.value_or("")), VectorTable({}));
}

// ---------------------------------------------------------------- nesting

TEST(Procedures, NestedProceduresPrecedeTheEnclosingEntry) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE A;\n"
      "PROCEDURE B;\nBEGIN END B;\n"
      "PROCEDURE* C;\nBEGIN END C;\n"
      "BEGIN B; C END A;\n"
      "BEGIN A END M.\n");
  EXPECT_EQ(Code(r.asm_.value_or("")),
            Join({{"B:"}, Exit("B"),
                  {"C:"}, Exit("C"),
                  {"A:"}, FrameOpen(0), {"\tcall\tB"}, kOpenBank, {"\tcall\tC"}, Exit("A"),
                  {"mainstart:"}, FrameOpen(0), {"\tcall\tA"}}));
}

// ---------------------------------------------------------------- register bookkeeping

// The console lines that begin with "RegUsed[", in order.
Strings RegUsedLines(const std::string& console) {
  Strings out;
  size_t start = 0;
  while (start < console.size()) {
    size_t e = console.find('\n', start);
    if (e == std::string::npos) e = console.size();
    std::string line = console.substr(start, e - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("RegUsed[", 0) == 0) out.push_back(line);
    start = e + 1;
  }
  return out;
}

// The increment of a FOR variable of the enclosing procedure takes a
// register and then refuses the variable, so the register is still counted
// when the procedure ends: the console reports it, and the next procedure
// starts with every count at 0 again.
TEST(Procedures, RegisterStillCountedAtTheEndIsReported) {
  auto r = CompileModule(
      "MODULE M;\n"
      "PROCEDURE P; VAR u: INTEGER;\n"
      "PROCEDURE Q;\n"
      "BEGIN FOR u := 1 TO 3 DO END\n"
      "END Q;\n"
      "BEGIN END P;\n"
      "PROCEDURE Z; VAR v: INTEGER;\n"
      "BEGIN v := 7 END Z;\n"
      "END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log).front(), LogLine(4, "level?!"));
  EXPECT_EQ(RegUsedLines(r.console), Strings{"RegUsed[2] = 1"}) << r.console;
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "Z"),
            (Strings{"\tmov\tR2, #7", "\tmov\t[R0+#0], R2"}));
}

// ---------------------------------------------------------------- headings

// Each faulty heading stands on line 4. After it a procedure with a local
// and the main body must compile as usual: the module scope and the level
// are intact.
TEST(Procedures, HeadingMessages) {
  struct Case { std::string heading; std::string msg; };
  const Case cases[] = {
      {"PROCEDURE P(a: INTEGER;); BEGIN END P;", "???"},
      {"PROCEDURE P(a: INTEGER b: INTEGER); BEGIN END P;", ")?"},
      {"PROCEDURE P(a: INTEGER) VAR x: INTEGER; BEGIN END P;", ";???"},
      {"PROCEDURE P(a INTEGER); BEGIN END P;", ":?"},
      {"PROCEDURE P(a: 5); BEGIN END P;", "ident?"},
      {"PROCEDURE P(a: g); BEGIN END P;", "type?"},
      {"PROCEDURE P(a: INTEGER; a: INTEGER); BEGIN END P;", "mult def"},
      {"PROCEDURE P; BEGIN END Q;", "no match"},
      {"PROCEDURE P; PROCEDURE Q; BEGIN END Q BEGIN END P;", ";?"},
      {"PROCEDURE* S; VAR a, b, c, d, e, f, g, h, i: INTEGER; BEGIN END S;",
       "too many variables for procedure"},
      {"PROCEDURE ISR [32]; VAR a, b, c, d, e, f, g, h, i: INTEGER; BEGIN END ISR;",
       "too many variables for interrupt"},
      {"PROCEDURE ISR [32; BEGIN END ISR;", "]?"},
      {"PROCEDURE ISR [32]; BEGIN END T0INT;", "no match"},
      {"PROCEDURE ISR [32]; BEGIN END; PROCEDURE ISR [32]; BEGIN END;", "mult def"},
      {"PROCEDURE ISR 32; BEGIN END;", "[?"},
      {"PROCEDURE ISR [g]; BEGIN END;", "interrupt-vector?"},
      {"PROCEDURE ISR []; VAR k: INTEGER; BEGIN k := 1 END;", "interrupt-vector?"},
      {"PROCEDURE P; PROCEDURE ISR [32]; BEGIN END; BEGIN END P;", "interrupt-level?"},
      {"PROCEDURE P(a: A); BEGIN END P;", "no struct params"},
      {"PROCEDURE P(VAR r: R); BEGIN END P;", "no struct params"},
      {"PROCEDURE* P(x: INTEGER; a: A); BEGIN END P;", "no struct params"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    auto r = CompileModule(
        "MODULE M;\n"
        "TYPE A = ARRAY 2 OF INTEGER; R = RECORD f: INTEGER END;\n"
        "VAR g: INTEGER;\n" +
        c.heading + "\n"
        "PROCEDURE Z; VAR z: INTEGER; BEGIN z := g END Z;\n"
        "BEGIN g := 1 END M.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, c.msg)});
    const std::string a = r.asm_.value_or("");
    EXPECT_EQ(ProcBody(a, "Z"), (Strings{"\tmov\tR2, 0E000h", "\tmov\t[R0+#0], R2"}));
    EXPECT_EQ(Body(a), (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
  }
}

// A vector number outside the table, or one that names no entry, is
// refused, and nothing is written into or beyond the vector table.
TEST(Procedures, InterruptVectorWithoutEntry) {
  for (const char* n : {"72", "100", "65535", "1", "3", "5", "7", "8", "9", "11", "15"}) {
    SCOPED_TRACE(n);
    auto r = CompileModule(
        "MODULE M;\n"
        "VAR g: INTEGER;\n"
        "PROCEDURE Y; BEGIN END Y;\n"
        "PROCEDURE ISR [" + std::string(n) + "]; VAR k: INTEGER; BEGIN k := 1 END;\n"
        "PROCEDURE Z; VAR z: INTEGER; BEGIN z := g END Z;\n"
        "BEGIN g := 1 END M.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, "interrupt-vector?")});
    const std::string a = r.asm_.value_or("");
    EXPECT_EQ(ProcBody(a, "Z"), (Strings{"\tmov\tR2, 0E000h", "\tmov\t[R0+#0], R2"}));
    EXPECT_EQ(Body(a), (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
    EXPECT_EQ(Vectors(a), VectorTable({}));
  }
}

TEST(Procedures, BadVectorHeadingsLeaveTheVectorTableAlone) {
  for (const char* heading : {"PROCEDURE ISR 32; BEGIN END;",
                              "PROCEDURE ISR [g]; BEGIN END;",
                              "PROCEDURE P; PROCEDURE ISR [32]; BEGIN END; BEGIN END P;"}) {
    SCOPED_TRACE(heading);
    auto r = CompileModule("MODULE M;\nVAR g: INTEGER;\n" + std::string(heading) +
                           "\nBEGIN END M.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Vectors(r.asm_.value_or("")), VectorTable({}));
  }
}

// Procedures inside an interrupt procedure are refused; the interrupt
// procedure itself keeps its interrupt entry, registers and return.
TEST(Procedures, ProcedureInsideInterruptProcedureIsRejected) {
  for (const char* nested : {"PROCEDURE Q; BEGIN END Q;", "PROCEDURE* Q; BEGIN END Q;"}) {
    SCOPED_TRACE(nested);
    auto r = CompileModule(
        "MODULE M;\n"
        "VAR g: INTEGER;\n"
        "PROCEDURE ISR [32];\n"
        "VAR a: INTEGER;\n" +
        std::string(nested) + "\n"
        "BEGIN a := 1;\n"
        "g := a\n"
        "END ISR;\n"
        "BEGIN g := 2 END M.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    Strings log = Lines(*r.log);
    ASSERT_EQ(log.size(), 1u) << *r.log;
    EXPECT_EQ(log[0].rfind("  Line    5 : ", 0), 0u) << log[0];
    const std::string a = r.asm_.value_or("");
    EXPECT_EQ(Procedure(a, "T0INT"),
              (Strings{"T0INT:", "\tadd\tCP, #32", "\tnop",
                       "\tmov\tR15, #1", "\tmov\t0E000h, R15",
                       "\tsub\tCP, #32", "\treti\t\t\t\t; T0INT"}));
    EXPECT_EQ(Body(a), (Strings{"\tmov\tR1, #2", "\tmov\t0E000h, R1"}));
    EXPECT_EQ(Vectors(a), VectorTable({32}));
  }
}

TEST(Procedures, ExactlySixteenBytesOfRegisterVariablesAreAllowed) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE* R(a, b: INTEGER); VAR c, d, e, f, g, h: INTEGER;\nBEGIN h := a END R;\n"
      "PROCEDURE ISR [33]; VAR a, b, c, d, e, f, g, h: INTEGER;\nBEGIN h := a END ISR;\n"
      "END M.\n");
  const std::string a = r.asm_.value_or("");
  EXPECT_EQ(ProcBody(a, "R"), Strings{"\tmov\tR8, R15"});
  EXPECT_EQ(ProcBody(a, "T1INT"),
            (Strings{"\tadd\tCP, #32", "\tnop", "\tmov\tR8, R15"}));
}

// Malformed headings and parameter lists: messages, then a complete output.
TEST(Procedures, MalformedHeadingsFinish) {
  const char* headings[] = {
      "PROCEDURE P(; BEGIN END P;",
      "PROCEDURE P(VAR; BEGIN END P;",
      "PROCEDURE P(a: INTEGER; VAR b: BOOLEAN; BEGIN END P;",
      "PROCEDURE P(a:); BEGIN END P;",
      "PROCEDURE P((a)); BEGIN END P;",
      "PROCEDURE P; BEGIN END P END P;",
      "PROCEDURE ISR [[32]]; BEGIN END;",
      "PROCEDURE ISR [32](a: INTEGER); BEGIN END;",
      "PROCEDURE ISR; BEGIN END;",
      "PROCEDURE* ISR [x; BEGIN END;",
      "PROCEDURE P; PROCEDURE ISR; BEGIN END; BEGIN END P;",
      "PROCEDURE ISR [32]; PROCEDURE ISR [33]; BEGIN END; BEGIN END;",
  };
  for (const char* h : headings) {
    SCOPED_TRACE(h);
    auto r = CompileModule("MODULE M;\nVAR g: INTEGER;\n" + std::string(h) +
                           "\nBEGIN g := 1 END M.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    EXPECT_FALSE(Lines(*r.log).empty());
    ASSERT_TRUE(r.asm_.has_value());
    EXPECT_NE(r.asm_->find("; Vektoren:"), std::string::npos);
  }
}

// ---------------------------------------------------------------- in the simulator

// Value and VAR parameters passed from the main body, from a small and from
// a frame procedure to small and frame callees; each callee prints what it
// received and stores into its VAR parameter, and the caller prints that.
TEST(Procedures, ParametersInTheSimulator) {
  auto r = CompileModule(
      "MODULE M;\n"
      "VAR g, h: INTEGER;\n"
      "PROCEDURE* S(c: INTEGER; VAR v: INTEGER; w: INTEGER);\n"
      "BEGIN Write(c, w); v := w END S;\n"
      "PROCEDURE N(c: INTEGER; VAR v: INTEGER; w: INTEGER);\n"
      "BEGIN Write(c, w); v := c END N;\n"
      "PROCEDURE* C; VAR a, b: INTEGER;\n"
      "BEGIN a := 3; b := 0; S(a, b, 7); Write(b); a := 6; N(a, b, 1); Write(b) END C;\n"
      "PROCEDURE F; VAR u, v: INTEGER;\n"
      "BEGIN u := 5; v := 0; N(u, v, 8); Write(v); S(u, v, 9); Write(v) END F;\n"
      "BEGIN h := 2; S(1, g, h); Write(g); N(4, g, h); Write(g); C; F\n"
      "END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  auto sim = harness::Simulate(r, "M.asm", {"--max", "500000"});
  EXPECT_EQ(sim.status, 0) << sim.output;
  // main: 1 2 | 2 | 4 2 | 4;  C: 3 7 | 7 | 6 1 | 6;  F: 5 8 | 5 | 5 9 | 9
  EXPECT_EQ(sim.output, "12" "2" "42" "4" "37" "7" "61" "6" "58" "5" "59" "9");
}

// A timer interrupt requested three times runs the interrupt procedure
// three times through its vector, and the interrupted loop goes on.
TEST(Procedures, InterruptProcedureInTheSimulator) {
  auto r = CompileModule(
      "MODULE M;\n"
      "SFR T0IC; PSW;\n"
      "VAR g, k: INTEGER;\n"
      "PROCEDURE ISR [32]; VAR a: INTEGER;\n"
      "BEGIN a := 1; g := g + a END ISR;\n"
      "BEGIN g := 0; k := 0; T0IC := $44; PSW := $800;\n"
      "WHILE g < 3 DO k := 1 END; Write(g, k)\n"
      "END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  auto sim = harness::Simulate(r, "M.asm", {"--max", "500000", "--irq", "32:50:3"});
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_EQ(sim.output, "31");
}

}  // namespace
