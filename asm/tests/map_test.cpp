// c167asm --map: the pieces of the image and what the RAM holds, for a
// program laid out by hand and for every example that rukc compiles.
#include <sys/wait.h>

#include <cstdlib>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm/hex.h"
#include "asm_fixture.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;

class AsmMap : public TempDir {
 protected:
  // Runs `program args` in the test's folder; returns the exit status.
  int Run(const std::string& program, const std::string& args) {
    std::string cmd = "cd '" + dir_.string() + "' && '" + program + "' " + args +
                      " </dev/null >/dev/null 2>'" + (dir_ / "stderr.txt").string() + "'";
    int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

// Laid out as rukc lays out a program. Bytes: the start-up 4 moves of 4
// and the FSP move 4, jmpr 2: 22 at 0200h; P movb 4, mov 4, ret 2: 10 at
// 0216h; Q add 4, callr 2, sub 4, ret 2: 12 at 0220h; the body mov 4, add
// 4, callr 2, sub 4, jmpr 2: 16 at 022Ch; the strings 4 + 2 at 023Ch; the
// runtime routine 2 at 0242h; the vectors jmpa 4 at 0 and reti 2 at 80h.
// RAM: words at 0E000h and 0E006h, a byte at 0E004h, the bytes between as
// data; the software stack from 0E008h to 0E7FEh; banks: the body switches
// before calling Q, Q before calling P: 3 banks from 0F600h; the system
// stack 0FC00h..0FE00h.
const char* const kLaidOut =
    "\torg\t0200h\n"
    "RESET:\n"
    "\tmov\tSTKUN, #0FE00h\n"
    "\tmov\tSTKOV, #0FC00h\n"
    "\tmov\tSP, #0FE00h\n"
    "\tmov\tCP, #0F600h\n"
    "\tmov\tR0, #0E7FEh\t; FSP = top of softstack\n"
    "\tjmp\tmainstart\n"
    "; End Of Init\n"
    "P:\n"
    "\tmovb\tRL1, 0E004h\n"
    "\tmov\t0E006h, R1\n"
    "\tret\t\t\t; P\n"
    "Q:\n"
    "\tadd\tCP, #32\n"
    "\tcall\tP\n"
    "\tsub\tCP, #32\n"
    "\tret\t\t\t; Q\n"
    "mainstart:\n"
    "\tmov\tR1, 0E000h\n"
    "\tadd\tCP, #32\n"
    "\tcall\tQ\n"
    "\tsub\tCP, #32\n"
    "L:\tjmp\tL\n"
    "String0:\n"
    "\tDB\t\"ab\", 0, 0\n"
    "String1:\n"
    "\tDB\t\"c\", 0\n"
    "writestr:\n"
    "\tret\t\t\t; writestr\n"
    "; Vektoren:\n"
    "\torg\t0000h\n"
    "\tjmp\tRESET\n"
    "\torg\t0080h\n"
    "\treti\n";

TEST_F(AsmMap, TellsEachPieceAndTheRam) {
  Write("M.asm", kLaidOut);
  ASSERT_EQ(Run(C167ASM_PATH, "--map M.map M.asm"), 0) << Slurp(dir_ / "stderr.txt");
  EXPECT_EQ(Slurp(dir_ / "M.map"),
            "; c167asm map of M.asm\n"
            "; image ADDRESS SIZE KIND NAME: the bytes of the image\n"
            "image 000000h 6 vectors -\n"
            "image 000200h 22 startup RESET\n"
            "image 000216h 10 procedure P\n"
            "image 000220h 12 procedure Q\n"
            "image 00022Ch 16 main mainstart\n"
            "image 00023Ch 6 strings -\n"
            "image 000242h 2 runtime writestr\n"
            "image total 74\n"
            "; ram ADDRESS SIZE KIND DETAILS\n"
            "ram 00E000h 2 variable -\n"
            "ram 00E002h 2 data -\n"
            "ram 00E004h 1 variable -\n"
            "ram 00E005h 1 data -\n"
            "ram 00E006h 2 variable -\n"
            "ram 00E008h 2038 softstack top=00E7FEh\n"
            "ram 00F600h 96 banks cp=00F600h main=3 interrupts=0\n"
            "ram 00FC00h 512 sysstack stkov=00FC00h stkun=00FE00h sp=00FE00h\n");
  EXPECT_TRUE(fs::exists(dir_ / "M.hex"));
}

TEST_F(AsmMap, BanksOfInterruptsAndOfRecursion) {
  // An interrupt procedure switches banks itself: one bank more. A
  // procedure that calls itself leaves the number of banks unknown.
  struct Case { const char* what; std::string text; const char* banks; } cases[] = {
      {"interrupt", "\torg\t0200h\n\tmov\tCP, #0F600h\nI:\n\tadd\tCP, #32\n\tsub\tCP, #32\n\treti\t; I\n"
                    "mainstart:\nL:\tjmp\tL\n",
       "ram 00F600h 64 banks cp=00F600h main=1 interrupts=1\n"},
      {"recursion", "\torg\t0200h\n\tmov\tCP, #0F600h\nR:\n\tadd\tCP, #32\n\tcall\tR\n\tsub\tCP, #32\n"
                    "\tret\t; R\nmainstart:\n\tcall\tR\nL:\tjmp\tL\n",
       "ram 00F600h ? banks cp=00F600h recursion\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("B.asm", c.text);
    ASSERT_EQ(Run(C167ASM_PATH, "--map B.map B.asm"), 0) << Slurp(dir_ / "stderr.txt");
    EXPECT_NE(Slurp(dir_ / "B.map").find(c.banks), std::string::npos) << Slurp(dir_ / "B.map");
  }
}

TEST_F(AsmMap, CommandLine) {
  Write("M.asm", kLaidOut);
  EXPECT_EQ(Run(C167ASM_PATH, "M.asm --map"), 1);
  EXPECT_EQ(Run(C167ASM_PATH, "--map M.asm M.asm"), 1);
  EXPECT_EQ(Slurp(dir_ / "M.asm"), kLaidOut);
  // A source with errors leaves no map, not even one of an earlier run.
  Write("old.map", "old");
  Write("Bad.asm", "\tmov\tR1, [R99]\n");
  EXPECT_EQ(Run(C167ASM_PATH, "--map old.map Bad.asm"), 2);
  EXPECT_FALSE(fs::exists(dir_ / "old.map"));
}

// The image lines of a map: (address, size), and the total line's figure.
struct MapImage {
  std::vector<std::pair<uint32_t, uint32_t>> pieces;
  std::vector<std::string> kinds;
  long total = -1;
};

MapImage ReadImageLines(const std::string& map) {
  MapImage m;
  std::istringstream in(map);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string sect, addr, kind;
    f >> sect >> addr;
    if (sect != "image") continue;
    if (addr == "total") {
      f >> m.total;
      continue;
    }
    uint32_t size = 0;
    f >> size >> kind;
    m.pieces.push_back({uint32_t(std::stoul(addr.substr(0, addr.size() - 1), nullptr, 16)), size});
    m.kinds.push_back(kind);
  }
  return m;
}

// For every example at every level and for a program placed elsewhere: the
// map's pieces add up to the bytes of the HEX file, read back from it, and
// the pieces other than the scattered vector table do not overlap.
TEST_F(AsmMap, SizesAddUpToTheHexFileForEveryExample) {
  int seen = 0;
  for (const auto& e : fs::directory_iterator(fs::path(C167SIM_SOURCE_DIR) / "examples")) {
    if (e.path().extension() != ".mod") continue;
    std::string name = e.path().stem().string();
    fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
    for (const char* opts : {"-op0", "-op1", "-op2", "-op3", "'-ps$400'", "'-rs$40000' '-re$4FFFE'"}) {
      SCOPED_TRACE(name + " " + opts);
      ++seen;
      ASSERT_EQ(Run(RUKC_PATH, std::string(opts) + " " + name), 0);
      ASSERT_EQ(Run(C167ASM_PATH, "--map " + name + ".map " + name + ".asm"), 0)
          << Slurp(dir_ / "stderr.txt");
      std::map<uint32_t, uint8_t> bytes;
      std::string err;
      ASSERT_TRUE(ReadHex(Slurp(dir_ / (name + ".hex")), bytes, err)) << err;
      MapImage m = ReadImageLines(Slurp(dir_ / (name + ".map")));
      long sum = 0;
      for (const auto& [addr, size] : m.pieces) sum += size;
      EXPECT_EQ(sum, long(bytes.size()));
      EXPECT_EQ(m.total, long(bytes.size()));
      uint32_t end = 0;
      for (size_t i = 0; i < m.pieces.size(); ++i) {
        if (m.kinds[i] == "vectors") continue;
        EXPECT_GE(m.pieces[i].first, end) << "piece " << i << " overlaps the one before";
        end = m.pieces[i].first + m.pieces[i].second;
        EXPECT_TRUE(bytes.count(m.pieces[i].first)) << "piece " << i;
      }
    }
  }
  EXPECT_GE(seen, 6);
}


// A module with an INSERT file, compiled with -db1 and with -sl1: the
// listing tells each source line before the code made for it, and its
// code lines hold every byte of the HEX file, at their addresses.
const char* const kListed =
    "MODULE M;\n"              // 1
    "VAR x: INTEGER;\n"        // 2
    "INSERT twice.inc;\n"      // 3
    "BEGIN\n"                  // 4
    "  x := 20;\n"             // 5
    "  x := x + 1;\n"          // 6
    "  Twice\n"                // 7
    "END M.\n";                // 8
const char* const kTwice =
    "PROCEDURE Twice;\n"       // 1
    "BEGIN\n"                  // 2
    "  x := x - 5\n"           // 3
    "END Twice;\n";            // 4

struct Listing {
  std::vector<std::string> sources;             // "M.mod:6   x := x + 1", in order
  std::vector<std::vector<std::string>> codes;  // the code lines after each source line
  std::vector<std::string> before;              // code lines before the first source line
  std::map<uint32_t, std::string> bytes;        // address -> "E6F1...": each code line's bytes
  long size = 0;                                // the code lines' sizes
  bool present = false;
};

Listing ReadListing(const std::string& map) {
  Listing l;
  std::istringstream in(map);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("; listing:", 0) == 0) l.present = true;
    if (line.rfind("source ", 0) == 0) {
      l.sources.push_back(line.substr(7));
      l.codes.emplace_back();
    } else if (line.rfind("code ", 0) == 0) {
      std::istringstream w(line.substr(5));
      std::string addr, size, bytes;
      w >> addr >> size >> bytes;
      l.bytes[uint32_t(std::stoul(addr, nullptr, 16))] = bytes;
      l.size += std::stol(size);
      EXPECT_EQ(bytes.size(), 2 * std::stoul(size)) << line;
      (l.codes.empty() ? l.before : l.codes.back()).push_back(line);
    }
  }
  return l;
}

