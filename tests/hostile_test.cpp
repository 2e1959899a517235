// Hostile input: whatever a user (or a broken editor, or a fuzzer) hands the
// compiler, the run ends with the compiler's messages and status 0, 1 or 2,
// in bounded time, without a crash or a sanitizer report, and writes nothing
// but Module.asm and Module.log, none of them empty. The status agrees with
// what the run left: 0 a program and no log, 1 a log. The source and INSERT
// files are never written. In the sanitizer build these tests run rukc with AddressSanitizer
// and UndefinedBehaviorSanitizer, so a memory fault shows up here as a report.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz/input_format.h"
#include "driver/RIDO.h"
#include "parser/RUKP.h"
#include "support/asm.h"
#include "support/harness.h"

namespace {

using harness::Compile;
using namespace std::string_literals;

// Writes the source as M.mod and runs rukc M under a time limit (a hang ends
// with status 124 and fails the test).
harness::Run CompileModule(const std::string& source) {
  return harness::CompileGuarded(source, "rukc-hostile");
}

const std::string kBanner = "Oberon compiler for C16x, version 0.1\n";

// Ends the test process when a run does not finish: a hang is a failure, not
// a stuck test suite.
class Hostile : public testing::Test {
 protected:
  void SetUp() override { alarm(600); }
  void TearDown() override { alarm(0); }
};

std::string Repeat(const std::string& s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string NewFolder() { return harness::TempFolder("rukc-hostile"); }

bool NoSanitizerReport(const std::string& console) {
  return console.find("Sanitizer") == std::string::npos &&
         console.find("runtime error:") == std::string::npos;
}

// The outcome every run must have: a status the compiler defines, no report
// of a sanitizer, and no file but the module's .asm and .log beside the files
// the test put there, neither of them empty. Of a module in the run's folder,
// status 0 leaves no log (and a program, after a compile), status 1 a log.
void ExpectDefined(const harness::Run& r, const std::set<std::string>& given,
                   const std::string& module = "M") {
  EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2)
      << "status " << r.status << "\n" << r.console.substr(0, 2000) << r.errors.substr(0, 2000);
  EXPECT_TRUE(NoSanitizerReport(r.console)) << r.console.substr(0, 4000);
  EXPECT_TRUE(NoSanitizerReport(r.errors)) << r.errors.substr(0, 4000);
  for (const auto& n : Entries(r.dir)) {
    EXPECT_TRUE(given.count(n) || n == module + ".asm" || n == module + ".log")
        << "the run wrote " << n;
    if (!given.count(n)) {
      EXPECT_NE(ReadAll(r.dir + "/" + n), "") << "the run left " << n << " empty";
    }
  }
  if (!given.count(module + ".mod")) return;  // the module lies elsewhere
  if (r.status == 0) {
    // A compile (not the usage text or the version asked for).
    if (r.console.find("   compiling \n") != std::string::npos) {
      EXPECT_TRUE(r.asm_.has_value()) << "status 0 without a program";
    }
    EXPECT_FALSE(r.log.has_value()) << "status 0 with a log";
  }
  if (r.status == 1) {
    EXPECT_TRUE(r.log.has_value()) << "status 1 without a log";
  }
}

void ExpectDefined(const harness::Run& r) { ExpectDefined(r, {"M.mod"}); }

// The log's lines, without their CR LF.
std::vector<std::string> LogLines(const harness::Run& r) {
  return r.log ? harness::Lines(*r.log) : std::vector<std::string>{};
}

// ---------------------------------------------------------------------------
// Empty, tiny and garbage modules.

TEST_F(Hostile, EmptyModuleStopsAtOnceWithUnexpectedEof) {
  harness::Run r = CompileModule("");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(*r.log, "  Line    1 : unexpected EOF\r\n");
  // The first character is read before anything is written, and a failed
  // run leaves no empty file: there is no M.asm.
  EXPECT_FALSE(r.asm_.has_value());
}

TEST_F(Hostile, OneByteModuleKeepsWhatWasWrittenSoFar) {
  harness::Run r = CompileModule("M");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(*r.log, "  Line    1 : unexpected EOF\r\n");
  // The head of the program was written before the text ran out: it is the
  // same head a complete module gets, and nothing of the module end follows.
  harness::Run full = CompileModule("MODULE M;\nEND M.\n");
  ASSERT_EQ(full.status, 0) << full.console;
  ASSERT_TRUE(r.asm_.has_value());
  ASSERT_TRUE(full.asm_.has_value());
  EXPECT_FALSE(r.asm_->empty());
  EXPECT_LT(r.asm_->size(), full.asm_->size());
  EXPECT_EQ(full.asm_->compare(0, r.asm_->size(), *r.asm_), 0)
      << "the partial output is not the start of a complete one";
  EXPECT_EQ(r.asm_->find("; Endlosschleife:"), std::string::npos);
}

TEST_F(Hostile, SingleBytesEndDefined) {
  for (int b : std::initializer_list<int>{0, ' ', '\n', '\r', '.', '(', '*', '"', '$', '%', '9', 'M', 0x7F, 0xFF}) {
    SCOPED_TRACE("byte " + std::to_string(b));
    harness::Run r = CompileModule(std::string(1, static_cast<char>(b)));
    ExpectDefined(r);
    EXPECT_TRUE(r.status == 0 || r.status == 1);
  }
}

// Deterministic bytes of every value, LF and CR included.
std::string Garbage(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST_F(Hostile, BinaryGarbageIsNoModule) {
  // The first symbol is no MODULE: one message, and the program frame is
  // still written in full.
  std::string text = "\xFF\x01" + Garbage(64 * 1024, 7);
  harness::Run r = CompileModule(text);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "   compiling \n\n");
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(*r.log, "  Line    1 : MODULE?\r\n");
}

TEST_F(Hostile, BinaryGarbageInsideAModuleEndsDefined) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    harness::Run r = CompileModule("MODULE M;\nVAR x: INTEGER;\nBEGIN\n" + Garbage(32 * 1024, seed));
    ExpectDefined(r);
    EXPECT_TRUE(r.status == 0 || r.status == 1);
    ASSERT_TRUE(r.log.has_value());
    for (const auto& line : LogLines(r)) EXPECT_EQ(line.rfind("  Line ", 0), 0u) << line;
  }
}

