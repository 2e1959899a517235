// The map of a program that rukc wrote.
//
// The image is cut into pieces where rukc's output marks them: RESET (the
// start-up code), a routine's label (a label whose name a later ret or reti
// repeats as its comment, "ret ; Name"), mainstart (the module body with
// the endless loop after it), the first StringN label (the string pool) and
// the "; Vektoren:" comment (the vector table). Routines before mainstart
// are the module's procedures, those after it the runtime routines. Every
// byte of the image belongs to the piece whose line placed it, so the sizes
// add up to the image.
//
// The RAM: the .asm names no variables. Each address that a "mem" operand
// reaches below the top of the software stack (the start-up's
// "mov R0, #top ; FSP" line) and outside the SFR areas is a variable of the
// width of its widest access; the bytes between two of them, which no
// instruction names (elements and fields reached through computed
// addresses), are data. The software stack lies from the end of the variables to its
// top, the system stack from STKOV to STKUN, the register banks from the
// start-up's CP on, 32 bytes each: a routine that switches banks before it
// calls ("add CP, #32") puts its callees one bank further, so the deepest
// call chain gives the number of banks, unless a routine can call itself.
#include "asm/map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "chip/sfr.h"

namespace c167sim {
namespace {

enum class Kind { Other, Startup, Procedure, Interrupt, Main, Strings, Runtime, Vectors };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Startup: return "startup";
    case Kind::Procedure: return "procedure";
    case Kind::Interrupt: return "interrupt";
    case Kind::Main: return "main";
    case Kind::Strings: return "strings";
    case Kind::Runtime: return "runtime";
    case Kind::Vectors: return "vectors";
    default: return "other";
  }
}

struct Piece {
  Kind kind = Kind::Other;
  std::string name = "-";
  uint32_t first = UINT32_MAX;  // lowest address of its bytes
  uint32_t bytes = 0;
  std::vector<uint32_t> calls;  // targets of its calls
  bool switchesBank = false;    // it has "add CP, #32"
};

// The parts of a source line the map looks at.
struct Parsed {
  std::string label, mnemonic, comment;
};

bool IdStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

Parsed Parse(const std::string& text) {
  Parsed p;
  size_t i = 0;
  if (!text.empty() && IdStart(text[0])) {
    while (i < text.size() && IdChar(text[i])) ++i;
    if (i < text.size() && text[i] == ':') p.label = text.substr(0, i++);
    else i = 0;
  }
  char quote = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (quote) {
      if (text[k] == quote) quote = 0;
    } else if (text[k] == '"' || text[k] == '\'') {
      quote = text[k];
    } else if (text[k] == ';') {
      p.comment = Trim(text.substr(k + 1));
      break;
    }
  }
  size_t m = text.find_first_not_of(" \t", i);
  while (m != std::string::npos && m < text.size() && IdChar(text[m])) {
    p.mnemonic += char(std::tolower(static_cast<unsigned char>(text[m])));
    ++m;
  }
  return p;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !IdStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), IdChar);
}

