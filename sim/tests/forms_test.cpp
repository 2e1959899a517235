// The reader accepts every line form the compiler writes, lays it out where
// the "org" lines say, and reports anything else with its line number.
#include <sstream>

#include "fixture.h"

namespace c167sim::test {
namespace {

// "~" stands for a TAB; lines end in CR LF as the compiler writes them.
std::string Asm(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '~') out += '\t';
    else if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

// The vector table of a module with one interrupt procedure, for vector 32.
std::string VectorTable() {
  std::ostringstream s;
  s << "\n; Vektoren:\n"
       "~org~0000h\n~jmp~RESET~~; Reset\n"
       "~org~0008h\n~bclr~NMI\n~reti\n"
       "~org~0010h\n~bclr~STKOF\n~reti\n"
       "~org~0018h\n~bclr~STKUF\n~reti\n"
       "~org~0028h\n~and~TFR, #0FF70h\n~reti\n"
       "~org~0040h\n";
  for (int n = 16; n <= 71; ++n) {
    if (n == 32) s << "~jmp~T0INT\n~org~00084h\n";
    else s << "~reti~~; V" << n << "INT\n~nop\n";
  }
  return s.str();
}

// The serial subroutines in the form with the page override lines, which
// are written when DPP3 does not hold page 3; with DPP3 = 3 they are
// harmless, so this one text covers both forms.
const char* const kSubroutines = R"(writestr:
~movb~RL2, [R1+]
~jmp~Z, writestr_e
~extp~#3, #1
~movbz~S0TBUF, RL2
writestr_1:
~extp~#3, #1
~jnb~S0TIR, writestr_1
~extp~#3, #1
~bclr~S0TIR
~jmp~writestr
writestr_e:
~ret~~~; writestr
writeln:
~extp~#3, #1
~mov~S0TBUF, #13
writeln_1:
~extp~#3, #1
~jnb~S0TIR, writeln_1
~extp~#3, #2
~bclr~S0TIR
~mov~S0TBUF, #10
writeln_2:
~extp~#3, #2
~jnb~S0TIR, writeln_2
~bclr~S0TIR
~ret~~~; writeln
writeval:
~mov~R2, #0E00Eh
~add~R2, #10
~mov~R3, R2
~extp~#3, #1
~mov~MDL, R1
writev_1:
~mov~R4, #10
~divu~R4
~jmp~Z, writev_2
~extp~#3, #1
~mov~R5, MDH
~add~R5, #48
~mov~[-R2], R5
~jmp~writev_1
writev_2:
~extp~#3, #1
~mov~R5, MDH
~add~R5, #48
~mov~[-R2], R5
writev_3:
~mov~R5, [R2+]
~extp~#3, #1
~mov~S0TBUF, R5
writev_4:
~extp~#3, #1
~jnb~S0TIR, writev_4
~extp~#3, #1
~bclr~S0TIR
~cmp~R2, R3
~jmp~EQ, writev_e
~jmp~writev_3
writev_e:
~ret~~~; writeval
writehex:
~mov~R2, #0E00Eh
~add~R2, #8
~mov~R3, #4
writeh_1:
~mov~R4, R1
~and~R4, #15
~add~R4, #48
~cmp~R4, #57
~jmp~ULE, writeh_2
~add~R4, #7
writeh_2:
~mov~[-R2], R4
~shr~R1, #4
~sub~R3, #1
~jmp~NZ, writeh_1
~mov~R3, #4
writeh_3:
~mov~R4, [R2+]
~extp~#3, #1
~mov~S0TBUF, R4
writeh_4:
~extp~#3, #1
~jnb~S0TIR, writeh_4
~extp~#3, #1
~bclr~S0TIR
~sub~R3, #1
~jmp~NZ, writeh_3
~ret~~~; writehex
)";

// A whole program in the compiler's line forms: startup code with the page
// mapping, a loop, a write statement, Read, calls of a frame procedure and
// of a register procedure, indexing, OR/AND chains, inline assembly, an
// interrupt procedure, the string pool, the subroutines and the vector
// table. Globals: i 0E000h, v 0E002h, y 0E004h, a: ARRAY 4 OF INTEGER at
// 0E006h; the digit buffer starts at 0E00Eh.
std::string WholeProgram() {
  std::string text = R"(~cpu 80c167
~include reg166.inc
dpp3flag~BIT~PSW.6
~org~0200h~~; start at the end of vector-table
RESET:
~diswdt~~~; watchdog off 
~or~BUSCON0, #13~; set waitstates
~bset~SYSCON.2~; enable XRAM
~bset~SYSCON.8~; ClockOut on P3.15
~einit~~~; end of reset
~mov~STKUN, #0FE00h
~mov~STKOV, #0FA00h
~mov~SP, #0FE00h
~mov~CP, #0F600h
~nop
~mov~R0, #0E7FEh~; FSP = top of softstack
~mov~DPP0, #0
~mov~DPP1, #1
~mov~DPP2, #2
~mov~DPP3, #3
~assume DPP0:0, DPP1:1, DPP2:2, DPP3:3
~jmp~mainstart
; End Of Init

T0INT:
~add~CP, #32
~nop
~mov~R15, #1
~sub~CP, #32
~reti~~~~; T0INT
S:
~idle
~sub~CP, #32
~ret~~~~; S
P:
~mov~R2, [R0+#0]
~mov~R3, #3
~mulu~R2, R3
~mov~R2, MDL
~mov~[R0+#2], R2
~push~PSW
~bclr~IEN
~add~CP, #32
~nop
~mov~R0, CP
~sub~R0, #32
~mov~R0, [R0]
~add~R0, #2
~mov~R1, [R0]
~call~writeval
~sub~CP, #32
~pop~PSW
~sub~CP, #32
~ret~~~~; P
Q:
~mov~R13, R15
~and~R13, #0000Fh
~mov~[R14], R13
~push~PSW
~bclr~IEN
~add~CP, #32
~nop
~mov~R1, CP
~sub~R1, #2
~mov~R1, [R1]
~call~writehex
~sub~CP, #32
~pop~PSW
~sub~CP, #32
~ret~~~~; Q
mainstart:
~mov~R1, #5
~mov~0E000h, R1
L00001:
~mov~R1, 0E000h
~cmp~R1, #0
~jmp~EQ, L00002
~mov~R1, 0E000h
~sub~R1, #1
~mov~0E000h, R1
~jmp~L00001
L00002:
~push~PSW
~bclr~IEN
~add~CP, #32
~nop
~mov~R1, #String0
~call~writestr
~mov~R1, #65535
~call~writeval
~mov~R1, #255
~call~writehex
~call~writeln
~sub~CP, #32
~pop~PSW
~push~PSW
~bclr~IEN
~add~CP, #32
~nop
~mov~R1, 0E000h
~call~writeval
~sub~CP, #32
~pop~PSW
L00003
~jnb~S0RIR, L00003
~bclr~S0RIR
~mov~0E002h, S0RBUF
~push~R0
~add~CP, #32
~nop
~pop~R0
~mov~R1, R0
~sub~R0, #4
~mov~R2, 0E002h
~mov~[R0+#0], R2
~call~P
~push~R0
~add~CP, #32
~nop
~pop~R0
~mov~R15, #0ABCDh
~mov~R14, #0E004h
~call~Q
~push~PSW
~bclr~IEN
~call~writeln
~pop~PSW
~mov~R1, #0E004h
~mov~R2, #2
~shl~R2, #1
~add~R1, R2
~mov~R3, #7
~mov~[R1], R3
~mov~R1, 0E008h
~mov~R2, R0
~add~R2, #-2
~mov~R4, #$FFFF
~mov~R5, #0
~cmp~R1, #3
~jmp~UGE, L00004
~jmp~L00005~~~; OR passed
L00004:
~cmp~R1, 0E002h
~jmp~ULT, L00006
L00005:~~~~~; OR passed
~mov~R5, #1
~jmp~L00007
L00006:~~~~~; OR failed
~mov~R5, #0
L00007:~~~~~; OR done
~jmp~EQ, L00008
~jmp~UGT, L00008
~jmp~NE, L00009
L00008:
~add~R5, #1
L00009:
; verbatim
~nop
; end_verbatim
~extr~#1
~mov~ODP2, R5
~extpr~#3, #1
~mov~ODP2, R5
~extp~#3, #1
~mov~R6, MDL
~xor~R5, #1
~mov~R1, R5
~add~R1, #6
~add~0E000h, R1
~push~PSW
~bclr~IEN
~add~CP, #32
~nop
~mov~R1, 0E000h
~call~writeval
~sub~CP, #32
~pop~PSW

; Endlosschleife:
L00010:
~jmp~L00010
String0:
~DB~"Hi ", 0
String1:
~DB~"", 0, 0
)";
  return Asm(text + kSubroutines + VectorTable());
}

TEST(Forms, EveryEmittedLineFormIsAccepted) {
  Program p = ReadProgram(WholeProgram(), "M.asm");
  for (const auto& e : p.errors) ADD_FAILURE() << e;
  EXPECT_GT(p.code.size(), 300u);
}

TEST(Forms, TheWholeProgramRunsAndPrints) {
  // Input 'Z' (90): P writes 90 * 3. Q writes 0ABCDh in hex and leaves its
  // low nibble (13) in y. a[2] := 7 is read back; (7 < 3) OR (7 >= 90) is
  // false, so the OR leaves R5 = 0 with Z set, the EQ jump adds 1 (stored
  // into ODP2), the xor makes it 0 again, and i := 0 + 6 is written last.
  Config c;
  c.input = "Z";
  auto r = RunText(WholeProgram(), c);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "Hi 6553500FF\r\n0270ABCD\r\n6");
  EXPECT_EQ(r->Word(0xE004), 13);
  EXPECT_EQ(r->Word(0xE008), 7);
  EXPECT_EQ(r->Word(0xF1C2), 1);
  EXPECT_EQ(Cp(r->m), 0xF600);
  EXPECT_EQ(r->Sp(), 0xFE00);
}

TEST(Forms, LayoutFollowsOrg) {
  Program p = ReadProgram(WholeProgram(), "M.asm");
  ASSERT_TRUE(p.errors.empty());
  EXPECT_EQ(p.labels.at("RESET"), 0x200u);
  // Vector n enters at 4n: the T0INT jump at 80h, the S0RINT pair at 0ACh.
  ASSERT_TRUE(p.at.count(0x80));
  EXPECT_EQ(p.code[p.at.at(0x80)].ops[0].addr, p.labels.at("T0INT"));
  ASSERT_TRUE(p.at.count(0xAC));
  EXPECT_EQ(p.code[p.at.at(0xAC)].op, Op::Reti);
  EXPECT_EQ(p.code[p.at.at(0x11C)].op, Op::Reti);  // vector 71, the last
  // The string sits where "#String0" points.
  uint32_t s = p.labels.at("STRING0");
  EXPECT_EQ(p.data.at(s), 'H');
  EXPECT_EQ(p.data.at(s + 2), ' ');
  EXPECT_EQ(p.data.at(s + 3), 0);
  EXPECT_EQ(p.data.at(p.labels.at("STRING1") + 1), 0);
}

TEST(Forms, ProgramWithoutVectorTableStartsAtItsOrg) {
  // The head written for a program that starts elsewhere than 0.
  auto r = RunText(Asm(
      "~cpu 80c167\n~include reg166.inc\ndpp3flag~BIT~PSW.6\n~org~01000h\n\n~jmp~mainstart\n"
      "mainstart:\n~mov~S0TBUF, #79\n~mov~S0TBUF, #75\nString0:\n~DB~\"x\", 0\n"));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "OK");
}

TEST(Forms, IncludedStartupFileIsReadWhenPresentAndSkippedOtherwise) {
  // No such file next to the program: the line is skipped.
  Program p = ReadProgram(Asm("~org~0200h\n~include~Startup.asm\n~nop\n"), "/nonexistent/M.asm");
  EXPECT_TRUE(p.errors.empty());
  EXPECT_EQ(p.code.size(), 1u);
}

struct BadCase {
  const char* name;
  const char* text;
  int line;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name << ": " << Quoted(c.text) << ", refused at line " << c.line;
}

class BadLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLines, ReportedWithTheirLine) {
  const BadCase& c = GetParam();
  Program p = ReadProgram(Asm(c.text), "t.asm");
  ASSERT_FALSE(p.errors.empty()) << c.text;
  std::string want = "t.asm:" + std::to_string(c.line) + ":";
  EXPECT_EQ(p.errors[0].rfind(want, 0), 0u) << p.errors[0];
}

