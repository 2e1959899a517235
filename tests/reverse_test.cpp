// c167sim --debug going backwards: reverse-continue, reverse-step,
// reverse-next, reverse-stepi, reverse-finish through the real binaries.
// Every expected value comes from what the program means: which writes it
// makes in which order, which calls are active, which bytes it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/debug_session.h"

namespace {

using namespace debug_session;

size_t Count(const Session& s, const std::string& line) {
  return size_t(std::count(s.lines.begin(), s.lines.end(), line));
}

// From the end of the main body, reverse-continue with a watchpoint on
// total goes back write by write: each stop names the writing line, with
// gdb's values of a backward step (Old: after the write, New: before), in
// the frame of Down with its x of that pass. Before the first write there
// is no earlier one: the beginning of the history. continue then runs the
// same history forwards: the first write again, and the end prints 6.
// (At -op3 x lives in a register inside the loop; its value there is the
// debug information's business, not looked at here.)
TEST(Reverse, ContinueWithAWatchpointGoesBackToEachWrite) {
  const char* script = "break 18\nrun\nwatch total\nreverse-continue\nrc\nrc\nrc\ncontinue\ndelete\nc\n";
  // The data in the default RAM and in a mapped range (page 16 on).
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"-db1", "-op0"}, {"-db1", "-op3"}, {"-db1", "-op0", "-rs$40000", "-re$4FFFE"},
        {"-db1", "-op3", "-rs$40000", "-re$4FFFE"}}) {
    SCOPED_TRACE(opts[1] + (opts.size() > 2 ? " mapped" : ""));
    Session s = Debug({{"Deep.mod", kDeep}}, "Deep", opts, script);
    EXPECT_EQ(s.status, 0) << s.errors;
    const bool op0 = opts[1] == "-op0";
    if (!op0)
      for (std::string& l : s.lines)
        if (l.rfind("Down (x=", 0) == 0) l = "Down (x=" + l.substr(l.find(')'));
    const std::vector<std::string> expect = {
        "Breakpoint 1, mainstart () at Deep.mod:18", "18\t  Write(total)", "Hardware watchpoint 2: total",
        "", "Hardware watchpoint 2: total", "", "Old value = 6", "New value = 5",
        op0 ? "Down (x=1) at Deep.mod:8" : "Down (x=) at Deep.mod:8", "8\t    total := total + x;",
        "", "Hardware watchpoint 2: total", "", "Old value = 5", "New value = 3",
        op0 ? "Down (x=2) at Deep.mod:8" : "Down (x=) at Deep.mod:8", "8\t    total := total + x;",
        "", "Hardware watchpoint 2: total", "", "Old value = 3", "New value = 0",
        op0 ? "Down (x=3) at Deep.mod:8" : "Down (x=) at Deep.mod:8", "8\t    total := total + x;",
        "", "No more reverse-execution history.", "ADDR in ?? ()",
        "", "Hardware watchpoint 2: total", "", "Old value = 0", "New value = 3",
        op0 ? "Down (x=3) at Deep.mod:8" : "Down (x=) at Deep.mod:8", "8\t    total := total + x;",
        "6[Inferior 1 (c167sim) exited normally]"};
    EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  }
}

// Backwards by line from the main body's last line: reverse-step enters
// Down at its last line (x = 0), then goes back through the loop's last
// pass (lines 7, 10, 9 with x = 1, total = 6), and reverse-next through the
// pass before it (8: total still 5; 10 and 9 of the pass with x = 2).
// next goes forwards again from there; reverse-finish returns to the start
// of the calling line, and next runs the call whole once more.
TEST(Reverse, StepAndNextBackIntoALoop) {
  const char* script =
      "break 18\nrun\nrs\nrs\nrs\nrs\nprint x\nprint total\nrn\nprint total\nrn\nrn\nprint x\nprint total\nrn\nprint x\n"
      "next\nnext\nprint x\nreverse-finish\nnext\nprint total\n";
  const Session s = Debug({{"Deep.mod", kDeep}}, "Deep", {"-db1", "-op0"}, script);
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {
      "18\t  Write(total)",
      "Down (x=0) at Deep.mod:11", "11\tEND Down;",
      "7\t  WHILE x > 0 DO", "10\t  END", "9\t    x := x - 1", "$1 = 1", "$2 = 6",
      "8\t    total := total + x;", "$3 = 5",
      "7\t  WHILE x > 0 DO", "10\t  END", "$4 = 1", "$5 = 5",
      "9\t    x := x - 1", "$6 = 2",
      "10\t  END", "7\t  WHILE x > 0 DO", "$7 = 1",
      "Run back to call of #0  Down (x=1) at Deep.mod:7", "mainstart () at Deep.mod:17", "17\t  Down(3);",
      "18\t  Write(total)", "$8 = 6"};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
}

