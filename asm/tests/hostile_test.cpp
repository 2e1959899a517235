// c167asm under hostile input: outputs that are not regular files, the
// source named twice, deep expressions, includes that loop, directories,
// and layouts whose jumps grow one after another.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <string>

#include "asm_fixture.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;

// Jump i targets jump i + 128: exactly the 127 words a short jump reaches
// while every jump is short. The last 128 target E, two bytes behind the
// last jump; jump n - 128 is one word short of it, so it grows, which moves
// the target of every jump in front of it one word out of reach, and so on
// down to the first: jumps 0 .. n-128 take the long form (4 bytes), the
// last 127 stay short.
TEST(Layout, AChainOfGrowingJumpsSettlesQuickly) {
  const int n = 6400;
  std::string text = "\torg 0\n";
  for (int i = 0; i < n; ++i)
    text += "J" + std::to_string(i) + ":\tjmp " + (i + 128 < n ? "J" + std::to_string(i + 128) : "E") + "\n";
  text += "\tDS 2\nE:\tnop\n";
  auto t0 = std::chrono::steady_clock::now();
  Program p = ReadProgram(text, "chain.asm");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  ASSERT_EQ(p.code.size(), size_t(n) + 1);
  for (int i = 0; i < n; ++i) ASSERT_EQ(p.code[size_t(i)].size, i <= n - 128 ? 4 : 2) << i;
  // jmpa cc_UC, J128: J128 is at 128 * 4.
  EXPECT_EQ(p.data.at(0), 0xEA);
  EXPECT_EQ(p.data.at(1), 0x00);
  EXPECT_EQ(p.data.at(2), 0x00);
  EXPECT_EQ(p.data.at(3), 0x02);
  EXPECT_EQ(p.labels.at("E"), uint32_t((n - 127) * 4 + 127 * 2 + 2));
  // Re-reading the text for each grown jump took about a minute here.
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
}  // namespace c167sim::test

namespace c167sim::test {
namespace {

const char* const kGood = "\torg\t0200h\n\tmov\tR1, #5\n\tret\n";
const char* const kBad = "\torg\t0200h\n\tmove\tR1, #5\n";

std::string Kind(const fs::path& p) {
  std::error_code ec;
  fs::file_status s = fs::symlink_status(p, ec);
  if (ec || s.type() == fs::file_type::not_found) return "none";
  if (fs::is_symlink(s)) return "link";
  if (fs::is_directory(s)) return "dir";
  if (fs::is_regular_file(s)) return "file";
  if (fs::is_fifo(s)) return "fifo";
  if (fs::is_character_file(s)) return "chardev";
  return "other";
}

// An output that is not a regular file is refused before anything is
// written or removed, whether the source has errors or not.
TEST_F(AsmCli, OutputsThatAreNotRegularFilesAreRefused) {
  Write("M.asm", kGood);
  Write("E.asm", kBad);
  Write("target.txt", "keep");
  fs::create_symlink("target.txt", dir_ / "link.hex");
  fs::create_directory(dir_ / "d.hex");
  ASSERT_EQ(mkfifo((dir_ / "p.hex").c_str(), 0600), 0);
  std::vector<std::string> outs = {"link.hex", "d.hex", "p.hex"};
  // A device node only as root, and only one made here.
  if (geteuid() == 0 && mknod((dir_ / "null.hex").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    outs.push_back("null.hex");
  for (const std::string& out : outs) {
    std::string kind = Kind(dir_ / out);
    for (const char* src : {"M.asm", "E.asm"}) {
      Outcome o = Asm("-o " + out + " " + src);
      EXPECT_EQ(o.status, 1) << out << " " << src;
      EXPECT_EQ(o.err, "c167asm: " + out + " is not a regular file: not written\n") << src;
      EXPECT_EQ(Kind(dir_ / out), kind) << out << " " << src;
    }
  }
  EXPECT_EQ(Slurp(dir_ / "target.txt"), "keep");
  // The listing and the image are checked as well, before the HEX file
  // is written.
  fs::create_directory(dir_ / "e.lst");
  Outcome o = Asm("-l -o e.hex M.asm");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "c167asm: e.lst is not a regular file: not written\n");
  EXPECT_EQ(Kind(dir_ / "e.lst"), "dir");
  EXPECT_EQ(Kind(dir_ / "e.hex"), "none");
  EXPECT_EQ(Files().find(".tmp"), std::string::npos);
}

// The source under another name is still the source.
TEST_F(AsmCli, TheSourceUnderAnotherNameIsNotOverwritten) {
  struct Case {
    const char* args;
    const char* kept;  // the file that must keep its bytes
  };
  const Case cases[] = {
      {"-o ./M.asm M.asm", "M.asm"},
      {"-o sub/../M.asm M.asm", "M.asm"},
      {"-o Hard.hex M.asm", "M.asm"},         // a hard link to the source
      {"--bin -o X.hex ./X.bin", "X.bin"},
      {"-l -o Y.hex Y.lst", "Y.lst"},
  };
  for (const Case& c : cases) {
    for (const char* text : {kGood, kBad}) {
      fs::remove_all(dir_);
      fs::create_directories(dir_ / "sub");
      Write("M.asm", text);
      Write("X.bin", text);
      Write("Y.lst", text);
      fs::create_hard_link(dir_ / "M.asm", dir_ / "Hard.hex");
      Outcome o = Asm(c.args);
      EXPECT_EQ(o.status, 1) << c.args;
      EXPECT_NE(o.err.find("c167asm: an output would overwrite the source\n"), std::string::npos)
          << c.args << ": " << o.err;
      EXPECT_EQ(Slurp(dir_ / c.kept), text) << c.args;
      EXPECT_EQ(Files(), "Hard.hex M.asm X.bin Y.lst sub ") << c.args;
    }
  }
}

// Folders and other files that are not regular: as the source, a clear
// message and status 1 (the input cannot be read); as an included file, an
// error of the source (status 2). No output is written.
TEST_F(AsmCli, FoldersAndDevicesAreNotReadAsFiles) {
  fs::create_directory(dir_ / "d.asm");
  Outcome o = Asm("d.asm");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "c167asm: d.asm: a directory, not a file\n");
  EXPECT_EQ(Files(), "d.asm ");

  fs::create_directory(dir_ / "inc");
  Write("I.asm", "\tinclude\tinc\n" + std::string(kGood));
  o = Asm("I.asm");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "I.asm:1: include file inc: a directory, not a file\n");
  Write("Z.asm", "\tinclude\t/dev/zero\n" + std::string(kGood));
  o = Asm("Z.asm");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Z.asm:1: include file /dev/zero: not a regular file\n");
  EXPECT_EQ(Files(), "I.asm Z.asm d.asm inc ");
}

// A file that includes itself, directly or through another, six times on
// a line each: read about k^8 times before (40 s, 2 GB); now an error at
// the first line that includes a file already being read.
TEST_F(AsmCli, AnIncludeOfAFileBeingReadIsAnError) {
  std::string self;
  for (int i = 0; i < 6; ++i) self += "\tinclude\tS.asm\n";
  Write("S.asm", self);
  Outcome o = Asm("S.asm");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "S.asm:1: include file S.asm is already being read");
  Write("A.asm", "\tnop\n\tinclude\tsub/B.asm\n");
  Write("sub/B.asm", "\tinclude\t../A.asm\n");
  o = Asm("A.asm");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "sub/B.asm:1: include file sub/../A.asm is already being read\n");
  // Included twice one after the other is not a loop.
  Write("T.asm", "\torg\t0200h\n\tinclude\tone.asm\n\tinclude\tone.asm\n");
  Write("one.asm", "\tnop\n");
  o = Asm("T.asm");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Slurp(dir_ / "T.hex"), ":04020000CC00CC0062\r\n:00000001FF\r\n");
}

