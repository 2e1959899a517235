// Interrupts, the serial channel and the rules that end a run.
#include "fixture.h"

namespace c167sim::test {
namespace {

// A program with a vector table entry for T0INT (vector 32, at 80h) whose
// handler counts its calls at 0E000h, as interrupt procedures do: in a bank
// of its own.
std::string T0Program(const std::string& t0ic) {
  return "\torg\t0000h\n"
         "\tjmp\tRESET\n"
         "\torg\t0080h\n"
         "\tjmp\tT0INT\n"
         "\torg\t0200h\n"
         "RESET:\n"
         "\tmov\tCP, #0F600h\n"
         "\tnop\n"
         "\tmov\tT0IC, #" + t0ic + "\n"
         "\tbset\tIEN\n"
         "\tmov\tR1, #0\n"          // Z set: the handler must give it back
         "X:\tjmp\tX\n"
         "T0INT:\n"
         "\tadd\tCP, #32\n"
         "\tnop\n"
         "\tmov\tR1, 0E000h\n"
         "\tadd\tR1, #1\n"
         "\tmov\t0E000h, R1\n"
         "\tmov\tR2, SP\n"
         "\tmov\t0E002h, R2\n"
         "\tmov\tR3, PSW\n"
         "\tmov\t0E004h, R3\n"
         "\tsub\tCP, #32\n"
         "\treti\n";
}

Config Irq(int vector, uint64_t period, uint64_t count) {
  Config c;
  c.irqs.push_back({vector, period, count, 0});
  return c;
}

TEST(Interrupts, AcceptedRequestsRunTheHandlerAndReturn) {
  auto r = RunText(T0Program("44h"), Irq(32, 100, 3));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE000), 3);
  // In the handler: PSW, CSP and the return address on the stack (the
  // chip starts in segmented mode), CPU level 1, IEN still set.
  EXPECT_EQ(r->Word(0xE002), 0xFC00 - 6);
  EXPECT_EQ(r->Word(0xE004) & 0xF800, 0x1800);
  // After reti: level 0 again, the interrupted code's flags, its bank.
  EXPECT_EQ(Psw(r->m) & 0xF800, 0x0800);
  EXPECT_TRUE(Psw(r->m) & F_Z);
  EXPECT_EQ(r->R(1), 0);
  EXPECT_EQ(Cp(r->m), 0xF600);
  EXPECT_EQ(r->Sp(), 0xFC00);
  EXPECT_EQ(r->Word(0xFF9C) & 0x80, 0);  // T0IR cleared on entry
}

TEST(Interrupts, LevelZeroIsNeverAccepted) {
  auto r = RunText(T0Program("40h"), Irq(32, 100, 3));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE000), 0);
  EXPECT_LT(r->m.steps, 100u);  // nothing could come: the endless loop ended the run
}

TEST(Interrupts, DisabledSourceIsNeverAccepted) {
  auto r = RunText(T0Program("04h"), Irq(32, 100, 3));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE000), 0);
}

TEST(Interrupts, WithoutIenNothingIsAccepted) {
  std::string text = T0Program("44h");
  text.replace(text.find("\tbset\tIEN\n"), 10, "");
  auto r = RunText(text, Irq(32, 100, 3));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE000), 0);
}

TEST(Interrupts, EndlessRequestsStopAtMax) {
  Config c = Irq(32, 100, 0);
  c.maxSteps = 5000;
  auto r = RunText(T0Program("44h"), c);
  EXPECT_EQ(r->status, 3);
  EXPECT_GT(r->Word(0xE000), 10);
  EXPECT_NE(r->m.message.find("5000"), std::string::npos) << r->m.message;
}

TEST(Interrupts, HigherLevelFirstThenTheWaitingOne) {
  // T0 (vector 32) at level 1 and T1 (vector 33) at level 2 are requested
  // together; each handler appends its number to a list at 0E100h.
  const std::string text =
      "\torg\t0000h\n\tjmp\tRESET\n"
      "\torg\t0080h\n\tjmp\tT0INT\n"
      "\torg\t0084h\n\tjmp\tT1INT\n"
      "\torg\t0200h\n"
      "RESET:\tmov\tCP, #0F600h\n\tnop\n"
      "\tmov\tR4, #0E100h\n"
      "\tmov\tT0IC, #44h\n"
      "\tmov\tT1IC, #48h\n"
      "\tbset\tIEN\n"
      "X:\tjmp\tX\n"
      "T0INT:\tmov\tR5, #32\n\tmov\t[R4], R5\n\tadd\tR4, #2\n\treti\n"
      "T1INT:\tmov\tR5, #33\n\tmov\t[R4], R5\n\tadd\tR4, #2\n\treti\n";
  Config c;
  c.irqs.push_back({32, 50, 1, 0});
  c.irqs.push_back({33, 50, 1, 0});
  auto r = RunText(text, c);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE100), 33);
  EXPECT_EQ(r->Word(0xE102), 32);
}

TEST(Interrupts, VectorWithoutCodeTraps) {
  std::string text = T0Program("44h");
  const std::string entry = "\torg\t0080h\n\tjmp\tT0INT\n";
  text.replace(text.find(entry), entry.size(), "");
  auto r = RunText(text, Irq(32, 100, 1));
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("vector 32"), std::string::npos) << r->m.message;
}

