// What the passes know of each instruction. The facts are the chip's, read
// from its instruction table (chip/instructions.h): whether the data is
// bytes, the flags written and read, what the instruction does with its
// first operand and whether that is a word. What stays here is the passes'
// own: the mnemonics they know, their grouping, and where they choose to
// look past what an instruction does. The questions the passes ask (a byte
// access? every flag written? the first operand overwritten?) are answered
// from the group and the chip's facts alone.
//
// An instruction without a row (rol, ror, ashr, prior, the page overrides,
// idle, ...) is one the passes do not know: it may read and write anything.
#include <cassert>

#include "chip/instructions.h"
#include "chip/sfr.h"
#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

namespace isa = c167sim::isa;

constexpr uint8_t ALL = c167sim::F_E | c167sim::F_Z | c167sim::F_V | c167sim::F_C | c167sim::F_N;

// The passes' grouping. The generic jmp and call are the assembler's, not
// the chip's: they have the facts of the chip's relative form (the passes
// ask no flag question of a jump or a call: a jump's condition code reads
// the flags isa::CondFlags names, a call's routine whatever it reads).
struct Known {
  const char* mn;
  InsGroup group;
  const char* chipForm = nullptr;  // the chip's mnemonic, when not mn
};
const Known kKnown[] = {
    {"mov", kMove},     {"movb", kMove},    {"movbz", kMove},   {"movbs", kMove},
    {"add", kArith},    {"sub", kArith},    {"and", kArith},    {"or", kArith},
    {"xor", kArith},    {"shl", kArith},    {"shr", kArith},    {"cmp", kArith},
    {"neg", kArith},    {"cpl", kArith},    {"addb", kArith},   {"subb", kArith},
    {"andb", kArith},   {"orb", kArith},    {"xorb", kArith},   {"cmpb", kArith},
    {"negb", kArith},   {"cplb", kArith},   {"addc", kCarry},   {"subc", kCarry},
    {"addcb", kCarry},  {"subcb", kCarry},
    // MDL and MDH, which they write (and the divisions read), are no operands.
    {"mul", kMulDiv},   {"mulu", kMulDiv},  {"div", kMulDiv},   {"divu", kMulDiv},
    {"divl", kMulDiv},  {"divlu", kMulDiv},
    // The compare of a counter that steps it afterwards.
    {"cmpi1", kStep},   {"cmpi2", kStep},   {"cmpd1", kStep},   {"cmpd2", kStep},
    {"push", kStack},   {"pop", kStack},
    // One bit of the word changes.
    {"bset", kBit},     {"bclr", kBit},     {"nop", kNop},
    {"jmp", kJump, "jmpr"}, {"jb", kJump},  {"jnb", kJump},
    {"call", kCall, "callr"}, {"ret", kReturn}, {"reti", kReturn},
};
constexpr size_t kKnownCount = sizeof kKnown / sizeof kKnown[0];

// The rows, made from the chip's table on the first question.
InsInfo gInfo[kKnownCount];
bool gReady = false;

InsUse UseOf(const isa::MnemonicFacts& f) {
  if (f.readsFirst && f.writesFirst) return kReadWrite;
  if (f.writesFirst) return kWrite;
  return f.readsFirst ? kRead : kNoUse;
}

InsInfo Made(const Known& k) {
  isa::MnemonicFacts f = isa::FactsOf(k.chipForm != nullptr ? k.chipForm : k.mn);
  assert(f.known);  // every row names one of the chip's mnemonics
  return InsInfo{k.mn, k.group, f.byte, f.flagsWritten, f.flagsRead, UseOf(f), f.wordFirst};
}

bool GroupIn(const InsInfo* f, std::initializer_list<InsGroup> gs) {
  if (f == nullptr) return false;
  for (InsGroup g : gs)
    if (f->group == g) return true;
  return false;
}

}  // namespace

const InsInfo* Instruction(std::string_view mn) {
  if (!gReady) {
    for (size_t k = 0; k < kKnownCount; ++k) gInfo[k] = Made(kKnown[k]);
    gReady = true;
  }
  for (const InsInfo& f : gInfo)
    if (mn == f.mn) return &f;
  return nullptr;
}

bool ByteOp(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return f != nullptr && f->byte;
}

bool SetsAllFlags(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kArith, kMulDiv}) && f->writes == ALL && f->reads == 0;
}

bool MovesFlags(std::string_view mn) { return GroupIn(Instruction(mn), {kMove}); }

// The passes' choice, not the chip's: push and the bit instructions do
// write flags, but a flag pass looks past them as it always has.
bool LooksPastFlags(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kNop, kBit}) || (GroupIn(f, {kStack}) && f->first == kRead);
}

bool WritesWholeFirst(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return f != nullptr && f->first == kWrite && f->wordFirst;
}

bool RegistersKnown(std::string_view mn) {
  return GroupIn(Instruction(mn), {kMove, kArith, kMulDiv, kStack, kBit, kNop});
}

bool LoopInstruction(std::string_view mn) {
  return GroupIn(Instruction(mn), {kMove, kArith, kCarry, kMulDiv, kBit, kNop, kJump});
}

bool ReadsFirstOnly(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kArith, kJump}) && f->first == kRead;
}

bool WordResultInFirst(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kMove, kArith}) && !ByteOp(mn) && (f->first == kWrite || f->first == kReadWrite);
}

bool IsMulDiv(std::string_view mn) { return GroupIn(Instruction(mn), {kMulDiv}); }

bool LeavesOperands(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return f != nullptr && !GroupIn(f, {kCall, kReturn}) && (f->first == kRead || f->first == kNoUse);
}

bool WritesFirst(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kMove, kArith, kCarry, kStack}) && (f->first == kWrite || f->first == kReadWrite);
}

bool MemoryThroughOperands(std::string_view mn) {
  return GroupIn(Instruction(mn), {kMove, kArith, kCarry, kMulDiv, kNop, kStack, kBit});
}

bool WordMoveOrArith(std::string_view mn) { return GroupIn(Instruction(mn), {kMove, kArith}) && !ByteOp(mn); }

bool SerialCall(const CodeLine& l) {
  return l.mn == "call" && l.ops.size() == 1 && In(l.ops[0].text, {"writestr", "writeval", "writehex", "writeln"});
}

}  // namespace RUKG
