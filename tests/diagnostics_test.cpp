// Diagnostics for editors and build tools (-ed1): every error, and every
// warning, also goes to standard error as "file:line:col: error: message"
// ("warning:"), at the symbol the message is about, naming the INSERT file
// when it is in one. The log, the console and the status stay as they are
// without the option.
//
// Which symbol a message is about: a message about a symbol that is wrong,
// or that stands where another one is missing, or about an undefined name,
// is placed at that symbol; a message about something the compiler has read
// past (an operand, an assignment, a call, a declaration) at the last symbol
// of it; a message of the scanner at the symbol it was scanning; the end of
// the file where the text ran out. Lines and columns count from 1, a tab as
// one column. Only the first error of a source line is sent, as the log does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using support::ConsoleLines;
using support::LogLine;
using support::LogOf;
using support::Text;

std::string ReadExample(const std::string& rel) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / rel,
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  std::string what;
  std::map<std::string, std::string> files;  // M.mod and what it inserts
  Text errors;                               // standard error with -ed1
  Text log;                                  // M.log, the same with and without -ed1
  int status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<Case> Cases() {
  return {
      // The issue's example: the assignment is checked when the ";" behind
      // it has been read, and with it the line end; the log names the next
      // line, the editor the operand.
      {"AssignmentAtTheEndOfALine",
       {{"M.mod", "MODULE M;\nVAR a: INTEGER;\n  b: BOOLEAN;\nBEGIN\n  b := a;\n  a := 1\nEND M.\n"}},
       {"M.mod:5:8: error: incompatible assignement"},
       {LogLine(6, "incompatible assignement")},
       1},
      // The same without the ";": the statement ends where the next one begins.
      {"AssignmentWithoutSemicolon",
       {{"M.mod", "MODULE M;\nVAR a: INTEGER;\n  b: BOOLEAN;\nBEGIN\n  b := a\n  a := 1\nEND M.\n"}},
       {"M.mod:5:8: error: incompatible assignement"},
       {LogLine(6, "incompatible assignement")},
       1},
      // A call is checked once its ")" is read past: at the ")".
      {"CallWithTooFewParameters",
       {{"M.mod", "MODULE M;\nVAR x: INTEGER;\nPROCEDURE P(a, b: INTEGER); END P;\nBEGIN\n  P(1)\n  x := 1\nEND M.\n"}},
       {"M.mod:5:6: error: too few parameters"},
       {LogLine(6, "too few parameters")},
       1},
      // A missing ";" is reported at the symbol found in its place.
      {"MissingSemicolonInADeclaration",
       {{"M.mod", "MODULE M;\nVAR a: INTEGER\n  b: INTEGER;\nBEGIN END M.\n"}},
       {"M.mod:3:3: error: ; ?"},
       {LogLine(3, "; ?")},
       1},
      // Two undefined names on one line: the editor gets the first, as a
      // line of the log would. (The log has both: the second name ends the
      // line, so the log counts it to the next one.)
      {"FirstErrorOfALineOnly",
       {{"M.mod", "MODULE M;\nVAR x: INTEGER;\nBEGIN\n  x := q + r\nEND M.\n"}},
       {"M.mod:4:8: error: undef: q"},
       {LogLine(4, "undef: q"), LogLine(5, "undef: r")},
       1},
      // The scanner's messages stand at the symbol being scanned.
      {"NumberTooLarge",
       {{"M.mod", "MODULE M;\nVAR x: INTEGER;\nBEGIN\n\tx := 70000\nEND M.\n"}},
       {"M.mod:4:7: error: number too large"},
       {LogLine(4, "number too large")},
       1},
      // The end of the text: where it ran out.
      {"UnexpectedEndAfterALineBreak",
       {{"M.mod", "MODULE M;\nVAR x: INTEGER;\n"}},
       {"M.mod:3:1: error: unexpected EOF"},
       {LogLine(3, "unexpected EOF")},
       1},
      {"UnexpectedEndInALine",
       {{"M.mod", "MODULE M;\nVAR x: INTEGER;"}},
       {"M.mod:2:16: error: unexpected EOF"},
       {LogLine(2, "unexpected EOF")},
       1},
      // A directive that finds no file: at the word INSERT.
      {"InsertFileNotFound",
       {{"M.mod", "MODULE M;\n  INSERT nofile.def;\nBEGIN END M.\n"}},
       {"M.mod:2:3: error: File not found: nofile.def"},
       {LogLine(2, "File not found: nofile.def")},
       1},
      // Errors in an INSERT file name that file and its lines. The log
      // keeps one line for the whole file (the module line does not
      // advance inside it); the editor gets the first error of each of
      // the file's lines.
      {"ErrorsInAnInsertFile",
       {{"M.mod", "MODULE M;\nVAR x: INTEGER;\nBEGIN\n  INSERT I.inc;\n  x := 2\nEND M.\n"},
        {"I.inc", "x := q;\n  x := 1;\nx := r\n"}},
       {"I.inc:1:6: error: undef: q", "I.inc:3:6: error: undef: r"},
       {"  Line    4/   1 : undef: q"},
       1},
      {"NestedInsert",
       {{"M.mod", "MODULE M;\nBEGIN\n  INSERT I.inc;\nEND M.\n"},
        {"I.inc", "\n INSERT J.inc;\n"},
        {"J.inc", "\n"}},
       {"I.inc:2:2: error: Nested INSERT!"},
       {"  Line    3/   2 : Nested INSERT!"},
       1},
      // A warning: at the last operand of the constant expression; it
      // stays on the console too, and the program is generated.
      {"Warning",
       {{"M.mod", "MODULE M;\nCONST c = 0 - 1;\nBEGIN END M.\n"}},
       {"M.mod:2:15: warning: underflow"},
       {},
       0},
  };
}