// The code lines after the source line `src`; fails when it is missing.
std::vector<std::string> CodeOf(const Listing& l, const std::string& src) {
  for (size_t k = 0; k < l.sources.size(); ++k)
    if (l.sources[k] == src) return l.codes[k];
  ADD_FAILURE() << "no source line " << src;
  return {};
}

bool Mentions(const std::vector<std::string>& codes, const std::string& what) {
  return std::any_of(codes.begin(), codes.end(), [&](const std::string& c) { return c.find(what) != std::string::npos; });
}

TEST_F(AsmMap, ListingInterleavesSourceLinesAndCode) {
  std::ofstream(dir_ / "M.mod") << kListed;
  std::ofstream(dir_ / "twice.inc") << kTwice;
  for (const char* opt : {"-db1", "-sl1"}) {
    SCOPED_TRACE(opt);
    const bool db = std::string(opt) == "-db1";
    ASSERT_EQ(Run(RUKC_PATH, std::string(opt) + " M"), 0);
    ASSERT_EQ(Run(C167ASM_PATH, "--map M.map M.asm"), 0) << Slurp(dir_ / "stderr.txt");
    const Listing l = ReadListing(Slurp(dir_ / "M.map"));
    ASSERT_TRUE(l.present);
    // Every byte of the image, as the HEX file has it.
    std::map<uint32_t, uint8_t> image;
    std::string err;
    ASSERT_TRUE(ReadHex(Slurp(dir_ / "M.hex"), image, err)) << err;
    EXPECT_EQ(l.size, long(image.size()));
    for (const auto& [addr, hex] : l.bytes)
      for (size_t k = 0; k < hex.size() / 2; ++k) {
        char want[3];
        std::snprintf(want, sizeof want, "%02X", unsigned(image[addr + uint32_t(k)]));
        EXPECT_EQ(hex.substr(2 * k, 2), want) << std::hex << addr + k;
      }
    // The start-up comes before any source line; each statement's code
    // follows its line: the constant 20, the addition, the call, the
    // subtraction in the procedure.
    EXPECT_TRUE(Mentions(l.before, "RESET") || Mentions(l.before, "diswdt"));
    const std::string mod = db ? "M.mod:" : "";
    EXPECT_TRUE(Mentions(CodeOf(l, mod + "5   x := 20;"), "#20"));
    EXPECT_TRUE(Mentions(CodeOf(l, mod + "6   x := x + 1;"), "add"));
    EXPECT_TRUE(Mentions(CodeOf(l, mod + "7   Twice"), "call Twice"));
    EXPECT_TRUE(Mentions(CodeOf(l, (db ? "twice.inc:3" : "3/3") + std::string("   x := x - 5")), "#5"));
    if (db) {
      // -db1 shows the lines without code too, in their order.
      EXPECT_TRUE(CodeOf(l, "M.mod:2 VAR x: INTEGER;").empty());
      EXPECT_TRUE(CodeOf(l, "twice.inc:1 PROCEDURE Twice;").empty());
    }
  }
  // Without either option the map has no listing.
  ASSERT_EQ(Run(RUKC_PATH, "M"), 0);
  ASSERT_EQ(Run(C167ASM_PATH, "--map M.map M.asm"), 0);
  EXPECT_FALSE(ReadListing(Slurp(dir_ / "M.map")).present);
}

}  // namespace
}  // namespace c167sim::test
