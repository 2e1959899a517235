// Runs hand-written programs with a stimulus file and a --ports log, for
// the tests of the converter, the CAPCOM unit and the GPT modes.
#pragma once
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "sim/periph/stimulus.h"

namespace c167sim::test {

struct SignalRun {
  std::unique_ptr<Result> r;
  std::vector<std::string> ports;  // the lines of the --ports log
};

// Runs `text` with the stimulus `stim` (the file's lines) and a ports log.
inline SignalRun RunWithSignals(const std::string& text, const std::string& stim) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/c167sim_signals_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  EXPECT_GE(fd, 0);
  std::FILE* f = fdopen(fd, "w");
  std::fputs(stim.c_str(), f);
  std::fclose(f);
  std::string err;
  EXPECT_TRUE(StimulusRead(name.data(), 20'000'000, err)) << err;
  std::remove(name.data());
  Config cfg;
  cfg.ports = std::tmpfile();
  SignalRun out;
  out.r = RunText(text, cfg);
  StimulusClear();
  std::rewind(cfg.ports);
  char line[128];
  while (std::fgets(line, sizeof line, cfg.ports)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.ports.push_back(s);
  }
  std::fclose(cfg.ports);
  return out;
}

// The program of `body` (lines with their tabs) at 0, ending in a loop on
// itself.
inline std::string Program(const std::string& body) {
  return "\torg\t0\n\tdiswdt\n" + body + "Stop:\tjmp\tStop\n";
}

// The cycles of the log lines for one pin ("P2.0") and level.
inline std::vector<uint64_t> Times(const std::vector<std::string>& log, const std::string& pin, int level) {
  std::vector<uint64_t> t;
  for (const auto& l : log) {
    uint64_t cycle = 0;
    char p[16];
    int v = 0;
    if (std::sscanf(l.c_str(), "%" SCNu64 " %15s %d", &cycle, p, &v) == 3 && pin == p && v == level) t.push_back(cycle);
  }
  return t;
}

}  // namespace c167sim::test
