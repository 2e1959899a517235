// Rewrites of -op3 whose guards the generator's code seldom reaches, shown
// on lines handed to the optimiser directly. The code ends in the main
// body's endless loop, so that a register nothing reads behind the lines is
// free.
#include <gtest/gtest.h>

#include <string>

#include "codegen/optim/optim.h"

namespace {

std::string Lines(std::initializer_list<const char*> ls) {
  std::string s;
  for (const char* l : ls) s += std::string(l) + "\r\n";
  return s;
}

std::string Optimised(const std::string& text) {
  RUKG::ModuleFacts facts;
  facts.asyncMemory = false;
  facts.endLoop = true;
  facts.nextLabel = 100;  // the labels the optimiser adds: L00100, ...
  return RUKG::Optimise(text, facts);
}

// a[j - 1] through a copy of j: the 1 folds into the displacement (2 bytes
// less) where the copy dies with the index (and then the index, dead too,
// takes the copy's place); where it is read again, the subtraction stays.
TEST(Optimiser, IndexMinusOneInTheDisplacement) {
  EXPECT_EQ(Optimised(Lines({"\tsub\tR4, #1", "\tmov\tR6, R4", "\tshl\tR6, #1", "\tmov\tR5, [R6+#57342]",
                             "\tmov\t0E000h, R5"})),
            Lines({"\tshl\tR4, #1", "\tmov\tR5, [R4+#57340]", "\tmov\t0E000h, R5"}));
  const std::string live = Lines({"\tsub\tR4, #1", "\tmov\tR6, R4", "\tshl\tR6, #1", "\tmov\tR5, [R6+#57342]",
                                  "\tadd\tR5, R4", "\tmov\t0E000h, R5"});
  EXPECT_EQ(Optimised(live), live);
  // A record of two words (shift 2), the index plus 3: 12 bytes further.
  EXPECT_EQ(Optimised(Lines({"\tadd\tR4, #3", "\tmov\tR6, R4", "\tshl\tR6, #2", "\tmov\t[R6+#100], R5"})),
            Lines({"\tshl\tR4, #2", "\tmov\t[R4+#112], R5"}));
}

// An element's offset stepped along with its index in a free register
// (R15): computed once in front of the loop, stepped right before the
// index; not where the offset register is read again behind the access.
TEST(Optimiser, OffsetSteppedWithTheIndex) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR2, #1", "L00001:", "\tmov\tR4, R2", "\tshl\tR4, #1", "\tmov\t[R4+#100], R5",
                             "\tadd\tR2, #1", "\tcmp\tR2, #10", "\tjmp\tULE, L00001", "\tmov\t0E000h, R5"})),
            Lines({"\tmov\tR2, #1", "\tmov\tR15, R2", "\tshl\tR15, #1", "L00001:", "\tmov\t[R15+#100], R5",
                   "\tadd\tR15, #2", "\tadd\tR2, #1", "\tcmp\tR2, #10", "\tjmp\tULE, L00001", "\tmov\t0E000h, R5"}));
  const std::string reread = Lines({"\tmov\tR2, #1", "L00001:", "\tmov\tR4, R2", "\tshl\tR4, #1",
                                    "\tmov\t[R4+#100], R5", "\tadd\tR5, R4", "\tadd\tR2, #1", "\tcmp\tR2, #10",
                                    "\tjmp\tULE, L00001", "\tmov\t0E000h, R5"});
  EXPECT_EQ(Optimised(reread), reread);
}

