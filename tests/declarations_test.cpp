// Declarations: where variables, fields and frame slots land, what constants
// and type names stand for, how SFR names are written, the order of the
// sections, and every message of a faulty declaration.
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
// a hang on a faulty declaration fails the test instead of stalling it.
harness::Run CompileGuarded(const std::string& source) {
  return harness::CompileGuarded(source, "rukc-decl");
}

// A module that must compile without messages.
harness::Run Clean(const std::string& src) { return support::Clean(src, {}, {.asmFile = true}); }

Text CleanBody(const std::string& src) {
  return support::CleanBody(src, {}, {.asmFile = true});
}

// A procedure must also leave no register in use.
Text CleanProc(const std::string& src, const std::string& name) {
  return support::CleanProc(src, name, {}, {.asmFile = true, .noRegUsed = true});
}

// The line after "writeval:": it loads the start of the digit buffer, which
// lies right after the module's variables.
std::string DigitBufferLine(const std::string& asmText) {
  Text lines = harness::Lines(asmText);
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == "writeval:") return lines[i + 1];
  return "";
}

struct LayoutCase {
  const char* decls;
  const char* target;  // an INTEGER variable declared last
  const char* adr;     // its address
  const char* top;     // first address after all module variables
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << support::Quoted(c.decls) << ": " << c.target << " at " << c.adr << ", top " << c.top;
}

class DeclarationsLayout : public ::testing::TestWithParam<LayoutCase> {};

// Module variables follow one another from the start of RAM, each taking
// the size of its type; the digit buffer of the output routines follows.
TEST_P(DeclarationsLayout, VariablesFollowOneAnother) {
  const LayoutCase& c = GetParam();
  harness::Run r = Clean(std::string("MODULE M; ") + c.decls + " BEGIN " + c.target +
                         " := 1; WriteLn END M.\n");
  ASSERT_TRUE(r.asm_);
  Text body = harness::MainBody(*r.asm_);
  ASSERT_GE(body.size(), 3u);
  EXPECT_EQ(body[1], "\tmov\tR1, #1") << c.decls;
  EXPECT_EQ(body[2], std::string("\tmov\t") + c.adr + ", R1") << c.decls;
  EXPECT_EQ(DigitBufferLine(*r.asm_), std::string("\tmov\tR2, #") + c.top) << c.decls;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclarationsLayout,
    ::testing::Values(
        LayoutCase{"VAR x: INTEGER;", "x", "0E000h", "0E002h"},
        LayoutCase{"VAR a, b: INTEGER; c: BOOLEAN; x: INTEGER;", "x", "0E006h", "0E008h"},
        LayoutCase{"VAR a: ARRAY 10 OF INTEGER; x: INTEGER;", "x", "0E014h", "0E016h"},
        LayoutCase{"VAR a: ARRAY 0 OF INTEGER; x: INTEGER;", "x", "0E000h", "0E002h"},
        // The length is taken modulo 32767.
        LayoutCase{"VAR a: ARRAY 32767 OF INTEGER; x: INTEGER;", "x", "0E000h", "0E002h"},
        LayoutCase{"VAR a: ARRAY 32768 OF INTEGER; x: INTEGER;", "x", "0E002h", "0E004h"},
        LayoutCase{"VAR m: ARRAY 2 OF ARRAY 3 OF INTEGER; x: INTEGER;", "x", "0E00Ch",
                   "0E00Eh"},
        LayoutCase{"CONST N = 3; VAR a: ARRAY N * 2 OF INTEGER; x: INTEGER;", "x", "0E00Ch",
                   "0E00Eh"},
        LayoutCase{"TYPE R = RECORD x, y: INTEGER; f: BOOLEAN END; VAR r: R; x: INTEGER;", "x",
                   "0E006h", "0E008h"},
        LayoutCase{"VAR e: RECORD END; x: INTEGER;", "x", "0E000h", "0E002h"},
        LayoutCase{"TYPE Int = INTEGER; Vec = ARRAY 3 OF Int; VAR v, w: Vec; x: Int;", "x",
                   "0E00Ch", "0E00Eh"},
        LayoutCase{"TYPE R = RECORD a, b, c: INTEGER END; VAR t: ARRAY 2 OF R; x: INTEGER;",
                   "x", "0E00Ch", "0E00Eh"}),
    [](const auto& info) { return support::CaseName(info.param.decls); });

