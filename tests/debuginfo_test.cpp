// Debug information: rukc -db1 writes its marks, c167asm resolves them into
// NAME.dbg, c167sim names the source line and the active calls at a stop.
// Every program goes through the real binaries in a fresh folder; the
// expected entries and lines are worked out from the source.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

const std::string kBuild = RUKC_BUILD_DIR;

struct Built {
  harness::Run compile;
  int asmStatus = -1;
  std::string dbg;  // NAME.dbg, "" when there is none
};

// Compiles module (its files beside it) with opts, then assembles it.
Built Build(const std::map<std::string, std::string>& files, const std::string& module,
            std::vector<std::string> opts) {
  Built b;
  opts.push_back(module);
  b.compile = harness::Compile(opts, files, module);
  std::string out;
  b.asmStatus = harness::Shell("cd " + harness::Quote(b.compile.dir) + " && " +
                                   harness::Quote(kBuild + "/c167asm") + " " + module + ".asm",
                               out, &out);
  b.dbg = harness::ReadFile(b.compile.dir + "/" + module + ".dbg").value_or("");
  return b;
}

struct SimOut {
  int status = -1;
  std::vector<std::string> errLines;
};

SimOut Sim(const Built& b, const std::string& file, const std::vector<std::string>& options = {}) {
  std::string cmd = "cd " + harness::Quote(b.compile.dir) + " && " + harness::Quote(kBuild + "/c167sim");
  for (const std::string& o : options) cmd += " " + harness::Quote(o);
  cmd += " " + file + " </dev/null";
  std::string out, err;
  SimOut s;
  s.status = harness::Shell(cmd, out, &err);
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);) s.errLines.push_back(l);
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The .dbg lines that begin with word.
std::vector<std::string> Entries(const std::string& dbg, const std::string& word) {
  std::vector<std::string> v;
  for (const std::string& l : Lines(dbg))
    if (l.rfind(word + " ", 0) == 0) v.push_back(l);
  return v;
}

unsigned Hex(const std::string& s) { return unsigned(std::stoul(s, nullptr, 16)); }

std::vector<std::string> Fields(const std::string& l) {
  std::vector<std::string> w;
  std::istringstream in(l);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The number of the file entry that names file ("" when there is none).
std::string FileNo(const std::string& dbg, const std::string& file) {
  for (const std::string& l : Entries(dbg, "file"))
    if (Fields(l).size() == 3 && Fields(l)[2] == file) return Fields(l)[1];
  return "";
}

// The lines of file whose code lies in [from, to), in address order.
std::vector<int> LinesIn(const std::string& dbg, unsigned from, unsigned to, const std::string& file) {
  std::vector<int> v;
  const std::string k = FileNo(dbg, file);
  for (const std::string& l : Entries(dbg, "line")) {
    const std::vector<std::string> w = Fields(l);
    if (Hex(w[1]) >= from && Hex(w[1]) < to && w[2] == k) v.push_back(std::stoi(w[3]));
  }
  return v;
}

// "proc NAME KIND START END": START and END.
std::pair<unsigned, unsigned> Extent(const std::string& dbg, const std::string& name) {
  for (const std::string& l : Entries(dbg, "proc")) {
    const std::vector<std::string> w = Fields(l);
    if (w[1] == name) return {Hex(w[3]), Hex(w[4])};
  }
  return {0, 0};
}

const char* kFact = R"(MODULE Fact;
SFR P2; LED = P2;
CONST N = 5;
TYPE P = RECORD x, y: INTEGER; ok: BOOLEAN END;
VAR r: INTEGER; a: ARRAY 3 OF INTEGER; p: P;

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

PROCEDURE* Twice(v: INTEGER);
VAR w: INTEGER;
BEGIN
  w := v + v;
  r := w
END Twice;

BEGIN
  F(N, r);
  Write(r);
  Twice(3)
END Fact.
)";

