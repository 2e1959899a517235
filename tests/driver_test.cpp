// The command line: usage text, options and their values, the checks made
// before a compile, the files a run leaves behind and its exit status.
//
// Exit status: 0 when a program was generated without errors, and for the
// usage text or the version asked for; 1 when the source had errors (the log
// is kept) or ended early; 2 when nothing could be compiled (command line,
// option value, missing source, a file that cannot be written). The
// driver's failures go to standard error, the compile's lines to standard
// output.
//
// Option values are seen where they end up: in the head of the generated
// program. The console may end its lines with LF or CR LF; only the line
// contents are compared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using support::ConsoleLines;
using support::LogOf;
using support::Text;

const char* const kModule = "MODULE M; BEGIN END M.\n";

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

Text Usage() {
  return {
      "Oberon compiler for C16x version 0.1, usage:",
      "",
      " rukc [ option ] filename",
      "",
      "Possible options:",
      "",
      "    -ps\"n\": Programstartaddress, even n, less than 64 k (default: 0)",
      "",
      "    -ws\"n\": Number of waitstates, n = 0 ...15 (default: 2)",
      "",
      "    -rs\"n\": Ramstartaddress (default $E000, start of XRAM)",
      "",
      "    -re\"n\": Last ramaddress (default $E7FE, end of XRAM)",
      "",
      "    -sp\"n\": Startvalue for Stackpointer (default $FE00)",
      "",
      "    -ss\"n\": Stacksize in Bytes (default 1024)",
      "",
      "    -cp\"n\": Startvalue for Contextpointer (default $F600)",
      "",
      "    -op\"n\": Optimization level, n = 0..3 (default: 0)",
      "",
      "    -wd\"n\": Watchdog, n=1: enabled, n=0: disabled (default: 0)",
      "",
      "    -ed\"n\": Errors for editors on stderr (file:line:col), n=1: on (default: 0)",
      "",
      "    -sl\"n\": Source lines as comments in the .asm, n=1: on (default: 0)",
      "",
      "    -db\"n\": Debug information as ;@ comments in the .asm, n=1: on (default: 0)",
      "",
      "    -lx\"n\": Language level, n=1: Oberon-07 Boolean expressions (default: 0)",
      "",
      "    -ck\"n\": Run-time checks (index, division, bank depth), n=1: on (default: 0)",
      "",
      " Hint: If n is hex escape the dollar-sign (e.g.: \\$)",
      "",
  };
}

// The lines of the head that start with `prefix`.
Text HeadLinesStartingWith(const harness::Run& r, const std::string& prefix) {
  Text found;
  if (!r.asm_) return {"<no asm>"};
  for (const auto& l : harness::Lines(*r.asm_)) {
    if (l == "; End Of Init") break;
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  }
  return found;
}

// Runs rukc in a folder that the test has prepared itself (for files that
// harness::Compile cannot create, such as a folder in place of a file).
int RunIn(const std::string& dir, const std::string& args, std::string& out, std::string& err) {
  return harness::Shell("cd '" + dir + "' && '" RUKC_PATH "' " + args, out, &err);
}

std::string NewFolder() { return harness::TempFolder("rukc-driver"); }

const char* const kBanner = "Oberon compiler for C16x, version 0.1";

// ---------------------------------------------------------------------------
// Usage text and driver messages

