// c167sim --profile and --coverage on compiled modules. The checks do not
// depend on what an instruction costs: the profile's states must add up to
// the run's (--stats), the counts are those of the source (a loop's body
// runs as often as the loop says), the interrupt latency follows from the
// timers' own clock, and the coverage is read by lcov's own tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

fs::path SourceTree() { return fs::path(__FILE__).parent_path().parent_path(); }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

std::vector<std::string> Words(const std::string& l) {
  std::istringstream in(l);
  std::vector<std::string> w;
  std::string x;
  while (in >> x) w.push_back(x);
  return w;
}

// "name: N" of the --stats report.
uint64_t Stat(const std::string& out, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("(^|\n)" + name + ": ([0-9]+)"))) return UINT64_MAX;
  return std::stoull(m[2]);
}

// The procedures' table: name -> {calls, self, total}; "(all)" and
// "(code of no procedure)" with their self states only.
struct ProcRow { uint64_t calls = 0, self = 0, total = 0; };
std::map<std::string, ProcRow> Procedures(const std::string& profile) {
  std::map<std::string, ProcRow> rows;
  bool in = false;
  for (const std::string& l : TextLines(profile)) {
    if (l.find("     calls ") == 0) { in = true; continue; }
    if (!in) continue;
    if (l.empty()) break;
    const std::vector<std::string> w = Words(l);
    if (l.find("(code of no procedure)") != std::string::npos) rows["(none)"].self = std::stoull(w[0]);
    else if (w.back() == "(all)") rows["(all)"].self = std::stoull(w[0]);
    else rows[w[5]] = {std::stoull(w[0]), std::stoull(w[1]), std::stoull(w[3])};
  }
  return rows;
}

// The annotated sources: per "file:line", the states and the count (lines
// with code only), and the line without a source.
struct LineRow { uint64_t states = 0, count = 0; std::string text; };
std::map<std::string, LineRow> SourceLines(const std::string& profile, uint64_t& outside) {
  std::map<std::string, LineRow> rows;
  std::string file;
  for (const std::string& l : TextLines(profile)) {
    if (l.rfind("--- ", 0) == 0) { file = Words(l)[1]; continue; }
    if (file.empty() || l.size() < 41) continue;
    if (l.find("(code without a source line)") != std::string::npos) {
      outside = std::stoull(l.substr(0, 12));
      continue;
    }
    if (l.substr(0, 12).find_first_not_of(' ') == std::string::npos) continue;
    rows[file + ":" + Words(l.substr(34, 5))[0]] = {std::stoull(l.substr(0, 12)), std::stoull(l.substr(22, 10)),
                                                    l.substr(41)};
  }
  return rows;
}

// A module of the source tree compiled in a fresh folder.
harness::Run CompileTreeModule(const fs::path& mod, const std::vector<std::string>& options) {
  std::vector<std::string> args = options;
  args.push_back(mod.stem().string());
  return harness::Compile(args, {{mod.filename().string(), ReadText(mod)}});
}

struct Case {
  std::string path;   // from the source tree's top
  std::string input;  // bytes for Read
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.path; }

std::vector<Case> ExamplesAndKernels() {
  std::vector<Case> cases = {{"examples/Blink.mod", ""}, {"examples/Echo.mod", "Ok!."},
                             {"examples/Primes.mod", ""}, {"examples/Ticker.mod", ""}};
  std::vector<std::string> kernels;
  for (const auto& e : fs::directory_iterator(SourceTree() / "bench" / "kernels"))
    if (e.path().extension() == ".mod") kernels.push_back("bench/kernels/" + e.path().filename().string());
  std::sort(kernels.begin(), kernels.end());
  for (const std::string& k : kernels) cases.push_back({k, ""});
  return cases;
}

class ProfileSums : public ::testing::TestWithParam<std::tuple<Case, std::string>> {};