// A field's offset is the size of the fields before it, whatever their type.
TEST(Declarations, FieldOffsetsAddUpTheFieldsBefore) {
  EXPECT_EQ(CleanBody("MODULE M; TYPE R = RECORD x: INTEGER; s: ARRAY 2 OF INTEGER; "
                      "f, g: BOOLEAN END; VAR v: INTEGER; r: R; "
                      "BEGIN r.f := TRUE; r.g := FALSE; r.x := v END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E008h, R1", "\tmov\tR1, #0",
                  "\tmov\t0E00Ah, R1", "\tmov\tR1, 0E000h", "\tmov\t0E002h, R1"}));
}

// Constants are folded at declaration time and keep their type.
TEST(Declarations, ConstantsStandForTheirValue) {
  EXPECT_EQ(CleanBody("MODULE M; CONST N = 3 * 4; K = N + 1; T = TRUE; H = $FF; "
                      "VAR x: INTEGER; b: BOOLEAN; BEGIN x := N; x := K; b := T; x := H END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, #12", "\tmov\t0E000h, R1", "\tmov\tR1, #13",
                  "\tmov\t0E000h, R1", "\tmov\tR1, #1", "\tmov\t0E002h, R1", "\tmov\tR1, #255",
                  "\tmov\t0E000h, R1"}));
}

// A type name stands for the very type it names: assignments between the
// name and the type need no conversion and give no message.
TEST(Declarations, TypeNamesAreTheSameType) {
  EXPECT_EQ(CleanBody("MODULE M; TYPE Int = INTEGER; Flag = BOOLEAN; "
                      "VAR i: Int; x: INTEGER; f: Flag; b: BOOLEAN; BEGIN i := x; f := b END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, 0E002h", "\tmov\t0E000h, R1", "\tmov\tR1, 0E006h",
                  "\tmov\t0E004h, R1"}));
}

// An SFR declared with "=" is written under the register name; one
// declared alone under its own name.
TEST(Declarations, SfrNames) {
  EXPECT_EQ(CleanBody("MODULE M; SFR Led = P2; P3; VAR x: INTEGER; "
                      "BEGIN Led := 1; P3 := 2; x := Led END M.\n"),
            (Text{"mainstart:", "\tmov\tP2, #1", "\tmov\tP3, #2", "\tmov\t0E000h, P2"}));
}

// Aliases are looked up by name over every alias ever declared, newest
// first: a procedure's alias also renames the module's SFR of that name.
TEST(Declarations, NewestSfrAliasWins) {
  EXPECT_EQ(CleanBody("MODULE M; SFR Led = P2; PROCEDURE P; SFR Led = P3; END P; "
                      "BEGIN Led := 1 END M.\n"),
            (Text{"mainstart:", "\tmov\tP3, #1"}));
}

// Without a register name after "=" the SFR keeps its own name.
TEST(Declarations, SfrAliasWithoutRegisterName) {
  harness::Run r = harness::CompileModule("MODULE M; SFR Led = ; BEGIN Led := 1 END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "SFR-declaration?")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_), (Text{"mainstart:", "\tmov\tLed, #1"}));
}

// The four sections in their order, with any number of semicolons.
TEST(Declarations, AllSectionsInOrder) {
  EXPECT_EQ(CleanBody("MODULE M; ;; SFR P2;; CONST N = 1; ; TYPE T = INTEGER;; VAR x: T;; ; "
                      "BEGIN x := N; P2 := x END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1", "\tmov\tR1, 0E000h",
                  "\tmov\tP2, R1"}));
}

