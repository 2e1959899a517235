// The decoder: the first byte selects the instruction (a table lookup for
// the regular rows, a switch for the rest), the other bytes give fields.
#include "sim/cpu/decode.h"

namespace c167sim {
namespace {

// Fetched from internal RAM, an instruction costs 4 (2-byte) or 6 (4-byte)
// extra states; code anywhere else counts as on-chip ROM.
bool InInternalRam(uint32_t a) { return a >= 0xF600 && a <= 0xFDFF; }

uint8_t Hi(uint8_t v) { return v >> 4; }
uint8_t Lo(uint8_t v) { return v & 15; }

// Columns 0..9 of rows 0..7 (except the CMP holes): arithmetic and logic.
bool Alu(uint8_t op, uint8_t b1, uint16_t w, Decoded& d) {
  uint8_t row = Hi(op), col = Lo(op);
  if (row > 7 || col > 9) return false;
  if (row == 4 && (col == 4 || col == 5)) {
    d.kind = K_Undef;  // no "mem, reg" form of cmp
    return true;
  }
  bool byte = col & 1;
  d.sub = row;
  d.w = w;
  switch (col & ~1) {
    case 0: d.kind = K_AluRR; d.n = Hi(b1); d.m = Lo(b1); break;
    case 2: d.kind = K_AluRegMem; d.n = b1; d.size = 4; break;
    case 4: d.kind = K_AluMemReg; d.n = b1; d.size = 4; break;
    case 6: d.kind = K_AluRegImm; d.n = b1; d.size = 4; break;
    case 8:
      d.n = Hi(b1);
      if (!(b1 & 8)) {
        d.kind = K_AluRI3;
        d.m = b1 & 7;
      } else {
        d.kind = (b1 & 4) ? K_AluRInc : K_AluRInd;
        d.m = b1 & 3;
      }
      break;
  }
  if (byte) ++d.kind;  // every byte kind follows its word kind
  return true;
}

// Moves of the form "op nm" whose word and byte kinds differ by one.
bool Move(uint8_t op, uint8_t b1, uint16_t w, Decoded& d) {
  struct Form { uint8_t word, byte; Kind kind; bool four; bool imm4; };
  static const Form kForms[] = {
      {0xF0, 0xF1, K_MovRR, false, false},       {0xE0, 0xE1, K_MovRI4, false, true},
      {0xE6, 0xE7, K_MovRegImm, true, false},    {0xA8, 0xA9, K_MovRInd, false, false},
      {0x98, 0x99, K_MovRInc, false, false},     {0xB8, 0xB9, K_MovIndR, false, false},
      {0x88, 0x89, K_MovDecR, false, false},     {0xC8, 0xC9, K_MovIndInd, false, false},
      {0xD8, 0xD9, K_MovIncInd, false, false},   {0xE8, 0xE9, K_MovIndIndInc, false, false},
      {0xD4, 0xF4, K_MovRDisp, true, false},     {0xC4, 0xE4, K_MovDispR, true, false},
      {0x84, 0xA4, K_MovIndMem, true, false},    {0x94, 0xB4, K_MovMemInd, true, false},
      {0xF2, 0xF3, K_MovRegMem, true, false},    {0xF6, 0xF7, K_MovMemReg, true, false}};
  for (const Form& f : kForms) {
    if (op != f.word && op != f.byte) continue;
    d.kind = uint8_t(f.kind + (op == f.byte ? 1 : 0));
    d.w = w;
    d.size = f.four ? 4 : 2;
    if (f.kind == K_MovRegImm || f.kind == K_MovRegMem || f.kind == K_MovMemReg) {
      d.n = b1;
    } else if (f.imm4) {
      d.n = Lo(b1);  // the register is in the low nibble, the value in the high one
      d.m = Hi(b1);
    } else {
      d.n = Hi(b1);
      d.m = Lo(b1);
    }
    if (f.kind == K_MovIndMem || f.kind == K_MovMemInd) d.n = Lo(b1);
    if (f.kind == K_MovRDisp || f.kind == K_MovDispR) d.states = 4;
    return true;
  }
  return false;
}

// The protected instructions: opcode, its complement, opcode, opcode.
void Protected(const uint8_t* b, Kind kind, Decoded& d) {
  d.size = 4;
  bool ok = b[1] == uint8_t(~b[0]) && b[2] == b[0] && b[3] == b[0];
  d.kind = ok ? kind : K_Prot;
}

uint16_t Relative(uint32_t addr, int size, uint8_t rr) {
  return uint16_t(addr + uint32_t(size) + 2 * int32_t(int8_t(rr)));
}

void DecodeRest(const uint8_t* b, uint32_t addr, Decoded& d) {
  uint8_t op = b[0], b1 = b[1];
  uint16_t w = uint16_t(b[2] | (b[3] << 8));
  uint8_t row = Hi(op), col = Lo(op);
  d.kind = K_Undef;
  if (col == 0xD) {  // jmpr cc
    d.kind = K_Jmpr;
    d.sub = row;
    d.w = Relative(addr, 2, b1);
    return;
  }
  if (col == 0xE || col == 0xF) {  // bclr / bset, bit in the opcode's high nibble
    d.kind = col == 0xE ? K_Bclr : K_Bset;
    d.sub = row;
    d.n = b1;
    return;
  }
  auto four = [&](Kind k) {
    d.kind = k;
    d.size = 4;
    d.n = b1;
    d.w = w;
  };
  switch (op) {
    case 0xC0: case 0xD0:
      d.kind = K_MovbxRR; d.sub = op == 0xD0; d.m = Hi(b1); d.n = Lo(b1); return;
    case 0xC2: case 0xD2: four(K_MovbxRegMem); d.sub = op == 0xD2; return;
    case 0xC5: case 0xD5: four(K_MovbxMemReg); d.sub = op == 0xD5; return;
    case 0x91: case 0x81: d.kind = K_Unary; d.sub = op == 0x81; d.n = Hi(b1); return;
    case 0xB1: case 0xA1: d.kind = K_UnaryB; d.sub = op == 0xA1; d.n = Hi(b1); return;
    case 0x0B: case 0x1B:
      d.kind = K_Mul; d.sub = op == 0x0B; d.n = Hi(b1); d.m = Lo(b1); d.states = 10; return;
    case 0x4B: case 0x5B: case 0x6B: case 0x7B:
      d.kind = K_Div; d.sub = uint8_t(row - 4); d.n = Lo(b1); d.states = 20; return;
    case 0x0C: case 0x2C: case 0x4C: case 0x6C: case 0xAC:
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xBC: {
      static const uint8_t kShift[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4};
      d.kind = (row & 1) ? K_ShiftI : K_ShiftR;
      d.sub = kShift[row];
      if (d.kind == K_ShiftI) {
        d.n = Lo(b1);
        d.m = Hi(b1);
      } else {
        d.n = Hi(b1);
        d.m = Lo(b1);
      }
      return;
    }
    case 0x2B: d.kind = K_Prior; d.n = Hi(b1); d.m = Lo(b1); return;
    case 0x80: case 0x90: case 0xA0: case 0xB0:
    case 0x86: case 0x96: case 0xA6: case 0xB6:
    case 0x82: case 0x92: case 0xA2: case 0xB2: {
      static const int8_t kDelta[] = {1, 2, -1, -2};
      int8_t delta = kDelta[row - 8];
      if (col == 0) {
        d.kind = K_CmpIdI4;
        d.n = Lo(b1);
        d.m = Hi(b1);
      } else {
        four(col == 6 ? K_CmpIdImm : K_CmpIdMem);
      }
      d.sub = uint8_t(delta);
      return;
    }
    case 0x4A: case 0x3A: case 0x6A: case 0x5A: case 0x7A: case 0x2A: {
      static const uint8_t kPair[] = {0, 0, 5, 1, 0, 3, 2, 4};  // row -> bmov .. bcmp
      d.kind = K_BitPair;
      d.sub = kPair[row];
      d.size = 4;
      d.n = b1;
      d.m = b[2];
      d.w = b[3];
      return;
    }
    case 0x0A: case 0x1A:
      d.kind = K_Bfld;
      d.size = 4;
      d.sub = row;
      d.n = b1;
      d.m = row ? b[3] : b[2];  // bfldh: data before mask
      d.w = row ? b[2] : b[3];
      return;
    case 0x8A: case 0x9A: case 0xAA: case 0xBA:
      d.kind = K_JBit;
      d.size = 4;
      d.sub = uint8_t(row - 8);
      d.n = b1;
      d.m = Hi(b[3]);
      d.w = Relative(addr, 4, b[2]);
      return;
    case 0xEA: four(K_Jmpa); d.sub = Hi(b1); return;
    case 0x9C: d.kind = K_Jmpi; d.sub = Hi(b1); d.n = Lo(b1); return;
    case 0xFA: four(K_Jmps); d.states = 4; return;
    case 0xCA: four(K_Calla); d.sub = Hi(b1); return;
    case 0xBB: d.kind = K_Callr; d.w = Relative(addr, 2, b1); d.states = 4; return;
    case 0xAB: d.kind = K_Calli; d.sub = Hi(b1); d.n = Lo(b1); return;
    case 0xDA: four(K_Calls); d.states = 4; return;
    case 0xE2: four(K_Pcall); d.states = 4; return;
    case 0xCB: d.kind = K_Ret; d.states = 4; return;
    case 0xFB: d.kind = K_Reti; d.states = 4; return;
    case 0xDB: d.kind = K_Rets; d.states = 4; return;
    case 0xEB: d.kind = K_Retp; d.n = b1; d.states = 4; return;
    case 0x9B: d.kind = K_Trap; d.n = b1 >> 1; d.states = 4; return;
    case 0xEC: d.kind = K_Push; d.n = b1; return;
    case 0xFC: d.kind = K_Pop; d.n = b1; return;
    case 0xC6: four(K_ScxtImm); return;
    case 0xD6: four(K_ScxtMem); return;
    case 0xCC: d.kind = K_Nop; return;
    case 0x87: Protected(b, K_Idle, d); return;
    case 0x97: Protected(b, K_Pwrdn, d); return;
    case 0xB7: Protected(b, K_Srst, d); return;
    case 0xA7: Protected(b, K_Srvwdt, d); return;
    case 0xA5: Protected(b, K_Diswdt, d); return;
    case 0xB5: Protected(b, K_Einit, d); return;
    case 0xD1:
      // Bits 7-6: 00 atomic, 10 extr; 01 and 11 are not defined.
      if ((b1 & 0x40) || Lo(b1)) return;
      d.kind = K_Atomic;
      d.sub = (b1 & 0x80) ? 1 : 0;
      d.n = uint8_t(((b1 >> 4) & 3) + 1);
      return;
    case 0xDC: case 0xD7:
      d.kind = op == 0xDC ? K_ExtR : K_ExtI;
      d.sub = uint8_t(2 + (b1 >> 6));  // exts, extp, extsr, extpr
      d.n = uint8_t(((b1 >> 4) & 3) + 1);
      d.m = Lo(b1);
      if (op == 0xD7) {
        d.size = 4;
        d.w = w;
      }
      return;
    default: return;
  }
}

// reg,#data / reg,mem / mem,reg with a GPR in the reg field.
void GprForm(Decoded& d) {
  static const uint8_t kFrom[] = {K_AluRegImm, K_AluRegMem, K_AluMemReg,
                                  K_MovRegImm, K_MovRegMem, K_MovMemReg};
  static const uint8_t kTo[] = {K_AluGprImm, K_AluGprMem, K_AluMemGpr,
                                K_MovGprImm, K_MovGprMem, K_MovMemGpr};
  if (d.n < 0xF0) return;
  for (int i = 0; i < 6; ++i) {
    bool byte = d.kind == kFrom[i] + 1;
    if (d.kind != kFrom[i] && !byte) continue;
    d.kind = uint8_t(kTo[i] + (byte ? 1 : 0));
    d.n &= 15;
    return;
  }
}

}  // namespace

Decoded Decode(const uint8_t* b, uint32_t addr) {
  Decoded d;
  uint16_t w = uint16_t(b[2] | (b[3] << 8));
  if (!Alu(b[0], b[1], w, d) && !Move(b[0], b[1], w, d)) DecodeRest(b, addr, d);
  GprForm(d);
  if (d.kind == K_Undef || d.kind == K_Prot) d.size = d.kind == K_Prot ? 4 : 2;
  if (InInternalRam(addr)) d.states = uint8_t(d.states + (d.size == 4 ? 6 : 4));
  return d;
}

const char* KindName(const Decoded& d) {
  static const char* const kAlu[] = {"add", "addc", "sub", "subc", "cmp", "xor", "and", "or"};
  static const char* const kAluB[] = {"addb", "addcb", "subb", "subcb", "cmpb", "xorb", "andb", "orb"};
  switch (d.kind) {
    case K_None: case K_Stale: case K_Covered: return "?";
    case K_Undef: return "(undefined)";
    case K_Prot: return "(bad protected)";
    case K_MovbxRR: case K_MovbxRegMem: case K_MovbxMemReg: return d.sub ? "movbs" : "movbz";
    case K_Unary: return d.sub ? "neg" : "cpl";
    case K_UnaryB: return d.sub ? "negb" : "cplb";
    case K_Mul: return d.sub ? "mul" : "mulu";
    case K_Div: { static const char* const k[] = {"div", "divu", "divl", "divlu"}; return k[d.sub & 3]; }
    case K_ShiftR: case K_ShiftI: {
      static const char* const k[] = {"rol", "ror", "shl", "shr", "ashr"};
      return k[d.sub % 5];
    }
    case K_Prior: return "prior";
    case K_CmpIdI4: case K_CmpIdImm: case K_CmpIdMem:
      switch (int8_t(d.sub)) { case 1: return "cmpi1"; case 2: return "cmpi2"; case -1: return "cmpd1"; default: return "cmpd2"; }
    case K_Bclr: return "bclr";
    case K_Bset: return "bset";
    case K_BitPair: { static const char* const k[] = {"bmov", "bmovn", "band", "bor", "bxor", "bcmp"}; return k[d.sub % 6]; }
    case K_Bfld: return d.sub ? "bfldh" : "bfldl";
    case K_JBit: { static const char* const k[] = {"jb", "jnb", "jbc", "jnbs"}; return k[d.sub & 3]; }
    case K_Jmpa: return "jmpa";
    case K_Jmpr: return "jmpr";
    case K_Jmpi: return "jmpi";
    case K_Jmps: return "jmps";
    case K_Calla: return "calla";
    case K_Callr: return "callr";
    case K_Calli: return "calli";
    case K_Calls: return "calls";
    case K_Pcall: return "pcall";
    case K_Ret: return "ret";
    case K_Reti: return "reti";
    case K_Rets: return "rets";
    case K_Retp: return "retp";
    case K_Trap: return "trap";
    case K_Push: return "push";
    case K_Pop: return "pop";
    case K_ScxtImm: case K_ScxtMem: return "scxt";
    case K_Nop: return "nop";
    case K_Idle: return "idle";
    case K_Pwrdn: return "pwrdn";
    case K_Srst: return "srst";
    case K_Srvwdt: return "srvwdt";
    case K_Diswdt: return "diswdt";
    case K_Einit: return "einit";
    case K_Atomic: return d.sub ? "extr" : "atomic";
    case K_ExtR: case K_ExtI: { static const char* const k[] = {"exts", "extp", "extsr", "extpr"}; return k[(d.sub - 2) & 3]; }
    default: break;
  }
  if (d.kind >= K_AluRR && d.kind <= K_AluMemGprB) return ((d.kind - K_AluRR) & 1) ? kAluB[d.sub & 7] : kAlu[d.sub & 7];
  if (d.kind >= K_MovRR && d.kind <= K_MovMemGprB) return ((d.kind - K_MovRR) & 1) ? "movb" : "mov";
  return "?";
}

}  // namespace c167sim
