// The reader: assembly text -> Program.
//
// A pass lays out code and data from the "org" lines (the location counter
// starts at 0), collects labels and encodes each instruction with the labels
// of the pass before. A generic jmp/call takes the short relative form while
// its target is in reach and the long one once it is not; since a jump that
// grows moves the labels behind it, passes repeat until no label moves. A
// jump never shrinks again, so the layout settles.
// Every line that is not understood gives an error with its line number.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "encode.h"
#include "operands.h"
#include "program.h"
#include "sfr.h"
#include "text.h"

namespace c167sim {
namespace {

// What carries over from one pass to the next.
struct Layout {
  std::map<std::string, uint32_t> labels;  // labels of the pass before
  std::vector<int> jumpSize;               // size of each generic jmp/call, in order
  bool grew = false;                       // a generic jump grew in this pass
};

struct Reader {
  Program& p;
  Layout& layout;
  Symbols sym;
  uint32_t loc = 0;
  std::map<uint32_t, int> used;  // byte address -> line that placed it
  bool ended = false;
  int depth = 0;
  size_t jumps = 0;              // generic jumps seen so far in this pass
};

struct Where {
  std::string file;
  int line;
};

void Error(Reader& r, const Where& w, const std::string& msg) {
  r.p.errors.push_back(w.file + ":" + std::to_string(w.line) + ": " + msg);
}

bool Place(Reader& r, const Where& w, uint32_t n) {
  if (r.loc + n > 0x1000000) {
    Error(r, w, "beyond the 16 MB address space");
    return false;
  }
  for (uint32_t a = r.loc; a < r.loc + n; ++a) {
    auto [it, fresh] = r.used.emplace(a, w.line);
    if (!fresh) {
      std::ostringstream m;
      m << "address " << std::hex << std::uppercase << a << "h is already used by line "
        << std::dec << it->second;
      Error(r, w, m.str());
      return false;
    }
  }
  return true;
}

// Strips the comment (a ";" outside quotes) and the line end.
std::string StripComment(const std::string& line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

void ReadText(Reader& r, const std::string& text, const std::string& file);

void Include(Reader& r, const Where& w, const std::string& arg) {
  std::string name = Trim(arg);
  if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'') && name.back() == name[0])
    name = name.substr(1, name.size() - 2);
  // The assembler's register file: its names are built in.
  if (Upper(std::filesystem::path(name).filename().string()) == "REG166.INC") return;
  std::filesystem::path path(name);
  if (path.is_relative()) path = std::filesystem::path(w.file).parent_path() / path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;  // a missing start-up file is skipped: the program runs without it
  if (r.depth >= 8) {
    Error(r, w, "include nested too deeply");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  ++r.depth;
  ReadText(r, ss.str(), path.string());
  --r.depth;
}

void Assume(Reader& r, const Where& w, const std::string& arg) {
  for (const auto& item : SplitOperands(arg)) {
    std::string u = Upper(item);
    size_t colon = u.find(':');
    if (u.size() < 5 || u.rfind("DPP", 0) != 0 || colon != 4 || u[3] < '0' || u[3] > '3') {
      Error(r, w, "bad assume item " + item);
      continue;
    }
    std::string page = Trim(u.substr(colon + 1));
    int k = u[3] - '0';
    if (page == "SYSTEM") {
      r.sym.assume[k] = 3;
    } else if (page == "NOTHING") {
      r.sym.assume[k] = -1;
    } else if (auto v = ParseNumber(page); v && *v >= 0 && *v <= 1023) {
      r.sym.assume[k] = int(*v);
    } else {
      Error(r, w, "bad assume item " + item);
    }
  }
}

void DefineBytes(Reader& r, const Where& w, const std::string& arg, bool words) {
  std::vector<uint8_t> bytes;
  for (const auto& item : SplitOperands(arg)) {
    if (!words && item.size() >= 2 && (item[0] == '"' || item[0] == '\'') &&
        item.back() == item[0]) {
      for (size_t i = 1; i + 1 < item.size(); ++i) bytes.push_back(uint8_t(item[i]));
      continue;
    }
    auto v = ParseNumber(item);
    if (!v || *v < (words ? -32768 : -128) || *v > (words ? 0xFFFF : 0xFF)) {
      Error(r, w, "bad data item " + item);
      return;
    }
    bytes.push_back(uint8_t(*v));
    if (words) bytes.push_back(uint8_t(*v >> 8));
  }
  if (!Place(r, w, uint32_t(bytes.size()))) return;
  for (uint8_t b : bytes) r.p.data[r.loc++] = b;
}

// "cpu", "include", "org", "assume", "DB", ... Returns false if `u` is none.
bool Directive(Reader& r, const Where& w, const std::string& u, const std::string& arg) {
  if (u == "CPU") return true;
  if (u == "INCLUDE") {
    Include(r, w, arg);
  } else if (u == "ORG") {
    auto v = ParseNumber(arg);
    if (!v || *v < 0 || *v > 0xFFFFFF) Error(r, w, "bad org address " + arg);
    else r.loc = uint32_t(*v);
  } else if (u == "ASSUME") {
    Assume(r, w, arg);
  } else if (u == "DB" || u == "DW") {
    DefineBytes(r, w, arg, u == "DW");
  } else if (u == "DS") {
    auto v = ParseNumber(arg);
    if (!v || *v < 0 || *v > 0xFFFF) Error(r, w, "bad size " + arg);
    else if (Place(r, w, uint32_t(*v))) r.loc += uint32_t(*v);
  } else if (u == "EVEN") {
    r.loc += r.loc & 1;
  } else if (u == "END") {
    r.ended = true;
  } else {
    return false;
  }
  return true;
}

// Label operands take the addresses of the pass before ("#label": its 16-bit
// address). Gives the first name not known (in the first pass, any forward
// label), or "".
std::string ResolveLabels(Reader& r, Instr& in) {
  std::string missing;
  for (auto& o : in.ops) {
    if (o.symbol.empty()) continue;
    auto it = r.layout.labels.find(o.symbol);
    if (it == r.layout.labels.end()) {
      if (missing.empty()) missing = o.symbol;
      continue;
    }
    if (o.kind == OpKind::Label) o.addr = it->second;
    else o.value = int32_t(it->second & 0xFFFF);
  }
  return missing;
}

// The size of a generic jmp/call: the one the target needs now, or the one
// it had in the pass before if that was larger.
int JumpSize(Reader& r, const Instr& in, bool known) {
  int cond = in.ops.size() == 2 ? in.ops[0].value : CC_UC;
  std::vector<int>& sizes = r.layout.jumpSize;
  size_t k = r.jumps++;
  if (k == sizes.size()) sizes.push_back(2);
  int size = known ? GenericJumpSize(in.op, cond, r.loc, in.ops.back().addr) : 2;
  if (size > sizes[k]) {
    sizes[k] = size;
    r.layout.grew = true;
  }
  return sizes[k];
}

void Instruction(Reader& r, const Where& w, const std::string& mnem, const std::string& arg,
                 const std::string& text) {
  const MnemInfo* m = FindMnemonic(Upper(mnem));
  if (!m) {
    Error(r, w, "unknown instruction " + mnem);
    return;
  }
  Instr in;
  in.op = m->op;
  in.line = w.line;
  in.file = w.file;
  in.text = Trim(text);
  std::vector<std::string> parts;
  if (!Trim(arg).empty()) parts = SplitOperands(arg);
  std::string err;
  bool ok = true;
  for (size_t i = 0; i < parts.size() && ok; ++i) {
    Operand o;
    const std::string& t = parts[i];
    bool last = i + 1 == parts.size();
    switch (m->shape) {
      case Shape::Bit1: case Shape::Bit2: ok = ParseBit(r.sym, t, o, err); break;
      case Shape::BitJump:
        ok = i == 0 ? ParseBit(r.sym, t, o, err) : ParseTarget(t, o, err);
        break;
      case Shape::Jump: case Shape::Call:
        if (!last) {
          ok = ParseCond(t, o);
          if (!ok) err = "unknown condition " + t;
        } else {
          ok = ParseTarget(t, o, err);
        }
        break;
      default: ok = ParseData(r.sym, t, o, err); break;
    }
    in.ops.push_back(o);
  }
  std::string missing = ok ? ResolveLabels(r, in) : "";
  if (ok) {
    in.size = CheckForm(*m, in.ops, err);
    ok = in.size > 0;
  }
  if (!ok) {
    Error(r, w, err + " in \"" + in.text + "\"");
    StepExt(r.sym.ext, in);
    return;
  }
  if (in.op == Op::Jmp || in.op == Op::Call) in.size = JumpSize(r, in, missing.empty());
  if (r.loc & 1) {
    Error(r, w, "instruction at an odd address");
    return;
  }
  if (!Place(r, w, uint32_t(in.size))) return;
  in.addr = r.loc;
  std::vector<uint8_t> bytes;
  if (!missing.empty()) Error(r, w, "undefined label " + missing);
  else if (!Encode(in, r.sym.ext, bytes, err)) Error(r, w, err + " in \"" + in.text + "\"");
  StepExt(r.sym.ext, in);
  for (uint8_t b : bytes) r.p.data[r.loc++] = b;
  r.loc = in.addr + uint32_t(in.size);
  r.p.at[in.addr] = r.p.code.size();
  r.p.code.push_back(std::move(in));
}

bool IsStatementWord(const std::string& u) {
  static const char* const directives[] = {"CPU", "INCLUDE", "ORG", "ASSUME", "DB", "DW",
                                           "DS", "EVEN", "END"};
  for (const char* d : directives)
    if (u == d) return true;
  return FindMnemonic(u) != nullptr;
}

void DefineLabel(Reader& r, const Where& w, const std::string& name) {
  std::string u = Upper(name);
  if (!r.p.labels.emplace(u, r.loc).second) Error(r, w, "label defined twice: " + name);
}

// NAME BIT REG.n, NAME EQU value.
void Definition(Reader& r, const Where& w, const std::string& name, const std::string& kw,
                const std::string& arg) {
  std::string err;
  if (kw == "BIT") {
    Operand o;
    if (ParseBit(r.sym, arg, o, err)) r.sym.bits[Upper(name)] = o;
    else Error(r, w, err);
  } else if (auto v = ParseNumber(arg)) {
    r.sym.equ[Upper(name)] = *v;
  } else {
    Error(r, w, "bad value " + arg);
  }
}

void ReadLine(Reader& r, const Where& w, const std::string& raw) {
  std::string line = StripComment(raw);
  if (Trim(line).empty()) return;
  std::string rest = line;
  if (line[0] != ' ' && line[0] != '\t') {
    // Column 1: a label ("name:" or a name alone), a definition, or a
    // statement written without indentation.
    size_t i = 0;
    while (i < line.size() && IsIdentChar(line[i])) ++i;
    if (i == 0 || !IsIdentStart(line[0])) {
      Error(r, w, "cannot read line \"" + Trim(line) + "\"");
      return;
    }
    std::string name = line.substr(0, i);
    std::string after = line.substr(i);
    if (!after.empty() && after[0] == ':') {
      DefineLabel(r, w, name);
      rest = after.substr(1);
    } else if (Trim(after).empty() && !IsStatementWord(Upper(name))) {
      DefineLabel(r, w, name);  // a label reference standing alone defines it
      return;
    } else if (!IsStatementWord(Upper(name))) {
      std::string t = Trim(after);
      size_t sp = t.find_first_of(" \t");
      std::string kw = Upper(t.substr(0, sp));
      if (kw == "BIT" || kw == "EQU") {
        Definition(r, w, name, kw, sp == std::string::npos ? "" : Trim(t.substr(sp)));
      } else {
        Error(r, w, "cannot read line \"" + Trim(line) + "\"");
      }
      return;
    }
  }
  std::string t = Trim(rest);
  if (t.empty()) return;
  size_t sp = t.find_first_of(" \t");
  std::string mnem = t.substr(0, sp);
  std::string arg = sp == std::string::npos ? "" : Trim(t.substr(sp));
  if (Directive(r, w, Upper(mnem), arg)) return;
  Instruction(r, w, mnem, arg, t);
}

void ReadText(Reader& r, const std::string& text, const std::string& file) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (!r.ended && std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ReadLine(r, Where{file, n}, line);
  }
}

}  // namespace

Program ReadProgram(const std::string& text, const std::string& file) {
  // Each pass moves a jump to its long form at most once; two passes more
  // see the labels settle.
  Layout layout;
  for (int pass = 0;; ++pass) {
    Program p;
    layout.grew = false;
    Reader r{p, layout, {}, 0, {}, false, 0, 0};
    ReadText(r, text, file);
    bool settled = !layout.grew && p.labels == layout.labels;
    if (settled || pass > int(layout.jumpSize.size()) + 2) {
      if (!settled) p.errors.push_back(file + ": the layout of the jumps does not settle");
      return p;
    }
    layout.labels = std::move(p.labels);
  }
}

Program ReadProgramFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Program p;
    p.errors.push_back(path + ": cannot open");
    return p;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ReadProgram(ss.str(), path);
}

}  // namespace c167sim
