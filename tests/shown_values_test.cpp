// The debugger shows a variable's true value or says it is not available:
// in the middle of a call sequence (the callee's bank entered, the
// parameters being computed, the call not yet made) the caller's frame is
// still the caller's, forwards and backwards; at -op3 a variable the
// optimiser keeps in a register is never shown from its stale memory word;
// and debug_shown, the checker that compares a module's -op3 program with
// its -op0 program line by line, finds a stale value when the marks hide one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/debug_session.h"

namespace {

using namespace debug_session;

// Outer(4): v = 5, Add(4, 7, w) gives w = 11, Mul(5, 12, r) gives r = 60.
// Both(6): m = 9, Add(9, 6, q) gives q = 15. Add is a register procedure,
// Mul and Outer frame procedures, Both a register procedure that calls.
const char* kCalls = R"(MODULE Calls;
VAR r, q: INTEGER;

PROCEDURE* Add(a, b: INTEGER; VAR s: INTEGER);
BEGIN
  s := a + b
END Add;

PROCEDURE Mul(a, b: INTEGER; VAR p: INTEGER);
VAR t: INTEGER;
BEGIN
  t := a * b;
  p := t
END Mul;

PROCEDURE Outer(u: INTEGER);
VAR v, w: INTEGER;
BEGIN
  v := u + 1;
  Add(u, v + 2, w);
  Mul(v, w + 1, r)
END Outer;

PROCEDURE* Both(k: INTEGER);
VAR m: INTEGER;
BEGIN
  m := k + 3;
  Add(m, k, q)
END Both;

BEGIN
  Outer(4);
  Both(6);
  Write(r); Write(q)
END Calls.
)";

// -lx1: Max(Max(u, 3), v + 1) evaluates the outer call's parameters in
// its bank, with the inner call's bank above it. Outer(4): v = 8,
// Max(4, 3) = 4, Max(4, 9) = 9.
const char* kNested = R"(MODULE Fn;
VAR r: INTEGER;

PROCEDURE Max(a, b: INTEGER): INTEGER;
  VAR m: INTEGER;
BEGIN
  IF a > b THEN m := a ELSE m := b END
RETURN m
END Max;

PROCEDURE Outer(u: INTEGER);
  VAR v: INTEGER;
BEGIN
  v := u * 2;
  r := Max(Max(u, 3), v + 1)
END Outer;

BEGIN
  Outer(4);
  Write(r)
END Fn.
)";

// The values the session printed ($N = V), in order.
std::vector<std::string> Printed(const Session& s) {
  std::vector<std::string> out;
  const std::regex value(R"(^\$\d+ = (.*)$)");
  std::smatch m;
  for (const std::string& l : s.lines)
    if (std::regex_match(l, m, value)) out.push_back(m[1]);
  return out;
}

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += text;
  return out;
}

// Instruction by instruction from the start of a calling line through its
// call sequence into the callee, then back: wherever the caller is frame 0
// its variables have their values (at -op3 a register procedure's may be
// not available, never another); inside the callee the backtrace names the
// caller at its line with its arguments.
TEST(ShownValues, CallerFrameInTheMiddleOfACallSequence) {
  struct Case {
    const char* module;
    const char* source;
    const char* lx;                // "-lx1" or ""
    const char* line;              // the calling line
    const char* callee;
    const char* prints;            // what each stop prints
    std::set<std::string> values;  // the caller's true values
    const char* out;               // what the program prints
    // Each procedure's arguments as the frame lines must show them.
    std::map<std::string, std::vector<std::string>> args;
  };
  const std::vector<Case> cases = {
      {"Calls", kCalls, "", "20", "Add", "print u\nprint v\n", {"4", "5"}, "6015",
       {{"Outer", {"u=4"}}, {"Add", {"a=4, b=7, ", "a=9, b=6, "}}}},
      {"Calls", kCalls, "", "28", "Add", "print k\nprint m\n", {"6", "9"}, "6015",
       {{"Both", {"k=6"}}, {"Add", {"a=4, b=7, ", "a=9, b=6, "}}}},
      {"Fn", kNested, "-lx1", "15", "Max", "print u\nprint v\n", {"4", "8"}, "9",
       {{"Outer", {"u=4"}}, {"Max", {"a=4, b=3", "a=4, b=9"}}}},
  };
  for (const char* level : {"-op0", "-op3"}) {
    const bool op3 = std::string(level) == "-op3";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(level) + " " + c.module + " line " + c.line);
      const std::string each = std::string(c.prints) + "bt\n";
      const std::string script = std::string("break ") + c.line + "\nrun\n" + each +
                                 Repeat("stepi\n" + each, 24) + Repeat("reverse-stepi\n" + each, 24) + "delete\nc\n";
      std::vector<std::string> opts = {"-db1", level};
      if (*c.lx) opts.push_back(c.lx);
      const Session s = Debug({{std::string(c.module) + ".mod", c.source}}, c.module, opts, script);
      EXPECT_EQ(s.status, 0) << s.errors;
      EXPECT_EQ(s.lines.back(), std::string(c.out) + "[Inferior 1 (c167sim) exited normally]") << Text(s);
      size_t shown = 0, inCallee = 0;
      for (const std::string& v : Printed(s)) {
        EXPECT_TRUE(c.values.count(v) || (op3 && v == "<not available>")) << v << "\n" << Text(s);
        shown += c.values.count(v);
      }
      // Every frame line: the caller with its arguments, the callee with
      // the actual parameters of one of its calls (at -op3 a register
      // procedure's may be not available).
      const std::regex frame(R"(^#(\d)  (ADDR in )?(\w+) \((.*)\) at \w+\.mod:\d+$)");
      std::smatch m;
      for (const std::string& l : s.lines) {
        if (!std::regex_match(l, m, frame)) continue;
        auto known = c.args.find(m[3]);
        if (known == c.args.end()) continue;
        const std::string args = m[4];
        bool ok = op3 && args.find("=<not available>") != std::string::npos;
        for (const std::string& a : known->second) ok = ok || args.rfind(a, 0) == 0;
        EXPECT_TRUE(ok) << l << "\n" << Text(s);
        inCallee += m[1] == "0" && m[3] == c.callee;
      }
      EXPECT_GT(inCallee, 0u) << Text(s);  // the call was made, and undone
      if (!op3) {
        EXPECT_GE(shown, 2u * 8) << Text(s);
      }
    }
  }
}

