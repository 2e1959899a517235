// c167sim's states as on the chip, through the program as a user runs it:
// small programs whose states are counted by hand from the state times
// (an instruction's minimum time, 2 for most; a taken jump 2 more unless
// the jump cache holds its target), the cost of where the code and the
// data sit, and the pipeline's extra states. Every program starts at
// 0200h, 6 states after reset (the pipeline filling), and ends in a jump
// to itself, taken once (4 states from on-chip ROM: the cache holds
// another jump).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

struct TimingCase {
  const char* name;
  const char* options;  // c167sim options besides --stats
  const char* program;  // assembly text
  unsigned long states;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name << " -> " << c.states << " states"; }

class Timing : public ::testing::TestWithParam<TimingCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("c167sim_timing_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The "states:" figure of c167sim --stats, or the whole report when there
// is none.
std::string StatesOf(const std::string& report) {
  size_t at = report.find("\nstates: ");
  if (at == std::string::npos) return report;
  at += 9;
  return report.substr(at, report.find(' ', at) - at);
}

TEST_P(Timing, StatesCountedByHand) {
  const TimingCase& c = GetParam();
  fs::path src = dir_ / "T.asm", err = dir_ / "err.txt";
  std::ofstream(src, std::ios::binary) << c.program;
  std::string cmd = std::string("'") + C167SIM_PATH + "' --stats " + c.options + " '" + src.string() +
                    "' </dev/null >/dev/null 2>'" + err.string() + "'";
  int raw = std::system(cmd.c_str());
  std::ifstream in(err, std::ios::binary);
  std::string report((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << report;
  EXPECT_EQ(StatesOf(report), std::to_string(c.states)) << report;
}

// The jump cache (one entry): the second and later taken runs of the same
// jmpr cost 2 states, not 4, unless another cached jump, jmps, calls,
// rets, trap, reti or an interrupt came in between.
const TimingCase kJumpCache[] = {
    // mov 2 (8); pass 1: sub 2, jmpr taken 4 (14); pass 2: sub 2, jmpr
    // from the cache 2 (18); pass 3: sub 2, jmpr not taken 2 (22); E 4.
    {"SecondPassHits", "",
     "\torg\t0200h\n\tmov\tR1, #3\nL:\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\nE:\tjmpr\tcc_UC, E\n", 26},
    // Two jumps in the loop take the one entry from each other: every
    // taken jump misses. mov 2 (8); passes 1 and 2: jmpr 4, sub 2, jmpr 4
    // (28); pass 3: 4, 2, 2 not taken (36); E 4.
    {"TwoJumpsMissEachTime", "",
     "\torg\t0200h\n\tmov\tR1, #3\nL:\tjmpr\tcc_UC, M\nM:\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\n"
     "E:\tjmpr\tcc_UC, E\n",
     40},
    // callr and ret leave the cache alone. mov 2, nop 2 (10); pass 1:
    // callr 4, ret 4, sub 2, jmpr 4 (24); pass 2: 4, 4, 2, 2 from the cache
    // (36); pass 3: 4, 4, 2, 2 not taken (48); E 4.
    {"CallrAndRetKeepIt", "",
     "\torg\t0200h\n\tmov\tR1, #3\n\tnop\nL:\tcallr\tS\n\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\n"
     "E:\tjmpr\tcc_UC, E\nS:\tret\n",
     52},
    // calls and rets empty it: pass 2's jump misses again (4, not 2).
    {"CallsAndRetsEmptyIt", "",
     "\torg\t0200h\n\tmov\tR1, #3\n\tnop\nL:\tcalls\t0, S\n\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\n"
     "E:\tjmpr\tcc_UC, E\nS:\trets\n",
     54},
    // jmpi is not cached: every taken run costs 4. mov 2, mov 2 (10);
    // passes 1 and 2: sub 2, jmpi 4 (22); pass 3: 2, 2 not taken (26); E 4.
    {"JmpiIsNotCached", "",
     "\torg\t0200h\n\tmov\tR1, #3\n\tmov\tR2, #L\nL:\tsub\tR1, #1\n\tjmpi\tcc_NZ, [R2]\n"
     "E:\tjmpr\tcc_UC, E\n",
     30},
    // A taken jump to a 4-byte instruction at 2 mod 4 (L = 0202h) in
    // on-chip ROM: 2 more when the cache misses. mov 2 (8); pass 1: mov 2,
    // sub 2, jmpr 4 + 2 (18); passes 2 and 3: 2, 2, 2 (30); E 4.
    {"MisalignedTargetOnAMiss", "",
     "\torg\t0200h\n\tmov\tR1, #3\nL:\tmov\tR2, #1234h\n\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\n"
     "E:\tjmpr\tcc_UC, E\n",
     34},
};
INSTANTIATE_TEST_SUITE_P(JumpCache, Timing, ::testing::ValuesIn(kJumpCache),
                         [](const auto& info) { return std::string(info.param.name); });

// Code in internal RAM: 4 states more for a 2-byte instruction, 6 for a
// 4-byte one. mov R1 6 (12); pass 1: mov R2 8, sub 6, jmpr 4 + 4 (34);
// pass 2: 8, 6, jmpr from the cache 2 + 4 (54); pass 3: 8, 6, 2 + 4 not
// taken (74); E 4 + 4 (82).
const TimingCase kInternalRam[] = {
    {"LoopInInternalRam", "",
     "\torg\t0F600h\n\tmov\tR1, #3\nL:\tmov\tR2, #1234h\n\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\n"
     "E:\tjmpr\tcc_UC, E\n",
     82},
};
INSTANTIATE_TEST_SUITE_P(Fetch, Timing, ::testing::ValuesIn(kInternalRam),
                         [](const auto& info) { return std::string(info.param.name); });

// A loop that reads external memory (8000h: DPP2 holds page 2, outside the
// default board's 32 KB of on-chip ROM), code in on-chip ROM. A bus access
// takes ACT = 2 (demultiplexed) or 3 (multiplexed) + the wait states
// (15 - MCTC) + 1 unless MTTC is set; a word on an 8-bit bus two accesses.
// mov BUSCON0 2, mov R2 2, mov R1 2 (12); three passes of mov R3, [R2]
// (2 + the read), sub 2, and the jump: 4, 2, 2 not taken; E 4:
// 36 + 3 x the read.
#define C167SIM_EXT_LOOP(buscon)                                                   \
  "\torg\t0200h\n\tmov\tBUSCON0, #" buscon "\n\tmov\tR2, #8000h\n\tmov\tR1, #3\n"  \
  "L:\tmov\tR3, [R2]\n\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\nE:\tjmpr\tcc_UC, E\n"
const TimingCase kExternalData[] = {
    {"ZeroWaitStates", "", C167SIM_EXT_LOOP("04AFh"), 36 + 3 * 2},
    {"OneWaitState", "", C167SIM_EXT_LOOP("04AEh"), 36 + 3 * 3},
    {"TwoWaitStates", "", C167SIM_EXT_LOOP("04ADh"), 36 + 3 * 4},
    {"ThreeWaitStates", "", C167SIM_EXT_LOOP("04ACh"), 36 + 3 * 5},
    // rukc -ws2's startup on the reset value 0680h: MCTC 13, MTTC clear.
    {"TwoWaitStatesAndTriState", "", C167SIM_EXT_LOOP("068Dh"), 36 + 3 * 5},
    {"Multiplexed", "", C167SIM_EXT_LOOP("04EFh"), 36 + 3 * 3},
    {"EightBitBus", "", C167SIM_EXT_LOOP("042Fh"), 36 + 3 * 4},
};
INSTANTIATE_TEST_SUITE_P(ExternalData, Timing, ::testing::ValuesIn(kExternalData),
                         [](const auto& info) { return std::string(info.param.name); });

// Code on the external bus (ROMless boards). An instruction takes one
// access per word (two on an 8-bit bus) and its minimum time less 2. The
// first move runs at the reset's cycle, 2 + 15 + 1 = 18 states an access:
// 2 x 18 = 36 (72 on the 8-bit bus); with ACT = A after it: mov R1 A;
// pass 1: sub A, jmpr A + 2; passes 2 and 3: A, A; E A + 2: 46 + 8A on the
// 16-bit bus.
#define C167SIM_EXT_CODE(buscon) \
  "\torg\t0200h\n\tmov\tBUSCON0, #" buscon "\n\tmov\tR1, #3\nL:\tsub\tR1, #1\n\tjmpr\tcc_NZ, L\nE:\tjmpr\tcc_UC, E\n"
const TimingCase kExternalCode[] = {
    {"CodeAtZeroWaitStates", "--board ext16", C167SIM_EXT_CODE("04AFh"), 46 + 8 * 2},
    {"CodeAtOneWaitState", "--board ext16", C167SIM_EXT_CODE("04AEh"), 46 + 8 * 3},
    {"CodeAtTwoWaitStates", "--board ext16", C167SIM_EXT_CODE("04ADh"), 46 + 8 * 4},
    {"CodeAtThreeWaitStates", "--board ext16", C167SIM_EXT_CODE("04ACh"), 46 + 8 * 5},
    // 8-bit: 6 + 72; with A = 2 a 2-byte instruction takes 4: mov R1 4,
    // pass 1: 4, 6; passes 2 and 3: 4, 4; E 6.
    {"CodeOnAnEightBitBus", "--board ext8", C167SIM_EXT_CODE("042Fh"), 6 + 72 + 4 + 10 + 8 + 8 + 6},
    // Multiplexed at reset: 3 + 15 + 1 = 19 an access, 38 for the move;
    // then 0 wait states, multiplexed: A = 3.
    {"CodeMultiplexed", "--board ext16mux", C167SIM_EXT_CODE("04EFh"), 6 + 38 + 8 * 3 + 4},
};
INSTANTIATE_TEST_SUITE_P(ExternalCode, Timing, ::testing::ValuesIn(kExternalCode),
                         [](const auto& info) { return std::string(info.param.name); });

// Operand reads and writes outside internal RAM and the SFRs.
const TimingCase kData[] = {
    // XRAM on: a read is a 2-state bus cycle more, the write overlaps the
    // next instruction. bset 2, mov R1 2 + 2, mov 2, E 4.
    {"XramReadAndWrite", "", "\torg\t0200h\n\tbset\tSYSCON.2\n\tmov\tR1, 0E000h\n\tmov\t0E002h, R1\n"
                             "E:\tjmpr\tcc_UC, E\n", 6 + 2 + 4 + 2 + 4},
    // XRAM off: 0E000h is on the external bus at the reset's 18 states.
    {"XramOffIsExternal", "", "\torg\t0200h\n\tnop\n\tmov\tR1, 0E000h\n\tmov\t0E002h, R1\n"
                              "E:\tjmpr\tcc_UC, E\n", 6 + 2 + 20 + 2 + 4},
    // Code on the bus too: the write waits its access. mov BUSCON0 36, mov
    // (2 accesses) 4 + the write 2, E 2 + 2.
    {"WriteAfterCodeOnTheBus", "--board ext16", "\torg\t0200h\n\tmov\tBUSCON0, #04AFh\n"
                                                "\tmov\t8002h, R1\nE:\tjmpr\tcc_UC, E\n", 6 + 36 + 6 + 4},
    // An operand read from on-chip ROM: 2 more.
    {"ReadFromRom", "", "\torg\t0200h\n\tmov\tR1, 0300h\nE:\tjmpr\tcc_UC, E\n", 6 + 4 + 4},
};
INSTANTIATE_TEST_SUITE_P(Data, Timing, ::testing::ValuesIn(kData),
                         [](const auto& info) { return std::string(info.param.name); });

// The pipeline's extra states, each after a first instruction of 2.
const TimingCase kPipeline[] = {
    // An SFR read right after an SFR write: 1.
    {"SfrReadAfterSfrWrite", "", "\torg\t0200h\n\tmov\tDP2, #1\n\tmov\tR1, P2\nE:\tjmpr\tcc_UC, E\n",
     6 + 2 + 3 + 4},
    // PSW read right after a flag update: 2 (the SFR stall overlaps it).
    {"PswReadAfterFlags", "", "\torg\t0200h\n\tmov\tR1, #1\n\tmov\tR2, PSW\nE:\tjmpr\tcc_UC, E\n",
     6 + 2 + 4 + 4},
    // A conditional jump right after an explicit write to PSW: 1 (not
    // taken: Z clear).
    {"BranchAfterPswWrite", "", "\torg\t0200h\n\tmov\tPSW, R1\n\tjmpr\tcc_Z, E\nE:\tjmpr\tcc_UC, E\n",
     6 + 2 + 3 + 4},
    // The implicit use of SP right after an explicit write to it: 2.
    {"PushAfterSpWrite", "", "\torg\t0200h\n\tmov\tSP, #0FB00h\n\tpush\tR1\nE:\tjmpr\tcc_UC, E\n",
     6 + 2 + 4 + 4},
    // An indirect read of internal RAM right after a pointer stepped: 1;
    // the read after that one pays nothing.
    {"IndirectAfterPostIncrement", "",
     "\torg\t0200h\n\tmov\tR2, #0F700h\n\tmov\tR1, [R2+]\n\tmov\tR3, [R2]\n\tmov\tR4, [R2]\n"
     "E:\tjmpr\tcc_UC, E\n",
     6 + 2 + 2 + 3 + 2 + 4},
};
INSTANTIATE_TEST_SUITE_P(Pipeline, Timing, ::testing::ValuesIn(kPipeline),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace c167sim::test {
namespace {

// The boards' reset configuration as a program reads it: BUSCON0 holds
// BUSACT0 (bit 10) and ALECTL0 (bit 9) and the bus type in bits 7-6 (00
// 8-bit demultiplexed, 01 8-bit multiplexed, 10 16-bit demultiplexed, 11
// 16-bit multiplexed), MCTC 0 (15 wait states); SYSCON has ROMEN (bit 10)
// only on the board that boots from its on-chip ROM.
TEST(Boards, ResetConfigurationOfBusconAndSyscon) {
  const struct { const char* name; uint16_t buscon0, syscon; } boards[] = {
      {"rom", 0x0680, 0x0400}, {"ext16", 0x0680, 0x0000}, {"ext16mux", 0x06C0, 0x0000},
      {"ext8", 0x0600, 0x0000}, {"ext8mux", 0x0640, 0x0000}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.name);
    Config cfg;
    cfg.board = BoardNumber(b.name);
    ASSERT_GE(cfg.board, 0);
    auto r = RunBody("mov R1, BUSCON0\nmov R2, SYSCON\n", cfg);
    ASSERT_EQ(r->status, 0) << r->m.message;
    EXPECT_EQ(r->R(1), b.buscon0);
    EXPECT_EQ(r->R(2), b.syscon);
  }
  EXPECT_EQ(BoardNumber("rom"), 0);  // the default
  EXPECT_EQ(BoardNumber("ROM"), -1);
}

}  // namespace
}  // namespace c167sim::test
