// The c167asm program as a user runs it: outputs, options, messages and
// exit statuses; and every program that rukc writes for the examples.
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>

#include "asm/hex.h"
#include "asm_fixture.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;

// A code and data mix small enough to check by hand: two instructions of two bytes each, then two
// data bytes, all contiguous from 0200h.
const char* const kProgram = "\torg\t0200h\n\tmov\tR1, #5\n\tret\n\tDB\t1, 2\n";
// One record of six bytes at 0200h: E0 51 is the mov, CB 00 the ret, 01 02 the DB line. The count,
// address, type and data bytes sum to 207h, so the checksum is 100h - 07h = F9h. The second record
// ends the file.
const char* const kHex = ":06020000E051CB000102F9\r\n:00000001FF\r\n";

TEST_F(AsmCli, WritesTheHexFileBesideTheSource) {
  Write("M.asm", kProgram);
  Outcome o = Asm("M.asm");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Slurp(dir_ / "M.hex"), kHex);
  EXPECT_EQ(Files(), "M.asm M.hex ");
}

TEST_F(AsmCli, ListingBinaryAndOutputName) {
  // The two org lines leave 0202h to 0205h unused, which makes the gap visible in the binary
  // image.
  Write("M.asm", "\torg\t0200h\n\tnop\n\torg\t0206h\n\tret\n");
  fs::create_directories(dir_ / "out");
  Outcome o = Asm("-l --bin -o out/X.hex M.asm");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(), "M.asm out out/X.bin out/X.hex out/X.lst ");
  // The image starts at the lowest used address, not at 0, and the four unused bytes are filled
  // with FFh. The explicit length 8 is needed because the literal holds zero bytes, at the first
  // of which a plain conversion would stop.
  EXPECT_EQ(Slurp(dir_ / "out/X.bin"), std::string("\xCC\x00\xFF\xFF\xFF\xFF\xCB\x00", 8));
  std::string lst = Slurp(dir_ / "out/X.lst");
  EXPECT_EQ(lst.rfind("c167asm listing of M.asm\n", 0), 0u) << lst;
  EXPECT_NE(lst.find("000206  CB 00                       4  \tret\n"), std::string::npos) << lst;
  // Without -o the listing goes beside the source, under the source's own name.
  EXPECT_EQ(Asm("--list M.asm").status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "M.lst"));
}

// rukc writes "include Startup.asm" only when the board's start-up file is
// there: an image made without it would start the board differently.
TEST_F(AsmCli, AMissingIncludeFileMakesNoImage) {
  Write("M.asm", "\tinclude\treg166.inc\n\torg\t0200h\n\tinclude\tStartup.asm\n\tnop\n");
  Outcome o = Asm("M.asm");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("M.asm:3: include file "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Startup.asm not found"), std::string::npos) << o.err;
  EXPECT_EQ(Files(), "M.asm ");
  Write("Startup.asm", "\tdiswdt\n");
  o = Asm("M.asm");
  EXPECT_EQ(o.status, 0) << o.err;
  // diswdt, then nop
  EXPECT_EQ(Slurp(dir_ / "M.hex"), ":06020000A55AA5A5CC00E3\r\n:00000001FF\r\n");
}

TEST_F(AsmCli, SourceErrorsLeaveNoOutput) {
  Write("M.asm", kProgram);
  ASSERT_EQ(Asm("-l M.asm").status, 0);  // an earlier, good run
  Write("M.asm", "\torg\t0200h\n\tmov\tR1, R99\n\tnop\n\tjmp\tNowhere\n");
  Outcome o = Asm("-l M.asm");
  EXPECT_EQ(o.status, 2);
  // The whole text is compared, so a further message would fail too. The second error shows that
  // reading goes on past a bad line.
  EXPECT_EQ(o.err,
            "M.asm:2: unknown operand R99 in \"mov\tR1, R99\"\n"
            "M.asm:4: undefined symbol NOWHERE\n");
  // M.hex and M.lst of the good run must be gone, so that an old image cannot pass for the result
  // of the failed one.
  EXPECT_EQ(Files(), "M.asm ");
}

TEST_F(AsmCli, BadCommandLinesAndUnreadableFiles) {
  Write("M.asm", kProgram);
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"", "c167asm: no file given\n"},
      {"--frob M.asm", "c167asm: unknown option --frob\n"},
      {"M.asm N.asm", "c167asm: only one file can be assembled\n"},
      {"M.asm -o", "c167asm: -o needs a file name\n"},
      {"-o M.asm M.asm", "c167asm: an output would overwrite the source\n"},
      {"Missing.asm", "c167asm: cannot open Missing.asm\n"},
      {"-o nodir/X.hex M.asm", "c167asm: cannot write nodir/X.hex: the folder nodir does not exist\n"},
  };
  for (const auto& c : cases) {
    Outcome o = Asm(c.args);
    // Status 1 stands for a bad command line or an unusable file, as against 2 for errors in the
    // source.
    EXPECT_EQ(o.status, 1) << c.args;
    // Only the first line is compared, so more text may follow it. Without a line end, npos + 1
    // wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), c.message) << c.args;
  }
  EXPECT_EQ(Files(), "M.asm ");
}

TEST_F(AsmCli, HelpAndVersion) {
  Outcome h = Asm("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: c167asm [options] Module.asm\n", 0), 0u) << h.out;
  EXPECT_NE(h.out.find("--bin"), std::string::npos);
  EXPECT_EQ(Asm("-h").out, h.out);
  Outcome v = Asm("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("c167asm", 0), 0u) << v.out;
}

// Every example module, compiled by rukc, assembles without a message, and
// every instruction's bytes are in the image, which reads back from HEX.
TEST_F(AsmCli, EveryExampleThatRukcCompilesAssembles) {
  int seen = 0;
  for (const auto& e : fs::directory_iterator(fs::path(C167SIM_SOURCE_DIR) / "examples")) {
    if (e.path().extension() != ".mod") continue;
    ++seen;
    std::string name = e.path().stem().string();
    fs::copy_file(e.path(), dir_ / e.path().filename());
    Outcome c = Run(RUKC_PATH, name);
    ASSERT_EQ(c.status, 0) << name << ": " << c.err;
    Program p = ReadProgramFile((dir_ / (name + ".asm")).string());
    for (const auto& err : p.errors) ADD_FAILURE() << err;
    ASSERT_FALSE(p.code.empty()) << name;
    // The reader advances by in.size but stores the bytes that Encode returned; an encoding
    // shorter than its size would leave a hole, found here.
    for (const Instr& in : p.code)
      for (int i = 0; i < in.size; ++i)
        EXPECT_TRUE(p.data.count(in.addr + uint32_t(i))) << name << ": " << in.text;
    Outcome a = Asm(name + ".asm");
    EXPECT_EQ(a.status, 0) << name << ": " << a.err;
    std::map<uint32_t, uint8_t> back;
    std::string err;
    EXPECT_TRUE(ReadHex(Slurp(dir_ / (name + ".hex")), back, err)) << name << ": " << err;
    // Equal maps mean the same addresses and the same bytes, so a stray extra byte fails as well
    // as a lost one.
    EXPECT_EQ(back, p.data) << name;
  }
  // Keeps the test from passing without having checked a module, should the folder hold none.
  EXPECT_GE(seen, 1);
}

}  // namespace
}  // namespace c167sim::test