// Without any parameter nothing is compiled: the usage text is the answer
// to a command line without a module, so it goes to standard error.
TEST(DriverUsage, WithoutParameters) {
  auto r = harness::Compile({}, {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ConsoleLines(r.errors), Usage());
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(FilesIn(r.dir).empty());
}

// Asked for, the usage text goes to standard output with status 0: -h before
// the name or alone, --help anywhere before the name or alone.
TEST(DriverUsage, HelpWhenAskedFor) {
  for (const auto& args : std::vector<Text>{{"-h", "M"},
                                            {"-ws3", "-h", "M"},
                                            {"-h", "-zz1", "M"},
                                            {"-h"},
                                            {"--help"},
                                            {"--help", "M"},
                                            {"-ws3", "--help", "M"},
                                            {"-op1", "-h"}}) {
    auto r = harness::Compile(args, {{"M.mod", kModule}});
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(ConsoleLines(r.console), Usage()) << args[0];
    EXPECT_EQ(r.errors, "") << args[0];
    EXPECT_EQ(FilesIn(r.dir), std::set<std::string>{"M.mod"}) << args[0];
  }
}

// --version prints the banner of a compile and nothing else.
TEST(DriverUsage, VersionWhenAskedFor) {
  for (const auto& args : std::vector<Text>{{"--version"}, {"--version", "M"}, {"-ws3", "--version", "M"}}) {
    auto r = harness::Compile(args, {{"M.mod", kModule}});
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(ConsoleLines(r.console), Text{kBanner}) << args[0];
    EXPECT_EQ(r.errors, "") << args[0];
    EXPECT_EQ(FilesIn(r.dir), std::set<std::string>{"M.mod"}) << args[0];
  }
}

TEST(DriverMessages, EachEndsTheRunWithoutFiles) {
  struct Case {
    Text args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"-ws3"}, "-ws3.mod does not exist!"},
      {{"M", "-h"}, "Unknown option: M"},  // the name must come last
      {{"N"}, "N.mod does not exist!"},
      {{"M.MOD"}, "M.MOD.mod does not exist!"},
      {{"-ws", "M"}, "Value? "},
      {{"-zz", "M"}, "Value? "},  // the value is checked before the letters
      {{"-zz1", "M"}, "Unknown option: zz"},
      {{"-PS0", "M"}, "Unknown option: PS"},
      {{"ws3", "M"}, "Unknown option: ws3"},
      {{"-hx", "M"}, "Value? "},
      {{"-h1", "M"}, "Value? "},
      {{"-wd1", "-zz1", "-ws", "M"}, "Unknown option: zz"},  // first one wins
      {{"-ws", "-zz1", "M"}, "Value? "},
      {{"-ws3x", "M"}, "Value? 3x"},
      {{"-ws$", "M"}, "Value? $"},
      {{"-ws0x", "M"}, "Value? 0x"},
      {{"-wsx", "M"}, "Value? x"},
      {{"-ws%", "M"}, "Value? %"},
      {{"-ws&", "M"}, "Value? &"},
      {{"-ws%12", "M"}, "Value? %12"},
      {{"-ws&8", "M"}, "Value? &8"},
      {{"-ws$G", "M"}, "Value? $G"},
      {{"-ws+", "M"}, "Value? +"},
      {{"-ws--3", "M"}, "Value? --3"},
      {{"-ws3 ", "M"}, "Value? 3 "},
      {{"-ws- 3", "M"}, "Value? - 3"},
      {{"-ws2147483648", "M"}, "Value? 2147483648"},
      {{"-ws-2147483649", "M"}, "Value? -2147483649"},
      {{"-ws$100000000", "M"}, "Value? $100000000"},
      {{"-ws&40000000000", "M"}, "Value? &40000000000"},
      {{"-ws%" + std::string(33, '1'), "M"}, "Value? %" + std::string(33, '1')},
      {{"-rs$E000", "-re$E7FC", "M"}, " defined RAM too small!"},
      {{"-re$D000", "M"}, " defined RAM too small!"},  // stop below start
      {{"-rs$F000", "M"}, " defined RAM too small!"},
      {{"-rs0", "-re$FFFF", "M"}, " defined RAM tpp large!"},
      {{"-rs$E000", "-re$1E000", "M"}, " defined RAM tpp large!"},
      // The difference is taken in 32 bits and wraps below zero.
      {{"-rs-2147483648", "-re2147483647", "M"}, " defined RAM too small!"},
      // The RAM test comes before the source file is looked for.
      {{"-rs0", "-re$FFFF", "N"}, " defined RAM tpp large!"},
  };
  for (const auto& c : cases) {
    auto r = harness::Compile(c.args, {{"M.mod", kModule}});
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(ConsoleLines(r.errors), Text{c.line}) << c.args[0];
    EXPECT_EQ(r.console, "") << c.args[0];
    EXPECT_EQ(FilesIn(r.dir), std::set<std::string>{"M.mod"}) << c.args[0];
  }
}

