// c167sim under hostile input: HEX images beyond the address space, line
// speeds faster than the clock, folders, option numbers out of range, a
// log that cannot be written, and traps without end.
#include <string>

#include "asm/hex.h"
#include "asm/tests/asm_fixture.h"
#include "chip/sfr.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;

class SimCli : public AsmCli {
 protected:
  Outcome Sim(const std::string& args, const std::string& in = "/dev/null") {
    return Run(C167SIM_PATH, args, in);
  }
};

// Echoes serial input: reads a byte (waiting for it) and sends it back.
const char* const kEcho =
    "\torg\t0\n\tjmpa\tcc_UC, main\n\torg\t0200h\nmain:\n"
    "\tmov\tS0CON, #8011h\n"
    "wait:\tjnb\tS0RIR, wait\n\tbclr\tS0RIR\n\tmov\tR1, S0RBUF\n"
    "\tmov\tS0TBUF, R1\n\tjmpr\tcc_UC, wait\n";

// Every data byte of a HEX image lies below 16 MB: an extended address of
// 100h (16 MB) or FFFFh, or a record that runs over the top, is an error
// of the image; a record that ends at the top is fine.
TEST_F(SimCli, HexRecordsBeyondTheAddressSpaceAreErrors) {
  const char* const bad[] = {
      ":020000040100F9\n:02000200CC0030\n:00000001FF\n",
      ":02000004FFFFFC\n:02000200CC0030\n:00000001FF\n",
      ":0200000400FFFB\n:04FFFE00CC00CC0067\n:00000001FF\n",
  };
  for (const char* image : bad) {
    Write("B.hex", image);
    Outcome o = Sim("B.hex");
    EXPECT_EQ(o.status, 2) << image;
    EXPECT_EQ(o.err, "B.hex: line 2: address beyond the 16 MB address space\n") << image;
  }
  // Two bytes at FFFFFEh: accepted (the run starts at the lowest byte).
  Write("T.hex", ":0200000400FFFB\n:02FFFE00CC0035\n:00000001FF\n");
  Outcome o = Sim("--check T.hex");
  EXPECT_EQ(o.status, 0) << o.err;
}

// A byte on the line takes ten bit times; with --baud above ten times
// --clock it would take no state at all, and the input loop would never
// reach --max.
TEST_F(SimCli, ALineFasterThanTheClockIsRefused) {
  Write("E.asm", kEcho);
  Write("in.txt", std::string(100000, 'y'));
  Outcome o = Sim("--clock 1 --baud 1000000000 --max 10 E.asm", "in.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "c167sim: --baud 1000000000 is more than ten times --clock 1: a byte would take no time");
  // Ten times is one state a byte: the run goes on and --max ends it.
  o = Sim("--clock 1 --baud 10 --max 10 E.asm", "in.txt");
  EXPECT_EQ(o.status, 3) << o.err;
}

TEST_F(SimCli, FoldersAreNotReadAsFiles) {
  fs::create_directory(dir_ / "d");
  fs::create_directory(dir_ / "d.hex");
  Write("E.asm", kEcho);
  struct Case {
    const char* args;
    const char* err;
  } const cases[] = {
      {"d", "d: a directory, not a file\n"},
      {"d.hex", "d.hex: a directory, not a file\n"},
      {"--input d E.asm", "c167sim: d: a directory, not a file\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Sim(c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.err, c.err) << c.args;
  }
  Write("I.asm", "\tinclude\td\n\tnop\n");
  Outcome o = Sim("I.asm");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "I.asm:1: include file d: a directory, not a file\n");
}

// Option numbers are read whole and checked against their range.
TEST_F(SimCli, OptionNumbersOutOfRange) {
  Write("N.asm", "\tnop\n");
  struct Case {
    const char* args;
    const char* err;  // the first line of standard error
  } const cases[] = {
      {"--max 99999999999999999999", "c167sim: --max must be 1 to 9223372036854775807, not 99999999999999999999"},
      {"--max 0", "c167sim: --max must be 1 to 9223372036854775807, not 0"},
      {"--max 1e5", "c167sim: --max needs a number, not \"1e5\""},
      {"--irq -4294967264:1", "c167sim: --irq: the vector must be 16 to 71, not -4294967264"},
      {"--irq 4294967328:1", "c167sim: --irq: the vector must be 16 to 71, not 4294967328"},
      {"--irq 32:0", "c167sim: --irq: the period must be 1 to 9223372036854775807, not 0"},
      {"--irq 32:10:0", "c167sim: --irq: the count must be 1 to 9223372036854775807, not 0"},
      {"--irq 32", "c167sim: --irq needs N:PERIOD[:COUNT], N in 16..71"},
      {"--clock 1000000001", "c167sim: --clock must be 1 to 1000000000, not 1000000001"},
      {"--baud 99999999999999999999999", "c167sim: --baud must be 1 to 1000000000, not 99999999999999999999999"},
  };
  for (const Case& c : cases) {
    Outcome o = Sim(std::string(c.args) + " N.asm");
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.err) << c.args;
  }
  // In range, in the assembler's number forms too.
  for (const char* ok : {"--max 0FFFFh", "--max '$10'", "--irq 32:1:1", "--irq 71:5"}) {
    Outcome o = Sim(std::string(ok) + " N.asm");
    EXPECT_EQ(o.status, 0) << ok << ": " << o.err;
  }
}

