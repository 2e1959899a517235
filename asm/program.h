// c167asm: the assembly program as the reader leaves it.
//
// The reader turns the text that rukc writes into a list of instructions, each
// with its address and size, a label table and the data bytes of "DB" lines.
// Operands are classified here once, so that execution never parses text.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace c167sim {

// Operand kinds. The field table says what each kind keeps.
//   kind        reg            addr                       value
//   Gpr         0..15 (Rn)     -                          -
//   ByteGpr     0..15 (RL0=0, RH0=1, RL1=2, ...)           -
//   Sfr         -              16-bit SFR/ESFR address    -
//   Imm         -              -                          the number (label value after resolution)
//   Mem         -              16-bit data address        -   (goes through a DPP or a page override)
//   Ind         n of [Rn]      -                          -
//   IndDisp     n of [Rn+#d]   -                          d
//   IndPreDec   n of [-Rn]     -                          -
//   IndPostInc  n of [Rn+]     -                          -
//   Bit         -              word address (SFR/ESFR/RAM; GPR: reg >= 0)   bit number
//   Label       -              resolved code address      -
//   Cond        -              -                          condition code (enum Cond)
enum class OpKind { Gpr, ByteGpr, Sfr, Imm, Mem, Ind, IndDisp, IndPreDec, IndPostInc, Bit, Label, Cond };

// Conditions, numbered as the chip encodes them.
enum Cond { CC_UC, CC_NET, CC_Z, CC_NZ, CC_V, CC_NV, CC_N, CC_NN, CC_C, CC_NC,
            CC_SGT, CC_SLE, CC_SLT, CC_SGE, CC_UGT, CC_ULE };

struct Operand {
  OpKind kind = OpKind::Imm;
  int reg = -1;
  uint32_t addr = 0;
  int32_t value = 0;
  std::string symbol;  // a name the operand uses that is not defined (yet)
  bool viaDpp = false; // Sfr: encoded as a long (mem) address, so it goes through DPP3
  bool label = false;  // Imm: the value is a label's address, so it takes the long form
};

enum class Op {
  // data moves and arithmetic
  Mov, Movb, Movbz, Movbs, Add, Addb, Addc, Addcb, Sub, Subb, Subc, Subcb, Cmp, Cmpb,
  And, Andb, Or, Orb, Xor, Xorb, Neg, Negb, Cpl, Cplb, Shl, Shr, Rol, Ror, Ashr,
  Mul, Mulu, Div, Divu, Cmpi1, Cmpi2, Cmpd1, Cmpd2,
  // bits
  Bset, Bclr, Bmov, Jb, Jnb, Jbc, Jnbs,
  // control
  Jmp, Jmpr, Jmpa, Call, Calla, Callr, Ret, Reti, Push, Pop, Scxt,
  Nop, Idle, Pwrdn, Diswdt, Einit, Srvwdt, Extp, Extr, Extpr, Exts, Atomic,
  // encoded by the assembler; the simulator's interpreter does not run these
  Bfldl, Bfldh, Band, Bor, Bxor, Bcmp, Bmovn, Jmpi, Calli, Jmps, Calls, Pcall, Retp, Rets,
  Trap, Divl, Divlu, Prior, Extsr, Srst
};

struct Instr {
  Op op = Op::Nop;
  std::vector<Operand> ops;
  uint32_t addr = 0;
  int size = 2;
  int row = -1;          // its row of the instruction table (-1: a jmp/call not placed yet)
  int line = 0;          // line number in its file
  std::string file;      // file name, for messages
  std::string text;      // the source line, for messages and the trace
};

// A line as the listing shows it: where it placed its bytes (size 0: none).
struct SourceLine {
  std::string file;
  int line = 0;
  std::string text;
  uint32_t addr = 0;
  uint32_t size = 0;
};

struct Program {
  std::vector<Instr> code;
  std::map<uint32_t, size_t> at;            // code address -> index into code
  std::map<std::string, uint32_t> labels;   // upper-cased name -> address
  std::map<uint32_t, uint8_t> data;         // every byte of the image: code, DB, DW
  std::vector<std::string> errors;          // "file:line: message"
  std::vector<std::string> missingIncludes; // "file:line: NAME not found": included files not read
  std::vector<SourceLine> lines;            // every source line read, for the listing
  bool unreadable = false;                  // the file itself could not be read (one error)
};

// Reads assembly text (CR LF or LF lines). `file` names it in messages and is
// the base for "include" of files other than the register file.
Program ReadProgram(const std::string& text, const std::string& file);

// Reads a file; a file that cannot be read, or is not a regular file,
// gives one error and `unreadable`.
Program ReadProgramFile(const std::string& path);

}  // namespace c167sim
