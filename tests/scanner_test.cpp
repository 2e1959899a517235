// Reading the source: line ends, the error log, INSERT files, the end of
// the file, and the lexical symbols as a program's code and log show them.
//
// The log is the only place where a user learns about errors, so its line
// format and line numbers are pinned exactly; numbers and strings are
// checked through the code they become.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"
#include "support/program.h"

namespace {

using support::ConsoleLines;
using support::Text;

// The main body of `MODULE M; VAR x: INTEGER; BEGIN x := <literal> END M.`
// (the literal's scanning errors, if any, go to the log).
harness::Run AssignLiteral(const std::string& literal) {
  return harness::CompileModule("MODULE M;\nVAR x: INTEGER;\nBEGIN x := " +
                                literal + " END M.\n");
}

Text StoreOf(const std::string& value, const std::string& address = "0E000h") {
  return {"\tmov\tR1, #" + value, "\tmov\t" + address + ", R1"};
}

Text Body(std::initializer_list<Text> stores) {
  Text t = {"mainstart:"};
  for (const auto& s : stores) t.insert(t.end(), s.begin(), s.end());
  return t;
}

// ---------------------------------------------------------------------------
// Numbers

TEST(ScannerNumbers, ValuesAndMessages) {
  struct Case {
    std::string literal;
    std::string value;
    std::string message;  // empty: no log at all
  };
  const std::vector<Case> cases = {
      {"0", "0", ""},
      {"007", "7", ""},
      {"65535", "65535", ""},
      {"65536", "0", "number too large"},
      {"700001", "1", "number too large"},  // digits after the overflow restart
      {"$FFFF", "65535", ""},
      {"$ff", "255", ""},
      {"$Ff", "255", ""},
      {"$a", "10", ""},
      {"$0C", "12", ""},
      {"$10000", "4096", "number too large"},  // the value stays as it was
      {"$FFFFF", "65535", "number too large"},
      {"$G", "0", " illegal hexnumber"},  // the G is consumed
      // The blank is taken as a (bad) digit and consumed; the 1 behind it
      // is still a digit of this number.
      {"$ 1", "1", " illegal hexnumber"},
      {"%1111111111111111", "65535", ""},
      {"%101", "5", ""},
      {"%10000000000000000", "0", "number too large"},
      {"%2", "0", "illegal binnumber"},  // the 2 is consumed
  };
  for (const auto& c : cases) {
    auto r = AssignLiteral(c.literal);
    EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << c.literal;
    if (c.message.empty()) {
      EXPECT_FALSE(r.log.has_value()) << c.literal << ": " << *r.log;
    } else {
      EXPECT_EQ(r.log.value_or("<no log>"),
                "  Line    3 : " + c.message + "\r\n")
          << c.literal;
    }
    ASSERT_TRUE(r.asm_.has_value()) << c.literal;
    EXPECT_EQ(harness::MainBody(*r.asm_), Body({StoreOf(c.value)}))
        << c.literal;
  }
}

TEST(ScannerNumbers, LetterBehindDigitsStartsTheNextSymbol) {
  // 12AB is the number 12 followed by the identifier AB, here the target
  // of the next assignment.
  auto r = harness::CompileModule(
      "MODULE M;\nVAR x, AB: INTEGER;\nBEGIN x := 12AB := 3 END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Body({StoreOf("12"), StoreOf("3", "0E002h")}));
}

// ---------------------------------------------------------------------------
// Identifiers and keywords

TEST(ScannerIdentifiers, KeywordsAreUpperCaseOnly) {
  auto r = harness::CompileModule(
      "MODULE M;\nVAR begin, Begin, end, module: INTEGER;\n"
      "BEGIN begin := 1; Begin := 2; end := 3; module := 4 END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Body({StoreOf("1", "0E000h"), StoreOf("2", "0E002h"),
                  StoreOf("3", "0E004h"), StoreOf("4", "0E006h")}));
}

TEST(ScannerIdentifiers, OnlyTheFirst64CharactersCount) {
  const std::string first64 = "a" + std::string(62, 'b') + "c";
  ASSERT_EQ(first64.size(), 64u);
  auto r = harness::CompileModule("MODULE M;\nVAR " + first64 +
                                  "defghi: INTEGER;\nBEGIN " + first64 +
                                  " := 5 END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_), Body({StoreOf("5")}));

  // Two names that differ only after the 64th character are one name.
  auto twice = harness::CompileModule("MODULE M;\nVAR " + first64 + "x, " +
                                      first64 + "y: INTEGER;\nEND M.\n");
  EXPECT_EQ(twice.log.value_or(""), "  Line    2 : mult def\r\n");
}

TEST(ScannerIdentifiers, ControlCharactersSeparateSymbols) {
  // Tab, form feed, NUL and every other code below 33 is a blank.
  std::string src = "MODULE\tM;\x0c" "VAR\x01x:\x1fINTEGER;\x0b";
  src += '\0';
  src += "BEGIN x:=\x02" "9 END\x1bM.\n";
  auto r = harness::CompileModule(src);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_), Body({StoreOf("9")}));
}