bool IsStringLabel(const std::string& s) {
  return s.size() > 6 && s.compare(0, 6, "String") == 0 &&
         std::all_of(s.begin() + 6, s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool IsByteMnemonic(const std::string& m) {
  static const std::set<std::string> kByte = {"movb", "movbz", "movbs", "addb", "addcb", "subb",
                                              "subcb", "cmpb", "andb", "orb", "xorb", "negb", "cplb"};
  return kByte.count(m) > 0;
}

bool InSfrAreas(uint32_t a) { return (a >= 0xF000 && a < 0xF200) || a >= 0xFE00; }

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*Xh", digits, unsigned(v));
  return buf;
}

// The instruction that `l` placed, if it placed one.
const Instr* InstrOf(const Program& p, const SourceLine& l) {
  if (l.size == 0) return nullptr;
  auto it = p.at.find(l.addr);
  if (it == p.at.end()) return nullptr;
  const Instr& in = p.code[it->second];
  return in.line == l.line && in.file == l.file ? &in : nullptr;
}

// Routine names: a ret or reti whose comment is a name; true for reti.
std::map<std::string, bool> Routines(const Program& p) {
  std::map<std::string, bool> names;
  for (const SourceLine& l : p.lines) {
    Parsed x = Parse(l.text);
    if ((x.mnemonic == "ret" || x.mnemonic == "reti") && IsIdentifier(x.comment))
      names[x.comment] = names[x.comment] || x.mnemonic == "reti";
  }
  return names;
}

// The pieces of the image in the order of the source.
std::vector<Piece> Pieces(const Program& p) {
  std::map<std::string, bool> routines = Routines(p);
  std::vector<Piece> pieces;
  std::set<uint32_t> placed;
  bool afterMain = false;
  auto open = [&](Kind k, const std::string& name) {
    Piece pc;
    pc.kind = k;
    pc.name = name;
    pieces.push_back(pc);
  };
  for (const SourceLine& l : p.lines) {
    Parsed x = Parse(l.text);
    if (x.label.empty() && x.mnemonic.empty() && x.comment.rfind("Vektoren", 0) == 0)
      open(Kind::Vectors, "-");
    if (x.label == "RESET") {
      open(Kind::Startup, x.label);
    } else if (x.label == "mainstart") {
      open(Kind::Main, x.label);
      afterMain = true;
    } else if (routines.count(x.label)) {
      open(afterMain ? Kind::Runtime : routines[x.label] ? Kind::Interrupt : Kind::Procedure, x.label);
    } else if (IsStringLabel(x.label) && (pieces.empty() || pieces.back().kind != Kind::Strings)) {
      open(Kind::Strings, "-");
    }
    if (l.size == 0) continue;
    if (pieces.empty()) open(Kind::Other, "-");
    Piece& piece = pieces.back();
    for (uint32_t a = l.addr; a < l.addr + l.size; ++a) {
      if (!p.data.count(a) || !placed.insert(a).second) continue;
      ++piece.bytes;
      piece.first = std::min(piece.first, a);
    }
    if (const Instr* in = InstrOf(p, l)) {
      if (x.mnemonic.rfind("call", 0) == 0 || x.mnemonic == "pcall")
        for (const Operand& o : in->ops)
          if (o.kind == OpKind::Label) piece.calls.push_back(o.addr);
      if (x.mnemonic == "add" && in->ops.size() == 2 && in->ops[0].kind == OpKind::Sfr &&
          in->ops[0].addr == A_CP)
        piece.switchesBank = true;
    }
  }
  // Bytes no line placed (none in what the reader leaves): a piece of their own.
  Piece rest;
  rest.name = "(no-line)";
  for (const auto& [a, b] : p.data)
    if (!placed.count(a)) {
      ++rest.bytes;
      rest.first = std::min(rest.first, a);
    }
  if (rest.bytes) pieces.push_back(rest);
  return pieces;
}

// The value that the first "mov <sfr>, #value" gives the register at sfr.
std::optional<uint32_t> FirstMove(const Program& p, uint32_t sfr) {
  for (const Instr& in : p.code)
    if (Parse(in.text).mnemonic == "mov" && in.ops.size() == 2 && in.ops[0].kind == OpKind::Sfr &&
        in.ops[0].addr == sfr && in.ops[1].kind == OpKind::Imm)
      return uint32_t(in.ops[1].value) & 0xFFFF;
  return std::nullopt;
}

// Banks below piece i on its deepest call chain, or nullopt when a call
// chain runs into itself.
std::optional<int> Depth(const Program& p, const std::vector<Piece>& pieces,
                         const std::map<uint32_t, size_t>& byAddr, size_t i, std::vector<int>& state,
                         std::vector<int>& memo) {
  if (state[i] == 2) return memo[i];
  if (state[i] == 1) return std::nullopt;
  state[i] = 1;
  int deepest = 0;
  for (uint32_t t : pieces[i].calls) {
    auto it = byAddr.find(t);
    if (it == byAddr.end()) continue;
    auto d = Depth(p, pieces, byAddr, it->second, state, memo);
    if (!d) return std::nullopt;
    deepest = std::max(deepest, *d);
  }
  memo[i] = (pieces[i].switchesBank ? 1 : 0) + deepest;
  state[i] = 2;
  return memo[i];
}

// The top of the software stack: "mov R0, #top" on the line marked FSP.
std::optional<uint32_t> SoftStackTop(const Program& p) {
  for (const SourceLine& l : p.lines) {
    const Instr* in = InstrOf(p, l);
    Parsed x = Parse(l.text);
    if (in && x.mnemonic == "mov" && x.comment.rfind("FSP", 0) == 0 && in->ops.size() == 2 &&
        in->ops[0].kind == OpKind::Gpr && in->ops[0].reg == 0 && in->ops[1].kind == OpKind::Imm)
      return uint32_t(in->ops[1].value) & 0xFFFF;
  }
  return std::nullopt;
}

std::string ImageLines(const std::vector<Piece>& pieces) {
  std::vector<const Piece*> sorted;
  uint64_t total = 0;
  for (const Piece& pc : pieces)
    if (pc.bytes) sorted.push_back(&pc);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Piece* a, const Piece* b) { return a->first < b->first; });
  std::string out;
  for (const Piece* pc : sorted) {
    out += "image " + Hex(pc->first, 6) + " " + std::to_string(pc->bytes) + " " + KindName(pc->kind) +
           " " + pc->name + "\n";
    total += pc->bytes;
  }
  return out + "image total " + std::to_string(total) + "\n";
}