// The loop of Down(3) at -op3 keeps x in a register and drops its stores:
// at line 7 on the passes with x = 3, 2, 1 the debugger shows the true
// value or says it is not available, never the frame's stale 3.
TEST(ShownValues, LoopVariableWhoseStoreIsDropped) {
  const char* src = R"(MODULE Deep;
VAR total: INTEGER;

PROCEDURE Down(x: INTEGER);
BEGIN
  WHILE x > 0 DO
    total := total + x;
    x := x - 1
  END
END Down;

BEGIN
  total := 0;
  Down(3);
  Write(total)
END Deep.
)";
  const Session s = Debug({{"Deep.mod", src}}, "Deep", {"-db1", "-op3"}, "break 7\nrun\nprint x\nc\nprint x\nc\nprint x\nc\n");
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> values = Printed(s);
  ASSERT_EQ(values.size(), 3u) << Text(s);
  for (size_t k = 0; k < 3; ++k)
    EXPECT_TRUE(values[k] == std::to_string(3 - k) || values[k] == "<not available>") << Text(s);
  EXPECT_EQ(s.lines.back(), "6[Inferior 1 (c167sim) exited normally]");
}

// The checker itself: Deep's -op3 program with its ";@unavail" marks taken
// out shows x's frame word, 3, on the passes where x is 2 and 1; with the
// marks the values it shows are true.
TEST(ShownValues, CheckerFindsAStaleValue) {
  const char* src = "MODULE Deep;\nVAR total: INTEGER;\n\nPROCEDURE Down(x: INTEGER);\nBEGIN\n  WHILE x > 0 DO\n"
                    "    total := total + x;\n    x := x - 1\n  END\nEND Down;\n\nBEGIN\n  total := 0;\n  Down(3);\n"
                    "  Write(total)\nEND Deep.\n";
  const harness::Run a = harness::Compile({"-db1", "-op0", "Deep"}, {{"Deep.mod", src}}, "Deep");
  const harness::Run b = harness::Compile({"-db1", "-op3", "Deep"}, {{"Deep.mod", src}}, "Deep");
  ASSERT_TRUE(a.asm_.has_value() && b.asm_.has_value());
  std::string stale;
  for (size_t at = 0, next; at < b.asm_->size(); at = next + 1) {
    next = b.asm_->find('\n', at);
    if (next == std::string::npos) next = b.asm_->size();
    const std::string line = b.asm_->substr(at, next - at);
    if (line.rfind(";@unavail", 0) != 0) stale += line + "\n";
  }
  auto write = [](const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  write(b.dir + "/A.asm", *a.asm_);
  write(b.dir + "/Stale.asm", stale);
  const std::string run = "cd " + harness::Quote(b.dir) + " && " + harness::Quote(kBuild + "/debug_shown") + " A.asm ";
  std::string out, err;
  EXPECT_EQ(harness::Shell(run + "Stale.asm", out, &err), 1) << out << err;
  EXPECT_NE(out.find("#0 Down.x shown 3, is 2"), std::string::npos) << out;
  EXPECT_NE(out.find("#0 Down.x shown 3, is 1"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(harness::Shell(run + "Deep.asm", out, &err), 0) << out << err;
  EXPECT_NE(out.find(", wrong 0"), std::string::npos) << out;
}

}  // namespace
