// Register banks in memory, the addressing forms, data pages and the stack.
#include "fixture.h"

namespace c167sim::test {
namespace {

// Register n is the word at CP + 2n, so R15 is 0F600h + 30 = 0F61Eh. The nop keeps register use
// out of the slot right behind the CP write.
TEST(Banks, RegistersAreTheWordsAtCp) {
  auto r = RunBody(
      "mov CP, #0F600h\n"
      "nop\n"
      "mov R1, #1234h\n"
      "mov R15, #5678h\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xF602), 0x1234);
  EXPECT_EQ(r->Word(0xF61E), 0x5678);
}

// The body leaves CP alone, so R2 shows the reset bank: 0FC00h + 2 * 2.
TEST(Banks, ResetBankIsAtFC00) {
  auto r = RunBody("mov R2, #77");
  EXPECT_EQ(r->Word(0xFC04), 77);
}

// Banks of 16 words lie 32 bytes apart, so the second R1 is at 0F622h.
TEST(Banks, MovingCpSwitchesBankAndBack) {
  auto r = RunBody(
      "mov CP, #0F600h\n"
      "nop\n"
      "mov R1, #1111h\n"
      "add CP, #32\n"
      "nop\n"
      "mov R6, R1\n"        // the new bank's R1 (never written: 0)
      "mov R1, #2222h\n"
      "mov 0E000h, R6\n"
      "sub CP, #32\n"
      "nop\n"
      "mov R3, R1\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  // R6 was saved to memory because after the sub its name means a word of the lower bank.
  EXPECT_EQ(r->Word(0xE000), 0);
  EXPECT_EQ(r->R(3), 0x1111);
  EXPECT_EQ(r->Word(0xF622), 0x2222);  // the upper bank's R1 stays in memory
}

// For R5 the sum is 0F620h - 32 + 10 = 0F60Ah. R0 is loaded last through itself, and both results
// are in the upper bank.
TEST(Banks, CallerRegistersAreReadableThroughCpMinus32) {
  // The pattern of a write statement: switch to a spare bank, then read the
  // interrupted code's registers as memory at CP - 32 + 2k.
  auto r = RunBody(
      "mov CP, #0F600h\n"
      "nop\n"
      "mov R0, #0E7FEh\n"
      "mov R5, #4242h\n"
      "add CP, #32\n"
      "nop\n"
      "mov R1, CP\n"
      "sub R1, #22\n"         // 32 - 2 * 5
      "mov R1, [R1]\n"
      "mov R0, CP\n"
      "sub R0, #32\n"
      "mov R0, [R0]\n");      // the caller's R0
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x4242);
  EXPECT_EQ(r->R(0), 0xE7FE);
}

// 0F608h is 0F600h + 2 * 4, the word behind R4.
TEST(Banks, BankIsReadableByDirectAddress) {
  auto r = RunBody("mov CP, #0F600h\nnop\nmov R4, #99\nmov R1, 0F608h");
  EXPECT_EQ(r->R(1), 99);
}

// Offsets are signed byte counts. R2 changes before each store, so a store to the wrong address
// shows up as a wrong number.
TEST(Addressing, IndirectForms) {
  auto r = RunBody(
      "mov R1, #0E100h\n"
      "mov R2, #11\n"
      "mov [R1], R2\n"          // E100 := 11
      "mov R2, #22\n"
      "mov [R1+#4], R2\n"       // E104 := 22
      "mov R2, #33\n"
      "mov [R1+#-2], R2\n"      // E0FE := 33
      "mov R3, [R1+#4]\n"
      "mov R4, [R1]\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE100), 11);
  EXPECT_EQ(r->Word(0xE104), 22);
  EXPECT_EQ(r->Word(0xE0FE), 33);
  EXPECT_EQ(r->R(3), 22);
  EXPECT_EQ(r->R(4), 11);
}

// R2 goes 0E00Ah, 0E008h (49), 0E006h (50) and back up, so the digit stored last is read first. R6
// keeps the lowest point.
TEST(Addressing, PreDecrementAndPostIncrementWords) {
  // writeval's digit buffer: stored downwards with [-R2], read back with [R2+].
  auto r = RunBody(
      "mov R2, #0E00Ah\n"
      "mov R5, #49\n"
      "mov [-R2], R5\n"
      "mov R5, #50\n"
      "mov [-R2], R5\n"
      "mov R6, R2\n"
      "mov R7, [R2+]\n"
      "mov R8, [R2+]\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(6), 0xE006);
  EXPECT_EQ(r->Word(0xE008), 49);
  EXPECT_EQ(r->Word(0xE006), 50);
  EXPECT_EQ(r->R(7), 50);
  EXPECT_EQ(r->R(8), 49);
  EXPECT_EQ(r->R(2), 0xE00A);
}

// The jump to itself ends the run before the data would be reached as code. Labels are looked up
// in upper case, hence "TEXT".
TEST(Addressing, PostIncrementByteStepsByOne) {
  auto r = RunText(
      "\torg\t0200h\n"
      "\tmov\tR1, #Text\n"
      "\tmovb\tRL2, [R1+]\n"
      "\tmovb\tRH2, [R1+]\n"
      "\tmovb\tRL3, [R1+]\n"
      "X:\tjmp\tX\n"
      "Text:\n"
      "\tDB\t\"ab\", 0\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(2), 'a' | ('b' << 8));
  EXPECT_EQ(r->R(3) & 0xFF, 0);
  EXPECT_TRUE(Psw(r->m) & F_Z);  // movb of the terminating 0
  EXPECT_EQ(r->R(1), r->prog.labels.at("TEXT") + 3);
}

TEST(Addressing, MemoryToMemoryThroughRegisters) {
  auto r = RunBody(
      "mov R2, #0BEEFh\nmov 0E020h, R2\n"
      "mov R1, #0E030h\nmov R3, #0E020h\n"
      "mov [R1], [R3]\n");
  EXPECT_EQ(r->Word(0xE030), 0xBEEF);
}

TEST(Addressing, OddWordAddressTraps) {
  auto r = RunBody("mov R1, #0E001h\nmov R2, [R1]");
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("t.asm:3"), std::string::npos) << r->m.message;
  EXPECT_NE(r->m.message.find("odd"), std::string::npos);
}

// Words are stored low byte first: 34h at 0E000h, 12h at 0E001h.
TEST(Addressing, OddByteAddressIsFine) {
  auto r = RunBody("mov R2, #1234h\nmov 0E000h, R2\nmov R1, #0E001h\nmovb RL3, [R1]");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(3) & 0xFF, 0x12);
}

// The top two address bits pick the DPP and the low 14 are the offset in its 4000h-byte page: 16 *
// 4000h + 0100h = 040100h.
TEST(Pages, IndirectAddressGoesThroughItsDpp) {
  // 0100h lies in DPP0's range: with DPP0 = 16 it reaches 040100h.
  auto r = RunBody(
      "mov DPP0, #16\n"
      "mov R1, #0100h\n"
      "mov R2, #5555h\n"
      "mov [R1], R2\n"
      "mov R1, #0C100h\n"      // DPP3's range, still page 3
      "mov [R1], R2\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0x40100), 0x5555);
  // Proves the store was redirected, not made in both places.
  EXPECT_EQ(r->Word(0x0100), 0);
  EXPECT_EQ(r->Word(0xC100), 0x5555);
}

// The assume line only tells the assembler which DPP to encode; the mov to DPP1 sets the real
// page. With DPP1 = 18 the same encoded address means 18 * 4000h + 2 = 048002h, which was never
// written.
TEST(Pages, LongDirectAddressUsesTheAssumedDpp) {
  auto r = RunText(
      "\torg\t0200h\n"
      "\tmov\tDPP1, #17\n"
      "\tassume DPP0:0, DPP1:17, DPP2:2, DPP3:3\n"
      "\tmov\tR2, #7\n"
      "\tmov\t0044002h, R2\n"   // page 17 -> DPP1, offset 2
      "\tmov\tR3, 0044002h\n"
      "\tmov\tDPP1, #18\n"      // the pointer moves, the code does not know
      "\tmov\tR4, 0044002h\n"
      "X:\tjmp\tX\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0x44002), 7);
  EXPECT_EQ(r->R(3), 7);
  EXPECT_EQ(r->R(4), r->Word(0x48002));
  EXPECT_EQ(r->R(4), 0);
}

// 040000h is in page 16, which no DPP is assumed to hold. The count is asserted first because
// errors[0] must exist.
TEST(Pages, LongAddressWithoutAssumedDppIsRejected) {
  Program p = ReadProgram("\torg\t0200h\n\tmov\tR1, 0040000h\n", "t.asm");
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_NE(p.errors[0].find("t.asm:2:"), std::string::npos) << p.errors[0];
}

// Both runs differ only in the line put in for %s. The text lies just above 0200h, in DPP0's
// range, so with DPP0 = 16 the read lands in unwritten memory above 040000h. Instruction fetch
// does not use the DPPs, so the code itself still runs.
TEST(Pages, StringAddressMissesWhenDpp0IsRemapped) {
  // "#String0" is a 16-bit address; reading it goes through DPP0.
  const std::string text =
      "\torg\t0200h\n"
      "%s"
      "\tmov\tR1, #String0\n"
      "\tmovb\tRL2, [R1]\n"
      "X:\tjmp\tX\n"
      "String0:\n"
      "\tDB\t\"H\", 0\n";
  auto plain = RunText(std::string(text).replace(text.find("%s"), 2, ""));
  EXPECT_EQ(plain->R(2) & 0xFF, 'H');
  auto mapped = RunText(std::string(text).replace(text.find("%s"), 2, "\tmov\tDPP0, #16\n"));
  EXPECT_EQ(mapped->R(2) & 0xFF, 0);
}

// S0TBUF is at 0FEB0h, offset 3EB0h in its page, so DPP3 = 19 gives 04C000h + 3EB0h = 04FEB0h.
// Only the #66 store and the one behind extp reach the port, hence "BA"; the last store shows that
// extp has run out.
TEST(Pages, SfrAsLongAddressNeedsDpp3OrExtp) {
  // "mov S0TBUF, R1" encodes S0TBUF as a long address (DPP3); with DPP3
  // moved the byte lands in RAM unless extp #3 overrides the page.
  // "mov S0TBUF, #66" uses the short register address and always arrives.
  auto r = RunBody(
      "mov R1, #65\n"
      "mov DPP3, #19\n"
      "mov S0TBUF, R1\n"
      "mov S0TBUF, #66\n"
      "extp #3, #1\n"
      "mov S0TBUF, R1\n"
      "mov S0TBUF, R1\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "BA");
  EXPECT_EQ(r->Word(0x4FEB0), 65);
}

// The override applies to indirect and direct addresses alike. The third store is past the count
// and goes through DPP0 again, to 0104h.
TEST(Pages, ExtpCoversTheGivenNumberOfInstructions) {
  auto r = RunBody(
      "mov R1, #0100h\nmov R2, #1\nmov R3, #2\nmov R4, #3\n"
      "extp #16, #2\n"
      "mov [R1], R2\n"
      "mov 0102h, R3\n"
      "mov 0104h, R4\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0x40100), 1);
  EXPECT_EQ(r->Word(0x40102), 2);
  EXPECT_EQ(r->Word(0x0104), 3);
}

TEST(Pages, ExtrReachesExtendedSfrs) {
  // ODP2 (0F1C2h) shares its short address with DP2 (0FFC2h); only the
  // EXTR prefix makes the short address reach the ESFR.
  auto r = RunBody("mov DP2, #5\nextr #1\nmov ODP2, #6");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xFFC2), 5);
  EXPECT_EQ(r->Word(0xF1C2), 6);
}

// ZEROS is read again after the write to show that the 5 was dropped.
TEST(Pages, ZerosAndOnes) {
  auto r = RunBody("mov R1, ZEROS\nmov R2, ONES\nmov ZEROS, #5\nmov R3, ZEROS");
  EXPECT_EQ(r->R(1), 0);
  EXPECT_EQ(r->R(2), 0xFFFF);
  EXPECT_EQ(r->R(3), 0);
}

// Push lowers SP before storing: 0FBFEh gets 1, 0FBFCh gets 2. Pop leaves memory as it was, so the
// 1 can still be checked afterwards.
TEST(Stack, PushPopMoveSpByTwo) {
  auto r = RunBody(
      "mov SP, #0FC00h\n"
      "mov R1, #1\nmov R2, #2\n"
      "push R1\npush R2\n"
      "mov R5, SP\n"
      "pop R3\npop R4\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(5), 0xFBFC);
  EXPECT_EQ(r->Word(0xFBFE), 1);
  EXPECT_EQ(r->R(3), 2);
  EXPECT_EQ(r->R(4), 1);
  EXPECT_EQ(r->Sp(), 0xFC00);
}

// 0Ah is bit 3 (Z) plus bit 1 (C). The bclr and the mov change the flags in between, so only the
// pop can bring both back.
TEST(Stack, PopPswRestoresFlags) {
  auto r = RunBody("mov PSW, #0Ah\npush PSW\nbclr IEN\nmov R1, #1\npop PSW");
  EXPECT_EQ(r->Flags(), F_Z | F_C);
}

// SP drops from 0FC00h to 0FBFEh, where Sub finds 0200h + 4 as its return address.
TEST(Stack, CallPushesReturnAddressAndRetPopsIt) {
  auto r = RunText(
      "\torg\t0200h\n"
      "\tcalla\tSub\n"            // 0200h, 4 bytes
      "\tmov\tR2, #2\n"           // 0204h
      "X:\tjmp\tX\n"
      "Sub:\tmov\tR1, SP\n"
      "\tmov\tR3, [R1]\n"
      "\tret\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0xFBFE);
  EXPECT_EQ(r->R(3), 0x0204);
  EXPECT_EQ(r->R(2), 2);
  EXPECT_EQ(r->Sp(), 0xFC00);
}

// SP starts equal to STKUN, so the first pop already goes past the limit.
TEST(Stack, RetWithEmptyStackUnderflows) {
  auto r = RunBody("ret");
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("underflow"), std::string::npos) << r->m.message;
}

// SP starts at STKOV's reset value, 0FA00h, and the push would take it to 0F9FEh.
TEST(Stack, PushBelowStkovOverflows) {
  auto r = RunBody("mov SP, #0FA00h\npush R1");
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("overflow"), std::string::npos) << r->m.message;
}

// Push and ret balance, so the stack limits are not involved; the trap comes from the target,
// which the message must name.
TEST(Stack, RetToWhereNoCodeIsTraps) {
  auto r = RunBody("mov R1, #1234h\npush R1\nret");
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("1234h"), std::string::npos) << r->m.message;
}

// Looks at the machine before any instruction has run. SP equal to STKUN means an empty stack,
// with 512 bytes down to STKOV.
TEST(Reset, StateAfterReset) {
  Program p = ReadProgram("\torg\t0200h\nX:\tjmp\tX\n", "t.asm");
  Machine m;
  Reset(m, p, {});
  EXPECT_EQ(PeekWord(m, A_CP), 0xFC00);
  EXPECT_EQ(PeekWord(m, A_SP), 0xFC00);
  EXPECT_EQ(PeekWord(m, A_STKUN), 0xFC00);
  EXPECT_EQ(PeekWord(m, A_STKOV), 0xFA00);
  EXPECT_EQ(PeekWord(m, A_PSW), 0);
  // With DPPk = k, a 16-bit address maps to itself.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(PeekWord(m, A_DPP0 + 2 * k), k);
  EXPECT_EQ(m.ip, 0x200u);  // no reset vector: the first instruction
}

// The vector is written last in the source but at address 0, so the address decides the start, not
// the text order. R1 = 0 shows that First was skipped.
TEST(Reset, StartsAtTheResetVector) {
  auto r = RunText(
      "\torg\t0200h\n"
      "First:\tmov\tR1, #1\n"
      "X:\tjmp\tX\n"
      "RESET:\tmov\tR2, #2\n"
      "Y:\tjmp\tY\n"
      "\torg\t0000h\n"
      "\tjmp\tRESET\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(2), 2);
  EXPECT_EQ(r->R(1), 0);
}

}  // namespace
}  // namespace c167sim::test
