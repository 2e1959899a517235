/*
 * Compiles each program at four optimisation levels, runs it in the simulator and compares the
 * output byte for byte. ExpectAll and ExpectOutputAtEveryLevel handle programs that end normally,
 * ExpectStops those that end in a run-time report. Both print mismatches through Shown.
 */
#include "support/exec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"

namespace support {

std::string Shown(const std::string& text) {
  auto visible = [](const std::string& t) {
    std::string out;
    for (char c : t) {
      if (c == '\r') out += "\\r";
      else if (c == '\n') out += "\\n";
      else out += c;
    }
    return out;
  };
  // Cut before escaping, so no escape is split; the limits count raw bytes, and the result can be
  // longer than 400.
  if (text.size() <= 400) return visible(text);
  return visible(text.substr(0, 250)) + " ... " + visible(text.substr(text.size() - 150));
}

void ExpectOutputAtEveryLevel(const Program& p) {
  for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
    SCOPED_TRACE(p.name + " " + level);
    std::vector<std::string> options = p.compileOptions;
    options.push_back(level);
    harness::Run r = harness::CompileModule(p.source, options);
    EXPECT_EQ(r.status, 0) << r.console;
    if (r.log.has_value()) {
      ADD_FAILURE() << "compile errors:\n" << *r.log;
      // Only this level is given up; the remaining ones still run.
      continue;
    }
    // A clean compile gives back every register it took.
    EXPECT_EQ(r.console.find("RegUsed["), std::string::npos) << r.console;
    std::vector<std::string> simOptions = {"--max", "3000000"};
    simOptions.insert(simOptions.end(), p.simOptions.begin(), p.simOptions.end());
    harness::SimRun sim = harness::Simulate(r, "M.asm", simOptions, p.input);
    EXPECT_EQ(sim.status, 0) << Shown(sim.output);
    // A plain comparison keeps gtest from printing both texts in full; Shown shortens them.
    EXPECT_TRUE(sim.output == p.expected)
        << "expected: " << Shown(p.expected) << "\n  actual: " << Shown(sim.output);
  }
}

void ExpectAll(const std::vector<Program>& programs) {
  for (const Program& p : programs) ExpectOutputAtEveryLevel(p);
}

void ExpectStops(const std::vector<Stop>& stops, const std::string& option) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  // The empty entry is the default RAM range, so each stop runs 2 * 4 = 8 times.
  const std::vector<std::vector<std::string>> maps = {{}, {"-rs$40000", "-re$4FFFE"}};
  for (const Stop& s : stops) {
    for (const auto& map : maps) {
      for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
        SCOPED_TRACE(s.name + " " + level + (map.empty() ? "" : " mapped RAM"));
        std::vector<std::string> options = map;
        options.push_back(option);
        options.push_back(level);
        harness::Run r = harness::CompileModule(s.source, options);
        // Unlike the check in ExpectOutputAtEveryLevel, a failure here leaves the function, and
        // the remaining stops are not run.
        ASSERT_FALSE(r.log.has_value()) << *r.log;
        harness::SimRun sim = harness::Simulate(r, "M.asm", {"--max", "3000000"});
        EXPECT_EQ(sim.status, 5);
        // The report appears twice: sent by the program with CR LF, then in the simulator's own
        // message with LF. Simulate collects standard error along with the output.
        const std::string expected =
            s.before + s.failed + "\r\n" + "c167sim: run-time check failed: " + s.failed + "\n";
        EXPECT_TRUE(sim.output == expected)
            << "expected: " << Shown(expected) << "\n  actual: " << Shown(sim.output);
      }
    }
  }
}

}  // namespace support