// Every state of the run is in the profile once: in the procedures' self
// states, and again in the source lines' states; each procedure's total
// holds its self states; the interrupt procedures' durations are the run's
// interrupt states.
TEST_P(ProfileSums, StatesAddUpToTheRunsStates) {
  if (!fs::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  const auto& [c, options] = GetParam();
  harness::Run r = CompileTreeModule(SourceTree() / c.path, Words(options));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string asmName = fs::path(c.path).stem().string() + ".asm";
  harness::SimRun s = harness::Simulate(r, asmName, {"--stats", "--profile", "p.txt"}, c.input);
  ASSERT_EQ(s.status, 0) << s.output;
  const uint64_t states = Stat(s.output, "states");
  const std::string profile = ReadText(fs::path(r.dir) / "p.txt");
  ASSERT_EQ(Stat(profile, "states"), states) << profile;

  uint64_t self = 0;
  const std::map<std::string, ProcRow> procs = Procedures(profile);
  for (const auto& [name, p] : procs) {
    if (name == "(all)") continue;
    self += p.self;
    if (name != "(none)") {
      EXPECT_GE(p.total, p.self) << name;
      EXPECT_LE(p.total, states) << name;
    }
  }
  EXPECT_EQ(self, states) << profile;
  ASSERT_TRUE(procs.count("(all)"));
  EXPECT_EQ(procs.at("(all)").self, states);
  ASSERT_TRUE(procs.count("mainstart")) << profile;
  EXPECT_EQ(procs.at("mainstart").calls, 1u);

  uint64_t outside = 0, lines = 0;
  for (const auto& [where, l] : SourceLines(profile, outside)) lines += l.states;
  EXPECT_EQ(lines + outside, states) << profile;

  // The vectors' table: entries and states of the interrupt procedures.
  uint64_t entries = 0, inIrq = 0;
  bool in = false;
  for (const std::string& l : TextLines(profile)) {
    if (l.find("  vector  ") == 0) { in = true; continue; }
    if (in && l.empty()) break;
    if (in) {
      const std::vector<std::string> w = Words(l);
      entries += std::stoull(w[2]);
      inIrq += std::stoull(w[3]);
    }
  }
  EXPECT_EQ(entries, Stat(s.output, "interrupt entries"));
  EXPECT_EQ(inIrq, Stat(s.output, "interrupt states"));
}

INSTANTIATE_TEST_SUITE_P(
    ExamplesAndKernels, ProfileSums,
    ::testing::Combine(::testing::ValuesIn(ExamplesAndKernels()),
                       ::testing::Values("-db1", "-db1 -op3", "")),
    [](const auto& info) {
      std::string n = fs::path(std::get<0>(info.param).path).stem().string();
      const std::string o = std::get<1>(info.param);
      return n + (o.empty() ? "_labels" : o == "-db1" ? "_db1" : "_db1_op3");
    });

// P runs 7 times, from a loop whose head is tested 8 times; the IF's
// body never runs.
const char* const kCounts =
    "MODULE M;\n"                 // 1
    "VAR i, s: INTEGER;\n"        // 2
    "PROCEDURE P(x: INTEGER);\n"  // 3
    "BEGIN\n"                     // 4
    "  s := s + x\n"              // 5
    "END P;\n"                    // 6
    "BEGIN\n"                     // 7
    "  s := 0;\n"                 // 8
    "  FOR i := 1 TO 7 DO\n"      // 9
    "    P(i)\n"                  // 10
    "  END;\n"                    // 11
    "  IF s > 100 THEN\n"         // 12
    "    s := 0\n"                // 13
    "  END;\n"                    // 14
    "  WriteLn(s)\n"              // 15
    "END M.\n";                   // 16

TEST(Profile, CountsCallsAndLinesAsTheSourceRunsThem) {
  harness::Run r = harness::CompileModule(kCounts, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--profile", "p.txt"});
  ASSERT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.output, "28\r\n");  // 1 + 2 + ... + 7
  const std::string profile = ReadText(fs::path(r.dir) / "p.txt");
  const std::map<std::string, ProcRow> procs = Procedures(profile);
  ASSERT_TRUE(procs.count("P")) << profile;
  EXPECT_EQ(procs.at("P").calls, 7u);
  EXPECT_GE(procs.at("mainstart").total, procs.at("P").total + procs.at("mainstart").self);
  uint64_t outside = 0;
  const std::map<std::string, LineRow> lines = SourceLines(profile, outside);
  const std::map<std::string, uint64_t> counts = {{"M.mod:5", 7}, {"M.mod:8", 1},  {"M.mod:9", 8},
                                                  {"M.mod:10", 7}, {"M.mod:12", 1}, {"M.mod:13", 0},
                                                  {"M.mod:15", 1}};
  for (const auto& [where, n] : counts) {
    ASSERT_TRUE(lines.count(where)) << where << "\n" << profile;
    EXPECT_EQ(lines.at(where).count, n) << where;
    EXPECT_EQ(lines.at(where).states == 0, n == 0) << where;
  }
  EXPECT_EQ(lines.at("M.mod:10").text, "    P(i)");
  EXPECT_EQ(lines.count("M.mod:2"), 0u);  // a declaration has no code
}

// F calls only itself: while it is active the states are all in its own
// code, so its total is its self states, not a sum over the nested calls.
TEST(Profile, RecursionCountsOnce) {
  const char* const src =
      "MODULE M;\n"
      "VAR r: INTEGER;\n"
      "PROCEDURE F(n: INTEGER);\n"
      "BEGIN\n"
      "  IF n > 0 THEN F(n - 1) END;\n"
      "  r := r + 1\n"
      "END F;\n"
      "BEGIN\n"
      "  r := 0;\n"
      "  F(5);\n"
      "  WriteLn(r)\n"
      "END M.\n";
  harness::Run r = harness::CompileModule(src, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--profile", "p.txt"});
  ASSERT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.output, "6\r\n");
  const std::map<std::string, ProcRow> procs = Procedures(ReadText(fs::path(r.dir) / "p.txt"));
  ASSERT_TRUE(procs.count("F"));
  EXPECT_EQ(procs.at("F").calls, 6u);
  EXPECT_EQ(procs.at("F").total, procs.at("F").self);
  EXPECT_GT(procs.at("F").self, 0u);
}

// Timer 0 requests its interrupt after 100 ticks and timer 1 after 1000,
// both started by one write and counting fCPU / 8; interrupts stay off
// until the program has seen timer 1's flag. So the request waits 900
// ticks, 7200 states, and the few instructions after the flag.
const char* const kLatency =
    "MODULE M;\n"
    "SFR T0; T1; T01CON; T0IC; T1IC; PSW;\n"
    "VAR n: INTEGER;\n"
    "PROCEDURE ISR [32];\n"
    "BEGIN\n"
    "  n := n + 1\n"
    "END ISR;\n"
    "BEGIN\n"
    "  n := 0;\n"
    "  T01CON := 0;\n"
    "  T0 := $FF9C;\n"  // 65536 - 100
    "  T1 := $FC18;\n"  // 65536 - 1000
    "  T0IC := $0044;\n"
    "  T1IC := 0;\n"
    "  T01CON := $4040;\n"
    "  WHILE (T1IC ANDB $0080) = 0 DO END;\n"
    "  PSW := PSW ORB $0800;\n"
    "  T01CON := 0;\n"
    "  WriteLn(n)\n"
    "END M.\n";

TEST(Profile, InterruptLatencyRunsFromTheRequestFlag) {
  harness::Run r = harness::CompileModule(kLatency, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--profile", "p.txt", "--stats"});
  ASSERT_EQ(s.status, 0) << s.output;
  ASSERT_EQ(s.output.substr(0, 3), "1\r\n");
  const std::string profile = ReadText(fs::path(r.dir) / "p.txt");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(profile, m,
                                std::regex("\n +32 +T0INT +1 +([0-9]+) +[0-9]+ +[0-9]+ +[0-9.]+ +([0-9]+) +([0-9]+)")))
      << profile;
  EXPECT_EQ(std::stoull(m[1]), Stat(s.output, "interrupt states"));
  const uint64_t latency = std::stoull(m[2]);
  EXPECT_EQ(std::stoull(m[3]), latency);
  EXPECT_GE(latency, 7200u);
  EXPECT_LE(latency, 7200u + 400u);  // a compare, a jump and two moves at most
}

// Without debug information the procedures are the .asm's labels and the
// annotated source is the .asm itself.
TEST(Profile, WithoutDebugInformationByLabelAndAssemblyLine) {
  harness::Run r = harness::CompileModule(kCounts);
  ASSERT_EQ(r.status, 0) << r.console;
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--profile", "p.txt"});
  ASSERT_EQ(s.status, 0) << s.output;
  const std::string profile = ReadText(fs::path(r.dir) / "p.txt");
  const std::map<std::string, ProcRow> procs = Procedures(profile);
  ASSERT_TRUE(procs.count("P")) << profile;
  EXPECT_EQ(procs.at("P").calls, 7u);
  EXPECT_EQ(procs.at("writeval").calls, 1u);
  EXPECT_EQ(procs.at("RESET").calls, 1u);
  uint64_t outside = 0;
  bool ret = false;
  for (const auto& [where, l] : SourceLines(profile, outside))
    if (std::regex_match(l.text, std::regex("\\s+ret\\s+; P"))) {
      EXPECT_EQ(l.count, 7u) << l.text;
      ret = true;
    }
  EXPECT_TRUE(ret) << profile;
}

bool Have(const std::string& tool) {
  std::string out;
  return harness::Shell("command -v " + tool + " >/dev/null", out) == 0;
}

// The coverage of the module above: the IF's body shows 0 hits, its jump
// over the body is taken once and never goes on into it.
TEST(Coverage, UnrunLineAndUntakenBranchShowAsSuch) {
  harness::Run r = harness::CompileModule(kCounts, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  harness::SimRun s = harness::Simulate(r, "M.asm", {"--coverage", "m.info"});
  ASSERT_EQ(s.status, 0) << s.output;
  const std::string info = ReadText(fs::path(r.dir) / "m.info");
  for (const char* want : {"\nSF:", "\nDA:5,7\n", "\nDA:9,8\n", "\nDA:10,7\n", "\nDA:12,1\n", "\nDA:13,0\n",
                           "\nFN:5,P\n", "\nFNDA:7,P\n", "\nBRDA:12,0,0,1\n", "\nBRDA:12,0,1,0\n",
                           "\nBRDA:9,0,0,1\n", "\nBRDA:9,0,1,7\n", "\nend_of_record\n"})
    EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
  EXPECT_EQ(info.find("\nDA:2,"), std::string::npos) << info;
  EXPECT_NE(info.find("SF:" + (fs::canonical(r.dir) / "M.mod").string() + "\n"), std::string::npos) << info;
  if (!Have("genhtml")) GTEST_SKIP() << "no genhtml (Debian: lcov)";
  std::string out;
  ASSERT_EQ(harness::Shell("cd " + harness::Quote(r.dir) + " && genhtml -q --branch-coverage -o html m.info", out), 0)
      << out;
  std::string page;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(r.dir) / "html"))
    if (e.path().filename() == "M.mod.gcov.html") page = ReadText(e.path());
  ASSERT_FALSE(page.empty());
  // genhtml marks a line without hits and a branch never taken.
  EXPECT_TRUE(std::regex_search(page, std::regex("name=\"13\">[^\n]*lineNoCov\"> *0 : +s := 0<"))) << page;
  EXPECT_TRUE(std::regex_search(page, std::regex("name=\"12\">[^\n]*branchNoCov\" title=\"Branch 1 was not taken")))
      << page;
}

