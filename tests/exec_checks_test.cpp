// rukc -ck1: the run-time checks. A failed check sends "what at M.mod:line"
// on serial channel 0 and stops; c167sim ends the run there with status 5
// and the same line as its message. Valid accesses at the bounds pass.
// Every program runs at -op0 to -op3, in the default and a mapped RAM.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"
#include "support/exec.h"

namespace {

using support::ExpectStops;
using support::Stop;

const std::vector<std::vector<std::string>> kMaps = {{}, {"-rs$40000", "-re$4FFFE"}};

// A module array of 4 words: 1 and 4 pass, then the index on line 8 fails.
std::string ModuleArray(const std::string& last) {
  return "MODULE M;\n"
         "VAR a: ARRAY 4 OF INTEGER; i: INTEGER;\n"
         "BEGIN\n"
         "  i := 1; a[i] := 5;\n"
         "  i := 4; a[i] := 6;\n"
         "  Write(a[1], \" \", a[4]); WriteLn;\n" +
         last +
         "\n"
         "  a[i] := 1\n"
         "END M.\n";
}

TEST(ExecChecks, IndexOutsideItsArrayStops) {
  ExpectStops({
      {"index 0", ModuleArray("  i := 0;"), "5 6\r\n", "index out of range at M.mod:8"},
      {"index n + 1", ModuleArray("  i := 5;"), "5 6\r\n", "index out of range at M.mod:8"},
      {"index 65535", ModuleArray("  i := 0; i := i - 1;"), "5 6\r\n",
       "index out of range at M.mod:8"},
      // A frame procedure's array of 3, read with an index from a parameter:
      // 1 and 3 pass (10 + 30), 4 stops on line 5.
      {"frame array read",
       "MODULE M;\n"
       "PROCEDURE P(k: INTEGER);\n"
       "VAR b: ARRAY 3 OF INTEGER; s: INTEGER;\n"
       "BEGIN b[1] := 10; b[2] := 20; b[3] := 30;\n"
       "  s := b[k]; Write(s, \" \")\n"
       "END P;\n"
       "BEGIN P(1); P(3); P(4) END M.\n",
       "10 30 ", "index out of range at M.mod:5"},
      // Records of 6 bytes (the index is scaled by a multiplication) and an
      // inner index of a two-dimensional array (the address of the row is
      // already in a register).
      {"array of records",
       "MODULE M;\n"
       "TYPE R = RECORD x, y, z: INTEGER END;\n"
       "VAR r: ARRAY 2 OF R; i: INTEGER;\n"
       "BEGIN i := 2; r[i].y := 4; Write(r[2].y, \" \");\n"
       "  i := i + 1;\n"
       "  r[i].z := 1\n"
       "END M.\n",
       "4 ", "index out of range at M.mod:6"},
      {"inner index",
       "MODULE M;\n"
       "VAR g: ARRAY 3 OF ARRAY 2 OF INTEGER; i, j: INTEGER;\n"
       "BEGIN i := 3; j := 2; g[i][j] := 8; Write(g[3][2], \" \");\n"
       "  j := 0;\n"
       "  g[i][j] := 1\n"
       "END M.\n",
       "8 ", "index out of range at M.mod:5"},
      {"outer index",
       "MODULE M;\n"
       "VAR g: ARRAY 3 OF ARRAY 2 OF INTEGER; i, j: INTEGER;\n"
       "BEGIN i := 1; j := 1; g[i][j] := 9; Write(g[1][1], \" \");\n"
       "  i := 4;\n"
       "  g[i][j] := 1\n"
       "END M.\n",
       "9 ", "index out of range at M.mod:5"},
      // A small procedure's index in a register of its own bank.
      {"small procedure",
       "MODULE M;\n"
       "VAR a: ARRAY 2 OF INTEGER;\n"
       "PROCEDURE* S(k: INTEGER);\n"
       "BEGIN a[k] := k; Write(a[k], \" \") END S;\n"
       "BEGIN S(2); S(1); S(3) END M.\n",
       "2 1 ", "index out of range at M.mod:4"},
  }, "-ck1");
}

TEST(ExecChecks, DivisionByZeroStops) {
  ExpectStops({
      // 7 DIV 2 = 3, 7 MOD 2 = 1; then DIV by the variable 0 on line 5.
      {"DIV",
       "MODULE M;\n"
       "VAR d, r: INTEGER;\n"
       "BEGIN d := 2; r := 7 DIV d; Write(r, \" \", 7 MOD d, \" \");\n"
       "  d := d - 2;\n"
       "  r := 7 DIV d\n"
       "END M.\n",
       "3 1 ", "division by zero at M.mod:5"},
      // MOD in a frame procedure by its parameter: 9 MOD 4 = 1, then 0.
      {"MOD",
       "MODULE M;\n"
       "PROCEDURE P(n: INTEGER);\n"
       "VAR r: INTEGER;\n"
       "BEGIN r := 9 MOD n; Write(r, \" \")\n"
       "END P;\n"
       "BEGIN P(4); P(0) END M.\n",
       "1 ", "division by zero at M.mod:4"},
  }, "-ck1");
}

// The banks start at CP = 0F600h and the system stack ends at STKOV =
// 0FE00h - 1024 = 0FA00h. A call needs the callee's bank and one above it
// below STKOV: from the bank at CP it may call while CP + 96 <= 0FA00h,
// that is CP <= 0F9A0h, the bank of depth (0F9A0h - 0F600h) / 32 = 29 (the
// main body is depth 0). So 30 calls are made and the 31st stops.
std::string Depths() {
  std::string s;
  for (int d = 1; d <= 30; ++d) s += std::to_string(d) + " ";
  return s;
}

TEST(ExecChecks, RecursionTooDeepStops) {
  ExpectStops({
      {"frame procedure",
       "MODULE M;\n"
       "VAR depth: INTEGER;\n"
       "PROCEDURE P;\n"
       "BEGIN depth := depth + 1; Write(depth, \" \");\n"
       "  P\n"
       "END P;\n"
       "BEGIN depth := 0; P END M.\n",
       Depths(), "register banks exhausted at M.mod:5"},
      {"small procedure",
       "MODULE M;\n"
       "VAR depth: INTEGER;\n"
       "PROCEDURE* P(n: INTEGER);\n"
       "BEGIN Write(n, \" \"); P(n + 1)\n"
       "END P;\n"
       "BEGIN P(1) END M.\n",
       Depths(), "register banks exhausted at M.mod:4"},
  }, "-ck1");
}

// Valid programs give the same output with the checks: indexes at both
// bounds of every addressing form, divisions by non-zero variables, and a
// recursion of 29 calls (the deepest that leaves a bank free above).
TEST(ExecChecks, ValidProgramsRunAsWithout) {
  const std::string source =
      "MODULE M;\n"
      "TYPE R = RECORD x, y, z: INTEGER END;\n"
      "VAR a: ARRAY 5 OF INTEGER; g: ARRAY 2 OF ARRAY 3 OF INTEGER; r: ARRAY 3 OF R;\n"
      "  i, j, d, s: INTEGER;\n"
      "PROCEDURE Deep(n: INTEGER);\n"
      "BEGIN IF n < 29 THEN Deep(n + 1) ELSE Write(n, \" \") END END Deep;\n"
      "PROCEDURE F(k: INTEGER);\n"
      "VAR b: ARRAY 4 OF INTEGER;\n"
      "BEGIN b[k] := k * 3; Write(b[k], \" \") END F;\n"
      "BEGIN\n"
      "  FOR i := 1 TO 5 DO a[i] := i END;\n"
      "  s := 0; FOR i := 1 TO 5 DO s := s + a[i] END; Write(s, \" \");\n"
      "  i := 2; j := 3; g[i][j] := 7; i := 1; j := 1; g[i][j] := 4;\n"
      "  Write(g[2][3] + g[1][1], \" \");\n"
      "  i := 3; r[i].z := 6; i := 1; r[i].x := 2; Write(r[3].z * r[1].x, \" \");\n"
      "  F(1); F(4);\n"
      "  d := 7; Write(100 DIV d, \" \", 100 MOD d, \" \", d DIV 0, \" \");\n"
      "  Deep(1)\n"
      "END M.\n";
  // 1+2+3+4+5 = 15; 7 + 4 = 11; 6 * 2 = 12; 3, 12; 100 = 14 * 7 + 2;
  // a division by the constant 0 gives 0FFFFh (no check: the language
  // defines it); Deep(1) .. Deep(29): 29 calls from the main body.
  const std::string expected = "15 11 12 3 12 14 2 65535 29 ";
  std::vector<support::Program> programs;
  for (const auto& map : kMaps) {
    std::vector<std::string> with = map;
    with.push_back("-ck1");
    programs.push_back({"with -ck1", source, expected, {}, "", with});
    programs.push_back({"without", source, expected, {}, "", map});
  }
  support::ExpectAll(programs);
}

// An index known at compile time outside its array is an error under -ck1
// (and compiles as written without it).
TEST(ExecChecks, ConstantFaultsAreCompileErrors) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"a[0] := 1", "index 0 outside 1..4"},
      {"x := a[5]", "index 5 outside 1..4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string source = std::string("MODULE M;\nVAR a: ARRAY 4 OF INTEGER; x: INTEGER;\nBEGIN\n  ") +
                               c.body + "\nEND M.\n";
    harness::Run with = harness::CompileModule(source, {"-ck1"});
    EXPECT_EQ(with.status, 1);
    ASSERT_TRUE(with.log.has_value());
    EXPECT_NE(with.log->find(c.message), std::string::npos) << *with.log;
    harness::Run without = harness::CompileModule(source, {});
    EXPECT_EQ(without.status, 0);
    EXPECT_FALSE(without.log.has_value());
  }
}

}  // namespace

