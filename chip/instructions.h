// The C167's instruction set as data: one row per instruction form.
//
// The rows themselves are in instructions.def, an X-macro list; each tool
// expands the columns it needs (this unit the chip's own facts, the
// simulator's decoder the handler of each row, the assembler the operation
// a mnemonic stands for). Everything about an encoding is in its row: the
// fixed bits, where each operand sits, the size, the states, the flags.
//
// An instruction is read as one little-endian word of up to 32 bits: byte 1
// (the opcode) is bits 0-7, byte 2 bits 8-15, bytes 3 and 4 bits 16-31.
#pragma once
#include <cstdint>
#include <string>

namespace c167sim::isa {

// What an operand is, as the chip encodes it.
//   class    field holds                         written as
//   Rw       4-bit word register                 R0..R15
//   Rb       4-bit byte register                 RL0, RH0 .. RH7
//   RwBoth   word register in two nibbles        Rn (div: both nibbles)
//   RwF      word register as short address Fn   Rn (cmpi/cmpd long forms)
//   Reg      8-bit short register address        SFR name or Rn / RLn
//   RegW     the same, a word in a byte row      SFR name or Rn (movbz, movbs)
//   Mem      16-bit address                      number
//   Ind, Inc, Dec     pointer register           [Rn] [Rn+] [-Rn]
//   IndI, IncI        pointer R0..R3 (2 bits)    [Rn] [Rn+]
//   Disp     register (a) and 16-bit offset (b)  [Rn+#d]
//   Imm3, Imm4, Imm   immediate (Imm: 16 bits, 8 in byte rows)   #n
//   Bit      bitoff (a) and bit number (b)       word.bit
//   BitWord  bitoff                              word
//   Mask8, Data8      8-bit immediate            #n
//   Cond     condition nibble                    cc_XX
//   Rel      signed word displacement            code address
//   Caddr    16-bit code address in the segment  code address
//   Seg      8-bit segment                       number
//   Trap     7-bit trap number                   #n
//   Page, Segment     10-bit page, 8-bit segment #n
//   Count    sequence length minus one           #1..#4
enum class Opd : uint8_t {
  None, Rw, Rb, RwBoth, RwF, Reg, RegW, Mem, Ind, Inc, Dec, IndI, IncI, Disp, Imm3, Imm4, Imm,
  Bit, BitWord, Mask8, Data8, Cond, Rel, Caddr, Seg, Trap, Page, Segment, Count
};

// Where the simulator's decoded record keeps a field (the record's n, m, w
// and sub; WHi and WLo are nibbles 1 and 0 of w).
enum Slot : uint8_t { S_None, S_N, S_M, S_W, S_Sub, S_WHi, S_WLo };

// A bit field of the instruction word.
struct Field {
  uint8_t shift = 0, width = 0;
  Slot slot = S_None;
};

// One operand: its class and its field(s); `b` is the second field of Disp
// and Bit, or the second copy of RwBoth.
struct OpdFields {
  Opd cls = Opd::None;
  Field a, b;
};

enum Use : uint8_t { U_None = 0, U_R = 1, U_W = 2, U_RW = 3 };

struct Row {
  const char* mnem;   // lower case, as the assembler reads and the disassembler writes
  bool byte;          // byte operation: data registers are RLn/RHn, data is 8 bits
  uint8_t size;       // bytes
  uint8_t states;     // minimum time in states from on-chip ROM, as the simulator counts
  uint8_t sub;        // the operation within the simulator's handler
  uint8_t flagsRead;  // PSW flags read (F_C ...); a condition operand reads more
  uint8_t flagsWritten;
  uint8_t firstUse;   // U_R | U_W: what the instruction does with its first operand
  uint32_t bits;      // the fixed bits of the encoding
  uint32_t mask;      // the bits a decoder compares with `bits`
  OpdFields opd[3];
};

// The number of rows, counted from the list itself.
constexpr int kRowCount = 0
#define I(...) +1
#include "chip/instructions.def"
#undef I
    ;
extern const Row kRows[kRowCount];

// The rows whose opcode byte is `b0`, in table order: first..first+count of
// RowsAt(b0). Built once on the first call.
struct Candidates {
  const uint16_t* rows;
  int count;
};
Candidates RowsAt(uint8_t b0);

// The row of the instruction whose word is `word`, or -1 (undefined).
// `protectedFault` is set when the opcode is that of a protected
// instruction whose other bytes are wrong.
int Match(uint32_t word, bool& protectedFault);

// A field's raw value, and the word with a field set.
inline uint32_t Get(uint32_t word, const Field& f) { return (word >> f.shift) & ((1u << f.width) - 1); }
inline uint32_t Put(uint32_t word, const Field& f, uint32_t v) {
  uint32_t mask = ((1u << f.width) - 1) << f.shift;
  return (word & ~mask) | ((v << f.shift) & mask);
}

// The address fields. "reg" (RR): 00..EFh an SFR at 0FE00h + 2*RR, or
// inside an EXTR sequence (`esfr`) an ESFR at 0F000h + 2*RR; F0..FFh the
// GPRs. "bitoff" (QQ): 00..7Fh a RAM word at 0FD00h + 2*QQ, 80..EFh an SFR at
// 0FF00h + 2*(QQ - 80h) (an ESFR at 0F100h + ... inside EXTR), F0..FFh the
// GPRs.
inline uint32_t RegAddress(uint32_t rr, bool esfr) {  // rr below F0h
  return (esfr ? 0xF000u : 0xFE00u) + 2 * rr;
}
inline uint32_t BitWordAddress(uint32_t qq, bool esfr) {  // qq below F0h
  return qq < 0x80 ? 0xFD00 + 2 * qq : (esfr ? 0xF100u : 0xFF00u) + 2 * (qq - 0x80);
}
// The field that reaches an address, or -1 when none does.
int ShortReg(uint32_t addr, bool esfr);
int BitOffOf(uint32_t addr, bool esfr);

// The condition codes: the name the assembler reads first (index = the
// nibble the chip encodes).
const char* CondName(int nibble);
// The flags a condition code reads.
uint8_t CondFlags(int nibble);

// What the optimiser may ask about a mnemonic (lower case). Every form of
// the mnemonic is taken together: flags written by any form, read by any;
// the first operand read (written) when any form reads (writes) it, a word
// when any form's is. The forms of one mnemonic agree on `byte`.
struct MnemonicFacts {
  bool known = false;
  bool byte = false;
  uint8_t flagsRead = 0, flagsWritten = 0;
  bool writesFirst = false;  // the first operand is written
  bool readsFirst = false;   // the first operand is read
  bool wordFirst = false;    // the first operand is a word: a word form, or a
                             // byte form whose result is a word (movbz, movbs)
};
MnemonicFacts FactsOf(const std::string& mnemonic);

}  // namespace c167sim::isa