// The same at -op3, where the loop is laid out with its test at the end:
// line 7 once, then 8 and the test on line 10 in each pass (line 9 has no
// code of its own). Backwards from line 18: Down's end (11), the last test
// (10), the last pass's 8 (total 5 before it), and so on to the first pass
// (total 0) and its entry test on line 7 (x = 3, from the frame); next
// goes forwards into the first pass again.
TEST(Reverse, StepAndNextBackIntoALoopAtOp3) {
  const char* script = "break 18\nrun\nrs\nrs\nrs\nprint total\nrs\nrn\nprint total\nrn\nrn\nprint total\nrn\nprint x\n"
                       "next\nprint total\n";
  Session s = Debug({{"Deep.mod", kDeep}}, "Deep", {"-db1", "-op3"}, script);
  EXPECT_EQ(s.status, 0) << s.errors;
  for (std::string& l : s.lines)
    if (l.rfind("Down (x=", 0) == 0) l = "Down (x=" + l.substr(l.find(')'));
  const std::vector<std::string> expect = {
      "18\t  Write(total)",
      "Down (x=) at Deep.mod:11", "11\tEND Down;",
      "10\t  END", "8\t    total := total + x;", "$1 = 5",
      "10\t  END", "8\t    total := total + x;", "$2 = 3",
      "10\t  END", "8\t    total := total + x;", "$3 = 0",
      "7\t  WHILE x > 0 DO", "$4 = 3",
      "8\t    total := total + x;", "$5 = 0"};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
}

// In the recursion: finish returns from F(2) into F(3); reverse-step goes
// back into F(2), to its last line, where F(3)'s t (F(2)'s res) is 2
// already; reverse-next walks F(2) back to its first line and out to the
// start of F(3)'s calling line, before F(2) ran (t = 0). reverse-finish
// goes to F(4)'s call of F(3); forwards again, next runs F(3) whole: F(4)'s
// t is 3! = 6.
TEST(Reverse, StepNextAndFinishAcrossRecursiveCalls) {
  const char* script = "break F if n = 2\nrun\nfinish\nrs\nrs\nrn\nrn\nrn\nprint t\nreverse-finish\nbt\n"
                       "delete\nnext\nprint t\nc\n";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Fact.mod", kFact}}, "Fact", {"-db1", op}, script);
    EXPECT_EQ(s.status, 0) << s.errors;
    const std::vector<std::string> expect = {
        "Run till exit from #0  F (n=2, res=@ADDR: 0) at Fact.mod:7",
        "F (n=3, res=@ADDR: 0) at Fact.mod:11", "11\t    res := n * t",
        "F (n=2, res=@ADDR: 2) at Fact.mod:13", "13\tEND F;",
        "11\t    res := n * t",
        "10\t    F(n - 1, t);",
        "7\t  IF n <= 1 THEN",
        "F (n=3, res=@ADDR: 0) at Fact.mod:10", "10\t    F(n - 1, t);",
        "$1 = 0",
        "Run back to call of #0  F (n=3, res=@ADDR: 0) at Fact.mod:10",
        "F (n=4, res=@ADDR: 0) at Fact.mod:10", "10\t    F(n - 1, t);",
        "#0  F (n=4, res=@ADDR: 0) at Fact.mod:10",
        "#1  ADDR in F (n=5, res=@ADDR: 0) at Fact.mod:10",
        "#2  ADDR in mainstart () at Fact.mod:16",
        "11\t    res := n * t", "$2 = 6",
        "120[Inferior 1 (c167sim) exited normally]"};
    EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  }
}