// NOT of a BOOLEAN tested at once: xor R2, #1 / cmp R2, #1 is R2 = 0; the
// compare of a move's value with 0 then goes too (the move set Z, and the
// add sets every flag before any is read again). Not where R2 is read
// again, nor where the jump reads more flags than Z.
TEST(Optimiser, NegationTestedAtOnce) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR2, 0E000h", "\txor\tR2, #1", "\tcmp\tR2, #1", "\tjmp\tNE, L00001",
                             "\tmov\t0E002h, R3", "L00001:", "\tmov\t0E004h, R3", "\tadd\tR3, #1"})),
            Lines({"\tmov\tR2, 0E000h", "\tjmp\tNE, L00001", "\tmov\t0E002h, R3", "L00001:",
                   "\tmov\t0E004h, R3", "\tadd\tR3, #1"}));
  const std::string reread = Lines({"\tmov\tR2, 0E000h", "\txor\tR2, #1", "\tcmp\tR2, #1", "\tjmp\tNE, L00001",
                                    "\tmov\t0E002h, R3", "L00001:", "\tmov\t0E004h, R2", "\tadd\tR3, #1"});
  EXPECT_EQ(Optimised(reread), reread);
  const std::string carry = Lines({"\tmov\tR2, 0E000h", "\txor\tR2, #1", "\tcmp\tR2, #1", "\tjmp\tULE, L00001",
                                   "\tmov\t0E002h, R3", "L00001:", "\tmov\t0E004h, R3", "\tadd\tR3, #1"});
  EXPECT_EQ(Optimised(carry), carry);
}

// An element of an array of arrays: base + row offset + column offset.
// The base goes into the displacement and the first add becomes a move
// (into R4 itself, which nothing reads behind); not where the sum is read
// again behind the access.
TEST(Optimiser, BaseOfSeveralPartsInTheDisplacement) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR3, #1000", "\tadd\tR3, R4", "\tadd\tR3, R5", "\tmov\tR6, [R3+#2]",
                             "\tmov\t0E000h, R6"})),
            Lines({"\tadd\tR4, R5", "\tmov\tR6, [R4+#1002]", "\tmov\t0E000h, R6"}));
  const std::string reread = Lines({"\tmov\tR3, #1000", "\tadd\tR3, R4", "\tadd\tR3, R5", "\tmov\tR6, [R3+#2]",
                                    "\tmov\t0E000h, R3"});
  EXPECT_EQ(Optimised(reread), reread);
}

// A loop whose head holds a copy of the index on both ways in (the copy
// made last before the head and before the jump back): the shift first in
// the body becomes an offset stepped by the index's step (R14, shifted
// into R12), and the copy dies. Where the jump back copies something else,
// the shift stays.
TEST(Optimiser, OffsetOfTheIndexCopiedAtTheHead) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR15, R2", "\tmov\tR14, #3", "L00001:", "\tshl\tR2, #1", "\tmov\t[R2+#100], R3",
                             "\tadd\tR15, R14", "\tmov\tR2, R15", "\tcmp\tR15, #50", "\tjmp\tULE, L00001",
                             "\tmov\t0E000h, R3"})),
            Lines({"\tmov\tR15, R2", "\tmov\tR14, #3", "\tmov\tR13, R15", "\tshl\tR13, #1", "\tmov\tR12, R14",
                   "\tshl\tR12, #1", "L00001:", "\tmov\t[R13+#100], R3", "\tadd\tR13, R12", "\tadd\tR15, R14",
                   "\tcmp\tR15, #50", "\tjmp\tULE, L00001", "\tmov\t0E000h, R3"}));
  const std::string other = Lines({"\tmov\tR15, R2", "\tmov\tR14, #3", "L00001:", "\tshl\tR2, #1",
                                   "\tmov\t[R2+#100], R3", "\tadd\tR15, R14", "\tmov\tR2, R14", "\tcmp\tR15, #50",
                                   "\tjmp\tULE, L00001", "\tmov\t0E000h, R3"});
  EXPECT_EQ(Optimised(other), other);
}

