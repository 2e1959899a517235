// The stop report from the debug information.
#include "sim/debuginfo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "chip/instructions.h"
#include "chip/sfr.h"
#include "sim/cpu/decode.h"

namespace c167sim {
namespace {

// The register banks that the code of procedure p, from its start up to
// address at, has entered and not yet handed on: add CP, #32 enters the
// callee's bank, a call of a procedure hands it over (the callee leaves it
// on return), sub CP, #32 leaves one (after a runtime routine, which uses
// the bank it was given; -1 between the procedure's own sub CP and its
// return). The generator lays a call sequence out in address order, so
// reading the code from the start tells where a stop stands.
int32_t BanksAhead(const Machine& m, const DebugInfo& d, const DebugProc* p, uint32_t at) {
  if (p == nullptr) return 0;
  int32_t banks = 0;
  for (uint32_t a = p->start; a < at && a < p->end;) {
    uint8_t b[4];
    for (uint32_t k = 0; k < 4; ++k) b[k] = PeekByte(m, a + k);
    const Decoded ins = Decode(b, a);
    if (ins.kind == K_AluRegImm && ins.n < 0xF0 && isa::RegAddress(ins.n, false) == A_CP && ins.w == 32) {
      if (ins.sub == 0) ++banks;
      if (ins.sub == 2) --banks;
    }
    if (ins.kind == K_Calla || ins.kind == K_Callr) {
      const DebugProc* callee = ProcAt(d, (a & 0xFF0000u) | ins.w);
      if (callee != nullptr && callee->start == ((a & 0xFF0000u) | ins.w)) --banks;
    }
    a += ins.size == 0 ? 2 : ins.size;
  }
  return banks;
}

// Frames printed at most: the innermost ones and the outermost.
const size_t kShownFrames = 20;

// "F at Fact.mod:12", "writeval at 000304h" for code without a line.
std::string FrameText(const DebugInfo& d, const Frame& f) {
  char addr[16];
  std::snprintf(addr, sizeof addr, "%06Xh", unsigned(f.at));
  const std::string src = SourceAt(d, f.at);
  return (f.proc != nullptr ? f.proc->name : std::string("??")) + " at " + (src.empty() ? addr : src);
}

}  // namespace

DebugInfo LoadDebug(const std::string& file, const Program& prog, std::string& error) {
  const std::filesystem::path p(file);
  if (p.extension() != ".hex" && p.extension() != ".HEX") return DebugFromMarks(prog);
  std::filesystem::path dbg = p;
  dbg.replace_extension(".dbg");
  std::ifstream in(dbg, std::ios::binary);
  if (!in) return DebugInfo{};
  std::stringstream ss;
  ss << in.rdbuf();
  DebugInfo d = ReadDebug(ss.str(), error);
  if (!error.empty()) error = dbg.string() + ": " + error;
  return d;
}

std::vector<Frame> CallStack(const Machine& m, const DebugInfo& d, uint32_t at) {
  std::map<uint32_t, uint32_t> callOf;  // return address -> call instruction
  for (const auto& [call, ret] : d.calls) callOf[ret] = call;
  // Every call (and an interrupt) takes the next bank: the banks above the
  // first one bound the number of calls.
  const uint32_t cp = Cp(m);
  const DebugProc* inner = ProcAt(d, at);
  std::vector<Frame> frames = {{at, inner, uint32_t(int32_t(cp) - 32 * BanksAhead(m, d, inner, at)) & 0xFFFFu}};
  const size_t depth = cp >= d.cp ? (cp - d.cp) / 32 : 0;
  uint32_t sp = PeekWord(m, A_SP);
  for (uint32_t a = sp; a + 1 < d.sp && frames.size() <= depth; a += 2) {
    const uint32_t w = PeekWord(m, a);
    if (frames.back().proc != nullptr && frames.back().proc->kind == "interrupt") {
      // The interrupted code's IP, pushed on entry above its own pushes.
      const DebugProc* p = ProcAt(d, w);
      if (p != nullptr && p->kind != "interrupt")
        frames.push_back({w, p, uint32_t(int32_t(frames.back().bank) - 32 - 32 * BanksAhead(m, d, p, w)) & 0xFFFFu});
      continue;
    }
    auto it = callOf.find(w);
    // A call that has just pushed its return address is the frame's own.
    if (it == callOf.end() || (frames.size() == 1 && it->second == at)) continue;
    // The call's own bank is among those its caller's code has entered.
    const DebugProc* p = ProcAt(d, it->second);
    const uint32_t ahead = uint32_t(std::max(BanksAhead(m, d, p, it->second), 1));
    frames.push_back({it->second, p, (frames.back().bank - 32 * ahead) & 0xFFFFu});
  }
  return frames;
}

std::vector<std::string> StopReport(const Machine& m, const DebugInfo& d, uint32_t at) {
  std::vector<std::string> out;
  const std::vector<Frame> frames = CallStack(m, d, at);
  out.push_back("in " + FrameText(d, frames[0]));
  out.push_back("call stack (innermost first):");
  for (size_t k = 0; k < frames.size(); ++k) {
    if (k == kShownFrames && frames.size() > kShownFrames + 1) {
      out.push_back("  ... " + std::to_string(frames.size() - kShownFrames - 1) + " more");
      k = frames.size() - 1;
    }
    out.push_back("  #" + std::to_string(k) + " " + FrameText(d, frames[k]));
  }
  return out;
}

void TellSource(const Machine& m, uint32_t at) {
  if (m.cfg.debug == nullptr || m.cfg.notes == nullptr) return;
  for (const std::string& l : StopReport(m, *m.cfg.debug, at)) std::fprintf(m.cfg.notes, "c167sim: %s\n", l.c_str());
}

}  // namespace c167sim