// By instruction, told by the record's instruction numbers: at F(2)'s
// line 11, just after its call of F(1) returned, reverse-nexti goes back
// over that call whole to the call instruction (F(1) and its return took
// steps: more than one back), reverse-stepi one further; stepi and nexti
// come back to the same numbers, F(1) run again (t = 1). A temporary
// breakpoint reached backwards is deleted like one reached forwards: F(1)'s
// first line, then the beginning, since line 11 ran only after F(1).
TEST(Reverse, ByInstructionBackAndForth) {
  const char* script = "break 11\nrun\ninfo record\nrni\ninfo record\nrsi\ninfo record\nstepi\ninfo record\n"
                       "nexti\ninfo record\nprint t\ntbreak 7\nrc\nrc\ninfo breakpoints\n";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Fact.mod", kFact}}, "Fact", {"-db1", op}, script);
    EXPECT_EQ(s.status, 0) << s.errors;
    std::vector<long> n;
    for (const std::string& l : s.lines)
      if (l.rfind("Current instruction number is ", 0) == 0) n.push_back(std::atol(l.c_str() + 30));
    ASSERT_EQ(n.size(), 5u) << Text(s);
    EXPECT_GT(n[0] - n[1], 1);
    EXPECT_EQ(n[2], n[1] - 1);
    EXPECT_EQ(n[3], n[1]);
    EXPECT_EQ(n[4], n[0]);
    const std::vector<std::string> expect = {
        "$1 = 1", "Temporary breakpoint 2 at ADDR: file Fact.mod, line 7.",
        "", "Temporary breakpoint 2, F (n=1, res=@ADDR: 0) at Fact.mod:7", "7\t  IF n <= 1 THEN",
        "", "No more reverse-execution history.", "ADDR in ?? ()",
        "Num     Type           Disp Enb Address    What",
        "1       breakpoint     keep y   ADDR in F at Fact.mod:11",
        "\tbreakpoint already hit 1 time"};
    EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  }
}

// Interrupts from --irq every 200 steps, three times: T0INT counts them in
// n. Backwards from the end, each write of n is in T0INT (3, 2, 1 in
// turn), reverse-finish leaves T0INT for the main loop it interrupted, and
// before the first entry only n := 0 wrote n (no change): the beginning.
// Forwards again the same entries come at the same steps: the write is one
// step after the point reverse-continue found.
TEST(Reverse, InterruptProcedureEnteredByIrq) {
  const char* src = R"(MODULE Tick;
SFR PSW; T0IC;
VAR n: INTEGER;

PROCEDURE ISR [32];
BEGIN
  n := n + 1
END ISR;

BEGIN
  n := 0;
  T0IC := $0044;
  PSW := $0800;
  WHILE n < 3 DO
  END;
  Write(n)
END Tick.
)";
  const char* script = "break 16\nrun\nwatch n\nrc\ninfo record\nbt\nreverse-finish\nprint n\nrc\nrc\nprint n\nrc\n"
                       "c\nc\nc\ninfo record\ndelete\nc\n";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Tick.mod", src}}, "Tick", {"-db1", op}, script, ".asm", {"--irq", "32:200:3"});
    EXPECT_EQ(s.status, 0) << s.errors;
    const std::vector<std::string> back = {"Old value = 3", "New value = 2", "T0INT () at Tick.mod:7", "7\t  n := n + 1"};
    EXPECT_EQ(From(s, back[0], back.size()), back) << Text(s);
    const std::vector<std::string> frames = From(s, "#0  ADDR in T0INT () at Tick.mod:7", 2);
    ASSERT_EQ(frames.size(), 2u) << Text(s);
    EXPECT_TRUE(frames[1] == "#1  ADDR in mainstart () at Tick.mod:14" || frames[1] == "#1  ADDR in mainstart () at Tick.mod:15")
        << frames[1];
    const std::vector<std::string> finish = From(s, "Run back to call of #0  ADDR in T0INT () at Tick.mod:7", 4);
    ASSERT_EQ(finish.size(), 4u) << Text(s);
    EXPECT_TRUE(finish[1] == "mainstart () at Tick.mod:14" || finish[1] == "mainstart () at Tick.mod:15") << finish[1];
    EXPECT_EQ(finish[3], "$1 = 2");
    const std::vector<std::string> earlier = {"Old value = 2", "New value = 1", "T0INT () at Tick.mod:7", "7\t  n := n + 1",
                                              "",  "Hardware watchpoint 2: n", "", "Old value = 1", "New value = 0",
                                              "T0INT () at Tick.mod:7", "7\t  n := n + 1", "$2 = 0",
                                              "", "No more reverse-execution history."};
    EXPECT_EQ(From(s, earlier[0], earlier.size()), earlier) << Text(s);
    const std::vector<std::string> forward = {"Old value = 0", "New value = 1", "T0INT () at Tick.mod:7", "7\t  n := n + 1",
                                              "", "Hardware watchpoint 2: n", "", "Old value = 1", "New value = 2",
                                              "T0INT () at Tick.mod:7", "7\t  n := n + 1",
                                              "", "Hardware watchpoint 2: n", "", "Old value = 2", "New value = 3",
                                              "T0INT () at Tick.mod:7", "7\t  n := n + 1"};
    EXPECT_EQ(From(s, forward[0], forward.size()), forward) << Text(s);
    // The point found backwards, and the stop after the same write forwards.
    std::vector<long> numbers;
    for (const std::string& l : s.lines)
      if (l.rfind("Current instruction number is ", 0) == 0) numbers.push_back(std::atol(l.c_str() + 30));
    ASSERT_EQ(numbers.size(), 2u) << Text(s);
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(s.lines.back(), "3[Inferior 1 (c167sim) exited normally]");
  }
}

