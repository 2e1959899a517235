// The debug information: the marks of rukc -db1 resolved to addresses, and
// the NAME.dbg text (docs/debuginfo.md).
#include "asm/debuginfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace c167sim {
namespace {

// Turns the marks in an assembled program's source lines into a DebugInfo, writes that as text,
// reads the text back and answers lookups by address. DebugFromMarks hands each mark to Mark,
// which builds up one MarkReader. The order of marks matters: a variable joins the procedure last
// opened, and a register range stays open until a later mark closes it. The lookups at the end use
// only the finished DebugInfo, and LineAt needs its lines in address order.
const char* const kMagic = "c167dbg";
const int kVersion = 1;

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  std::string x;
  while (in >> x) w.push_back(x);
  return w;
}

// The text after the first n words (a type text, which has blanks).
std::string After(const std::string& s, size_t n) {
  // Each round skips blanks, then one word. With n = 4, "var a frame 4 ARRAY 3 OF CHAR" gives
  // "ARRAY 3 OF CHAR"; a text that ends with word n gives "".
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    i = s.find_first_not_of(' ', i);
    i = s.find(' ', i);
    if (i == std::string::npos) return "";
  }
  i = s.find_first_not_of(' ', i);
  return i == std::string::npos ? "" : s.substr(i);
}

std::string Hex(uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06Xh", unsigned(a));
  return buf;
}

// "0F600h", "00F600h": the number; false when it is none.
bool ParseHex(const std::string& s, uint32_t& v) {
  if (s.size() < 2 || (s.back() != 'h' && s.back() != 'H')) return false;
  char* end = nullptr;
  const unsigned long n = std::strtoul(s.c_str(), &end, 16);
  // The number must stop exactly at the final h, so "0F6G0h" is refused. On failure v keeps its
  // old value.
  if (end != s.c_str() + s.size() - 1) return false;
  v = uint32_t(n);
  return true;
}

uint32_t LabelOr(const Program& p, const std::string& name, uint32_t fallback) {
  std::string up = name;
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Labels are looked up in upper case, whatever case the mark uses.
  auto it = p.labels.find(up);
  return it == p.labels.end() ? fallback : it->second;
}

// The marks, read in order; open holds the ranges not yet closed.
struct MarkReader {
  const Program& p;
  DebugInfo d;
  // Keyed by operand word, so a word has at most one open range. Ranges reach d.ranges only
  // through Close.
  std::map<std::string, DebugRange> open;
  std::map<std::string, int> fileNo;
};

void Close(MarkReader& m, const std::string& word, uint32_t at) {
  auto it = m.open.find(word);
  if (it == m.open.end()) return;
  it->second.to = at;
  // A range opened and closed at the same address covers no code and is dropped.
  if (it->second.to > it->second.from) m.d.ranges.push_back(it->second);
  m.open.erase(it);
}

