// Runs small hand-written programs in-process and gives access to the
// machine afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "asm/program.h"
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/run.h"

namespace c167sim::test {

struct Result {
  Program prog;
  Machine m;
  int status = -1;

  uint16_t R(int k) const { return Gpr(m, k); }
  uint16_t Word(uint32_t a) const { return PeekWord(m, a); }
  uint8_t Byte(uint32_t a) const { return PeekByte(m, a); }
  uint16_t Flags() const { return Psw(m) & 0x1F; }
  uint16_t Sp() const { return PeekWord(m, A_SP); }
};

// For the printed parameters of the case tables: a word as "1234h", the
// flags N C V Z E by their letters ("-" for none), a text in quotes with
// tabs and line ends shown, bytes as "F6 F3 00 E0 | 0D FF" (one group per
// instruction).
inline std::string HexWord(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04Xh", unsigned(v));
  return buf;
}

inline std::string FlagLetters(uint16_t flags) {
  std::string s;
  const char* letters = "NCVZE";
  for (int k = 0; k < 5; ++k)
    if (flags & (1u << k)) s += letters[k];
  return s.empty() ? "-" : s;
}

inline std::string Quoted(const char* text) {
  std::string s = "\"";
  for (const char* p = text; *p; ++p) {
    if (*p == '\t') s += "\\t";
    else if (*p == '\n') s += "\\n";
    else if (*p == '\r') s += "\\r";
    else if (*p == '"') s += "\\\"";
    else s += *p;
  }
  return s + "\"";
}

inline std::string ByteGroups(const std::vector<std::vector<uint8_t>>& code) {
  std::string s;
  for (const auto& ins : code) {
    if (!s.empty()) s += " |";
    for (uint8_t b : ins) {
      char buf[4];
      std::snprintf(buf, sizeof buf, " %02X", unsigned(b));
      s += buf;
    }
  }
  return s;
}

// Reads `text` and runs it; a reader error fails the test.
inline std::unique_ptr<Result> RunText(const std::string& text, Config cfg = {}) {
  auto r = std::make_unique<Result>();
  r->prog = ReadProgram(text, "t.asm");
  for (const auto& e : r->prog.errors) ADD_FAILURE() << e;
  if (cfg.maxSteps == 10'000'000) cfg.maxSteps = 100'000;
  Reset(r->m, r->prog, cfg);
  r->status = Run(r->m);
  return r;
}

// Runs `body` (instruction lines, each without the leading tab) placed at
// 0200h and followed by the endless loop "Stop: jmp Stop".
inline std::unique_ptr<Result> RunBody(const std::string& body, Config cfg = {}) {
  std::string text = "\torg\t0200h\n";
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    size_t colon = line.find(':'), blank = line.find_first_of(" \t");
    bool label = colon != std::string::npos && colon < blank;
    if (!line.empty()) text += (label ? "" : "\t") + line + "\n";
    start = end + 1;
  }
  text += "Stop:\tjmp\tStop\n";
  return RunText(text, cfg);
}

}  // namespace c167sim::test