// Read takes "4", "7", "2" in turn: s is 4, 47, 472. Backwards, each write
// of s sees the byte its pass read; forwards again the replay reads the
// same bytes (c of passes 2 and 3). With --baud the bytes arrive one frame
// after the other from reset on, as the loop takes them.
TEST(Reverse, SerialInputIsReadAgainOnReplay) {
  const char* src = R"(MODULE Io;
VAR c, s, k: INTEGER;
BEGIN
  s := 0;
  FOR k := 1 TO 3 DO
    Read(c);
    s := s * 10 + (c - 48)
  END;
  Write(s)
END Io.
)";
  const char* script = "break 9\nrun\nwatch s\nrc\nprint c\nrc\nprint c\nrc\nprint c\nprint k\ndelete\n"
                       "break 7\nc\nprint c\nprint s\nc\nprint c\nprint s\ndelete\nc\n";
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"--input", "in.txt"}, {"--input", "in.txt", "--baud", "9600"}}) {
    SCOPED_TRACE(opts.size());
    const Session s = Debug({{"Io.mod", src}, {"in.txt", "472"}}, "Io", {"-db1"}, script, ".asm", opts);
    EXPECT_EQ(s.status, 0) << s.errors;
    const std::vector<std::string> expect = {
        "Old value = 472", "New value = 47", "mainstart () at Io.mod:7", "7\t    s := s * 10 + (c - 48)", "$1 = 50",
        "", "Hardware watchpoint 2: s", "", "Old value = 47", "New value = 4", "mainstart () at Io.mod:7",
        "7\t    s := s * 10 + (c - 48)", "$2 = 55",
        "", "Hardware watchpoint 2: s", "", "Old value = 4", "New value = 0", "mainstart () at Io.mod:7",
        "7\t    s := s * 10 + (c - 48)", "$3 = 52", "$4 = 1",
        "Breakpoint 3 at ADDR: file Io.mod, line 7.",
        "", "Breakpoint 3, mainstart () at Io.mod:7", "7\t    s := s * 10 + (c - 48)", "$5 = 55", "$6 = 4",
        "", "Breakpoint 3, mainstart () at Io.mod:7", "7\t    s := s * 10 + (c - 48)", "$7 = 50", "$8 = 47",
        "472[Inferior 1 (c167sim) exited normally]"};
    EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  }
}

// --stimulus drives P2.0 up at 5, 15 and 25 ms (100000 states apart, many
// snapshots) and sends 'A' at 30 ms: the loop counts three rising edges,
// then reads 65. Backwards each count is found at the edge (now = 1 there);
// forwards again from the beginning the same pin changes and the same byte
// come at their times.
TEST(Reverse, StimulusIsReplayed) {
  const char* src = R"(MODULE Pins;
SFR P2;
VAR edges, last, now, c: INTEGER;
BEGIN
  edges := 0;
  last := 0;
  WHILE edges < 3 DO
    now := P2 MOD 2;
    IF now = 1 THEN
      IF last = 0 THEN edges := edges + 1 END
    END;
    last := now
  END;
  Read(c);
  Write(c)
END Pins.
)";
  const char* stimulus = "100000 P2.0 1\n200000 P2.0 0\n300000 P2.0 1\n400000 P2.0 0\n500000 P2.0 1\n600000 serial 41h\n";
  const char* script = "break 15\nrun\nprint c\nwatch edges\nrc\nprint now\nrc\nrc\nprint edges\nrc\ndelete\nc\n";
  const Session s = Debug({{"Pins.mod", src}, {"pins.txt", stimulus}}, "Pins", {"-db1"}, script, ".asm",
                          {"--stimulus", "pins.txt"});
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {
      "$1 = 65", "Hardware watchpoint 2: edges",
      "", "Hardware watchpoint 2: edges", "", "Old value = 3", "New value = 2", "mainstart () at Pins.mod:10",
      "10\t      IF last = 0 THEN edges := edges + 1 END", "$2 = 1",
      "", "Hardware watchpoint 2: edges", "", "Old value = 2", "New value = 1", "mainstart () at Pins.mod:10",
      "10\t      IF last = 0 THEN edges := edges + 1 END",
      "", "Hardware watchpoint 2: edges", "", "Old value = 1", "New value = 0", "mainstart () at Pins.mod:10",
      "10\t      IF last = 0 THEN edges := edges + 1 END", "$3 = 0",
      "", "No more reverse-execution history.", "ADDR in ?? ()",
      "65[Inferior 1 (c167sim) exited normally]"};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
}

