// The library of INSERT files in lib/: every file compiles without a
// message in a small module at each optimisation level and makes that
// module print what it means, worked out by hand from the C167's register
// descriptions and the formulas in each file's header; and rukc finds the
// files along its search path (working directory, the module's folder,
// RUKC_LIB, the installed share/rukc/lib, the source tree), where a file
// found earlier hides one of the same name found later.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

fs::path SourceLib() { return fs::path(__FILE__).parent_path().parent_path() / "lib"; }

// A stimulus file of tests/stimuli/.
std::string Stimulus(const std::string& name) {
  return (fs::path(__FILE__).parent_path() / "stimuli" / name).string();
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// A module that declares `vars` (Ticks is what tick0.inc counts in), inserts
// each file of `files` at the procedure declarations and runs `body`.
std::string UseModule(const std::vector<std::string>& files, const std::string& sfrs,
                      const std::string& body, const std::string& vars = "") {
  std::string src = "MODULE M;\n";
  if (!sfrs.empty()) src += "SFR " + sfrs + "\n";
  src += "VAR Ticks, v, i: INTEGER;\n" + vars;
  for (const auto& f : files) src += "INSERT " + f + ";\n";
  return src + "BEGIN\n" + body + "END M.\n";
}

struct LibCase {
  std::string name;
  std::vector<std::string> files;
  std::string sfrs;   // the module's own SFR section
  std::string body;
  std::string expected;
  std::vector<std::string> simOptions{};
  std::string vars{};  // more of the module's variables
  std::string input{};  // bytes for the serial line
};

// What serialbuf.inc needs from the module.
const char* const kBufVars =
    "  TxBuf, RxBuf: ARRAY 64 OF INTEGER;\n"
    "  TxIn, TxOut, RxIn, RxOut, RxLost: INTEGER;\n"
    "  TxIdle: BOOLEAN;\n";

// Ten or twenty lines of 30 characters and CR LF.
std::string Lines(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += "0123456789ABCDEFGHIJKLMNOPQRST\r\n";
  return out;
}

std::vector<LibCase> Cases() {
  return {
      // S0BG = round(625000 / baud) - 1; S0CON = 8011h (S0R, S0REN, 8 data
      // bits); DP3 gets bit 10 (TXD0 out) and loses bit 11 (RXD0 in) and
      // keeps bit 0; the latch of P3.10 is high. "H" is 72, "i" 105.
      {"serial",
       {"serial.inc"},
       "S0BG; S0CON; P3; DP3;",
       "  DP3 := $0801;\n"
       "  SerialInit(100); WriteLn(S0BG);\n"
       "  SerialInit(2400); WriteLn(S0BG);\n"
       "  SerialInit(4800); WriteLn(S0BG);\n"
       "  SerialInit(19200); WriteLn(S0BG);\n"
       "  SerialInit(38400); WriteLn(S0BG);\n"
       "  SerialInit(57600); WriteLn(S0BG);\n"
       "  SerialInit(9600); WriteLn(S0BG, \" \", S0CON:h, \" \", DP3:h, \" \", P3 ANDB $0400);\n"
       "  WriteChar(72); WriteChar(105); WriteLn\n",
       CrLf({"6249", "259", "129", "32", "15", "10", "64 8011 0401 1024", "Hi"}),
       // The generator times the line: "6249" and CR LF at 100 baud take
       // 6 x 10 x 32 x 6250 = 12000000 states, 3000000 passes of the
       // 4-state wait for S0TIR.
       {"--max", "20000000"}},
      {"numbers",
       {"numbers.inc"},
       "",
       "  WriteNum(7, 3, TRUE); Write(\"|\"); WriteNum(42, 5, FALSE); Write(\"|\");\n"
       "  WriteNum(12345, 2, TRUE); Write(\"|\"); WriteNum(0, 1, FALSE); Write(\"|\");\n"
       "  WriteNum(65535, 6, TRUE); Write(\"|\"); WriteNum(10, 2, TRUE); WriteLn;\n"
       "  WriteSigned(65535); Write(\" \"); WriteSigned(32768); Write(\" \");\n"
       "  WriteSigned(32767); Write(\" \"); WriteSigned(0); WriteLn;\n"
       "  WriteHexDigits(255, 2); Write(\" \"); WriteHexDigits(4660, 3); Write(\" \");\n"
       "  WriteHexDigits(43981, 4); Write(\" \"); WriteHexDigits(65535, 1); Write(\" \");\n"
       "  WriteHexDigits(48879, 4); WriteLn;\n"
       "  WriteBinDigits(5, 4); Write(\" \"); WriteBinDigits(32769, 16); Write(\" \");\n"
       "  WriteBinDigits(6, 1); WriteLn\n",
       // 43981 = ABCDh, 48879 = BEEFh, 32769 = 8001h; 6 ends in binary 0.
       CrLf({"007|   42|12345|0|065535|10", "-1 -32768 32767 0", "FF 234 ABCD F BEEF",
             "0101 1000000000000001 0"})},
      // Directions first (DP2 reads back what was written), then the latch
      // with every pin an output, so the pins read the latch.
      {"pins",
       {"pins.inc"},
       "P2; DP2;",
       "  DP2 := 0;\n"
       "  P2Output(3); P2Output(15); Write(DP2:h, \" \");\n"
       "  P2Input(3); P2Input(0); WriteLn(DP2:h);\n"
       "  DP2 := $FFFF; P2 := $00F0;\n"
       "  P2Set(0); Write(P2:h, \" \");\n"
       "  P2Clear(4); Write(P2:h, \" \");\n"
       "  P2Toggle(15); Write(P2:h, \" \");\n"
       "  P2Toggle(15); Write(P2:h, \" \");\n"
       "  P2Get(5, v); Write(v); P2Get(4, v); Write(v); P2Get(0, v); WriteLn(v)\n",
       CrLf({"8008 8000", "00F1 00E1 80E1 00E1 101"})},
      // T01CON keeps the timer-1 half (0500h) and gets T0R and T0I = 3;
      // T0IC: T0IE and level 1 (44h) while running, 0 after the stop. Timer
      // 0's own overflows request T0INT.
      {"tick0",
       {"tick0.inc"},
       "T01CON; T0REL; T0IC; Status = PSW;",
       "  Ticks := 0; T01CON := $0500;\n"
       "  Tick0Start(3, 62411);\n"
       "  v := Status ANDB $0800;     (* outside Write, which clears IEN *)\n"
       "  WriteLn(T01CON:h, \" \", T0REL:h, \" \", T0IC ANDB $7F, \" \", v);\n"
       "  WHILE Ticks < 3 DO Sleep END;\n"
       "  Tick0Stop;\n"
       "  WriteLn(\"ticks \", Ticks, \" \", T01CON:h, \" \", T0IC:h)\n",
       CrLf({"0543 F3CB 68 2048", "ticks 3 0503 0000"})},
      {"delay", {"delay.inc"}, "", "  DelayMs(2); WriteLn(\"waited\")\n", CrLf({"waited"})},
      // The inputs of tests/stimuli/adc.txt: AN3 512, AN1 256; the scan
      // from 2 goes 2, 1, 0, 2; after the stop a single conversion again.
      {"adc",
       {"adc.inc"},
       "ADCON;",
       "  AdcRead(3, v); Write(v, \" \"); AdcRead(1, v); WriteLn(v, \" \", ADCON:h);\n"
       "  AdcScanStart(2);\n"
       "  FOR i := 1 TO 4 DO AdcScanNext(Ticks, v); Write(Ticks, \":\", v, \" \") END;\n"
       "  AdcStop; WriteLn(ADCON ANDB $0180);\n"
       "  AdcRead(0, v); WriteLn(v)\n",
       // After a single conversion ADST and ADBSY are clear: ADCON 0001h.
       CrLf({"512 256 0001", "2:100 1:256 0:1023 2:100 0", "1023"}),
       {"--stimulus", Stimulus("adc.txt")}},
      // Captures of T0 at fCPU / 8 (tests/stimuli/capcom.txt): rising edges
      // 4000 states apart, 500 counts; both edges, 1000 apart, 125. Compare
      // mode 1 on CC5 toggles P2.5 at each match, mode 3 on CC6 sets P2.6 at
      // the match and clears it at T1's overflow (T1IR); CC5IR and CC6IR
      // come with the matches. T1 at fCPU / 1024: its matches are 64 ticks,
      // 65536 states apart, far more than the lines between them take.
      {"capcom",
       {"capcom.inc"},
       "P2; DP2; T1IC;",
       "  CapcomTimer(0, 0, 0); CaptureSet(3, 1, 0);\n"
       "  CaptureWait(3, v); CaptureWait(3, i); Write(i - v, \" \");\n"
       "  CaptureSet(3, 3, 0); CaptureWait(3, v); CaptureWait(3, i); WriteLn(i - v);\n"
       "  CapcomOff(3);\n"
       "  CapcomTimer(1, 7, $FF00); T1IC := 0;\n"
       "  CompareSet(5, 1, 1, $FF40); CompareSet(6, 3, 1, $FF80);\n"
       "  Write(DP2:h, \" \");\n"
       "  CaptureWait(5, v); Write(v:h, \" \", P2 ANDB $0060, \" \");\n"
       "  CaptureWait(6, v); Write(v:h, \" \", P2 ANDB $0060, \" \");\n"
       "  v := T1IC ANDB $0080; WHILE v = 0 DO v := T1IC ANDB $0080 END;\n"
       "  Write(P2 ANDB $0060, \" \");\n"
       "  CaptureWait(5, v); WriteLn(P2 ANDB $0060)\n",
       // DP2: bits 5 and 6 (0060h); P2.5 high after the first match (32),
       // P2.6 too (96); T1's overflow clears P2.6 (32), the next match of CC5
       // clears P2.5 (0).
       CrLf({"500 125", "0060 FF40 32 FF80 96 32 0"}),
       {"--stimulus", Stimulus("capcom.txt")}},
      // A 1 ms tick (20000 states) keeps every tick while 640 bytes leave
      // at 9600 baud through the buffer. T3 counts the time beside it,
      // once every 1024 states (T3I = 7): d counts are d x 1024 / 20000
      // ticks, and the tick count may differ from that by the one tick
      // each end of the measure can cut. The line's generator (S0BG = 64)
      // makes a frame 10 x 32 x 65 = 20800 states, so the report alone
      // lasts 13312000 states: 665 ticks at least.
      {"serialbuf_ticks",
       {"serial.inc", "tick0.inc", "serialbuf.inc"},
       "T3; T3CON;",
       "  SerialInit(9600);\n"
       "  T3 := 0; T3CON := $0047;\n"
       "  Ticks := 0; Tick0Start(0, 63036);\n"
       "  BufInit;\n"
       "  FOR i := 1 TO 20 DO BufWriteString(\"0123456789ABCDEFGHIJKLMNOPQRST\"); BufWriteLn END;\n"
       "  BufFlush; v := Ticks; d := T3;\n"
       "  BufStop; Tick0Stop;\n"
       "  e := d DIV 625 * 32 + (d MOD 625 * 32) DIV 625;\n"
       "  IF (v + 1 >= e) & (v <= e + 1) & (v >= 665) THEN WriteLn(\"every tick kept\")\n"
       "  ELSE WriteLn(v, \" \", e) END\n",
       Lines(20) + CrLf({"every tick kept"}),
       {},
       std::string(kBufVars) + "  d, e: INTEGER;\n"},
      // --baud 9600: the 30 input bytes arrive back to back from reset on,
      // one every 20833 states, all within the first 32 ms of a report that
      // takes 333 ms. The receive interrupt keeps each of them; the program
      // reads them after the report and sends them back.
      {"serialbuf_receive",
       {"serial.inc", "serialbuf.inc"},
       "",
       "  SerialInit(9600);\n"
       "  BufInit;\n"
       "  FOR i := 1 TO 10 DO BufWriteString(\"0123456789ABCDEFGHIJKLMNOPQRST\"); BufWriteLn END;\n"
       "  BufFlush; BufCount(v); BufStop;\n"
       "  WriteLn(\"got \", v, \" lost \", RxLost);\n"
       "  FOR i := 1 TO v DO BufRead(Ticks); WriteChar(Ticks) END;\n"
       "  WriteLn\n",
       Lines(10) + CrLf({"got 30 lost 0", "The quick brown fox jumps over"}),
       {"--baud", "9600"},
       kBufVars,
       "The quick brown fox jumps over"},
      // PwmStart(1, 9, 3, 2): PTR1 and PTI1 (0022h), PEN1 (0002h), the
      // width and period as given, P7.1 an output with its latch 0. The
      // timer runs: PIR1 (PWMCON0 bit 13) comes at the end of a period.
      // PwmStop keeps PTI1 (0020h); PwmStart(2, 4, 1, 1) adds PTR2, and
      // PEN2 with PM2 (0044h).
      {"pwm",
       {"pwm.inc"},
       "PWMCON0; PWMCON1; PW1; PW2; ePP1; ePP2; DP7; P7;",
       "  PwmStart(1, 9, 3, 2);\n"
       "  WriteLn(PWMCON0 ANDB $0FFF:h, \" \", PWMCON1:h, \" \", PW1, \" \", ePP1, \" \", DP7:h, \" \", P7:h);\n"
       "  REPEAT v := PWMCON0 UNTIL v ANDB $2000 # 0;\n"
       "  PwmWidth(1, 5); PwmStop(1);\n"
       "  WriteLn(PW1, \" \", PWMCON0 ANDB $0FFF:h, \" \", PWMCON1:h);\n"
       "  PwmStart(2, 4, 1, 1);\n"
       "  WriteLn(PWMCON0 ANDB $0FFF:h, \" \", PWMCON1:h, \" \", ePP2, \" \", PW2)\n",
       CrLf({"0022 0002 3 9 0002 0000", "5 0020 0000", "0024 0044 4 1"})},
      // All five in one module, in any order: no name of one file clashes
      // with another's or with the serial routines.
      {"together",
       {"delay.inc", "numbers.inc", "pins.inc", "serial.inc", "tick0.inc", "adc.inc", "capcom.inc"},
       "",
       "  SerialInit(9600); DelayMs(1); P2Output(1); P2Set(1); P2Get(1, v);\n"
       "  WriteNum(v, 3, TRUE); WriteLn\n",
       CrLf({"001"})},
  };
}

void PrintTo(const LibCase& c, std::ostream* os) { *os << c.name; }

class LibraryFile : public ::testing::TestWithParam<LibCase> {};

TEST_P(LibraryFile, CompilesCleanlyAtEveryLevelAndRunsAsItMeans) {
  const LibCase& c = GetParam();
  const std::string src = UseModule(c.files, c.sfrs, c.body, c.vars);
  for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
    SCOPED_TRACE(level);
    harness::Run r = harness::CompileModule(src, {level});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
    EXPECT_EQ(r.console.find("Warning"), std::string::npos) << r.console;
    for (const auto& f : c.files)
      EXPECT_NE(r.console.find("       INSERT: " + f + "\n"), std::string::npos) << r.console;
  }
  support::ExpectAll({{c.name, src, c.expected, c.simOptions, c.input}});
}

