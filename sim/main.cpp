// c167sim [options] Module.asm -- runs the assembly program that rukc wrote.
//
// Exit status: 0 the program ended (a jump to itself or idle with no
// interrupt to come, or it ran past its last instruction); 1 bad command line
// or unreadable file; 2 the file has lines the reader does not accept;
// 3 stopped by --max, or waiting for serial input that has ended; 4 the chip
// would have trapped (and the program has no handler for it).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/hex.h"
#include "asm/program.h"
#include "asm/text.h"
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/debuginfo.h"
#include "sim/run.h"
#include "sim/stats.h"

namespace {

const char* const kUsage =
    "usage: c167sim [options] Module.asm|Image.hex\n"
    "  --check           only read the file; report every line not accepted\n"
    "  --trace           print each executed instruction and what it changed (stderr)\n"
    "  --max N           stop after N instructions executed (default 10000000; waiting\n"
    "                    is not counted), status 3\n"
    "  --max-time SECONDS\n"
    "                    stop after SECONDS of simulated time, status 3\n"
    "  --input FILE      bytes for serial channel 0 (default: standard input)\n"
    "  --irq N:PERIOD[:COUNT]\n"
    "                    request interrupt vector N (16..71) every PERIOD steps\n"
    "                    (instructions, interrupt entries, repeats of a waiting\n"
    "                    instruction), COUNT times (default: without end)\n"
    "  --stats           after the run, print instructions, CPU states (busy, waiting,\n"
    "                    in interrupts), time and image sizes (stderr)\n"
    "  --baud N          serial bytes take the time of a line at N baud (default: the\n"
    "                    time S0BG gives once S0CON.S0R is set, before that at once)\n"
    "  --clock HZ        CPU clock for timers, serial times and --stats (default 20000000)\n"
    "  --ports FILE      log each change of an output pin of P2, P3, P7, P8 to FILE:\n"
    "                    \"CYCLE Pn.BIT LEVEL\" per line\n"
    "  -h, --help        print this text\n"
    "  --version         print the version\n";

const char* const kVersion = "c167sim (rukc) 0.1";

int Usage(const std::string& msg) {
  if (!msg.empty()) std::fprintf(stderr, "c167sim: %s\n", msg.c_str());
  std::fputs(kUsage, stderr);
  return 1;
}

bool ParseIrq(const std::string& s, c167sim::IrqSource& irq) {
  size_t a = s.find(':');
  if (a == std::string::npos) return false;
  size_t b = s.find(':', a + 1);
  auto v = c167sim::ParseNumber(s.substr(0, a));
  auto p = c167sim::ParseNumber(s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
  std::optional<int64_t> n = int64_t(0);
  if (b != std::string::npos) n = c167sim::ParseNumber(s.substr(b + 1));
  if (!v || !p || !n || c167sim::IcAddress(int(*v)) == 0 || *p < 1 || *n < 0) return false;
  irq.vector = int(*v);
  irq.period = uint64_t(*p);
  irq.count = uint64_t(*n);
  return true;
}

bool IsHexFile(const std::string& path) {
  return path.size() > 4 && c167sim::Upper(path.substr(path.size() - 4)) == ".HEX";
}

// An Intel HEX image: bytes only, no source lines.
c167sim::Program ReadHexFile(const std::string& path) {
  c167sim::Program p;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    p.errors.push_back(path + ": cannot open");
    return p;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  std::string err;
  if (!c167sim::ReadHex(text, p.data, err)) p.errors.push_back(path + ": " + err);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  c167sim::Config cfg;
  bool check = false, trace = false, stats = false;
  std::string file, inputPath, portsPath;
  double maxSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--check") {
      check = true;
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--max") {
      auto n = value(v) ? c167sim::ParseNumber(v) : std::nullopt;
      if (!n || *n < 1) return Usage("--max needs a positive number");
      cfg.maxSteps = uint64_t(*n);
    } else if (a == "--max-time") {
      auto t = value(v) ? c167sim::ParseSeconds(v) : std::nullopt;
      if (!t) return Usage("--max-time needs a positive number of seconds");
      maxSeconds = *t;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--baud" || a == "--clock") {
      auto n = value(v) ? c167sim::ParseNumber(v) : std::nullopt;
      if (!n || *n < 1 || *n > 1'000'000'000) return Usage(a + " needs a positive number");
      (a == "--baud" ? cfg.baud : cfg.clockHz) = uint32_t(*n);
    } else if (a == "--ports") {
      if (!value(portsPath)) return Usage("--ports needs a file");
    } else if (a == "--input") {
      if (!value(inputPath)) return Usage("--input needs a file");
    } else if (a == "--irq") {
      c167sim::IrqSource irq;
      if (!value(v) || !ParseIrq(v, irq)) return Usage("--irq needs N:PERIOD[:COUNT], N in 16..71");
      cfg.irqs.push_back(irq);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("only one file can be run");
    }
  }
  if (file.empty()) return Usage("no file given");
  if (maxSeconds > 0) cfg.maxCycles = c167sim::SecondsToStates(maxSeconds, cfg.clockHz);
  c167sim::Program prog = IsHexFile(file) ? ReadHexFile(file) : c167sim::ReadProgramFile(file);
  for (const auto& e : prog.errors) std::fprintf(stderr, "%s\n", e.c_str());
  for (const auto& w : prog.missingIncludes) std::fprintf(stderr, "%s: skipped\n", w.c_str());
  if (!prog.errors.empty()) return prog.data.empty() && prog.errors.size() == 1 &&
                                    prog.errors[0].find(": cannot open") != std::string::npos
                                ? 1 : 2;
  if (check) return 0;
  std::string dbgError;
  const c167sim::DebugInfo dbg = c167sim::LoadDebug(file, prog, dbgError);
  if (!dbgError.empty()) std::fprintf(stderr, "c167sim: %s (run without it)\n", dbgError.c_str());

  std::FILE* in = nullptr;
  if (!inputPath.empty()) {
    in = std::fopen(inputPath.c_str(), "rb");
    if (!in) {
      std::fprintf(stderr, "c167sim: cannot open %s\n", inputPath.c_str());
      return 1;
    }
    cfg.inputFile = in;
  } else {
    cfg.inputFile = stdin;
  }
  std::FILE* ports = nullptr;
  if (!portsPath.empty()) {
    ports = std::fopen(portsPath.c_str(), "w");
    if (!ports) {
      std::fprintf(stderr, "c167sim: cannot write %s\n", portsPath.c_str());
      if (in) std::fclose(in);
      return 1;
    }
    cfg.ports = ports;
  }
  cfg.liveOutput = stdout;
  cfg.notes = stderr;
  if (trace) cfg.trace = stderr;
  if (dbg.present) cfg.debug = &dbg;
  c167sim::Machine m;
  c167sim::Reset(m, prog, cfg);
  int status = c167sim::Run(m);
  std::fflush(stdout);
  if (!m.message.empty()) std::fprintf(stderr, "c167sim: %s\n", m.message.c_str());
  if (!m.message.empty() && dbg.present) {
    // The limits stop before the next instruction (--max-time while idle:
    // at the idle instruction); the others at the one run.
    const bool limit = c167sim::Executed(m) >= cfg.maxSteps || (cfg.maxCycles && m.cycles >= cfg.maxCycles);
    const uint32_t at = limit && !(m.idling && c167sim::Executed(m) < cfg.maxSteps) ? m.ip : m.at;
    for (const std::string& l : c167sim::StopReport(m, dbg, at)) std::fprintf(stderr, "c167sim: %s\n", l.c_str());
  }
  if (stats) c167sim::PrintStats(stderr, m, prog);
  if (in) std::fclose(in);
  if (ports) std::fclose(ports);
  return status;
}