// The loop's test moves onto the offset where the index serves nothing
// else and the tests on both ways in bound it (0 to 10 at the head): the
// index is worked out again behind the loop. Not without the entry test
// (the index may be anything), nor where the shifted limit wraps round.
// Where the tests bound the counter, its step and test end as one cmpi.
TEST(Optimiser, LoopTestOnTheOffset) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #10", "\tjmp\tUGT, L00002", "L00001:",
                             "\tmov\tR4, R2", "\tshl\tR4, #1", "\tmov\t[R4+#100], R5", "\tadd\tR2, #1",
                             "\tcmp\tR2, #10", "\tjmp\tULE, L00001", "\tmov\t0E000h, R2", "L00002:",
                             "\tmov\t0E002h, R5"})),
            Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #10", "\tjmp\tUGT, L00002", "\tmov\tR15, R2",
                   "\tshl\tR15, #1", "L00001:", "\tmov\t[R15+#100], R5", "\tcmpi2\tR15, #18",
                   "\tjmp\tULE, L00001", "\tshr\tR15, #1", "\tmov\t0E000h, R15", "L00002:",
                   "\tmov\t0E002h, R5"}));
  EXPECT_EQ(Optimised(Lines({"\tmov\tR2, 0E004h", "L00001:", "\tmov\tR4, R2", "\tshl\tR4, #1",
                             "\tmov\t[R4+#100], R5", "\tadd\tR2, #1", "\tcmp\tR2, #10", "\tjmp\tULE, L00001",
                             "\tmov\t0E000h, R2"})),
            Lines({"\tmov\tR2, 0E004h", "\tmov\tR15, R2", "\tshl\tR15, #1", "L00001:", "\tmov\t[R15+#100], R5",
                   "\tadd\tR15, #2", "\tadd\tR2, #1", "\tcmp\tR2, #10", "\tjmp\tULE, L00001",
                   "\tmov\t0E000h, R2"}));
  EXPECT_EQ(Optimised(Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #40000", "\tjmp\tUGT, L00002", "L00001:",
                             "\tmov\tR4, R2", "\tshl\tR4, #1", "\tmov\t[R4+#100], R5", "\tadd\tR2, #1",
                             "\tcmp\tR2, #40000", "\tjmp\tULE, L00001", "\tmov\t0E000h, R2", "L00002:",
                             "\tmov\t0E002h, R5"})),
            Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #40000", "\tjmp\tUGT, L00002", "\tmov\tR15, R2",
                   "\tshl\tR15, #1", "L00001:", "\tmov\t[R15+#100], R5", "\tadd\tR15, #2", "\tcmpi1\tR2, #39999",
                   "\tjmp\tULE, L00001", "\tmov\t0E000h, R2", "L00002:",
                   "\tmov\t0E002h, R5"}));
}

// A counter's step and its test with a constant become one cmpi/cmpd
// compared with the constant less the step: for a test on zero always
// (0 - 1 is 65535), for an order only where the loop's tests bound the
// counter so that its step cannot wrap round (0 to 10 at the head here),
// and never where a later line reads the flags the compare left.
TEST(Optimiser, CounterStepAndTestInOne) {
  auto loop = [](const char* guard, const char* step, const char* test, const char* jump) {
    return Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #10", guard, "L00001:", "\tmov\t0E002h, R2", step, test, jump,
                  "\tmov\t0E000h, R2", "L00002:", "\tmov\t0E006h, R5"});
  };
  const char* up = "\tjmp\tUGT, L00002";
  const char* down = "\tjmp\tULT, L00002";
  EXPECT_EQ(Optimised(loop(up, "\tadd\tR2, #1", "\tcmp\tR2, #10", "\tjmp\tULE, L00001")),
            Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #10", "\tjmp\tUGT, L00002", "L00001:", "\tmov\t0E002h, R2",
                   "\tcmpi1\tR2, #9", "\tjmp\tULE, L00001", "\tmov\t0E000h, R2", "L00002:", "\tmov\t0E006h, R5"}));
  EXPECT_EQ(Optimised(loop(down, "\tsub\tR2, #2", "\tcmp\tR2, #10", "\tjmp\tUGE, L00001")),
            Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #10", "\tjmp\tULT, L00002", "L00001:", "\tmov\t0E002h, R2",
                   "\tcmpd2\tR2, #12", "\tjmp\tUGE, L00001", "\tmov\t0E000h, R2", "L00002:", "\tmov\t0E006h, R5"}));
  // A test on zero needs no bounds: the entry test here bounds nothing.
  EXPECT_EQ(Optimised(loop("\tjmp\tNE, L00002", "\tadd\tR2, #1", "\tcmp\tR2, #0", "\tjmp\tNE, L00001")),
            Lines({"\tmov\tR2, 0E004h", "\tcmp\tR2, #10", "\tjmp\tNE, L00002", "L00001:", "\tmov\t0E002h, R2",
                   "\tcmpi1\tR2, #65535", "\tjmp\tNE, L00001", "\tmov\t0E000h, R2", "L00002:",
                   "\tmov\t0E006h, R5"}));
  // No entry test: R2 may be 65535, whose step wraps round to 0 (ULE 10).
  const std::string unbounded = Lines({"\tmov\tR2, 0E004h", "L00001:", "\tmov\t0E002h, R2", "\tadd\tR2, #1",
                                       "\tcmp\tR2, #10", "\tjmp\tULE, L00001", "\tmov\t0E000h, R2"});
  EXPECT_EQ(Optimised(unbounded), unbounded);
  // Behind the loop the carry of the compare is read.
  const std::string carry = Lines({"\tmov\tR2, 0E004h", "L00001:", "\tmov\t0E002h, R2", "\tadd\tR2, #1",
                                   "\tcmp\tR2, #0", "\tjmp\tNE, L00001", "\tmov\t0E000h, R2", "\tjmp\tULT, L00001"});
  EXPECT_EQ(Optimised(carry), carry);
}

