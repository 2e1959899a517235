// VERBATIM blocks: source lines copied unchanged into the output between
// "; verbatim" and "; end_verbatim", up to the line holding END_VERBATIM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using harness::CompileModule;
using harness::Lines;
using Strings = std::vector<std::string>;
using support::Body;

// Compiles a module whose main body is `body` and that must compile cleanly.
Strings CleanBody(const std::string& body) {
  return Body(support::Clean("MODULE M;\nVAR x: INTEGER;\nBEGIN\n" + body + "END M.\n", {},
                             {.codeGenerated = true}));
}

TEST(Verbatim, OneInstructionLine) {
  EXPECT_EQ(CleanBody("VERBATIM\n\tbset\tP2.0\nEND_VERBATIM\n"),
            (Strings{"; verbatim", "\tbset\tP2.0", "; end_verbatim"}));
}

TEST(Verbatim, EmptyBlock) {
  EXPECT_EQ(CleanBody("VERBATIM\nEND_VERBATIM\n"),
            (Strings{"; verbatim", "; end_verbatim"}));
}

// Lines are copied character for character: blanks, tabs, empty lines, text
// the scanner would reject, and a lower-case end_verbatim.
TEST(Verbatim, LinesAreCopiedUnchanged) {
  EXPECT_EQ(CleanBody("VERBATIM\n"
                      "label1:\n"
                      "   \tmov  R1 , #$12 ; \"quoted\" ! ? @\n"
                      "\n"
                      "\tend_verbatim\n"
                      "(* not a comment here\n"
                      "END_VERBATIM\n"),
            (Strings{"; verbatim", "label1:", "   \tmov  R1 , #$12 ; \"quoted\" ! ? @", "",
                     "\tend_verbatim", "(* not a comment here", "; end_verbatim"}));
}

// The line holding END_VERBATIM ends the block wherever the word stands,
// and nothing of that line is copied or compiled.
TEST(Verbatim, EndWordAnywhereInTheLineEndsTheBlock) {
  EXPECT_EQ(CleanBody("VERBATIM\n"
                      "\tnop\n"
                      "\tnop ; END_VERBATIM here\n"
                      "x := 1\n"),
            (Strings{"; verbatim", "\tnop", "; end_verbatim", "\tmov\tR1, #1",
                     "\tmov\t0E000h, R1"}));
  EXPECT_EQ(CleanBody("VERBATIM\n\tnop\nEND_VERBATIM x := 1\n"),
            (Strings{"; verbatim", "\tnop", "; end_verbatim"}));
}

// The scanner has read one character past the keyword; copying starts with
// the character after that one.
TEST(Verbatim, TextAfterTheKeywordLosesItsFirstCharacter) {
  EXPECT_EQ(CleanBody("VERBATIM  nop\n\tret\nEND_VERBATIM\n"),
            (Strings{"; verbatim", " nop", "\tret", "; end_verbatim"}));
  EXPECT_EQ(CleanBody("VERBATIM ;c\nEND_VERBATIM\n"),
            (Strings{"; verbatim", ";c", "; end_verbatim"}));
}

TEST(Verbatim, StatementsAroundTheBlockCompile) {
  EXPECT_EQ(CleanBody("x := 1;\nVERBATIM\n\tnop\nEND_VERBATIM\nx := 2\n"),
            (Strings{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                     "; verbatim", "\tnop", "; end_verbatim",
                     "\tmov\tR1, #2", "\tmov\t0E000h, R1"}));
}

TEST(Verbatim, BlockInsideProcedureAndLoop) {
  auto r = CompileModule(
      "MODULE M;\nVAR x: INTEGER;\n"
      "PROCEDURE P;\nBEGIN\n"
      "WHILE x # 0 DO\nVERBATIM\n\tbclr\tP2.1\nEND_VERBATIM\nEND\n"
      "END P;\nEND M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_EQ(harness::Procedure(r.asm_.value_or(""), "P"),
            (Strings{"P:", "L00001:", "\tmov\tR2, 0E000h", "\tcmp\tR2, #0",
                     "\tjmp\tEQ, L00002",
                     "; verbatim", "\tbclr\tP2.1", "; end_verbatim",
                     "\tjmp\tL00001", "L00002:",
                     "\tsub\tCP, #32", "\tret\t\t\t\t; P"}));
}

TEST(Verbatim, LongLinesAreCutAt255Characters) {
  const std::string longLine(300, 'a');
  EXPECT_EQ(CleanBody("VERBATIM\n" + longLine + "\nEND_VERBATIM\n"),
            (Strings{"; verbatim", std::string(255, 'a'), "; end_verbatim"}));
}

// A block that starts in an INSERT file and runs past its end: the reader
// delivers ";" at the file's end, which joins the current line, and the
// copy goes on in the module file.
TEST(Verbatim, BlockRunningOutOfAnInsertFile) {
  auto r = harness::Compile(
      {"M"},
      {{"M.mod", "MODULE M;\nBEGIN\nINSERT inc.txt;\n\tret\nEND_VERBATIM\nEND M.\n"},
       {"inc.txt", "VERBATIM\n\tnop\n"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_EQ(Body(r.asm_.value_or("")),
            (Strings{"; verbatim", "\tnop", ";", "\tret", "; end_verbatim"}));
}

// -op3 leaves every line of a block as it was written, also one that reads
// like the comment that ends the block: the lines after it are still the
// block's (a register copied onto itself and a nop, which the optimiser
// removes from compiled code, stay).
TEST(Verbatim, BlockStandsAsWrittenAtOp3) {
  const std::string src = "MODULE M;\nBEGIN\nVERBATIM\n; end_verbatim\n\tmov\tR4, R4\nEND_VERBATIM\nEND M.\n";
  for (const char* sl : {"-sl0", "-sl1"}) {
    harness::Run r = support::Clean(src, {"-op3", sl}, {.codeGenerated = true});
    Strings body;
    for (const std::string& l : Body(r))
      if (l.rfind("; ", 0) != 0 || l.find("verbatim") != std::string::npos) body.push_back(l);
    EXPECT_EQ(body, (Strings{"; verbatim", "; end_verbatim", "\tmov\tR4, R4", "; end_verbatim"})) << sl;
  }
}

// A module file that ends inside a block is an unexpected end of the text.
TEST(Verbatim, UnterminatedBlockEndsTheCompile) {
  auto r = CompileModule("MODULE M;\nBEGIN\nVERBATIM\n\tnop\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  Strings log = Lines(*r.log);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" : unexpected EOF"), std::string::npos) << log[0];
}

}  // namespace
