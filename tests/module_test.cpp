// Complete programs: what rukc writes around a module's own code.
//
// A user hands the .asm straight to the C166 assembler, so the frame of the
// program (head and startup code, the main body's label, the endless loop,
// the string pool, the serial subroutines and the vector table of the chip)
// must come out line for line as the board expects it. The first tests pin
// whole files for the smallest modules; the later ones look at the pieces
// that options and source constructs change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "support/program.h"

namespace {

using support::DefaultHead;
using support::EndlessLoop;
using support::Join;
using support::SerialRoutines;
using support::Text;
using support::UnusedVectors;

// Checks a whole output file: every line, and that each one (the last
// included) ends in CR LF.
void ExpectProgram(const harness::Run& r, const Text& expected) {
  ASSERT_TRUE(r.asm_.has_value()) << r.console;
  EXPECT_EQ(harness::Lines(*r.asm_), expected);
  ASSERT_GE(r.asm_->size(), 2u);
  EXPECT_EQ(r.asm_->substr(r.asm_->size() - 2), "\r\n");
}

// The lines of the file from the first one equal to `from` up to (not
// including) the first later one equal to `to`.
Text Section(const std::string& asmText, const std::string& from,
             const std::string& to) {
  auto lines = harness::Lines(asmText);
  Text out;
  bool in = false;
  for (const auto& l : lines) {
    if (!in && l == from) in = true;
    else if (in && l == to) break;
    if (in) out.push_back(l);
  }
  return out;
}

Text HeadOf(const std::string& asmText) {
  auto lines = harness::Lines(asmText);
  Text out;
  for (const auto& l : lines) {
    out.push_back(l);
    if (l == "; End Of Init") break;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Whole programs

TEST(ModuleProgram, EmptyModuleWithoutBody) {
  auto r = harness::CompileModule("MODULE M; END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  // No BEGIN: the startup code jumps to mainstart all the same, so the
  // label stands before the endless loop and the program assembles.
  ExpectProgram(r, Join({DefaultHead(), {"mainstart:"}, EndlessLoop("L00001"),
                         UnusedVectors()}));
}

TEST(ModuleProgram, EmptyModuleWithBody) {
  auto r = harness::CompileModule("MODULE M; BEGIN END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  ExpectProgram(r, Join({DefaultHead(), {"mainstart:"},
                         EndlessLoop("L00001"), UnusedVectors()}));
}

TEST(ModuleProgram, ParameterlessWriteLnBringsAllFourSubroutines) {
  auto r = harness::CompileModule("MODULE M; BEGIN WriteLn END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  ExpectProgram(r, Join({DefaultHead(),
                         {"mainstart:", "\tpush\tPSW", "\tbclr\tIEN",
                          "\tcall\twriteln", "\tpop\tPSW"},
                         EndlessLoop("L00001"),
                         SerialRoutines(false, "0E000h"),
                         UnusedVectors()}));
}

TEST(ModuleProgram, WriteOfAStringLiteral) {
  auto r = harness::CompileModule("MODULE M; BEGIN Write(\"abc\") END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  ExpectProgram(r, Join({DefaultHead(),
                         {"mainstart:", "\tpush\tPSW", "\tbclr\tIEN",
                          "\tadd\tCP, #32", "\tnop", "\tmov\tR1, #String0",
                          "\tcall\twritestr", "\tsub\tCP, #32",
                          "\tpop\tPSW"},
                         EndlessLoop("L00001"),
                         {"String0:", "\tDB\t\"abc\", 0"},
                         SerialRoutines(false, "0E000h"),
                         UnusedVectors()}));
}

TEST(ModuleProgram, ProgramStartElsewhereHasNoStartupLoopOrVectors) {
  auto r = harness::CompileModule("MODULE M; BEGIN END M.\n", {"-ps$1000"});
  EXPECT_EQ(r.status, 0);
  ExpectProgram(r, {"\tcpu 80c167", "\tinclude reg166.inc",
                    "dpp3flag\tBIT\tPSW.6", "\torg\t01000h", "",
                    "\tjmp\tmainstart", "mainstart:"});
}

