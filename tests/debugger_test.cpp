// c167sim --debug: scripted sessions through the real binaries (rukc -db1,
// c167asm, c167sim --debug -x script). Every expected value comes from what
// the program means: the calls it makes, the values it computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/debug_session.h"
#include "support/harness.h"

namespace {

using namespace debug_session;

// A breakpoint with a condition stops in the frame of F(2): four calls of
// F are active under the main body's call on line 16. next stays in F's
// frame (line 10's call runs F(1) whole), step leaves through the end of F
// into F(3), finish returns to F(4) on line 11, where the caller of F(3)
// goes on; up and down select the frames.
TEST(Debugger, RecursionBreakpointStepsAndFrames) {
  const char* script =
      "break F if n = 2\nrun\nbacktrace\ninfo args\ninfo locals\nnext\nnext\nprint t\nnext\nprint res\n"
      "step\nbt\nfinish\nprint t\nup\ninfo locals\nprint n\ndown\nprint n\ndelete\ncontinue\n";
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Fact.mod", kFact}}, "Fact", {"-db1", op}, script);
    EXPECT_EQ(s.status, 0) << s.errors;
    EXPECT_EQ(s.lines[0], "Breakpoint 1 at ADDR: file Fact.mod, line 7.") << Text(s);
    const std::vector<std::string> stop = {
        "Breakpoint 1, F (n=2, res=@ADDR: 0) at Fact.mod:7",
        "7\t  IF n <= 1 THEN",
        "#0  F (n=2, res=@ADDR: 0) at Fact.mod:7",
        "#1  ADDR in F (n=3, res=@ADDR: 0) at Fact.mod:10",
        "#2  ADDR in F (n=4, res=@ADDR: 0) at Fact.mod:10",
        "#3  ADDR in F (n=5, res=@ADDR: 0) at Fact.mod:10",
        "#4  ADDR in mainstart () at Fact.mod:16",
        "n = 2",
        "res = 0",
        "t = 0",
        "10\t    F(n - 1, t);",
        "11\t    res := n * t",
        "$1 = 1",            // F(1) set t to 1
        "13\tEND F;",
        "$2 = 2",            // res of F(2): 2 * 1
        "F (n=3, res=@ADDR: 0) at Fact.mod:11",
        "11\t    res := n * t",
        "#0  F (n=3, res=@ADDR: 0) at Fact.mod:11",
        "#1  ADDR in F (n=4, res=@ADDR: 0) at Fact.mod:10",
        "#2  ADDR in F (n=5, res=@ADDR: 0) at Fact.mod:10",
        "#3  ADDR in mainstart () at Fact.mod:16",
        "Run till exit from #0  F (n=3, res=@ADDR: 0) at Fact.mod:11",
        "F (n=4, res=@ADDR: 0) at Fact.mod:11",
        "11\t    res := n * t",
        "$3 = 6",            // F(3) wrote 3 * 2 into F(4)'s t
        "#1  ADDR in F (n=5, res=@ADDR: 0) at Fact.mod:10",
        "10\t    F(n - 1, t);",
        "t = 0",             // F(4) has not returned yet
        "$4 = 5",
        "#0  F (n=4, res=@ADDR: 0) at Fact.mod:11",
        "11\t    res := n * t",
        "$5 = 4",
        "120[Inferior 1 (c167sim) exited normally]",
    };
    EXPECT_EQ(From(s, stop[0], stop.size()), stop) << Text(s);
  }
}

}  // namespace

// A procedure of an INSERT file, a register procedure, an array of BOOLEANs
// (numbered from 1) and a record; print's formats; tbreak, disable, enable
// and delete as info breakpoints shows them. The image runs from the .hex
// (its .dbg beside it) and from the .asm alike.
const char* kParts = R"(MODULE Parts;
TYPE Pair = RECORD lo, hi: INTEGER; set: BOOLEAN END;
VAR ticks, last: INTEGER; flags: ARRAY 2 OF BOOLEAN; p: Pair;
INSERT util.inc;

