// Name lookup in scopes of every length: a module with a handful of names and
// one with hundreds must see exactly the same objects. Each case is compiled
// with its scopes padded by n extra names (n = 0, 5, 40, 300), so that short
// lists and long ones (generated tables of constants, records with many
// fields, procedures with many locals or parameters) are all covered:
// shadowing, "mult def", "undef: ", field names against variable names,
// predeclared names hidden by the module, and the scope of a record's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using Text = std::vector<std::string>;

const int kPads[] = {0, 5, 40, 300};

std::string LogLine(int line, const std::string& msg) {
  char num[16];
  std::snprintf(num, sizeof num, "%4d", line);
  return "  Line " + std::string(num) + " : " + msg;
}

Text LogOf(const harness::Run& r) { return r.log ? harness::Lines(*r.log) : Text{}; }

// The operand text of a module-level word at address a.
std::string Hex(int a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0%04Xh", a);
  return buf;
}

// n constant declarations "pfx0 = 0; pfx1 = 1; ..." on one line (without
// the CONST keyword), so that the line numbers of a case do not depend on n.
std::string Consts(const std::string& pfx, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += pfx + std::to_string(i) + " = " + std::to_string(i % 100) + "; ";
  return s;
}

// "pfx0, pfx1, ..., " : n names for an identifier list.
std::string Names(const std::string& pfx, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += pfx + std::to_string(i) + ", ";
  return s;
}

bool Contains(const Text& lines, const Text& seq) {
  return std::search(lines.begin(), lines.end(), seq.begin(), seq.end()) != lines.end();
}

harness::Run Clean(const std::string& src) {
  harness::Run r = harness::CompileModule(src);
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
  EXPECT_NE(r.console.find("code generated"), std::string::npos) << r.console;
  return r;
}

Text Body(const harness::Run& r) { return r.asm_ ? harness::MainBody(*r.asm_) : Text{}; }

// A local hides the module's object of the same name only inside its
// procedure, however many names stand in either scope; afterwards the module
// object is found again.
TEST(SymbolTable, LocalHidesModuleNameOnlyInsideItsProcedure) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    auto r = Clean(
        "MODULE M;\n"
        "CONST " + Consts("k", n) + "z = 1;\n"
        "VAR a, b: INTEGER;\n"
        "PROCEDURE P;\n"
        "CONST " + Consts("l", n) + "y = 2;\n"
        "VAR b: INTEGER;\n"
        "BEGIN b := a END P;\n"
        "BEGIN b := 2 END M.\n");
    ASSERT_TRUE(r.asm_.has_value());
    // Inside P: b is P's first local (frame offset 0), a the module's first word.
    EXPECT_TRUE(Contains(harness::Procedure(*r.asm_, "P"),
                         {"\tmov\tR2, 0E000h", "\tmov\t[R0+#0], R2"}))
        << *r.asm_;
    // After P: b is the module's second word again.
    EXPECT_EQ(Body(r), (Text{"mainstart:", "\tmov\tR1, #2", "\tmov\t0E002h, R1"}));
  }
}

// Locals that come after many others in a long procedure scope: the n-th
// local of a frame procedure lies at frame offset 2n; parameters keep their
// order ahead of the locals.
TEST(SymbolTable, LongProcedureScopeKeepsDeclarationOrder) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    auto r = Clean(
        "MODULE M;\n"
        "VAR g: INTEGER;\n"
        "PROCEDURE P(u: INTEGER);\n"
        "VAR " + Names("v", n) + "last: INTEGER;\n"
        "BEGIN last := 7; u := 5 END P;\n"
        "END M.\n");
    ASSERT_TRUE(r.asm_.has_value());
    // u is the parameter (value 2, offset 0); last has value 2 + 2(n+1).
    EXPECT_TRUE(Contains(harness::Procedure(*r.asm_, "P"),
                         {"\tmov\tR2, #7", "\tmov\t[R0+#" + std::to_string(2 + 2 * n) + "], R2",
                          "\tmov\tR2, #5", "\tmov\t[R0+#0], R2"}))
        << *r.asm_;
  }
}

// Calls match actual parameters along the callee's list: with many
// parameters the list must still hold them in order and end where the
// locals begin.
TEST(SymbolTable, ManyParametersAreMatchedInOrder) {
  for (int n : {3, 11, 12, 13, 30}) {
    SCOPED_TRACE(std::to_string(n) + " parameters");
    std::string args;
    for (int i = 0; i < n; ++i) args += (i ? ", " : "") + std::to_string(i + 1);
    const std::string decl =
        "MODULE M;\n"
        "PROCEDURE P(" + Names("p", n - 1) + "q: INTEGER);\n"
        "VAR w: INTEGER;\n"
        "BEGIN w := q END P;\n"
        "BEGIN\n";
    Clean(decl + "P(" + args + ") END M.\n");
    auto more = harness::CompileModule(decl + "P(" + args + ", 9) END M.\n");
    EXPECT_EQ(LogOf(more), (Text{LogLine(6, "too many parameters")}));
    auto fewer = harness::CompileModule(decl + "P(" + args.substr(0, args.rfind(',')) + ") END M.\n");
    EXPECT_EQ(LogOf(fewer), (Text{LogLine(6, "too few parameters")}));
  }
}