TEST(ModuleProgram, ProgramStartElsewhereStillWritesStringsAndSubroutines) {
  // A program placed behind a boot loader still needs its texts and its
  // output routines; only the reset frame is left out. The RAM options do
  // not bring back any startup line.
  auto r = harness::CompileModule("MODULE M; BEGIN Write(\"hi\") END M.\n",
                                  {"-ps$2000", "-rs$40000", "-re$4FFFE"});
  EXPECT_EQ(r.status, 0);
  ExpectProgram(
      r, Join({{"\tcpu 80c167", "\tinclude reg166.inc",
                "dpp3flag\tBIT\tPSW.6", "\torg\t02000h", "",
                "\tjmp\tmainstart", "mainstart:", "\tpush\tPSW",
                "\tbclr\tIEN", "\tadd\tCP, #32", "\tnop",
                "\tmov\tR1, #String0", "\tcall\twritestr", "\tsub\tCP, #32",
                "\tpop\tPSW", "String0:", "\tDB\t\"hi\", 0, 0"},
               // No page map is written without the startup code, so
               // DPP3 keeps page 3 and the routines need no "extp"; the
               // digit buffer is the low 16 bits of 040000h.
               SerialRoutines(false, "00000h")}));
}

TEST(ModuleProgram, FileEndingRightAfterTheFinalPeriodCompilesNormally) {
  auto withBreak = harness::CompileModule("MODULE M; BEGIN END M.\n");
  auto without = harness::CompileModule("MODULE M; BEGIN END M.");
  EXPECT_EQ(without.status, 0);
  EXPECT_FALSE(without.log.has_value());
  ASSERT_TRUE(without.asm_.has_value());
  ASSERT_TRUE(withBreak.asm_.has_value());
  EXPECT_EQ(*without.asm_, *withBreak.asm_);
  EXPECT_NE(without.console.find("code generated"), std::string::npos)
      << without.console;
}

TEST(ModuleProgram, TextAfterTheFinalPeriodIsNeverRead) {
  auto r = harness::CompileModule(
      "MODULE M; BEGIN END M.\nthis is $G no Oberon \"at all\n(* open");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  ExpectProgram(r, Join({DefaultHead(), {"mainstart:"},
                         EndlessLoop("L00001"), UnusedVectors()}));
}

// ---------------------------------------------------------------------------
// Head and startup code under the options

TEST(ModuleHead, OptionsChangeOnlyTheirOwnLines) {
  // Each case lists the default head lines that the options change; an
  // empty replacement means the line is left out.
  using Edits = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<std::string> options;
    Edits edits;
  };
  const std::string wdt = "\tdiswdt\t\t\t; watchdog off ";
  const std::string bus = "\tor\tBUSCON0, #13\t; set waitstates";
  const std::vector<Case> cases = {
      {{"-wd1"}, {{wdt, ""}}},
      {{"-wd0"}, {}},
      {{"-wd2"}, {}},
      {{"-wd1", "-wd0"}, {{wdt, ""}}},  // -wd can only switch it on
      {{"-ws0"}, {{bus, "\tor\tBUSCON0, #15\t; set waitstates"}}},
      {{"-ws14"}, {{bus, "\tor\tBUSCON0, #1\t; set waitstates"}}},
      {{"-ws15"}, {{bus, ""}}},
      {{"-ws9", "-ws4"}, {{bus, "\tor\tBUSCON0, #11\t; set waitstates"}}},
      {{"-op2"}, {}},
      // (-ws16 and an SP of 0F000h, once cases here, are refused now:
      // DriverMessages.ValuesNoProgramCanWorkWithAreRefused.)
      {{"-sp$FD00"},
       {{"\tmov\tSTKUN, #0FE00h", "\tmov\tSTKUN, #0FD00h"},
        {"\tmov\tSTKOV, #0FA00h", "\tmov\tSTKOV, #0F900h"},
        {"\tmov\tSP, #0FE00h", "\tmov\tSP, #0FD00h"}}},
      {{"-ss512"}, {{"\tmov\tSTKOV, #0FA00h", "\tmov\tSTKOV, #0FC00h"}}},
      {{"-cp$FC00"}, {{"\tmov\tCP, #0F600h", "\tmov\tCP, #0FC00h"}}},
      {{"-wd1", "-ws15", "-sp$FC00", "-ss$200", "-cp$F800"},
       {{wdt, ""},
        {bus, ""},
        {"\tmov\tSTKUN, #0FE00h", "\tmov\tSTKUN, #0FC00h"},
        {"\tmov\tSTKOV, #0FA00h", "\tmov\tSTKOV, #0FA00h"},
        {"\tmov\tSP, #0FE00h", "\tmov\tSP, #0FC00h"},
        {"\tmov\tCP, #0F600h", "\tmov\tCP, #0F800h"}}},
  };
  for (const auto& c : cases) {
    Text expected;
    for (const auto& line : DefaultHead()) {
      std::string l = line;
      for (const auto& [from, to] : c.edits)
        if (line == from) l = to;
      if (!l.empty() || line.empty()) expected.push_back(l);
    }
    expected.pop_back();  // HeadOf stops at "; End Of Init"
    auto r = harness::CompileModule("MODULE M; BEGIN END M.\n", c.options);
    ASSERT_TRUE(r.asm_.has_value()) << c.options[0] << "\n" << r.console;
    EXPECT_EQ(HeadOf(*r.asm_), expected) << c.options[0];
  }
}