// SEG, SOF, PAG and POF nest without parentheses; a chain of them counts
// against the depth limit like parentheses do (it overflowed the stack).
TEST_F(AsmCli, AChainOfAddressOperatorsIsNestedTooDeeply) {
  for (const char* op : {"SEG ", "SOF ", "PAG ", "POF "}) {
    std::string chain;
    for (int i = 0; i < 50000; ++i) chain += op;
    Write("C.asm", "\tmov\tR1, #" + chain + "1\n");
    Outcome o = Asm("C.asm");
    EXPECT_EQ(o.status, 2) << op;
    EXPECT_EQ(o.err.rfind("C.asm:1: expression nested too deeply in ", 0), 0u) << op;
  }
  // A few are fine: POF SOF SEG 0A0000h = 0Ah, the short form E0 A1.
  Write("F.asm", "\torg\t0200h\n\tmov\tR1, #POF SOF SEG 0A0000h\n");
  Outcome o = Asm("F.asm");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Slurp(dir_ / "F.hex"), ":02020000E0A17B\r\n:00000001FF\r\n");
}

}  // namespace
}  // namespace c167sim::test

namespace c167sim::test {
namespace {

// Every input of the assembler's fuzz corpus, reproducers included, through
// c167asm as a user runs it (in the sanitizer build with its checks): a
// status of its own, no sanitizer report, nothing written but the outputs,
// and those only with status 0. Each runs as fuzz.asm, the name the fuzz
// target gives its text, under a time limit.
TEST_F(AsmCli, TheFuzzCorpusAssemblesDefined) {
  for (const fs::path& f : Corpus("corpus_asm")) {
    SCOPED_TRACE(f.filename().string());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(f, dir_ / "fuzz.asm");
    Outcome o = Run("timeout", std::string("60 '") + C167ASM_PATH + "' -l --bin fuzz.asm");
    EXPECT_TRUE(o.status == 0 || o.status == 1 || o.status == 2) << o.status << "\n" << o.err.substr(0, 2000);
    EXPECT_TRUE(Clean(o)) << o.err.substr(0, 4000);
    std::string files = Files();
    if (o.status == 0) EXPECT_EQ(files.rfind("fuzz.asm fuzz.bin fuzz.hex fuzz.lst ", 0), 0u) << files;
    else EXPECT_EQ(files, "fuzz.asm ");
  }
}

}  // namespace
}  // namespace c167sim::test