namespace {

// Jumps to a failure report left in the code.
int ReportJumps(const std::string& text) {
  int n = 0;
  for (size_t at = text.find(", rtc_"); at != std::string::npos; at = text.find(", rtc_", at + 1)) ++n;
  return n;
}

// -op3 removes the checks that every value passes: a FOR loop over
// constant bounds inside the array, an index masked into range.
TEST(ExecChecks, Op3RemovesChecksThatCannotFail) {
  const std::string source =
      "MODULE M;\n"
      "VAR a: ARRAY 10 OF INTEGER; i, s: INTEGER;\n"
      "BEGIN\n"
      "  FOR i := 1 TO 10 DO a[i] := i END;\n"
      "  s := 0; FOR i := 1 TO 10 DO s := s + a[(i ANDB 3) + 1] END;\n"
      "  Write(s)\n"
      "END M.\n";
  harness::Run r = harness::CompileModule(source, {"-ck1", "-op3"});
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(ReportJumps(*r.asm_), 0) << *r.asm_;
  harness::Run r0 = harness::CompileModule(source, {"-ck1", "-op2"});
  ASSERT_TRUE(r0.asm_.has_value());
  EXPECT_EQ(ReportJumps(*r0.asm_), 4);  // two for each of the two indexes
}

// What is known at compile time gets no check at any level: a constant
// divisor, a constant index inside the array.
TEST(ExecChecks, ConstantsGetNoCheck) {
  const std::string source =
      "MODULE M;\n"
      "VAR a: ARRAY 4 OF INTEGER; x: INTEGER;\n"
      "BEGIN x := 7; a[4] := x DIV 3 + x MOD 5; Write(a[4]) END M.\n";
  for (const char* level : {"-op0", "-op3"}) {
    harness::Run r = harness::CompileModule(source, {"-ck1", level});
    ASSERT_TRUE(r.asm_.has_value());
    EXPECT_EQ(ReportJumps(*r.asm_), 0) << level << "\n" << *r.asm_;
  }
}

// Loops and masks that reach past the array keep their checks at -op3.
TEST(ExecChecks, LoopsPastTheBoundsStop) {
  ExpectStops({
      {"FOR from 0",
       "MODULE M;\n"
       "VAR a: ARRAY 3 OF INTEGER; i: INTEGER;\n"
       "BEGIN\n"
       "  FOR i := 0 TO 3 DO a[i] := i END\n"
       "END M.\n",
       "", "index out of range at M.mod:4"},
      // a[1] to a[3] are written and sent, then i = 4 stops.
      {"FOR to n + 1",
       "MODULE M;\n"
       "VAR a: ARRAY 3 OF INTEGER; i: INTEGER;\n"
       "BEGIN\n"
       "  FOR i := 1 TO 4 DO a[i] := i; Write(a[i], \" \") END\n"
       "END M.\n",
       "1 2 3 ", "index out of range at M.mod:4"},
      // (i ANDB 3) + 1 is 2, 3, then 4 at i = 3.
      {"mask too wide",
       "MODULE M;\n"
       "VAR a: ARRAY 3 OF INTEGER; i: INTEGER;\n"
       "BEGIN\n"
       "  FOR i := 1 TO 3 DO a[(i ANDB 3) + 1] := i; Write(i, \" \") END\n"
       "END M.\n",
       "1 2 ", "index out of range at M.mod:4"},
      // A test that bounds the index one too high: 4 passes, 5 stops.
      {"IF one too wide",
       "MODULE M;\n"
       "VAR a: ARRAY 4 OF INTEGER; i: INTEGER;\n"
       "BEGIN\n"
       "  i := 4; IF i <= 5 THEN a[i] := 1; Write(i, \" \") END; i := 5; IF i <= 5 THEN a[i] := 1 END\n"
       "END M.\n",
       "4 ", "index out of range at M.mod:4"},
      // WHILE k <= 6 over 5 elements: 2, 4, then 6 stops.
      {"WHILE one too far",
       "MODULE M;\n"
       "VAR a: ARRAY 5 OF INTEGER; k: INTEGER;\n"
       "BEGIN k := 2;\n"
       "  WHILE k <= 6 DO a[k] := k; Write(k, \" \"); k := k + 2 END\n"
       "END M.\n",
       "2 4 ", "index out of range at M.mod:4"},
      // A mask alone leaves 0: i ANDB 7 is 0 at i = 8, after 7 passes.
      {"mask reaching 0",
       "MODULE M;\n"
       "VAR a: ARRAY 8 OF INTEGER; i: INTEGER;\n"
       "BEGIN\n"
       "  FOR i := 1 TO 9 DO a[i ANDB 7] := i END\n"
       "END M.\n",
       "", "index out of range at M.mod:4"},
      // A loop that calls, and an index inside a write statement (another
      // register bank): 0 stops at once.
      {"loop with a call",
       "MODULE M;\n"
       "VAR a: ARRAY 3 OF INTEGER; i: INTEGER;\n"
       "PROCEDURE P; BEGIN Write(\"p \") END P;\n"
       "BEGIN FOR i := 1 TO 3 DO a[i] := i END;\n"
       "  FOR i := 3 TO 4 DO P; Write(a[i], \" \") END\n"
       "END M.\n",
       "p 3 p ", "index out of range at M.mod:5"},
      // The loop variable is changed in the body: 1, then 1 + 5 = 6 > 5.
      {"FOR with a changed bound",
       "MODULE M;\n"
       "VAR a: ARRAY 5 OF INTEGER; i, k: INTEGER;\n"
       "BEGIN k := 0;\n"
       "  FOR i := 1 TO 5 DO a[i + k] := i; Write(i + k, \" \"); k := 4 END\n"
       "END M.\n",
       "1 ", "index out of range at M.mod:4"},
  }, "-ck1");
}

}  // namespace

