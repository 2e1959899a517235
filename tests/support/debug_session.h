// c167sim --debug driven by a script: compiles a module (rukc), assembles
// it (c167asm) and runs the debugger on it with the script as its -x file,
// in a fresh temporary folder. Shared by the debugger's test files; for
// test programs only (it needs RUKC_BUILD_DIR).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"

namespace debug_session {

inline const std::string kBuild = RUKC_BUILD_DIR;

struct Session {
  int status = -1;
  std::vector<std::string> lines;  // standard output, addresses as ADDR
  std::string errors;
  std::string dir;  // the folder of the run, with the files it wrote
};

// Compiles module with opts, assembles it and runs the debugger on
// Module.asm (or .hex) with script as its -x file and simulator options.
inline Session Debug(const std::map<std::string, std::string>& files, const std::string& module,
                     const std::vector<std::string>& opts, const std::string& script,
                     const std::string& run = ".asm", const std::vector<std::string>& simOpts = {}) {
  std::vector<std::string> args = opts;
  args.push_back(module);
  const harness::Run c = harness::Compile(args, files, module);
  EXPECT_EQ(c.status, 0) << c.console;
  std::map<std::string, std::string> none;
  std::string out, err;
  const std::string dir = harness::Quote(c.dir);
  harness::Shell("cd " + dir + " && " + harness::Quote(kBuild + "/c167asm") + " " + module + ".asm", out, &out);
  {
    const std::string path = c.dir + "/session.gdb";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  std::string cmd = "cd " + dir + " && " + harness::Quote(kBuild + "/c167sim") + " --debug -x session.gdb";
  for (const std::string& o : simOpts) cmd += " " + harness::Quote(o);
  cmd += " " + module + run + " </dev/null";
  Session s;
  s.dir = c.dir;
  out.clear();
  s.status = harness::Shell(cmd, out, &s.errors);
  const std::regex hex("0x[0-9a-f]+");
  size_t b = 0;
  for (size_t e; (e = out.find('\n', b)) != std::string::npos; b = e + 1)
    s.lines.push_back(std::regex_replace(out.substr(b, e - b), hex, "ADDR"));
  if (b < out.size()) s.lines.push_back(std::regex_replace(out.substr(b), hex, "ADDR"));
  return s;
}

// The output lines from the first equal to `from`, count of them.
inline std::vector<std::string> From(const Session& s, const std::string& from, size_t count) {
  for (size_t k = 0; k < s.lines.size(); ++k)
    if (s.lines[k] == from) return {s.lines.begin() + long(k), s.lines.begin() + long(std::min(s.lines.size(), k + count))};
  ADD_FAILURE() << "no line \"" << from << "\"";
  return {};
}

inline std::string Text(const Session& s) {
  std::string t;
  for (const std::string& l : s.lines) t += l + "\n";
  return t;
}

// 5! by recursion: F(n) calls F(n - 1) until n = 1, each with its own t.
inline const char* kFact = R"(MODULE Fact;
VAR r: INTEGER;

PROCEDURE F(n: INTEGER; VAR res: INTEGER);
VAR t: INTEGER;
BEGIN
  IF n <= 1 THEN
    res := 1
  ELSE
    F(n - 1, t);
    res := n * t
  END
END F;

BEGIN
  F(5, r);
  Write(r)
END Fact.
)";

// The modules the debugger's sessions run. Down(3) adds 3, 2 and 1 to
// total, counting x down to 0: total is 0, 3, 5, 6 after its writes.
inline const char* kDeep = R"(MODULE Deep;
TYPE P = RECORD x, y: INTEGER END;
VAR total: INTEGER; a: ARRAY 3 OF INTEGER; p: P;

PROCEDURE Down(x: INTEGER);
BEGIN
  WHILE x > 0 DO
    total := total + x;
    x := x - 1
  END
END Down;

BEGIN
  total := 0;
  a[2] := 7;
  p.y := a[2] + 1;
  Down(3);
  Write(total)
END Deep.
)";

}  // namespace debug_session