// Values with which no working program can be made are refused, each with
// one line on standard error that names the option as written and the range
// it allows; nothing is compiled. The last value of an option counts, and
// the options are checked in the order of the usage text.
TEST(DriverMessages, ValuesNoProgramCanWorkWithAreRefused) {
  struct Case {
    Text args;
    std::string line;  // empty: accepted, the program is generated
  };
  const std::string ps = " (allowed: even n from 0 to $FFFE)";
  const std::string ws = " (allowed: n from 0 to 15)";
  const std::string ram = " (allowed: even n from 0 to $FFFFFE)";
  const std::string sp = " (allowed: even n from $F602 to $FE00)";
  const std::string cp = " (allowed: even n from $F600 to $FDE0)";
  const std::string op = " (allowed: n from 0 to 3)";
  const std::string onOff = " (allowed: n from 0 to 1)";
  const std::vector<Case> cases = {
      // Program start: strings are addressed with 16-bit words, code
      // addresses are even.
      {{"-ps1"}, "Out of range: -ps1" + ps},
      {{"-ps$FFFF"}, "Out of range: -ps$FFFF" + ps},
      {{"-ps$10000"}, "Out of range: -ps$10000" + ps},
      {{"-ps-2"}, "Out of range: -ps-2" + ps},
      {{"-ps0"}, ""},
      {{"-ps2"}, ""},
      {{"-ps$FFFE"}, ""},
      // Wait states: the 4-bit field of BUSCON0.
      {{"-ws16"}, "Out of range: -ws16" + ws},
      {{"-ws-1"}, "Out of range: -ws-1" + ws},
      {{"-ws0"}, ""},
      {{"-ws15"}, ""},
      // The RAM range: words at even addresses in the 16 MB address space
      // (each range below spans an allowed 2046 to 65534 bytes).
      {{"-rs$E001", "-re$E801"}, "Out of range: -rs$E001" + ram},
      {{"-rs$1000000", "-re$10007FE"}, "Out of range: -rs$1000000" + ram},
      {{"-rs-2", "-re$7FC"}, "Out of range: -rs-2" + ram},
      {{"-re$E7FF"}, "Out of range: -re$E7FF" + ram},
      {{"-rs$FFF800", "-re$1000000"}, "Out of range: -re$1000000" + ram},
      {{"-rs$FFF800", "-re$FFFFFE"}, ""},
      // The system stack lies in the internal RAM, 0F600h to 0FDFFh: SP
      // above its first word, STKOV (SP minus the size) not below 0F600h.
      {{"-sp$F601", "-ss2"}, "Out of range: -sp$F601" + sp},
      {{"-sp$F600", "-ss2"}, "Out of range: -sp$F600" + sp},
      {{"-sp$FE02"}, "Out of range: -sp$FE02" + sp},
      {{"-sp$F000"}, "Out of range: -sp$F000" + sp},
      {{"-sp$F602", "-ss2"}, ""},
      {{"-sp$FE00"}, ""},
      {{"-ss0"}, "Out of range: -ss0 (allowed: even n from 2 to 2048, -sp minus $F600)"},
      {{"-ss3"}, "Out of range: -ss3 (allowed: even n from 2 to 2048, -sp minus $F600)"},
      {{"-ss2050"}, "Out of range: -ss2050 (allowed: even n from 2 to 2048, -sp minus $F600)"},
      {{"-ss$10000"}, "Out of range: -ss$10000 (allowed: even n from 2 to 2048, -sp minus $F600)"},
      // A lower SP leaves less room: the default size no longer fits.
      {{"-sp$F800"}, "Out of range: -ss1024 (allowed: even n from 2 to 512, -sp minus $F600)"},
      {{"-ss$400", "-sp$F800"}, "Out of range: -ss$400 (allowed: even n from 2 to 512, -sp minus $F600)"},
      {{"-sp$F800", "-ss512"}, ""},
      {{"-ss2"}, ""},
      {{"-ss2048"}, ""},
      // Register banks of 32 bytes in the internal RAM.
      {{"-cp$F5FE"}, "Out of range: -cp$F5FE" + cp},
      {{"-cp$F601"}, "Out of range: -cp$F601" + cp},
      {{"-cp$FDE2"}, "Out of range: -cp$FDE2" + cp},
      {{"-cp0"}, "Out of range: -cp0" + cp},
      {{"-cp-2"}, "Out of range: -cp-2" + cp},
      {{"-cp$12345678"}, "Out of range: -cp$12345678" + cp},
      {{"-cp$F600"}, ""},
      {{"-cp$FDE0"}, ""},
      // Optimisation levels 0 to 3 (not the low 16 bits of the value).
      {{"-op4"}, "Out of range: -op4" + op},
      {{"-op3"}, ""},
      {{"-op-1"}, "Out of range: -op-1" + op},
      {{"-op$10000"}, "Out of range: -op$10000" + op},
      {{"-op2"}, ""},
      // The switches of the editor diagnostics, the source lines and the
      // run-time checks.
      {{"-ed2"}, "Out of range: -ed2" + onOff},
      {{"-sl-1"}, "Out of range: -sl-1" + onOff},
      {{"-ed1", "-sl0"}, ""},
      {{"-db2"}, "Out of range: -db2" + onOff},
      {{"-db1", "-sl1", "-ed1"}, ""},
      // The language level: 0 the dialect, 1 with Oberon-07's BOOLEAN expressions.
      {{"-lx2"}, "Out of range: -lx2" + onOff},
      {{"-lx-1"}, "Out of range: -lx-1" + onOff},
      {{"-lx1"}, ""},
      {{"-lx0"}, ""},
      {{"-ck2"}, "Out of range: -ck2" + onOff},
      {{"-ck1"}, ""},
      // The last value counts; the first option of the usage text's order
      // that is out of range is named.
      {{"-op5", "-op1"}, ""},
      {{"-op1", "-op5"}, "Out of range: -op5" + op},
      {{"-op4", "-ps1"}, "Out of range: -ps1" + ps},
      // The RAM test comes first, the source file is looked for last.
      {{"-rs$E001", "M"}, " defined RAM too small!"},
      {{"-op4", "N"}, "Out of range: -op4" + op},
  };
  for (const auto& c : cases) {
    Text args = c.args;
    if (args.back() != "M" && args.back() != "N") args.push_back("M");
    auto r = harness::Compile(args, {{"M.mod", kModule}}, "M");
    if (c.line.empty()) {
      EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.errors;
      EXPECT_EQ(FilesIn(r.dir), (std::set<std::string>{"M.mod", "M.asm"})) << args[0];
      continue;
    }
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(ConsoleLines(r.errors), Text{c.line}) << args[0];
    EXPECT_EQ(r.console, "") << args[0];
    EXPECT_EQ(FilesIn(r.dir), std::set<std::string>{"M.mod"}) << args[0];
  }
}

