// Source lines and procedure names for the profile and the coverage.
#include "sim/sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "asm/map.h"
#include "scanner/reader.h"

namespace c167sim {
namespace {

bool IsFile(const std::string& path) {
  // The error_code form makes a path that cannot be examined count as no file instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Beside the program, then where rukc looks for INSERT files.
std::string FindSource(const std::string& name, const std::string& programFile) {
  const std::filesystem::path beside = std::filesystem::path(programFile).parent_path() / name;
  if (IsFile(beside.string())) return beside.string();
  // The name is appended directly, so each folder has to end in its separator.
  for (const std::string& dir : RUKS::LibraryFolders())
    if (IsFile(dir + name)) return dir + name;
  return "";
}

void FromDebug(SourceMap& s, const DebugInfo& d, const std::string& programFile) {
  s.names = d.files;
  // One path for each name, even an empty one, keeps a file number valid in both lists.
  for (const std::string& n : d.files) s.paths.push_back(FindSource(n, programFile));
  for (size_t k = 0; k < d.lines.size(); ++k) {
    const DebugLine& l = d.lines[k];
    const uint32_t to = k + 1 < d.lines.size() ? d.lines[k + 1].addr : UINT32_MAX;
    // A line reaches to the next record's address. Of records at 200h, 200h and 206h, the first is
    // empty and dropped, and the second covers 200h to 206h. Records without a file leave a gap.
    if (l.file >= 0 && to > l.addr) s.ranges.push_back({l.addr, to, l.file, l.line});
  }
}

void FromAsm(SourceMap& s, const Program& p) {
  std::map<std::string, int> files;
  for (const auto& [addr, k] : p.at) {
    const Instr& in = p.code[k];
    // The number offered is the next free index in names; a file already seen keeps its old one.
    auto [it, fresh] = files.try_emplace(in.file, int(s.names.size()));
    if (fresh) {
      s.names.push_back(in.file);
      s.paths.push_back(IsFile(in.file) ? in.file : "");
    }
    s.ranges.push_back({addr, addr + uint32_t(in.size), it->second, in.line});
  }
}

}  // namespace

SourceMap BuildSourceMap(const Program& p, const DebugInfo& d, const std::string& programFile) {
  SourceMap s;
  if (d.present) FromDebug(s, d, programFile);
  else FromAsm(s, p);
  return s;
}

const SourceRange* RangeAt(const SourceMap& s, uint32_t addr) {
  // Finds the first range that starts after addr; only the one before it can hold addr. With
  // ranges 200h-206h and 210h-214h, 208h falls back to the first, lies past its end and gives
  // null.
  auto it = std::upper_bound(s.ranges.begin(), s.ranges.end(), addr,
                             [](uint32_t a, const SourceRange& r) { return a < r.from; });
  if (it == s.ranges.begin()) return nullptr;
  --it;
  return addr < it->to ? &*it : nullptr;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path, std::ios::binary);
  std::string l;
  while (std::getline(in, l)) {
    // Binary mode leaves the CR of a CR LF line end in place on every platform, so it is removed
    // here.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::map<uint32_t, std::string> ProcedureNames(const Program& p, const DebugInfo& d) {
  std::map<uint32_t, std::string> names;
  // A HEX image has no lines to cut into pieces.
  if (!p.code.empty())
    for (const MapPiece& pc : MapPieces(p)) names[pc.first] = pc.name != "-" ? pc.name : pc.kind;
  // Written last, so at a shared address the debug information's name replaces the map's.
  for (const DebugProc& pr : d.procs) names[pr.start] = pr.name;
  return names;
}

}  // namespace c167sim