TEST(Interrupts, IdleWaitsForTheInterrupt) {
  std::string text = T0Program("44h");
  text.replace(text.find("X:\tjmp\tX\n"), 9, "X:\tidle\n\tjmp\tX\n");
  auto r = RunText(text, Irq(32, 1000, 2));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xE000), 2);
  EXPECT_GE(r->m.steps, 2000u);  // idle time counts
}

TEST(Serial, BytesToS0tbufAreSentAndSetS0tir) {
  auto r = RunBody(
      "mov R1, #0\n"
      "mov S0TBUF, #72\n"
      "jnb S0TIR, NotSet\n"
      "mov R1, #1\n"
      "NotSet:\n"
      "bclr S0TIR\n"
      "mov R2, #4869h\n"      // a word: only the low byte goes out
      "mov S0TBUF, R2\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "Hi");
  EXPECT_EQ(r->R(1), 1);
}

// Reads bytes the way Read does and echoes each one.
const char* const kEcho =
    "\torg\t0200h\n"
    "Loop:\n"
    "L00001\n"
    "\tjnb\tS0RIR, L00001\n"
    "\tbclr\tS0RIR\n"
    "\tmov\tR1, S0RBUF\n"
    "\tmov\tS0TBUF, R1\n"
    "W:\tjnb\tS0TIR, W\n"
    "\tbclr\tS0TIR\n"
    "\tjmp\tLoop\n";

TEST(Serial, InputArrivesByteByByte) {
  Config c;
  c.input = "abc";
  auto r = RunText(kEcho, c);
  // Waiting for a fourth byte when the input has ended stops the run with 3.
  EXPECT_EQ(r->status, 3) << r->m.message;
  EXPECT_NE(r->m.message.find("t.asm:4: waits for a serial byte"), std::string::npos) << r->m.message;
  EXPECT_EQ(r->m.output, "abc");
}

TEST(Serial, NextByteOnlyAfterS0rbufWasRead) {
  Config c;
  c.input = "xy";
  auto r = RunBody(
      "W1:\njnb S0RIR, W1\n"
      "bclr S0RIR\n"
      "mov R3, #1\n"
      "W2:\njnb S0RIR, W2\n"     // S0RBUF not read: no second byte
      "mov R3, #2\n", c);
  ASSERT_EQ(r->status, 0) << r->m.message;  // input is left, but it waits for good
  EXPECT_EQ(r->R(3), 1);
  EXPECT_EQ(r->Word(A_S0RBUF), 'x');
}

TEST(Serial, ReceiveInterrupt) {
  // S0RINT is vector 43 (0ACh); S0RIC enables it at level 1.
  const std::string text =
      "\torg\t0000h\n\tjmp\tRESET\n"
      "\torg\t00ACh\n\tjmp\tS0RINT\n"
      "\torg\t0200h\n"
      "RESET:\tmov\tS0RIC, #44h\n"
      "\tbset\tIEN\n"
      "X:\tidle\n"
      "\tjmp\tX\n"
      "S0RINT:\tmov\tR1, S0RBUF\n"
      "\tadd\tR1, #1\n"
      "\tmov\tS0TBUF, R1\n"
      "\treti\n";
  Config c;
  c.input = "HAL";
  auto r = RunText(text, c);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "IBM");
}

TEST(Stops, IdleWithNothingToComeEnds) {
  auto r = RunBody("idle\nmov R1, #1");
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->R(1), 0);
}

TEST(Stops, RunningPastTheLastInstructionEnds) {
  auto r = RunText("\torg\t0200h\n\tmov\tR1, #1\n\tmov\tR2, #2\n");
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->R(2), 2);
  EXPECT_TRUE(r->m.message.empty());
}

TEST(Stops, FallingIntoDataEnds) {
  auto r = RunText("\torg\t0200h\n\tmov\tR1, #1\nString0:\n\tDB\t\"ab\", 0, 0\n");
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->R(1), 1);
}

TEST(Stops, MaxStopsAnEndlessComputation) {
  Config c;
  c.maxSteps = 1000;
  auto r = RunBody("L:\nadd R1, #1\njmp L", c);
  EXPECT_EQ(r->status, 3);
  EXPECT_EQ(r->R(1), 500);
  EXPECT_NE(r->m.message.find("1000"), std::string::npos) << r->m.message;
  EXPECT_NE(r->m.message.find("t.asm:"), std::string::npos) << r->m.message;
}

TEST(Stops, JumpToDataTraps) {
  auto r = RunText("\torg\t0200h\n\tjmp\tString0\nString0:\n\tDB\t\"ab\", 0, 0\n");
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("t.asm:2"), std::string::npos) << r->m.message;
}

TEST(Stops, JumpToOddAddressTraps) {
  auto r = RunBody("jmp 0201h");
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find("odd"), std::string::npos) << r->m.message;
}

TEST(Stops, ConditionalJumpToItselfWaits) {
  // "jnb flag, here" with no interrupt that could set the flag ends the run.
  auto r = RunBody("mov R1, #1\nHere:\njnb USR0, Here\nmov R1, #2");
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->R(1), 1);
}

}  // namespace
}  // namespace c167sim::test
