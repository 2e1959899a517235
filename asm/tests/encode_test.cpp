// Machine bytes of every operand form the assembler accepts. Each expected
// row is worked out by hand from the chip's instruction formats.
#include <string>

#include "asm_fixture.h"

namespace c167sim::test {
namespace {

// One row: the source lines, and what Assemble must give for them. `bytes` holds hex bytes or a
// full error message, except in FormsWithoutEncoding, where it is only the reason inside the
// message.
struct Row {
  const char* text;
  const char* bytes;
  // Address of the row's first line. It matters for relative jumps, whose displacement counts
  // words from the next instruction: "jmpr sle, 0336h" at 0236h gives (0336h - 0238h) / 2 = 7Fh,
  // and "callr 0166h" at 0264h gives (0166h - 0266h) / 2 = -128, stored as 80h.
  uint32_t org = 0x200;
};

// Assemble gives the bytes or the first error as one string, so the same comparison serves
// accepted and refused rows, and an unexpected refusal shows its message in place of the bytes. A
// mismatch does not stop the loop over the rows.
void Check(const Row& r) {
  EXPECT_EQ(Assemble(r.text, r.org), r.bytes) << r.text;
}

// One instruction of each family on edge values (R0, R15, RL0, RH7, #0,
// #7, #15, bit 0 and 15, rel -128 and +127), relative ones at the address
// their displacement is worked out for.
TEST(Encode, EdgeValuesOfEachFamily) {
  // 16-bit values stand low byte first (#1234h is 34 12). Byte registers count RL0 = 0, RH0 = 1 up
  // to RH7 = 15, so RH2 is the 5 in "09 5D". The trap number is shifted left by one: 2Bh becomes
  // 56h.
  const Row rows[] = {
      {"add r4, r15", "00 4F"},
      {"addb rh2, [r1+]", "09 5D"},
      {"sub r0, #7", "28 07"},
      {"cmp r2, #1234h", "46 F2 34 12"},
      {"or 0FA02h, r3", "74 F3 02 FA"},
      {"xorb rl3, 0E001h", "53 F6 01 E0"},
      {"movb psw, #12h", "E7 88 12 00"},
      {"mov r12, #10", "E0 AC"},
      {"mov [-r0], r15", "88 F0"},
      {"mov r5, [r14+#-4]", "D4 5E FC FF"},
      {"movb [r2+#3], rh7", "E4 F2 03 00"},
      {"mov [r3+], [r4]", "D8 34"},
      {"movbz r9, rh2", "C0 59"},
      {"mul r3, r10", "0B 3A"},
      {"shr r1, #15", "7C F1"},
      {"divu r7", "5B 77"},
      {"cmpd1 r4, #0", "A0 04"},
      {"bset S0TIC.7", "7F B6"},
      {"bmov PSW.3, r2.15", "4A F2 88 F3"},
      {"jnb r1.5, 0200h", "9A F1 FE 50", 0x200},
      {"jbc 0FD10h.0, 0384h", "AA 08 C0 00", 0x400},
      {"jmpr sle, 0336h", "BD 7F", 0x236},
      {"callr 0166h", "BB 80", 0x264},
      {"jmpa ult, 4000h", "EA 80 00 40"},
      {"scxt CP, #0FA00h", "C6 08 00 FA"},
      {"extp #3FFh, #4", "D7 70 FF 03"},
      {"atomic #3", "D1 20"},
      {"extr #1\nmov 0F1C4h, #1", "D1 80 E6 E2 01 00"},
      {"calls 2, 3456h", "DA 02 56 34"},
      {"calli nz, [r9]", "AB 39"},
      {"pcall r3, 0300h", "E2 F3 00 03"},
      {"trap #2Bh", "9B 56"},
      {"extsr r6, #3", "DC A6"},
      {"bfldh T3CON, #0F0h, #50h", "1A A1 50 F0"},
      {"srvwdt", "A7 58 A7 A7"},
      {"reti", "FB 88"},
  };
  for (const Row& r : rows) Check(r);
}

TEST(Encode, Moves) {
  // For a word register #0 to #15 fits the two-byte E0 form; #16 and #-1 need the four-byte E6
  // form, as does #0 into PSW, which is no GPR. A displacement of #0 falls back to the plain
  // indirect form. An SFR goes into the one-byte register field where that is free and is
  // otherwise named by its full address: "mov CP, SP" has CP as 08h and SP as 0FE12h. The plain
  // number 0FE12h as a destination is treated the same way, (0FE12h - 0FE00h) / 2 = 09h.
  const Row rows[] = {
      {"mov r1, r2", "F0 12"},
      {"mov r3, #15", "E0 F3"},
      {"mov r3, #16", "E6 F3 10 00"},
      {"mov r3, #-1", "E6 F3 FF FF"},
      {"mov PSW, #0", "E6 88 00 00"},
      {"mov r4, [r5]", "A8 45"},
      {"mov r4, [r5+]", "98 45"},
      {"mov r1, [r3+#0]", "A8 13"},
      {"mov r1, [r2+#1234h]", "D4 12 34 12"},
      {"mov [r5], r4", "B8 45"},
      {"mov [r3+#0], r1", "B8 13"},
      {"mov [r1+#2], r2", "C4 21 02 00"},
      {"mov [r1], [r2]", "C8 12"},
      {"mov [r1], [r2+]", "E8 12"},
      {"mov [r15], 0E000h", "84 0F 00 E0"},
      {"mov 0E000h, [r15]", "94 0F 00 E0"},
      {"mov r1, 0E000h", "F2 F1 00 E0"},
      {"mov 0E000h, r1", "F6 F1 00 E0"},
      {"mov r3, PSW", "F2 F3 10 FF"},
      {"mov PSW, r3", "F6 F3 10 FF"},
      {"mov DPP0, 0E000h", "F2 00 00 E0"},
      {"mov 0E002h, S0RBUF", "F6 59 02 E0"},
      {"mov CP, SP", "F2 08 12 FE"},
      {"mov 0FE12h, #2", "E6 09 02 00"},
      {"movb rl1, rh2", "F1 25"},
      {"movb rh7, #15", "E1 FF"},
      {"movb rl0, #0FFh", "E7 F0 FF 00"},
      {"movb rl0, #-1", "E7 F0 FF 00"},
      {"movb rl1, [r2]", "A9 22"},
      {"movb rh1, [r2+]", "99 32"},
      {"movb rl2, [r3+#5]", "F4 43 05 00"},
      {"movb [r2], rh0", "B9 12"},
      {"movb [-r2], rl1", "89 22"},
      {"movb [r1], [r2]", "C9 12"},
      {"movb [r1+], [r2]", "D9 12"},
      {"movb [r1], [r2+]", "E9 12"},
      {"movb [r3], 0E001h", "A4 03 01 E0"},
      {"movb 0E001h, [r3]", "B4 03 01 E0"},
      {"movb rl3, 0E001h", "F3 F6 01 E0"},
      {"movb 0E001h, rl3", "F7 F6 01 E0"},
      {"movbs r0, rl7", "D0 E0"},
      {"movbz r1, 0E001h", "C2 F1 01 E0"},
      {"movbs r1, 0E001h", "D2 F1 01 E0"},
      {"movbz 0E000h, rl1", "C5 F2 00 E0"},
      {"movbs 0E000h, rh1", "D5 F3 00 E0"},
      {"movbz S0TBUF, rl2", "C5 F4 B0 FE"},
  };
  for (const Row& r : rows) Check(r);
}

TEST(Encode, ArithmeticAndLogic) {
  // The short immediate of the add, sub and logic families has three bits, so #7 is short while #8
  // and #-2 take four bytes. Its nibble is shared with the indirect forms: 0xxx is the immediate,
  // 10xx is [Rx] and 11xx is [Rx+], which is why [r3] ends in B and [r3+] in F. Shifts and the
  // cmpi and cmpd group have four bits instead. There the immediate stands before the register
  // ("ror r2, #3" is 3C 32), while a shift by register keeps the written order.
  const Row rows[] = {
      {"addc r1, [r3]", "18 1B"},
      {"subc r1, #8", "36 F1 08 00"},
      {"and r1, 0E000h", "62 F1 00 E0"},
      {"andb 0E000h, rl1", "65 F2 00 E0"},
      {"orb rl1, #3", "79 23"},
      {"xor PSW, #1", "56 88 01 00"},
      {"subb rl0, rl1", "21 02"},
      {"addcb rl0, #255", "17 F0 FF 00"},
      {"subcb rh0, [r0]", "39 18"},
      {"cmpb rl1, [r3+]", "49 2F"},
      {"and r1, [r2]", "68 1A"},
      {"sub CP, #32", "26 08 20 00"},
      {"add r3, DPP0", "02 F3 00 FE"},
      {"add DPP0, r3", "04 F3 00 FE"},
      {"cmp r1, 0E000h", "42 F1 00 E0"},
      {"add r1, #-2", "06 F1 FE FF"},
      {"xorb rh7, #7", "59 F7"},
      {"or r1, r2", "70 12"},
      {"shl r1, r2", "4C 12"},
      {"shl r1, #1", "5C 11"},
      {"rol r0, r15", "0C 0F"},
      {"rol r0, #0", "1C 00"},
      {"ror r2, r3", "2C 23"},
      {"ror r2, #3", "3C 32"},
      {"shr r7, r8", "6C 78"},
      {"ashr r5, r6", "AC 56"},
      {"ashr r5, #4", "BC 45"},
      {"mulu r15, r0", "1B F0"},
      {"div r2", "4B 22"},
      {"neg r3", "81 30"},
      {"negb rh3", "A1 70"},
      {"cpl r15", "91 F0"},
      {"cplb rl0", "B1 00"},
      {"cmpi1 r1, #15", "80 F1"},
      {"cmpi2 r0, #1", "90 10"},
      {"cmpd2 r15, #7", "B0 7F"},
      {"cmpi2 r2, #16", "96 F2 10 00"},
      {"cmpd1 r5, #-1", "A6 F5 FF FF"},
      {"cmpi1 r1, 0E000h", "82 F1 00 E0"},
      {"cmpd2 r3, 0E000h", "B2 F3 00 E0"},
  };
  for (const Row& r : rows) Check(r);
}

TEST(Encode, StackBitsAndSystem) {
  // Bit operands name a word by one byte: 0FD10h is (0FD10h - 0FD00h) / 2 = 08h, PSW at 0FF10h is
  // 88h, and a GPR is F0h plus its number. The bit number is the high nibble of the opcode in bset
  // and bclr, but of the last byte in jb and jnbs. The four-byte system instructions repeat their
  // opcode around its complement, as in 87 78 87 87. Prefix counts are stored less one: "extr #4"
  // is 80h + (3 << 4) = B0h.
  const Row rows[] = {
      {"push r1", "EC F1"},
      {"push CP", "EC 08"},
      {"pop PSW", "FC 88"},
      {"scxt r1, #5", "C6 F1 05 00"},
      {"scxt r1, 0E000h", "D6 F1 00 E0"},
      {"scxt CP, 0E000h", "D6 08 00 E0"},
      {"bclr IEN", "BE 88"},
      {"bset r3.0", "0F F3"},
      {"bclr 0FD10h.15", "FE 08"},
      {"bset 0FDFEh.1", "1F 7F"},
      {"bclr SYSCON.2", "2E 89"},
      {"jb S0RIR, 0200h", "8A B7 FE 70"},
      {"jnbs r15.15, 0204h", "BA FF 00 F0"},
      {"ret", "CB 00"},
      {"nop", "CC 00"},
      {"idle", "87 78 87 87"},
      {"pwrdn", "97 68 97 97"},
      {"diswdt", "A5 5A A5 A5"},
      {"einit", "B5 4A B5 B5"},
      {"srst", "B7 48 B7 B7"},
      {"extp r5, #1", "DC 45"},
      {"exts #1, #2", "D7 10 01 00"},
      {"exts r1, #1", "DC 01"},
      {"extpr #3, #1", "D7 C0 03 00"},
      {"extpr r2, #2", "DC D2"},
      {"extr #4", "D1 B0"},
      {"atomic #1", "D1 00"},
  };
  for (const Row& r : rows) Check(r);
}

TEST(Encode, BitFieldsBitPairsAndSystemControl) {
  // Bit pairs put the source word before the destination word, against the order of the text, and
  // the last byte has the source bit in its high nibble: "bmovn P2.3, r0.4" is F0 E0 43. Mask and
  // data change places between the two field instructions: bfldl stores mask then data (0F 05),
  // bfldh data then mask (02 01 for #1, #2). Character arithmetic is done before the form is
  // chosen, so '3'-'0' is 3 and takes the short mov.
  const Row rows[] = {
      {"bfldl P2, #0Fh, #05h", "0A E0 0F 05"},
      {"bfldl r1, #3, #1", "0A F1 03 01"},
      {"bfldh 0FD02h, #1, #2", "1A 01 02 01"},
      {"band C, r2.0", "6A F2 88 01"},
      {"bor PSW.0, 0FD00h.15", "5A 00 88 F0"},
      {"bxor r1.1, r2.2", "7A F2 F1 21"},
      {"bcmp r1.1, r2.2", "2A F2 F1 21"},
      {"bmovn P2.3, r0.4", "3A F0 E0 43"},
      {"prior r1, r2", "2B 12"},
      {"divl r3", "6B 33"},
      {"divlu r15", "7B FF"},
      {"rets", "DB 00"},
      {"retp r5", "EB F5"},
      {"retp PSW", "EB 88"},
      {"trap #0", "9B 00"},
      {"trap #127", "9B FE"},
      {"exts #0FFh, #4", "D7 30 FF 00"},
      {"extsr #5, #1", "D7 80 05 00"},
      {"extpr r1, #4", "DC F1"},
      {"extpr #3FFh, #2", "D7 D0 FF 03"},
      {"mov r1, #'A'", "E6 F1 41 00"},
      {"mov r1, #'3'-'0'", "E0 31"},
      {"movb rl0, #'z'", "E7 F0 7A 00"},
  };
  for (const Row& r : rows) Check(r);
}

// Generic jmp and call take the relative form while the target lies within
// -256..+254 bytes of the next instruction, and in the same segment.
TEST(Encode, JumpsAndCalls) {
  // The condition is the high nibble of the opcode in jmpr and of the second byte in the long and
  // indirect forms. A target in another segment selects the inter-segment form, which splits the
  // address: 123456h is segment 12h and offset 3456h, stored 12 56 34. At 10000h the generic jmp
  // takes the absolute form even for a near target, while an explicit jmpr there is still encoded
  // as relative.
  const Row rows[] = {
      {"jmp 0200h", "0D FF"},
      {"jmp 0300h", "0D 7F"},                 // +254
      {"jmp 0302h", "EA 00 02 03"},           // +256
      {"jmp 0102h", "0D 80"},                 // -256
      {"jmp 0100h", "EA 00 00 01"},           // -258
      {"jmp z, 0204h", "2D 01"},
      {"jmp cc_NET, 0204h", "1D 01"},
      {"jmp ne, 0302h", "EA 30 02 03"},
      {"call 0300h", "BB 7F"},
      {"call 0302h", "CA 00 02 03"},
      {"call nz, 0204h", "CA 30 04 02"},      // a conditional call is never relative
      {"calla nz, 0300h", "CA 30 00 03"},
      {"jmp 10000h", "FA 01 00 00"},
      {"call 123456h", "DA 12 56 34"},
      {"jmp 10000h", "FA 01 00 00", 0xFFFC},  // the next segment, though 2 bytes away
      {"jmp 10000h", "FA 01 00 00", 0xFFFE},  // right behind the jump
      {"jmp 10004h", "EA 00 04 00", 0x10000}, // above segment 0: never relative
      {"call 10004h", "CA 00 04 00", 0x10000},
      {"jmpr 10004h", "0D 01", 0x10000},
      {"jmpr cc_NET, 0204h", "1D 01"},
      {"jmpi cc_UC, [r1]", "9C 01"},
      {"jmpi [r15]", "9C 0F"},
      {"jmp z, [r2]", "9C 22"},
      {"call [r3]", "AB 03"},
      {"calli ult, [r3]", "AB 83"},
      {"jmps 1, 0200h", "FA 01 00 02"},
      {"jmps 123456h", "FA 12 56 34"},
      {"calls 0FFh, 0FFFEh", "DA FF FE FF"},
      {"jmp $", "0D FF"},
      {"jmp $+4", "0D 01"},
  };
  for (const Row& r : rows) Check(r);
}

// A jump that grows pushes the target of the one before it out of reach,
// which grows too and moves everything behind it again.
TEST(Encode, JumpSizesSettle) {
  // With both jumps short, T1 is 0300h and T2 is 042Eh. The second jump is then 042Eh - 0204h =
  // 554 bytes from its target and grows, which moves T1 to 0302h. That is 256 bytes from 0202h,
  // two too many for the first jump, so it grows as well and T1 ends at 0304h.
  std::string text =
      "\torg\t0200h\n"
      "\tjmp\tT1\n"   // 0200h
      "\tjmp\tT2\n"   // short: 0202h; long: 0204h
      "\tds\t252\n"
      "T1:\tnop\n"     // 0300h while both are short: just in reach of the first
      "\tds\t300\n"
      "T2:\tnop\n";
  Program p = ReadProgram(text, "t.asm");
  // The checks below index `code` and use at(), so a failed assembly has to end the test here. The
  // message is evaluated only on failure, when errors[0] exists.
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  EXPECT_EQ(p.labels.at("T1"), 0x304u);
  // T1 at 0304h, plus 2 for its nop and 300 (12Ch) reserved bytes.
  EXPECT_EQ(p.labels.at("T2"), 0x432u);
  // Two absolute jumps back to back, their targets 0304h and 0432h low byte first.
  const uint8_t want[] = {0xEA, 0x00, 0x04, 0x03, 0xEA, 0x00, 0x32, 0x04};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(p.data.at(0x200 + i), want[i]) << i;
  EXPECT_EQ(p.code[0].size, 4);
  EXPECT_EQ(p.code[1].addr, 0x204u);
}

// The first pass cannot place "mov r1, Later" (a name it does not know yet),
// so its labels behind that line lie 4 bytes too low. The loop jump is
// exactly -256 bytes from its target and must not grow on those labels.
TEST(Encode, LabelsOfTheFirstPassDoNotGrowJumps) {
  // The mov ends up with four bytes, so L is 0204h. If L were still taken as 0200h while the jump
  // already stands at 0302h, the distance would read 0200h - 0304h = -260 and wrongly call for the
  // four-byte form.
  std::string text =
      "\torg\t0200h\n"
      "\tmov\tr1, Later\n"  // 0200h
      "L:\tDS\t0FEh\n"       // 0204h
      "\tjmp\tL\n"           // 0302h: L - 0304h = -256
      "Later:\tDW\t5\n";
  Program p = ReadProgram(text, "t.asm");
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  // Only the mov and the jmp have entries in `code`; DS and DW add none. The check also guards the
  // index in the next line.
  ASSERT_EQ(p.code.size(), 2u);
  EXPECT_EQ(p.code[1].addr, 0x302u);
  EXPECT_EQ(p.data.at(0x302), 0x0D);
  // 80h is -128 words, the furthest a relative jump reaches back.
  EXPECT_EQ(p.data.at(0x303), 0x80);
  // Two bytes behind the jump; a grown jump would put it at 0306h.
  EXPECT_EQ(p.labels.at("LATER"), 0x304u);
}

// Prefixes change what the next n instructions' address fields mean.
TEST(Encode, PrefixSequences) {
  // Under extp and extpr an address keeps its low 14 bits: 0E000h becomes 2000h and S0TBUF
  // (0FEB0h) becomes 3EB0h. Under exts it keeps 16, so 12344h becomes 2344h. The count runs per
  // instruction, so the second mov after "extp #3, #1" has 0E000h again, and a nop uses up "extr
  // #1". Without a prefix the DPP supplies the top two bits: page 10h in DPP1 turns 40002h into
  // 4002h. Assemble does not show gaps, so the final 00 00 is the word at X, far behind the code.
  const Row rows[] = {
      {"extp #3, #1\nmov r1, MDL", "D7 40 03 00 F2 F1 0E 3E"},
      {"extp #3, #1\nmovbz S0TBUF, rl2", "D7 40 03 00 C5 F4 B0 3E"},
      {"extp #3, #1\nmov r1, 0E000h\nmov r2, 0E000h", "D7 40 03 00 F2 F1 00 20 F2 F2 00 E0"},
      {"extp #4, #1\nmov r1, 10002h", "D7 40 04 00 F2 F1 02 00"},
      {"exts #1, #1\nmov r1, 12344h", "D7 00 01 00 F2 F1 44 23"},
      {"extr #1\nmov ODP2, r5", "D1 80 F6 F5 C2 F1"},
      {"mov ODP2, r5", "F6 F5 C2 F1"},
      {"extpr #3, #1\nmov ODP2, r5", "D7 C0 03 00 F6 F5 C2 31"},
      {"extr #2\nbset ODP2.1\npush ODP2", "D1 90 1F E1 EC E1"},
      {"extr #1\nnop\nmov r1, ODP2", "D1 80 CC 00 F2 F1 C2 F1"},
      {"assume DPP1:10h\nmov r1, 40002h", "F2 F1 02 40"},
      {"extp #PAG X, #1\nmov r1, X\norg 12344h\nX: DW 0", "D7 40 04 00 F2 F1 44 23 00 00"},
      {"exts #SEG X, #1\nmov r1, X\norg 12344h\nX: DW 0", "D7 00 01 00 F2 F1 44 23 00 00"},
  };
  for (const Row& r : rows) Check(r);
}

// Operand combinations the chip has no form for: refused with their line.
TEST(Encode, FormsWithoutEncoding) {
  // Several rows sit one past a limit accepted in the tests above: trap #128 after #127, shl by 16
  // after a shift by 15, extr #5 after #4, extp #400h after #3FFh. "mov ODP2, #1" is refused
  // because the immediate form needs a register field, which reaches an ESFR only inside an EXTR
  // sequence; "mov ODP2, r5" works through the full address.
  const Row rows[] = {
      {"trap #128", "operands not in a form the chip encodes"},
      {"trap r1", "operands not in a form the chip encodes"},
      {"bfldl r1, #100h, #0", "operands not in a form the chip encodes"},
      {"bfldh 0E000h, #1, #1", "operands not in a form the chip encodes"},
      {"bfldl r1, #1", "wrong number of operands"},
      {"jmpi r1", "operands not in a form the chip encodes"},
      {"jmpi 0200h", "operands not in a form the chip encodes"},
      {"jmpr [r1]", "operands not in a form the chip encodes"},
      {"jmpa [r1]", "operands not in a form the chip encodes"},
      {"calls 256, 0", "operands not in a form the chip encodes"},
      {"calls 1, 10000h", "operands not in a form the chip encodes"},
      {"bfldl 0FD01h, #1, #1", "a bit operand is a word: odd address"},
      {"jmps [r1]", "operands not in a form the chip encodes"},
      {"divl rl1", "operands not in a form the chip encodes"},
      {"prior r1, #1", "operands not in a form the chip encodes"},
      {"retp [r1]", "operands not in a form the chip encodes"},
      {"mul r1, 0E000h", "operands not in a form the chip encodes"},
      {"div #3", "operands not in a form the chip encodes"},
      {"neg PSW", "operands not in a form the chip encodes"},
      {"cpl 0E000h", "operands not in a form the chip encodes"},
      {"cmpi1 0E000h, #1", "operands not in a form the chip encodes"},
      {"scxt r1, [r2]", "operands not in a form the chip encodes"},
      {"extr #5", "operands not in a form the chip encodes"},
      {"atomic #0", "operands not in a form the chip encodes"},
      {"extsr #256, #1", "operands not in a form the chip encodes"},
      {"extp #400h, #1", "operands not in a form the chip encodes"},
      {"push #1", "operands not in a form the chip encodes"},
      {"pcall [r1], 0200h", "operands not in a form the chip encodes"},
      {"movbz rl1, r2", "operands not in a form the chip encodes"},
      {"movbs r1, r2", "operands not in a form the chip encodes"},
      {"shl r1, #16", "operands not in a form the chip encodes"},
      {"ashr 0E000h, #1", "operands not in a form the chip encodes"},
      {"add 0E000h, #1", "operands not in a form the chip encodes"},
      {"add [r1], r2", "operands not in a form the chip encodes"},
      {"mov [r1+], 0E000h", "operands not in a form the chip encodes"},
      {"mov ODP2, #1", "operands not in a form the chip encodes"},
      {"band r1.1, #1", "unknown bit #1"},
      {"ret r1", "wrong number of operands"},
  };
  for (const Row& r : rows) {
    std::string got = Assemble(r.text);
    std::string want = "t.asm:2: " + std::string(r.bytes) + " in \"" + r.text + "\"";
    EXPECT_EQ(got, want);
  }
}

// Operands that parse but have no encoding where they stand.
TEST(Encode, Refused) {
  const Row rows[] = {
      {"jmpr 0400h", "t.asm:2: jump target out of the relative range in \"jmpr 0400h\""},
      {"jmpr 0201h", "t.asm:2: jump target out of the relative range in \"jmpr 0201h\""},
      {"jnb r1.5, 0400h", "t.asm:2: jump target out of the relative range in \"jnb r1.5, 0400h\""},
      {"callr z, 0200h", "t.asm:2: callr cannot be conditional in \"callr z, 0200h\""},
      {"jmp z, 10000h", "t.asm:2: a jump to another segment cannot be conditional in \"jmp z, 10000h\""},
      {"jmpa 10000h", "t.asm:2: jump target in another segment in \"jmpa 10000h\""},
      {"bset ODP2.1", "t.asm:2: an ESFR bit is addressable only inside an EXTR sequence in \"bset ODP2.1\""},
      {"mov r1, 50002h", "t.asm:2: no DPP is assumed to hold page 20 of this address in \"mov r1, 50002h\""},
      {"call z, 10000h", "t.asm:2: a jump to another segment cannot be conditional in \"call z, 10000h\""},
      {"pcall r1, 10000h", "t.asm:2: jump target in another segment in \"pcall r1, 10000h\""},
      {"extp #X, #1\nnop\norg 400h\nX: nop", "t.asm:2: page out of range in \"extp #X, #1\""},
      {"extr #1\nbset ODP2.1\nbset ODP2.1", "t.asm:4: an ESFR bit is addressable only inside an EXTR sequence in \"bset ODP2.1\""},
  };
  for (const Row& r : rows) Check(r);
}

}  // namespace
}  // namespace c167sim::test
