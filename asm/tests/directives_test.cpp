// The assembler's directives and expressions: what each places where, and
// the values of the expressions worked out by hand.
#include <string>

#include "asm_fixture.h"

namespace c167sim::test {
namespace {

struct Case {
  const char* text;
  const char* want;  // bytes from 0200h, or the first error
};

TEST(Directives, ExpressionsAndData) {
  const Case cases[] = {
      {"N EQU 5\nmov r1, #(N+1)*2", "E0 C1"},
      {"mov r1, #-(2+3)*-2", "E0 A1"},
      {"mov r1, #7/2", "E0 31"},
      {"mov r1, #10-2-3", "E0 51"},
      {"mov r1, #2+3*5", "E6 F1 11 00"},
      {"mov r1, #$", "E6 F1 00 02"},
      {"mov r1, [r2+#(1+1)*3]", "D4 12 06 00"},
      {"mov r1, [r2+#2-2]", "A8 12"},
      {"mov r1, Table+4\nTable: DW 1, 2, 3", "F2 F1 08 02 01 00 02 00 03 00"},
      {"DW $, $+2", "00 02 02 02"},
      {"mov r1, Later\nLater: DW 5", "F2 F1 04 02 05 00"},
      {"DB 'A', \"BC\", 'A'+1, -1", "41 42 43 42 FF"},
      {"DB \"a;b\", 0", "61 3B 62 00"},
      {"DW 0FFFFh, -32768, 'z'", "FF FF 00 80 7A 00"},
      {"Tab DW 1\nmov r1, #Tab", "01 00 E6 F1 00 02"},
      {"mov r1, #Lab\nLab: nop", "E6 F1 04 02 CC 00"},
      {"flag BIT PSW.6\nbset flag", "6F 88"},
      {"B EQU 3\nbset r2.B+1", "4F F2"},
      {"RAM EQU 0FD00h\nbclr RAM+2.0", "0E 01"},
      {"PICON EQU 0F1C4h\nextr #1\nmov PICON, #1", "D1 80 E6 E2 01 00"},
      {"mov r1, #'A'+1", "E6 F1 42 00"},
      {"mov r1, #$FF", "E6 F1 FF 00"},
      {"mov r1, #0101b", "E0 51"},
      // Errors.
      {"mov r1, #Nowhere+1", "t.asm:2: undefined symbol NOWHERE"},
      {"DB 1/0", "t.asm:2: bad data item 1/0: division by zero in 1/0"},
      {"DB 256", "t.asm:2: bad data item 256"},
      {"DW 10000h", "t.asm:2: bad data item 10000h"},
      {"org Nowhere", "t.asm:2: undefined symbol NOWHERE"},
      {"X EQU Y\nY EQU 1", "t.asm:2: undefined symbol Y"},
      {"DS -1", "t.asm:2: size out of range: -1"},
      {"mov r1, #(1+2", "t.asm:2: missing ) in (1+2 in \"mov r1, #(1+2\""},
      {"mov r1, #1+", "t.asm:2: missing value in 1+ in \"mov r1, #1+\""},
      {"mov r1, #70000", "t.asm:2: immediate out of range: #70000 in \"mov r1, #70000\""},
      {"mov r1, #99999999999*99999", "t.asm:2: value too large in 99999999999*99999 in \"mov r1, #99999999999*99999\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Assemble(c.text), c.want) << c.text;
}

// Data addresses above 64 KB go through the DPP that "assume" names for
// their page; SEG, SOF, PAG and POF take a label's address apart.
TEST(Directives, LongAddressesAndAddressOperators) {
  const Case cases[] = {
      {"assume DPP2:4\nmov r1, Far\norg 10000h\nFar: DW 0", "F2 F1 00 80"},
      {"mov r1, #POF X\nmov r2, #PAG X\nmov r3, #SEG X\nmov r4, #SOF X\norg 12344h\nX: DW 0",
       "E6 F1 44 23 E6 F2 04 00 E6 F3 01 00 E6 F4 44 23"},
      {"assume DPP2:NOTHING\nmov r1, 08000h", "F2 F1 00 80"},
      {"assume DPP1:SYSTEM\nmov r1, 0C002h", "F2 F1 02 C0"},
  };
  for (const Case& c : cases) {
    std::string got = Assemble(c.text);
    EXPECT_EQ(got.substr(0, std::string(c.want).size()), c.want) << c.text;
  }
}

TEST(Directives, LayoutOfOrgDsEvenAndLabels) {
  Program p = ReadProgram(
      "\torg\t100h*2\n"
      "\tDB\t1\n"
      "\tDS\t3\n"        // 0201h..0203h reserved, nothing placed
      "Here:\tDB\t2\n"   // 0204h
      "\tEVEN\n"        // 0205h -> 0206h
      "L00007\n"        // a label alone, as rukc writes it
      "\tjmp\tL00007\n"
      "\tend\n"
      "\tthis line is not read\n",
      "t.asm");
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  EXPECT_EQ(p.labels.at("HERE"), 0x204u);
  EXPECT_EQ(p.labels.at("L00007"), 0x206u);
  EXPECT_EQ(p.data.at(0x200), 1);
  EXPECT_EQ(p.data.count(0x201), 0u);
  EXPECT_EQ(p.data.at(0x204), 2);
  EXPECT_EQ(p.data.at(0x206), 0x0D);
  EXPECT_EQ(p.data.at(0x207), 0xFF);
  EXPECT_EQ(p.data.size(), 4u);
}

// A label may stand indented, as other C166 assemblers take it; a jump to
// itself fits jmpr (one word back from the next instruction).
TEST(Directives, IndentedLabelsAndAJumpToItself) {
  Program p = ReadProgram(
      "\torg\t0200h\n"
      "\tretp_test:\tnop\n"
      "  L: jmp L\n"
      "\tmov\tR1, [R0+#2]\n",
      "t.asm");
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  EXPECT_EQ(p.labels.at("RETP_TEST"), 0x200u);
  EXPECT_EQ(p.labels.at("L"), 0x202u);
  EXPECT_EQ(p.data.at(0x202), 0x0D);
  EXPECT_EQ(p.data.at(0x203), 0xFF);
  EXPECT_EQ(p.data.at(0x204), 0xD4);  // the next instruction right after the 2 bytes
}

// A source in the sectioned style of other C166 assemblers is told which
// directive is not taken, on each line that has one.
TEST(Directives, SectionedSourcesNameTheDirective) {
  Program p = ReadProgram(
      "\tREGDEF\tR0-R15\n"
      "CODE\tSECTION\tCODE\n"
      "main\tPROC\tNEAR\n"
      "\tnop\n"
      "main\tENDP\n"
      "\tPUBLIC\tmain\n"
      "CODE\tENDS\n",
      "t.asm");
  const char* const tail = " (a directive of sectioned sources) is not supported: write the program with ORG";
  EXPECT_EQ(p.errors, (std::vector<std::string>{
                          std::string("t.asm:1: REGDEF") + tail, std::string("t.asm:2: SECTION") + tail,
                          std::string("t.asm:3: PROC") + tail, std::string("t.asm:5: ENDP") + tail,
                          std::string("t.asm:6: PUBLIC") + tail, std::string("t.asm:7: ENDS") + tail}));
}

// Included files are found relative to the file that includes them;
// reg166.inc is built in, and a file not found is listed for the tool to
// judge (the simulator skips it, the assembler refuses to make an image).
class Include : public TempDir {};

TEST_F(Include, RelativeToTheIncludingFile) {
  Write("sub/a.inc", "\tinclude\tb.inc\n\tDB\t1\n");
  Write("sub/b.inc", "Two\tEQU\t2\n");
  std::string main = Write("m.asm",
                           "\tinclude reg166.inc\n\torg\t0200h\n\tinclude\t\"sub/a.inc\"\n"
                           "\tDB\tTwo\n\tinclude\tnone.inc\n");
  Program p = ReadProgramFile(main);
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  EXPECT_EQ(p.data.at(0x200), 1);
  EXPECT_EQ(p.data.at(0x201), 2);
  ASSERT_EQ(p.missingIncludes.size(), 1u);
  EXPECT_NE(p.missingIncludes[0].find("m.asm:5: include file "), std::string::npos) << p.missingIncludes[0];
  EXPECT_NE(p.missingIncludes[0].find("none.inc not found"), std::string::npos);
}

TEST_F(Include, ErrorsNameTheIncludedFile) {
  Write("inc.asm", "\tnop\n\tfrob\n");
  Program p = ReadProgramFile(Write("m.asm", "\tinclude\tinc.asm\n"));
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0], (dir_ / "inc.asm").string() + ":2: unknown instruction frob");
}

}  // namespace
}  // namespace c167sim::test