// Frame procedures number parameters and then locals from offset 0; a VAR
// parameter's slot holds the address of the variable.
TEST(Declarations, FrameProcedureOffsets) {
  EXPECT_EQ(CleanProc("MODULE M; PROCEDURE P(a, b: INTEGER; VAR c: BOOLEAN); VAR d: INTEGER; "
                      "BEGIN d := a; b := 1; c := TRUE END P; BEGIN END M.\n",
                      "P"),
            (Text{"P:", "\tmov\tR2, [R0+#0]", "\tmov\t[R0+#6], R2", "\tmov\tR2, #1",
                  "\tmov\t[R0+#2], R2", "\tmov\tR2, [R0+#4]", "\tmov\tR3, #1", "\tmov\t[R2], R3",
                  "\tsub\tCP, #32", "\tret\t\t\t\t; P"}));
  EXPECT_EQ(CleanProc("MODULE M; PROCEDURE P; VAR v: INTEGER; BEGIN v := 7 END P; BEGIN END M.\n",
                      "P"),
            (Text{"P:", "\tmov\tR2, #7", "\tmov\t[R0+#0], R2", "\tsub\tCP, #32",
                  "\tret\t\t\t\t; P"}));
  EXPECT_EQ(CleanProc("MODULE M; PROCEDURE P(a: INTEGER); VAR v: INTEGER; BEGIN v := 7 END P; "
                      "BEGIN END M.\n",
                      "P"),
            (Text{"P:", "\tmov\tR2, #7", "\tmov\t[R0+#2], R2", "\tsub\tCP, #32",
                  "\tret\t\t\t\t; P"}));
}

// The frame a call reserves is the size of all parameters and locals.
TEST(Declarations, FrameSizeIsTheTotalOfTheLocals) {
  EXPECT_EQ(CleanBody("MODULE M; PROCEDURE P; VAR a: ARRAY 3 OF INTEGER; b: BOOLEAN; END P; "
                      "BEGIN P END M.\n"),
            (Text{"mainstart:", "\tpush\tR0", "\tadd\tCP, #32", "\tnop", "\tpop\tR0",
                  "\tmov\tR1, R0", "\tsub\tR0, #8", "\tcall\tP"}));
}

// A register procedure keeps its first parameter in R15 and the next
// object in R14.
TEST(Declarations, RegisterProcedureRegisters) {
  EXPECT_EQ(CleanProc("MODULE M; PROCEDURE* Q(x: INTEGER); VAR y: INTEGER; BEGIN y := x END Q; "
                      "BEGIN END M.\n",
                      "Q"),
            (Text{"Q:", "\tmov\tR14, R15", "\tsub\tCP, #32", "\tret\t\t\t\t; Q"}));
}

// A section out of order is reported once and parsed all the same.
TEST(Declarations, SectionOutOfOrderIsParsedAnyway) {
  harness::Run r = harness::CompileModule(
      "MODULE M; \n"
      "VAR x: INTEGER; \n"
      "CONST N = 5; \n"
      "BEGIN x := N \n"
      "END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(3, "declaration?")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #5", "\tmov\t0E000h, R1"}));
}