TEST(ModuleHead, StartupFileReplacesEndOfInit) {
  auto r = harness::Compile({"M"}, {{"M.mod", "MODULE M; BEGIN END M.\n"},
                                    {"Startup.asm", "\tnop\n"}});
  ASSERT_TRUE(r.asm_.has_value());
  Text expected = DefaultHead();
  expected.pop_back();
  for (auto& l : expected)
    if (l == "\teinit\t\t\t; end of reset") l = "\tinclude\tStartup.asm";
  EXPECT_EQ(HeadOf(*r.asm_), expected);
}

TEST(ModuleHead, AddressesAreWrittenInAssemblerHex) {
  // Every address goes through one conversion: a leading 0, four or six
  // upper-case digits and "h". (Values the options refused since, negative
  // ones and ones beyond 24 bits, which this test once gave -cp and -ss, are
  // cases of DriverMessages.ValuesNoProgramCanWorkWithAreRefused now.)
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"-cp$F600"}, "\tmov\tCP, #0F600h"},
      {{"-cp$fa0e"}, "\tmov\tCP, #0FA0Eh"},
      {{"-ps2"}, "\torg\t00002h"},
      {{"-ps$1234"}, "\torg\t01234h"},
      {{"-ps$abce"}, "\torg\t0ABCEh"},
      {{"-ps$FFFE"}, "\torg\t0FFFEh"},
      // The variable at the start of a RAM range beyond 64 KB.
      {{"-rs$10000", "-re$107FE"}, "\tmov\t0010000h, R1"},
      {{"-rs$FFF800", "-re$FFFFFE"}, "\tmov\t0FFF800h, R1"},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule("MODULE M; VAR v: INTEGER; BEGIN v := 0 END M.\n", c.options);
    ASSERT_TRUE(r.asm_.has_value()) << c.options[0] << "\n" << r.errors;
    auto lines = harness::Lines(*r.asm_);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
        << c.options[0] << " should give " << c.line;
  }
}

