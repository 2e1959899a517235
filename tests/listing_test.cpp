// Source lines in the output (-sl1): every source line goes into the .asm
// as a comment, "; 12: text" ("; 12/3: text" for line 3 of a file inserted
// on line 12), before the code generated for it, so that the output reads
// next to the module. Lines that generate no code (declarations, comments,
// blank lines) come with the next line that does. The lines of a VERBATIM
// block stand in the output as themselves and are not repeated. Without the
// option the output is byte for byte what it was (every whole-file test of
// the suite compiles without it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"
#include "support/program.h"

namespace {

using support::Join;
using support::Text;

bool IsSourceLine(const std::string& l) {
  static const std::regex kComment("; [0-9]+(/[0-9]+)?:( .*)?");
  return std::regex_match(l, kComment);
}

// The output without the source-line comments.
std::string Stripped(const std::string& asmText) {
  std::string out;
  for (const auto& l : harness::Lines(asmText))
    if (!IsSourceLine(l)) out += l + "\r\n";
  return out;
}

Text Comments(const std::string& asmText) {
  Text c;
  for (const auto& l : harness::Lines(asmText))
    if (IsSourceLine(l)) c.push_back(l);
  return c;
}

// The comment of source line n: "; n: text", "; n:" for an empty line.
std::string Src(const std::string& n, const std::string& text) {
  return "; " + n + ":" + (text.empty() ? "" : " " + text);
}

// The lines after `first` (which must be there) up to the next `count`.
Text After(const Text& lines, const std::string& first, size_t count) {
  auto it = std::find(lines.begin(), lines.end(), first);
  if (it == lines.end()) return {"<no line " + first + ">"};
  Text t;
  for (++it; it != lines.end() && t.size() < count; ++it) t.push_back(*it);
  return t;
}

// The line before `line`, which must be there.
std::string Before(const Text& lines, const std::string& line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  if (it == lines.end() || it == lines.begin()) return "<no line before " + line + ">";
  return *(it - 1);
}

// Compiles with -sl1 and without; checks what holds for every module: the
// same status and console, and the listing less its comments is the plain
// output byte for byte.
harness::Run Listed(const std::map<std::string, std::string>& files,
                    const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = options;
  args.push_back("M");
  auto plain = harness::Compile(args, files, "M");
  args.insert(args.begin(), "-sl1");
  auto listed = harness::Compile(args, files, "M");
  EXPECT_EQ(listed.status, 0) << listed.log.value_or("") << listed.errors;
  EXPECT_EQ(listed.console, plain.console);
  EXPECT_TRUE(plain.asm_.has_value());
  EXPECT_TRUE(listed.asm_.has_value());
  if (plain.asm_ && listed.asm_) {
    EXPECT_EQ(Stripped(*listed.asm_), *plain.asm_);
  }
  return listed;
}

harness::Run Listed(const std::string& source) { return Listed({{"M.mod", source}}); }

// The walkthrough's counting module over several lines: the whole main body.
// The statement that ends without ";" before END is stored once END has been
// read, and still follows its own line's comment; the loop's jump back
// follows the comment of END.
TEST(SourceLines, StatementsOfTheMainBody) {
  auto r = Listed(
      "MODULE M;\nVAR i: INTEGER;\nBEGIN\n  i := 5;\n  WHILE i # 0 DO\n    i := i - 1\n  END;\n"
      "  WriteLn\nEND M.\n");
  ASSERT_TRUE(r.asm_.has_value());
  const Text body = {
      "; 1: MODULE M;", "; 2: VAR i: INTEGER;",
      "mainstart:",
      "; 3: BEGIN",
      "; 4:   i := 5;",
      "\tmov\tR1, #5", "\tmov\t0E000h, R1",
      "; 5:   WHILE i # 0 DO",
      "L00001:", "\tmov\tR1, 0E000h", "\tcmp\tR1, #0", "\tjmp\tEQ, L00002",
      "; 6:     i := i - 1",
      "\tmov\tR1, 0E000h", "\tsub\tR1, #1", "\tmov\t0E000h, R1",
      "; 7:   END;",
      "\tjmp\tL00001", "L00002:",
      "; 8:   WriteLn",
      "\tpush\tPSW", "\tbclr\tIEN", "\tcall\twriteln", "\tpop\tPSW",
      "; 9: END M.",
  };
  const Text expected = Join({support::DefaultHead(), body, support::EndlessLoop("L00003"),
                              support::SerialRoutines(false, "0E002h"), support::UnusedVectors()});
  EXPECT_EQ(harness::Lines(*r.asm_), expected);
}

// IF with ELSE, REPEAT, FOR: each structure line's comment stands before
// the code it brings (the jump over the ELSE part, the label REPEAT returns
// to, the load of a condition), and the code of a statement follows its own
// line's comment even when the next line has been read.
TEST(SourceLines, StructuredStatements) {
  auto r = Listed(
      "MODULE M;\nVAR x: INTEGER;\nBEGIN\n"
      "  IF x > 2 THEN\n"     // 4
      "    x := 1\n"          // 5
      "  ELSE\n"              // 6
      "    x := 2\n"          // 7
      "  END;\n"              // 8
      "  REPEAT\n"            // 9
      "    x := x + 1\n"      // 10
      "  UNTIL x = 5;\n"      // 11
      "  FOR x := 1 TO 3 DO\n"  // 12
      "    Write(x)\n"        // 13
      "  END\n"               // 14
      "END M.\n");
  ASSERT_TRUE(r.asm_.has_value());
  const Text lines = harness::Lines(*r.asm_);
  EXPECT_EQ(After(lines, "; 4:   IF x > 2 THEN", 1), Text{"\tmov\tR1, 0E000h"});
  EXPECT_EQ(After(lines, "; 5:     x := 1", 3), (Text{"\tmov\tR1, #1", "\tmov\t0E000h, R1", "; 6:   ELSE"}));
  EXPECT_EQ(After(lines, "; 6:   ELSE", 3), (Text{"\tjmp\tL00002", "L00001:", "; 7:     x := 2"}));
  EXPECT_EQ(After(lines, "; 7:     x := 2", 4),
            (Text{"\tmov\tR1, #2", "\tmov\t0E000h, R1", "; 8:   END;", "L00002:"}));
  EXPECT_EQ(After(lines, "; 9:   REPEAT", 1), Text{"L00003:"});
  EXPECT_EQ(After(lines, "; 10:     x := x + 1", 4),
            (Text{"\tmov\tR1, 0E000h", "\tadd\tR1, #1", "\tmov\t0E000h, R1", "; 11:   UNTIL x = 5;"}));
  EXPECT_EQ(After(lines, "; 11:   UNTIL x = 5;", 1), Text{"\tmov\tR1, 0E000h"});
  EXPECT_EQ(After(lines, "; 12:   FOR x := 1 TO 3 DO", 2), (Text{"\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
  EXPECT_EQ(After(lines, "; 13:     Write(x)", 1), Text{"\tpush\tPSW"});
  EXPECT_EQ(Before(lines, "; 14:   END"), "\tpop\tPSW");
  EXPECT_EQ(After(lines, "; 15: END M.", 2), (Text{"", "; Endlosschleife:"}));
}

// Declarations and procedure headings generate no code of their own: their
// lines come before the procedure's label. A nested procedure's code comes
// first, the enclosing one's label after it; END's line before the return.
TEST(SourceLines, DeclarationsAndProcedureHeadings) {
  auto r = Listed(
      "MODULE M;\n"                        // 1
      "VAR g: INTEGER;\n"                  // 2
      "\n"                                 // 3
      "PROCEDURE Outer(a: INTEGER);\n"     // 4
      "  VAR t: INTEGER;\n"                // 5
      "  PROCEDURE Inner;\n"               // 6
      "  BEGIN g := 1 END Inner;\n"        // 7
      "BEGIN\n"                            // 8
      "  t := a;\n"                        // 9
      "  Inner\n"                          // 10
      "END Outer;\n"                       // 11
      "\n"                                 // 12
      "BEGIN\n"                            // 13
      "  Outer(2)\n"                       // 14
      "END M.\n");
  ASSERT_TRUE(r.asm_.has_value());
  const Text lines = harness::Lines(*r.asm_);
  EXPECT_EQ(After(lines, "; End Of Init", 8),
            (Text{"", "; 1: MODULE M;", "; 2: VAR g: INTEGER;", "; 3:", "; 4: PROCEDURE Outer(a: INTEGER);",
                  "; 5:   VAR t: INTEGER;", "; 6:   PROCEDURE Inner;", "Inner:"}));
  // A frame procedure's code works from R2 up.
  EXPECT_EQ(After(lines, "Inner:", 2), (Text{"; 7:   BEGIN g := 1 END Inner;", "\tmov\tR2, #1"}));
  EXPECT_EQ(After(lines, "Outer:", 3), (Text{"; 8: BEGIN", "; 9:   t := a;", "\tmov\tR2, [R0+#0]"}));
  const auto call = std::find(lines.begin(), lines.end(), "\tcall\tInner");
  const auto ten = std::find(lines.begin(), lines.end(), "; 10:   Inner");
  const auto eleven = std::find(lines.begin(), lines.end(), "; 11: END Outer;");
  EXPECT_TRUE(ten < call && call < eleven);
  const Text ret = harness::Procedure(*r.asm_, "Outer");
  ASSERT_GE(ret.size(), 3u);
  EXPECT_EQ(ret[ret.size() - 3], "; 11: END Outer;");
  EXPECT_EQ(After(lines, "mainstart:", 3), (Text{"; 12:", "; 13: BEGIN", "; 14:   Outer(2)"}));
}

// VERBATIM: the line holding the word comes before the block; the block's
// lines and the END_VERBATIM line are not repeated; the next statement is
// listed as any other.
TEST(SourceLines, VerbatimBlock) {
  auto r = Listed("MODULE M;\nVAR x: INTEGER;\nBEGIN\n  VERBATIM\n\tnop\n\tbset\tP2.0\nEND_VERBATIM\n"
                  "  x := 1\nEND M.\n");
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "; 3: BEGIN", "; 4:   VERBATIM", "; verbatim", "\tnop", "\tbset\tP2.0",
                  "; end_verbatim", "; 8:   x := 1", "\tmov\tR1, #1", "\tmov\t0E000h, R1", "; 9: END M."}));
}

// INSERT: after the directive's line the file's lines, "; 2/1: ...", then the
// module's again; in a statement sequence each inserted line before its code.
TEST(SourceLines, InsertFiles) {
  auto r = Listed({{"M.mod", "MODULE M;\nINSERT V.inc;\nBEGIN\n  x := 1;\n  INSERT S.inc;\n  y := x\nEND M.\n"},
                   {"V.inc", "VAR x,\n  y: INTEGER;\n(* end of V *)\n"},
                   {"S.inc", "y := 2;\nx := y\n"}});
  ASSERT_TRUE(r.asm_.has_value());
  const Text lines = harness::Lines(*r.asm_);
  EXPECT_EQ(After(lines, "; End Of Init", 7),
            (Text{"", "; 1: MODULE M;", "; 2: INSERT V.inc;", "; 2/1: VAR x,", "; 2/2:   y: INTEGER;",
                  "; 2/3: (* end of V *)", "mainstart:"}));
  EXPECT_EQ(harness::MainBody(*r.asm_),
            (Text{"mainstart:", "; 3: BEGIN", "; 4:   x := 1;", "\tmov\tR1, #1", "\tmov\t0E000h, R1",
                  "; 5:   INSERT S.inc;", "; 5/1: y := 2;", "\tmov\tR1, #2", "\tmov\t0E002h, R1",
                  "; 5/2: x := y", "\tmov\tR1, 0E002h", "\tmov\t0E000h, R1", "; 6:   y := x",
                  "\tmov\tR1, 0E000h", "\tmov\t0E002h, R1", "; 7: END M."}));
}

// Every line of the module once, in order, up to the final period (nothing
// after it is read), with the lines of the library files the examples insert; the program less the comments is the plain one, at
// every optimisation level. The bundled examples and a module with
// interrupt, register and frame procedures, blank lines and comments.
TEST(SourceLines, EveryLineOnceInOrder) {
  const auto examples = std::filesystem::path(__FILE__).parent_path().parent_path() / "examples";
  std::vector<std::string> sources;
  for (const char* name : {"Blink", "Echo", "Ticker", "Primes"}) {
    std::ifstream in(examples / (std::string(name) + ".mod"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    sources.push_back(s.str());
    ASSERT_FALSE(sources.back().empty()) << name;
  }
  sources.push_back(
      "MODULE M;\r\n(* CR LF lines,\r\n   a comment over two *)\r\nSFR P2; DP2;\r\nCONST k = 3;\r\n"
      "VAR n, s: INTEGER;\r\n\r\nPROCEDURE ISR [32];\r\nBEGIN n := n + 1 END ISR;\r\n"
      "PROCEDURE* Sq(a: INTEGER; VAR r: INTEGER);\r\nBEGIN r := a * a END Sq;\r\n"
      "BEGIN\r\n  Sq(k, s); P2 := s\r\nEND M. trailing text that is never read\r\nmore\r\n");
  for (const std::string& src : sources) {
    // The expected comments: the lines up to the one holding "END <name>.".
    Text expected;
    std::istringstream in(src);
    std::string line;
    const std::string name = src.substr(7, src.find(';') - 7);
    for (int n = 1; std::getline(in, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      expected.push_back(Src(std::to_string(n), line));
      // An example's "INSERT file;" of the library: then every line of that
      // file, numbered "n/k", but for the lines of a VERBATIM block, which
      // go into the program as they are.
      if (line.rfind("INSERT ", 0) == 0 && line.back() == ';') {
        std::ifstream lib(examples.parent_path() / "lib" / line.substr(7, line.size() - 8));
        ASSERT_TRUE(lib.good()) << line;
        std::string libLine;
        bool copied = false;
        for (int k = 1; std::getline(lib, libLine); ++k) {
          if (!copied) expected.push_back(Src(std::to_string(n) + "/" + std::to_string(k), libLine));
          if (libLine.find("END_VERBATIM") != std::string::npos) copied = false;
          else if (libLine.ends_with("VERBATIM")) copied = true;
        }
      }
      if (line.find("END " + name + ".") != std::string::npos) break;
    }
    for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
      auto r = Listed({{"M.mod", src}}, {level});
      ASSERT_TRUE(r.asm_.has_value()) << name;
      EXPECT_EQ(Comments(*r.asm_), expected) << name << " " << level;
    }
  }
}

// -sl0 is no listing: the same bytes as without the option.
TEST(SourceLines, OffIsTheDefault) {
  const std::string src = "MODULE M;\nVAR x: INTEGER;\nBEGIN\n  x := 1\nEND M.\n";
  auto plain = harness::CompileModule(src);
  auto off = harness::CompileModule(src, {"-sl0"});
  ASSERT_TRUE(plain.asm_.has_value());
  EXPECT_EQ(off.asm_, plain.asm_);
  EXPECT_TRUE(Comments(*plain.asm_).empty());
}

}  // namespace