// An SFR section after another section ends the declarations; the module
// parser then misses its END.
TEST(Declarations, SfrSectionAfterVarEndsTheDeclarations) {
  harness::Run r = harness::CompileModule("MODULE M; VAR x: INTEGER; SFR P2; BEGIN END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, "END?")}));
}

struct EffectCase {
  const char* src;
  const char* msg;
  Text body;
};

void PrintTo(const EffectCase& c, std::ostream* os) {
  *os << support::Quoted(c.src) << " -> " << support::Quoted(c.msg);
}

class DeclarationsRecovery : public ::testing::TestWithParam<EffectCase> {};

// After the message the declaration is completed as far as it can be, and
// the rest of the module compiles as if it had been written correctly.
TEST_P(DeclarationsRecovery, GoesOnAfterTheMessage) {
  const EffectCase& c = GetParam();
  harness::Run r = harness::CompileModule(c.src);
  EXPECT_EQ(r.status, 1) << c.src;
  EXPECT_EQ(LogOf(r), (Text{LogLine(1, c.msg)})) << c.src;
  ASSERT_TRUE(r.asm_) << c.src;
  EXPECT_EQ(harness::MainBody(*r.asm_), c.body) << c.src;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclarationsRecovery,
    ::testing::Values(
        EffectCase{"MODULE M; x: INTEGER; VAR y: INTEGER; BEGIN y := 1 END M.\n",
                   "declaration?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}},
        EffectCase{"MODULE M; VAR x: INTEGER y: INTEGER; BEGIN y := 1 END M.\n",
                   "; ?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E002h, R1"}},
        EffectCase{"MODULE M; VAR x INTEGER; y: INTEGER; BEGIN y := 1 END M.\n",
                   ":?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E002h, R1"}},
        EffectCase{"MODULE M; CONST N 5; VAR x: INTEGER; BEGIN x := N END M.\n",
                   "=?",
                   {"mainstart:", "\tmov\tR1, #5", "\tmov\t0E000h, R1"}},
        EffectCase{"MODULE M; CONST N = 5 VAR x: INTEGER; BEGIN x := N END M.\n",
                   ";?",
                   {"mainstart:", "\tmov\tR1, #5", "\tmov\t0E000h, R1"}},
        EffectCase{"MODULE M; VAR x: 5; BEGIN x := 1 END M.\n",
                   "type?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}},
        EffectCase{"MODULE M; VAR x: TRUE; y: INTEGER; BEGIN y := 1 END M.\n",
                   "type?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E002h, R1"}},
        EffectCase{"MODULE M; VAR x: BEGIN x := 1 END M.\n",
                   "ident?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}},
        EffectCase{"MODULE M; VAR a: ARRAY 2 INTEGER; y: INTEGER; BEGIN y := 1 END M.\n",
                   "OF?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E004h, R1"}},
        EffectCase{"MODULE M; TYPE R = RECORD a: INTEGER b: INTEGER END; VAR r: R; v: INTEGER; "
                   "BEGIN r.b := 1; v := 2 END M.\n",
                   "; ?",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E002h, R1", "\tmov\tR1, #2",
                    "\tmov\t0E004h, R1"}},
        EffectCase{"MODULE M; VAR a, a: INTEGER; b: INTEGER; BEGIN b := 1 END M.\n",
                   "mult def",
                   {"mainstart:", "\tmov\tR1, #1", "\tmov\t0E002h, R1"}}),
    [](const auto& info) { return support::DeclarationsName(info.param.src); });

struct MsgCase {
  const char* src;
  const char* msg;
};

void PrintTo(const MsgCase& c, std::ostream* os) {
  *os << support::Quoted(c.src) << " -> " << support::Quoted(c.msg);
}

class DeclarationsMessage : public ::testing::TestWithParam<MsgCase> {};

