// Results and flags of the data instructions, worked out from the chip's
// rules: C is the carry of add and the borrow of sub/cmp, V the signed
// overflow, E marks 8000h (80h) in the source, and logic/shift ops clear V.
#include "fixture.h"

namespace c167sim::test {
namespace {

// Short names for the flag masks, so that a table row can write N | V.
constexpr uint16_t N = F_N, C = F_C, V = F_V, Z = F_Z, E = F_E;

struct AluCase {
  const char* name;
  // The flags are read after the run has ended, so the instruction under test has to be the last
  // in the body that changes them.
  const char* body;   // ends with its result in R1
  // The whole word is compared, also after byte moves: 80h moved to RL1 over 1234h must give
  // 1280h, with the high byte untouched.
  uint16_t r1;
  // A flag not named must be clear. For 8000h + 8000h the sum is 10000h: the word is 0 (Z), a bit
  // is carried out (C), two negatives gave a non-negative (V), and the source was 8000h (E).
  uint16_t flags;     // N C V Z E
};

// GoogleTest finds this through the type's namespace and uses it to describe a failing row;
// otherwise it would print the struct's raw bytes.
void PrintTo(const AluCase& c, std::ostream* os) {
  *os << c.name << ": " << Quoted(c.body) << " -> R1 = " << HexWord(c.r1) << ", flags "
      << FlagLetters(c.flags);
}

class Alu : public ::testing::TestWithParam<AluCase> {};

// Runs once for each table row, each time on a machine of its own. In the shift row with R2 = 20
// only the low four bits count, 20 mod 16 = 4, so 1 becomes 10h.
TEST_P(Alu, ResultAndFlags) {
  const AluCase& c = GetParam();
  auto r = RunBody(c.body);
  // A run that ended badly says nothing about the instruction, so the row ends here with the
  // simulator's message.
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), c.r1) << c.body;
  EXPECT_EQ(r->Flags(), c.flags) << c.body;
}

// "mov PSW, #n" presets the flags: the written value wins over the flags of
// the move itself.
const AluCase kAluCases[] = {
    {"AddSignedOverflow", "mov R1, #7FFFh\nmov R2, #1\nadd R1, R2", 0x8000, N | V},
    {"AddCarryToZero", "mov R1, #0FFFFh\nadd R1, #1", 0x0000, C | Z},
    {"AddMostNegativeTwice", "mov R1, #8000h\nmov R2, #8000h\nadd R1, R2", 0, C | V | Z | E},
    {"AddPlain", "mov R1, #1000\nadd R1, #234", 1234, 0},
    {"AddNegativeImmediate", "mov R1, #10\nadd R1, #-2", 8, C},
    {"AddMemoryToRegister", "mov R2, #40\nmov 0E000h, R2\nmov R1, #2\nadd R1, 0E000h", 42, 0},
    {"SubBorrow", "mov R1, #5\nsub R1, #7", 0xFFFE, N | C},
    {"SubSignedOverflow", "mov R1, #8000h\nsub R1, #1", 0x7FFF, V},
    {"SubToZero", "mov R1, #300\nmov R2, #300\nsub R1, R2", 0, Z},
    {"CmpEqualKeepsOperand", "mov R1, #3\ncmp R1, #3", 3, Z},
    {"CmpLessUnsigned", "mov R1, #2\ncmp R1, #3", 2, N | C},
    {"CmpGreaterUnsigned", "mov R1, #0FFFFh\ncmp R1, #1", 0xFFFF, N},
    {"AndClearsCarryAndOverflow", "mov PSW, #6\nmov R1, #0F0F0h\nand R1, #0FF0h", 0x00F0, 0},
    {"AndToZero", "mov R1, #0F0F0h\nand R1, #0F0Fh", 0, Z},
    {"OrNegative", "mov R1, #8000h\nor R1, #1", 0x8001, N},
    {"XorNotOfBoolean", "mov R1, #1\nxor R1, #1", 0, Z},
    {"XorWithMostNegative", "mov R1, #0\nmov R2, #8000h\nxor R1, R2", 0x8000, N | E},
    {"ShlCarryOut", "mov R1, #8001h\nshl R1, #1", 0x0002, C},
    {"ShlByZeroClearsCarry", "mov PSW, #2\nmov R1, #8000h\nshl R1, #0", 0x8000, N},
    {"ShlByRegisterLowFourBits", "mov R1, #1\nmov R2, #20\nshl R1, R2", 0x0010, 0},
    {"ShlAllOut", "mov R1, #1\nshl R1, #15\nshl R1, #1", 0, C | Z},
    {"ShrCarryOut", "mov R1, #3\nshr R1, #1", 1, C},
    {"ShrLastBitOut", "mov R1, #8000h\nshr R1, #15", 1, 0},
    {"ShrClearsOverflow", "mov PSW, #4\nmov R1, #4\nshr R1, #2", 1, 0},
    {"MovZeroKeepsCarryAndOverflow", "mov PSW, #6\nmov R1, #0", 0, Z | C | V},
    {"MovMostNegative", "mov R1, #8000h", 0x8000, N | E},
    {"MovFromMemory", "mov R2, #0ABCDh\nmov 0E010h, R2\nmov R1, 0E010h", 0xABCD, N},
    {"MovbLowByteOnly", "mov R1, #1234h\nmovb RL1, #80h", 0x1280, N | E},
    {"MovbHighByte", "mov R1, #1234h\nmovb RH1, #0", 0x0034, Z},
    // movbz/movbs clear E; movbz clears N, movbs takes it from bit 7.
    {"MovbzZeroExtends", "mov R2, #5580h\nmov R1, #0FFFFh\nmovbz R1, RL2", 0x0080, 0},
    {"MovbsSignExtends", "mov R2, #5580h\nmovbs R1, RL2", 0xFF80, N},
    {"MovbzOfZero", "mov R2, #5500h\nmov R1, #0FFFFh\nmovbz R1, RL2", 0x0000, Z},
    {"AddcWithCarry", "mov R1, #0FFFFh\nadd R1, #1\nmov R1, #5\naddc R1, #0", 6, 0},
    {"SubcWithBorrow", "mov R1, #0\nsub R1, #1\nmov R1, #5\nsubc R1, #1", 3, 0},
    {"NegOfOne", "mov R1, #1\nneg R1", 0xFFFF, N | C},
    {"CplOfZero", "mov R1, #0\ncpl R1", 0xFFFF, N},
};