TEST_F(Hostile, NulBytesSeparateSymbolsLikeBlanks) {
  const std::string text = "MODULE M;\0VAR x\0: INTEGER;\0BEGIN\0x := 1\0END M.\n"s;
  harness::Run r = CompileModule(text);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_NE(r.console.find("code generated\n"), std::string::npos) << r.console;
}

TEST_F(Hostile, NulByteInsideAStringEndsDefined) {
  harness::Run r = CompileModule("MODULE M;\nBEGIN Write(\"a\0b\")\nEND M.\n"s);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------
// Long lines, identifiers and strings.

TEST_F(Hostile, OneMegabyteLineCompiles) {
  std::string text = "MODULE M; VAR x: INTEGER; BEGIN " + Repeat("x := 1; ", 131072) + "END M.\n";
  ASSERT_GT(text.size(), 1u << 20);
  harness::Run r = CompileModule(text);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  EXPECT_NE(r.console.find("code generated\n"), std::string::npos);
}

TEST_F(Hostile, OneMegabyteVerbatimLineIsCutTo255Characters) {
  std::string line;
  for (size_t i = 0; i < (1u << 20); ++i) line += static_cast<char>('a' + i % 26);
  harness::Run r = CompileModule("MODULE M;\nBEGIN\nVERBATIM\n" + line + "\nEND_VERBATIM\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(r.asm_.has_value());
  auto lines = harness::Lines(*r.asm_);
  EXPECT_EQ(harness::Between(lines, "; verbatim", "; end_verbatim"),
            (std::vector<std::string>{"; verbatim", line.substr(0, 255), "; end_verbatim"}));
}

TEST_F(Hostile, IdentifierOf100000CharactersIsItsFirst64) {
  const std::string name = Repeat("abcdefghij", 10000);
  harness::Run r = CompileModule("MODULE M;\nVAR " + name + ": INTEGER;\nBEGIN " + name.substr(0, 64) +
                        " := 1\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
}

TEST_F(Hostile, StringOf100000CharactersIsCut) {
  // After 63 characters the literal ends with a message; the rest is read as
  // symbols, and its closing quote opens a literal that runs to the end of
  // the file.
  harness::Run r = CompileModule("MODULE M; BEGIN Write(\"" + std::string(100000, 'a') + "\") END M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(*r.log, "  Line    1 : string too long!\r\n  Line    2 : unexpected EOF\r\n");
}

// ---------------------------------------------------------------------------
// Deep nesting: accepted up to 10000 levels, refused beyond with one message,
// and the compile goes on after the refused construct.

std::string NestedParens(size_t n) {
  return "MODULE M;\nVAR x: INTEGER;\nBEGIN x := " + std::string(n, '(') + "1" +
         std::string(n, ')') + "\nEND M.\n";
}

std::string NestedIfs(size_t n) {
  return "MODULE M;\nVAR x: INTEGER;\nBEGIN\n" + Repeat("IF x = 1 THEN ", n) + "x := 2" +
         Repeat(" END", n) + "\nEND M.\n";
}

std::string NestedIndexes(size_t n) {
  return "MODULE M;\nVAR a: ARRAY 4 OF INTEGER;\nBEGIN a[0] := " + Repeat("a[", n) + "0" +
         std::string(n, ']') + "\nEND M.\n";
}

TEST_F(Hostile, NestingUpTo10000LevelsIsAccepted) {
  for (size_t n : {1000u, 10000u}) {
    SCOPED_TRACE("depth " + std::to_string(n));
    for (const auto& text : {NestedParens(n), NestedIfs(n), NestedIndexes(n)}) {
      harness::Run r = CompileModule(text);
      ExpectDefined(r);
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(r.log.has_value()) << *r.log;
      EXPECT_NE(r.console.find("code generated\n"), std::string::npos);
    }
  }
}

TEST_F(Hostile, NestingBeyond10000LevelsIsRefused) {
  for (size_t n : {10001u, 100000u}) {
    SCOPED_TRACE("depth " + std::to_string(n));
    harness::Run r = CompileModule(NestedParens(n));
    ExpectDefined(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log.value_or(""), "  Line    3 : nesting too deep\r\n");

    r = CompileModule(NestedIfs(n));
    ExpectDefined(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log.value_or(""), "  Line    4 : nesting too deep\r\n");

    r = CompileModule(NestedIndexes(n));
    ExpectDefined(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log.value_or(""), "  Line    3 : nesting too deep\r\n");
  }
}

TEST_F(Hostile, MillionNestedIndexesDoNotExhaustTheStack) {
  harness::Run r = CompileModule(NestedIndexes(1000000));
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    3 : nesting too deep\r\n");
}

TEST_F(Hostile, NestedProceduresAndRecordsNearTheLimit) {
  const size_t n = 9999;
  std::string procs = "MODULE M;\n";
  for (size_t i = 0; i < n; ++i) procs += "PROCEDURE P" + std::to_string(i) + ";\n";
  for (size_t i = n; i-- > 0;) procs += "BEGIN END P" + std::to_string(i) + ";\n";
  procs += "BEGIN END M.\n";
  harness::Run r = CompileModule(procs);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;

  r = CompileModule("MODULE M;\nTYPE T = " + Repeat("RECORD a: ", n) + "INTEGER" +
                    Repeat(" END", n) + ";\nBEGIN END M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
}

// At -op3 the code waits for the optimiser until the module's end; a text
// that runs out before it still leaves the code of the statements compiled
// so far, as the generator wrote them (the optimiser would have dropped the
// first store, which the second overwrites). The third assignment is still
// being read when the text ends: nothing of it is written.
TEST_F(Hostile, TextCutShortAtOp3KeepsTheCodeWrittenSoFar) {
  harness::Run r = harness::CompileModule("MODULE M;\nVAR x: INTEGER;\nBEGIN\n  x := 1;\n  x := 2;\n  x := 3", {"-op3"});
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    6 : unexpected EOF\r\n");
  EXPECT_EQ(support::Body(r), (std::vector<std::string>{"\tmov\tR1, #1", "\tmov\t0E000h, R1",
                                                         "\tmov\tR2, #2", "\tmov\t0E000h, R2"}));
}

TEST_F(Hostile, HundredThousandNestedComments) {
  harness::Run r = CompileModule("MODULE M;\n" + Repeat("(*", 100000) + " x " + Repeat("*)", 100000) +
                        "\nBEGIN END M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;

  // One "*)" short: the comment runs to the end of the file.
  r = CompileModule("MODULE M;\n" + Repeat("(*", 100000) + Repeat("*)", 99999) + "\nBEGIN END M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    4 : unexpected EOF\r\n");
}

// ---------------------------------------------------------------------------
// Many declarations, procedures, labels and strings.

TEST_F(Hostile, HundredThousandProceduresNumberLabelsBeyond99999) {
  std::string text = "MODULE M;\nVAR g: INTEGER;\n";
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    text += "PROCEDURE P" + n + "; BEGIN IF g = 1 THEN g := 2 END END P" + n + ";\n";
  }
  text += "BEGIN P99999\nEND M.\n";
  harness::Run r = CompileModule(text);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  // Five digits with leading zeros up to 99999, then the number in full.
  for (const char* label : {"L00001:", "L99999:", "L100000:", "L200000:", "P99999:"})
    EXPECT_NE(r.asm_->find(std::string("\r\n") + label + "\r\n"), std::string::npos) << label;
}

TEST_F(Hostile, HundredThousandDeclaredIdentifiers) {
  std::string consts = "MODULE M;\nCONST\n";
  for (int i = 0; i < 100000; ++i) consts += "c" + std::to_string(i) + " = " + std::to_string(i % 60000) + ";\n";
  harness::Run r = CompileModule(consts + "VAR x: INTEGER;\nBEGIN x := c99999 + c0\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;

  std::string types = "MODULE M;\nTYPE\n";
  for (int i = 0; i < 100000; ++i) types += "T" + std::to_string(i) + " = INTEGER;\n";
  r = CompileModule(types + "VAR x: T99999; y: T0;\nBEGIN x := 1; y := x\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;

  // Declaring every one of them twice is one error per line, not a run-away.
  r = CompileModule(consts + consts.substr(consts.find("CONST") + 6) + "BEGIN\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogLines(r).size(), 100000u);
}

TEST_F(Hostile, HundredThousandStringLiterals) {
  std::string text = "MODULE M;\nBEGIN\n";
  for (int i = 0; i < 100000; ++i) text += "Write(\"s" + std::to_string(i) + "\");\n";
  text += "END M.\n";
  harness::Run r = CompileModule(text);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value()) << *r.log;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_NE(r.asm_->find("\r\n\tDB\t\"s0\", 0, 0\r\n"), std::string::npos);
  EXPECT_NE(r.asm_->find("\r\n\tDB\t\"s99999\", 0, 0\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// INSERT of things that are no readable file, and of the module itself.

TEST_F(Hostile, InsertOfAFolderIsNotFound) {
  harness::Run r = CompileModule("MODULE M;\nINSERT .;\nBEGIN\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : File not found: .\r\n");
}

TEST_F(Hostile, InsertOfAMissingFileIsNotFound) {
  harness::Run r = CompileModule("MODULE M;\nINSERT nofile.def;\nBEGIN\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : File not found: nofile.def\r\n");
}

TEST_F(Hostile, InsertOfAnUnreadableFileIsNotFound) {
  const std::string dir = NewFolder();
  const std::string inc = dir + "/secret.def";
  WriteAll(inc, "CONST c = 1;\n");
  chmod(inc.c_str(), 0);
  if (std::FILE* f = std::fopen(inc.c_str(), "rb")) {
    std::fclose(f);
    GTEST_SKIP() << "a file without read permission is still readable here (root)";
  }
  harness::Run r = CompileModule("MODULE M;\nINSERT " + inc + ";\nBEGIN\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : File not found: " + inc + "\r\n");
}

TEST_F(Hostile, InsertOfTheModuleItself) {
  // The copy starts with MODULE where the declarations should be; its own
  // INSERT is never reached.
  const std::string text = "MODULE M;\nINSERT M.mod;\nBEGIN\nEND M.\n";
  harness::Run r = CompileModule(text);
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("       INSERT: M.mod\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.log.value_or(""), "  Line    2/   1 : END?\r\n");
  EXPECT_EQ(ReadAll(r.dir + "/M.mod"), text);
}

TEST_F(Hostile, InsertOfAFileThatInsertsItself) {
  harness::Run r = Compile({"M"}, {{"M.mod", "MODULE M;\nINSERT I.def;\nBEGIN\nEND M.\n"},
                          {"I.def", "INSERT I.def;\n"}});
  ExpectDefined(r, {"M.mod", "I.def"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2/   1 : Nested INSERT!\r\n");
}

// ---------------------------------------------------------------------------
// Module names.

TEST_F(Hostile, ModuleNameWithAPath) {
  const std::string dir = NewFolder();
  WriteAll(dir + "/M.mod", "MODULE M;\nEND M.\n");
  harness::Run r = Compile({dir + "/M"}, {}, "");
  ExpectDefined(r, {});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"M.mod", "M.asm"}));

  r = Compile({"./M.mod"}, {{"M.mod", "MODULE M;\nEND M.\n"}}, "M");
  ExpectDefined(r, {"M.mod"});
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(r.asm_.has_value());
}

TEST_F(Hostile, ModuleNameWithBlanks) {
  harness::Run r = Compile({"my mod"}, {{"my mod.mod", "MODULE M;\nEND M.\n"}}, "my mod");
  ExpectDefined(r, {"my mod.mod"}, "my mod");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.asm_.has_value());
  EXPECT_FALSE(r.log.has_value());
}

TEST_F(Hostile, ModuleNameOf300Characters) {
  // No file can have such a name: the source does not exist.
  const std::string name(300, 'm');
  harness::Run r = Compile({name}, {}, "");
  ExpectDefined(r, {});
  EXPECT_EQ(r.status, 2);
  const std::string tail = " does not exist!\n";
  ASSERT_GE(r.errors.size(), tail.size());
  EXPECT_EQ(r.errors.substr(r.errors.size() - tail.size()), tail) << r.errors;
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(Entries(r.dir).empty());

  // A path of 300 characters to a module that exists ends defined, and
  // writes nowhere but beside the source.
  std::string dir = NewFolder();
  while (dir.size() < 290) {
    dir += "/" + std::string(40, 'd');
    mkdir(dir.c_str(), 0755);
  }
  WriteAll(dir + "/M.mod", "MODULE M;\nEND M.\n");
  r = Compile({dir + "/M"}, {}, "");
  ExpectDefined(r, {});
  for (const auto& n : Entries(dir)) EXPECT_TRUE(n == "M.mod" || n == "M.asm" || n == "M.log") << n;
}

// ---------------------------------------------------------------------------
// Output that cannot be written: status 2 and one line naming the file.

void ExpectFileFailure(const harness::Run& r, const std::string& file) {
  EXPECT_EQ(r.status, 2) << r.console << r.errors;
  std::vector<std::string> lines;
  std::istringstream in(r.errors);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  EXPECT_EQ(last.rfind(file + ": ", 0), 0u) << r.errors;
  EXPECT_GT(last.size(), file.size() + 2) << "no reason given";
}

TEST_F(Hostile, AsmNameThatIsAFolder) {
  const std::string dir = NewFolder();
  WriteAll(dir + "/M.mod", "MODULE M;\nEND M.\n");
  mkdir((dir + "/M.asm").c_str(), 0755);
  harness::Run r = Compile({dir + "/M"}, {}, "");
  ExpectDefined(r, {});
  ExpectFileFailure(r, dir + "/M.asm");
  EXPECT_TRUE(Entries(dir + "/M.asm").empty());
  for (const auto& n : Entries(dir)) EXPECT_TRUE(n == "M.mod" || n == "M.asm" || n == "M.log") << n;
}

TEST_F(Hostile, LogNameThatIsAFolder) {
  const std::string dir = NewFolder();
  WriteAll(dir + "/M.mod", "MODULE M;\nEND M.\n");
  mkdir((dir + "/M.log").c_str(), 0755);
  harness::Run r = Compile({dir + "/M"}, {}, "");
  ExpectDefined(r, {});
  ExpectFileFailure(r, dir + "/M.log");
}

// Makes a folder unwritable: without write permission, or, for root (who
// writes anyway), immutable. False when neither holds.
bool MakeUnwritable(const std::string& dir, bool& immutable) {
  immutable = false;
  chmod(dir.c_str(), 0555);
  const std::string probe = dir + "/probe";
  int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd < 0) return true;
  close(fd);
  unlink(probe.c_str());
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0) return false;
  int flags = 0;
  if (ioctl(d, FS_IOC_GETFLAGS, &flags) == 0) {
    flags |= FS_IMMUTABLE_FL;
    immutable = ioctl(d, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(d);
  return immutable;
}

void ClearImmutable(const std::string& dir) {
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0) return;
  int flags = 0;
  if (ioctl(d, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(d, FS_IOC_SETFLAGS, &flags);
  }
  close(d);
}

TEST_F(Hostile, OutputFolderNotWritable) {
  const std::string dir = NewFolder();
  WriteAll(dir + "/M.mod", "MODULE M;\nEND M.\n");
  bool immutable = false;
  if (!MakeUnwritable(dir, immutable)) {
    chmod(dir.c_str(), 0755);
    GTEST_SKIP() << "no folder can be made unwritable here";
  }
  harness::Run r = Compile({dir + "/M"}, {}, "");
  const auto after = Entries(dir);
  if (immutable) ClearImmutable(dir);
  chmod(dir.c_str(), 0755);
  ExpectDefined(r, {});
  ExpectFileFailure(r, dir + "/M.log");
  EXPECT_EQ(after, (std::set<std::string>{"M.mod"}));
}

// ---------------------------------------------------------------------------
// Runs that hung before: a parameter list with a symbol that can start no
// parameter was parsed again at that symbol forever (and wrote code each
// time, without bound).

TEST_F(Hostile, ParameterListWithBracketOrBecomesEnds) {
  harness::Run r = CompileModule("MODULE M;\nBEGIN Write(1 [ 2)\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : ) or , ?\r\n");

  r = CompileModule("MODULE M;\nBEGIN WriteLn(1 := 2)\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    2 : ) or , ?\r\n");

  r = CompileModule(
      "MODULE M;\nPROCEDURE P(a, b: INTEGER);\nEND P;\nBEGIN\nP(1 [ 2)\n;P(1 := 2)\nEND M.\n");
  ExpectDefined(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log.value_or(""), "  Line    5 : ) or , ?\r\n  Line    6 : ) or , ?\r\n");
}

// ---------------------------------------------------------------------------
// The source and the INSERT file are only read.

struct Stamp {
  std::string bytes;
  timespec mtime;
};

Stamp Old(const std::string& path, const std::string& bytes) {
  WriteAll(path, bytes);
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  struct stat st;
  stat(path.c_str(), &st);
  return Stamp{bytes, st.st_mtim};
}

void ExpectUnchanged(const std::string& path, const Stamp& before) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is gone";
  EXPECT_EQ(ReadAll(path), before.bytes) << path;
  EXPECT_EQ(st.st_mtim.tv_sec, before.mtime.tv_sec) << path;
  EXPECT_EQ(st.st_mtim.tv_nsec, before.mtime.tv_nsec) << path;
}

TEST_F(Hostile, SourceAndInsertFileAreNeverWritten) {
  const std::string dir = NewFolder();
  const std::string inc = "INSERT " + dir + "/I.def;\n";
  const std::vector<std::string> modules = {
      "MODULE M;\n" + inc + "BEGIN x := 1\nEND M.\n",       // compiles
      "MODULE M;\n" + inc + "BEGIN y := 1\nEND N.\n",       // errors
      "MODULE M;\n" + inc + "BEGIN x := 1\n",                // ends early
      "MODULE M;\n" + inc + "BEGIN x := (* open\n",          // ends in a comment
      "MODULE M;\nINSERT " + dir + "/M.mod;\n" + inc + "BEGIN\nEND M.\n",  // inserts itself
  };
  for (const auto& text : modules) {
    SCOPED_TRACE(text);
    const Stamp mod = Old(dir + "/M.mod", text);
    const Stamp def = Old(dir + "/I.def", "VAR x: INTEGER;\n(* an INSERT file *)\n");
    harness::Run r = Compile({dir + "/M"}, {}, "");
    ExpectDefined(r, {});
    EXPECT_NE(r.console.find("INSERT: "), std::string::npos) << r.console;
    ExpectUnchanged(dir + "/M.mod", mod);
    ExpectUnchanged(dir + "/I.def", def);
  }
}

// ---------------------------------------------------------------------------
// Replay of the fuzz corpus and of every fault the fuzzer found: each file
// is one run (options, INSERT file and module as fuzz/input_format.h says).

std::string SourceRoot() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

// Runs one decoded fuzz case in a fresh folder, under a time limit (a hang
// gives status 124). The output is not handed to the simulator: a fuzz case
// is about the run's outcome, not about the program it makes.
harness::Run RunFuzzCase(const fuzzfmt::Case& c) {
  harness::Run r;
  r.dir = NewFolder();
  for (const auto& [name, bytes] : c.files) WriteAll(r.dir + "/" + name, bytes);
  std::string cmd = "cd " + harness::Quote(r.dir) + " && timeout 60 " + harness::Quote(RUKC_PATH);
  for (const auto& a : c.args) cmd += " " + harness::Quote(a);
  r.status = harness::Shell(cmd, r.console, &r.errors);
  r.log = harness::ReadFile(r.dir + "/M.log");
  r.asm_ = harness::ReadFile(r.dir + "/M.asm");
  return r;
}

void Replay(const std::string& folder) {
  const std::string dir = SourceRoot() + "/fuzz/" + folder;
  const auto names = Entries(dir);
  ASSERT_FALSE(names.empty()) << dir << " holds no file";
  for (const auto& n : names) {
    SCOPED_TRACE(folder + "/" + n);
    const std::string bytes = ReadAll(dir + "/" + n);
    const fuzzfmt::Case c =
        fuzzfmt::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    harness::Run r = RunFuzzCase(c);
    std::set<std::string> given;
    for (const auto& [name, content] : c.files) {
      given.insert(name);
      EXPECT_EQ(ReadAll(r.dir + "/" + name), content) << name << " was changed";
    }
    ExpectDefined(r, given);
  }
}

TEST_F(Hostile, FuzzCorpusReplays) { Replay("corpus"); }

TEST_F(Hostile, FuzzReproducersReplay) { Replay("reproducers"); }

// ---------------------------------------------------------------------------
// In-process: the fuzz target runs many compiles in one process, each after
// the units' InitUnit. A later compile must not see anything of an earlier
// one (a cache of types outlived the types it named, and the next compile
// read freed memory through it). Here two compiles of the same module in one
// process must write the same program.

std::string CompileInProcess(const std::string& dir, const std::string& source) {
  WriteAll(dir + "/M.mod", source);
  char* cwd = getcwd(nullptr, 0);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  RIDO::StartUnits();
  RUKP::VerStr = "0.1";
  RUKP::Compile("M");
  std::fflush(stdout);
  EXPECT_EQ(chdir(cwd), 0);
  std::free(cwd);
  return ReadAll(dir + "/M.asm");
}

TEST_F(Hostile, SecondCompileInOneProcessSeesNothingOfTheFirst) {
  // The first module makes field types reached through registers; the
  // second declares its types in another order, so that memory of the
  // first one's types is used again for different types.
  const std::string first =
      "MODULE M;\nTYPE R = RECORD a: INTEGER; b: ARRAY 2 OF RECORD c, d: INTEGER END END;\n"
      "VAR r: ARRAY 3 OF R; p, q: INTEGER;\n"
      "BEGIN r[q].b[p].c := 1; p := r[p].b[q].d; r[1].b[p].d := r[q].a\nEND M.\n";
  const std::string second =
      "MODULE M;\nTYPE A = ARRAY 4 OF BOOLEAN; S = RECORD f: BOOLEAN; g: A; h: INTEGER END;\n"
      "VAR s: ARRAY 5 OF S; i: INTEGER; t: BOOLEAN;\n"
      "BEGIN s[i].g[i] := t; t := s[i].f; i := s[i].h; s[i].h := i; s[2].g[i] := s[i].g[1]\nEND M.\n";
  harness::Run alone = CompileModule(second);
  ASSERT_EQ(alone.status, 0) << alone.console;
  ASSERT_TRUE(alone.asm_.has_value());
  const std::string dir = NewFolder();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    CompileInProcess(dir, first);
    EXPECT_EQ(CompileInProcess(dir, second), *alone.asm_);
  }
}

}  // namespace
