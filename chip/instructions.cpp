#include "chip/instructions.h"

#include <cassert>

#include "chip/sfr.h"

namespace c167sim::isa {
namespace {

// The fields of the rows (shift, width, where the simulator keeps them).
constexpr Field nH{12, 4, S_N}, nL{8, 4, S_N}, mH{12, 4, S_M}, mL{8, 4, S_M};
constexpr Field xH{12, 4, S_None};  // the second copy of a register (div)
constexpr Field nB{8, 8, S_N}, wW{16, 16, S_W};
constexpr Field m3{8, 3, S_M}, m2{8, 2, S_M};  // #data3 and the pointer R0..R3
constexpr Field mB2{16, 8, S_M}, mB3{24, 8, S_M}, wB2{16, 8, S_W}, wB3{24, 8, S_W};
constexpr Field subOp{4, 4, S_Sub}, subH{12, 4, S_Sub};  // in the opcode; byte 2 high nibble
constexpr Field rel1{8, 8, S_W}, rel2{16, 8, S_W};       // displacement in byte 2; byte 3
constexpr Field bitM{28, 4, S_M}, bitHi{28, 4, S_WHi}, bitLo{24, 4, S_WLo};
constexpr Field trap{9, 7, S_N}, cnt{12, 2, S_N};

constexpr uint8_t ALL = F_N | F_C | F_V | F_Z | F_E, NZE = F_N | F_Z | F_E, CARRY = F_C;
constexpr Use N = U_None, R = U_R, W = U_W, RW = U_RW;

// First byte -> its rows, in table order.
uint16_t gFirst[257];
uint16_t gRows[1024];  // about 300 entries: most rows own one first byte
bool gIndexed = false;

void BuildIndex() {
  int k = 0;
  for (int b0 = 0; b0 < 256; ++b0) {
    gFirst[b0] = uint16_t(k);
    for (int r = 0; r < kRowCount; ++r)
      if ((uint32_t(b0) & kRows[r].mask & 0xFF) == (kRows[r].bits & kRows[r].mask & 0xFF)) {
        assert(k < 1024);
        gRows[k++] = uint16_t(r);
      }
  }
  gFirst[256] = uint16_t(k);
  gIndexed = true;
}

struct CondInfo {
  const char* name;
  uint8_t flags;
};
// ORDER: the chip's condition nibble.
constexpr CondInfo kConds[16] = {
    {"UC", 0},          {"NET", F_Z | F_E}, {"Z", F_Z},         {"NZ", F_Z},
    {"V", F_V},         {"NV", F_V},        {"N", F_N},         {"NN", F_N},
    {"C", F_C},         {"NC", F_C},        {"SGT", F_Z | F_N | F_V}, {"SLE", F_Z | F_N | F_V},
    {"SLT", F_N | F_V}, {"SGE", F_N | F_V}, {"UGT", F_C | F_Z}, {"ULE", F_C | F_Z}};

}  // namespace

const Row kRows[] = {
#define O(c, f) (OpdFields{Opd::c, f, {}})
#define O2(c, f, g) (OpdFields{Opd::c, f, g})
#define NO (OpdFields{})
#define I(mnem, op, kind, byte, size, states, sub, fr, fw, use, bits, mask, a, b, c) \
  Row{mnem, byte != 0, size, states, uint8_t(sub), fr, fw, use, uint32_t(bits), uint32_t(mask), {a, b, c}},
#include "chip/instructions.def"
#undef I
#undef NO
#undef O2
#undef O
};
static_assert(sizeof kRows / sizeof kRows[0] == size_t(kRowCount));

Candidates RowsAt(uint8_t b0) {
  if (!gIndexed) BuildIndex();
  return Candidates{gRows + gFirst[b0], gFirst[b0 + 1] - gFirst[b0]};
}

int Match(uint32_t word, bool& protectedFault) {
  Candidates c = RowsAt(uint8_t(word));
  protectedFault = false;
  for (int i = 0; i < c.count; ++i) {
    const Row& r = kRows[c.rows[i]];
    if ((word & r.mask) == (r.bits & r.mask)) return c.rows[i];
    if (r.mask == 0xFFFFFFFFu) protectedFault = true;
  }
  return -1;
}

int ShortReg(uint32_t a, bool esfr) {
  if (a & 1) return -1;
  if (a >= 0xFE00 && a <= 0xFFDE) return int((a - 0xFE00) / 2);
  if (esfr && a >= 0xF000 && a <= 0xF1DE) return int((a - 0xF000) / 2);
  return -1;
}

int BitOffOf(uint32_t a, bool esfr) {
  if (a & 1) return -1;
  if (a >= 0xFD00 && a <= 0xFDFE) return int((a - 0xFD00) / 2);
  if (a >= 0xFF00 && a <= 0xFFDE) return int(0x80 + (a - 0xFF00) / 2);
  if (esfr && a >= 0xF100 && a <= 0xF1DE) return int(0x80 + (a - 0xF100) / 2);
  return -1;
}

const char* CondName(int nibble) { return kConds[nibble & 15].name; }
uint8_t CondFlags(int nibble) { return kConds[nibble & 15].flags; }

namespace {

// A byte row whose first operand is a word register writes a word (movbz
// Rw, Rb; movbz reg, mem). The form into memory (movbz mem, reg) writes a
// word too: its row cannot say so, its mnemonic's other forms do.
bool FirstIsWord(const Row& row) {
  return !row.byte || row.opd[0].cls == Opd::Rw || row.opd[0].cls == Opd::RegW;
}

}  // namespace

MnemonicFacts FactsOf(const std::string& mnemonic) {
  MnemonicFacts f;
  for (int r = 0; r < kRowCount; ++r) {
    const Row& row = kRows[r];
    if (mnemonic != row.mnem) continue;
    assert(!f.known || f.byte == row.byte);
    f.known = true;
    f.byte = row.byte;
    f.flagsRead |= row.flagsRead;
    f.flagsWritten |= row.flagsWritten;
    f.readsFirst = f.readsFirst || (row.firstUse & U_R);
    f.writesFirst = f.writesFirst || (row.firstUse & U_W);
    f.wordFirst = f.wordFirst || FirstIsWord(row);
  }
  return f;
}

}  // namespace c167sim::isa