// The row's name becomes part of the test's name, so it must be unique in its table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Instructions, Alu, ::testing::ValuesIn(kAluCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MulDivCase {
  const char* name;
  const char* body;
  // A product has its high word in MDH and its low word in MDL; a division leaves the remainder in
  // MDH and the quotient in MDL. 100 / 7 gives MDL 14 and MDH 2.
  uint16_t mdh, mdl;
  // For mulu, V says that the product needs more than 16 bits: 1234h * 100h = 123400h, so MDH is
  // 12h. For divu, N and Z follow the quotient alone: 5 / 10 sets Z although the remainder is 5.
  uint16_t flags;
};

void PrintTo(const MulDivCase& c, std::ostream* os) {
  *os << c.name << ": " << Quoted(c.body) << " -> MDH = " << HexWord(c.mdh) << ", MDL = "
      << HexWord(c.mdl) << ", flags " << FlagLetters(c.flags);
}

class MulDiv : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDiv, ResultInMdhMdl) {
  const MulDivCase& c = GetParam();
  auto r = RunBody(c.body);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(A_MDH), c.mdh);
  EXPECT_EQ(r->Word(A_MDL), c.mdl);
  EXPECT_EQ(r->Flags(), c.flags);
}

// The first row sets C through PSW beforehand, so its expected 0 also shows that mulu clears the
// carry.
const MulDivCase kMulDivCases[] = {
    {"MuluSmall", "mov PSW, #2\nmov R1, #3\nmov R2, #4\nmulu R1, R2", 0, 12, 0},
    {"MuluNeedsMoreThan16Bits", "mov R1, #1234h\nmov R2, #100h\nmulu R1, R2", 0x0012, 0x3400, V},
    {"MuluTopBitSet", "mov R1, #0FFFFh\nmov R2, #0FFFFh\nmulu R1, R2", 0xFFFE, 0x0001, N | V},
    {"MuluByZero", "mov R1, #0\nmov R2, #5\nmulu R1, R2", 0, 0, Z},
    {"DivuQuotientAndRemainder", "mov MDL, #100\nmov R1, #7\ndivu R1", 2, 14, 0},
    {"DivuZeroQuotient", "mov MDL, #5\nmov R1, #10\ndivu R1", 5, 0, Z},
    {"DivuUnsignedTopBit", "mov MDL, #0FFFFh\nmov R1, #1\ndivu R1", 0, 0xFFFF, N},
    {"DivuDigitOfWriteval", "mov R1, #65535\nmov MDL, R1\nmov R4, #10\ndivu R4", 5, 6553, 0},
};

