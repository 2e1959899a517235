// What the passes know of each instruction, in one table: one row per
// mnemonic with its operand sizes, the flags it writes and reads, and what
// it does with its first and second operand. The questions the passes ask
// (a byte access? every flag written? the first operand overwritten?) are
// answered from these rows alone.
//
// The chip's instruction table (chip/, for the assembler and the
// simulator) is to give these columns once it exists; this table is then
// read from it, and only the grouping below stays here.
//
// An instruction without a row (rol, ror, ashr, prior, the page overrides,
// idle, ...) is one the passes do not know: it may read and write anything.
#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

constexpr uint8_t E = kFlagE, Z = kFlagZ, V = kFlagV, C = kFlagC, N = kFlagN;
constexpr uint8_t EZN = E | Z | N, ALL = E | Z | V | C | N;

// mnemonic, group, flags written, flags read, first operand (use, bytes),
// second operand (use, bytes). Bytes: 2 a word, 1 a byte, 0 no data (a
// condition code, a label, a bit).
const InsInfo kTable[] = {
    {"mov", kMove, EZN, 0, {kWrite, 2}, {kRead, 2}},
    {"movb", kMove, EZN, 0, {kWrite, 1}, {kRead, 1}},
    {"movbz", kMove, EZN, 0, {kWrite, 2}, {kRead, 1}},
    {"movbs", kMove, EZN, 0, {kWrite, 2}, {kRead, 1}},
    {"add", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"sub", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"and", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"or", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"xor", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"shl", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"shr", kArith, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"cmp", kArith, ALL, 0, {kRead, 2}, {kRead, 2}},
    {"neg", kArith, ALL, 0, {kReadWrite, 2}, {kNoUse, 0}},
    {"cpl", kArith, ALL, 0, {kReadWrite, 2}, {kNoUse, 0}},
    {"addb", kArith, ALL, 0, {kReadWrite, 1}, {kRead, 1}},
    {"subb", kArith, ALL, 0, {kReadWrite, 1}, {kRead, 1}},
    {"andb", kArith, ALL, 0, {kReadWrite, 1}, {kRead, 1}},
    {"orb", kArith, ALL, 0, {kReadWrite, 1}, {kRead, 1}},
    {"xorb", kArith, ALL, 0, {kReadWrite, 1}, {kRead, 1}},
    {"cmpb", kArith, ALL, 0, {kRead, 1}, {kRead, 1}},
    {"negb", kArith, ALL, 0, {kReadWrite, 1}, {kNoUse, 0}},
    {"cplb", kArith, ALL, 0, {kReadWrite, 1}, {kNoUse, 0}},
    {"addc", kCarry, ALL, C, {kReadWrite, 2}, {kRead, 2}},
    {"subc", kCarry, ALL, C, {kReadWrite, 2}, {kRead, 2}},
    {"addcb", kCarry, ALL, C, {kReadWrite, 1}, {kRead, 1}},
    {"subcb", kCarry, ALL, C, {kReadWrite, 1}, {kRead, 1}},
    // MDL and MDH, which they write (and the divisions read), are no operands.
    {"mul", kMulDiv, ALL, 0, {kRead, 2}, {kRead, 2}},
    {"mulu", kMulDiv, ALL, 0, {kRead, 2}, {kRead, 2}},
    {"div", kMulDiv, ALL, 0, {kRead, 2}, {kNoUse, 0}},
    {"divu", kMulDiv, ALL, 0, {kRead, 2}, {kNoUse, 0}},
    {"divl", kMulDiv, ALL, 0, {kRead, 2}, {kNoUse, 0}},
    {"divlu", kMulDiv, ALL, 0, {kRead, 2}, {kNoUse, 0}},
    // The compare of a counter that steps it afterwards.
    {"cmpi1", kStep, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"cmpi2", kStep, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"cmpd1", kStep, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"cmpd2", kStep, ALL, 0, {kReadWrite, 2}, {kRead, 2}},
    {"push", kStack, EZN, 0, {kRead, 2}, {kNoUse, 0}},
    {"pop", kStack, EZN, 0, {kWrite, 2}, {kNoUse, 0}},
    // One bit of the word changes.
    {"bset", kBit, ALL, 0, {kReadWrite, 0}, {kNoUse, 0}},
    {"bclr", kBit, ALL, 0, {kReadWrite, 0}, {kNoUse, 0}},
    {"nop", kNop, 0, 0, {kNoUse, 0}, {kNoUse, 0}},
    // jmp: the condition code (the flags it reads depend on it) and the label.
    {"jmp", kJump, 0, ALL, {kNoUse, 0}, {kNoUse, 0}},
    {"jb", kJump, 0, 0, {kRead, 0}, {kNoUse, 0}},
    {"jnb", kJump, 0, 0, {kRead, 0}, {kNoUse, 0}},
    {"call", kCall, ALL, ALL, {kNoUse, 0}, {kNoUse, 0}},
    {"ret", kReturn, 0, 0, {kNoUse, 0}, {kNoUse, 0}},
    {"reti", kReturn, ALL, 0, {kNoUse, 0}, {kNoUse, 0}},
};