// ---------------------------------------------------------------------------
// Comments

TEST(ScannerComments, CommentsActAsBlanks) {
  const std::vector<std::string> comments = {
      "(* c *)", "(**)", "(***)", "(* x **)", "(* (* *) *)",
      "(* a (* b *) c *)", "(* spans\n two (* nested\n *) lines *)",
      "(* ( * ) *)", "(*)*)",
  };
  for (const auto& c : comments) {
    auto r = AssignLiteral(c + "7" + c);
    EXPECT_FALSE(r.log.has_value()) << c << ": " << *r.log;
    ASSERT_TRUE(r.asm_.has_value()) << c;
    EXPECT_EQ(harness::MainBody(*r.asm_), Body({StoreOf("7")})) << c;
  }
}

TEST(ScannerComments, LinesInsideCommentsAreCounted) {
  auto r = harness::CompileModule(
      "MODULE M; (* one\ntwo\r\nthree (* four\n*) *)\nEND N.\n");
  EXPECT_EQ(r.log.value_or(""), "  Line    5 : no match\r\n");
}

TEST(ScannerComments, UnterminatedCommentDoesNotCrash) {
  // A comment still open where the file ends. Whether that is reported as
  // an unterminated comment or as an unexpected end of the file (and
  // whether the run then stops with status 1) depends on how the end is
  // reached; either way the run must end in order.
  for (const std::string src : {"MODULE M; END M (* open.",
                                "MODULE M; END M (* open\n",
                                "MODULE M; (* (* *) END M.\n"}) {
    auto r = harness::CompileModule(src);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << src << ": " << r.status;
    ASSERT_TRUE(r.log.has_value()) << src;
    const bool notTerminated =
        r.log->find(" : comment not terminated\r\n") != std::string::npos;
    const bool eof = r.log->find(" : unexpected EOF\r\n") != std::string::npos;
    // Both messages fall on one line, where only the first is logged.
    EXPECT_TRUE(notTerminated || eof) << src << ": " << *r.log;
  }
}

// ---------------------------------------------------------------------------
// Strings

TEST(ScannerStrings, LiteralOf64CharactersIsTooLong) {
  // The long literal stands alone on its line, so everything its rest
  // causes is suppressed and only the first message of the line is logged.
  const std::string s64(64, 's');
  auto r = harness::CompileModule("MODULE M;\nBEGIN\nWrite(\"" + s64 +
                                  "\") (* \" *)\nEND M.\n");
  EXPECT_LT(r.status, 128);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(harness::Lines(*r.log).at(0), "  Line    3 : string too long!");
}

