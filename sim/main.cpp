// c167sim [options] Module.asm -- runs the assembly program that rukc wrote.
//
// Exit status: 0 the program ended (a jump to itself or idle with no
// interrupt to come, or it ran past its last instruction); 1 bad command line
// (an option number out of range, --baud above ten times --clock), a file
// that cannot be read or is not a regular file, or a --ports log that cannot
// be written; 2 the file has lines the reader does not accept;
// 3 stopped by --max, or waiting for serial input that has ended; 4 the chip
// would have trapped (and the program has no handler for it); 5 a run-time
// check of rukc -ck1 failed (the message is the line the program sent).
#include <sys/stat.h>

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asm/files.h"
#include "asm/hex.h"
#include "asm/program.h"
#include "asm/text.h"
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/debug/dap.h"
#include "sim/debug/session.h"
#include "sim/debuginfo.h"
#include "sim/periph/bsl.h"
#include "sim/periph/flash.h"
#include "sim/periph/serialport.h"
#include "sim/periph/stimulus.h"
#include "sim/periph/vcd.h"
#include "sim/profile.h"
#include "sim/profile_report.h"
#include "sim/sources.h"
#include "sim/run.h"
#include "sim/stats.h"

namespace {

// Printed on stderr by Usage and on stdout by --help. The defaults and limits in this text are
// copies: 10000000 is Config::maxSteps, 16..71 is the range ParseIrq checks and D5h is the start
// value of chipId in main. Whoever changes one of them in the code must change it here too.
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
    "  --board NAME      the board's memory and bus as reset configures them: rom\n"
    "                    (default: code in on-chip ROM, a 16-bit demultiplexed bus),\n"
    "                    ext16, ext16mux, ext8, ext8mux (code on that external bus)\n"
    "  --ports FILE      log each change of an output pin of P2, P3, P7, P8 to FILE:\n"
    "                    \"CYCLE Pn.BIT LEVEL\" per line\n"
    "  --vcd FILE        write the signals to FILE as a Value Change Dump: port pins\n"
    "                    and directions, TXD0 and RXD0, interrupt request flags\n"
    "  --vcd-var NAME    with --vcd, also the SFR NAME or the global variable NAME\n"
    "                    (with rukc -db1); may be repeated\n"
    "  --serial pty|tcp:PORT\n"
    "                    serial channel 0 on a pseudo-terminal or on a TCP port of\n"
    "                    127.0.0.1 (its name on stderr; the run starts once a peer\n"
    "                    opens it); the input ends when the peer closes\n"
    "  --realtime        pace the simulated time to the wall clock\n"
    "  --stimulus FILE   drive input pins and serial bytes at given times (see the\n"
    "                    manual page for the format)\n"
    "  --profile FILE    write where the states went to FILE: procedures (calls, self\n"
    "                    and total states), interrupt vectors (durations, latencies)\n"
    "                    and the source lines (an annotated copy of the source)\n"
    "  --coverage FILE   write the lines and conditional jumps run to FILE, an lcov\n"
    "                    trace file for genhtml (merge runs with lcov -a)\n"
    "  --bsl             start in bootstrap mode (P0L.4 low at reset): the chip's loader\n"
    "                    takes 32 bytes on the --serial line (no program file)\n"
    "  --chip NAME       with --bsl, the chip that answers: c166, c167a, c165, c167,\n"
    "                    c167cr (default: c167cr, identification byte D5h)\n"
    "  --flash FILE      an Am29F400BB flash at CS0 from address 0, its contents kept\n"
    "                    in FILE; without --bsl the board powers on and runs it\n"
    "  --line-fault in|out:N:drop|BYTE\n"
    "                    on the --serial line, drop the N-th byte that the peer sends\n"
    "                    (in) or the chip sends (out), or change it to BYTE; may be\n"
    "                    repeated\n"
    "  --debug           run under the command-line debugger (gdb's commands)\n"
    "  -x FILE           with --debug: read debugger commands from FILE first\n"
    "  --dap             serve the Debug Adapter Protocol on standard input and output\n"
    "                    (for editors; the launch request names the program)\n"
    "  -h, --help        print this text\n"
    "  --version         print the version\n";

const char* const kVersion = "c167sim (rukc) 0.1";

// Returns the exit status for a bad command line, so that main can report and leave in one
// statement, "return Usage(...)". An empty message prints the option list alone.
int Usage(const std::string& msg) {
  if (!msg.empty()) std::fprintf(stderr, "c167sim: %s\n", msg.c_str());
  std::fputs(kUsage, stderr);
  return 1;
}

// A number of an option in lo..hi; false with `err` set otherwise. Plain
// decimal numbers of any length are read exactly, so that one too large is
// told apart from one that is not a number.
bool Number(const std::string& what, const std::string& s, int64_t lo, uint64_t hi, uint64_t& out,
            std::string& err) {
  // Sets `err` and returns false in one go, so each range test below can end with "return
  // range()". The message repeats the text as typed, which matters when the number was too long to
  // be stored.
  auto range = [&] {
    err = what + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + s;
    return false;
  };
  bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    // An overflow is reported through `ec` and leaves `out` unchanged. For example
    // 99999999999999999999 is above the largest 64-bit value, so it ends in the range message and
    // not in "needs a number".
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size()) return range();
  } else {
    // Whatever is not purely decimal digits, such as a text with a sign, goes to ParseNumber,
    // which decides whether it is a number at all.
    auto v = c167sim::ParseNumber(s);
    if (!v) {
      err = what + " needs a number, not \"" + s + "\"";
      return false;
    }
    // Tested while the value is still signed: a negative one would turn into a huge unsigned
    // number in the cast that follows.
    if (*v < lo) return range();
    out = uint64_t(*v);
  }
  // The first half also catches values above INT64_MAX, since they turn negative in the cast:
  // 9223372036854775808 passes from_chars but is below any `lo` used here. The second half is the
  // plain upper limit, so vector 72 fails against 71.
  if (int64_t(out) < lo || out > hi) return range();
  return true;
}

