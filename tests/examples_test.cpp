// The bundled examples, compiled and run as the README tells a new user to:
// each compiles without a message and prints, in c167sim, exactly the text
// the README promises. The expected texts are worked out from what each
// program means (the primes below 100, the codes of the characters sent to
// Echo, five timer ticks), so a fault in the generated code shows up here as
// a wrong line of output. Every example runs at each optimisation level:
// the level may change the code, never what the program prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// examples/ of the source tree that holds this test file.
fs::path ExamplesDir() {
  return fs::path(__FILE__).parent_path().parent_path() / "examples";
}

std::string ReadSource(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing example " << p;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Joins lines as the serial routines send them: each WriteLn ends in CR LF.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

struct Example {
  std::string module;                 // examples/<module>.mod
  std::vector<std::string> simOptions;
  std::string input;                  // bytes for Read
  std::string output;                 // what the README says it prints
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.module; }

std::vector<Example> Examples() {
  std::vector<std::string> blink = {"Blink"};
  for (int i = 1; i <= 10; ++i) blink.push_back("step " + std::to_string(i));
  blink.push_back("done");

  return {
      {"Blink", {}, "", CrLf(blink)},
      // "O" is 79 = 4Fh, "k" 107 = 6Bh, "!" 33 = 21h; "." ends the echo.
      {"Echo", {}, "Ok!.",
       CrLf({"Echo: type text, end with .", "1: O = 79 = $004F",
             "2: k = 107 = $006B", "3: ! = 33 = $0021", "3 characters"})},
      // Timer 0 itself requests T0INT: from 0 the first overflow comes after
      // 65536 ticks, then one every 1000h ticks from T0REL = 0F000h, far
      // apart enough that the main loop reports every count.
      {"Ticker", {}, "",
       CrLf({"tick 1", "tick 2", "tick 3", "tick 4", "tick 5",
             "done after 5 ticks"})},
      // The stimulus' bursts: rises 1 ms, 400 us, 2.5 ms and 20 ms apart,
      // 2500, 1000, 6250 and 50000 counts of 0.4 us; 2500000 / counts Hz.
      {"FreqMeter", {"--stimulus", (ExamplesDir() / "FreqMeter.stim").string()}, "",
       CrLf({"FreqMeter", "1000 Hz, period 1000 us", "2500 Hz, period 400 us",
             "400 Hz, period 2500 us", "50 Hz, period 20000 us"})},
      {"Primes", {}, "",
       CrLf({"Primes up to 100:",
             " 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79"
             " 83 89 97",
             "25 primes"})},
      // The memory of SpiRead.stim answers the ID command 9Fh with EFh,
      // 40h, 18h after the command byte, and the read command 03h with the
      // bytes of "C167" after the command and three address bytes.
      {"SpiRead", {"--stimulus", (ExamplesDir() / "SpiRead.stim").string()}, "",
       CrLf({"ID 00EF 0040 0018", "data C167"})},
      // Dimmer.stim sets AN0 to 0 V, 1.25 V, 2.5 V and 5 V between the
      // readings 10 ms apart: codes 1024 x V / 5, at most 1023; the width
      // register gets 1024 - code, the duty is code x 100 / 1024, rounded
      // down.
      {"Dimmer", {"--stimulus", (ExamplesDir() / "Dimmer.stim").string()}, "",
       CrLf({"AN0 0: width 1024, duty 0 %", "AN0 256: width 768, duty 25 %",
             "AN0 512: width 512, duty 50 %", "AN0 1023: width 1, duty 99 %"})},
  };
}

class ExampleRun
    : public ::testing::TestWithParam<std::tuple<Example, std::string>> {};

TEST_P(ExampleRun, CompilesCleanlyAndPrintsWhatTheReadmeSays) {
  const auto& [ex, level] = GetParam();
  std::string src = ReadSource(ExamplesDir() / (ex.module + ".mod"));
  auto run = harness::Compile({level, ex.module}, {{ex.module + ".mod", src}});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.log.has_value()) << "log:\n" << run.log.value_or("");
  EXPECT_NE(run.console.find("code generated"), std::string::npos)
      << run.console;
  ASSERT_TRUE(run.asm_.has_value());

  auto sim = harness::Simulate(run, ex.module + ".asm", ex.simOptions,
                               ex.input);
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_EQ(sim.output, ex.output);
}