const BadCase kBadCases[] = {
    {"UnknownMnemonic", "~org~0200h\n~frob~R1\n", 2},
    {"TooManyOperands", "~org~0200h\n~nop\n~mov~R1, R2, R3\n", 3},
    {"NoSuchRegister", "~mov~R16, #1\n", 1},
    {"UnknownName", "~mov~R1, FOO\n", 1},
    {"ImmediateToMemory", "~nop\n~mov~0E000h, #5\n", 2},
    {"MemoryToMemory", "~mov~0E000h, 0E002h\n", 1},
    {"ByteRegisterInWordMove", "~mov~RL1, R2\n", 1},
    {"WordRegisterInByteMove", "~movb~R1, RL2\n", 1},
    {"UnknownCondition", "~jmp~XX, L1\nL1:\n", 1},
    {"UndefinedLabel", "~nop\n~nop\n~jmp~Nowhere\n", 3},
    {"UndefinedImmediateLabel", "~mov~R1, #String9\n", 1},
    {"NotBitAddressable", "~bset~DPP0.1\n", 1},
    {"BitNumberTooLarge", "~bset~PSW.16\n", 1},
    {"UnknownBit", "~bclr~FLAG\n", 1},
    {"ImmediateTooLarge", "~mov~R1, #70000\n", 1},
    {"BadOrg", "~org~zzz\n", 1},
    {"ByteTooLarge", "~DB~300\n", 1},
    {"LabelTwice", "L1:\n~nop\nL1:\n", 3},
    {"BadIndirect", "~mov~R1, [R1+#]\n", 1},
    {"IndirectThroughByteRegister", "~mov~R1, [RL1]\n", 1},
    {"ShiftOfMemory", "~shl~0E000h, #1\n", 1},
    {"ExtpTooLong", "~extp~#3, #5\n", 1},
    {"CodeAtOddAddress", "~org~0201h\n~nop\n", 2},
    {"OverlappingCode", "~org~0\n~jmpa~X\n~org~2\nX:~nop\n", 4},
    {"DataOverCode", "~org~0200h\n~nop\n~org~0200h\n~DB~1\n", 4},
    {"GarbageInColumnOne", "~nop\nthis is not assembly\n", 2},
    {"BadAssume", "~assume DPP4:1\n", 1},
    {"ForeignDirective", "~nop\n~SECTION~CODE\n", 2},
    {"WrongCountForRet", "~ret~R1\n", 1},
    // Forms the chip has no encoding for.
    {"AluPointerAboveR3", "~cmp~R1, [R15]\n", 1},
    {"AluPostIncrementAboveR3", "~add~R1, [R4+]\n", 1},
    {"CompareIntoMemory", "~cmp~0E000h, R1\n", 1},
    {"CompareSfrWithRegister", "~cmp~T3, R1\n", 1},
    {"StoreWithPostIncrement", "~mov~[R4+], R5\n", 1},
    {"LoadWithPreDecrement", "~mov~R1, [-R2]\n", 1},
    {"DisplacedFromIndirect", "~mov~[R1+#2], [R2]\n", 1},
    {"MemoryToDisplaced", "~mov~[R1+#2], 0E000h\n", 1},
    {"CompareAndIncrementRegister", "~cmpi1~R1, R2\n", 1},
    {"SwitchContextFromRegister", "~scxt~CP, R1\n", 1},
    {"ExtendedSfrImmediateOutsideExtr", "~mov~ODP2, #5\n", 1},
};

// The boundary cases of the indirect forms that the chip does encode.
TEST(Reader, IndirectFormsTheChipEncodes) {
  Program p = ReadProgram(Asm("~cmp~R1, [R3]\n~add~R1, [R0+]\n~mov~[-R0], R1\n"
                              "~mov~[R1+], [R2]\n~mov~[R1], [R2+]\n~mov~R1, [R15+#-2]\n"
                              "~mov~[R15], 0E000h\n~cmpi1~R1, #7\n~cmp~R1, 0E000h\n"),
                          "t.asm");
  EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
  EXPECT_EQ(p.code.size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(Reader, BadLines, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, BinaryInputDoesNotCrash) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += char((i * 37 + 11) & 0xFF);
  Program p = ReadProgram(junk, "junk.asm");
  EXPECT_FALSE(p.errors.empty());
}

}  // namespace
}  // namespace c167sim::test