// ---------------------------------------------------------------------------
// Option values

TEST(DriverOptions, EveryBaseAndSign) {
  // Ten wait states, written in every form the value reader takes, leave
  // 15 - 10 = 5 in the bus configuration.
  for (const std::string v :
       {"10", "010", "+10", " 10", "\t10", " +10", "$A", "$a", "xA", "Xa",
        "0xa", "0XA", "%1010", "&12", "+$A", "$0000000A"}) {
    auto r = harness::CompileModule(kModule, {"-ws" + v});
    EXPECT_EQ(r.status, 0) << "-ws" << v << "\n" << r.console;
    EXPECT_EQ(HeadLinesStartingWith(r, "\tor\tBUSCON0"),
              Text{"\tor\tBUSCON0, #5\t; set waitstates"})
        << "-ws" << v;
  }
}

// BUSCON0's memory cycle time field holds 15 minus the wait states: 0 to 15
// wait states are accepted; any other value, however written, is refused as
// a whole (a value beyond 16 bits does not count by its low 16 bits).
TEST(DriverOptions, WaitStatesFrom0To15) {
  struct Case {
    std::string value;
    std::string operand;  // empty: no BUSCON0 line (15 wait states)
    bool refused;
  };
  const std::vector<Case> cases = {
      {"0", "#15", false},
      {"14", "#1", false},
      {"15", "", false},
      {"$F", "", false},
      {"-1", "", true},
      {"-$1", "", true},
      {"$FFFFFFFF", "", true},    // all 32 bits: two's complement -1
      {"$FFFFFFF1", "", true},    // -15
      {"&37777777777", "", true}, // -1 in octal
      {"%" + std::string(32, '1'), "", true},
      {"2147483647", "", true},
      {"-2147483648", "", true},
      {"$10003", "", true},       // 65539, whose low 16 bits are 3
      {"$8000", "", true},
      {"$10010", "", true},
      {"65535", "", true},
      {"16", "", true},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule(kModule, {"-ws" + c.value});
    if (c.refused) {
      EXPECT_EQ(r.status, 2) << c.value;
      EXPECT_EQ(ConsoleLines(r.errors),
                Text{"Out of range: -ws" + c.value + " (allowed: n from 0 to 15)"});
      EXPECT_FALSE(r.asm_.has_value()) << c.value;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.value << "\n" << r.errors;
    Text expected;
    if (!c.operand.empty())
      expected.push_back("\tor\tBUSCON0, " + c.operand + "\t; set waitstates");
    EXPECT_EQ(HeadLinesStartingWith(r, "\tor\tBUSCON0"), expected) << c.value;
  }
}

TEST(DriverOptions, StackAndContextValues) {
  // 0FC00h, 512 and 0F700h, in three bases (an SP of 0F000h, as this test
  // once used, lies outside the internal RAM and is refused now).
  auto r = harness::CompileModule(
      kModule, {"-sp0xFC00", "-ss%1000000000", "-cp&173400"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(HeadLinesStartingWith(r, "\tmov\t"),
            Text({"\tmov\tSTKUN, #0FC00h", "\tmov\tSTKOV, #0FA00h",
                  "\tmov\tSP, #0FC00h", "\tmov\tCP, #0F700h",
                  "\tmov\tR0, #0E7FEh\t; FSP = top of softstack"}));
}

TEST(DriverOptions, LastValueWins) {
  auto r = harness::CompileModule(kModule, {"-cp$F800", "-cp$FA00"});
  EXPECT_EQ(HeadLinesStartingWith(r, "\tmov\tCP"),
            Text{"\tmov\tCP, #0FA00h"});
}

TEST(DriverOptions, WatchdogOnlyWithOne) {
  struct Case {
    Text options;
    bool disabled;
  };
  const std::vector<Case> cases = {
      {{}, true},          {{"-wd0"}, true},        {{"-wd1"}, false},
      {{"-wd$1"}, false},  {{"-wd%01"}, false},     {{"-wd2"}, true},
      {{"-wd-1"}, true},   {{"-wd1", "-wd0"}, false},
      {{"-wd0", "-wd1"}, false},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule(kModule, c.options);
    Text expected;
    if (c.disabled) expected.push_back("\tdiswdt\t\t\t; watchdog off ");
    EXPECT_EQ(HeadLinesStartingWith(r, "\tdiswdt"), expected)
        << (c.options.empty() ? "default" : c.options[0]);
  }
}

TEST(DriverOptions, RamBoundsAtTheLimitsPass) {
  // Exactly 2046 and exactly 65534 bytes apart are accepted.
  for (const auto& opts : std::vector<Text>{{"-rs$E000", "-re$E7FE"},
                                            {"-rs0", "-re$FFFE"},
                                            {"-rs$E000"},
                                            {"-re$E7FE"}}) {
    auto r = harness::CompileModule(kModule, opts);
    EXPECT_EQ(r.status, 0) << opts[0];
    EXPECT_TRUE(r.asm_.has_value()) << opts[0] << "\n" << r.console;
  }
  auto r = harness::CompileModule(kModule, {"-rs$E001"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ConsoleLines(r.errors), Text{" defined RAM too small!"});
}

// ---------------------------------------------------------------------------
// Module name, Startup.asm, files and status

TEST(DriverFiles, CleanCompileConsoleAndFiles) {
  auto r = harness::Compile({"M"}, {{"M.mod", kModule}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ConsoleLines(r.console),
            Text({"Oberon compiler for C16x, version 0.1", "   compiling ",
                  "code generated", ""}));
  EXPECT_EQ(FilesIn(r.dir), (std::set<std::string>{"M.mod", "M.asm"}));
}

// A module with errors is translated to its end, but what it gives is no
// program to run: status 1, and the log stays.
TEST(DriverFiles, ErrorsEndWithStatusOne) {
  auto r = harness::Compile({"M"}, {{"M.mod", "MODULE M; END N.\n"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, std::optional<std::string>("  Line    1 : no match\r\n"));
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(ConsoleLines(r.console),
            Text({"Oberon compiler for C16x, version 0.1", "   compiling ",
                  ""}));
  EXPECT_EQ(FilesIn(r.dir),
            (std::set<std::string>{"M.mod", "M.asm", "M.log"}));
}

TEST(DriverFiles, NameWithOrWithoutExtension) {
  auto plain = harness::Compile({"test"}, {{"test.mod", kModule}});
  auto dotted = harness::Compile({"test.mod"}, {{"test.mod", kModule}});
  EXPECT_EQ(dotted.status, 0);
  ASSERT_TRUE(plain.asm_.has_value());
  ASSERT_TRUE(dotted.asm_.has_value());
  EXPECT_EQ(*dotted.asm_, *plain.asm_);
  EXPECT_EQ(FilesIn(dotted.dir),
            (std::set<std::string>{"test.mod", "test.asm"}));

  // ".mod" is cut out wherever it stands, once.
  auto inner = harness::Compile({"a.modb"}, {{"ab.mod", kModule}}, "ab");
  EXPECT_EQ(inner.status, 0);
  EXPECT_TRUE(inner.asm_.has_value()) << inner.console;
  auto twice = harness::Compile({"x.mod.mod"}, {{"x.mod.mod", kModule}},
                                "x.mod");
  EXPECT_EQ(twice.status, 0);
  EXPECT_TRUE(twice.asm_.has_value()) << twice.console;
}

TEST(DriverFiles, StartupFileIsNoticedOnlyUnderItsExactName) {
  auto with = harness::Compile({"M"}, {{"M.mod", kModule},
                                       {"Startup.asm", "\tnop\r\n"}});
  EXPECT_EQ(HeadLinesStartingWith(with, "\tinclude\tStartup"),
            Text{"\tinclude\tStartup.asm"});
  EXPECT_TRUE(HeadLinesStartingWith(with, "\teinit").empty());

  auto other = harness::Compile({"M"}, {{"M.mod", kModule},
                                        {"startup.asm", "\tnop\r\n"}});
  EXPECT_TRUE(HeadLinesStartingWith(other, "\tinclude\t").empty());
  EXPECT_EQ(HeadLinesStartingWith(other, "\teinit"),
            Text{"\teinit\t\t\t; end of reset"});
}

TEST(DriverFiles, UnexpectedEndEndsWithStatusOne) {
  auto r = harness::Compile({"M"}, {{"M.mod", "MODULE M;\n"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.find("code generated"), std::string::npos);
}

TEST(DriverFiles, OutputThatCannotBeCreatedIsAFileFailure) {
  for (const std::string blocked : {"M.asm", "M.log"}) {
    std::string dir = NewFolder();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/M.mod") << kModule;
    ASSERT_EQ(mkdir((dir + "/" + blocked).c_str(), 0755), 0);
    std::string out;
    std::string err;
    int status = RunIn(dir, "M", out, err);
    EXPECT_EQ(status, 2) << blocked << "\n" << out << err;
    // Nothing is left behind: not the empty log made before the program
    // could not be created.
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"M.mod", blocked})) << blocked;
    // One line on standard error names the file and says why.
    EXPECT_EQ(out.find(blocked), std::string::npos) << out;
    auto lines = ConsoleLines(err);
    long naming = std::count_if(lines.begin(), lines.end(), [&](auto& l) {
      return l.find(blocked) != std::string::npos;
    });
    EXPECT_EQ(naming, 1) << out;
    for (const auto& l : lines) {
      if (l.find(blocked) != std::string::npos) {
        EXPECT_GT(l.size(), blocked.size() + 2) << "no reason given: " << l;
      }
    }
    EXPECT_EQ(naming, static_cast<long>(lines.size())) << err;
    EXPECT_EQ(out.find("code generated"), std::string::npos);
  }
}

TEST(DriverFiles, SourceThatIsAFolderDoesNotCrash) {
  // A folder named M.mod is no source: nothing is compiled, and the run
  // says so on standard error.
  std::string dir = NewFolder();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/M.mod").c_str(), 0755), 0);
  std::string out;
  std::string err;
  int status = RunIn(dir, "M", out, err);
  EXPECT_EQ(status, 2) << out << err;
  EXPECT_EQ(ConsoleLines(err), Text{"M.mod does not exist!"});
  EXPECT_EQ(out, "");
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"M.mod"});
}

// ---------------------------------------------------------------------------
// In a build: the status stops a broken program on its way to the board

// The README's advice, `rukc Blink || exit 1`, and the chain
// `rukc M && c167sim M.asm`: the second step runs only after a program was
// generated without errors.
TEST(DriverBuild, OnlyAProgramWithoutErrorsGoesOn) {
  struct Case {
    std::string what;
    std::string args;                             // the command line after rukc
    std::map<std::string, std::string> files;
    bool goesOn;
  };
  const std::string good = "MODULE M; BEGIN WriteLn(\"ran\") END M.\n";
  const std::vector<Case> cases = {
      {"clean", "M", {{"M.mod", good}}, true},
      {"warning only", "M", {{"M.mod", "MODULE M; CONST c = 0 - 1; BEGIN WriteLn(\"ran\") END M.\n"}}, true},
      {"errors", "M", {{"M.mod", "MODULE M; BEGIN WriteLn(\"ran\"); x := 1 END M.\n"}}, false},
      {"early end", "M", {{"M.mod", "MODULE M; BEGIN WriteLn(\"ran\")\n"}}, false},
      {"missing source", "N", {{"M.mod", good}, {"N.asm", "\tnop\r\n"}}, false},
      {"unknown option", "-zz1 M", {{"M.mod", good}}, false},
      {"bad value", "-op4 M", {{"M.mod", good}}, false},
  };
  for (const auto& c : cases) {
    std::string dir = NewFolder();
    ASSERT_FALSE(dir.empty());
    for (const auto& [name, bytes] : c.files) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    const std::string module = c.args.substr(c.args.rfind(' ') + 1);
    std::string out;
    std::string err;
    // The script of a build: stop at the first failing step.
    harness::Shell("cd " + harness::Quote(dir) + " && { " + harness::Quote(RUKC_PATH) + " " + c.args +
                       " >/dev/null || exit 1; " + harness::Quote(RUKC_SIM_PATH) + " " + module +
                       ".asm; echo step two; }",
                   out, &err);
    EXPECT_EQ(out.find("step two") != std::string::npos, c.goesOn) << c.what << "\n" << out << err;
    EXPECT_EQ(out.find("ran") != std::string::npos, c.goesOn) << c.what << "\n" << out << err;
  }
}

// ---------------------------------------------------------------------------
// A module in another folder: its INSERT files and Startup.asm beside it

// "rukc other/UseLib" compiles other/UseLib.mod, writes other/UseLib.asm and
// finds the INSERT file beside the module when the working directory has
// none; one in the working directory comes first. The console names the
// file as the directive does.
TEST(DriverFiles, InsertFileBesideTheModule) {
  const std::string useLib =
      "MODULE UseLib;\nINSERT mathvars.inc;\nBEGIN\n  a := 1; b := a\nEND UseLib.\n";
  auto beside = harness::Compile({"other/UseLib"},
                                 {{"other/UseLib.mod", useLib},
                                  {"other/mathvars.inc", "VAR a, b: INTEGER;\n"}},
                                 "other/UseLib");
  EXPECT_EQ(beside.status, 0) << beside.log.value_or("");
  EXPECT_EQ(ConsoleLines(beside.console),
            (Text{kBanner, "   compiling ", "       INSERT: mathvars.inc", "code generated", ""}));
  EXPECT_FALSE(beside.log.has_value());
  EXPECT_TRUE(beside.asm_.has_value());
  EXPECT_EQ(FilesIn(beside.dir + "/other"),
            (std::set<std::string>{"UseLib.mod", "mathvars.inc", "UseLib.asm"}));

  // The working directory's file is taken first: this one declares other
  // names, so the module's a and b are undefined (the a at the end of line
  // 4 is logged on line 5, where the scanner stands when it is looked up).
  auto first = harness::Compile({"other/UseLib"},
                                {{"other/UseLib.mod", useLib},
                                 {"other/mathvars.inc", "VAR a, b: INTEGER;\n"},
                                 {"mathvars.inc", "VAR c: INTEGER;\n"}},
                                "other/UseLib");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(LogOf(first), (Text{"  Line    4 : undef: a", "  Line    5 : undef: a"}));

  // Neither: the message names the file as the directive does.
  auto none = harness::Compile({"other/UseLib"}, {{"other/UseLib.mod", useLib}}, "other/UseLib");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(LogOf(none).at(0), "  Line    2 : File not found: mathvars.inc");

  // A name with a path of its own is taken as written, not beside the module.
  auto path = harness::Compile(
      {"other/UseLib"},
      {{"other/UseLib.mod", "MODULE UseLib;\nINSERT inc/mathvars.inc;\nBEGIN END UseLib.\n"},
       {"other/inc/mathvars.inc", "VAR a, b: INTEGER;\n"}},
      "other/UseLib");
  EXPECT_EQ(path.status, 0) << path.log.value_or("");
}

// rukc notices Startup.asm beside the module, where it writes the program,
// and c167sim reads the file the include line names from the program's
// folder: both agree. The start-up file here sends an "S" before einit, so
// the run shows whether it was included.
TEST(DriverFiles, StartupFileBesideTheModuleIsTheOneTheProgramIncludes) {
  const std::string mod = "MODULE M; BEGIN WriteLn(\"main\") END M.\n";
  const std::string startup = "\tmov\tS0TBUF, #83\r\n\teinit\r\n";
  auto beside = harness::Compile({"other/M"}, {{"other/M.mod", mod}, {"other/Startup.asm", startup}},
                                 "other/M");
  EXPECT_EQ(HeadLinesStartingWith(beside, "\tinclude\tStartup"), Text{"\tinclude\tStartup.asm"});
  auto run = harness::Simulate(beside, "other/M.asm");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "Smain\r\n");

  // One in the working directory only is not beside the program: neither
  // includes it.
  auto elsewhere = harness::Compile({"other/M"}, {{"other/M.mod", mod}, {"Startup.asm", startup}},
                                    "other/M");
  EXPECT_EQ(HeadLinesStartingWith(elsewhere, "\teinit"), Text{"\teinit\t\t\t; end of reset"});
  EXPECT_TRUE(HeadLinesStartingWith(elsewhere, "\tinclude\tStartup").empty());
  run = harness::Simulate(elsewhere, "other/M.asm");
  EXPECT_EQ(run.output, "main\r\n");
}

}  // namespace