PROCEDURE* Add(a, b: INTEGER);
BEGIN
  last := a + b
END Add;

BEGIN
  ticks := 0;
  Bump(3);
  Bump(4);
  Add(ticks, 10);
  flags[2] := TRUE;
  p.hi := 12;
  p.set := TRUE;
  Write(last)
END Parts.
)";
const char* kUtil = "PROCEDURE Bump(k: INTEGER);\nBEGIN\n  ticks := ticks + k\nEND Bump;\n";

TEST(Debugger, InsertFileRegisterProcedureAndData) {
  const char* script =
      "break util.inc:3\ntbreak Add\nbreak 19\ninfo breakpoints\nrun\nbt\nprint ticks\ncontinue\nprint ticks\n"
      "disable 1\ncontinue\ninfo args\nprint a + b\nbt\ninfo breakpoints\nnext\nnext\nprint last\n"
      "print flags\nprint flags[2]\ncontinue\nprint flags\nprint flags[2]\nprint p\nprint p.hi\n"
      "print/x p.hi\nprint/t p.hi\nprint/d 65535\nprint/x flags\nenable 1\ndelete 3\ninfo breakpoints\n"
      "continue\n";
  for (const char* run : {".asm", ".hex"})
    for (const char* op : {"-op0", "-op3"}) {
      SCOPED_TRACE(std::string(op) + run);
      const Session s = Debug({{"Parts.mod", kParts}, {"util.inc", kUtil}}, "Parts", {"-db1", op}, script, run);
      EXPECT_EQ(s.status, 0) << s.errors;
      const bool o3 = std::string(op) == "-op3";
      // A print that fails takes no history number, as in gdb.
      auto n = [&](int k) { return "$" + std::to_string(o3 ? k - 1 : k); };
      const std::vector<std::string> expect = {
          "Breakpoint 1 at ADDR: file util.inc, line 3.",
          "Temporary breakpoint 2 at ADDR: file Parts.mod, line 8.",
          "Breakpoint 3 at ADDR: file Parts.mod, line 19.",
          "Num     Type           Disp Enb Address    What",
          "1       breakpoint     keep y   ADDR in Bump at util.inc:3",
          "2       breakpoint     del  y   ADDR in Add at Parts.mod:8",
          "3       breakpoint     keep y   ADDR in mainstart at Parts.mod:19",
          "Starting program: Parts" + std::string(run),
          "",
          "Breakpoint 1, Bump (k=3) at util.inc:3",
          "3\t  ticks := ticks + k",
          "#0  Bump (k=3) at util.inc:3",
          "#1  ADDR in mainstart () at Parts.mod:13",
          "$1 = 0",
          "",
          "Breakpoint 1, Bump (k=4) at util.inc:3",
          "3\t  ticks := ticks + k",
          "$2 = 3",
          "",
          // At -op3 a register procedure's variables are not available
          // (the optimiser may leave a value out of its register).
          o3 ? "Temporary breakpoint 2, Add (a=<not available>, b=<not available>) at Parts.mod:8"
             : "Temporary breakpoint 2, Add (a=7, b=10) at Parts.mod:8",
          "8\t  last := a + b",
          o3 ? "a = <not available>" : "a = 7",
          o3 ? "b = <not available>" : "b = 10",
          o3 ? "value is not available" : "$3 = 17",
          o3 ? "#0  Add (a=<not available>, b=<not available>) at Parts.mod:8" : "#0  Add (a=7, b=10) at Parts.mod:8",
          "#1  ADDR in mainstart () at Parts.mod:15",
          "Num     Type           Disp Enb Address    What",
          "1       breakpoint     keep n   ADDR in Bump at util.inc:3",
          "\tbreakpoint already hit 2 times",
          "3       breakpoint     keep y   ADDR in mainstart at Parts.mod:19",
          "9\tEND Add;",
          "mainstart () at Parts.mod:16",
          "16\t  flags[2] := TRUE;",
          n(4) + " = 17",
          n(5) + " = {FALSE, FALSE}",
          n(6) + " = FALSE",
          "",
          "Breakpoint 3, mainstart () at Parts.mod:19",
          "19\t  Write(last)",
          n(7) + " = {FALSE, TRUE}",
          n(8) + " = TRUE",
          n(9) + " = {lo = 0, hi = 12, set = TRUE}",
          n(10) + " = 12",
          n(11) + " = ADDR",
          n(12) + " = 1100",
          n(13) + " = -1",
          n(14) + " = {ADDR, ADDR}",
          "Num     Type           Disp Enb Address    What",
          "1       breakpoint     keep y   ADDR in Bump at util.inc:3",
          "\tbreakpoint already hit 2 times",
          "17[Inferior 1 (c167sim) exited normally]",
      };
      EXPECT_EQ(s.lines, expect) << Text(s);
    }
}