TEST_P(DeclarationsMessage, IsReportedOnItsLine) {
  const MsgCase& c = GetParam();
  harness::Run r = harness::CompileModule(c.src);
  EXPECT_EQ(r.status, 1) << c.src;
  Text log = LogOf(r);
  ASSERT_FALSE(log.empty()) << c.src;
  EXPECT_EQ(log[0], LogLine(1, c.msg)) << c.src;
  EXPECT_EQ(r.console.find("code generated"), std::string::npos) << c.src;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclarationsMessage,
    ::testing::Values(
        MsgCase{"MODULE M; SFR P2 CONST N = 1; BEGIN END M.\n", ";?"},
        MsgCase{"MODULE M; CONST N = 1 TYPE T = INTEGER; BEGIN END M.\n", ";?"},
        MsgCase{"MODULE M; TYPE T = INTEGER VAR x: T; BEGIN END M.\n", ";?"},
        MsgCase{"MODULE M; VAR x: INTEGER BEGIN END M.\n", "; ?"},
        MsgCase{"MODULE M; TYPE R = RECORD a: INTEGER b: INTEGER END; BEGIN END M.\n", "; ?"},
        MsgCase{"MODULE M; CONST N 1; BEGIN END M.\n", "=?"},
        MsgCase{"MODULE M; TYPE T INTEGER; BEGIN END M.\n", "=?"},
        MsgCase{"MODULE M; VAR x INTEGER; BEGIN END M.\n", ":?"},
        MsgCase{"MODULE M; VAR x, : INTEGER; BEGIN END M.\n", "ident?"},
        MsgCase{"MODULE M; VAR x: 5; BEGIN END M.\n", "type?"},
        MsgCase{"MODULE M; VAR x: TRUE; BEGIN END M.\n", "type?"},
        MsgCase{"MODULE M; VAR x: BEGIN END M.\n", "ident?"},
        MsgCase{"MODULE M; PROCEDURE* Q; VAR a: ARRAY 2 OF INTEGER; END Q; BEGIN END M.\n",
                "no array here!"},
        MsgCase{"MODULE M; PROCEDURE ISR [32]; VAR a: ARRAY 2 OF INTEGER; END ISR; "
                "BEGIN END M.\n",
                "no array here!"},
        MsgCase{"MODULE M; VAR n: INTEGER; a: ARRAY n OF INTEGER; BEGIN END M.\n", "bad index"},
        MsgCase{"MODULE M; CONST N = 0 - 1; VAR a: ARRAY N OF INTEGER; BEGIN END M.\n",
                "bad index"},
        MsgCase{"MODULE M; VAR a: ARRAY 4 INTEGER; BEGIN END M.\n", "OF?"},
        MsgCase{"MODULE M; TYPE R = RECORD a: INTEGER; VAR x: INTEGER; BEGIN END M.\n", "END?"},
        MsgCase{"MODULE M; SFR Led = ; BEGIN END M.\n", "SFR-declaration?"},
        MsgCase{"MODULE M; CONST S = \"ab\"; BEGIN END M.\n", "expression not constant"},
        MsgCase{"MODULE M; PROCEDURE P(a: INTEGER); CONST C = a; END P; BEGIN END M.\n",
                "expression not constant"},
        MsgCase{"MODULE M; x: INTEGER; BEGIN END M.\n", "declaration?"},
        MsgCase{"MODULE M; VAR x: INTEGER; CONST N = 1; BEGIN END M.\n", "declaration?"},
        MsgCase{"MODULE M; VAR x: INTEGER; TYPE T = INTEGER; BEGIN END M.\n", "declaration?"},
        MsgCase{"MODULE M; VAR a, a: INTEGER; BEGIN END M.\n", "mult def"}),
    [](const auto& info) { return support::DeclarationsName(info.param.src); });

// Messages name the line of the faulty declaration, one per line, and the
// declarations after them are still entered.
TEST(Declarations, MessagesNameTheirLines) {
  harness::Run r = harness::CompileModule(
      "MODULE M; \n"
      "CONST N 1; \n"
      "TYPE T INTEGER; \n"
      "VAR x INTEGER; \n"
      "y: ARRAY 4 INTEGER; \n"
      "BEGIN x := N \n"
      "END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(2, "=?"), LogLine(3, "=?"), LogLine(4, ":?"),
                            LogLine(5, "OF?")}));
  ASSERT_TRUE(r.asm_);
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
}