// A name declared twice in one scope is reported once, and the declaration is
// applied to the object that exists: a second CONST gives the first constant
// its value, whether the first stands at the front of a long list, at its
// end or in a short one.
TEST(SymbolTable, MultDefAppliesToTheExistingObject) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    auto r = harness::CompileModule(
        "MODULE M;\n"
        "CONST first = 1; " + Consts("k", n) + "last = 2;\n"
        "  first = 30; last = 40;\n"
        "VAR x, y: INTEGER;\n"
        "BEGIN x := first; y := last END M.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LogOf(r), (Text{LogLine(3, "mult def")}));
    EXPECT_EQ(Body(r), (Text{"mainstart:", "\tmov\tR1, #30", "\tmov\t0E000h, R1",
                             "\tmov\tR1, #40", "\tmov\t0E002h, R1"}));
  }
}

// "mult def" in every kind of scope, behind a long list of other names: the
// module (a procedure named like a variable), a procedure (a local named
// like a parameter), a record (two fields of one name), and the second
// procedure for one interrupt vector.
TEST(SymbolTable, MultDefInEveryScope) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    const std::string pad = Consts("k", n);
    struct Case {
      std::string body;  // lines 3.. of the module
      int line;
    };
    const Case cases[] = {
        {"VAR a: INTEGER;\nPROCEDURE a; BEGIN END a;\nEND M.\n", 4},
        {"PROCEDURE P(u: INTEGER);\nCONST " + pad + "c = 1;\nVAR " + Names("v", n) +
             "u: INTEGER;\nBEGIN END P;\nEND M.\n",
         5},
        {"TYPE R = RECORD " + Names("f", n) + "g: INTEGER;\n  f0, g: BOOLEAN END;\nEND M.\n", 4},
        {"PROCEDURE ISR [32]; BEGIN END ISR;\nPROCEDURE ISR [32]; BEGIN END ISR;\nEND M.\n", 4},
    };
    for (const auto& c : cases) {
      auto r = harness::CompileModule("MODULE M;\nCONST " + pad + "z = 0;\n" + c.body);
      EXPECT_EQ(r.status, 1) << c.body;
      EXPECT_EQ(LogOf(r), (Text{LogLine(c.line, "mult def")})) << c.body;
    }
  }
}

// Names that no open scope holds are "undef: " followed by the name, also
// when every scope on the way out is long: a misspelt or wrongly cased name,
// a local of a procedure that has ended, a record's field used as a variable,
// and a name that only an enclosing procedure's sibling declared.
TEST(SymbolTable, UndeclaredNamesAreReported) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    const std::string head =
        "MODULE M;\n"
        "CONST " + Consts("k", n) + "z = 0;\n"
        "TYPE R = RECORD " + Names("f", n) + "fx: INTEGER END;\n"
        "VAR x: INTEGER; r: R;\n"
        "PROCEDURE P;\n"
        "CONST " + Consts("l", n) + "lz = 0;\n"
        "VAR loc: INTEGER;\n"
        "BEGIN loc := 1 END P;\n"
        "BEGIN\n";
    struct Case {
      std::string stmt;
      std::string name;
    };
    const Case cases[] = {
        {"x := kz;", "kz"},  {"x := K0;", "K0"},  {"x := k;", "k"},
        {"x := loc;", "loc"}, {"x := fx;", "fx"}, {"x := lz;", "lz"},
        {"write(x);", "write"},
    };
    for (const auto& c : cases) {
      auto r = harness::CompileModule(head + c.stmt + " x := 1\nEND M.\n");
      EXPECT_EQ(r.status, 1) << c.stmt;
      EXPECT_EQ(LogOf(r), (Text{LogLine(10, "undef: " + c.name)})) << c.stmt;
    }
  }
}