// What a run already wrote is not written again: the --ports log of a
// session that goes back over two pulses of P2.0 and forwards again is
// the log of a plain run of the program, each of its 4 pulses once.
TEST(Reverse, PortsLogIsNotWrittenTwice) {
  const char* src = R"(MODULE Pulse;
SFR DP2; P2;
VAR k: INTEGER;
BEGIN
  DP2 := 1;
  FOR k := 1 TO 4 DO
    P2 := 1;
    P2 := 0
  END
END Pulse.
)";
  const char* script = "break 8 if k = 3\nrun\nreverse-next\nreverse-next\nreverse-next\nprint k\nc\ndelete\nc\n";
  const Session s = Debug({{"Pulse.mod", src}}, "Pulse", {"-db1"}, script, ".asm", {"--ports", "debug.log"});
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {"Breakpoint 1, mainstart () at Pulse.mod:8", "8\t    P2 := 0",
                                           "7\t    P2 := 1;", "9\t  END", "8\t    P2 := 0", "$1 = 2",
                                           "", "Breakpoint 1, mainstart () at Pulse.mod:8", "8\t    P2 := 0",
                                           "[Inferior 1 (c167sim) exited normally]"};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  std::string out, err;
  ASSERT_EQ(harness::Shell("cd " + harness::Quote(s.dir) + " && " + harness::Quote(kBuild + "/c167sim") +
                               " --ports plain.log Pulse.asm </dev/null",
                           out, &err),
            0) << err;
  const auto read = [&s](const std::string& name) {
    std::ifstream in(s.dir + "/" + name);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  };
  const std::vector<std::string> plain = read("plain.log"), debug = read("debug.log");
  EXPECT_EQ(plain.size(), 9u);  // the pin made an output at 0, then 4 times 1 and 0
  EXPECT_EQ(debug, plain);
}

// Timer 0 (tick0.inc) wakes the main loop from Sleep every 2500 counts
// (1 ms); the loop reads the timer at once (t: just past the reload value
// 63036). At the third report the state is
// taken; the session goes back over interrupts, sleeps and timer reloads,
// and forwards again to the same stop: the values, the registers and the
// instruction number are the same, and each report is shown once.
TEST(Reverse, BackThenForwardReachesTheSameState) {
  const char* src = R"(MODULE Tock;
SFR T0;
VAR Ticks, seen, t: INTEGER;
INSERT tick0.inc;
BEGIN
  Ticks := 0;
  seen := 0;
  Tick0Start(0, 63036);
  WHILE seen < 4 DO
    Sleep;
    t := T0;
    IF Ticks # seen THEN
      seen := Ticks;
      WriteLn("tick ", seen)
    END
  END;
  Tick0Stop;
  WriteLn("done")
END Tock.
)";
  const char* state = "print seen\nprint t\nprint T0IC\ninfo registers\ninfo record\n";
  const std::string script = std::string("break 14 if seen = 3\nrun\n") + state + "rn\nrn\nrn\nrs\nrs\nrsi\nrni\nrc\n" +
                             "c\n" + state + "delete\nc\n";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Tock.mod", src}}, "Tock", {"-db1", op}, script);
    EXPECT_EQ(s.status, 0) << s.errors;
    // After "$1 = 3" and "$4 = 3": t, T0IC, 26 register lines and the
    // record's first four (the instruction numbers); the $N taken off.
    const auto stateAfter = [&s](const std::string& first) {
      std::vector<std::string> out = From(s, first, 1 + 2 + 26 + 4);
      for (std::string& l : out)
        if (l.rfind("$", 0) == 0) l = l.substr(l.find('='));
      return out;
    };
    const std::vector<std::string> before = stateAfter("$1 = 3"), after = stateAfter("$4 = 3");
    ASSERT_EQ(before.size(), 1u + 2 + 26 + 4) << Text(s);
    EXPECT_EQ(before, after) << Text(s);
    const long t = std::atol(before[1].c_str() + 2);
    EXPECT_GE(t, 63036) << before[1];
    EXPECT_LT(t, 63136) << before[1];
    EXPECT_EQ(before[2], "= 68");  // 44h: T0IE, level 1, no request pending
    EXPECT_EQ(Count(s, "No more reverse-execution history."), 1u) << Text(s);  // the condition held only once
    for (const char* l : {"tick 1\r", "tick 2\r", "tick 3\r", "tick 4\r", "done\r"}) EXPECT_EQ(Count(s, l), 1u) << l << Text(s);
    EXPECT_EQ(s.lines.back(), "[Inferior 1 (c167sim) exited normally]");
  }
}