// The objects of Fact and their places: module words from 0E000h in
// declaration order (r, then the 3 words of a, then p's 3 words), F's
// parameters in its frame from R0 on and its local behind them, Twice's
// parameter and local from R15 down.
TEST(DebugInfo, SideFileOfASmallModule) {
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Built b = Build({{"Fact.mod", kFact}}, "Fact", {"-db1", op});
    ASSERT_EQ(b.compile.status, 0) << b.compile.console;
    ASSERT_EQ(b.asmStatus, 0);
    const std::vector<std::string> lines = Lines(b.dbg);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "c167dbg 1");
    EXPECT_EQ(lines[1], "target 00F600h 00FE00h");
    EXPECT_EQ(lines[2], "file 0 Fact.mod");
    EXPECT_EQ(Entries(b.dbg, "file").size(), 1u);
    EXPECT_EQ(Entries(b.dbg, "global"),
              (std::vector<std::string>{"global r 0E000h INTEGER", "global a 0E002h ARRAY 3 OF INTEGER",
                                        "global p 0E008h RECORD x 0 INTEGER; y 2 INTEGER; ok 4 BOOLEAN END"}));
    EXPECT_EQ(Entries(b.dbg, "const"), (std::vector<std::string>{"const N 5 INTEGER"}));
    EXPECT_EQ(Entries(b.dbg, "sfr"), (std::vector<std::string>{"sfr P2 P2", "sfr LED P2"}));
    EXPECT_EQ(Entries(b.dbg, "param"),
              (std::vector<std::string>{"param n frame 0 INTEGER", "param res ref frame 2 INTEGER",
                                        "param v reg R15 INTEGER"}));
    EXPECT_EQ(Entries(b.dbg, "var"), (std::vector<std::string>{"var t frame 4 INTEGER", "var w reg R14 INTEGER"}));
    const std::vector<std::string> procs = Entries(b.dbg, "proc");
    ASSERT_EQ(procs.size(), 3u);
    EXPECT_EQ(procs[0].substr(0, 13), "proc F frame ");
    EXPECT_EQ(procs[1].substr(0, 20), "proc Twice register ");
    EXPECT_EQ(procs[2].substr(0, 20), "proc mainstart main ");
    // The procedures follow each other; the main body's code ends where the
    // closing loop (no source line) begins.
    const auto f = Extent(b.dbg, "F"), t = Extent(b.dbg, "Twice"), m = Extent(b.dbg, "mainstart");
    EXPECT_EQ(f.second, t.first);
    EXPECT_EQ(t.second, m.first);
    EXPECT_EQ(Entries(b.dbg, "line").back(), "line " + Fields(procs[2])[4] + " - 0");
    // Each procedure's code starts at its first statement; the last line of
    // code is its END (the return).
    const std::vector<int> fl = LinesIn(b.dbg, f.first, f.second, "Fact.mod");
    ASSERT_FALSE(fl.empty());
    EXPECT_EQ(fl.front(), 10);
    EXPECT_EQ(fl.back(), 16);
    for (int line : {11, 13, 14}) EXPECT_NE(std::find(fl.begin(), fl.end(), line), fl.end()) << line;
    EXPECT_EQ(LinesIn(b.dbg, t.first, t.second, "Fact.mod"), (std::vector<int>{21, 22, 23}));
    EXPECT_EQ(LinesIn(b.dbg, m.first, m.second, "Fact.mod"), (std::vector<int>{26, 27, 28}));
    // The recursive call: one call entry inside F, on line 13.
    int callsInF = 0;
    for (const std::string& l : Entries(b.dbg, "call")) {
      const unsigned at = Hex(Fields(l)[1]);
      if (at < f.first || at >= f.second) continue;
      ++callsInF;
      unsigned lineAt = 0;
      for (const std::string& e : Entries(b.dbg, "line"))
        if (Hex(Fields(e)[1]) <= at) lineAt = unsigned(std::stoi(Fields(e)[3]));
      EXPECT_EQ(lineAt, 13u);
    }
    EXPECT_EQ(callsInF, 1);
  }
}

// Without -db1 there are no marks, and no .dbg; one left from a run with
// -db1 is removed, since it would describe another program.
TEST(DebugInfo, NoMarksNoSideFile) {
  Built b = Build({{"Fact.mod", kFact}}, "Fact", {"-db1"});
  ASSERT_FALSE(b.dbg.empty());
  std::string out;
  const std::string dir = harness::Quote(b.compile.dir);
  ASSERT_EQ(harness::Shell("cd " + dir + " && " + harness::Quote(kBuild + "/rukc") + " Fact >/dev/null && " +
                               harness::Quote(kBuild + "/c167asm") + " Fact.asm",
                           out, &out),
            0);
  EXPECT_EQ(harness::ReadFile(b.compile.dir + "/Fact.asm")->find(";@"), std::string::npos);
  EXPECT_FALSE(harness::ReadFile(b.compile.dir + "/Fact.dbg").has_value());
}