// An INSERT file of rukc's library is not beside the module: its lines are
// read where rukc found it.
TEST(Debugger, LibraryInsertFileLines) {
  // DelayMs's FOR, and the VERBATIM block that is its body.
  const std::string lib = (std::filesystem::path(__FILE__).parent_path().parent_path() / "lib/delay.inc").string();
  const std::string text = harness::ReadFile(lib).value_or("");
  const std::string head = "\n  FOR i := 1 TO ms DO\n";
  const size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos);
  const int line = int(std::count(text.begin(), text.begin() + long(at) + 1, '\n')) + 1;
  const std::string stop = "Breakpoint 1, DelayMs (ms=2) at delay.inc:" + std::to_string(line);
  const char* mod = "MODULE Wait;\nINSERT delay.inc;\nBEGIN\n  DelayMs(2)\nEND Wait.\n";
  const Session s = Debug({{"Wait.mod", mod}}, "Wait", {"-db1"}, "break DelayMs\nrun\nnext\nquit\n");
  EXPECT_EQ(From(s, stop, 3), (std::vector<std::string>{stop, std::to_string(line) + "\t  FOR i := 1 TO ms DO",
                                                        std::to_string(line + 1) + "\t    VERBATIM"}));
}

// -lx1: an open array parameter (its address and its length) is shown as
// not available, in frame and register procedures: its type names no
// length, and its line names the address's word, not the length's. The
// parameter after it is read from its own word.
TEST(Debugger, OpenArrayParameterIsNotAvailable) {
  for (const char* kind : {"PROCEDURE", "PROCEDURE*"}) {
    SCOPED_TRACE(kind);
    const std::string mod = std::string("MODULE M;\nVAR t: ARRAY 3 OF INTEGER;\n") + kind +
                            " S(VAR a: ARRAY OF INTEGER; k: INTEGER);\nBEGIN\n  a[2] := k;\n"
                            "  Write(LEN(a), a[2])\nEND S;\nBEGIN\n  t[1] := 5; S(t, 7)\nEND M.\n";
    const Session s = Debug({{"M.mod", mod}}, "M", {"-db1", "-lx1"}, "break 6\nrun\nprint a\nprint k\nquit\n");
    EXPECT_EQ(From(s, "$1 = <not available>", 2), (std::vector<std::string>{"$1 = <not available>", "$2 = 7"}));
  }
}

// A breakpoint on an interrupt procedure stops at its body's first line,
// where the interrupted main loop is its caller: Ticker sleeps on line 19
// until the first tick, and goes on at line 20.
TEST(Debugger, BreakOnAnInterruptProcedure) {
  const std::string src =
      harness::ReadFile((std::filesystem::path(__FILE__).parent_path().parent_path() / "examples/Ticker.mod").string())
          .value_or("");
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Ticker.mod", src}}, "Ticker", {"-db1", op}, "break T0INT\nrun\nbt\nprint Ticks\nquit\n");
    EXPECT_EQ(From(s, "Breakpoint 1, T0INT () at tick0.inc:45", 5),
              (std::vector<std::string>{"Breakpoint 1, T0INT () at tick0.inc:45", "45\t  Ticks := Ticks + 1",
                                        "#0  T0INT () at tick0.inc:45", "#1  ADDR in mainstart () at Ticker.mod:20",
                                        "$1 = 0"}));
  }
}

