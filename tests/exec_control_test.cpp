// Execution tests of the statements that steer a program: IF with ELSIF and
// ELSE, WHILE, REPEAT and FOR with constant and variable limits, nested and
// with procedure calls in their bodies. Each program is compiled at -op0,
// -op1 and -op2, run in c167sim, and must send exactly the bytes worked out
// by hand. The same statements run in the main body, in a frame procedure
// and in a small procedure, whose loop variables live in memory, in a frame
// and in registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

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
  if (text.size() <= 400) return visible(text);
  return visible(text.substr(0, 250)) + " ... " + visible(text.substr(text.size() - 150));
}

// Compiles at every optimisation level, expects no errors, runs the program
// until it ends and compares the serial output.
void ExpectOutputAtEveryLevel(const Program& p) {
  for (const char* level : {"-op0", "-op1", "-op2"}) {
    SCOPED_TRACE(p.name + " " + level);
    std::vector<std::string> options = p.compileOptions;
    options.push_back(level);
    harness::Run r = harness::CompileModule(p.source, options);
    EXPECT_EQ(r.status, 0) << r.console;
    if (r.log.has_value()) {
      ADD_FAILURE() << "compile errors:\n" << *r.log;
      continue;
    }
    std::vector<std::string> simOptions = {"--max", "3000000"};
    simOptions.insert(simOptions.end(), p.simOptions.begin(), p.simOptions.end());
    harness::SimRun sim = harness::Simulate(r, "M.asm", simOptions, p.input);
    EXPECT_EQ(sim.status, 0) << Shown(sim.output);
    EXPECT_TRUE(sim.output == p.expected)
        << "expected: " << Shown(p.expected) << "\n  actual: " << Shown(sim.output);
  }
}

void ExpectAll(const std::vector<Program>& programs) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  for (const Program& p : programs) ExpectOutputAtEveryLevel(p);
}

// The same statements as the main body, as the body of a frame procedure and
// of a small procedure (called from the main body), with `vars` as module
// variables or as the procedure's locals. `decls` goes before them (CONST,
// TYPE), `extra` holds procedures that the statements call.
std::vector<Program> InMainFrameAndSmall(const std::string& name, const std::string& decls,
                                         const std::string& vars, const std::string& extra,
                                         const std::string& body, const std::string& expected) {
  return {
      {name + " in the main body",
       "MODULE M;\n" + decls + "VAR " + vars + "\n" + extra + "BEGIN\n" + body + "\nEND M.\n",
       expected},
      {name + " in a frame procedure",
       "MODULE M;\n" + decls + extra + "PROCEDURE P;\nVAR " + vars + "\nBEGIN\n" + body +
           "\nEND P;\nBEGIN P\nEND M.\n",
       expected},
      {name + " in a small procedure",
       "MODULE M;\n" + decls + extra + "PROCEDURE* P;\nVAR " + vars + "\nBEGIN\n" + body +
           "\nEND P;\nBEGIN P\nEND M.\n",
       expected},
  };
}

// Sq and SqS print the square of their parameter: calls inside loop bodies.
const char* kSquares =
    "PROCEDURE Sq(k: INTEGER); VAR q: INTEGER; BEGIN q := k * k Write(q) END Sq;\n"
    "PROCEDURE* SqS(k: INTEGER); VAR q: INTEGER; BEGIN q := k * k Write(q) END SqS;\n";

