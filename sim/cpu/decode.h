// c167sim: machine words -> decoded instruction records.
//
// Decoding only extracts fields: register nibbles, the "reg", "bitoff" and
// "mem" fields, immediates, conditions. What they address (through CP, the
// DPPs or a prefix) is worked out when the instruction runs.
#pragma once
#include <cstdint>

namespace c167sim {

// Kinds of decoded instructions. "B" kinds are the byte forms. The field
// use of each kind is noted; `sub` is the operation within a group.
enum Kind : uint8_t {
  K_None,    // nothing was ever loaded or written here: no code
  K_Stale,   // bytes that may be code, not decoded yet
  K_Clean,   // as K_Stale, not written since the debugger's last snapshot:
             // the next write is noted in Machine::written
  K_Covered, // may be code, and is the second word of a decoded 4-byte
             // instruction (a write there must drop that decoding)
  K_Undef,   // undefined opcode
  K_Prot,    // protected instruction with a bad format
  // Two-operand arithmetic and logic; sub = 0 add, 1 addc, 2 sub, 3 subc,
  // 4 cmp, 5 xor, 6 and, 7 or.
  K_AluRR, K_AluRRB,          // n, m registers
  K_AluRI3, K_AluRI3B,        // n register, m #data3
  K_AluRInd, K_AluRIndB,      // n register, m pointer R0..R3
  K_AluRInc, K_AluRIncB,      // n register, m pointer, post-increment
  K_AluRegImm, K_AluRegImmB,  // n reg field, w immediate
  K_AluRegMem, K_AluRegMemB,  // n reg field, w mem
  K_AluMemReg, K_AluMemRegB,  // n reg field, w mem
  // The same three with a GPR as the reg field (F0..FF), n = its number:
  // the common case, without the SFR checks.
  K_AluGprImm, K_AluGprImmB, K_AluGprMem, K_AluGprMemB, K_AluMemGpr, K_AluMemGprB,
  // Moves: n = data register (or destination pointer), m = pointer/source.
  K_MovRR, K_MovRRB, K_MovRI4, K_MovRI4B, K_MovRegImm, K_MovRegImmB,
  K_MovRInd, K_MovRIndB, K_MovRInc, K_MovRIncB, K_MovIndR, K_MovIndRB,
  K_MovDecR, K_MovDecRB, K_MovIndInd, K_MovIndIndB, K_MovIncInd, K_MovIncIndB,
  K_MovIndIndInc, K_MovIndIndIncB, K_MovRDisp, K_MovRDispB, K_MovDispR, K_MovDispRB,
  K_MovIndMem, K_MovIndMemB, K_MovMemInd, K_MovMemIndB, K_MovRegMem, K_MovRegMemB,
  K_MovMemReg, K_MovMemRegB,
  K_MovGprImm, K_MovGprImmB, K_MovGprMem, K_MovGprMemB, K_MovMemGpr, K_MovMemGprB,
  // movbz (sub 0) / movbs (sub 1)
  K_MovbxRR,      // n word register, m byte register
  K_MovbxRegMem,  // n reg (word destination), w mem (byte source)
  K_MovbxMemReg,  // n reg (byte source), w mem (word destination)
  // Single operand: sub 0 cpl, 1 neg; n register.
  K_Unary, K_UnaryB,
  K_Mul,          // sub 1 signed; n, m
  K_Div,          // sub 0 div, 1 divu, 2 divl, 3 divlu; n
  K_ShiftR,       // sub 0 rol, 1 ror, 2 shl, 3 shr, 4 ashr; n, m count register
  K_ShiftI,       // n register, m count
  K_Prior,        // n, m
  K_CmpIdI4,      // sub: delta (int8 as uint8); n register, m #data4
  K_CmpIdImm,     // n reg field, w immediate
  K_CmpIdMem,     // n reg field, w mem
  // Bits: n = bitoff QQ, sub = bit q.
  K_Bclr, K_Bset,
  K_BitPair,      // sub 0 bmov, 1 bmovn, 2 band, 3 bor, 4 bxor, 5 bcmp; n source QQ,
                  // m destination ZZ, w = byte 4 (source bit high nibble, destination low)
  K_Bfld,         // n QQ, m mask, w data (high or low byte chosen by sub: 0 low, 1 high)
  K_JBit,         // sub 0 jb, 1 jnb, 2 jbc, 3 jnbs; n QQ, m bit, w target IP
  // Jumps and calls: sub = condition.
  K_Jmpa, K_Jmpr,         // w target IP
  K_Jmpi,                 // n register
  K_Jmps,                 // n segment, w target IP
  K_Calla, K_Callr,       // w target IP (callr: sub 0)
  K_Calli,                // n register
  K_Calls,                // n segment, w IP
  K_Pcall,                // n reg field, w IP
  K_Ret, K_Reti, K_Rets,
  K_Retp,                 // n reg field
  K_Trap,                 // n trap number
  K_Push, K_Pop,          // n reg field
  K_ScxtImm, K_ScxtMem,   // n reg field, w
  K_Nop,
  // Protected instructions.
  K_Idle, K_Pwrdn, K_Srst, K_Srvwdt, K_Diswdt, K_Einit,
  // Prefixes: sub 0 atomic, 1 extr, 2 exts, 3 extp, 4 extsr, 5 extpr;
  // n = count; m = register (K_ExtR) ; w = page or segment (K_ExtI).
  K_Atomic, K_ExtR, K_ExtI,
  K_Count
};

// One decoded instruction: 8 bytes, one per even address in the cache.
struct Decoded {
  uint8_t kind = K_None;
  uint8_t size = 2;     // bytes
  uint8_t states = 2;   // minimum time in states (the fetch's cost: timing.h)
  uint8_t sub = 0;
  uint8_t n = 0, m = 0;
  uint16_t w = 0;
};

// Decodes the instruction whose bytes start at `b` (4 bytes readable) and
// that sits at physical address `addr` (relative targets).
Decoded Decode(const uint8_t* b, uint32_t addr);

// The instruction's text for traces of code without source lines.
const char* KindName(const Decoded& d);

}  // namespace c167sim