// An interrupt procedure entered by --irq: each entry stops at its line,
// the interrupted main loop (lines 14 and 15) is its caller, and the count
// it keeps goes up by one an entry. stepi shows the address inside a line.
TEST(Debugger, InterruptProcedure) {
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
  for (const char* op : {"-op0", "-op3"}) {
    SCOPED_TRACE(op);
    const Session s = Debug({{"Tick.mod", src}}, "Tick", {"-db1", op},
                            "break 7\nrun\nbt\nprint n\nc\nprint n\nprint/x T0IC\nstepi\nc\nprint n\nc\n", ".asm",
                            {"--irq", "32:200:3"});
    EXPECT_EQ(s.status, 0) << s.errors;
    ASSERT_GE(s.lines.size(), 18u) << Text(s);
    EXPECT_EQ(s.lines[3], "Breakpoint 1, T0INT () at Tick.mod:7");
    EXPECT_EQ(s.lines[4], "7\t  n := n + 1");
    EXPECT_EQ(s.lines[5], "#0  T0INT () at Tick.mod:7");
    EXPECT_TRUE(s.lines[6] == "#1  ADDR in mainstart () at Tick.mod:14" ||
                s.lines[6] == "#1  ADDR in mainstart () at Tick.mod:15") << s.lines[6];
    EXPECT_EQ(s.lines[7], "$1 = 0");
    EXPECT_EQ(s.lines[9], "Breakpoint 1, T0INT () at Tick.mod:7");
    EXPECT_EQ(s.lines[11], "$2 = 1");
    EXPECT_EQ(s.lines[12], "$3 = ADDR");  // 0x44, as the main body set it
    EXPECT_EQ(s.lines[13], "ADDR\t7\t  n := n + 1");
    EXPECT_EQ(s.lines[15], "Breakpoint 1, T0INT () at Tick.mod:7");
    EXPECT_EQ(s.lines[17], "$4 = 2");
    EXPECT_EQ(s.lines.back(), "3[Inferior 1 (c167sim) exited normally]");
  }
}

// Mistyped commands and expressions get a message each and the session
// goes on; run-control commands before run say that nothing runs.
TEST(Debugger, MistypedCommandsAndExpressions) {
  const char* script =
      "frobnicate\nbreak Nowhere\nbreak Fact.mod:999\nbreak Other.mod:3\nstep\nbacktrace\ninfo nothing\n"
      "print\nprint r +\nprint q\nprint (r\nprint r.x\nprint r[1]\nprint 5 DIV 0\nprint/z r\nprint 2 + 3 * 4\n"
      "print 7 > 3\nprint 0x10 + 10h\nbreak F if\nrun\nframe 9\ndown\nset var r = 7\nprint r\nquit\n";
  const Session s = Debug({{"Fact.mod", kFact}}, "Fact", {"-db1"}, script);
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {
      "Undefined command: \"frobnicate\".  Try \"help\".",
      "Function \"Nowhere\" not defined.",
      "Line 999 out of range; \"Fact.mod\" has no code there.",
      "No source file named Other.mod.",
      "The program is not being run.",
      "The program is not being run.",
      "Undefined info command: \"nothing\".  Try \"help info\".",
      "An expression is needed.",
      "A syntax error in expression, near `'.",
      "No symbol \"q\" in current context.",
      "A syntax error in expression, near `'.",
      "Attempt to extract a component of a value that is not a record.",
      "cannot subscript something that is not an array",
      "Division by zero",
      "Undefined output format \"z\".",
      "$1 = 14",
      "$2 = TRUE",
      "$3 = 32",
      "Breakpoint 1 at ADDR: file Fact.mod, line 7.",
      "Starting program: Fact.asm",
      "",
      "Breakpoint 1, F (n=5, res=@ADDR: 0) at Fact.mod:7",
      "7\t  IF n <= 1 THEN",
      "No frame at level 9.",
      "Bottom (innermost) frame selected; you cannot go down.",
      "$4 = 7",
  };
  EXPECT_EQ(s.lines, expect) << Text(s);
}