TEST_F(SimCli, APortsLogThatCannotBeWrittenFailsTheRun) {
  Write("P.asm", "\tmov\tDP2, #0FFFFh\n\tmov\tP2, #5\n");
  Outcome o = Sim("--ports /dev/full P.asm");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "c167sim: cannot write /dev/full\n");
}

// A stack-overflow trap routine that returns at once traps again on its
// reti (SP is still below STKOV). With --max 1000: jmpa, mov and push,
// then 997 retis; the push and every reti trap: 998 traps, ten told.
TEST_F(SimCli, RepeatedTrapNotesAreSummarised) {
  std::string text = "\torg\t0\n\tjmpa\tcc_UC, main\n\torg\t010h\n\treti\n\torg\t0200h\nmain:\n"
                     "\tmov\tSTKOV, #0FC00h\n\tpush\tR1\nstop:\tjmpr\tcc_UC, stop\n";
  Write("T.asm", text);
  Outcome o = Sim("--max 1000 T.asm");
  EXPECT_EQ(o.status, 3);
  std::vector<std::string> lines;
  for (size_t a = 0, b; (b = o.err.find('\n', a)) != std::string::npos; a = b + 1)
    lines.push_back(o.err.substr(a, b - a));
  ASSERT_EQ(lines.size(), 12u) << o.err;
  EXPECT_EQ(lines[0], "c167sim: T.asm:8: stack overflow (SP below STKOV) (push\tR1), "
                      "entering the trap routine at vector 10h");
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(lines[size_t(i)], "c167sim: T.asm:4: stack overflow (SP below STKOV) (reti), "
                                "entering the trap routine at vector 10h");
  EXPECT_EQ(lines[10], "c167sim: ... and 988 more trap entries");
  EXPECT_EQ(lines[11], "c167sim: stopped after 1000 instructions (--max), at T.asm:4 (reti)");
}

}  // namespace
}  // namespace c167sim::test

namespace c167sim::test {
namespace {

bool Defined(int status) { return status == 0 || status == 2 || status == 3 || status == 4; }

// Every HEX text of the reader's fuzz corpus through c167sim: read alone,
// then run; every image of the simulator's corpus written as HEX and run
// with the options its first byte stands for in the fuzz target. A status
// c167sim defines, no sanitizer report (in the sanitizer build), and a
// time limit.
TEST_F(SimCli, TheFuzzCorporaRunDefined) {
  Write("in.txt", "12 -3\r\nAb");
  for (const fs::path& f : Corpus("corpus_hex")) {
    SCOPED_TRACE(f.filename().string());
    fs::copy_file(f, dir_ / "f.hex", fs::copy_options::overwrite_existing);
    for (const char* args : {"--check f.hex", "--max 3000 --input in.txt f.hex"}) {
      Outcome o = Run("timeout", std::string("60 '") + C167SIM_PATH + "' " + args);
      EXPECT_TRUE(Defined(o.status)) << args << ": " << o.status << "\n" << o.err.substr(0, 2000);
      EXPECT_TRUE(Clean(o)) << o.err.substr(0, 4000);
    }
  }
  for (const fs::path& f : Corpus("corpus_sim")) {
    SCOPED_TRACE(f.filename().string());
    std::string bytes = Slurp(f);
    if (bytes.empty()) continue;
    std::map<uint32_t, uint8_t> image;
    for (size_t i = 1; i < bytes.size() && i <= 65536; ++i) image[uint32_t(i - 1)] = uint8_t(bytes[i]);
    Write("f.hex", WriteHex(image));
    const int mode = uint8_t(bytes[0]);
    std::string args = "--max 3000 --input in.txt";
    // A clock of 100 Hz with 9,600 baud: the target's line takes a state a
    // byte, the least it may; c167sim asks for a line it can time.
    if ((mode & 5) == 5) args += " --baud 1000 --clock 100";
    else if (mode & 1) args += " --baud 9600";
    else if (mode & 4) args += " --clock 100";
    const int vector = 16 + (mode >> 3) % 56;
    if ((mode & 2) && IcAddress(vector) != 0) args += " --irq " + std::to_string(vector) + ":7";
    Outcome o = Run("timeout", std::string("60 '") + C167SIM_PATH + "' " + args + " f.hex");
    EXPECT_TRUE(o.status == 0 || o.status == 3 || o.status == 4) << args << ": " << o.status << "\n"
                                                                  << o.err.substr(0, 2000);
    EXPECT_TRUE(Clean(o)) << o.err.substr(0, 4000);
  }
}

}  // namespace
}  // namespace c167sim::test
