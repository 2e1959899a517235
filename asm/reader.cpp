// The reader: assembly text -> Program.
//
// A pass lays out code and data from the "org" lines (the location counter
// starts at 0), collects labels and encodes each instruction with the labels
// of the pass before. A generic jmp/call takes the short relative form while
// its target is in reach and the long one once it is not; since a jump that
// grows moves the labels behind it, passes repeat until no label moves. A
// jump never shrinks again, so the layout settles.
// Every line that is not understood gives an error with its line number.
#include <sstream>

#include "asm/encode.h"
#include "asm/files.h"
#include "asm/reader.h"
#include "asm/text.h"

namespace c167sim {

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

namespace {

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

// The first name an operand uses that no line defines (yet), or "".
std::string Missing(const Instr& in) {
  for (const auto& o : in.ops)
    if (!o.symbol.empty()) return o.symbol;
  return "";
}

// Records a generic jump for the layout model; a target that is not a plain
// label, or a line read twice (an include repeated), leaves the pass to the
// passes alone.
void Seen(Reader& r, const Where& w, const Instr& in, int cond, int size, const std::string& target) {
  Layout& l = r.layout;
  std::string key = w.file + ":" + std::to_string(w.line);
  bool plain = !target.empty() && IsIdentStart(target[0]) && !r.sym.equ.count(target);
  for (char c : target) plain = plain && IsIdentChar(c);
  if (!plain || !l.keys.insert(key).second) l.modelled = false;
  l.jumps.push_back(JumpSeen{key, in.op, cond, r.loc, size, target, int(l.sectionStart.size()) - 1});
}

// The size of a generic jmp/call: the one the target needs now, or the one
// it had in the pass before if that was larger.
int JumpSize(Reader& r, const Where& w, const Instr& in, bool known, const std::string& target) {
  int cond = in.ops.size() == 2 ? in.ops[0].value : CC_UC;
  auto [it, fresh] = r.layout.jumpSize.emplace(w.file + ":" + std::to_string(w.line), 2);
  // Labels of a pass that left out lines may lie too far back: they
  // decide nothing then.
  bool trusted = known && !r.layout.stale;
  int size = trusted ? GenericJumpSize(in.op, cond, r.loc, in.ops.back().addr) : 2;
  if (size > it->second) {
    it->second = size;
    r.layout.grew = true;
  }
  Seen(r, w, in, cond, it->second, target);
  return it->second;
}

bool ParseOperands(Reader& r, const MnemInfo& m, const std::string& arg, Instr& in,
                   std::string& err) {
  std::vector<std::string> parts;
  if (!Trim(arg).empty()) parts = SplitOperands(arg);
  for (size_t i = 0; i < parts.size(); ++i) {
    Operand o;
    const std::string& t = parts[i];
    bool last = i + 1 == parts.size();
    bool ok = true;
    switch (m.shape) {
      case Shape::Bit1: case Shape::Bit2: ok = ParseBit(r.sym, t, o, err); break;
      case Shape::BitJump:
        ok = i == 0 ? ParseBit(r.sym, t, o, err) : ParseTarget(r.sym, t, o, err);
        break;
      case Shape::Jump: case Shape::Call:
        if (!last) {
          ok = ParseCond(t, o);
          if (!ok) err = "unknown condition " + t;
        } else {
          ok = ParseTarget(r.sym, t, o, err);
        }
        break;
      case Shape::Far: ok = ParseTarget(r.sym, t, o, err); break;
      case Shape::Pcall:
        ok = i == 0 ? ParseData(r.sym, t, o, err) : ParseTarget(r.sym, t, o, err);
        break;
      default: ok = ParseData(r.sym, t, o, err); break;
    }
    if (!ok) return false;
    in.ops.push_back(o);
  }
  return true;
}

// One instruction line: its operands, size, place and bytes.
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
  std::string err;
  bool ok = ParseOperands(r, *m, arg, in, err);
  if (ok) {
    in.size = CheckForm(*m, in.ops, err, in.row);
    ok = in.size > 0;
  }
  if (!ok) {
    Error(r, w, err + " in \"" + in.text + "\"");
    StepExt(r.sym.ext, in);
    if (err.rfind("unknown operand", 0) == 0) r.layout.dropped = true;
    return;
  }
  std::string missing = Missing(in);
  bool generic = in.op == Op::Jmp || in.op == Op::Call;
  if (generic && in.ops.back().kind == OpKind::Label)
    in.size = JumpSize(r, w, in, missing.empty(), Upper(Trim(SplitOperands(arg).back())));
  if (r.loc & 1) {
    Error(r, w, "instruction at an odd address");
    return;
  }
  if (!Place(r, w, uint32_t(in.size))) return;
  in.addr = r.loc;
  std::vector<uint8_t> bytes;
  if (!missing.empty()) Error(r, w, "undefined symbol " + missing);
  else if (!Encode(in, r.sym.ext, bytes, err)) Error(r, w, err + " in \"" + in.text + "\"");
  StepExt(r.sym.ext, in);
  for (size_t i = 0; i < bytes.size(); ++i) r.p.data[in.addr + uint32_t(i)] = bytes[i];
  Listed(r, in.addr, uint32_t(bytes.size()));
  r.loc = in.addr + uint32_t(in.size);
  r.p.at[in.addr] = r.p.code.size();
  r.p.code.push_back(std::move(in));
}

bool IsStatementWord(const std::string& u) { return IsDirective(u) || FindMnemonic(u); }

void DefineLabel(Reader& r, const Where& w, const std::string& name) {
  std::string u = Upper(name);
  if (!r.p.labels.emplace(u, r.loc).second) Error(r, w, "label defined twice: " + name);
  Layout& l = r.layout;
  l.seen.emplace(u, LabelSeen{r.loc, l.jumps.size(), int(l.sectionStart.size()) - 1});
}

// The statement of a line after its label: a directive or an instruction.
void Statement(Reader& r, const Where& w, const std::string& t) {
  if (t.empty()) return;
  size_t sp = t.find_first_of(" \t");
  std::string mnem = t.substr(0, sp);
  std::string arg = sp == std::string::npos ? "" : Trim(t.substr(sp));
  if (!Directive(r, w, Upper(mnem), arg)) Instruction(r, w, mnem, arg, t);
}

// The directives of the sectioned sources of other C166 assemblers, which
// this one does not take: named, so that such a source is told why.
bool SectionedDirective(const std::string& u) {
  static const char* const kWords[] = {"SECTION", "ENDS",    "PROC",   "ENDP",   "PUBLIC",
                                       "EXTERN",  "EXTRN",   "GLOBAL", "REGDEF", "REGBANK",
                                       "SSKDEF",  "DGROUP",  "CGROUP", "COMREG"};
  for (const char* k : kWords)
    if (u == k) return true;
  return false;
}

// The first two words of a line, in capitals.
void FirstWords(const std::string& t, std::string& a, std::string& b) {
  std::istringstream in(t);
  in >> a >> b;
  a = Upper(a);
  b = Upper(b);
}

void ReadLine(Reader& r, const Where& w, const std::string& raw) {
  std::string line = StripComment(raw);
  if (Trim(line).empty()) return;
  {
    // PUBLIC, REGDEF ... lead their line; "name SECTION", "name PROC" and
    // their ends follow a name in column 1.
    std::string a, b;
    FirstWords(line, a, b);
    const bool columnOne = line[0] != ' ' && line[0] != '\t';
    const std::string& d = SectionedDirective(a) || !columnOne ? a : b;
    if (SectionedDirective(d)) {
      Error(r, w, d + " (a directive of sectioned sources) is not supported: write the program with ORG");
      return;
    }
  }
  std::string rest = line;
  // An indented label ("\tname:") is taken as one in column 1.
  if (line[0] == ' ' || line[0] == '\t') {
    const std::string t = Trim(line);
    size_t i = 0;
    while (i < t.size() && IsIdentChar(t[i])) ++i;
    if (i > 0 && IsIdentStart(t[0]) && i < t.size() && t[i] == ':') line = t;
  }
  if (line[0] != ' ' && line[0] != '\t') {
    // Column 1: a label ("name:" or a name alone), a definition, a label
    // in front of data (NAME DW 1), or a statement written without
    // indentation.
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
        return;
      }
      if (kw != "DB" && kw != "DW" && kw != "DS") {
        Error(r, w, "cannot read line \"" + Trim(line) + "\"");
        return;
      }
      DefineLabel(r, w, name);
      rest = after;
    }
  }
  Statement(r, w, Trim(rest));
}

}  // namespace