// A loop tested at its head, on a copy of its counter R1: tested again at
// its end, where the step of R1 and the copy become a step of R14 (the copy
// every read goes to), R1 dies, and the step and test are one cmpi. The
// jump back is a changed line whose text still names L00002 (the jump it
// was): what the registers hold there is known all the same.
TEST(Optimiser, CopyOfTheCounterTakesItsPlace) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR1, 0E004h", "L00001:", "\tmov\tR14, R1", "\tcmp\tR14, #10",
                             "\tjmp\tUGT, L00002", "\tmov\t0E002h, R14", "\tmov\t0E006h, R1", "\tadd\tR1, #1",
                             "\tjmp\tL00001", "L00002:", "\tmov\t0E000h, R1"})),
            Lines({"\tmov\tR1, 0E004h", "\tmov\tR14, R1", "\tcmp\tR14, #10", "\tjmp\tUGT, L00002", "L00100:",
                   "\tmov\t0E002h, R14", "\tmov\t0E006h, R14", "\tcmpi1\tR14, #9", "\tjmp\tULE, L00100",
                   "L00002:", "\tmov\t0E000h, R14"}));
}

// a[i] := a[k] is a move from memory to memory, which has no form with a
// displacement: through the source's address register, both constant bases
// go into displacements. Not where a base is a parameter's (an array passed
// by reference: nothing to fold).
TEST(Optimiser, ElementCopiedThroughARegister) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR4, #0DFFEh", "\tmov\tR5, 0E100h", "\tshl\tR5, #1", "\tadd\tR4, R5",
                             "\tmov\tR6, #0DFFEh", "\tmov\tR7, 0E102h", "\tshl\tR7, #1", "\tadd\tR6, R7",
                             "\tmov\t[R4], [R6]", "\tadd\tR8, #1"})),
            Lines({"\tmov\tR5, 0E100h", "\tshl\tR5, #1", "\tmov\tR7, 0E102h", "\tshl\tR7, #1",
                   "\tmov\tR6, [R7+#57342]", "\tmov\t[R5+#57342], R6", "\tadd\tR8, #1"}));
  const std::string param = Lines({"\tmov\tR4, [R0+#2]", "\tmov\tR5, 0E100h", "\tshl\tR5, #1", "\tadd\tR4, R5",
                                   "\tmov\tR6, [R0+#4]", "\tmov\tR7, 0E102h", "\tshl\tR7, #1", "\tadd\tR6, R7",
                                   "\tmov\t[R4], [R6]", "\tadd\tR8, #1"});
  EXPECT_EQ(Optimised(param), param);
}