// Down recurses without end: every call takes the next register bank, and
// the bank at STKOV (the system stack's bottom) stops the run while Down's
// line 8 calls once more. The stops name line 8, Down, and the calls:
// Down's own calls on line 8, the first from the main body's line 13.
const char* kDeep = R"(MODULE Deep;
VAR n: INTEGER;

PROCEDURE Down(k: INTEGER);
VAR x: INTEGER;
BEGIN
  x := k + 1;
  Down(x)
END Down;

BEGIN
  n := 0;
  Down(n)
END Deep.
)";

// The frames #0 .. #count-1 as the stop lists them (count - 1 Down frames,
// then the main body), with "... N more" after 20 inner ones.
std::vector<std::string> DeepReport(int count) {
  std::vector<std::string> v = {"c167sim: in Down at Deep.mod:8", "c167sim: call stack (innermost first):"};
  for (int k = 0; k < count - 1; ++k) {
    if (k == 20 && count > 21) {
      v.push_back("c167sim:   ... " + std::to_string(count - 21) + " more");
      break;
    }
    v.push_back("c167sim:   #" + std::to_string(k) + " Down at Deep.mod:8");
  }
  v.push_back("c167sim:   #" + std::to_string(count - 1) + " mainstart at Deep.mod:13");
  return v;
}

TEST(DebugInfo, BankOverflowInARecursionNamesLineAndCalls) {
  struct Case {
    std::vector<std::string> opts;
    int frames;  // banks from CP up to STKOV, 32 bytes each
  };
  const std::vector<Case> cases = {
      // Banks from 0F600h, STKOV = 0FE00h - 1024 = 0FA00h: 32 banks; the
      // 32nd is the one being taken, so 31 Down calls and the main body.
      {{}, 32},
      // Banks from 0F800h, STKOV = 0FC00h - 512 = 0FA00h: 16 banks.
      {{"-cp$F800", "-sp$FC00", "-ss512"}, 16},
  };
  for (const char* op : {"-op0", "-op3"})
    for (const Case& c : cases) {
      std::vector<std::string> opts = c.opts;
      opts.push_back(op);
      SCOPED_TRACE(op + std::string(" ") + (c.opts.empty() ? "" : c.opts[0]));
      std::vector<std::string> with = opts;
      with.push_back("-db1");
      const Built b = Build({{"Deep.mod", kDeep}}, "Deep", with);
      ASSERT_EQ(b.asmStatus, 0);
      for (const char* file : {"Deep.hex", "Deep.asm"}) {
        SCOPED_TRACE(file);
        const SimOut s = Sim(b, file);
        EXPECT_EQ(s.status, 4);
        ASSERT_GE(s.errLines.size(), 1u);
        EXPECT_NE(s.errLines[0].find("register bank at CP"), std::string::npos) << s.errLines[0];
        EXPECT_EQ(std::vector<std::string>(s.errLines.begin() + 1, s.errLines.end()), DeepReport(c.frames));
      }
      // Without debug information: the message alone.
      const Built plain = Build({{"Deep.mod", kDeep}}, "Deep", opts);
      const SimOut s = Sim(plain, "Deep.hex");
      EXPECT_EQ(s.status, 4);
      EXPECT_EQ(s.errLines.size(), 1u);
    }
}

