// c167sim --dap: the launch request. A module is compiled first by the
// rukc beside c167sim; the image is read as a plain run reads it.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "asm/files.h"
#include "asm/hex.h"
#include "asm/text.h"
#include "chip/sfr.h"
#include "sim/debug/dap_state.h"
#include "sim/debuginfo.h"
#include "sim/stats.h"

namespace c167sim::debug::dap {

Program gProg;
DebugInfo gDbg;
Config gCfg;
std::string gSelf;
bool gLaunched = false, gStopOnEntry = false;

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Compiles a module with rukc -db1 and the launch's compiler options;
// "" or what went wrong. The .asm is written beside the module.
std::string Compile(const std::string& module, const Json& args) {
  const std::filesystem::path rukc = std::filesystem::path(gSelf).parent_path() / "rukc";
  // -ed1: the errors on standard error as FILE:LINE:COLUMN, for the editor.
  std::string cmd = Quote(rukc.string()) + " -db1 -ed1";
  for (const Json& a : Arr(args, "compilerArgs"))
    if (a.is_string()) cmd += " " + Quote(a.get<std::string>());
  cmd += " " + Quote(module) + " 2>&1 </dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "cannot start " + rukc.string();
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int status = pclose(p);
  Output("console", text);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "rukc could not compile " + module + (text.empty() ? "" : ":\n" + text);
  return "";
}

// The further options of a launch: those of a run that a debug session
// takes. "" or what is wrong.
std::string RunOptions(const Json& list, Config& cfg) {
  for (size_t k = 0; k < list.size(); ++k) {
    const std::string a = list[k].is_string() ? list[k].get<std::string>() : "";
    const std::string v = k + 1 < list.size() && list[k + 1].is_string() ? list[k + 1].get<std::string>() : "";
    const auto n = ParseNumber(v);
    if (a == "--max" && n && *n > 0) cfg.maxSteps = uint64_t(*n);
    else if (a == "--clock" && n && *n > 0 && *n <= 1'000'000'000) cfg.clockHz = uint32_t(*n);
    else if (a == "--baud" && n && *n > 0 && *n <= 1'000'000'000) cfg.baud = uint32_t(*n);
    else if (a == "--max-time" && ParseSeconds(v)) cfg.maxCycles = SecondsToStates(*ParseSeconds(v), cfg.clockHz);
    else if (a == "--irq") {
      // N:PERIOD[:COUNT]; no COUNT: without end.
      IrqSource irq;
      int64_t part[3] = {0, 0, 0};
      size_t b = 0, k2 = 0;
      for (; k2 < 3 && b <= v.size(); ++k2) {
        const size_t e = std::min(v.find(':', b), v.size());
        const auto n2 = ParseNumber(v.substr(b, e - b));
        if (!n2) break;
        part[k2] = *n2;
        b = e + 1;
      }
      if (k2 < 2 || b <= v.size() || part[0] < 16 || part[0] > 71 || IcAddress(int(part[0])) == 0 || part[1] < 1 ||
          (k2 == 3 && part[2] < 1))
        return "--irq needs N:PERIOD[:COUNT], not " + v;
      irq.vector = int(part[0]);
      irq.period = uint64_t(part[1]);
      irq.count = uint64_t(part[2]);
      cfg.irqs.push_back(irq);
    } else {
      return "the launch's args: " + a + (v.empty() ? "" : " " + v) + " is not an option of a debug run";
    }
    ++k;
  }
  return "";
}

// The program's image: an assembly text or an Intel HEX file.
std::string Load(const std::string& file) {
  const bool hex = file.size() > 4 && Upper(file.substr(file.size() - 4)) == ".HEX";
  gProg = Program{};
  if (hex) {
    std::string text, err;
    if (!ReadRegularFile(file, text, err) || !ReadHex(text, gProg.data, err)) return file + ": " + err;
  } else {
    gProg = ReadProgramFile(file);
  }
  std::string errors;
  for (const std::string& e : gProg.errors) errors += e + "\n";
  if (!errors.empty()) return errors;
  std::string err;
  gDbg = LoadDebug(file, gProg, err);
  if (!err.empty()) Output("console", err + " (run without it)\n");
  return "";
}

}  // namespace

void Launch(const Json& req) {
  const Json args = Obj(req, "arguments");
  std::string program = Str(args, "program");
  if (program.empty()) return Fail(req, "launch needs a program (.mod, .asm or .hex)");
  program = std::filesystem::absolute(program).lexically_normal().string();
  std::string error;
  if (program.size() > 4 && Upper(program.substr(program.size() - 4)) == ".MOD") {
    error = Compile(program, args);
    program = program.substr(0, program.size() - 4) + ".asm";
  }
  Config cfg = gCfg;
  if (error.empty()) error = RunOptions(Arr(args, "args"), cfg);
  if (const std::string baud = std::to_string(Int(args, "baud", 0)); baud != "0")
    if (error.empty()) error = RunOptions(Json::array({"--baud", baud}), cfg);
  if (const std::string input = Str(args, "input"); error.empty() && !input.empty()) {
    cfg.inputFile = std::fopen(input.c_str(), "rb");
    if (cfg.inputFile == nullptr) error = "cannot open " + input;
  }
  if (error.empty()) error = Load(program);
  if (!error.empty()) return Fail(req, error);
  cfg.liveOutput = nullptr;  // the output events carry it
  cfg.debug = gDbg.present ? &gDbg : nullptr;
  g.prog = &gProg;
  g.cfg = cfg;
  g.d = &gDbg;
  g.opt.program = program;
  StartProgram();
  gStopOnEntry = Bool(args, "stopOnEntry", false);
  gLaunched = true;
  Respond(req);
  if (!gDbg.present) Output("console", "(no debugging symbols found in " + program + ")\n");
  Event("initialized");
}

}  // namespace c167sim::debug::dap
