// Execution tests: a program is compiled at -op0 to -op3, run in
// c167sim, and must send exactly the bytes worked out by hand from what the
// source means.
#pragma once
#include <string>
#include <vector>

namespace support {

struct Program {
  std::string name;
  std::string source;
  std::string expected;                   // the exact bytes on the serial line
  std::vector<std::string> simOptions{};  // e.g. {"--irq", "32:300:1"}
  std::string input{};                    // bytes for Read
  std::vector<std::string> compileOptions{};
};

// The output with CR and LF made visible; a long one (a program that runs
// away prints until --max stops it) shows its start and its end.
std::string Shown(const std::string& text);

// Compiles at every optimisation level, expects no errors, runs the program
// until it ends and compares the serial output.
void ExpectOutputAtEveryLevel(const Program& p);

// Runs every program at every level.
void ExpectAll(const std::vector<Program>& programs);

// A program that stops at a run-time report (a failed check, ASSERT): what
// it sends before, then the report's line, which c167sim also gives as its
// message, with status 5.
struct Stop {
  std::string name;
  std::string source;
  std::string before;  // what the program sends before it stops
  std::string failed;  // the report: "index out of range at M.mod:8"
};

// Each stop compiled with `option` at -op0 to -op3, in the default and a
// mapped RAM range.
void ExpectStops(const std::vector<Stop>& stops, const std::string& option);

}  // namespace support