// Broken declarations give messages and the compile still runs to its
// end, without crashing or hanging.
TEST(Declarations, MalformedDeclarationsGiveMessagesAndFinish) {
  const char* decls[] = {
      "VAR a: ARRAY OF INTEGER;",
      "VAR a: ARRAY 3 OF;",
      "VAR r: RECORD x: END;",
      "VAR r: RECORD x: INTEGER",
      "TYPE T = ;",
      "TYPE = INTEGER;",
      "TYPE T = RECORD a: ARRAY 2 OF RECORD END;",
      "VAR x: ARRAY x OF INTEGER;",
      "SFR = P2;",
      "SFR A = 5;",
      "CONST = 5;",
      "CONST N = ;",
      "CONST N = (;",
      "VAR 5: INTEGER;",
      "VAR a: ARRAY -1 OF INTEGER;",
      "VAR a: ARRAY 3 OF ARRAY OF INTEGER;",
      "VAR a: ARRAY (1 < 2) OF INTEGER;",
      "VAR a: ARRAY b OF INTEGER;",
      "VAR a: ARRAY \"ab\" OF INTEGER;",
      "VAR x: PROCEDURE;",
      "VAR r: RECORD a, a: INTEGER END;",
      "CONST C = Write; VAR a: ARRAY C OF INTEGER;",
      "CONST S = \"ab\"; C = S + 1; VAR a: ARRAY C OF INTEGER;",
      "TYPE R = RECORD x: INTEGER END; VAR r: R; x: R.x;",
      "VAR x: INTEGER; x: BOOLEAN;",
      "VAR x: INTEGER; CONST N = x; TYPE T = N; VAR y: T;",
      "PROCEDURE* Q; VAR a, b, c, d, e, f, g, h, i: INTEGER; BEGIN a := i END Q;",
  };
  for (const char* d : decls) {
    harness::Run run = CompileGuarded(std::string("MODULE M; \n") + d + " \nBEGIN \nEND M.\n");
    EXPECT_EQ(run.status, 1) << d << "\n" << run.console;
    EXPECT_TRUE(HasMessageAfterLineOne(run)) << d << "\n" << run.log.value_or("");
    EXPECT_TRUE(run.asm_.has_value()) << d;
  }
}

// Declarations whose meaning is odd (types defined through themselves,
// sizes beyond 16 bits, constants used inside their own declaration) must
// still let the compile run to its end.
TEST(Declarations, OddDeclarationsFinish) {
  const char* mods[] = {
      "MODULE M; TYPE T = T; VAR v: T; \nBEGIN v := 1; IF v = 1 THEN END \nEND M.\n",
      "MODULE M; TYPE T = ARRAY 2 OF T; VAR v: T; \nBEGIN v[1] := 1 \nEND M.\n",
      "MODULE M; TYPE R = RECORD x: R END; VAR v: R; \nBEGIN v.x := v.x \nEND M.\n",
      "MODULE M; TYPE R = RECORD n: ARRAY 2 OF R END; VAR v: R; w: INTEGER; \n"
      "BEGIN w := 1 \nEND M.\n",
      "MODULE M; CONST N = N + 1; VAR a: ARRAY N OF INTEGER; x: INTEGER; \n"
      "BEGIN x := N \nEND M.\n",
      "MODULE M; VAR a: ARRAY 65535 OF ARRAY 65535 OF INTEGER; x: INTEGER; \n"
      "BEGIN x := 1; a[2][3] := x \nEND M.\n",
      "MODULE M; VAR a: ARRAY 20000 OF INTEGER; x: INTEGER; \nBEGIN x := 1; WriteLn \nEND M.\n",
      "MODULE M; VAR a: ARRAY 16384 OF ARRAY 16384 OF BOOLEAN; x: INTEGER; \n"
      "BEGIN x := 1 \nEND M.\n",
      "MODULE M; TYPE E = RECORD END; VAR a: ARRAY 1000 OF E; x: INTEGER; \n"
      "BEGIN a[x] := a[x] \nEND M.\n",
      "MODULE M; VAR a: ARRAY 256 * 256 * 256 OF INTEGER; x: INTEGER; \nBEGIN x := 1 \nEND M.\n",
      "MODULE M; SFR A = B; B = A; \nBEGIN A := 1; B := 2 \nEND M.\n",
      "MODULE M; PROCEDURE P; TYPE L = ARRAY 3 OF INTEGER; VAR l: L; i: INTEGER; \n"
      "BEGIN l[i] := i END P; \nBEGIN P \nEND M.\n",
  };
  for (const char* m : mods) {
    harness::Run run = CompileGuarded(m);
    EXPECT_EQ(run.status, 0) << m << "\n" << run.console;
    EXPECT_TRUE(run.asm_.has_value()) << m;
  }
}

}  // namespace
