// c167asm: the machine encoding of one instruction.
//
// The reader classifies operands and decides each instruction's size; the
// encoder turns that into the bytes the chip executes. Both share the state
// of an active EXTP/EXTS/EXTR sequence, which changes what an address means.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asm/program.h"
#include "chip/instructions.h"

namespace c167sim {

// The prefix sequence in force for the next instruction.
struct ExtState {
  int left = 0;       // instructions the prefix still covers
  bool page = false;  // EXTP/EXTPR: mem fields hold a 14-bit page offset
  bool seg = false;   // EXTS/EXTSR: mem fields hold the low 16 bits
  bool reg = false;   // EXTR/EXTPR/EXTSR: reg and bitoff fields address ESFRs
};

// The assembler's operation of a row of the instruction table.
Op RowOp(int row);

// The operand of a line (`ops`) that fills operand `k` of `row`, or
// nullptr when the line has too few or too many; `uc` holds a condition the
// line leaves out.
const Operand* RowOperand(const std::vector<Operand>& ops, const isa::Row& row, int k, Operand& uc);

// Moves the prefix state past `in` (starts a sequence or counts one off).
void StepExt(ExtState& ext, const Instr& in);

// Size of a generic jmp/call at `addr` to `target`: 2 for the relative form,
// 4 otherwise. `cond` is the condition (CC_UC when none is written).
int GenericJumpSize(Op op, int cond, uint32_t addr, uint32_t target);

// The bytes of `in` at in.addr (in.size decides between the forms of a
// generic jmp/call and the short and long forms elsewhere). False with `err`
// set when the operands have no encoding there (a target out of range, an
// ESFR outside an EXTR sequence, ...).
bool Encode(const Instr& in, const ExtState& ext, std::vector<uint8_t>& out, std::string& err);

}  // namespace c167sim