// Wait loops for ever in an INSERT file: --max stops it there, called from
// the main body's line 4; the loop's test is the INSERT file's line 4.
TEST(DebugInfo, StopInAnInsertFile) {
  const std::map<std::string, std::string> files = {
      {"M.mod", "MODULE M;\nINSERT wait.inc;\nBEGIN\n  Wait(1)\nEND M.\n"},
      {"wait.inc", "PROCEDURE Wait(k: INTEGER);\nBEGIN\n  WHILE k > 0 DO\n    k := k + 1\n  END\nEND Wait;\n"}};
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Built b = Build(files, "M", {"-db1", op});
    ASSERT_EQ(b.asmStatus, 0);
    // Wait's code comes from the INSERT file: its lines 3 (the test), 4,
    // 5 (the jump back) and its END on line 6; the main body's from M.mod.
    const auto w = Extent(b.dbg, "Wait"), m = Extent(b.dbg, "mainstart");
    EXPECT_EQ(LinesIn(b.dbg, w.first, w.second, "wait.inc"), (std::vector<int>{3, 4, 5, 6})) << b.dbg;
    EXPECT_EQ(LinesIn(b.dbg, m.first, m.second, "M.mod"), (std::vector<int>{4}));
    const SimOut s = Sim(b, "M.hex", {"--max", "1000"});
    EXPECT_EQ(s.status, 3);
    ASSERT_EQ(s.errLines.size(), 5u);
    EXPECT_NE(s.errLines[0].find("(--max)"), std::string::npos);
    const std::string at = s.errLines[1];
    EXPECT_TRUE(at == "c167sim: in Wait at wait.inc:3" || at == "c167sim: in Wait at wait.inc:4") << at;
    EXPECT_EQ(s.errLines[2], "c167sim: call stack (innermost first):");
    EXPECT_EQ(s.errLines[3], "c167sim:   #0 " + at.substr(12));
    EXPECT_EQ(s.errLines[4], "c167sim:   #1 mainstart at M.mod:4");
  }
}

// Read waits for a byte that never comes: the stop names the Read's line,
// inside the register procedure Get called from line 7.
TEST(DebugInfo, WaitForInputNamesTheRead) {
  const char* src = "MODULE R;\nVAR c: INTEGER;\nPROCEDURE* Get;\nBEGIN\n  Read(c)\nEND Get;\n"
                    "BEGIN\n  Get\nEND R.\n";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Built b = Build({{"R.mod", src}}, "R", {"-db1", op});
    ASSERT_EQ(b.asmStatus, 0);
    const SimOut s = Sim(b, "R.hex");
    EXPECT_EQ(s.status, 3);
    ASSERT_EQ(s.errLines.size(), 5u);
    EXPECT_NE(s.errLines[0].find("waits for a serial byte"), std::string::npos);
    EXPECT_EQ(s.errLines[1], "c167sim: in Get at R.mod:5");
    EXPECT_EQ(s.errLines[3], "c167sim:   #0 Get at R.mod:5");
    EXPECT_EQ(s.errLines[4], "c167sim:   #1 mainstart at R.mod:8");
  }
}

// An interrupt procedure that loops for ever, entered while Work loops:
// the call stack goes from the handler to the interrupted Work (somewhere
// in its loop, lines 16 to 18) and on to the main body's call on line 25.
TEST(DebugInfo, StopInAnInterruptProcedure) {
  const char* src = R"(MODULE Irq;
SFR PSW; T0IC;
VAR n: INTEGER;

PROCEDURE ISR [32];
VAR k: INTEGER;
BEGIN
  k := 1;
  WHILE k > 0 DO
    k := k + 1
  END
END ISR;

PROCEDURE Work(a: INTEGER);
BEGIN
  WHILE a > 0 DO
    n := n + 1
  END
END Work;

BEGIN
  n := 0;
  T0IC := $0044;
  PSW := $0800;
  Work(1)
END Irq.
)";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Built b = Build({{"Irq.mod", src}}, "Irq", {"-db1", op});
    ASSERT_EQ(b.asmStatus, 0);
    EXPECT_NE(b.dbg.find("\nproc T0INT interrupt "), std::string::npos);
    EXPECT_NE(b.dbg.find("\nvar k reg R15 INTEGER\n"), std::string::npos);
    const SimOut s = Sim(b, "Irq.hex", {"--irq", "32:200:1", "--max", "1000"});
    EXPECT_EQ(s.status, 3);
    ASSERT_EQ(s.errLines.size(), 6u);
    const auto line = [](const std::string& l) { return std::stoi(l.substr(l.rfind(':') + 1)); };
    EXPECT_EQ(s.errLines[3].substr(0, 30), "c167sim:   #0 T0INT at Irq.mod");
    EXPECT_GE(line(s.errLines[3]), 9);
    EXPECT_LE(line(s.errLines[3]), 11);
    EXPECT_EQ(s.errLines[4].substr(0, 29), "c167sim:   #1 Work at Irq.mod");
    EXPECT_GE(line(s.errLines[4]), 16);
    EXPECT_LE(line(s.errLines[4]), 18);
    EXPECT_EQ(s.errLines[5], "c167sim:   #2 mainstart at Irq.mod:25");
  }
}

