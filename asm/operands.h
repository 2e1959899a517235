// c167asm: parsing of single operand texts and the operand forms that each
// instruction accepts (internal to the reader).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "asm/encode.h"
#include "asm/expr.h"
#include "asm/program.h"

namespace c167sim {

// What the reader knows while it parses one operand.
struct Symbols {
  int assume[4] = {0, 1, 2, 3};            // page each DPP is assumed to hold (-1: none)
  std::map<std::string, Operand> bits;     // names defined with BIT
  std::map<std::string, int64_t> equ;      // names defined with EQU
  ExtState ext;                            // the prefix sequence the operand is in
  const std::map<std::string, uint32_t>* labels = nullptr;  // labels known so far
  int64_t here = 0;                        // address of the line ("$")
};

ExprEnv Env(const Symbols& s);

// A data operand: register, SFR, immediate, direct address or indirect form.
bool ParseData(const Symbols& s, const std::string& text, Operand& o, std::string& err);
// A bit: NAME.n, a bit name, or a name defined with BIT.
bool ParseBit(const Symbols& s, const std::string& text, Operand& o, std::string& err);
// A jump target: a code address (an expression) or an indirect [Rw].
bool ParseTarget(const Symbols& s, const std::string& text, Operand& o, std::string& err);
// A jump condition, with or without the "cc_" prefix.
bool ParseCond(const std::string& text, Operand& o);

// The operand pattern an instruction takes.
enum class Shape {
  None, Move, MoveExt, Alu, Shift, Mul, Single, Stack, Scxt, CmpInc, Bit1, Bit2, BitJump,
  Jump, Call, ExtPage, ExtCount, BitField, Far, Pcall, Trap
};

struct MnemInfo {
  Op op;
  Shape shape;
  bool byte;  // byte operation: general registers are RLn/RHn, data is 8 bits
};

// Upper-case mnemonic -> its description; nullptr when unknown.
const MnemInfo* FindMnemonic(const std::string& upper);

// Checks the operand kinds against the forms the chip encodes, decides which
// SFR operands travel as long addresses (through DPP3) and returns the size
// in bytes of the encoded instruction, or 0 with `err` set. `row` is the
// form's row of the instruction table (-1 for a generic jmp/call).
int CheckForm(const MnemInfo& m, std::vector<Operand>& ops, std::string& err, int& row);

}  // namespace c167sim