// An interrupt procedure switches to a register bank of its own first,
// where R0 is a register like the others (here the pointer to an element):
// [R0+#d] is no frame slot, and the loop reads the element on every pass.
TEST(Optimiser, InterruptProcedureReadsThroughR0) {
  const std::string isr =
      Lines({"T0INT:", "\tadd\tCP, #32", "\tnop", "\tmov\tR15, #0", "L00001:", "\tadd\tR15, #1",
             "\tmov\tR0, 0E008h", "\tshl\tR0, #1", "\tmov\tR1, [R0+#57342]", "\tcmp\tR15, R1",
             "\tjmp\tULT, L00001", "\tmov\t0E00Ah, R15", "\tsub\tCP, #32", "\treti"});
  EXPECT_EQ(Optimised(isr), isr);
}

// There R0 may point at a module variable too: after a store to that
// variable, the word R0 points at is read again, not taken from R1.
TEST(Optimiser, InterruptProcedurePointerR0SeesStores) {
  const std::string isr =
      Lines({"T0INT:", "\tadd\tCP, #32", "\tnop", "\tmov\tR0, 0E008h", "\tmov\tR1, [R0]", "\tmov\tR2, #5",
             "\tmov\t0E000h, R2", "\tmov\tR3, [R0]", "\tadd\tR3, R1", "\tmov\t0E00Ah, R3", "\tsub\tCP, #32",
             "\treti"});
  EXPECT_EQ(Optimised(isr), isr);
}

}  // namespace

// One bit tested with and: the bit jump in place of the and and its jump,
// where the register and the flags are read nowhere behind. Not where the
// masked value is read again, where a flag of the and is, or where the
// target lies beyond the bit jump's reach (128 words).
TEST(Optimiser, SingleBitTestedByABitJump) {
  auto test = [](const char* mask, const char* cc, const char* behind) {
    return Lines({"\tmov\tR5, 0E000h", mask, cc, "\tmov\tR6, #1", "\tadd\t0E002h, R6", "L00001:", behind,
                  "\tadd\tR7, #1"});
  };
  EXPECT_EQ(Optimised(test("\tand\tR5, #4", "\tjmp\tEQ, L00001", "\tmov\t0E006h, R7")),
            Lines({"\tmov\tR5, 0E000h", "\tjnb\tR5.2, L00001", "\tmov\tR6, #1", "\tadd\t0E002h, R6", "L00001:",
                   "\tmov\t0E006h, R7", "\tadd\tR7, #1"}));
  EXPECT_EQ(Optimised(test("\tand\tR5, #32768", "\tjmp\tNE, L00001", "\tmov\t0E006h, R7")),
            Lines({"\tmov\tR5, 0E000h", "\tjb\tR5.15, L00001", "\tmov\tR6, #1", "\tadd\t0E002h, R6", "L00001:",
                   "\tmov\t0E006h, R7", "\tadd\tR7, #1"}));
  for (const char* behind : {"\tmov\t0E006h, R5", "\taddc\tR7, #0"}) {
    const std::string kept = test("\tand\tR5, #1", "\tjmp\tZ, L00001", behind);
    EXPECT_EQ(Optimised(kept), kept) << behind;
  }
  // 62 four-byte lines between (124 words) are in reach, 64 (128) are not.
  auto far = [](int n) {
    std::string s = Lines({"\tmov\tR5, 0E000h", "\tand\tR5, #8", "\tjmp\tNE, L00001"});
    for (int k = 0; k < n; ++k) s += "\tmov\t0E" + std::to_string(100 + k) + "h, R7\r\n";
    return s + Lines({"L00001:", "\tadd\tR7, #1"});
  };
  EXPECT_NE(Optimised(far(62)).find("\tjb\tR5.3, L00001"), std::string::npos);
  EXPECT_EQ(Optimised(far(64)).find("\tjb\t"), std::string::npos);
}