// The physical address of a 16-bit data address, through the pages that
// the start-up gives DPP0..DPP3 (as after reset where it gives none).
uint32_t Physical(const Program& p, uint32_t a) {
  uint32_t page = a >> 14;
  if (auto set = FirstMove(p, A_DPP0 + 2 * page)) page = *set & 0x3FF;
  return page << 14 | (a & 0x3FFF);
}

std::string RamLines(const Program& p, const std::vector<Piece>& pieces) {
  std::string out;
  std::optional<uint32_t> top = SoftStackTop(p);
  std::map<uint32_t, uint32_t> vars;  // physical address -> width of its widest access
  for (const Instr& in : p.code) {
    uint32_t width = IsByteMnemonic(Parse(in.text).mnemonic) ? 1 : 2;
    for (const Operand& o : in.ops) {
      if (o.kind != OpKind::Mem || InSfrAreas(o.addr) || (top && o.addr >= *top)) continue;
      uint32_t a = Physical(p, o.addr);
      vars[a] = std::max(vars[a], width);
    }
  }
  if (top) top = Physical(p, *top);
  for (auto it = vars.begin(); it != vars.end(); ++it) {
    auto next = std::next(it);
    uint32_t end = it->first + it->second;
    if (next != vars.end() && next->first < end) end = next->first;  // a word over a byte
    out += "ram " + Hex(it->first, 6) + " " + std::to_string(end - it->first) + " variable -\n";
    if (next != vars.end() && next->first > end)
      out += "ram " + Hex(end, 6) + " " + std::to_string(next->first - end) + " data -\n";
  }
  if (top) {
    uint32_t from = vars.empty() ? *top : vars.rbegin()->first + vars.rbegin()->second;
    out += "ram " + Hex(from, 6) + " " + std::to_string(*top > from ? *top - from : 0) +
           " softstack top=" + Hex(*top, 6) + (vars.empty() ? " start=unknown" : "") + "\n";
  }
  if (auto cp = FirstMove(p, A_CP)) {
    std::map<uint32_t, size_t> byAddr;
    for (size_t i = 0; i < pieces.size(); ++i) {
      auto it = p.labels.find(Upper(pieces[i].name));
      if (it != p.labels.end()) byAddr[it->second] = i;
    }
    std::vector<int> state(pieces.size(), 0), memo(pieces.size(), 0);
    std::optional<int> main = 0;
    int isr = 0;
    bool known = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].kind != Kind::Main && pieces[i].kind != Kind::Interrupt) continue;
      auto d = Depth(p, pieces, byAddr, i, state, memo);
      if (!d) known = false;
      else if (pieces[i].kind == Kind::Main) main = *d;
      else isr += *d;
    }
    if (known) {
      int banks = 1 + *main + isr;
      out += "ram " + Hex(*cp, 6) + " " + std::to_string(32 * banks) + " banks cp=" + Hex(*cp, 6) +
             " main=" + std::to_string(1 + *main) + " interrupts=" + std::to_string(isr) + "\n";
    } else {
      out += "ram " + Hex(*cp, 6) + " ? banks cp=" + Hex(*cp, 6) + " recursion\n";
    }
  }
  auto stkov = FirstMove(p, A_STKOV), stkun = FirstMove(p, A_STKUN), sp = FirstMove(p, A_SP);
  if (stkov && stkun)
    out += "ram " + Hex(*stkov, 6) + " " + std::to_string(*stkun > *stkov ? *stkun - *stkov : 0) +
           " sysstack stkov=" + Hex(*stkov, 6) + " stkun=" + Hex(*stkun, 6) +
           (sp ? " sp=" + Hex(*sp, 6) : std::string()) + "\n";
  return out;
}

}  // namespace

std::vector<MapPiece> MapPieces(const Program& p) {
  std::vector<MapPiece> out;
  for (const Piece& pc : Pieces(p))
    if (pc.bytes) out.push_back({pc.first, KindName(pc.kind), pc.name});
  std::stable_sort(out.begin(), out.end(), [](const MapPiece& a, const MapPiece& b) { return a.first < b.first; });
  return out;
}

std::string WriteMap(const Program& p, const std::string& source) {
  std::vector<Piece> pieces = Pieces(p);
  return "; c167asm map of " + source + "\n" +
         "; image ADDRESS SIZE KIND NAME: the bytes of the image\n" + ImageLines(pieces) +
         "; ram ADDRESS SIZE KIND DETAILS\n" + RamLines(p, pieces) + MapListing(p, source);
}

}  // namespace c167sim
