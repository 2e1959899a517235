// The command line: usage text, options and their values, the checks made
// before a compile, the files a run leaves behind and its exit status.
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
#include <set>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using support::ConsoleLines;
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
      "    -op\"n\": Optimization level, n = 0..2 (default: 0)",
      "",
      "    -wd\"n\": Watchdog, n=1: enabled, n=0: disabled (default: 0)",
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
int RunIn(const std::string& dir, const std::string& args, std::string& out) {
  return harness::Shell("cd '" + dir + "' && '" RUKC_PATH "' " + args + " 2>&1", out);
}

std::string NewFolder() {
  char tmpl[] = "/tmp/rukc-driver-XXXXXX";
  char* d = mkdtemp(tmpl);
  return d ? d : "";
}

// ---------------------------------------------------------------------------
// Usage text and driver messages

TEST(DriverUsage, WithoutParameters) {
  auto r = harness::Compile({}, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ConsoleLines(r.console), Usage());
  EXPECT_TRUE(FilesIn(r.dir).empty());
}

TEST(DriverUsage, HelpBeforeTheModuleName) {
  for (const auto& args : std::vector<Text>{{"-h", "M"},
                                            {"-ws3", "-h", "M"},
                                            {"-h", "-zz1", "M"}}) {
    auto r = harness::Compile(args, {{"M.mod", kModule}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ConsoleLines(r.console), Usage()) << args[0];
    EXPECT_EQ(FilesIn(r.dir), std::set<std::string>{"M.mod"}) << args[0];
  }
}

TEST(DriverMessages, EachEndsTheRunWithoutFiles) {
  struct Case {
    Text args;
    std::string line;
  };
  const std::vector<Case> cases = {
      // A lone -h is the module name.
      {{"-h"}, "-h.mod does not exist!"},
      {{"-ws3"}, "-ws3.mod does not exist!"},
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
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(ConsoleLines(r.console), Text{c.line}) << c.args[0];
    EXPECT_EQ(FilesIn(r.dir), std::set<std::string>{"M.mod"}) << c.args[0];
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

TEST(DriverOptions, WaitStatesKeepTheirLow16BitsAsSignedValue) {
  struct Case {
    std::string value;
    std::string operand;  // empty: no BUSCON0 line (15 or more wait states)
  };
  const std::vector<Case> cases = {
      {"0", "#15"},
      {"-1", "#16"},
      {"-$1", "#16"},
      {"$FFFFFFFF", "#16"},    // all 32 bits: two's complement -1
      {"$FFFFFFF1", "#30"},    // -15
      {"&37777777777", "#16"}, // -1 in octal
      {"%" + std::string(32, '1'), "#16"},
      {"2147483647", "#16"},   // low 16 bits 0FFFFh
      {"-2147483648", "#15"},  // low 16 bits 0
      {"$10003", "#12"},       // 65539 keeps 3
      {"$8000", "#32783"},     // -32768
      {"$10010", ""},          // 16
      {"65535", "#16"},
  };
  for (const auto& c : cases) {
    auto r = harness::CompileModule(kModule, {"-ws" + c.value});
    EXPECT_EQ(r.status, 0) << c.value << "\n" << r.console;
    Text expected;
    if (!c.operand.empty())
      expected.push_back("\tor\tBUSCON0, " + c.operand + "\t; set waitstates");
    EXPECT_EQ(HeadLinesStartingWith(r, "\tor\tBUSCON0"), expected) << c.value;
  }
}

TEST(DriverOptions, StackAndContextValues) {
  auto r = harness::CompileModule(
      kModule, {"-sp0xF000", "-ss%1000000000", "-cp&175000"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(HeadLinesStartingWith(r, "\tmov\t"),
            Text({"\tmov\tSTKUN, #0F000h", "\tmov\tSTKOV, #0EE00h",
                  "\tmov\tSP, #0F000h", "\tmov\tCP, #0FA00h",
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
  EXPECT_EQ(ConsoleLines(r.console), Text{" defined RAM too small!"});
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

TEST(DriverFiles, ErrorsStillEndWithStatusZero) {
  auto r = harness::Compile({"M"}, {{"M.mod", "MODULE M; END N.\n"}});
  EXPECT_EQ(r.status, 0);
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
    int status = RunIn(dir, "M", out);
    EXPECT_EQ(status, 2) << blocked << "\n" << out;
    // One line names the file and says why.
    auto lines = ConsoleLines(out);
    long naming = std::count_if(lines.begin(), lines.end(), [&](auto& l) {
      return l.find(blocked) != std::string::npos;
    });
    EXPECT_EQ(naming, 1) << out;
    for (const auto& l : lines) {
      if (l.find(blocked) != std::string::npos) {
        EXPECT_GT(l.size(), blocked.size() + 2) << "no reason given: " << l;
      }
    }
    EXPECT_EQ(out.find("code generated"), std::string::npos);
  }
}

TEST(DriverFiles, SourceThatIsAFolderDoesNotCrash) {
  // Whether a folder named M.mod counts as missing or as unreadable, the
  // run must end in order and say so.
  std::string dir = NewFolder();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/M.mod").c_str(), 0755), 0);
  std::string out;
  int status = RunIn(dir, "M", out);
  EXPECT_TRUE(status == 0 || status == 2) << status << "\n" << out;
  EXPECT_NE(out.find("M.mod"), std::string::npos) << out;
}

}  // namespace
