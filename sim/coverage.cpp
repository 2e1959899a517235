// The --coverage trace file, in the text format of lcov's geninfo: per
// source file its functions (FN, FNDA), its conditional jumps (BRDA: branch
// 0 jumped, branch 1 went on behind the jump) and its lines (DA).
#include <filesystem>
#include <map>

#include "sim/profile.h"
#include "sim/profile_report.h"

namespace c167sim {
namespace {

struct Branch {
  int line = 0, block = 0;
  uint32_t addr = 0;
};

// The conditional jumps in the code of file f, in address order; block
// counts them within their line.
std::vector<Branch> Branches(const Machine& m, const SourceMap& s, int f) {
  std::vector<Branch> out;
  std::map<int, int> perLine;
  for (const SourceRange& r : s.ranges) {
    if (r.file != f) continue;
    for (uint32_t a = r.from; a < r.to && a < kMemSize; ) {
      const Decoded d = Decode(&m.mem[a], a);
      if (d.kind == K_Undef) break;
      if (IsConditional(d)) out.push_back({r.line, perLine[r.line]++, a});
      a += d.size;
    }
  }
  return out;
}

const AddrCounts* CountsAt(uint32_t a) {
  const auto it = AddressCounts().find(a);
  return it == AddressCounts().end() ? nullptr : &it->second;
}

std::string Functions(const SourceMap& s, int f) {
  std::string fn, fnda;
  int found = 0, hit = 0;
  for (const auto& [a, p] : ProcedureCounts()) {
    const SourceRange* r = RangeAt(s, a);
    if (!r || r->file != f) continue;
    const AddrCounts* c = CountsAt(a);
    const uint64_t runs = c ? c->runs : 0;
    fn += "FN:" + std::to_string(r->line) + "," + p.name + "\n";
    fnda += "FNDA:" + std::to_string(runs) + "," + p.name + "\n";
    ++found;
    hit += runs > 0;
  }
  return fn + fnda + "FNF:" + std::to_string(found) + "\nFNH:" + std::to_string(hit) + "\n";
}

std::string BranchLines(const Machine& m, const SourceMap& s, int f) {
  std::string out;
  int found = 0, hit = 0;
  for (const Branch& b : Branches(m, s, f)) {
    const AddrCounts* c = CountsAt(b.addr);
    const std::string head = "BRDA:" + std::to_string(b.line) + "," + std::to_string(b.block) + ",";
    if (!c || c->runs == 0) {
      out += head + "0,-\n" + head + "1,-\n";
    } else {
      out += head + "0," + std::to_string(c->taken) + "\n";
      out += head + "1," + std::to_string(c->runs - c->taken) + "\n";
      hit += (c->taken > 0) + (c->runs > c->taken);
    }
    found += 2;
  }
  return out + "BRF:" + std::to_string(found) + "\nBRH:" + std::to_string(hit) + "\n";
}

// A line's count is that of its most executed instruction.
std::string DataLines(const SourceMap& s, int f) {
  std::map<int, uint64_t> lines;
  for (const SourceRange& r : s.ranges)
    if (r.file == f) lines[r.line];
  for (const auto& [a, c] : AddressCounts()) {
    const SourceRange* r = RangeAt(s, a);
    if (r && r->file == f) lines[r->line] = std::max(lines[r->line], c.runs);
  }
  std::string out;
  int hit = 0;
  for (const auto& [n, c] : lines) {
    out += "DA:" + std::to_string(n) + "," + std::to_string(c) + "\n";
    hit += c > 0;
  }
  return out + "LF:" + std::to_string(lines.size()) + "\nLH:" + std::to_string(hit) + "\n";
}

}  // namespace

std::string CoverageText(const Machine& m, const SourceMap& s) {
  std::string out;
  for (size_t f = 0; f < s.names.size(); ++f) {
    bool code = false;
    for (const SourceRange& r : s.ranges) code = code || r.file == int(f);
    if (!code) continue;
    // lcov names a source by its absolute path.
    std::error_code ec;
    const std::string path = s.paths[f].empty() ? s.names[f] : s.paths[f];
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    out += "TN:\nSF:" + (ec ? path : abs.lexically_normal().string()) + "\n";
    out += Functions(s, int(f)) + BranchLines(m, s, int(f)) + DataLines(s, int(f)) + "end_of_record\n";
  }
  return out;
}

}  // namespace c167sim
