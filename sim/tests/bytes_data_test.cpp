// The data instructions run from their machine bytes: every byte sequence
// below was worked out from the encoding tables, every expected value and
// flag set from the chip's rules (C the carry of add and the borrow of
// sub/cmp, V the signed overflow, E for 8000h/80h in the source).
#include "bytes.h"

namespace c167sim::test {
namespace {

constexpr uint16_t N = F_N, C = F_C, V = F_V, Z = F_Z, E = F_E;

struct ByteCase {
  const char* name;
  std::vector<Bytes> code;  // presets, then the instruction under test
  uint32_t where;           // 0..15: register Rn; otherwise a memory word
  uint16_t value;
  uint16_t flags;           // N C V Z E after the last instruction
};

void PrintTo(const ByteCase& c, std::ostream* os) {
  *os << c.name << ":" << ByteGroups(c.code) << " -> "
      << (c.where < 16 ? "R" + std::to_string(c.where) : HexWord(c.where)) << " = "
      << HexWord(c.value) << ", flags " << FlagLetters(c.flags);
}

class Data : public ::testing::TestWithParam<ByteCase> {};

TEST_P(Data, ResultAndFlags) {
  const ByteCase& c = GetParam();
  Image im;
  im.loc = 0x0200;
  for (const Bytes& b : c.code) Ins(im, b);
  Ins(im, {0x0D, 0xFF});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  uint16_t got = c.where < 16 ? r->R(int(c.where)) : r->Word(c.where);
  EXPECT_EQ(got, c.value);
  EXPECT_EQ(r->Flags(), c.flags);
}

// Memory presets: mov 0E000h, R3 is F6 F3 00 E0.
const Bytes kStoreR3AtE000 = {0xF6, 0xF3, 0x00, 0xE0};

const ByteCase kAlu[] = {
    // add r1, r2 = 00 12
    {"AddSignedOverflow", {MovI(1, 0x7FFF), MovI(2, 1), {0x00, 0x12}}, 1, 0x8000, N | V},
    // add r1, #1 (#data3 form) = 08 11
    {"AddData3CarryToZero", {MovI(1, 0xFFFF), {0x08, 0x11}}, 1, 0x0000, C | Z},
    // addb rl1, rh1 = 01 23 (RL1 = 2, RH1 = 3)
    {"AddbBytesOnly", {MovI(1, 0x017F), {0x01, 0x23}}, 1, 0x0180, N | V},
    // sub r1, #7 = 28 17
    {"SubBorrow", {MovI(1, 5), {0x28, 0x17}}, 1, 0xFFFE, N | C},
    // sub r1, #1 as reg,#data16 = 26 F1 01 00
    {"SubSignedOverflow", {MovI(1, 0x8000), {0x26, 0xF1, 0x01, 0x00}}, 1, 0x7FFF, V},
    // cmp r1, [r2] = 48 1A (X = 8 + i)
    {"CmpIndirectEqual", {MovI(3, 3), kStoreR3AtE000, MovI(2, 0xE000), MovI(1, 3), {0x48, 0x1A}}, 1, 3, Z},
    // add r1, [r2+] = 08 1E (X = 12 + i); the pointer moves by 2
    {"AddPostIncrementPointer", {MovI(3, 5), kStoreR3AtE000, MovI(2, 0xE000), MovI(1, 1), {0x08, 0x1E}}, 2, 0xE002, 0},
    {"AddPostIncrementValue", {MovI(3, 5), kStoreR3AtE000, MovI(2, 0xE000), MovI(1, 1), {0x08, 0x1E}}, 1, 6, 0},
    // addb rl1, [r2+] = 09 2E; the pointer moves by 1
    {"AddbPostIncrementPointer", {MovI(3, 5), kStoreR3AtE000, MovI(2, 0xE000), MovI(1, 1), {0x09, 0x2E}}, 2, 0xE001, 0},
    // addc r1, #0 = 18 10: Z stays clear when the word before was not zero
    {"AddcZeroKeepsZClear", {MovI(1, 0xFFFF), MovPsw(C), {0x18, 0x10}}, 1, 0, C},
    {"AddcZeroAfterZero", {MovI(1, 0xFFFF), MovPsw(C | Z), {0x18, 0x10}}, 1, 0, C | Z},
    // subc r1, #0 = 38 10 with the borrow set
    {"SubcBorrowIn", {MovI(1, 0), MovPsw(C), {0x38, 0x10}}, 1, 0xFFFF, N | C},
    // and r1, 0E000h = 62 F1 00 E0: C and V cleared
    {"AndMemToZero", {MovI(3, 0x0F0F), kStoreR3AtE000, MovI(1, 0xF0F0), MovPsw(C | V), {0x62, 0xF1, 0x00, 0xE0}}, 1, 0, Z},
    // or 0E000h, r1 = 74 F1 00 E0
    {"OrIntoMemory", {MovI(3, 0x8000), kStoreR3AtE000, MovI(1, 1), {0x74, 0xF1, 0x00, 0xE0}}, 0xE000, 0x8001, N},
    // xor r1, #8000h = 56 F1 00 80: E from the source
    {"XorMostNegative", {MovI(1, 0), {0x56, 0xF1, 0x00, 0x80}}, 1, 0x8000, N | E},
    // cmpb rl1, #80h = 47 F2 80 00
    {"CmpbMostNegativeByte", {MovI(1, 0x0080), {0x47, 0xF2, 0x80, 0x00}}, 1, 0x0080, Z | E},
    // neg r1 = 81 10; cpl r1 = 91 10; negb rh1 = A1 30
    {"NegOfOne", {MovI(1, 1), {0x81, 0x10}}, 1, 0xFFFF, N | C},
    {"CplOfZero", {MovI(1, 0), {0x91, 0x10}}, 1, 0xFFFF, N},
    {"NegbOfMostNegative", {MovI(1, 0x8000), {0xA1, 0x30}}, 1, 0x8000, N | C | V | E},
    // cmpi1 r1, #3 = 80 31; cmpd2 r1, #8000h = B6 F1 00 80; cmpi2 r1, 0E000h = 92 F1 00 E0
    {"Cmpi1EqualThenIncrement", {MovI(1, 3), {0x80, 0x31}}, 1, 4, Z},
    {"Cmpd2MostNegative", {MovI(1, 0x8000), {0xB6, 0xF1, 0x00, 0x80}}, 1, 0x7FFE, Z | E},
    {"Cmpi2WithMemoryBorrow", {MovI(3, 5), kStoreR3AtE000, MovI(1, 2), {0x92, 0xF1, 0x00, 0xE0}}, 1, 4, N | C},
};

INSTANTIATE_TEST_SUITE_P(Alu, Data, ::testing::ValuesIn(kAlu),
                         [](const auto& info) { return std::string(info.param.name); });

const ByteCase kMoves[] = {
    // mov r1, #10 = E0 A1 (value in the high nibble)
    {"MovData4", {{0xE0, 0xA1}}, 1, 10, 0},
    {"MovZeroKeepsCarryAndOverflow", {MovPsw(C | V), {0xE0, 0x01}}, 1, 0, Z | C | V},
    // movb rl1, #80h = E7 F2 80 00
    {"MovbLowByteOnly", {MovI(1, 0x1234), {0xE7, 0xF2, 0x80, 0x00}}, 1, 0x1280, N | E},
    // mov r1, [r2] = A8 12
    {"MovIndirect", {MovI(3, 0xABCD), kStoreR3AtE000, MovI(2, 0xE000), {0xA8, 0x12}}, 1, 0xABCD, N},
    // mov r1, [r2+] = 98 12
    {"MovPostIncrement", {MovI(2, 0xE000), {0x98, 0x12}}, 2, 0xE002, Z},
    // mov [r2], r1 = B8 12
    {"MovToIndirect", {MovI(2, 0xE000), MovI(1, 0x4321), {0xB8, 0x12}}, 0xE000, 0x4321, 0},
    // mov [-r0], r15 = 88 F0
    {"MovPreDecrementPointer", {MovI(0, 0xE004), MovI(15, 0x1234), {0x88, 0xF0}}, 0, 0xE002, 0},
    {"MovPreDecrementStores", {MovI(0, 0xE004), MovI(15, 0x1234), {0x88, 0xF0}}, 0xE002, 0x1234, 0},
    // mov r5, [r14+#-4] = D4 5E FC FF
    {"MovDisplacedNegative", {MovI(3, 0x4321), kStoreR3AtE000, MovI(14, 0xE004), {0xD4, 0x5E, 0xFC, 0xFF}}, 5, 0x4321, 0},
    // movb [r2+#3], rh7 = E4 F2 03 00: byte at 0E003h
    {"MovbToDisplaced", {MovI(2, 0xE000), MovI(7, 0xAB00), {0xE4, 0xF2, 0x03, 0x00}}, 0xE002, 0xAB00, N},
    // mov [r3+], [r4] = D8 34
    {"MovIndirectToPostIncrement", {MovI(3, 0x5555), kStoreR3AtE000, MovI(3, 0xE010), MovI(4, 0xE000), {0xD8, 0x34}}, 0xE010, 0x5555, 0},
    {"MovPostIncrementDestinationMoves", {MovI(3, 0xE010), MovI(4, 0xE000), {0xD8, 0x34}}, 3, 0xE012, Z},
    // mov [r3], [r4+] = E8 34
    {"MovSourcePostIncrement", {MovI(3, 0xE010), MovI(4, 0xE000), {0xE8, 0x34}}, 4, 0xE002, Z},
    // mov [r3], [r4] = C8 34
    {"MovIndirectToIndirect", {MovI(3, 0x8000), kStoreR3AtE000, MovI(3, 0xE010), MovI(4, 0xE000), {0xC8, 0x34}}, 0xE010, 0x8000, N | E},
    // movbz r9, rh2 = C0 59; movbs r9, rh2 = D0 59; movbz r9, rl2 = C0 49
    {"MovbzHighByte", {MovI(2, 0x80FF), {0xC0, 0x59}}, 9, 0x0080, 0},
    {"MovbsHighByte", {MovI(2, 0x80FF), {0xD0, 0x59}}, 9, 0xFF80, N},
    {"MovbzZeroByte", {MovI(2, 0x8000), {0xC0, 0x49}}, 9, 0, Z},
    // mov [r1], 0E000h = 84 01 00 E0; mov 0E010h, [r1] = 94 01 10 E0
    {"MovMemoryToIndirect", {MovI(3, 0x7777), kStoreR3AtE000, MovI(1, 0xE010), {0x84, 0x01, 0x00, 0xE0}}, 0xE010, 0x7777, 0},
    {"MovIndirectToMemory", {MovI(3, 0x7777), kStoreR3AtE000, MovI(1, 0xE000), {0x94, 0x01, 0x10, 0xE0}}, 0xE010, 0x7777, 0},
    // mov r1, 0E000h = F2 F1 00 E0
    {"MovFromMemory", {MovI(3, 0x0102), kStoreR3AtE000, {0xF2, 0xF1, 0x00, 0xE0}}, 1, 0x0102, 0},
    // movb rl1, [r2] = A9 22
    {"MovbFromIndirect", {MovI(3, 0x0180), kStoreR3AtE000, MovI(2, 0xE001), MovI(1, 0xFFFF), {0xA9, 0x22}}, 1, 0xFF01, 0},
    // movbz r1, 0E001h = C2 F1 01 E0
    {"MovbzFromMemory", {MovI(3, 0x9900), kStoreR3AtE000, {0xC2, 0xF1, 0x01, 0xE0}}, 1, 0x0099, 0},
    // movbs 0E000h, rl2 = D5 F4 00 E0
    {"MovbsToMemory", {MovI(2, 0x0085), {0xD5, 0xF4, 0x00, 0xE0}}, 0xE000, 0xFF85, N},
    // mov PSW, r1 as reg,mem form F6 F1 10 FF: the written word wins over the flags
    {"MovToPswKeepsWrittenWord", {MovI(1, 0x0005), {0xF6, 0xF1, 0x10, 0xFF}}, 1, 5, N | V},
};

INSTANTIATE_TEST_SUITE_P(Moves, Data, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

const ByteCase kShiftMulDiv[] = {
    // shl r1, #1 = 5C 11
    {"ShlCarryOut", {MovI(1, 0x8001), {0x5C, 0x11}}, 1, 0x0002, C},
    // shr r1, #15 = 7C F1: C is bit 14, V for bits 0..13
    {"ShrFifteen", {MovI(1, 0x8000), {0x7C, 0xF1}}, 1, 1, 0},
    // shr r1, #2 = 7C 21: bit 1 to C, bit 0 left before: V
    {"ShrRoundingHint", {MovI(1, 7), {0x7C, 0x21}}, 1, 1, C | V},
    // ashr r1, #4 = BC 41
    {"AshrKeepsSign", {MovI(1, 0x8010), {0xBC, 0x41}}, 1, 0xF801, N},
    {"AshrOneOut", {MovI(1, 0x8001), {0xBC, 0x11}}, 1, 0xC000, N | C},
    // rol r1, #4 = 1C 41; ror r1, #4 = 3C 41
    {"RolFour", {MovI(1, 0x1234), {0x1C, 0x41}}, 1, 0x2341, C},
    {"RorFourRoundingHint", {MovI(1, 0x1234), {0x3C, 0x41}}, 1, 0x4123, V},
    // shl r1, r2 = 4C 12: count from the low four bits (20 -> 4)
    {"ShlByRegister", {MovI(1, 1), MovI(2, 20), {0x4C, 0x12}}, 1, 0x0010, 0},
    {"ShlByZeroClearsCarry", {MovI(1, 0x8000), MovPsw(C | V), {0x5C, 0x01}}, 1, 0x8000, N},
    // mul r3, r10 = 0B 3A: -2 * 3
    {"MulSignedLow", {MovI(3, 0xFFFE), MovI(10, 3), {0x0B, 0x3A}}, 0xFE0E, 0xFFFA, N},
    {"MulSignedHigh", {MovI(3, 0xFFFE), MovI(10, 3), {0x0B, 0x3A}}, 0xFE0C, 0xFFFF, N},
    // mulu r3, r10 = 1B 3A: 0FFFEh * 3 = 2FFFAh
    {"MuluDoesNotFit", {MovI(3, 0xFFFE), MovI(10, 3), {0x1B, 0x3A}}, 0xFE0C, 0x0002, V},
    // divu r7 = 5B 77: 100 / 7 (MDL is reg 07: E6 07 ...)
    {"DivuQuotient", {{0xE6, 0x07, 100, 0}, MovI(7, 7), {0x5B, 0x77}}, 0xFE0E, 14, 0},
    {"DivuRemainder", {{0xE6, 0x07, 100, 0}, MovI(7, 7), {0x5B, 0x77}}, 0xFE0C, 2, 0},
    // div r7 = 4B 77: -100 / 7 = -14 remainder -2
    {"DivSignedQuotient", {{0xE6, 0x07, 0x9C, 0xFF}, MovI(7, 7), {0x4B, 0x77}}, 0xFE0E, 0xFFF2, N},
    {"DivSignedRemainder", {{0xE6, 0x07, 0x9C, 0xFF}, MovI(7, 7), {0x4B, 0x77}}, 0xFE0C, 0xFFFE, N},
    {"DivuByZero", {{0xE6, 0x07, 100, 0}, MovI(7, 0), {0x5B, 0x77}}, 0xFE0E, 100, V},
    // divl r7 = 6B 77: 10000h / 2 = 8000h does not fit a signed word
    {"DivlOverflow", {{0xE6, 0x06, 0x01, 0x00}, {0xE6, 0x07, 0, 0}, MovI(7, 2), {0x6B, 0x77}}, 0xFE0E, 0, V | Z},
    // divlu r7 = 7B 77: the same fits unsigned
    {"DivluQuotient", {{0xE6, 0x06, 0x01, 0x00}, {0xE6, 0x07, 0, 0}, MovI(7, 2), {0x7B, 0x77}}, 0xFE0E, 0x8000, N},
    // prior r1, r2 = 2B 12: 0100h needs 7 shifts
    {"PriorCountsShifts", {MovI(2, 0x0100), {0x2B, 0x12}}, 1, 7, 0},
};

INSTANTIATE_TEST_SUITE_P(ShiftMulDiv, Data, ::testing::ValuesIn(kShiftMulDiv),
                         [](const auto& info) { return std::string(info.param.name); });

const ByteCase kBits[] = {
    // bset r1.3 = 3F F1: N the old bit, Z its negation
    {"BsetOldBitZero", {MovI(1, 0), {0x3F, 0xF1}}, 1, 8, Z},
    // bclr r1.15 = FE F1
    {"BclrOldBitOne", {MovI(1, 0x8000), {0xFE, 0xF1}}, 1, 0, N},
    // bset IEN (PSW.11) = BF 88: the flags keep their values
    {"BsetInPswKeepsFlags", {MovI(1, 0x8000), {0xBF, 0x88}}, 0xFF10, 0x0811, N | E},
    // bmov PSW.3, r2.15 = 4A F2 88 F3: sets Z, the other flags stay
    {"BmovIntoPswBit", {MovI(2, 0x8000), {0x4A, 0xF2, 0x88, 0xF3}}, 0xFF10, N | Z | E, N | Z | E},
    // bmovn r1.0, r2.0 = 3A F2 F1 00
    {"BmovnInverts", {MovI(1, 1), MovI(2, 1), {0x3A, 0xF2, 0xF1, 0x00}}, 1, 0, Z},
    // band r1.1, r2.0 = 6A F2 F1 01
    {"BandClears", {MovI(1, 2), MovI(2, 0), {0x6A, 0xF2, 0xF1, 0x01}}, 1, 0, N | V},
    // bor r1.0, r2.4 = 5A F2 F1 40
    {"BorSets", {MovI(1, 0), MovI(2, 0x10), {0x5A, 0xF2, 0xF1, 0x40}}, 1, 1, N | V},
    // bfldl r1, #0Fh, #05h = 0A F1 0F 05
    {"BfldlLowNibble", {MovI(1, 0xFFFF), {0x0A, 0xF1, 0x0F, 0x05}}, 1, 0xFFF5, N},
    // bfldh r1, #0F0h, #50h = 1A F1 50 F0 (data before mask)
    {"BfldhHighNibble", {MovI(1, 0), {0x1A, 0xF1, 0x50, 0xF0}}, 1, 0x5000, Z},
    // bset 0FD10h.0 = 0F 08 (bitoff 08 is RAM 0FD10h)
    {"BsetBitRam", {{0x0F, 0x08}}, 0xFD10, 1, Z},
};

INSTANTIATE_TEST_SUITE_P(Bits, Data, ::testing::ValuesIn(kBits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace c167sim::test