void Mark(MarkReader& m, const std::string& text, uint32_t at) {
  const std::vector<std::string> w = Words(text);
  if (w.empty()) return;
  const std::string& k = w[0];
  DebugInfo& d = m.d;
  if (k == "debug" && w.size() >= 4) {
    d.present = true;
    // When a number does not parse, the default from DebugInfo stays.
    ParseHex(w[2], d.cp);
    ParseHex(w[3], d.sp);
  } else if (k == "line" && w.size() >= 3) {
    // A line number of 0 or less keeps file -1: the code from here on belongs to no source line,
    // which ends the reach of the entry before it.
    int file = -1;
    const int line = std::atoi(w[1].c_str());
    if (line > 0) {
      // The next free index is offered; a name already known keeps its old one, so each file is
      // listed once.
      auto [it, fresh] = m.fileNo.emplace(w[2], int(d.files.size()));
      if (fresh) d.files.push_back(w[2]);
      file = it->second;
    }
    if (!d.lines.empty() && d.lines.back().addr == at) d.lines.pop_back();  // no code between
    d.lines.push_back({at, file, line});
  } else if (k == "proc" && w.size() >= 3) {
    // The label's address is preferred as the start. The end is provisional until the "end" mark
    // sets it.
    d.procs.push_back({w[1], w[2], LabelOr(m.p, w[1], at), at, {}});
  } else if ((k == "param" || k == "var") && w.size() >= 4 && !d.procs.empty()) {
    // A "ref" place takes one word more: "param x ref frame 6 INTEGER" has the place "ref frame 6"
    // and its type after five words, "var i reg R5 INTEGER" after four.
    const bool ref = w[2] == "ref";
    const size_t n = ref ? 5 : 4;
    std::string where = ref ? "ref " + w[3] + " " + (w.size() > 4 ? w[4] : "") : w[2] + " " + w[3];
    d.procs.back().vars.push_back({k, w[1], where, After(text, n)});
  } else if (k == "end" && w.size() >= 2) {
    // Searched from the back, so the latest procedure of that name gets the end.
    for (auto it = d.procs.rbegin(); it != d.procs.rend(); ++it)
      if (it->name == w[1]) {
        it->end = at;
        break;
      }
    // A value that left memory inside the procedure is gone at its end.
    std::vector<std::string> words;
    // The words are collected first because Close erases from open, which would invalidate the
    // iterator of this loop. A range that starts right at this address stays open, as it belongs
    // to the code that follows.
    for (const auto& [word, r] : m.open)
      if (r.from < at) words.push_back(word);
    for (const std::string& word : words) Close(m, word, at);
  } else if ((k == "global" || k == "const") && w.size() >= 4) {
    d.module.push_back({k, w[1], w[2], After(text, 3)});
  } else if (k == "sfr" && w.size() >= 3) {
    d.module.push_back({k, w[1], w[2], "SFR"});
  } else if ((k == "inreg" && w.size() >= 3) || (k == "unavail" && w.size() >= 2)) {
    // Close the old range before the assignment overwrites it. With "inreg" at 200h and "unavail"
    // at 210h for one word, the register range becomes 200h to 210h.
    Close(m, w[1], at);
    m.open[w[1]] = DebugRange{k, w[1], k == "inreg" ? w[2] : "", at, at};
  } else if (k == "inmem" && w.size() >= 2) {
    Close(m, w[1], at);
  }
}

}  // namespace

DebugInfo DebugFromMarks(const Program& p) {
  MarkReader m{p, {}, {}, {}};
  for (const SourceLine& l : p.lines) {
    const size_t i = l.text.find_first_not_of(" \t");
    if (i == std::string::npos || l.text.compare(i, 2, ";@") != 0) continue;
    Mark(m, l.text.substr(i + 2), l.addr);
  }
  // Without a "debug" mark, whatever the other marks gathered is discarded.
  if (!m.d.present) return DebugInfo{};
  // The return address is the one just after the call: a 4-byte call at 200h returns to 204h.
  for (const Instr& in : p.code)
    if (in.op == Op::Call || in.op == Op::Calla || in.op == Op::Callr || in.op == Op::Calls ||
        in.op == Op::Calli || in.op == Op::Pcall)
      m.d.calls.push_back({in.addr, in.addr + uint32_t(in.size)});
  // Source order need not be address order, since org can move backwards. LineAt's binary search
  // needs the sort; stable keeps the later mark last at equal addresses, where LineAt picks it.
  std::stable_sort(m.d.lines.begin(), m.d.lines.end(),
                   [](const DebugLine& a, const DebugLine& b) { return a.addr < b.addr; });
  return m.d;
}

std::string WriteDebug(const DebugInfo& d) {
  std::string s = std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
  s += "target " + Hex(d.cp) + " " + Hex(d.sp) + "\n";
  // ReadDebug numbers files by position and ignores the written index, so they must go out in
  // order, and before the line entries that refer to them.
  for (size_t k = 0; k < d.files.size(); ++k) s += "file " + std::to_string(k) + " " + d.files[k] + "\n";
  for (const DebugVar& v : d.module)
    s += v.kind + " " + v.name + " " + v.where + (v.kind == "sfr" ? "" : " " + v.type) + "\n";
  for (const DebugProc& p : d.procs) {
    s += "proc " + p.name + " " + p.kind + " " + Hex(p.start) + " " + Hex(p.end) + "\n";
    for (const DebugVar& v : p.vars) s += v.kind + " " + v.name + " " + v.where + " " + v.type + "\n";
  }
  for (const DebugLine& l : d.lines)
    s += "line " + Hex(l.addr) + " " + (l.file < 0 ? "-" : std::to_string(l.file)) + " " + std::to_string(l.line) + "\n";
  for (const auto& [call, ret] : d.calls) s += "call " + Hex(call) + " " + Hex(ret) + "\n";
  for (const DebugRange& r : d.ranges)
    s += r.what + " " + r.word + (r.reg.empty() ? "" : " " + r.reg) + " " + Hex(r.from) + " " + Hex(r.to) + "\n";
  return s;
}