// -op3 keeps i in a register over the loop: there its memory word is
// stale and print says so; at -op0 the word is i.
TEST(Debugger, NotAvailableAtOp3) {
  const char* src = "MODULE Loop;\nVAR i, s: INTEGER;\nBEGIN\n  s := 0;\n  i := 0;\n  WHILE i < 10 DO\n"
                    "    s := s + i;\n    i := i + 1\n  END;\n  Write(s)\nEND Loop.\n";
  const std::string script = "break 7\nrun\nc 3\nprint i\nprint s\ninfo breakpoints\ndelete\nc\n";
  const Session s0 = Debug({{"Loop.mod", src}}, "Loop", {"-db1", "-op0"}, script);
  const Session s3 = Debug({{"Loop.mod", src}}, "Loop", {"-db1", "-op3"}, script);
  // The fourth stop is the fourth pass: i = 3, s = 0 + 1 + 2.
  EXPECT_EQ(From(s0, "$1 = 3", 2), (std::vector<std::string>{"$1 = 3", "$2 = 3"})) << Text(s0);
  EXPECT_EQ(From(s3, "$1 = <not available>", 1), (std::vector<std::string>{"$1 = <not available>"})) << Text(s3);
  for (const Session* s : {&s0, &s3}) {
    EXPECT_EQ(From(*s, "\tbreakpoint already hit 4 times", 1).size(), 1u) << Text(*s);
    EXPECT_EQ(s->lines.back(), "45[Inferior 1 (c167sim) exited normally]");
  }
}

// Watchpoints on an element and a field stop on the line that writes
// them, with the old and the new value; a read watchpoint on the line that
// reads; a watchpoint on a parameter with a condition stops at the last
// write only; display shows total at every stop; x reads the words.
TEST(Debugger, Watchpoints) {
  const char* script =
      "watch a[2]\nwatch p.y\nrun\nc\ndelete\nbreak Down\nc\nwatch x\nrwatch total\nc\nc\ndelete 3 5\n"
      "condition 4 x = 0\ndisplay total\nc\nx/4dh 0xe000\nx/3uh &a\nprint/x &p\nadvance 18\nc\n";
  const Session s = Debug({{"Deep.mod", kDeep}}, "Deep", {"-db1"}, script);
  EXPECT_EQ(s.status, 0) << s.errors;
  const std::vector<std::string> expect = {
      "Hardware watchpoint 1: a[2]",
      "Hardware watchpoint 2: p.y",
      "Starting program: Deep.asm",
      "",
      "Hardware watchpoint 1: a[2]",
      "",
      "Old value = 0",
      "New value = 7",
      "mainstart () at Deep.mod:15",
      "15\t  a[2] := 7;",
      "",
      "Hardware watchpoint 2: p.y",
      "",
      "Old value = 0",
      "New value = 8",
      "mainstart () at Deep.mod:16",
      "16\t  p.y := a[2] + 1;",
      "Breakpoint 3 at ADDR: file Deep.mod, line 7.",
      "",
      "Breakpoint 3, Down (x=3) at Deep.mod:7",
      "7\t  WHILE x > 0 DO",
      "Hardware watchpoint 4: x",
      "Hardware read watchpoint 5: total",
      "",
      "Hardware read watchpoint 5: total",
      "",
      "Value = 0",
      "Down (x=3) at Deep.mod:8",
      "8\t    total := total + x;",
      "",
      "Hardware watchpoint 4: x",
      "",
      "Old value = 3",
      "New value = 2",
      "Down (x=2) at Deep.mod:9",
      "9\t    x := x - 1",
      "1: total = 3",  // display shows it at once: 0 + 3
      "",
      "Hardware watchpoint 4: x",
      "",
      "Old value = 1",
      "New value = 0",
      "Down (x=0) at Deep.mod:9",
      "9\t    x := x - 1",
      "1: total = 6",
      "ADDR <total>:\t6\t0\t7\t0",
      "ADDR <a>:\t0\t7\t0",
      "$1 = ADDR",
      "mainstart () at Deep.mod:18",
      "18\t  Write(total)",
      "1: total = 6",
      "6[Inferior 1 (c167sim) exited normally]",
  };
  EXPECT_EQ(s.lines, expect) << Text(s);
}