// -op3 keeps i in a register over the loop and stores it once behind it:
// over the loop (lines 7 to 9) its memory word is stale, and the .dbg says
// so from the loop's first instruction up to the code of line 10.
TEST(DebugInfo, PromotedVariableIsNotReadFromMemory) {
  const char* src = "MODULE Loop;\nVAR i, s: INTEGER;\nBEGIN\n  s := 0;\n  i := 0;\n  WHILE i < 10 DO\n"
                    "    s := s + i;\n    i := i + 1\n  END;\n  Write(s)\nEND Loop.\n";
  const Built b = Build({{"Loop.mod", src}}, "Loop", {"-db1", "-op3"});
  ASSERT_EQ(b.asmStatus, 0);
  std::map<int, unsigned> lineAt;
  for (const std::string& e : Entries(b.dbg, "line")) lineAt.emplace(std::stoi(Fields(e)[3]), Hex(Fields(e)[1]));
  bool covered = false;
  for (const char* what : {"unavail", "inreg"})
    for (const std::string& r : Entries(b.dbg, what)) {
      const std::vector<std::string> w = Fields(r);
      if (w[1] != "0E000h") continue;
      const unsigned from = Hex(w[w.size() - 2]), to = Hex(w.back());
      EXPECT_LE(from, lineAt.at(7));
      EXPECT_GT(from, lineAt.at(5));
      EXPECT_EQ(to, lineAt.at(10));
      covered = true;
    }
  EXPECT_TRUE(covered) << b.dbg;
  // At -op0 the variable is always in memory.
  const Built plain = Build({{"Loop.mod", src}}, "Loop", {"-db1", "-op0"});
  EXPECT_TRUE(Entries(plain.dbg, "unavail").empty());
  EXPECT_TRUE(Entries(plain.dbg, "inreg").empty());
}

// A watchdog reset is told with its source line, and the run goes on.
TEST(DebugInfo, WatchdogResetNamesTheLine) {
  const char* src = "MODULE W;\nVAR n: INTEGER;\nBEGIN\n  n := 1;\n  WHILE n > 0 DO\n    n := 2\n  END\nEND W.\n";
  const Built b = Build({{"W.mod", src}}, "W", {"-db1", "-wd1"});
  ASSERT_EQ(b.asmStatus, 0);
  const SimOut s = Sim(b, "W.hex", {"--max", "300000"});
  EXPECT_EQ(s.status, 3);
  ASSERT_GE(s.errLines.size(), 4u);
  EXPECT_NE(s.errLines[0].find("watchdog reset at cycle"), std::string::npos);
  // The loop: its test (line 5), its body (6) or its jump back (7).
  const std::string l = s.errLines[1];
  EXPECT_TRUE(l == "c167sim: in mainstart at W.mod:5" || l == "c167sim: in mainstart at W.mod:6" ||
              l == "c167sim: in mainstart at W.mod:7") << l;
  EXPECT_EQ(s.errLines[3], "c167sim:   #0 " + l.substr(12));
}

// A faulty or future .dbg is named and the run goes on without it.
TEST(DebugInfo, UnreadableSideFileIsReported) {
  Built b = Build({{"Deep.mod", kDeep}}, "Deep", {"-db1"});
  std::string out;
  harness::Shell("cd " + harness::Quote(b.compile.dir) + " && printf 'c167dbg 2\\n' > Deep.dbg", out);
  const SimOut s = Sim(b, "Deep.hex");
  EXPECT_EQ(s.status, 4);
  ASSERT_EQ(s.errLines.size(), 2u);
  EXPECT_EQ(s.errLines[0], "c167sim: Deep.dbg: line 1: version 2 is not known (this reads 1) (run without it)");
}

}  // namespace