// FOR with constant, variable and expression limits, an empty range, the
// value of the variable after the loop, a limit evaluated once, nesting,
// calls in the body, and WHILE and REPEAT loops nested in each other.
const char* kLoopsBody = R"(
    FOR i := 1 TO 5 DO Write(i) END  Write(" ", i, " ")
    n := 3 FOR i := 1 TO n DO Write(i) END Write(" ")
    FOR i := n TO n + 2 DO Write(i) END Write(" ")
    FOR i := 5 TO 3 DO Write("X") END Write(i, " ")
    s := 0 FOR i := 1 TO 10 DO s := s + i END Write(s, " ")
    FOR i := 1 TO 3 DO FOR j := 1 TO i DO Write(j) END END Write(" ")
    FOR i := 1 TO n DO Sq(i) s := i * 2 Write(s) END Write(" ")
    FOR i := 1 TO 2 DO FOR j := i TO n DO SqS(j) END Write(".") END Write(" ")
    FOR i := 1 TO n DO n := 10 Write(i) END Write(n, " ")
    s := 0 i := 0 WHILE i < 10 DO i := i + 1 s := s + i END Write(s, " ")
    i := 5 WHILE i > 5 DO Write("X") END
    i := 3 REPEAT Write(i) i := i - 1 UNTIL i = 0; Write(" ")
    i := 0 WHILE i < 3 DO j := 0 REPEAT j := j + 1 Write(j) UNTIL j >= i; i := i + 1 END Write(" ")
    i := 0 WHILE i < 3 DO Sq(i) i := i + 1 END
    WriteLn
)";
const char* kLoopsOut = "12345 6 123 345 5 55 112123 124496 149.49. 12310 55 321 1112 014\r\n";

TEST(ExecControl, LoopsInEveryKindOfProcedure) {
  ExpectAll(InMainFrameAndSmall("loops", "", "i, j, n, s: INTEGER;", kSquares, kLoopsBody,
                                kLoopsOut));
}

// IF with ELSIF chains inside a FOR loop, ELSE, nested IFs, an ELSIF chain
// without ELSE that matches nothing, and IF/ELSIF inside WHILE.
const char* kBranchesBody = R"(
    FOR i := 1 TO 6 DO
      n := i * 25
      IF n < 50 THEN Write("a") ELSIF n < 100 THEN Write("b") ELSIF n = 100 THEN Write("c")
      ELSE Write("d") END
    END
    IF i = 7 THEN Write("7") END
    IF i # 7 THEN Write("X") ELSE Write("e") END
    IF i > 5 THEN IF i < 10 THEN Write("f") ELSE Write("X") END ELSE Write("X") END
    IF i = 1 THEN Write("X") ELSIF i = 2 THEN Write("X") END
    j := 0
    IF i > 1 THEN j := 1 IF i > 2 THEN j := 2 IF i > 3 THEN j := 3 END END END Write(j)
    n := 0 s := 0
    WHILE n < 20 DO
      n := n + 1
      IF n MOD 3 = 0 THEN s := s + 1 ELSIF n MOD 5 = 0 THEN s := s + 10 END
    END
    Write(" ", s)
    WriteLn
)";
const char* kBranchesOut = "abbcdd7ef3 36\r\n";

TEST(ExecControl, BranchesInEveryKindOfProcedure) {
  ExpectAll(InMainFrameAndSmall("branches", "", "i, j, n, s: INTEGER;", "", kBranchesBody,
                                kBranchesOut));
}

// A FOR body with sixteen conditions: every comparison must give its
// registers back, or a longer loop body runs out of registers.
const char* kManyConditionsBody = R"(
    s := 0
    FOR i := 1 TO 4 DO
      IF i = 1 THEN s := s + 1 END  IF i = 2 THEN s := s + 2 END
      IF i = 3 THEN s := s + 3 END  IF i = 4 THEN s := s + 4 END
      IF i > 1 THEN s := s + 10 END  IF i > 2 THEN s := s + 10 END
      IF i > 3 THEN s := s + 10 END  IF i > 4 THEN s := s + 10 END
      IF i < 2 THEN s := s + 100 END  IF i < 3 THEN s := s + 100 END
      IF i < 4 THEN s := s + 100 END  IF i < 5 THEN s := s + 100 END
      IF i # 2 THEN s := s + 1000 END  IF i # 3 THEN s := s + 1000 END
      IF i # 9 THEN s := s + 1000 END  IF i >= 4 THEN s := s + 1000 END
    END
    WriteLn(s)
)";
// = part: 1+2+3+4 = 10; > part: 0+10+20+30 = 60; < part: 400+300+200+100
// = 1000; # and >= part: 3000+2000+2000+4000 = 11000.
const char* kManyConditionsOut = "12070\r\n";

TEST(ExecControl, ForBodyWithManyConditions) {
  ExpectAll(InMainFrameAndSmall("sixteen conditions", "", "i, s: INTEGER;", "",
                                kManyConditionsBody, kManyConditionsOut));
}

}  // namespace