// A bit of c tested on a copy of c (R4 := R15 on both ways round the loop
// and in front of it): the bit jump tests R15, and the copies go. Where one
// way gives R4 another value, R4 is tested.
TEST(Optimiser, BitTestedOnTheRegisterCopied) {
  auto loop = [](const char* other) {
    return Lines({"\tmov\tR15, 0E000h", "\tmov\tR4, R15", "\tmov\tR2, #0", "L00001:", "\tand\tR4, #32768",
                  "\tjmp\tEQ, L00002", "\tshl\tR15, #1", "\txor\tR15, #4129", "\tmov\tR4, R15", "\tjmp\tL00003",
                  "L00002:", "\tshr\tR15, #1", other, "L00003:", "\tadd\tR2, #1", "\tcmp\tR2, #8",
                  "\tjmp\tULT, L00001", "\tmov\t0E000h, R15", "\tadd\tR7, #1"});
  };
  EXPECT_EQ(Optimised(loop("\tmov\tR4, R15")),
            Lines({"\tmov\tR15, 0E000h", "\tmov\tR2, #0", "L00001:", "\tjnb\tR15.15, L00002", "\tshl\tR15, #1",
                   "\txor\tR15, #4129", "\tjmp\tL00003", "L00002:", "\tshr\tR15, #1", "L00003:", "\tadd\tR2, #1",
                   "\tcmp\tR2, #8", "\tjmp\tULT, L00001", "\tmov\t0E000h, R15", "\tadd\tR7, #1"}));
  EXPECT_NE(Optimised(loop("\tmov\tR4, 0E002h")).find("\tjnb\tR4.15, L00002"), std::string::npos);
}

// A copy whose source dies with it: the lines work in the source register.
// Not where the source is read again, nor where the renamed register would
// address memory for arithmetic (only R0 to R3 can).
TEST(Optimiser, CopyOfADyingValueWorksInItsSource) {
  EXPECT_EQ(Optimised(Lines({"\tmov\tR3, 0E040h", "\tmov\tR5, [R15+#57340]", "\tmov\tR6, R5", "\tshl\tR6, #1",
                             "\tadd\tR3, R6", "\tmov\tR3, [R3+#57384]", "\tmov\t0E042h, R3", "\tadd\tR7, #1"})),
            Lines({"\tmov\tR3, 0E040h", "\tmov\tR5, [R15+#57340]", "\tshl\tR5, #1", "\tadd\tR3, R5",
                   "\tmov\tR3, [R3+#57384]", "\tmov\t0E042h, R3", "\tadd\tR7, #1"}));
  const std::string read = Lines({"\tmov\tR3, 0E040h", "\tmov\tR5, [R15+#57340]", "\tmov\tR6, R5",
                                  "\tshl\tR6, #1", "\tadd\tR3, R6", "\tmov\t0E044h, R5", "\tmov\t0E042h, R3",
                                  "\tadd\tR7, #1"});
  EXPECT_EQ(Optimised(read), read);
  const std::string address = Lines({"\tmov\tR3, 0E040h", "\tmov\tR5, 0E046h", "\tmov\tR2, R5", "\tadd\tR3, [R2]",
                                     "\tmov\t0E042h, R3", "\tadd\tR7, #1"});
  EXPECT_EQ(Optimised(address), address);
}

// Bit 15 tested where both ways shift the register by one first: one shift
// in front, and its carry tells the ways apart; the jump over the other
// way's shift goes. Not where the label is also reached another way, nor
// for another bit.
TEST(Optimiser, TopBitTestedByTheCarryOfTheShift) {
  auto test = [](const char* bit, const char* in) {
    return Lines({"\tmov\tR4, 0E000h", "L00001:", bit, "\tshl\tR4, #1", "\txor\tR4, #4129", "\tjmp\tL00003",
                  "L00002:", "\tshl\tR4, #1", "L00003:", "\tsub\tR5, #1", "\tjmp\tNZ, L00001", in,
                  "\tmov\t0E000h, R4", "\tadd\tR7, #1"});
  };
  EXPECT_EQ(Optimised(test("\tjnb\tR4.15, L00002", "\tmov\t0E002h, R5")),
            Lines({"\tmov\tR4, 0E000h", "L00001:", "\tshl\tR4, #1", "\tjmp\tNC, L00002", "\txor\tR4, #4129",
                   "L00002:", "L00003:", "\tsub\tR5, #1", "\tjmp\tNZ, L00001", "\tmov\t0E002h, R5",
                   "\tmov\t0E000h, R4", "\tadd\tR7, #1"}));
  EXPECT_NE(Optimised(test("\tjb\tR4.15, L00002", "\tmov\t0E002h, R5")).find("\tjmp\tC, L00002"),
            std::string::npos);
  for (const std::string& kept : {test("\tjnb\tR4.14, L00002", "\tmov\t0E002h, R5"),
                                 test("\tjnb\tR4.15, L00002", "\tjmp\tZ, L00002")})
    EXPECT_EQ(Optimised(kept), kept);
}