// N:PERIOD[:COUNT]. An explicit COUNT of 0 is refused: leaving COUNT out is
// how the option asks for requests without end.
bool ParseIrq(const std::string& s, c167sim::IrqSource& irq, std::string& err) {
  // Splits at the first two colons. In "20:1000:5" they are at 2 and 7, so the vector is "20", the
  // period is the 7 - 2 - 1 = 4 characters from position 3, "1000", and the count is "5". Anything
  // after the second colon belongs to the count, so a third colon makes the count invalid.
  size_t a = s.find(':');
  if (a == std::string::npos) {
    err = "--irq needs N:PERIOD[:COUNT], N in 16..71";
    return false;
  }
  size_t b = s.find(':', a + 1);
  std::string ps = s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  uint64_t v = 0, p = 0, n = 0;
  // The period starts at 1 because TickIrqs divides the step count by it. The count is only looked
  // at when there is a second colon; otherwise `n` stays 0, which IrqSource reads as "without
  // end".
  if (!Number("--irq: the vector", s.substr(0, a), 16, 71, v, err) ||
      !Number("--irq: the period", ps, 1, INT64_MAX, p, err) ||
      (b != std::string::npos && !Number("--irq: the count", s.substr(b + 1), 1, INT64_MAX, n, err)))
    return false;
  // TickIrqs sets the request bit in the word at IcAddress(vector). For a vector without a control
  // register that would be the word at address 0, which is ordinary memory of the program.
  if (c167sim::IcAddress(int(v)) == 0) {
    err = "--irq: vector " + std::to_string(v) + " has no interrupt control register";
    return false;
  }
  // `irq` is filled only after every check has passed, so a refused option leaves the caller's
  // value untouched.
  irq.vector = int(v);
  irq.period = p;
  irq.count = n;  // 0: without end
  return true;
}