TEST(ScannerStrings, EmptyAndShortLiterals) {
  auto r = harness::CompileModule(
      "MODULE M;\nBEGIN Write(\"\", \"abc\", \"ab\", \"(* *)\") END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  auto lines = harness::Lines(*r.asm_);
  auto s3 = std::find(lines.begin(), lines.end(), "String3:");
  ASSERT_LE(s3 + 8, lines.end());
  EXPECT_EQ(Text(s3, s3 + 8),
            Text({"String3:", "\tDB\t\"(* *)\", 0", "String2:",
                  "\tDB\t\"ab\", 0, 0", "String1:", "\tDB\t\"abc\", 0",
                  "String0:", "\tDB\t\"\", 0, 0"}));
}

// ---------------------------------------------------------------------------
// The log

TEST(ScannerLog, NoErrorsNoLogAndAStaleLogIsRemoved) {
  auto r = harness::Compile({"M"}, {{"M.mod", "MODULE M; BEGIN END M.\n"},
                                    {"M.log", "  Line    9 : old\r\n"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
}

TEST(ScannerLog, StaleLogIsOverwritten) {
  auto r = harness::Compile({"M"}, {{"M.mod", "MODULE M; END N.\n"},
                                    {"M.log", "  Line    9 : old\r\n"}});
  EXPECT_EQ(r.log.value_or(""), "  Line    1 : no match\r\n");
}

TEST(ScannerLog, OneLinePerSourceLineInOrder) {
  auto r = harness::CompileModule(
      "MODULE M;\n"
      "VAR x: INTEGER;\n"
      "BEGIN\n"
      "  x := $G; x := %2\n"
      "  x := 65536\n"
      "END N.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""),
            "  Line    4 :  illegal hexnumber\r\n"
            "  Line    5 : number too large\r\n"
            "  Line    6 : no match\r\n");
  std::string c = r.console;
  EXPECT_EQ(c.find("code generated"), std::string::npos);
  EXPECT_EQ(c.find("Line"), std::string::npos) << "errors go to the log only";
}

TEST(ScannerLog, LineNumbersAreRightAlignedInFourOrMore) {
  for (int line : {12, 999, 9999, 10000, 12345}) {
    std::string src = "MODULE M;";
    src += std::string(line - 1, '\n');
    src += "END N.\n";
    auto r = harness::CompileModule(src);
    std::string num = std::to_string(line);
    if (num.size() < 4) num = std::string(4 - num.size(), ' ') + num;
    EXPECT_EQ(r.log.value_or(""), "  Line " + num + " : no match\r\n");
  }
}

TEST(ScannerLog, CrLfAndLfCountLinesAlike) {
  for (const std::string brk : {"\n", "\r\n"}) {
    auto r = harness::CompileModule("MODULE M;" + brk + "BEGIN" + brk +
                                    "END N." + brk);
    EXPECT_EQ(r.log.value_or(""), "  Line    3 : no match\r\n");
  }
}

// ---------------------------------------------------------------------------
// The end of the module file

TEST(ScannerEof, EmptyFileStopsWithStatusOne) {
  auto r = harness::CompileModule("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    1 : unexpected EOF\r\n");
  // Nothing was written to the program yet: a failed run leaves no empty file.
  EXPECT_FALSE(r.asm_.has_value());
}

TEST(ScannerEof, EndInTheMiddleKeepsWhatWasWritten) {
  auto r = harness::CompileModule("MODULE M;\nVAR x: INTEGER;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    3 : unexpected EOF\r\n");
  ASSERT_TRUE(r.asm_.has_value());
  // Only the head had been written; it must reach the file, and nothing
  // of the module end may follow.
  EXPECT_EQ(harness::Lines(*r.asm_), support::DefaultHead());
  EXPECT_EQ(r.console.find("code generated"), std::string::npos);
}

TEST(ScannerEof, OtherEndsBeforeTheFinalPeriod) {
  struct Case {
    std::string source;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"MODULE M; END M", "  Line    1 : unexpected EOF\r\n"},
      {"MODULE M; END M;", "  Line    1 : unexpected EOF\r\n"},
      {"\n\n", "  Line    3 : unexpected EOF\r\n"},
      {"MODULE M; BEGIN Write(\"open", "  Line    1 : unexpected EOF\r\n"},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule(c.source);
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_EQ(r.log.value_or(""), c.log) << c.source;
    ASSERT_TRUE(r.asm_.has_value());
    EXPECT_EQ(r.asm_->find("; Vektoren:"), std::string::npos) << c.source;
  }
}

// ---------------------------------------------------------------------------
// INSERT

TEST(ScannerInsert, InsertedDeclarationsAreCompiled) {
  auto r = harness::Compile(
      {"M"}, {{"M.mod", "MODULE M;\nINSERT defs.txt;\nBEGIN x := 1 END M.\n"},
              {"defs.txt", "VAR\n  x: INTEGER;\n"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_EQ(ConsoleLines(r.console),
            Text({"Oberon compiler for C16x, version 0.1", "   compiling ",
                  "       INSERT: defs.txt", "code generated", ""}));
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_), Body({StoreOf("1")}));
}

TEST(ScannerInsert, NameIncludesBlanksBeforeTheSemicolon) {
  // With two blanks the name begins with a blank; only the one character
  // that ends the word INSERT is dropped.
  auto r = harness::Compile(
      {"M"}, {{"M.mod", "MODULE M;\nINSERT  defs.txt;\nEND M.\n"},
              {"defs.txt", "VAR x: INTEGER;\n"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : File not found:  defs.txt\r\n");
  EXPECT_EQ(r.console.find("INSERT:"), std::string::npos);
}

TEST(ScannerInsert, LineBreakBeforeTheSemicolonIsPartOfTheName) {
  auto r = harness::Compile(
      {"M"}, {{"M.mod", "MODULE M;\nINSERT defs.txt\n; END M.\n"},
              {"defs.txt", "VAR x: INTEGER;\n"}});
  EXPECT_EQ(r.status, 1);
  // The line break became one CR inside the name; the reader has moved on
  // to line 3 when the file is looked for.
  EXPECT_EQ(r.log.value_or(""),
            "  Line    3 : File not found: defs.txt\r\r\n");
}

TEST(ScannerInsert, MissingFileLeavesTheSemicolon) {
  auto r = harness::CompileModule(
      "MODULE M;\nINSERT nofile.txt;\nVAR x: INTEGER;\nBEGIN x := 2 END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : File not found: nofile.txt\r\n");
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_), Body({StoreOf("2")}));
}

TEST(ScannerInsert, ErrorsInsideShowBothLineNumbers) {
  // The module line stays at the directive while the inserted file is
  // read; the log adds the line within the inserted file. After the file,
  // module lines count on.
  auto r = harness::Compile(
      {"M"},
      {{"M.mod",
        "MODULE M;\nINSERT defs.txt;\nVAR x: INTEGER;\nBEGIN\n x := $G\nEND M.\n"},
       {"defs.txt", "CONST\n  a = 1;\n  b = %2;\n"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""),
            "  Line    2/   3 : illegal binnumber\r\n"
            "  Line    5 :  illegal hexnumber\r\n");
}

TEST(ScannerInsert, OnlyTheFirstErrorOfTheWholeInsertIsLogged) {
  auto r = harness::Compile(
      {"M"}, {{"M.mod", "MODULE M;\nINSERT defs.txt;\nEND M.\n"},
              {"defs.txt", "CONST\n  a = $G;\n  b = 70000;\n"}});
  EXPECT_EQ(r.log.value_or(""), "  Line    2/   2 :  illegal hexnumber\r\n");
}

TEST(ScannerInsert, InsertFilesDoNotNest) {
  auto r = harness::Compile(
      {"M"}, {{"M.mod", "MODULE M;\nINSERT defs.txt;\nEND M.\n"},
              {"defs.txt", "INSERT other.txt;\n"},
              {"other.txt", "VAR x: INTEGER;\n"}});
  EXPECT_LT(r.status, 128);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(harness::Lines(*r.log).at(0), "  Line    2/   1 : Nested INSERT!");
  auto console = ConsoleLines(r.console);
  EXPECT_EQ(std::count(console.begin(), console.end(),
                       "       INSERT: defs.txt"),
            1);
  EXPECT_EQ(r.console.find("INSERT: other.txt"), std::string::npos);
}

TEST(ScannerInsert, LfAndCrLfInsideTheInsertedFile) {
  auto r = harness::Compile(
      {"M"},
      {{"M.mod", "MODULE M;\nINSERT defs.txt;\nEND M.\n"},
       {"defs.txt", "CONST\r\n  a = 1;\n  b = 2;\r\n  c = 99999;\n"}});
  EXPECT_EQ(r.log.value_or(""), "  Line    2/   4 : number too large\r\n");
}

TEST(ScannerInsert, WarningsNameTheirLines) {
  // Warnings go to the console, never to the log; inside an inserted
  // file "Line" has two blanks before it and both numbers.
  auto r = harness::Compile(
      {"M"},
      {{"M.mod",
        "MODULE M;\nINSERT defs.txt;\n c = 200 * 400; d = 1;\nEND M.\n"},
       {"defs.txt", "CONST\n a = 2 - 5; z = 0;\n"}});
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_EQ(ConsoleLines(r.console),
            Text({"Oberon compiler for C16x, version 0.1", "   compiling ",
                  "       INSERT: defs.txt",
                  "Warning:  Line    2/   2 : underflow",
                  "Warning: Line    3 : overflow", "code generated", ""}));
}

// ---------------------------------------------------------------------------
// Any bytes at all

// Runs rukc on `source` as M.mod with a time limit; returns its status
// (124 when it had to be stopped).
int RunWithTimeLimit(const std::string& source) {
  const std::string dir = harness::TempFolder("rukc-bytes");
  if (dir.empty()) return -1;
  std::ofstream(dir + "/M.mod", std::ios::binary) << source;
  std::string cmd = "cd " + harness::Quote(dir) + " && timeout 20 '" RUKC_PATH
                    "' M >/dev/null 2>&1";
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(ScannerBytes, AnyInputEndsInOrder) {
  // Pieces of real modules mixed with arbitrary bytes (NUL and 128 to 255
  // included): every run must end with status 0 or, when the source has
  // errors or the file ends in the middle, 1; never a crash or a hang.
  const std::vector<std::string> pieces = {
      "MODULE M;", "END M.", "BEGIN", "VAR x: INTEGER;", "x := ", "$",
      "%", "(*", "*)", "\"", "INSERT ", ";", "Write(", ")", "12345678",
      "PROCEDURE P;", "END P;", "CONST c = ", "ARRAY 3 OF", "RECORD",
      "\n", "\r\n", ".", "IF x THEN", "WHILE", "REPEAT", "UNTIL", "FOR",
  };
  std::mt19937 rng(2024);
  for (int i = 0; i < 60; ++i) {
    std::string src = (i % 2 == 0) ? "MODULE M;\n" : "";
    int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) {
      if (rng() % 3 == 0) {
        src += static_cast<char>(rng() % 256);
      } else {
        src += pieces[rng() % pieces.size()];
        src += ' ';
      }
    }
    if (i % 3 == 0) src += "\nEND M.\n";
    int status = RunWithTimeLimit(src);
    EXPECT_TRUE(status == 0 || status == 1)
        << "status " << status << " for source:\n" << src;
  }
}

}  // namespace