TEST(ModuleHead, RamRangeMapsDataPages) {
  struct Case {
    std::vector<std::string> options;
    Text tail;  // from the R0 line to the jump into the main body
  };
  const std::vector<Case> cases = {
      {{"-rs$40000", "-re$4FFFE"},
       {"\tmov\tR0, #0FFFEh\t; FSP = top of softstack", "\tmov\tDPP0, #16",
        "\tmov\tDPP1, #17", "\tmov\tDPP2, #18", "\tmov\tDPP3, #19",
        "\tassume DPP0:16, DPP1:17, DPP2:18, DPP3:19", "\tjmp\tmainstart"}},
      // Five pages: page 4 lands on DPP0 again.
      {{"-rs$2000", "-re$11FFE"},
       {"\tmov\tR0, #01FFEh\t; FSP = top of softstack", "\tmov\tDPP0, #4",
        "\tmov\tDPP1, #1", "\tmov\tDPP2, #2", "\tmov\tDPP3, #3",
        "\tassume DPP0:4, DPP1:1, DPP2:2, DPP3:3", "\tjmp\tmainstart"}},
      // The default range given explicitly still writes the map.
      {{"-rs$E000", "-re$E7FE"},
       {"\tmov\tR0, #0E7FEh\t; FSP = top of softstack", "\tmov\tDPP0, #0",
        "\tmov\tDPP1, #1", "\tmov\tDPP2, #2", "\tmov\tDPP3, #3",
        "\tassume DPP0:0, DPP1:1, DPP2:2, DPP3:3", "\tjmp\tmainstart"}},
      // One bound is enough to ask for the map.
      {{"-re$E9FE"},
       {"\tmov\tR0, #0E9FEh\t; FSP = top of softstack", "\tmov\tDPP0, #0",
        "\tmov\tDPP1, #1", "\tmov\tDPP2, #2", "\tmov\tDPP3, #3",
        "\tassume DPP0:0, DPP1:1, DPP2:2, DPP3:3", "\tjmp\tmainstart"}},
      {{"-rs0", "-re$FFFE"},
       {"\tmov\tR0, #0FFFEh\t; FSP = top of softstack", "\tmov\tDPP0, #0",
        "\tmov\tDPP1, #1", "\tmov\tDPP2, #2", "\tmov\tDPP3, #3",
        "\tassume DPP0:0, DPP1:1, DPP2:2, DPP3:3", "\tjmp\tmainstart"}},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule("MODULE M; END M.\n", c.options);
    ASSERT_TRUE(r.asm_.has_value()) << c.options[0] << "\n" << r.console;
    // The map sits between the software stack pointer and the jump into
    // the main body: the R0 line directly follows the "nop" after CP.
    EXPECT_EQ(Section(*r.asm_, "\tnop", "; End Of Init"),
              Join({{"\tnop"}, c.tail}))
        << c.options[0];
  }
}