namespace {

// With debug information (-db1) the stop names the failed check's
// procedure and the calls that led there: Q(3) calls P(4) on line 8, and
// a[4] fails on line 5.
TEST(ExecChecks, StopWithDebugInformationNamesTheCalls) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  const std::string source =
      "MODULE M;\n"
      "VAR a: ARRAY 3 OF INTEGER;\n"
      "PROCEDURE P(k: INTEGER);\n"
      "BEGIN\n"
      "  a[k] := 1\n"
      "END P;\n"
      "PROCEDURE Q(k: INTEGER);\n"
      "BEGIN P(k + 1) END Q;\n"
      "BEGIN\n"
      "  Q(1); Q(3)\n"
      "END M.\n";
  for (const char* level : {"-op0", "-op3"}) {
    SCOPED_TRACE(level);
    harness::Run r = harness::CompileModule(source, {"-ck1", "-db1", level});
    ASSERT_FALSE(r.log.has_value()) << *r.log;
    harness::SimRun sim = harness::Simulate(r, "M.asm");
    EXPECT_EQ(sim.status, 5);
    EXPECT_EQ(sim.output,
              "index out of range at M.mod:5\r\n"
              "c167sim: run-time check failed: index out of range at M.mod:5\n"
              "c167sim: in P at M.mod:5\n"
              "c167sim: call stack (innermost first):\n"
              "c167sim:   #0 P at M.mod:5\n"
              "c167sim:   #1 Q at M.mod:8\n"
              "c167sim:   #2 mainstart at M.mod:10\n");
  }
}