DebugInfo ReadDebug(const std::string& text, std::string& error) {
  DebugInfo d;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  // A failure returns an empty DebugInfo, with nothing half read. The error text is set only here,
  // so success leaves it untouched.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(n) + ": " + what;
    return DebugInfo{};
  };
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& k = w[0];
    uint32_t a = 0, b = 0;
    if (n == 1) {
      if (k != kMagic || w.size() < 2) return fail("not a c167dbg file");
      if (std::atoi(w[1].c_str()) != kVersion) return fail("version " + w[1] + " is not known (this reads 1)");
      d.present = true;
    } else if (k == "target" && w.size() == 3 && ParseHex(w[1], d.cp) && ParseHex(w[2], d.sp)) {
    } else if (k == "file" && w.size() == 3) {
      d.files.push_back(w[2]);
    } else if ((k == "global" || k == "const") && w.size() >= 4) {
      d.module.push_back({k, w[1], w[2], After(line, 3)});
    } else if (k == "sfr" && w.size() == 3) {
      d.module.push_back({k, w[1], w[2], "SFR"});
    } else if (k == "proc" && w.size() == 5 && ParseHex(w[3], a) && ParseHex(w[4], b)) {
      d.procs.push_back({w[1], w[2], a, b, {}});
    } else if ((k == "param" || k == "var") && w.size() >= 4 && !d.procs.empty()) {
      const size_t m = w[2] == "ref" ? 5 : 4;
      if (w.size() < m) return fail("a variable without its place or type");
      const std::string where = w[2] == "ref" ? "ref " + w[3] + " " + w[4] : w[2] + " " + w[3];
      d.procs.back().vars.push_back({k, w[1], where, After(line, m)});
    } else if (k == "line" && w.size() == 4 && ParseHex(w[1], a)) {
      d.lines.push_back({a, w[2] == "-" ? -1 : std::atoi(w[2].c_str()), std::atoi(w[3].c_str())});
      // SourceAt indexes files without a check of its own. With two files, number 2 is refused;
      // "-" became -1 and passes.
      if (d.lines.back().file >= int(d.files.size())) return fail("no file " + w[2]);
    } else if (k == "call" && w.size() == 3 && ParseHex(w[1], a) && ParseHex(w[2], b)) {
      d.calls.push_back({a, b});
    } else if (k == "inreg" && w.size() == 5 && ParseHex(w[3], a) && ParseHex(w[4], b)) {
      d.ranges.push_back({k, w[1], w[2], a, b});
    } else if (k == "unavail" && w.size() == 4 && ParseHex(w[2], a) && ParseHex(w[3], b)) {
      d.ranges.push_back({k, w[1], "", a, b});
    } else {
      return fail("cannot read \"" + line + "\"");
    }
  }
  if (!d.present) return fail("empty");
  return d;
}

const DebugLine* LineAt(const DebugInfo& d, uint32_t addr) {
  // Finds the first entry past addr, then steps back. With entries at 200h and 208h, address 206h
  // gives the one at 200h; an address before the first entry gives none.
  auto it = std::upper_bound(d.lines.begin(), d.lines.end(), addr,
                             [](uint32_t a, const DebugLine& l) { return a < l.addr; });
  if (it == d.lines.begin()) return nullptr;
  --it;
  return it->file < 0 ? nullptr : &*it;
}

const DebugProc* ProcAt(const DebugInfo& d, uint32_t addr) {
  for (const DebugProc& p : d.procs)
    if (addr >= p.start && addr < p.end) return &p;
  return nullptr;
}

std::string SourceAt(const DebugInfo& d, uint32_t addr) {
  const DebugLine* l = LineAt(d, addr);
  if (l == nullptr) return "";
  // LineAt returns no entry with a negative file, so the cast cannot wrap.
  return d.files[size_t(l->file)] + ":" + std::to_string(l->line);
}

}  // namespace c167sim