INSTANTIATE_TEST_SUITE_P(
    Bundled, ExampleRun,
    ::testing::Combine(::testing::ValuesIn(Examples()),
                       ::testing::Values("-op0", "-op1", "-op2", "-op3")),
    [](const auto& info) {
      return std::get<0>(info.param).module + "_" +
             std::get<1>(info.param).substr(1);
    });

// Blink drives its LED through the alias Led; the program must name the
// port itself, since the assembler knows no register called Led.
TEST(Examples, BlinkWritesThePortBehindTheAlias) {
  std::string src = ReadSource(ExamplesDir() / "Blink.mod");
  auto run = harness::Compile({"Blink"}, {{"Blink.mod", src}});
  ASSERT_TRUE(run.asm_.has_value());
  bool writesP2 = false;
  for (const auto& line : harness::MainBody(*run.asm_)) {
    EXPECT_EQ(line.find("Led"), std::string::npos) << line;
    if (line.rfind("\tmov\tP2, ", 0) == 0) writesP2 = true;
  }
  EXPECT_TRUE(writesP2);
}

// Blink's 20 ms steps, timed as the chip would run them on c167sim's default
// board: the --ports log holds P2.0's level at each step, odd steps 1; two
// changes lie one step apart, DelayMs(20) (20 ms, 400000 states at 20 MHz)
// and the rest of the step (the write of Led, "step i" on the line, which
// is instant here, the FOR loop): within 1% of 20 ms.
TEST(Examples, BlinkStepsTakeTwentyMilliseconds) {
  std::string src = ReadSource(ExamplesDir() / "Blink.mod");
  auto run = harness::Compile({"Blink"}, {{"Blink.mod", src}});
  ASSERT_EQ(run.status, 0) << run.console;
  harness::SimRun s = harness::Simulate(run, "Blink.asm", {"--ports", "ports.log"});
  ASSERT_EQ(s.status, 0) << s.output;
  std::optional<std::string> log = harness::ReadFile(run.dir + "/ports.log");
  ASSERT_TRUE(log.has_value());
  std::vector<unsigned long long> at;
  std::vector<int> level;
  size_t pos = 0;
  while (pos < log->size()) {
    unsigned long long cycle = 0;
    int bit = 0, lv = 0;
    ASSERT_EQ(std::sscanf(log->c_str() + pos, "%llu P2.%d %d", &cycle, &bit, &lv), 3) << *log;
    EXPECT_EQ(bit, 0);
    at.push_back(cycle);
    level.push_back(lv);
    pos = log->find('\n', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  // The pin becomes an output (logged low), then steps 1 to 10 set 1, 0, ...
  ASSERT_EQ(at.size(), 11u) << *log;
  for (size_t k = 1; k < at.size(); ++k) EXPECT_EQ(level[k], int(k % 2)) << k;
  for (size_t k = 2; k < at.size(); ++k) {
    EXPECT_GE(at[k] - at[k - 1], 400000u) << k;
    EXPECT_LE(at[k] - at[k - 1], 404000u) << k;
  }
}

// The README's tour shows the log of examples/errors/Oops.mod: one line per
// faulty source line, the module still translated, status 1 (no program to
// run), no "code generated". The undefined name at the end of line 8 is reported on
// line 9, because the scanner has already read that line's end when the
// name is looked up.
TEST(Examples, OopsLogsItsThreeMistakes) {
  std::string src = ReadSource(ExamplesDir() / "errors" / "Oops.mod");
  auto run = harness::Compile({"Oops"}, {{"Oops.mod", src}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console.find("code generated"), std::string::npos);
  ASSERT_TRUE(run.log.has_value());
  EXPECT_EQ(*run.log, CrLf({"  Line    6 : := ?", "  Line    9 : undef: step",
                            "  Line   10 : THEN?"}));
  EXPECT_TRUE(run.asm_.has_value());
}

}  // namespace