INSTANTIATE_TEST_SUITE_P(Instructions, MulDiv, ::testing::ValuesIn(kMulDivCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's tests are registered as Instructions/MulDiv, so this plain test can use the suite
// name MulDiv beside them.
TEST(MulDiv, DivuByZeroSetsOverflowAndDoesNotTrap) {
  auto r = RunBody("mov MDL, #100\nmov R1, #0\ndivu R1\nmov R3, #1");
  ASSERT_EQ(r->status, 0) << r->m.message;
  // The flags are tested one by one because the mov after the division sets N, Z and E anew; it
  // keeps C and V, so those are still the division's.
  EXPECT_TRUE(Psw(r->m) & F_V);
  EXPECT_FALSE(Psw(r->m) & F_C);
  EXPECT_EQ(r->R(3), 1);  // execution went on
}

TEST(MulDiv, ResultRegistersAreReadableAsWords) {
  auto r = RunBody("mov R1, #300\nmov R2, #300\nmulu R1, R2\nmov R3, MDH\nmov R4, MDL");
  EXPECT_EQ(r->R(3), 1);        // 90000 = 1:5F90h
  EXPECT_EQ(r->R(4), 0x5F90);
}

struct BitCase {
  const char* name;
  const char* body;
  // Comparing the whole register shows that the neighbouring bits survive: clearing bit 8 of 0104h
  // must leave 0004h.
  uint16_t word;   // SYSCON afterwards
  // The first row presets C, V and E with 16h, so its plain Z shows that bset clears all three.
  uint16_t flags;
};

void PrintTo(const BitCase& c, std::ostream* os) {
  *os << c.name << ": " << Quoted(c.body) << " -> SYSCON = " << HexWord(c.word) << ", flags "
      << FlagLetters(c.flags);
}

class Bits : public ::testing::TestWithParam<BitCase> {};

TEST_P(Bits, SetClearAndFlags) {
  const BitCase& c = GetParam();
  auto r = RunBody(c.body);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(A_SYSCON), c.word);
  EXPECT_EQ(r->Flags(), c.flags);
}

// bset/bclr: N gets the bit's old value, Z its negation; C, V, E cleared.
// SYSCON resets to 0400h on the default board (ROMEN: it boots from the
// on-chip ROM).
const BitCase kBitCases[] = {
    {"SetClearBit", "mov PSW, #16h\nbset SYSCON.2", 0x0404, Z},
    {"SetSetBit", "mov SYSCON, #4\nbset SYSCON.2", 0x0004, N},
    {"ClearSetBit", "mov SYSCON, #104h\nbclr SYSCON.8", 0x0004, N},
    {"ClearClearBit", "bclr SYSCON.15", 0x0400, Z},
};

INSTANTIATE_TEST_SUITE_P(Instructions, Bits, ::testing::ValuesIn(kBitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A BIT definition and an org need a full program text, so this one brings its own closing jump to
// itself, which ends the run.
TEST(Bits, NamedBitsAndBitDefinitions) {
  // IEN is PSW.11; "dpp3flag BIT PSW.6" names bit 6.
  auto r = RunText(
      "dpp3flag\tBIT\tPSW.6\n"
      "\torg\t0200h\n"
      "\tbset\tIEN\n"
      "\tbset\tdpp3flag\n"
      "\tbset\tR3.15\n"
      "X:\tjmp\tX\n");
  ASSERT_EQ(r->status, 0);
  // 0840h is bit 11 (0800h) and bit 6 (0040h); the other bits of PSW are not looked at.
  EXPECT_EQ(Psw(r->m) & 0x0840, 0x0840);
  EXPECT_EQ(r->R(3), 0x8000);
}

TEST(Bits, JbAndJnbTestTheBit) {
  // Each wrong branch leaves its own mark in R1. With the bit set, jnb falls through and adds 1,
  // and jb skips the 2; once it is cleared, jb falls through and adds 4.
  auto r = RunBody(
      "mov R1, #0\n"
      "bset S0TIR\n"
      "jnb S0TIR, No1\n"
      "or R1, #1\n"
      "No1:\n"
      "jb S0TIR, Yes2\n"
      "or R1, #2\n"
      "Yes2:\n"
      "bclr S0TIR\n"
      "jb S0TIR, No3\n"
      "or R1, #4\n"
      "No3:\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 1 | 4);
}

}  // namespace
}  // namespace c167sim::test
