#include "asm/disasm.h"

#include <cstdio>

#include "chip/instructions.h"
#include "chip/sfr.h"

namespace c167sim {
namespace {

using isa::Opd;

// Numbers as the assembler reads them: hex, a leading 0, an "h".
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0%Xh", unsigned(v));
  return buf;
}

std::string Gpr(uint32_t n, bool byte) {
  if (!byte) return "R" + std::to_string(n);
  return std::string(n & 1 ? "RH" : "RL") + std::to_string(n / 2);
}

// An SFR (ESFR inside an EXTR sequence) by its name, else by its address.
std::string Register(uint32_t addr) {
  std::string name = SfrName(addr);
  return name.empty() ? Hex(addr) : name;
}

// "reg": F0..FF are the GPRs, the rest SFRs (ESFRs after EXTR).
std::string RegText(uint32_t v, bool byte, const ExtState& ext) {
  if (v >= 0xF0) return Gpr(v - 0xF0, byte);
  return Register(isa::RegAddress(v, ext.reg));
}

// "bitoff": RAM words, SFRs (ESFRs after EXTR), GPRs.
std::string BitWordText(uint32_t v, const ExtState& ext) {
  if (v >= 0xF0) return Gpr(v - 0xF0, false);
  if (v < 0x80) return Hex(isa::BitWordAddress(v, ext.reg));
  return Register(isa::BitWordAddress(v, ext.reg));
}

// A code address in the segment of the instruction.
std::string Target(uint32_t addr, uint32_t ip) { return Hex((addr & 0xFF0000u) | (ip & 0xFFFF)); }

std::string OperandText(const isa::Row& row, const isa::OpdFields& o, uint32_t word, uint32_t addr,
                        const ExtState& ext) {
  uint32_t a = isa::Get(word, o.a), b = o.b.width ? isa::Get(word, o.b) : 0;
  switch (o.cls) {
    case Opd::Rw: case Opd::RwBoth: return Gpr(a, false);
    case Opd::Rb: return Gpr(a, true);
    case Opd::RwF: return a >= 0xF0 ? Gpr(a - 0xF0, false) : RegText(a, false, ext);
    case Opd::Reg: return RegText(a, row.byte, ext);
    case Opd::RegW: return RegText(a, false, ext);
    case Opd::Mem: return Hex(a);
    case Opd::Ind: case Opd::IndI: return "[" + Gpr(a, false) + "]";
    case Opd::Inc: case Opd::IncI: return "[" + Gpr(a, false) + "+]";
    case Opd::Dec: return "[-" + Gpr(a, false) + "]";
    case Opd::Disp: return "[" + Gpr(a, false) + "+#" + Hex(b) + "]";
    case Opd::Imm3: case Opd::Imm4: case Opd::Mask8: case Opd::Data8: case Opd::Trap:
    case Opd::Imm: case Opd::Page: case Opd::Segment:
      return "#" + Hex(row.byte && o.cls == Opd::Imm ? a & 0xFF : a);
    case Opd::Count: return "#" + std::to_string(a + 1);
    case Opd::Bit: return BitWordText(a, ext) + "." + std::to_string(b);
    case Opd::BitWord: return BitWordText(a, ext);
    case Opd::Cond: return isa::CondName(int(a));
    case Opd::Rel: return Target(addr, addr + row.size + 2 * uint32_t(int32_t(int8_t(a))));
    case Opd::Caddr: return Target(addr, a);
    case Opd::Seg: return Hex(a);
    case Opd::None: break;
  }
  return "";
}

std::string InstrText(const isa::Row& row, uint32_t word, uint32_t addr, const ExtState& ext) {
  std::string t = row.mnem;
  for (int k = 0; k < 3 && row.opd[k].cls != Opd::None; ++k)
    t += (k ? ", " : "\t") + OperandText(row, row.opd[k], word, addr, ext);
  return t;
}

// A prefix of the same kind as `ext`, covering one instruction, and its size.
std::string PrefixText(const ExtState& ext, int& size) {
  size = 4;
  if (ext.page) return ext.reg ? "extpr\t#0, #1" : "extp\t#0, #1";
  if (ext.seg) return ext.reg ? "extsr\t#0, #1" : "exts\t#0, #1";
  size = 2;
  return "extr\t#1";
}

// Whether the assembler reads `text` at `addr`, inside the prefix state
// `ext`, to `bytes`; then `ext` moves past it.
bool ReadsBack(const std::string& text, uint32_t addr, const std::vector<uint8_t>& bytes,
               ExtState& ext) {
  std::string src;
  if (ext.left > 0) {
    int size = 0;
    std::string prefix = PrefixText(ext, size);
    if (addr < uint32_t(size)) return false;
    src = "\torg\t" + Hex(addr - uint32_t(size)) + "\n\t" + prefix + "\n";
  } else {
    src = "\torg\t" + Hex(addr) + "\n";
  }
  Program p = ReadProgram(src + "\t" + text + "\n", "disasm");
  auto at = p.at.find(addr);
  if (!p.errors.empty() || at == p.at.end() || p.code[at->second].size != int(bytes.size()))
    return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = p.data.find(addr + uint32_t(i));
    if (b == p.data.end() || b->second != bytes[i]) return false;
  }
  StepExt(ext, p.code[at->second]);
  return true;
}

