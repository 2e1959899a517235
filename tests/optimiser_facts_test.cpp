// The questions -op3's passes ask of an instruction, answered from the
// chip's instruction table and the passes' own grouping. The expected
// answers are the C167's: what each instruction does with its operands and
// the flags, and the passes' stated choice to look past push and the bit
// instructions.
#include <gtest/gtest.h>

#include <string>

#include "codegen/optim/lines.h"

namespace {

struct Case {
  const char* mn;
  bool byte, setsAll, wholeFirst, readsFirstOnly, leaves, pastFlags;
};

TEST(OptimiserFacts, AnsweredFromTheChipTable) {
  const Case cases[] = {
      // mn       byte   setsAll wholeFirst readsOnly leaves pastFlags
      {"mov", false, false, true, false, false, false},
      {"movb", true, false, false, false, false, false},
      {"movbz", true, false, true, false, false, false},   // a byte in, a word out
      {"movbs", true, false, true, false, false, false},
      {"add", false, true, false, false, false, false},
      {"addb", true, true, false, false, false, false},
      {"addc", false, false, false, false, false, false},  // reads C
      {"cmp", false, true, false, true, true, false},
      {"cmpb", true, true, false, true, true, false},
      {"mul", false, true, false, false, true, false},     // MDH, MDL are no operands
      {"push", false, false, false, false, true, true},
      {"pop", false, false, true, false, false, false},
      {"bset", false, false, false, false, false, true},
      {"jb", false, false, false, true, true, false},
      {"jmp", false, false, false, false, true, false},     // the assembler's generic jump
      {"nop", false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(RUKG::Instruction(c.mn), nullptr) << c.mn;
    EXPECT_EQ(RUKG::ByteOp(c.mn), c.byte) << c.mn;
    EXPECT_EQ(RUKG::SetsAllFlags(c.mn), c.setsAll) << c.mn;
    EXPECT_EQ(RUKG::WritesWholeFirst(c.mn), c.wholeFirst) << c.mn;
    EXPECT_EQ(RUKG::ReadsFirstOnly(c.mn), c.readsFirstOnly) << c.mn;
    EXPECT_EQ(RUKG::LeavesOperands(c.mn), c.leaves) << c.mn;
    EXPECT_EQ(RUKG::LooksPastFlags(c.mn), c.pastFlags) << c.mn;
  }
  // Instructions the passes do not know: nothing may be assumed of them.
  for (const char* mn : {"rol", "prior", "extr", "shlb"}) {
    EXPECT_EQ(RUKG::Instruction(mn), nullptr) << mn;
    EXPECT_FALSE(RUKG::LeavesOperands(mn)) << mn;
    EXPECT_FALSE(RUKG::LooksPastFlags(mn)) << mn;
  }
}

}  // namespace