// At -op3 too a watchpoint on module data stops on the writing line.
TEST(Debugger, WatchpointAtOp3) {
  const Session s = Debug({{"Deep.mod", kDeep}}, "Deep", {"-db1", "-op3"}, "watch p.y\nrun\nprint p\nc\n");
  const std::vector<std::string> stop = {"Old value = 0", "New value = 8", "mainstart () at Deep.mod:16",
                                         "16\t  p.y := a[2] + 1;", "$1 = {x = 0, y = 8}"};
  EXPECT_EQ(From(s, stop[0], stop.size()), stop) << Text(s);
  EXPECT_EQ(s.lines.back(), "6[Inferior 1 (c167sim) exited normally]");
}

// until runs a loop to its end: from the loop's last line it stops on the
// line behind (10, the jump back), and from there it leaves the loop, on
// the END of Down (11), all three passes done.
TEST(Debugger, UntilLeavesTheLoop) {
  const Session s = Debug({{"Deep.mod", kDeep}}, "Deep", {"-db1"}, "tbreak 9\nrun\nprint x\nuntil\nuntil\nprint total\nc\n");
  const std::vector<std::string> expect = {
      "Temporary breakpoint 1, Down (x=3) at Deep.mod:9", "9\t    x := x - 1", "$1 = 3", "10\t  END",
      "11\tEND Down;", "$2 = 6", "6[Inferior 1 (c167sim) exited normally]"};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
}

// The program's serial output appears as it is sent, between the
// debugger's answers; --input feeds Read as in a plain run ('A' is 65),
// with and without --baud.
TEST(Debugger, SerialOutputAndInput) {
  const char* src = R"(MODULE Io;
VAR c, d: INTEGER;
BEGIN
  WriteLn("start");
  Read(c);
  d := c + 1;
  Write(d)
END Io.
)";
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"--input", "in.txt"}, {"--input", "in.txt", "--baud", "9600"}}) {
    std::map<std::string, std::string> files = {{"Io.mod", src}, {"in.txt", "A"}};
    const Session s = Debug(files, "Io", {"-db1"}, "break 6\nrun\nprint c\nnext\nprint d\nc\n", ".asm", opts);
    EXPECT_EQ(s.status, 0) << s.errors;
    const std::vector<std::string> expect = {"Breakpoint 1 at ADDR: file Io.mod, line 6.", "Starting program: Io.asm",
                                             "start\r", "", "Breakpoint 1, mainstart () at Io.mod:6",  // WriteLn ends in CR LF
                                             "6\t  d := c + 1;", "$1 = 65", "7\t  Write(d)", "$2 = 66",
                                             "66[Inferior 1 (c167sim) exited normally]"};
    EXPECT_EQ(s.lines, expect) << Text(s);
  }
}

// x/Ni disassembles from the code of the program: F's first line loads n
// from its frame and compares it with 1; "=>" marks the next instruction
// (the stop is at F's start, so x/2i F marks it too).
TEST(Debugger, ExamineInstructions) {
  const Session s = Debug({{"Fact.mod", kFact}}, "Fact", {"-db1"}, "break F\nrun\nx/2i\nx/2i F\nx/1i R0\n");
  const std::vector<std::string> expect = {"=> ADDR <F>:\tmov\tR2, [R0]", "   ADDR <F+2>:\tcmp\tR2, #01h",
                                           "=> ADDR <F>:\tmov\tR2, [R0]", "   ADDR <F+2>:\tcmp\tR2, #01h"};
  EXPECT_EQ(From(s, expect[0], expect.size()), expect) << Text(s);
  // R0 holds a data address (the frame), where there is no code of F.
  EXPECT_EQ(s.lines.back().find("<F"), std::string::npos) << s.lines.back();
}