// Asks about the open handle and not the path, so the answer is for the very file that will be
// read. If fstat fails the answer is false and the file is treated as readable input.
bool IsDirectory(std::FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

// The ending counts in any case: "a.Hex" is compared as ".HEX". The length test keeps the
// subtraction from wrapping on short names, and a name that is nothing but ".hex" is not taken as
// an image.
bool IsHexFile(const std::string& path) {
  return path.size() > 4 && c167sim::Upper(path.substr(path.size() - 4)) == ".HEX";
}

// An Intel HEX image: bytes only, no source lines.
c167sim::Program ReadHexFile(const std::string& path) {
  c167sim::Program p;
  std::string text, err;
  // Both failures add an error, but only a file that cannot be read sets `unreadable`. main turns
  // that into status 1, and bad contents into status 2.
  if (!c167sim::ReadRegularFile(path, text, err)) {
    p.errors.push_back(path + ": " + err);
    p.unreadable = true;
  } else if (!c167sim::ReadHex(text, p.data, err)) {
    p.errors.push_back(path + ": " + err);
  }
  return p;
}

// Writes a report after the run; false, with a message, when it cannot.
bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered text may reach the disk only at the close, so a full disk can show up here for the
  // first time. The file is closed after a failed write as well.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "c167sim: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

// Works in a fixed order: read the options, refuse combinations that do not fit, load the program,
// open the files and the serial line, then either hand over to a debugger session or reset a
// machine and run it, and finally write the reports. The combination checks wait until all options
// are read, because options may come in any order. From the moment files are open, an early return
// has to close those opened so far.
int main(int argc, char** argv) {
  c167sim::Config cfg;
  bool check = false, trace = false, stats = false, debugging = false, adapter = false, bsl = false;
  std::string file, script, inputPath, portsPath, vcdPath, serialLine, stimulusPath, flashPath;
  std::string profilePath, coveragePath;
  // The byte for c167cr, the default the usage text gives for --chip. As --chip may name that same
  // chip, `chipGiven` records whether the option was used at all.
  uint8_t chipId = 0xD5;
  std::vector<std::string> vcdVars;
  // 0 means that --max-time was not given.
  double maxSeconds = 0;
  bool lineFaults = false, chipGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the value of the current option and moves `i` past it, so the
    // loop does not see it as an option. It is taken whatever it looks like, even with a leading
    // dash. False means the option was the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v, err;
    if (a == "--check") {
      check = true;
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--max") {
      if (!value(v)) return Usage("--max needs a positive number");
      if (!Number("--max", v, 1, INT64_MAX, cfg.maxSteps, err)) return Usage(err);
    } else if (a == "--max-time") {
      // A missing value and one that ParseSeconds refuses both end as an empty optional, so one
      // message serves for both.
      auto t = value(v) ? c167sim::ParseSeconds(v) : std::nullopt;
      if (!t) return Usage("--max-time needs a positive number of seconds");
      maxSeconds = *t;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--baud" || a == "--clock") {
      uint64_t n = 0;
      if (!value(v)) return Usage(a + " needs a positive number");
      // The upper limit of 1000000000 fits in 32 bits, so the cast in the next statement loses
      // nothing.
      if (!Number(a, v, 1, 1'000'000'000, n, err)) return Usage(err);
      (a == "--baud" ? cfg.baud : cfg.clockHz) = uint32_t(n);
    } else if (a == "--board") {
      if (!value(v)) return Usage(std::string("--board needs a name: ") + c167sim::kBoardList);
      cfg.board = c167sim::BoardNumber(v);
      if (cfg.board < 0) return Usage("--board: no board " + v + " (" + c167sim::kBoardList + ")");
    } else if (a == "--ports") {
      if (!value(portsPath)) return Usage("--ports needs a file");
    } else if (a == "--vcd") {
      if (!value(vcdPath)) return Usage("--vcd needs a file");
    } else if (a == "--vcd-var") {
      if (!value(v)) return Usage("--vcd-var needs an SFR name");
      vcdVars.push_back(v);
    } else if (a == "--serial") {
      if (!value(serialLine)) return Usage("--serial needs pty or tcp:PORT");
    } else if (a == "--profile") {
      if (!value(profilePath)) return Usage("--profile needs a file");
    } else if (a == "--coverage") {
      if (!value(coveragePath)) return Usage("--coverage needs a file");
    } else if (a == "--stimulus") {
      if (!value(stimulusPath)) return Usage("--stimulus needs a file");
    } else if (a == "--realtime") {
      cfg.realtime = true;
    } else if (a == "--input") {
      if (!value(inputPath)) return Usage("--input needs a file");
    } else if (a == "--irq") {
      c167sim::IrqSource irq;
      if (!value(v)) return Usage("--irq needs N:PERIOD[:COUNT], N in 16..71");
      if (!ParseIrq(v, irq, err)) return Usage(err);
      cfg.irqs.push_back(irq);
    } else if (a == "--bsl") {
      bsl = true;
    } else if (a == "--chip") {
      if (!value(v) || !c167sim::BslChipId(v, chipId))
        return Usage("--chip needs c166, c167a, c165, c167 or c167cr");
      chipGiven = true;
    } else if (a == "--flash") {
      if (!value(flashPath)) return Usage("--flash needs a file");
    } else if (a == "--line-fault") {
      // A missing value is passed on as empty text, which leaves the verdict and its wording to
      // LineFaultAdd.
      if (!value(v)) v.clear();
      if (!c167sim::LineFaultAdd(v, err)) return Usage(err);
      lineFaults = true;
    } else if (a == "--debug") {
      debugging = true;
    } else if (a == "--dap") {
      adapter = true;
    } else if (a == "-x") {
      if (!value(script)) return Usage("-x needs a file");
    } else if (a == "--help" || a == "-h") {
      // Acts at once: arguments after it are not looked at, while a bad one before it has already
      // ended the run with status 1.
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" lands here too; it does not stand for standard input, which is the default
      // without --input anyway.
      return Usage("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("only one file can be run");
    }
  }
  // The debugger's sessions reset machines of their own: no flash and no
  // bootstrap loader there.
  if ((debugging || adapter) && (bsl || !flashPath.empty()))
    return Usage("--bsl and --flash do not go with --debug or --dap");
  // An editor's session: the launch request names the program.
  if (adapter && file.empty() && !debugging) return c167sim::debug::Adapter(cfg, argv[0]);
  // Reached with --dap only when a file or --debug was given as well, since --dap alone has
  // returned just above.
  if (adapter) return Usage("--dap takes no file and no --debug: the launch request names the program");
  // With the bootstrap loader the boot ROM runs; with the flash, what it
  // holds: no program file either way.
  if (!file.empty() && (bsl || !flashPath.empty()))
    return Usage(std::string(bsl ? "--bsl" : "--flash") + " runs no program file: " + file);
  if (file.empty() && !bsl && flashPath.empty()) return Usage("no file given");
  if (bsl && serialLine.empty()) return Usage("--bsl needs the --serial line");
  if (chipGiven && !bsl) return Usage("--chip needs --bsl");
  if (lineFaults && serialLine.empty()) return Usage("--line-fault needs the --serial line");
  // The dump follows one machine from reset to the end; a session resets
  // its own at every run.
  if (debugging && !vcdPath.empty()) return Usage("--vcd does not go with --debug");
  if (debugging && !(profilePath.empty() && coveragePath.empty()))
    return Usage("--profile and --coverage do not go with --debug");
  // Done after the loop because the number of states depends on --clock, which may follow
  // --max-time on the command line.
  if (maxSeconds > 0) cfg.maxCycles = c167sim::SecondsToStates(maxSeconds, cfg.clockHz);
  // A byte on the line takes ten bit times: at least one state each.
  if (cfg.baud && uint64_t(cfg.baud) > 10 * uint64_t(cfg.clockHz))
    return Usage("--baud " + std::to_string(cfg.baud) + " is more than ten times --clock " +
                 std::to_string(cfg.clockHz) + ": a byte would take no time");
  if (!vcdVars.empty() && vcdPath.empty()) return Usage("--vcd-var needs --vcd");
  // The failure path of LineOpen further down relies on this: with --serial, no input file can be
  // open there.
  if (!serialLine.empty() && !inputPath.empty()) return Usage("--serial and --input exclude each other");
  if (!stimulusPath.empty()) {
    std::string err;
    // Needs the final clock, so it too has to wait for the end of the option loop.
    if (!c167sim::StimulusRead(stimulusPath, cfg.clockHz, err)) {
      std::fprintf(stderr, "c167sim: %s\n", err.c_str());
      return 1;
    }
    if (c167sim::StimulusHasBytes() && !(inputPath.empty() && serialLine.empty()))
      return Usage("serial bytes of --stimulus exclude --input and --serial");
  }
  // Stays empty with --bsl alone, where there is neither a flash nor a program file. Machine
  // refers to its program by pointer, so this object has to live as long as the machine does.
  c167sim::Program prog;
  if (!flashPath.empty()) {
    std::string err;
    if (!c167sim::FlashOpen(flashPath, prog, err)) {
      std::fprintf(stderr, "c167sim: %s\n", err.c_str());
      return 1;
    }
  } else if (!file.empty()) {
    prog = IsHexFile(file) ? ReadHexFile(file) : c167sim::ReadProgramFile(file);
  }
  for (const auto& e : prog.errors) std::fprintf(stderr, "%s\n", e.c_str());
  // A missing include is only reported; unlike an error it does not stop the run.
  for (const auto& w : prog.missingIncludes) std::fprintf(stderr, "%s: skipped\n", w.c_str());
  if (!prog.errors.empty()) return prog.unreadable ? 1 : 2;
  // Leaves before the input is opened and before the port log or the signal dump is created, so a
  // check does not overwrite the results of an earlier run.
  if (check) return 0;
  std::string dbgError;
  // Debug information is optional: when loading it fails, the reason is printed and the run goes
  // on. cfg.debug later holds the address of this object, so it must outlive every use of the
  // configuration.
  const c167sim::DebugInfo dbg = file.empty() ? c167sim::DebugInfo{} : c167sim::LoadDebug(file, prog, dbgError);
  if (!dbgError.empty()) std::fprintf(stderr, "c167sim: %s (run without it)\n", dbgError.c_str());
  const c167sim::SourceMap sources = c167sim::BuildSourceMap(prog, dbg, file);
  // Coverage is reported by source line, so without line ranges the run is refused now and not
  // after it has finished.
  if (!coveragePath.empty() && sources.ranges.empty()) {
    std::fprintf(stderr, "c167sim: --coverage needs source lines: an .asm, or a .hex with its .dbg\n");
    return 1;
  }

  // Set only for a file opened here. Standard input goes straight into cfg.inputFile, so the
  // closing code that tests `in` never closes it.
  std::FILE* in = nullptr;
  if (!inputPath.empty()) {
    // A pipe or a terminal may feed the line; a folder reads as nothing.
    in = std::fopen(inputPath.c_str(), "rb");
    // On Linux, fopen opens a directory for reading without complaint and only the reads fail,
    // which RxPull would take for the end of the input.
    if (in && IsDirectory(in)) {
      std::fclose(in);
      std::fprintf(stderr, "c167sim: %s: a directory, not a file\n", inputPath.c_str());
      return 1;
    }
    if (!in) {
      std::fprintf(stderr, "c167sim: cannot open %s\n", inputPath.c_str());
      return 1;
    }
    cfg.inputFile = in;
  } else if (!debugging) {
    cfg.inputFile = stdin;  // under --debug the commands come from there
  }
  std::FILE* ports = nullptr;
  if (!portsPath.empty()) {
    // Opened before the run, so a path that cannot be written is reported before any instruction
    // is executed.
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
  if (!serialLine.empty()) {
    std::string err;
    // On failure only the port log needs closing here, because --serial and --input were refused
    // together earlier.
    if (!c167sim::LineOpen(serialLine, err)) {
      if (ports) std::fclose(ports);
      return Usage(err);
    }
  }
  if (debugging) {
    const int status = c167sim::debug::Session(prog, cfg, dbg, {file, script});
    if (in) std::fclose(in);
    if (ports) std::fclose(ports);
    return status;
  }
  // Comes before the flash, the boot loader and the signal dump, which all work on a machine that
  // has been reset. cfg must be complete by now; later settings go into m.cfg.
  c167sim::Reset(m, prog, cfg);
  if (!flashPath.empty()) c167sim::FlashAttach(m);
  // The note about an empty flash is left out with --bsl, because then the loader runs and not the
  // contents of the flash.
  if (bsl) c167sim::BslLoad(m, chipId);
  else if (!flashPath.empty() && prog.data.empty()) std::fprintf(stderr, "c167sim: the flash is empty\n");
  std::FILE* vcd = nullptr;
  if (!vcdPath.empty()) {
    std::string err;
    vcd = std::fopen(vcdPath.c_str(), "w");
    if (!vcd) err = "cannot write " + vcdPath;
    // Set in the machine's own configuration, since Reset has already been given cfg.
    m.cfg.vcd = vcd;
    if (vcd && !c167sim::VcdStart(m, vcdVars, err)) {
      std::fclose(vcd);
      // Marks the failure, so that a file that cannot be created and a dump that cannot start
      // share the clean-up below. The file just created is removed, so no useless dump is left
      // behind.
      vcd = nullptr;
      std::remove(vcdPath.c_str());
    }
    if (!vcd) {
      std::fprintf(stderr, "c167sim: %s\n", err.c_str());
      if (in) std::fclose(in);
      if (ports) std::fclose(ports);
      c167sim::LineClose(false);
      return 1;
    }
  }
  // Both reports draw on the same collected data, so either option starts the collection. The last
  // argument of ProfileStart tells whether --profile was among them.
  const bool collect = !(profilePath.empty() && coveragePath.empty());
  if (collect) c167sim::ProfileStart(m, c167sim::ProcedureNames(prog, dbg), !profilePath.empty());
  int status = c167sim::Run(m);
  if (collect) c167sim::ProfileFinish(m);
  if (vcd) {
    // Has to come before the close, while the dump file can still be written.
    c167sim::VcdFinish(m);
    std::fclose(vcd);
  }
  // The program's serial output goes to stdout, which may be buffered, while stderr is not.
  // Without the flush the messages below could appear ahead of output that came before them.
  std::fflush(stdout);
  if (!m.message.empty()) std::fprintf(stderr, "c167sim: %s\n", m.message.c_str());
  if (!m.message.empty() && dbg.present) {
    // The limits stop before the next instruction (--max-time while idle:
    // at the idle instruction); the others at the one run.
    const bool limit = c167sim::Executed(m) >= cfg.maxSteps || (cfg.maxCycles && m.cycles >= cfg.maxCycles);
    // With --max 100 and 100 instructions executed, the report names m.ip, the instruction that
    // would have come next. If --max-time ends an idle wait after 60 of those 100, it names m.at,
    // the idle instruction itself. Stops for other reasons also use m.at.
    const uint32_t at = limit && !(m.idling && c167sim::Executed(m) < cfg.maxSteps) ? m.ip : m.at;
    for (const std::string& l : c167sim::StopReport(m, dbg, at)) std::fprintf(stderr, "c167sim: %s\n", l.c_str());
  }
  if (stats) c167sim::PrintStats(stderr, m, prog);
  // A report that cannot be written replaces the program's own status with 1 but does not return,
  // so the second report, the line and the flash still get their turn.
  if (!profilePath.empty() && !WriteText(profilePath, c167sim::ProfileText(m, sources, file))) status = 1;
  if (!coveragePath.empty() && !WriteText(coveragePath, c167sim::CoverageText(m, sources))) status = 1;
  if (in) std::fclose(in);
  c167sim::LineClose(true);
  std::string flashErr;
  // Called with or without --flash. It comes after the run, so that what the program changed in
  // the flash is kept, and a failure outranks the program's own status.
  if (!c167sim::FlashSave(m, flashErr)) {
    std::fprintf(stderr, "c167sim: %s\n", flashErr.c_str());
    if (ports) std::fclose(ports);
    return 1;
  }
  // The log is the run's output as much as the console: a full disk makes
  // the run fail.
  if (ports && (std::ferror(ports) != 0) + (std::fclose(ports) != 0) > 0) {
    std::fprintf(stderr, "c167sim: cannot write %s\n", portsPath.c_str());
    return 1;
  }
  // The status from Run, or 1 if a report could not be written; a failed flash save or port log
  // has already returned 1.
  return status;
}