bool GroupIn(const InsInfo* f, std::initializer_list<InsGroup> gs) {
  if (f == nullptr) return false;
  for (InsGroup g : gs)
    if (f->group == g) return true;
  return false;
}

}  // namespace

const InsInfo* Instruction(std::string_view mn) {
  for (const InsInfo& f : kTable)
    if (mn == f.mn) return &f;
  return nullptr;
}

bool ByteOp(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return f != nullptr && (f->first.bytes == 1 || f->second.bytes == 1);
}

bool SetsAllFlags(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kArith, kMulDiv}) && f->writes == ALL && f->reads == 0;
}

bool MovesFlags(std::string_view mn) { return GroupIn(Instruction(mn), {kMove}); }

bool LooksPastFlags(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kNop, kBit}) || (GroupIn(f, {kStack}) && f->first.use == kRead);
}

bool WritesWholeFirst(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return f != nullptr && f->first.use == kWrite && f->first.bytes == 2;
}

bool RegistersKnown(std::string_view mn) {
  return GroupIn(Instruction(mn), {kMove, kArith, kMulDiv, kStack, kBit, kNop});
}

bool LoopInstruction(std::string_view mn) {
  return GroupIn(Instruction(mn), {kMove, kArith, kCarry, kMulDiv, kBit, kNop, kJump});
}

bool ReadsFirstOnly(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kArith, kJump}) && f->first.use == kRead;
}

bool WordResultInFirst(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kMove, kArith}) && !ByteOp(mn) && (f->first.use == kWrite || f->first.use == kReadWrite);
}

bool IsMulDiv(std::string_view mn) { return GroupIn(Instruction(mn), {kMulDiv}); }

bool LeavesOperands(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return f != nullptr && !GroupIn(f, {kCall, kReturn}) && (f->first.use == kRead || f->first.use == kNoUse);
}

bool WritesFirst(std::string_view mn) {
  const InsInfo* f = Instruction(mn);
  return GroupIn(f, {kMove, kArith, kCarry, kStack}) && (f->first.use == kWrite || f->first.use == kReadWrite);
}

bool MemoryThroughOperands(std::string_view mn) {
  return GroupIn(Instruction(mn), {kMove, kArith, kCarry, kMulDiv, kNop, kStack, kBit});
}

bool WordMoveOrArith(std::string_view mn) { return GroupIn(Instruction(mn), {kMove, kArith}) && !ByteOp(mn); }

bool SerialCall(const CodeLine& l) {
  return l.mn == "call" && l.ops.size() == 1 && In(l.ops[0].text, {"writestr", "writeval", "writehex", "writeln"});
}

}  // namespace RUKG