void ReadText(Reader& r, const std::string& text, const std::string& file) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  r.reading.push_back(file);
  while (!r.ended && std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    r.sym.here = r.loc;
    r.current = r.p.lines.size();
    r.p.lines.push_back(SourceLine{file, n, line, r.loc, 0});
    ReadLine(r, Where{file, n}, line);
  }
  r.reading.pop_back();
}

void Listed(Reader& r, uint32_t addr, uint32_t size) {
  r.p.lines[r.current].addr = addr;
  r.p.lines[r.current].size = size;
}

Program ReadProgram(const std::string& text, const std::string& file) {
  // Each pass moves at least one jump to its long form, or the labels
  // settle: there are at most as many passes as jumps, and a few more.
  Layout layout;
  for (int pass = 0;; ++pass) {
    Program p;
    layout.grew = false;
    layout.dropped = false;
    layout.jumps.clear();
    layout.seen.clear();
    layout.keys.clear();
    layout.sectionStart.assign(1, 0);
    layout.modelled = true;
    Reader r{p, layout, {}, 0, {}, false, 0, 0, {}, 0};
    r.sym.labels = &layout.labels;
    ReadText(r, text, file);
    bool settled = !layout.grew && !layout.stale && p.labels == layout.labels;
    // Only the first pass leaves out lines for names defined further down;
    // in later passes a name not known is not defined at all.
    layout.stale = pass == 0 && layout.dropped;
    if (settled || pass > int(layout.jumpSize.size()) + 3) {
      if (!settled) p.errors.push_back(file + ": the layout of the jumps does not settle");
      return p;
    }
    if (!layout.stale) Relax(layout, p.labels);
    layout.labels = std::move(p.labels);
  }
}

Program ReadProgramFile(const std::string& path) {
  std::string text, err;
  if (!ReadRegularFile(path, text, err)) {
    Program p;
    p.errors.push_back(path + ": " + err);
    p.unreadable = true;
    return p;
  }
  return ReadProgram(text, path);
}

}  // namespace c167sim