// Hostile input: empty and broken commands, numbers out of every range,
// deep nesting, places outside memory. Each gets a message or a bounded
// answer; the session runs the program to its end after them (120).
TEST(Debugger, HostileCommandsDoNotStopTheSession) {
  std::string deep = "p " + std::string(5000, '(') + "1" + std::string(5000, ')');
  const std::string script =
      "\n   \nb :\nb Fact.mod:\nb *\nb *0xFFFFFFFF\nb -5\ndelete x\ndisable -1\nwatch\nwatch 5\nwatch *0xFFFFFF\n"
      "watch r[0]\ncondition\nignore 1 -5\nundisplay 99\ndisplay (\nx/\nx/99999999999xb 0\nx/3q 0\np/\n" + deep +
      "\np 99999999999999999999999\np 0xZZ\np &5\np a[1]]\np 1 MOD 0\nset var\nset var 5 = 3\nframe -1\n"
      "list 99999\nlist -3\nstep 99999999999\nbreak F\nrun\nup 99999999999\ndown -3\nx/4i 0xFFFFFE\nwatch *0xFFFFFF\n"
      "delete\nc 99999999999999\ninfo breakpoints\n";
  const Session s = Debug({{"Fact.mod", kFact}}, "Fact", {"-db1"}, script);
  EXPECT_EQ(s.status, 0) << s.errors;
  EXPECT_EQ(s.errors, "");
  const std::vector<std::string> some = {"Function \":\" not defined.", "No breakpoint number x.",
                                         "Cannot watch constant value `5'.", "cannot subscript something that is not an array",
                                         "Expression nested too deeply.", "Invalid number \"0xZZ\".",
                                         "Division by zero", "Left operand of assignment is not an lvalue.",
                                         "No breakpoints or watchpoints."};
  for (const std::string& l : some) EXPECT_EQ(From(s, l, 1).size(), 1u) << l;
  EXPECT_EQ(s.lines[s.lines.size() - 2], "120[Inferior 1 (c167sim) exited normally]");
}

// A variable kept in a register: the "inreg" mark sends print to the
// register of the bank. -op3 keeps i of this loop in R3 (its code adds R3
// to s and counts R3 up); the mark that says so is written here in place
// of the one that only calls i's memory stale. On the fourth pass of line
// 7, i is 3 and s is 0 + 1 + 2; behind the loop i is in memory again.
TEST(Debugger, VariableInARegister) {
  const char* src = "MODULE R;\nVAR i, s: INTEGER;\nBEGIN\n  s := 0;\n  i := 0;\n  WHILE i < 10 DO\n"
                    "    s := s + i;\n    i := i + 1\n  END;\n  Write(s)\nEND R.\n";
  const harness::Run c = harness::Compile({"-db1", "-op3", "R"}, {{"R.mod", src}}, "R");
  ASSERT_TRUE(c.asm_.has_value());
  std::string text = *c.asm_;
  const size_t at = text.find(";@unavail 0E000h");
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_NE(text.find("\tadd\t0E002h, R3"), std::string::npos) << text;  // the loop as described above
  text.replace(at, std::string(";@unavail 0E000h").size(), ";@inreg 0E000h R3");
  std::string out, err;
  {
    std::FILE* f = std::fopen((c.dir + "/R.asm").c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    f = std::fopen((c.dir + "/s.gdb").c_str(), "wb");
    std::fputs("break 7\nrun\nc 3\nprint i\nprint s\nprint R3\ndelete\nbreak 10\nc\nprint i\n", f);
    std::fclose(f);
  }
  const int status = harness::Shell("cd " + harness::Quote(c.dir) + " && " + harness::Quote(kBuild + "/c167sim") +
                                        " --debug -x s.gdb R.asm </dev/null", out, &err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(out.find("\n$1 = 3\n$2 = 3\n$3 = 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n$4 = 10\n"), std::string::npos) << out;
}
