// RIDO: the compiler's entry point. Reads the options that describe the
// target board and the module name, checks them, and runs the compile.
//
// Exit status: 0 when a program was generated without errors, and after the
// usage text or the version asked for; 1 when the source had errors (the log
// lists them) or ended early; 2 when nothing could be compiled (the command
// line, an option value, a source that is missing or unreadable, a file that
// cannot be written). Failures of the driver go to standard error.
#include <pthread.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/RIDO.h"

#include "codegen/RUKG.h"
#ifdef RUKC_LSP
#include "lsp/LSP.h"
#endif
#include "parser/RUKP.h"
#include "scanner/RUKS.h"
#include "sprocs/SProcs.h"

namespace RIDO {

bool CompileHere = false;

namespace {

// The options, in the order of the usage text. ORDER kLetters, kDescriptions.
enum Option { ps, ws, rs, re, sp, ss, cp, op, wd, ed, sl, db, lx, ck, kOptionCount };
constexpr const char* kLetters[kOptionCount] = {"ps", "ws", "rs", "re", "sp", "ss",
                                                "cp", "op", "wd", "ed", "sl", "db", "lx", "ck"};

// Each option's value and its parameter as last written (the default as if
// written), for the range checks and their messages.
int32_t value[kOptionCount];
std::string given[kOptionCount];

void Say(bool toErr, std::string_view line) {
  if (toErr) RUKS::ConsoleErr(line);
  else RUKS::Console(line);
}

// The usage text: on standard output when asked for, on standard error when
// the command line names no module.
void Help(bool toErr) {
  static const char* const kDescriptions[kOptionCount] = {
      "Programstartaddress, even n, less than 64 k (default: 0)",
      "Number of waitstates, n = 0 ...15 (default: 2)",
      "Ramstartaddress (default $E000, start of XRAM)",
      "Last ramaddress (default $E7FE, end of XRAM)",
      "Startvalue for Stackpointer (default $FE00)",
      "Stacksize in Bytes (default 1024)",
      "Startvalue for Contextpointer (default $F600)",
      "Optimization level, n = 0..3 (default: 0)",
      "Watchdog, n=1: enabled, n=0: disabled (default: 0)",
      "Errors for editors on stderr (file:line:col), n=1: on (default: 0)",
      "Source lines as comments in the .asm, n=1: on (default: 0)",
      "Debug information as ;@ comments in the .asm, n=1: on (default: 0)",
      "Language level, n=1: Oberon-07 Boolean expressions (default: 0)",
      "Run-time checks (index, division, bank depth), n=1: on (default: 0)",
  };
  Say(toErr, "Oberon compiler for C16x version " + RUKP::VerStr + ", usage:");
  Say(toErr, "");
  Say(toErr, " rukc [ option ] filename");
  Say(toErr, "");
  Say(toErr, "Possible options:");
  Say(toErr, "");
  for (int k = 0; k < kOptionCount; ++k) {
    Say(toErr, std::string("    -") + kLetters[k] + "\"n\": " + kDescriptions[k]);
    Say(toErr, "");
  }
  Say(toErr, " Hint: If n is hex escape the dollar-sign (e.g.: \\$)");
  Say(toErr, "");
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Converts an option value: blanks, a sign, a base prefix ($, x, X, 0x, 0X
// hexadecimal; % binary; & octal; none decimal), then digits of that base.
// Decimal values must fit a signed 32-bit number; the other bases may use
// all 32 bits as a two's-complement number.
bool ConvertValue(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  } else if (i < text.size() && text[i] == '&') {
    base = 8;
    ++i;
  }
  if (i == text.size()) return false;
  uint64_t u = 0;
  const uint64_t limit = base == 10 ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
  for (; i < text.size(); ++i) {
    int d = DigitValue(text[i]);
    if (d >= base) return false;
    u = u * base + d;
    if (u > limit) return false;
  }
  uint32_t w = static_cast<uint32_t>(u);
  if (negative) w = 0u - w;
  value = static_cast<int32_t>(w);
  return true;
}

bool CanRead(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* F = std::fopen(name.c_str(), "rb");
  if (F == nullptr) return false;
  std::fclose(F);
  return true;
}

void DefaultValues() {
  using namespace RUKG;
  const int32_t defaults[kOptionCount] = {ProgStart, WaitStates, RamStart, RamStop, StackP, StackSize,
                                          ContextP,  OpLevel,    0,        0,       0,      0,      0, 0};
  const char* const texts[kOptionCount] = {"0", "2", "$E000", "$E7FE", "$FE00", "1024",
                                           "$F600", "0", "0", "0", "0", "0", "0", "0"};
  for (int k = 0; k < kOptionCount; ++k) {
    value[k] = defaults[k];
    given[k] = std::string("-") + kLetters[k] + texts[k];
  }
}

// Stores one option; false when the letters name none.
bool SetOption(const std::string& OP, int32_t ARG, const std::string& S) {
  using namespace RUKG;
  int k = 0;
  while (k < kOptionCount && OP != kLetters[k]) ++k;
  switch (k) {
    case ps: ProgStart = ARG; break;
    case ws: WaitStates = static_cast<int16_t>(ARG); break;
    case rs: RamStart = ARG; RamMapped = true; break;
    case re: RamStop = ARG; RamMapped = true; break;
    case sp: StackP = ARG; break;
    case ss: StackSize = ARG; break;
    case cp: ContextP = ARG; break;
    case op: OpLevel = static_cast<int16_t>(ARG); break;
    case wd: if (ARG == 1) Watchdog = true; break;
    case ed: RUKS::EditorDiag = ARG == 1; break;
    case sl: RUKS::SourceLines = ARG == 1; break;
    case db: RUKS::DebugInfo = ARG == 1; break;
    case lx: RUKS::LangLevel = static_cast<int16_t>(ARG); break;
    case ck: RunChecks = ARG == 1; break;
    default: return false;
  }
  value[k] = ARG;
  given[k] = S;
  return true;
}

// True when option k's value lies in lo..hi (and is even, when asked);
// otherwise one line names the option as written and the allowed range.
bool InRange(int k, int32_t lo, int32_t hi, bool even, const std::string& range) {
  const int32_t v = value[k];
  if (v >= lo && v <= hi && (!even || v % 2 == 0)) return true;
  RUKS::ConsoleErr("Out of range: " + given[k] + " (allowed: " + range + ")");
  return false;
}

// The values a C167 program can work with: code and strings in the first
// 64 KB segment (string addresses are 16-bit words), word addresses even,
// RAM in the 16 MB address space, the system stack and the register banks
// in the internal RAM (0F600h to 0FDFFh; SP points above the first word
// pushed, a bank is 32 bytes), STKOV (SP minus the stack size) not below it.
bool OptionsUsable() {
  const int32_t ssMax = value[sp] - 0xF600;
  return InRange(ps, 0, 0xFFFE, true, "even n from 0 to $FFFE") &&
         InRange(ws, 0, 15, false, "n from 0 to 15") &&
         InRange(rs, 0, 0xFFFFFE, true, "even n from 0 to $FFFFFE") &&
         InRange(re, 0, 0xFFFFFE, true, "even n from 0 to $FFFFFE") &&
         InRange(sp, 0xF602, 0xFE00, true, "even n from $F602 to $FE00") &&
         InRange(ss, 2, ssMax, true, "even n from 2 to " + std::to_string(ssMax) + ", -sp minus $F600") &&
         InRange(cp, 0xF600, 0xFDE0, true, "even n from $F600 to $FDE0") &&
         InRange(op, 0, 3, false, "n from 0 to 3") &&
         InRange(ed, 0, 1, false, "n from 0 to 1") &&
         InRange(sl, 0, 1, false, "n from 0 to 1") &&
         InRange(db, 0, 1, false, "n from 0 to 1") &&
         InRange(lx, 0, 1, false, "n from 0 to 1") &&
         InRange(ck, 0, 1, false, "n from 0 to 1");
}

std::string moduleName;

// The compile runs on a thread of its own, with a stack deep enough for
// the parser's deepest accepted nesting.
void* CompileThread(void*) {
  RUKP::Compile(moduleName);
  return nullptr;
}

void RunCompile() {
  if (CompileHere) {
    CompileThread(nullptr);
    return;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{1} << 29);
  pthread_t t;
  if (pthread_create(&t, &attr, CompileThread, nullptr) != 0) {
    CompileThread(nullptr);  // no thread to be had: compile on this stack
  } else {
    pthread_join(t, nullptr);
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

int Main(int argc, char** argv) {
  RUKP::VerStr = "0.1";
  DefaultValues();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    Help(true);  // no module named: nothing compiled
    return 2;
  }
  for (size_t I = 0; I < args.size(); ++I) {
    const std::string& S = args[I];
    if (S == "--help") {
      Help(false);
      return 0;
    }
#ifdef RUKC_LSP
    if (S == "--lsp" && args.size() == 1) return LSP::Main();
    // (The language server compiling every module at level 1.)
    if (S == "--lsp" && args.size() == 2 && args[1] == "-lx1") return LSP::Main(1);
#endif
    if (S == "--version") {
      RUKS::Console("Oberon compiler for C16x, version " + RUKP::VerStr);
      return 0;
    }
    if (I + 1 == args.size()) {
      // The last parameter is the module name, unless it asks for the usage.
      if (S == "-h") {
        Help(false);
        return 0;
      }
      break;
    }
    if (S.empty() || S[0] != '-') {
      RUKS::ConsoleErr("Unknown option: " + S);
      return 2;
    }
    const std::string rest = S.substr(1);
    if (rest == "h") {
      Help(false);
      return 0;
    }
    const std::string OP = rest.substr(0, 2);
    const std::string text = rest.size() > 2 ? rest.substr(2) : "";
    int32_t ARG = 0;
    if (!ConvertValue(text, ARG)) {
      RUKS::ConsoleErr("Value? " + text);
      return 2;
    }
    if (!SetOption(OP, ARG, S)) {
      RUKS::ConsoleErr("Unknown option: " + OP);
      return 2;
    }
  }
  moduleName = args.back();
  const size_t N = moduleName.find(".mod");
  if (N != std::string::npos) moduleName.erase(N, 4);
  // Startup.asm is looked for beside the module, where the program is
  // written: the include line of the startup code names it from there.
  const size_t slash = moduleName.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : moduleName.substr(0, slash + 1);
  if (RUKG::ProgStart == 0 && CanRead(folder + "Startup.asm")) RUKG::ConfFile = "Startup.asm";
  if (RUKG::RamMapped) {
    const int32_t D = static_cast<int32_t>(int64_t{RUKG::RamStop} - RUKG::RamStart);
    if (D > 65534) {
      RUKS::ConsoleErr(" defined RAM tpp large!");
      return 2;
    }
    if (D < 2046) {
      RUKS::ConsoleErr(" defined RAM too small!");
      return 2;
    }
  }
  if (!OptionsUsable()) return 2;
  const std::string source = moduleName + ".mod";
  if (!CanRead(source)) {
    RUKS::ConsoleErr(source + " does not exist!");
    return 2;
  }
  RunCompile();
  return RUKS::error ? 1 : 0;
}

}  // namespace RIDO

int main(int argc, char** argv) {
  RIDO::StartUnits();
  const int status = RIDO::Main(argc, argv);
  std::fflush(stdout);
  return status;
}