// Two runs with other input cover the two arms of an IF; lcov -a adds
// their counts up.
TEST(Coverage, RunsMergeAsLcovMergesThem) {
  if (!Have("lcov")) GTEST_SKIP() << "no lcov";
  const char* const src =
      "MODULE M;\n"
      "VAR c: INTEGER;\n"
      "BEGIN\n"
      "  Read(c);\n"
      "  IF c = 97 THEN\n"
      "    WriteLn(\"a\")\n"
      "  ELSE\n"
      "    WriteLn(\"other\")\n"
      "  END\n"
      "END M.\n";
  harness::Run r = harness::CompileModule(src, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_EQ(harness::Simulate(r, "M.asm", {"--coverage", "a.info"}, "a").status, 0);
  ASSERT_EQ(harness::Simulate(r, "M.asm", {"--coverage", "b.info"}, "b").status, 0);
  const std::string a = ReadText(fs::path(r.dir) / "a.info"), b = ReadText(fs::path(r.dir) / "b.info");
  EXPECT_NE(a.find("\nDA:6,1\n"), std::string::npos) << a;
  EXPECT_NE(a.find("\nDA:8,0\n"), std::string::npos) << a;
  EXPECT_NE(b.find("\nDA:6,0\n"), std::string::npos) << b;
  EXPECT_NE(b.find("\nDA:8,1\n"), std::string::npos) << b;
  std::string out;
  ASSERT_EQ(harness::Shell("cd " + harness::Quote(r.dir) + " && lcov -q -a a.info -a b.info -o all.info", out), 0)
      << out;
  const std::string all = ReadText(fs::path(r.dir) / "all.info");
  EXPECT_NE(all.find("\nDA:4,2\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nDA:6,1\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nDA:8,1\n"), std::string::npos) << all;
}

// A HEX image: with NAME.dbg beside it the same lines as from the .asm;
// without, no source lines, and --coverage refuses before the run.
TEST(Coverage, HexImageNeedsItsDebugFile) {
  harness::Run r = harness::CompileModule(kCounts, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  std::string out;
  const std::string assembler = (fs::path(RUKC_SIM_PATH).parent_path() / "c167asm").string();
  ASSERT_EQ(harness::Shell("cd " + harness::Quote(r.dir) + " && " + harness::Quote(assembler) + " M.asm", out), 0)
      << out;
  ASSERT_EQ(harness::Simulate(r, "M.hex", {"--coverage", "h.info"}).status, 0);
  ASSERT_EQ(harness::Simulate(r, "M.asm", {"--coverage", "a.info"}).status, 0);
  EXPECT_EQ(ReadText(fs::path(r.dir) / "h.info"), ReadText(fs::path(r.dir) / "a.info"));
  fs::remove(fs::path(r.dir) / "M.dbg");
  harness::SimRun s = harness::Simulate(r, "M.hex", {"--coverage", "n.info"});
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.output, "c167sim: --coverage needs source lines: an .asm, or a .hex with its .dbg\n");
  EXPECT_FALSE(fs::exists(fs::path(r.dir) / "n.info"));
}

class ExampleCoverage : public ::testing::TestWithParam<Case> {};

// genhtml draws every example's coverage, INSERT files included.
TEST_P(ExampleCoverage, GenhtmlRendersIt) {
  if (!Have("genhtml")) GTEST_SKIP() << "no genhtml (Debian: lcov)";
  const Case& c = GetParam();
  harness::Run r = CompileTreeModule(SourceTree() / c.path, {"-db1"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string stem = fs::path(c.path).stem().string();
  ASSERT_EQ(harness::Simulate(r, stem + ".asm", {"--coverage", "c.info"}, c.input).status, 0);
  std::string out;
  ASSERT_EQ(harness::Shell("cd " + harness::Quote(r.dir) + " && genhtml -q --branch-coverage -o html c.info 2>&1",
                           out),
            0)
      << out;
  EXPECT_EQ(out, "");
  bool page = false;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(r.dir) / "html"))
    page = page || e.path().filename() == stem + ".mod.gcov.html";
  EXPECT_TRUE(page);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleCoverage,
                         ::testing::Values(Case{"examples/Blink.mod", ""}, Case{"examples/Echo.mod", "Ok!."},
                                           Case{"examples/Primes.mod", ""}, Case{"examples/Ticker.mod", ""}),
                         [](const auto& info) { return fs::path(info.param.path).stem().string(); });

}  // namespace
