// Frames and source lines of the debugger.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "chip/sfr.h"
#include "sim/debug/state.h"
#include "sim/sources.h"

namespace c167sim::debug {

// Turns the machine's current state into the stack frames, source lines and display values the
// debugger prints. The call stack is computed afresh from the machine on every request, and a
// frame number is resolved to a scope that variable lookup and expression evaluation use. Line
// text comes from files found through a source map or by name, with both the map and the lines
// kept in the shared state g after first use.
std::vector<Frame> Frames() { return CallStack(g.m, *g.d, g.m.ip); }

// A k past the outermost frame is clamped to it, so a selection left over from a deeper stack
// still resolves.
Scope ScopeOf(size_t k) {
  const std::vector<Frame> f = Frames();
  if (k >= f.size()) k = f.size() - 1;
  Scope s;
  s.at = f[k].at;
  s.proc = f[k].proc;
  s.bank = f[k].bank;
  return s;
}

namespace {

const std::vector<std::string>& SourceOf(int file) {
  const std::string& name = g.d->files[size_t(file)];
  auto it = g.sources.find(name);
  if (it != g.sources.end()) return it->second;
  // The entry is made before the file is opened, so a file that cannot be read stays cached as no
  // lines and is not tried again.
  std::vector<std::string>& lines = g.sources[name];
  std::ifstream in(SourcePath(name));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// "n=5, res=@0xe000: 1": the parameters of a frame.
std::string Args(const Scope& s) {
  std::string out;
  if (s.proc == nullptr) return out;
  for (const DebugVar& v : s.proc->vars) {
    if (v.kind != "param") continue;
    const Value val = VariableValue(g.m, *g.d, s, v);
    char ref[32] = "";
    if (v.where.rfind("ref ", 0) == 0 && !val.unavailable) std::snprintf(ref, sizeof ref, "@0x%x: ", unsigned(val.addr));
    out += (out.empty() ? "" : ", ") + v.name + "=" + ref + Show(g.m, val, 0);
  }
  return out;
}

}  // namespace

std::string SourcePath(const std::string& name) {
  namespace fs = std::filesystem;
  // The flag, not the map's content, records the attempt, so even an empty map is built only once.
  if (!g.mapped) g.map = BuildSourceMap(*g.prog, *g.d, g.opt.program);
  g.mapped = true;
  for (size_t k = 0; k < g.map.names.size() && k < g.map.paths.size(); ++k)
    if (g.map.names[k] == name && !g.map.paths[k].empty()) return fs::absolute(g.map.paths[k]).lexically_normal().string();
  // The working directory, as a run from there names its files.
  const fs::path beside = fs::path(g.opt.program).parent_path() / name;
  return fs::absolute(fs::is_regular_file(name) ? fs::path(name) : beside).lexically_normal().string();
}

std::string SourceLine(int file, int line) {
  if (file < 0 || size_t(file) >= g.d->files.size()) return "";
  const std::vector<std::string>& lines = SourceOf(file);
  if (line < 1 || size_t(line) > lines.size())
    return std::to_string(line) + "\tin " + g.d->files[size_t(file)];
  return std::to_string(line) + "\t" + lines[size_t(line) - 1];
}

std::string FrameText(size_t k, bool withAddress) {
  const std::vector<Frame> f = Frames();
  const Scope s = ScopeOf(k);
  std::string out;
  const DebugLine* l = LineAt(*g.d, s.at);
  char addr[32];
  std::snprintf(addr, sizeof addr, "0x%06x in ", unsigned(s.at));
  // The address is left out only for frame 0 standing exactly at the start of a line's code.
  if (withAddress && (l == nullptr || l->addr != s.at || k > 0)) out += addr;
  out += (s.proc != nullptr ? s.proc->name : std::string("??")) + " (" + Args(s) + ")";
  const std::string src = SourceAt(*g.d, s.at);
  if (!src.empty()) out += " at " + src;
  return out;
}

void PrintLocation(size_t k, bool header) {
  const Scope s = ScopeOf(k);
  if (header) std::printf("%s\n", FrameText(k, true).c_str());
  const DebugLine* l = LineAt(*g.d, s.at);
  if (l == nullptr || l->line == 0) {
    if (!header) std::printf("0x%06x in %s ()\n", unsigned(s.at), s.proc ? s.proc->name.c_str() : "??");
    return;
  }
  if (!header && l->addr != s.at && k == 0) std::printf("0x%06x\t", unsigned(s.at));
  std::printf("%s\n", SourceLine(l->file, l->line).c_str());
  g.listFile = l->file;
  g.listNext = l->line + 5;
}

void PrintLine(uint32_t addr) {
  const std::string frame = FrameText(0, false);
  const std::string src = SourceAt(*g.d, addr);
  // Frame 0's own position is cut off and addr's put in its place; without " at ", find gives npos
  // and the whole text stays.
  std::printf("%s\n", (frame.substr(0, frame.find(" at ")) + (src.empty() ? "" : " at " + src)).c_str());
  const DebugLine* l = LineAt(*g.d, addr);
  if (l != nullptr && l->line > 0) std::printf("%s\n", SourceLine(l->file, l->line).c_str());
}

void ShowDisplays() {
  for (size_t k = 0; k < g.displays.size(); ++k) {
    // Empty slots keep their place, so the numbers of later displays do not shift.
    if (g.displays[k].empty()) continue;
    std::string error;
    const Value v = Evaluate(g.m, *g.d, ScopeOf(g.selected), g.displays[k], error);
    std::printf("%zu: %s = %s\n", k + 1, g.displays[k].c_str(), error.empty() ? Show(g.m, v, 0).c_str() : error.c_str());
  }
}

}  // namespace c167sim::debug