// The hints: a "note:" line at the error's place explains a message whose
// cause the message does not tell; the log keeps only the message (and, as
// always, names the line the scanner has reached: a mistake at the end of a
// line is logged on the next one, and what follows from it is logged too).
std::string Mod(const std::string& decls, const std::string& body) {
  return "MODULE M;\n" + decls + "BEGIN\n" + body + "\nEND M.\n";
}

std::vector<Case> HintCases() {
  const std::string a = "VAR a: INTEGER;\n";
  const std::string b = "VAR b: BOOLEAN;\n";
  return {
      {"CharacterInQuotes", {{"M.mod", Mod(a, "  a := 'A'")}},
       {"M.mod:4:8: error: ident?",
        "M.mod:4:8: note: characters are INTEGER codes: write 65 or $41 for 'A'; strings are written in double quotes"},
       {LogLine(4, "ident?"), LogLine(5, "statement?")}, 1},
      {"InequalityAsLessGreater", {{"M.mod", Mod(a, "  IF a <> 1 THEN a := 2 END")}},
       {"M.mod:4:9: error: ident?", "M.mod:4:9: note: inequality is written #: a # 1"},
       {LogLine(4, "ident?")}, 1},
      {"InequalityAsBangEquals", {{"M.mod", Mod(a, "  IF a != 1 THEN a := 2 END")}},
       {"M.mod:4:8: error: THEN?", "M.mod:4:8: note: inequality is written #"},
       {LogLine(4, "THEN?")}, 1},
      {"DoubleEquals", {{"M.mod", Mod(a, "  IF a == 1 THEN a := 2 END")}},
       {"M.mod:4:9: error: ident?", "M.mod:4:9: note: a comparison is written with one =: a = 1"},
       {LogLine(4, "ident?")}, 1},
      {"DoubleAmpersand", {{"M.mod", Mod(b, "  b := b && (b)")}},
       {"M.mod:4:11: error: ( ?", "M.mod:4:11: note: the Boolean AND is written &, once"},
       {LogLine(4, "( ?"), LogLine(5, "mode not Var?")}, 1},
      {"RightOperandOfAndUnbracketed", {{"M.mod", Mod(b, "  b := b & b")}},
       {"M.mod:4:12: error: ( ?",
        "M.mod:4:12: note: the right operand of & and OR is written in parentheses: a & (b > 0)"},
       {LogLine(5, "( ?")}, 1},
      {"EqualsForAssignment", {{"M.mod", Mod(a, "  a = 1")}},
       {"M.mod:4:5: error: := ?", "M.mod:4:5: note: an assignment is written := (= compares)"},
       {LogLine(4, ":= ?")}, 1},
      {"StringConstant", {{"M.mod", Mod("CONST Tab = \"abc\";\n", "")}},
       {"M.mod:2:13: error: expression not constant",
        "M.mod:2:13: note: a constant is a number or a Boolean: write a string where it is used, as in WriteLn(\"abc\")"},
       {LogLine(3, "expression not constant")}, 1},
      {"FunctionProcedure", {{"M.mod", Mod("PROCEDURE F(x: INTEGER): INTEGER;\nBEGIN\nEND F;\n", "")}},
       {"M.mod:2:24: error: ;???",
        "M.mod:2:24: note: procedures return no value: give the result back through a VAR parameter, "
        "PROCEDURE F(x: INTEGER; VAR result: INTEGER)"},
       {LogLine(2, ";???")}, 1},
      {"Return", {{"M.mod", Mod("PROCEDURE F(x: INTEGER);\nBEGIN RETURN x\nEND F;\n", "")}},
       {"M.mod:3:7: error: undef: RETURN",
        "M.mod:3:7: note: there is no RETURN: a procedure ends at its END, and gives a result back through a VAR parameter"},
       {LogLine(3, "undef: RETURN"), LogLine(4, "statement?!")}, 1},
      {"OtherOberonKeyword", {{"M.mod", Mod(a, "  CASE a OF")}},
       {"M.mod:4:3: error: undef: CASE", "M.mod:4:3: note: CASE is no keyword of this language"},
       {LogLine(4, "undef: CASE"), LogLine(5, "statement?!")}, 1},
      {"KeywordInLowerCase", {{"M.mod", Mod(a, "  if a = 1 then a := 2 end")}},
       {"M.mod:4:3: error: undef: if", "M.mod:4:3: note: keywords are written in capitals: IF"},
       {LogLine(4, "undef: if"), LogLine(5, "undef: end")}, 1},
      {"HexNumberWithH", {{"M.mod", Mod(a, "  a := 0FFH")}},
       {"M.mod:4:9: error: undef: FFH", "M.mod:4:9: note: hexadecimal numbers are written with $: $FF"},
       {LogLine(5, "undef: FFH")}, 1},
      {"SlashComment", {{"M.mod", "MODULE M;\nVAR a: INTEGER; // count\nBEGIN\nEND M.\n"}},
       {"M.mod:2:17: error: END?", "M.mod:2:17: note: comments are written (* ... *), division is DIV"},
       {LogLine(2, "END?")}, 1},
      // A name that is simply missing needs no hint.
      {"NoHintForAPlainUndefinedName", {{"M.mod", Mod(a, "  a := q")}},
       {"M.mod:4:8: error: undef: q"}, {LogLine(5, "undef: q")}, 1},
      // Editor-only warnings: the program is generated as before.
      {"ConstantIndexOutOfBounds",
       {{"M.mod", Mod("VAR t: ARRAY 4 OF INTEGER;\n", "  t[0] := 1; t[5] := 2; t[1] := 3; t[4] := 4")}},
       {"M.mod:4:6: warning: index 0 outside 1..4: the elements are numbered from 1",
        "M.mod:4:17: warning: index 5 outside 1..4: the elements are numbered from 1"},
       {}, 0},
      // REPEAT ... UNTIL c without ";" inside a WHILE takes the WHILE's END
      // for the ";": the WHILE then ends at the module's END, and the
      // module's name is read as a statement.
      {"UntilWithoutSemicolonInWhile",
       {{"M.mod", Mod(a, "  WHILE a < 3 DO\n    REPEAT a := a + 1 UNTIL a > 2\n  END")}},
       {"M.mod:6:3: warning: no \";\" after UNTIL's condition: this symbol is read in its place",
        "M.mod:7:5: error: undef: M", "M.mod:8:1: error: unexpected EOF"},
       {LogLine(7, "undef: M"), LogLine(8, "unexpected EOF")}, 1},
  };
}

