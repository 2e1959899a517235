// RIDO: the compiler's entry point. Reads the options that describe the
// target board and the module name, checks them, and runs the compile.
#include <pthread.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codegen/RUKG.h"
#include "parser/RUKP.h"
#include "scanner/RUKS.h"
#include "sprocs/SProcs.h"

namespace RIDO {

namespace {

void Help() {
  static const char* const kOptions[][2] = {
      {"ps", "Programstartaddress, even n, less than 64 k (default: 0)"},
      {"ws", "Number of waitstates, n = 0 ...15 (default: 2)"},
      {"rs", "Ramstartaddress (default $E000, start of XRAM)"},
      {"re", "Last ramaddress (default $E7FE, end of XRAM)"},
      {"sp", "Startvalue for Stackpointer (default $FE00)"},
      {"ss", "Stacksize in Bytes (default 1024)"},
      {"cp", "Startvalue for Contextpointer (default $F600)"},
      {"op", "Optimization level, n = 0..2 (default: 0)"},
      {"wd", "Watchdog, n=1: enabled, n=0: disabled (default: 0)"},
  };
  RUKS::Console("Oberon compiler for C16x version " + RUKP::VerStr + ", usage:");
  RUKS::Console("");
  RUKS::Console(" rukc [ option ] filename");
  RUKS::Console("");
  RUKS::Console("Possible options:");
  RUKS::Console("");
  for (const auto& o : kOptions) {
    RUKS::Console(std::string("    -") + o[0] + "\"n\": " + o[1]);
    RUKS::Console("");
  }
  RUKS::Console(" Hint: If n is hex escape the dollar-sign (e.g.: \\$)");
  RUKS::Console("");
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

// Stores one option; false when the letters name none.
bool SetOption(const std::string& OP, int32_t ARG) {
  using namespace RUKG;
  if (OP == "ps") ProgStart = ARG;
  else if (OP == "ws") WaitStates = static_cast<int16_t>(ARG);
  else if (OP == "rs") { RamStart = ARG; RamMapped = true; }
  else if (OP == "re") { RamStop = ARG; RamMapped = true; }
  else if (OP == "sp") StackP = ARG;
  else if (OP == "ss") StackSize = ARG;
  else if (OP == "cp") ContextP = ARG;
  else if (OP == "op") OpLevel = static_cast<int16_t>(ARG);
  else if (OP == "wd") { if (ARG == 1) Watchdog = true; }
  else return false;
  return true;
}

std::string moduleName;

// The compile runs on a thread of its own, with a stack deep enough for
// the parser's deepest accepted nesting.
void* CompileThread(void*) {
  RUKP::Compile(moduleName);
  return nullptr;
}

void RunCompile() {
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
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    Help();
    return 0;
  }
  for (size_t I = 0; I + 1 < args.size(); ++I) {
    const std::string& S = args[I];
    if (S.empty() || S[0] != '-') {
      RUKS::Console("Unknown option: " + S);
      return 0;
    }
    const std::string rest = S.substr(1);
    if (rest == "h") {
      Help();
      return 0;
    }
    const std::string OP = rest.substr(0, 2);
    const std::string value = rest.size() > 2 ? rest.substr(2) : "";
    int32_t ARG = 0;
    if (!ConvertValue(value, ARG)) {
      RUKS::Console("Value? " + value);
      return 0;
    }
    if (!SetOption(OP, ARG)) {
      RUKS::Console("Unknown option: " + OP);
      return 0;
    }
  }
  moduleName = args.back();
  const size_t N = moduleName.find(".mod");
  if (N != std::string::npos) moduleName.erase(N, 4);
  if (RUKG::ProgStart == 0 && CanRead("Startup.asm")) RUKG::ConfFile = "Startup.asm";
  if (RUKG::RamMapped) {
    const int32_t D = static_cast<int32_t>(int64_t{RUKG::RamStop} - RUKG::RamStart);
    if (D > 65534) {
      RUKS::Console(" defined RAM tpp large!");
      return 0;
    }
    if (D < 2046) {
      RUKS::Console(" defined RAM too small!");
      return 0;
    }
  }
  const std::string source = moduleName + ".mod";
  if (!CanRead(source)) {
    RUKS::Console(source + " does not exist!");
    return 0;
  }
  RunCompile();
  return 0;
}

}  // namespace RIDO

int main(int argc, char** argv) {
  // The units start in this order: each needs what the previous ones set up.
  RUKS::InitUnit();
  SProcs::InitUnit();
  RUKG::InitUnit();
  RUKP::InitUnit();
  const int status = RIDO::Main(argc, argv);
  std::fflush(stdout);
  return status;
}