// Bytes as DW words (DB for an odd one).
std::string DataText(const std::vector<uint8_t>& bytes) {
  if (bytes.size() == 1) return "DB\t" + Hex(bytes[0]);
  std::string t = "DW\t";
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    t += (i ? ", " : "") + Hex(uint32_t(bytes[i] | bytes[i + 1] << 8));
  return t;
}

}  // namespace

DisasmLine DisassembleAt(const std::map<uint32_t, uint8_t>& image, uint32_t addr, ExtState& ext) {
  DisasmLine l;
  l.addr = addr;
  uint32_t word = 0;
  int present = 0;
  while (present < 4) {
    auto b = image.find(addr + uint32_t(present));
    if (b == image.end()) break;
    word |= uint32_t(b->second) << (8 * present);
    ++present;
  }
  // An instruction sits at an even address; a lone byte is data.
  int size = (addr & 1) || present < 2 ? 1 : 2;
  if (size == 2) {
    bool protectedFault = false;
    int r = isa::Match(word, protectedFault);
    if (r >= 0 && isa::kRows[r].size <= present) {
      const isa::Row& row = isa::kRows[r];
      size = row.size;
      for (int i = 0; i < size; ++i) l.bytes.push_back(uint8_t(word >> (8 * i)));
      std::string text = InstrText(row, word, addr, ext);
      if (ReadsBack(text, addr, l.bytes, ext)) {
        l.text = text;
        return l;
      }
      l.decoded = text;
      l.bytes.clear();
    }
  }
  for (int i = 0; i < size; ++i) l.bytes.push_back(uint8_t(word >> (8 * i)));
  l.data = true;
  l.text = DataText(l.bytes);
  return l;
}

std::string Disassemble(const std::map<uint32_t, uint8_t>& image) {
  std::string out;
  ExtState ext;  // the assembler carries a prefix across org lines too
  auto it = image.begin();
  uint32_t next = 0;
  bool first = true;
  while (it != image.end()) {
    uint32_t addr = it->first;
    if (first || addr != next) out += "\torg\t" + Hex(addr) + "\n";
    first = false;
    DisasmLine l = DisassembleAt(image, addr, ext);
    char where[16];
    std::snprintf(where, sizeof where, "%06Xh ", unsigned(addr));
    out += "\t" + l.text + "\t; " + where;
    for (uint8_t b : l.bytes) {
      std::snprintf(where, sizeof where, " %02X", unsigned(b));
      out += where;
    }
    if (!l.decoded.empty()) {
      std::string d = l.decoded;
      for (char& c : d)
        if (c == '\t') c = ' ';
      out += "  " + d;
    }
    out += "\n";
    next = addr + uint32_t(l.bytes.size());
    it = image.lower_bound(next);
  }
  return out;
}

}  // namespace c167sim