// Field names live in their record: a module variable of a field's name is a
// separate object, a field is reached only through its record (r.f, never a
// module name behind it), and the n-th field lies n words into the record.
TEST(SymbolTable, FieldNamesAndVariableNamesAreSeparate) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    const std::string head =
        "MODULE M;\n"
        "TYPE R = RECORD f0, " + Names("g", n) + "last: INTEGER END;\n"
        "VAR f0: INTEGER; r: R; y: INTEGER;\n";
    // f0 at 0E000h; r from 0E002h on, its field last after f0 and n more.
    auto r = Clean(head + "BEGIN f0 := 1; r.last := 2; r.f0 := 3 END M.\n");
    EXPECT_EQ(Body(r), (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1",
                             "\tmov\tR1, #2", "\tmov\t" + Hex(0xE002 + 2 * (n + 1)) + ", R1",
                             "\tmov\tR1, #3", "\tmov\t0E002h, R1"}));
    // y is a module variable, not a field of r.
    auto bad = harness::CompileModule(head + "BEGIN r.y := 1 END M.\n");
    EXPECT_EQ(LogOf(bad), (Text{LogLine(4, "undef")}));
  }
}

// While a record's fields are parsed, their scope is the innermost one: a
// field named like a type hides that type for the fields after it, while the
// type stays usable before the field and outside the record. Names of the
// enclosing scopes stay visible inside the field list.
TEST(SymbolTable, RecordFieldScopeIsInnermostWhileParsed) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    const std::string pad = Consts("k", n);
    // Constants of the module size the arrays of a field.
    auto good = Clean(
        "MODULE M;\n"
        "CONST " + pad + "N = 3;\n"
        "TYPE A = ARRAY N OF INTEGER;\n"
        "  R = RECORD " + Names("f", n) + "fz: INTEGER; a: A; b: INTEGER END;\n"
        "VAR r: R; x: INTEGER;\n"
        "BEGIN x := 4 END M.\n");
    // r takes n + 1 words of fields f, three of a and one of b; x lies behind.
    EXPECT_EQ(Body(good), (Text{"mainstart:", "\tmov\tR1, #4",
                                "\tmov\t" + Hex(0xE000 + 2 * (n + 5)) + ", R1"}));
    auto hidden = harness::CompileModule(
        "MODULE M;\n"
        "CONST " + pad + "N = 3;\n"
        "TYPE R = RECORD " + Names("f", n) + "a: INTEGER; INTEGER: BOOLEAN;\n"
        "  b: INTEGER END;\n"
        "VAR x: INTEGER;\n"
        "END M.\n");
    EXPECT_EQ(LogOf(hidden), (Text{LogLine(4, "type?")}));
  }
}

// Predeclared names are found behind any number of module names, and a
// module declaration of the same name hides them for the whole module.
TEST(SymbolTable, ModuleDeclarationsHidePredeclaredNames) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    const std::string pad = Consts("k", n);
    // Write, TRUE and Sleep declared by the module; INTEGER and BOOLEAN
    // still the predeclared types.
    auto r = Clean(
        "MODULE M;\n"
        "CONST " + pad + "TRUE = 7;\n"
        "VAR Write, Sleep: INTEGER; b: BOOLEAN;\n"
        "BEGIN Write := TRUE; Sleep := 1; b := FALSE END M.\n");
    EXPECT_EQ(Body(r), (Text{"mainstart:", "\tmov\tR1, #7", "\tmov\t0E000h, R1", "\tmov\tR1, #1",
                             "\tmov\t0E002h, R1", "\tmov\tR1, #0", "\tmov\t0E004h, R1"}));
    // A constant named INTEGER is no type.
    auto t = harness::CompileModule(
        "MODULE M;\n"
        "CONST " + pad + "INTEGER = 5;\n"
        "VAR x: INTEGER; y: BOOLEAN;\n"
        "END M.\n");
    EXPECT_EQ(LogOf(t), (Text{LogLine(3, "type?")}));
  }
}

// A procedure's local may hide a predeclared name too, and only there.
TEST(SymbolTable, LocalHidesPredeclaredNameOnlyInsideItsProcedure) {
  for (int n : kPads) {
    SCOPED_TRACE("padding " + std::to_string(n));
    auto r = harness::CompileModule(
        "MODULE M;\n"
        "CONST " + Consts("k", n) + "z = 0;\n"
        "VAR x: INTEGER;\n"
        "PROCEDURE P;\n"
        "CONST " + Consts("l", n) + "y = 1;\n"
        "VAR WriteLn: INTEGER;\n"
        "BEGIN WriteLn := 3 END P;\n"
        "BEGIN WriteLn END M.\n");
    // In the main body WriteLn is the standard procedure again: a line end.
    ASSERT_FALSE(r.log.has_value()) << *r.log;
    ASSERT_TRUE(r.asm_.has_value());
    EXPECT_EQ(Body(r), (Text{"mainstart:", "\tpush\tPSW", "\tbclr\tIEN", "\tcall\twriteln",
                             "\tpop\tPSW"}));
    EXPECT_TRUE(Contains(harness::Procedure(*r.asm_, "P"), {"\tmov\tR2, #3", "\tmov\t[R0+#0], R2"}))
        << *r.asm_;
  }
}

}  // namespace