// The insertion's inner loop: its index R15 with the offset R13 = 2 R15
// stepped along. The offset of a[j] is computed again behind the exit test
// (mov R5, R15 / shl R5, #1): it is R13, and a[j - 1], loaded for the test,
// is stored from the register it was loaded into. Not where the offset's
// step does not come right before the index's.
TEST(Optimiser, OffsetKeptSteppedIsNotComputedAgain) {
  auto loop = [](const char* step) {
    return Lines({"\tmov\tR15, 0E000h", "\tmov\tR14, 0E002h", "\tmov\tR13, R15", "\tshl\tR13, #1",
                  "L00006:", "\tmov\tR5, [R13+#57340]", "\tcmp\tR5, R14", "\tjmp\tULE, L00004",
                  "\tmov\tR5, R15", "\tshl\tR5, #1", "\tmov\tR6, [R13+#57340]", "\tmov\t[R5+#57342], R6",
                  step, "\tsub\tR15, #1", "\tcmp\tR15, #1", "\tjmp\tUGT, L00006", "L00004:",
                  "\tmov\t0E000h, R15", "\tadd\tR7, #1"});
  };
  EXPECT_EQ(Optimised(loop("\tsub\tR13, #2")),
            Lines({"\tmov\tR15, 0E000h", "\tmov\tR14, 0E002h", "\tmov\tR13, R15", "\tshl\tR13, #1",
                   "L00006:", "\tmov\tR5, [R13+#57340]", "\tcmp\tR5, R14", "\tjmp\tULE, L00004",
                   "\tmov\t[R13+#57342], R5", "\tsub\tR13, #2", "\tsub\tR15, #1", "\tcmp\tR15, #1",
                   "\tjmp\tUGT, L00006", "L00004:", "\tmov\t0E000h, R15", "\tadd\tR7, #1"}));
  EXPECT_NE(Optimised(loop("\tsub\tR13, #4")).find("\tshl\tR5, #1"), std::string::npos);
}

// An inner loop stepped by the outer loop's counter (R14, 0 to 500 at the
// outer head, changed behind the inner loop only): the inner index R15
// stays within 0 .. 1000, so its test moves onto the offset (2 R15 <= 1000)
// and R15 is worked out behind the inner loop. Not where the outer counter
// may reach 40000: the index would wrap round where the offset does not.
TEST(Optimiser, LoopTestOnTheOffsetStepByTheOuterCounter) {
  auto loops = [](const char* limit) {
    return Lines({"\tmov\tR14, 0E000h", "\tmov\tR12, #0", limit, "\tjmp\tUGT, L00009", "L00001:", "\tmov\tR15, R14",
                  "\tcmp\tR15, #500", "\tjmp\tUGT, L00003", "L00002:", "\tmov\tR9, R15", "\tshl\tR9, #1",
                  "\tmov\t[R9+#100], R12", "\tadd\tR15, R14", "\tcmp\tR15, #500", "\tjmp\tULE, L00002", "L00003:",
                  "\tmov\t0E004h, R15", "\tadd\tR14, #1", limit, "\tjmp\tULE, L00001", "L00009:", "\tadd\tR7, #1"});
  };
  const std::string near = Optimised(loops("\tcmp\tR14, #500"));
  EXPECT_NE(near.find(", #1000\r\n\tjmp\tULE, L00002"), std::string::npos) << near;
  EXPECT_EQ(near.find("\tadd\tR15, R14"), std::string::npos) << near;
  const std::string far = Optimised(loops("\tcmp\tR14, #40000"));
  EXPECT_NE(far.find("\tadd\tR15, R14\r\n\tcmp\tR15, #500"), std::string::npos) << far;
}