// With -wd1 the report is sent as the write statements send: at 9600 baud
// its 31 characters take 32 ms, five times the watchdog's period after
// reset (6.5 ms), so the routine serves the watchdog while a character
// leaves. The program serves it once a round; the index 4 fails on line 9.
TEST(ExecChecks, ReportWithTheWatchdogRunningIsWhole) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  const std::string source =
      "MODULE M;\n"
      "VAR a: ARRAY 3 OF INTEGER; i: INTEGER;\n"
      "INSERT serial.inc;\n"
      "BEGIN SerialInit(9600);\n"
      "  FOR i := 1 TO 4 DO\n"
      "    VERBATIM\n\tsrvwdt\nEND_VERBATIM;\n"
      "    a[i] := i\n"
      "  END\n"
      "END M.\n";
  for (const char* level : {"-op0", "-op3"}) {
    SCOPED_TRACE(level);
    harness::Run r = harness::CompileModule(source, {"-ck1", "-wd1", level});
    ASSERT_FALSE(r.log.has_value()) << *r.log;
    harness::SimRun sim = harness::Simulate(r, "M.asm", {"--max", "5000000"});
    EXPECT_EQ(sim.status, 5) << sim.output;
    EXPECT_EQ(sim.output,
              "index out of range at M.mod:9\r\n"
              "c167sim: run-time check failed: index out of range at M.mod:9\n");
  }
}

}  // namespace