class EditorDiagnostics : public ::testing::TestWithParam<Case> {};

TEST_P(EditorDiagnostics, AtTheSymbolTheMessageIsAbout) {
  const Case& c = GetParam();
  const auto plain = harness::Compile({"M"}, c.files, "M");
  const auto editor = harness::Compile({"-ed1", "M"}, c.files, "M");
  EXPECT_EQ(ConsoleLines(editor.errors), c.errors);
  EXPECT_EQ(editor.status, c.status);
  EXPECT_EQ(LogOf(editor), c.log);
  // Nothing else changes: no standard error without the option, the same
  // console, log, program and status with it.
  EXPECT_EQ(plain.errors, "");
  EXPECT_EQ(plain.status, editor.status);
  EXPECT_EQ(plain.console, editor.console);
  EXPECT_EQ(plain.log, editor.log);
  EXPECT_EQ(plain.asm_, editor.asm_);
}

INSTANTIATE_TEST_SUITE_P(Messages, EditorDiagnostics, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.what; });
INSTANTIATE_TEST_SUITE_P(Hints, EditorDiagnostics, ::testing::ValuesIn(HintCases()),
                         [](const auto& info) { return info.param.what; });

// The README's example module: the log names lines 6, 9 and 10 (the name at
// the end of line 8 is looked up once line 9 is reached); the editor gets
// the symbols themselves: the "=" on line 6, "step" on line 8 and "WriteLn"
// on line 10, where THEN is missing.
TEST(EditorDiagnosticsExample, OopsPointsAtItsThreeMistakes) {
  const auto r = harness::Compile({"-ed1", "Oops"}, {{"Oops.mod", ReadExample("errors/Oops.mod")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ConsoleLines(r.errors), (Text{"Oops.mod:6:9: error: := ?",
                                          "Oops.mod:6:9: note: an assignment is written := (= compares)",
                                          "Oops.mod:8:22: error: undef: step",
                                          "Oops.mod:10:16: error: THEN?"}));
  EXPECT_EQ(LogOf(r), (Text{LogLine(6, ":= ?"), LogLine(9, "undef: step"), LogLine(10, "THEN?")}));
}

// A module named with a path: the file names are the paths the compiler
// opened, so an editor in the working directory finds them; the INSERT
// file beside the module is named with the module's folder.
TEST(EditorDiagnosticsExample, FilesAreNamedAsOpened) {
  const auto r = harness::Compile(
      {"-ed1", "sub/M"},
      {{"sub/M.mod", "MODULE M;\nVAR x: INTEGER;\nBEGIN\n  INSERT I.inc;\n  x := y\nEND M.\n"},
       {"sub/I.inc", "x := q\n"}},
      "sub/M");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ConsoleLines(r.errors),
            (Text{"sub/I.inc:1:6: error: undef: q", "sub/M.mod:5:8: error: undef: y"}));
}

}  // namespace