INSTANTIATE_TEST_SUITE_P(Lib, LibraryFile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The busy delay by its instruction count: a millisecond is 4994 passes of
// "sub" and "jmpr", two instructions each, so DelayMs(n) executes at least
// 9988 * n instructions; the rest of the program (startup, the call, the
// FOR loop around the passes) is a few hundred at most. A run cut off at
// the lower bound must not end, one given the upper bound must.
TEST(LibraryDelay, ExecutesItsCalibratedNumberOfPasses) {
  for (int ms : {0, 1, 3}) {
    const std::string src =
        UseModule({"delay.inc"}, "", "  DelayMs(" + std::to_string(ms) + ")\n");
    for (const char* level : {"-op0", "-op1", "-op2", "-op3"}) {
      SCOPED_TRACE(std::to_string(ms) + " ms " + level);
      harness::Run r = harness::CompileModule(src, {level});
      ASSERT_EQ(r.status, 0) << r.log.value_or("");
      const int passes = 2 * 4994 * ms;
      if (ms > 0) {
        harness::SimRun cut = harness::Simulate(r, "M.asm", {"--max", std::to_string(passes)});
        EXPECT_EQ(cut.status, 3) << cut.output;
      }
      harness::SimRun whole =
          harness::Simulate(r, "M.asm", {"--max", std::to_string(passes + 300 + 30 * ms)});
      EXPECT_EQ(whole.status, 0) << whole.output;
    }
  }
}

// The states of c167sim --stats, or -1.
long long StatesOf(const std::string& report) {
  size_t at = report.find("\nstates: ");
  return at == std::string::npos ? -1 : std::atoll(report.c_str() + at + 9);
}

// The busy delay by its time on c167sim's default board at 20 MHz (code in
// on-chip ROM, the software stack in XRAM). A millisecond is one pass of the
// FOR loop: cmp 2, the exit branch not taken 2, push 2, mov 2, srvwdt 2,
// pop 2, the increment 2, the store of i 4 and the jump back 4 (the inner
// jump holds the jump cache's one entry): 22; and the inner loop, 4994 x
// (sub 2 + jmpr 2, its target from the cache) + 2 (the first taken jmpr
// misses: the jump back took the cache): 19978. So DelayMs(n + 1) takes
// 20000 states, 1 ms, more than DelayMs(n). At -op3 the loop tests at its
// end: push, mov, srvwdt, pop, the increment, cmp 2 each, the store 4 and
// the taken branch back 4: 20, so a millisecond takes 19998 states.
// At -op0, DelayMs(500) from reset: 6; the reset vector's jmpa 4; the
// startup 28 (2 each, bset SYSCON.2 and .8 3: an SFR read right after an
// SFR write; the jump to mainstart 4); the main body up to the call 16 and
// the call 4; DelayMs's entry 16 (mov 2, the store of i 4, its load 4 + 2
// and that of ms 2 + 2: XRAM reads take a 2-state bus cycle more); 500
// passes; the exit 12 (cmp 2, the taken branch 4, sub CP 2, ret 4); the
// endless loop's jump 4: 10000090 states, 500.0045 ms.
TEST(LibraryDelay, TakesItsTimeOnTheDefaultBoard) {
  const struct { const char* level; long long perMs; } levels[] = {
      {"-op0", 20000}, {"-op1", 20000}, {"-op2", 20000}, {"-op3", 19998}};
  for (const auto& [level, perMs] : levels) {
    SCOPED_TRACE(level);
    long long states[3] = {};
    for (int ms : {1, 2, 500}) {
      harness::Run r = harness::CompileModule(UseModule({"delay.inc"}, "", "  DelayMs(" + std::to_string(ms) + ")\n"), {level});
      ASSERT_EQ(r.status, 0) << r.log.value_or("");
      harness::SimRun s = harness::Simulate(r, "M.asm", {"--stats"});
      ASSERT_EQ(s.status, 0) << s.output;
      states[ms == 1 ? 0 : ms == 2 ? 1 : 2] = StatesOf(s.output);
    }
    EXPECT_EQ(states[1] - states[0], perMs);
    EXPECT_EQ(states[2] - states[0], 499 * perMs);
    // Within 1% of 500 ms: 10000000 states at 20 MHz.
    EXPECT_GE(states[2], 9'900'000);
    EXPECT_LE(states[2], 10'100'000);
    if (std::string(level) == "-op0") {
      EXPECT_EQ(states[2], 10'000'090);
    }
  }
}

// ---------------------------------------------------------------------------
// The search path

// Runs rukc in `dir` with RUKC_LIB set to `rukcLib` (unset when empty) and
// returns the run; `rukc` is the program to run.
harness::Run CompileIn(const std::string& dir, const std::string& module,
                       const std::string& rukcLib, const std::string& rukc = RUKC_PATH) {
  harness::Run r;
  r.dir = dir;
  std::string cmd = "cd " + harness::Quote(dir) + " && ";
  cmd += rukcLib.empty() ? "env -u RUKC_LIB " : "RUKC_LIB=" + harness::Quote(rukcLib) + " ";
  cmd += harness::Quote(rukc) + " " + harness::Quote(module);
  r.status = harness::Shell(cmd, r.console, &r.errors);
  const std::string base = dir + "/" + module;
  r.log = harness::ReadFile(base + ".log");
  r.asm_ = harness::ReadFile(base + ".asm");
  return r;
}

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// A stand-in for a library file: a procedure Say that writes where it was found.
std::string Say(const std::string& where) {
  return "PROCEDURE Say;\nBEGIN WriteLn(\"" + where + "\") END Say;\n";
}

const char* const kUseSay = "MODULE U;\nINSERT say.inc;\nBEGIN Say END U.\n";

// What the module printed in c167sim: which say.inc it got.
std::string SaidBy(const harness::Run& r, const std::string& asmPath) {
  harness::Run at = r;
  at.dir = fs::path(asmPath).parent_path().string();
  return harness::Simulate(at, fs::path(asmPath).filename().string()).output;
}

struct PathCase {
  std::string name;
  std::vector<std::string> places;  // folders (under the work folder) holding a say.inc
  std::string rukcLib;              // RUKC_LIB, folders under the work folder, ':'-separated
  std::string found;                // the folder whose say.inc is used
};

// The module sits in mod/, rukc runs in cwd/. A say.inc in each of `places`
// says its folder; the first one along the path wins.
TEST(LibrarySearch, TheFirstFolderAlongThePathWins) {
  const std::vector<PathCase> cases = {
      {"working directory first", {"cwd", "mod", "a"}, "a", "cwd"},
      {"then the module's folder", {"mod", "a"}, "a", "mod"},
      {"then RUKC_LIB in its order", {"a", "b"}, "a:b", "a"},
      {"a later RUKC_LIB folder", {"b"}, "a:b", "b"},
      {"empty entries name nothing", {"b"}, "::b:", "b"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = harness::TempFolder("rukc-libpath");
    ASSERT_FALSE(work.empty());
    Write(work + "/mod/U.mod", kUseSay);
    fs::create_directories(work + "/cwd");
    for (const auto& p : c.places) {
      const std::string dir = fs::weakly_canonical(work + "/" + p).string();
      Write(dir + "/say.inc", Say(fs::path(dir).filename().string()));
    }
    std::string lib;
    size_t start = 0;
    while (start <= c.rukcLib.size()) {
      size_t colon = c.rukcLib.find(':', start);
      if (colon == std::string::npos) colon = c.rukcLib.size();
      const std::string part = c.rukcLib.substr(start, colon - start);
      if (start > 0) lib += ":";
      if (!part.empty()) lib += work + "/" + part;
      start = colon + 1;
    }
    harness::Run r = CompileIn(work + "/cwd", "../mod/U", lib);
    EXPECT_EQ(r.status, 0) << r.console << harness::ReadFile(work + "/mod/U.log").value_or("");
    EXPECT_NE(r.console.find("       INSERT: say.inc\n"), std::string::npos) << r.console;
    EXPECT_EQ(SaidBy(r, work + "/mod/U.asm"), c.found + "\r\n");
  }
}

// A file that is nowhere along the path is reported as before, also when
// RUKC_LIB names folders.
TEST(LibrarySearch, AMissingFileIsStillReported) {
  const std::string work = harness::TempFolder("rukc-libpath");
  ASSERT_FALSE(work.empty());
  Write(work + "/M.mod", "MODULE M;\nINSERT nolib.inc;\nBEGIN END M.\n");
  fs::create_directories(work + "/a");
  harness::Run r = CompileIn(work, "M", work + "/a");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : File not found: nolib.inc\r\n");
}

// Without RUKC_LIB and with nothing beside the module, an uninstalled build
// takes the files of the source tree's lib/.
TEST(LibrarySearch, AnUninstalledBuildUsesTheSourceTree) {
  const std::string work = harness::TempFolder("rukc-libpath");
  ASSERT_FALSE(work.empty());
  Write(work + "/M.mod", "MODULE M;\nINSERT numbers.inc;\nBEGIN WriteNum(5, 2, TRUE) END M.\n");
  harness::Run r = CompileIn(work, "M", "");
  EXPECT_EQ(r.status, 0) << r.log.value_or("");
  EXPECT_FALSE(r.log.has_value());
}

// cmake --install puts every library file into <prefix>/share/rukc/lib,
// and the installed rukc looks there without RUKC_LIB: a file that only
// the installed folder holds is found, and an error in an installed
// library file is shown with the path it was read from.
TEST(LibrarySearch, AnInstalledRukcFindsItsLibrary) {
  const std::string prefix = harness::TempFolder("rukc-prefix");
  ASSERT_FALSE(prefix.empty());
  std::string out;
  ASSERT_EQ(harness::Shell(harness::Quote(CMAKE_COMMAND) + " --install " +
                               harness::Quote(RUKC_BUILD_DIR) + " --prefix " +
                               harness::Quote(prefix) + " >/dev/null",
                           out),
            0);
  const std::string installed = prefix + "/share/rukc/lib";
  for (const auto& e : fs::directory_iterator(SourceLib())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(harness::ReadFile(installed + "/" + name),
              harness::ReadFile(e.path().string()))
        << name;
  }
  Write(installed + "/say.inc", Say("installed"));

  const std::string work = harness::TempFolder("rukc-libpath");
  ASSERT_FALSE(work.empty());
  Write(work + "/U.mod", kUseSay);
  harness::Run r = CompileIn(work, "U", "", prefix + "/bin/rukc");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(SaidBy(r, work + "/U.asm"), "installed\r\n");

  // serial.inc's procedures in the main body's place: the first error is
  // on the file's first declaration line, in the installed copy.
  Write(work + "/E.mod", "MODULE E;\nBEGIN\n  INSERT serial.inc;\nEND E.\n");
  harness::Run e;
  e.status = harness::Shell("cd " + harness::Quote(work) + " && env -u RUKC_LIB " +
                                harness::Quote(prefix + "/bin/rukc") + " -ed1 E",
                            e.console, &e.errors);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.errors.rfind(installed + "/serial.inc:", 0), 0u) << e.errors;
}

}  // namespace