TEST(ModuleHead, WithoutRamOptionsNoPageLines) {
  auto r = harness::CompileModule("MODULE M; END M.\n");
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(r.asm_->find("DPP"), std::string::npos);
  EXPECT_EQ(r.asm_->find("extp"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Serial subroutines and the string pool

TEST(ModuleSerial, PagedRamAddsPageOverridesAndMovesTheDigitBuffer) {
  // With RAM in pages 16 to 19 DPP3 no longer reaches the SFRs, so every
  // access to S0TBUF, S0TIR and MDH/MDL needs "extp". The digit buffer
  // sits behind the one module variable, at 040002h, of which the
  // routines keep the low 16 bits.
  auto r = harness::CompileModule(
      "MODULE M; VAR x: INTEGER; BEGIN WriteLn END M.\n",
      {"-rs$40000", "-re$4FFFE"});
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(Section(*r.asm_, "writestr:", ""), SerialRoutines(true, "00002h"));
}

TEST(ModuleSerial, DigitBufferFollowsTheModuleVariables) {
  auto r = harness::CompileModule(
      "MODULE M;\nVAR a, b: INTEGER; c: ARRAY 6 OF INTEGER;\n"
      "BEGIN WriteLn END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(Section(*r.asm_, "writestr:", ""),
            SerialRoutines(false, "0E010h"));
}

TEST(ModuleSerial, StringsWithoutOutputGetNoSubroutines) {
  // A literal passed to a procedure still needs its bytes in the pool,
  // but nothing calls the serial routines, so they are left out.
  auto r = harness::CompileModule(
      "MODULE M;\nPROCEDURE P(s: STRING); END P;\nBEGIN P(\"hi\") END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(r.asm_->find("writestr"), std::string::npos);
  EXPECT_EQ(Section(*r.asm_, "; Endlosschleife:", ""),
            Text({"; Endlosschleife:", "L00001:", "\tjmp\tL00001",
                  "String0:", "\tDB\t\"hi\", 0, 0"}));
}

TEST(ModuleStrings, PoolIsWrittenNewestFirstBeforeTheSubroutines) {
  auto r = harness::CompileModule(
      "MODULE M;\nBEGIN\n  Write(\"a\", \"bb\");\n  WriteLn(\"\")\nEND M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Text({"mainstart:", "\tpush\tPSW", "\tbclr\tIEN",
                  "\tadd\tCP, #32", "\tnop", "\tmov\tR1, #String0",
                  "\tcall\twritestr", "\tmov\tR1, #String1",
                  "\tcall\twritestr", "\tsub\tCP, #32", "\tpop\tPSW",
                  "\tpush\tPSW", "\tbclr\tIEN", "\tadd\tCP, #32", "\tnop",
                  "\tmov\tR1, #String2", "\tcall\twritestr",
                  "\tcall\twriteln", "\tsub\tCP, #32", "\tpop\tPSW"}));
  EXPECT_EQ(Section(*r.asm_, "String2:", "writestr:"),
            Text({"String2:", "\tDB\t\"\", 0, 0", "String1:",
                  "\tDB\t\"bb\", 0, 0", "String0:", "\tDB\t\"a\", 0"}));
  // The pool comes right after the endless loop.
  auto lines = harness::Lines(*r.asm_);
  auto s2 = std::find(lines.begin(), lines.end(), "String2:");
  ASSERT_NE(s2, lines.end());
  EXPECT_EQ(*(s2 - 1), "\tjmp\tL00001");
}

TEST(ModuleStrings, LongestLiteralsGetOneOrTwoNuls) {
  const std::string s63(63, 'x');
  const std::string s62(62, 'y');
  auto r = harness::CompileModule("MODULE M;\nBEGIN\n  Write(\"" + s63 +
                                  "\");\n  Write(\"" + s62 +
                                  "\")\nEND M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(Section(*r.asm_, "String1:", "writestr:"),
            Text({"String1:", "\tDB\t\"" + s62 + "\", 0, 0", "String0:",
                  "\tDB\t\"" + s63 + "\", 0"}));
}

TEST(ModuleStrings, ByteValuesAbove127AndLineBreaksPassThrough) {
  // A literal that spans a line end keeps one CR whether the source file
  // uses CR LF or LF; bytes 128 to 255 are copied unchanged.
  for (const std::string brk : {"\r\n", "\n"}) {
    auto r = harness::CompileModule("MODULE M;\nBEGIN\n  Write(\"\xE4" "a" +
                                    brk + "b\xFF\")\nEND M.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.log.has_value()) << *r.log;
    ASSERT_TRUE(r.asm_.has_value());
    EXPECT_EQ(Section(*r.asm_, "String0:", "writestr:"),
              Text({"String0:", "\tDB\t\"\xE4" "a\rb\xFF\", 0"}));
  }
}

// ---------------------------------------------------------------------------
// Module structure and its messages

TEST(ModuleStructure, CleanCompileConsole) {
  auto r = harness::CompileModule("MODULE M; BEGIN END M.\n");
  // Console lines may end in LF or CR LF; compare their contents.
  std::string c = r.console;
  c.erase(std::remove(c.begin(), c.end(), '\r'), c.end());
  EXPECT_EQ(c,
            "Oberon compiler for C16x, version 0.1\n"
            "   compiling \n"
            "code generated\n"
            "\n");
}

TEST(ModuleStructure, MessagesOfTheModuleFrame) {
  // Each source has exactly one error on its line (later ones on the same
  // line are not logged); the compile still writes a whole program and
  // ends with status 0, but does not claim "code generated".
  struct Case {
    std::string source;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"module M; END M.\n", "  Line    1 : MODULE?\r\n"},
      {"MODULE ; END M.\n", "  Line    1 : ident?\r\n"},
      {"MODULE M END M.\n", "  Line    1 : ;?\r\n"},
      {"MODULE M; END N.\n", "  Line    1 : no match\r\n"},
      {"MODULE M; BEGIN END N.\n", "  Line    1 : no match\r\n"},
      {"MODULE M; BEGIN UNTIL M.\n", "  Line    1 : END?\r\n"},
      {"MODULE M; END ; x\n", "  Line    1 : ident?\r\n"},
      {"MODULE M; END M; \n", "  Line    1 : . ?\r\n"},
      {"MODULE M; VAR a, a: INTEGER; END M.\n", "  Line    1 : mult def\r\n"},
      {"MODULE M; VAR x: INTEGER; BEGIN x := y END M.\n",
       "  Line    1 : undef: y\r\n"},
      {"MODULE M; VAR x: INTEGER; BEGIN read(x) END M.\n",
       "  Line    1 : undef: read\r\n"},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule(c.source);
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_EQ(r.log.value_or("<no log>"), c.log) << c.source;
    EXPECT_EQ(r.console.find("code generated"), std::string::npos)
        << c.source;
    ASSERT_TRUE(r.asm_.has_value()) << c.source;
    EXPECT_NE(r.asm_->find("; Vektoren:"), std::string::npos) << c.source;
  }
}

TEST(ModuleStructure, WithoutModuleKeywordNothingElseIsParsed) {
  // Errors further down are never seen: the parser gives up at once, and
  // the program frame is written as for an empty module.
  auto r = harness::CompileModule(
      "module M;\nVAR x: INTEGER;\nBEGIN x := $G\nEND N.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    1 : MODULE?\r\n");
  ExpectProgram(r, Join({DefaultHead(), EndlessLoop("L00001"),
                         UnusedVectors()}));
}

TEST(ModuleStructure, SemicolonsAfterProceduresAreSkipped) {
  auto r = harness::CompileModule(
      "MODULE M;\nPROCEDURE P; END P;;;\nPROCEDURE Q; END Q; ;\n"
      "BEGIN END M.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_NE(r.console.find("code generated"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Scopes, as a program sees them

TEST(ModuleScopes, PredeclaredNamesCanBeHidden) {
  // A module may name a variable Write; it is then a plain INTEGER.
  auto r = harness::CompileModule(
      "MODULE M; VAR Write: INTEGER; BEGIN Write := 1 END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Text({"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
}

TEST(ModuleScopes, LocalHidesGlobalOnlyInsideItsProcedure) {
  auto r = harness::CompileModule(
      "MODULE M;\n"
      "VAR a, b: INTEGER;\n"
      "PROCEDURE P;\n"
      "VAR b: INTEGER;\n"
      "BEGIN b := 1 END P;\n"
      "BEGIN b := 2 END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  auto proc = harness::Procedure(*r.asm_, "P");
  EXPECT_NE(std::find(proc.begin(), proc.end(), "\tmov\t[R0+#0], R2"),
            proc.end())
      << "P must store into its own frame";
  EXPECT_EQ(std::find(proc.begin(), proc.end(), "\tmov\t0E002h, R2"),
            proc.end());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Text({"mainstart:", "\tmov\tR1, #2", "\tmov\t0E002h, R1"}));
}

TEST(ModuleScopes, FieldNamesDoNotDisturbVariables) {
  auto r = harness::CompileModule(
      "MODULE M;\n"
      "TYPE R = RECORD a, b: INTEGER END;\n"
      "VAR b, a: INTEGER;\n"
      "BEGIN a := 3 END M.\n");
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Text({"mainstart:", "\tmov\tR1, #3", "\tmov\t0E002h, R1"}));
}

TEST(ModuleScopes, FirstDeclarationStaysAfterMultDef) {
  auto r = harness::CompileModule(
      "MODULE M;\nVAR a, a: INTEGER;\nBEGIN\n a := 1\nEND M.\n");
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : mult def\r\n");
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::MainBody(*r.asm_),
            Text({"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1"}));
}

}  // namespace