// The messages: nothing runs yet; the main body is the outermost frame;
// its first line is entered from the start-up code, which has no source
// line, so before it is the beginning of the history (at the reset
// vector), and before that nothing. set var starts the history again where
// it changed the machine, and the change stays: Down adds 6 to 100.
TEST(Reverse, MessagesAtTheEdgesOfTheHistory) {
  const char* script = "reverse-step\nrc\nbreak 14\nrun\nreverse-finish\nrs\nrs\nc\nnext\nset var total = 100\n"
                       "reverse-next\nprint total\nc\n";
  const Session s = Debug({{"Deep.mod", kDeep}}, "Deep", {"-db1"}, script);
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {
      "The program is not being run.", "The program is not being run.",
      "Breakpoint 1 at ADDR: file Deep.mod, line 14.", "Starting program: Deep.asm",
      "", "Breakpoint 1, mainstart () at Deep.mod:14", "14\t  total := 0;",
      "\"finish\" not meaningful in the outermost frame.",
      "", "No more reverse-execution history.", "ADDR in ?? ()",
      "", "No more reverse-execution history.", "ADDR in ?? ()",
      "", "Breakpoint 1, mainstart () at Deep.mod:14", "14\t  total := 0;",
      "15\t  a[2] := 7;",
      "", "No more reverse-execution history.", "mainstart () at Deep.mod:15", "15\t  a[2] := 7;",
      "$1 = 100",
      "106[Inferior 1 (c167sim) exited normally]"};
  EXPECT_EQ(s.lines, expect) << Text(s);
}

// A long run: 400000 passes of an inner loop, some two million steps, far
// more than the snapshots kept at their first spacing. The history thins
// out and stays within its budget; reverse-continue still finds the one
// write of first, at the start, before any pass (s = 0), and continue
// comes back to the end with s = 400000 mod 65536 = 6784.
TEST(Reverse, LongRunKeepsABoundedHistory) {
  const char* src = R"(MODULE Long;
VAR first, i, j, s: INTEGER;
BEGIN
  first := 7;
  s := 0;
  FOR i := 1 TO 400 DO
    FOR j := 1 TO 1000 DO
      s := s + 1
    END
  END;
  Write(first)
END Long.
)";
  const Session s = Debug({{"Long.mod", src}}, "Long", {"-db1"},
                          "break 11\nrun\nprint s\ninfo record\nwatch first\nrc\nprint s\nc\nc\nprint s\ndelete\nc\n");
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {
      "$1 = 6784", "Active record target: snapshots and replay.", "Lowest recorded instruction number is 0."};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  const std::vector<std::string> back = {
      "Old value = 7", "New value = 0", "mainstart () at Long.mod:4",
      "4\t  first := 7;", "$2 = 0",
      "", "Hardware watchpoint 2: first", "", "Old value = 0", "New value = 7", "mainstart () at Long.mod:4",
      "4\t  first := 7;",
      "", "Breakpoint 1, mainstart () at Long.mod:11", "11\t  Write(first)", "$3 = 6784",
      "7[Inferior 1 (c167sim) exited normally]"};
  EXPECT_EQ(From(s, back[0], back.size()), back) << Text(s);
  // "Snapshots kept: N, B bytes.": within the budget of 64.
  size_t told = 0;
  for (const std::string& l : s.lines) {
    if (l.rfind("Snapshots kept: ", 0) != 0) continue;
    ++told;
    const long n = std::atol(l.c_str() + 16);
    EXPECT_GT(n, 1);
    EXPECT_LE(n, 64);
  }
  EXPECT_EQ(told, 1u) << Text(s);
}

}  // namespace
