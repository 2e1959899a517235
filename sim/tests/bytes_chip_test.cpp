// Where programs meet the chip: hardware traps, idle, register banks, the
// watchdog, serial timing at a baud rate and the cycle count. Bytes from
// the encoding tables; times worked out from the state table (2 states for
// most instructions, 10 for mul, 4 for a taken jump, +4/+6 fetched from
// internal RAM, 6 once for the pipeline).
#include <cstdio>

#include "bytes.h"

namespace c167sim::test {
namespace {

struct TrapCase {
  const char* name;
  std::vector<Bytes> code;
  const char* message;  // expected in the stop message, after "bytes:<line>: "
  int line;             // the instruction that trapped
};

void PrintTo(const TrapCase& c, std::ostream* os) {
  *os << c.name << ":" << ByteGroups(c.code) << " -> line " << c.line << ": "
      << Quoted(c.message);
}

class TrapWithoutHandler : public ::testing::TestWithParam<TrapCase> {};

TEST_P(TrapWithoutHandler, StopsWithStatusFourNamingTheLine) {
  const TrapCase& c = GetParam();
  Image im;
  for (const Bytes& b : c.code) Ins(im, b);
  Ins(im, {0x0D, 0xFF});
  auto r = RunImage(im);
  EXPECT_EQ(r->status, 4);
  std::string want = "bytes:" + std::to_string(c.line) + ": " + c.message;
  EXPECT_NE(r->m.message.find(want), std::string::npos) << r->m.message;
}

const TrapCase kTraps[] = {
    {"UndefinedOpcode", {{0xE0, 0x11}, {0x8B, 0x00}}, "undefined opcode 8Bh", 2},
    {"ProtectedBadFormat", {{0x87, 0x78, 0x87, 0x00}}, "protected instruction with a bad format", 1},
    {"OddWordAccess", {MovI(2, 0xE001), {0xA8, 0x12}}, "word access to the odd address E001h", 2},
    {"JumpToOddAddress", {MovI(5, 0x0301), {0x9C, 0x05}}, "jump to the odd address 301h", 2},
    // mov STKOV, #0FC00h (E6 0A 00 FC), push r1 (EC F1)
    {"StackOverflow", {{0xE6, 0x0A, 0x00, 0xFC}, {0xEC, 0xF1}}, "stack overflow", 2},
    // pop r1 (FC F1) at SP = STKUN
    {"StackUnderflow", {{0xFC, 0xF1}}, "stack underflow", 1},
    // sub SP, #2 (26 09 02 00) below STKOV = 0FC00h
    {"SubtractionFromSp", {{0xE6, 0x0A, 0x00, 0xFC}, {0x26, 0x09, 0x02, 0x00}}, "stack overflow", 2},
    // jmpa cc_UC, 0400h: nothing was loaded there
    {"JumpToNoCode", {{0xEA, 0x00, 0x00, 0x04}}, "jump to 400h, where there is no instruction", 1},
    // trap #20h (9B 40): no code at 80h
    {"SoftwareTrapWithoutVector", {{0x9B, 0x40}}, "trap #32: no code at its vector", 1},
};

INSTANTIATE_TEST_SUITE_P(Traps, TrapWithoutHandler, ::testing::ValuesIn(kTraps),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler at the class B vector (28h) reads TFR: mov r1, TFR (F2 F1 AC FF).
TEST(Traps, ClassBTrapEntersItsVectorWhenTheProgramHasOne) {
  Image im;
  Code(im, 0x0200, {{0x8B, 0x00}});
  Code(im, 0x0028, {{0xF2, 0xF1, 0xAC, 0xFF}, {0x0D, 0xFF}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x0080);            // UNDOPC
  EXPECT_EQ(Psw(r->m) & 0xF000, 0xF000);  // level 15 in the handler
  EXPECT_EQ(r->Sp(), 0xFC00 - 6);         // PSW, CSP (segmented at reset), IP
  EXPECT_EQ(r->Word(0xFBFA), 0x0202);
}

TEST(Traps, StackOverflowEntersItsOwnVector) {
  Image im;
  Code(im, 0x0200, {{0xE6, 0x0A, 0x00, 0xFC}, {0xEC, 0xF2}});
  Code(im, 0x0010, {{0xF2, 0xF1, 0xAC, 0xFF}, {0x0D, 0xFF}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x4000);  // STKOF
}

TEST(Traps, SoftwareTrapAndReti) {
  // 0200 mov PSW, #8 (Z); trap #20h (9B 40); jmpr $ (at 0206h).
  // 0080: mov r1, #5 (flags of 5); reti (FB 88) brings Z back.
  Image im;
  Code(im, 0x0200, {MovPsw(F_Z), {0x9B, 0x40}, {0x0D, 0xFF}});
  Code(im, 0x0080, {{0xE0, 0x51}, {0xFB, 0x88}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 5);
  EXPECT_EQ(r->m.ip, 0x0206u);
  EXPECT_EQ(r->Flags(), F_Z);
  EXPECT_EQ(r->Sp(), 0xFC00);
}

TEST(Stops, FallingOffTheLastInstructionEnds) {
  Image im;
  Ins(im, {0xE0, 0x11});
  auto r = RunImage(im);
  EXPECT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 1);
}

// mov T0IC, #0040h (E6 CE 40 00): T0IE set, level 0; IEN stays 0.
// idle (87 78 87 87); mov r1, #5 (E0 51).
TEST(Idle, EndsOnAnEnabledRequestEvenWithInterruptsOff) {
  Config cfg;
  cfg.irqs.push_back({32, 100, 1, 0});
  auto r = RunCode({{0xE6, 0xCE, 0x40, 0x00}, {0x87, 0x78, 0x87, 0x87}, {0xE0, 0x51}}, cfg);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 5);
  EXPECT_EQ(r->Word(0xFF9C) & 0x80, 0x80);  // the request stays pending
  EXPECT_GE(r->m.steps, 100u);
}

TEST(Idle, WithoutARequestToComeEndsTheRun) {
  auto r = RunCode({{0xE6, 0xCE, 0x40, 0x00}, {0x87, 0x78, 0x87, 0x87}, {0xE0, 0x51}});
  EXPECT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0);
}

struct BankCase {
  const char* name;
  uint16_t cp;
  const char* message;
};

void PrintTo(const BankCase& c, std::ostream* os) {
  *os << c.name << ": CP = " << HexWord(c.cp) << " -> " << Quoted(c.message);
}

class Banks : public ::testing::TestWithParam<BankCase> {};

// mov CP, #cp (E6 08 ## ##)
TEST_P(Banks, OutsideInternalRamOrInTheStackStops) {
  const BankCase& c = GetParam();
  auto r = RunCode({{0xE0, 0x11}, {0xE6, 0x08, uint8_t(c.cp), uint8_t(c.cp >> 8)}});
  if (!*c.message) {
    EXPECT_EQ(r->status, 0) << r->m.message;
    return;
  }
  EXPECT_EQ(r->status, 4);
  EXPECT_NE(r->m.message.find(std::string("bytes:2: ") + c.message), std::string::npos) << r->m.message;
}

const BankCase kBanks[] = {
    {"LastBankOfRam", 0xFDE0, ""},
    {"PastTheEndOfRam", 0xFDF0, "register bank at CP = FDF0h leaves internal RAM"},
    {"BelowRam", 0xE000, "register bank at CP = E000h leaves internal RAM"},
    {"IntoTheStack", 0xFA10, "register bank at CP = FA10h runs into the system stack"},
    {"JustBelowTheStack", 0xF9E0, ""},
};

INSTANTIATE_TEST_SUITE_P(Cp, Banks, ::testing::ValuesIn(kBanks),
                         [](const auto& info) { return std::string(info.param.name); });

// The watchdog program: counts its starts at 0E000h, then loops.
//   0200 mov r1, 0E000h (F2 F1 00 E0); add r1, #1 (08 11);
//   0206 mov 0E000h, r1 (F6 F1 00 E0); then `tail`.
// XRAM is off after reset, so 0E000h lies on the external bus, whose cycle
// is the reset's slowest: 2 + 15 wait states + 1 tri-state state = 18 for
// the read (the write overlaps the code from on-chip ROM). The first three
// instructions end at 6 + 20 + 2 + 2 = 30 states. The loop nop (2 states) +
// jmpr taken (4 states, 2 once the jump cache holds its target): round 1
// ends at 36, round k after it at 32 + 4k, its nop at 30 + 4k. The watchdog
// (131072 states from reset at state 6) passes 0FFFFh at 131078, the end of
// round 32762's nop, instruction 65526.
std::unique_ptr<Result> WatchdogRun(std::initializer_list<Bytes> head, std::initializer_list<Bytes> tail,
                                    std::FILE* notes) {
  Image im;
  im.loc = 0x0200;
  for (const Bytes& b : head) Ins(im, b);
  Ins(im, {0xF2, 0xF1, 0x00, 0xE0});
  Ins(im, {0x08, 0x11});
  Ins(im, {0xF6, 0xF1, 0x00, 0xE0});
  for (const Bytes& b : tail) Ins(im, b);
  Config cfg;
  cfg.maxSteps = 100'000;
  cfg.notes = notes;
  return RunImage(im, cfg);
}

const Bytes kNop = {0xCC, 0x00};
const Bytes kBackOne = {0x0D, 0xFE};  // jmpr to the instruction before

TEST(Watchdog, UnservedItResetsTheChip) {
  std::FILE* notes = std::tmpfile();
  ASSERT_NE(notes, nullptr);
  auto r = WatchdogRun({}, {kNop, kBackOne}, notes);
  EXPECT_EQ(r->status, 3) << r->m.message;  // still looping at --max
  EXPECT_EQ(r->m.resets, 1u);
  EXPECT_EQ(r->Word(0xE000), 2);             // started twice: memory survives the reset
  EXPECT_EQ(r->Word(0xFFAE), 0x0002);        // WDTCON.WDTR: the reset came from the watchdog
  std::rewind(notes);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, notes), nullptr);
  std::fclose(notes);
  EXPECT_NE(std::string(line).find("watchdog reset at cycle 131078, at bytes:4"), std::string::npos) << line;
}

TEST(Watchdog, SrvwdtInTheLoopKeepsItQuiet) {
  // srvwdt (A7 58 A7 A7), jmpr back over it (0D FD).
  auto r = WatchdogRun({}, {{0xA7, 0x58, 0xA7, 0xA7}, {0x0D, 0xFD}}, nullptr);
  EXPECT_EQ(r->status, 3);
  EXPECT_EQ(r->m.resets, 0u);
  EXPECT_EQ(r->Word(0xE000), 1);
}

TEST(Watchdog, DiswdtStopsItOnlyBeforeEinit) {
  const Bytes diswdt = {0xA5, 0x5A, 0xA5, 0xA5}, einit = {0xB5, 0x4A, 0xB5, 0xB5};
  auto off = WatchdogRun({diswdt}, {kNop, kBackOne}, nullptr);
  EXPECT_EQ(off->m.resets, 0u);
  EXPECT_EQ(off->Word(0xE000), 1);
  auto late = WatchdogRun({einit, diswdt}, {kNop, kBackOne}, nullptr);
  EXPECT_GE(late->m.resets, 1u);
}

// 10 bits at 9600 baud and 20 MHz: 10 * 20000000 / 9600 = 20833 states.
TEST(Baud, ByteTakesTheTimeOfTheLine) {
  Config cfg;
  cfg.baud = 9600;
  // 0200 mov r1, #41h (4 bytes, state 8); 0204 mov S0TBUF, r1 (F6 F1 B0 FE):
  // sent from state 10, so it has left at 10 + 20833 = 20843;
  // 0208 jnb S0TIR, $ (9A B6 FE 70) polls: 5 states the first time (it
  // reads an SFR right after an SFR write, and its target is not yet in the
  // jump cache), 2 a round after that; once S0TIR is set: jnb not taken
  // (2), jmpr $ taken (4): the run ends 6 states after the first poll that
  // sees it, within one round of 20843.
  auto r = RunCode({MovI(1, 0x41), {0xF6, 0xF1, 0xB0, 0xFE}, {0x9A, 0xB6, 0xFE, 0x70}}, cfg);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "A");
  EXPECT_GE(r->m.cycles, 20843u + 6);
  EXPECT_LT(r->m.cycles, 20843u + 6 + 4);
}

TEST(Baud, ReceivedBytesOverrunWhenNotRead) {
  Config cfg;
  cfg.baud = 9600;
  cfg.input = "xy";
  // nop + jmpr rounds: 4 states each once the jump cache holds the jump's
  // target; 15000 rounds pass 2 * 20833.
  cfg.maxSteps = 30'000;
  // mov S0CON, #0080h (E6 D8 80 00): S0OEN, overruns request S0EIR.
  auto r = RunCode({{0xE6, 0xD8, 0x80, 0x00}, kNop, kBackOne}, cfg);
  EXPECT_EQ(r->status, 3);
  EXPECT_EQ(r->Word(0xFEB2), 'y');                // S0RBUF overwritten
  EXPECT_EQ(r->Word(0xFFB0) & 0x0400, 0x0400);    // S0OE
  EXPECT_EQ(r->Word(0xFF70) & 0x80, 0x80);        // S0EIR
  EXPECT_EQ(r->Word(0xFF6E) & 0x80, 0x80);        // S0RIR
}

TEST(Baud, ReadInTimeNoOverrun) {
  Config cfg;
  cfg.baud = 9600;
  cfg.input = "xy";
  cfg.maxSteps = 20'000;
  // 0200 jnb S0RIR, $ (9A B7 FE 70); bclr S0RIR (7E B7); mov r1, S0RBUF
  // (F2 F1 B2 FE); 020A jmpr 0200h (0D FA); the first byte is there at
  // state 20833, the second at 41666.
  auto r = RunCode({{0x9A, 0xB7, 0xFE, 0x70}, {0x7E, 0xB7}, {0xF2, 0xF1, 0xB2, 0xFE}, {0x0D, 0xFA}}, cfg);
  EXPECT_EQ(r->status, 3) << r->m.message;  // waits for a third byte
  EXPECT_NE(r->m.message.find("input has ended"), std::string::npos) << r->m.message;
  EXPECT_EQ(r->R(1), 'y');
  EXPECT_EQ(r->Word(0xFFB0) & 0x0400, 0);
  EXPECT_GE(r->m.cycles, 41666u);
}

struct TimeCase {
  const char* name;
  uint32_t at;
  std::vector<Bytes> code;
  uint64_t states;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name << ": at " << HexWord(c.at) << ":" << ByteGroups(c.code) << " -> " << c.states
      << " states";
}

class States : public ::testing::TestWithParam<TimeCase> {};

TEST_P(States, CountedByTheModel) {
  const TimeCase& c = GetParam();
  Image im;
  im.loc = c.at;
  for (const Bytes& b : c.code) Ins(im, b);
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.cycles, c.states);
  EXPECT_EQ(r->m.steps, c.code.size());
}

const TimeCase kTimes[] = {
    // 6 + mov 2 + mul 10 + jmpr $ 4 (taken)
    {"OnChipRom", 0x0200, {{0xE0, 0x51}, {0x0B, 0x11}, {0x0D, 0xFF}}, 22},
    // each 2-byte instruction fetched from internal RAM costs 4 more
    {"InternalRam", 0xF600, {{0xE0, 0x51}, {0x0B, 0x11}, {0x0D, 0xFF}}, 34},
    // a 4-byte one 6 more: 6 + (2 + 6) + (2 + 4 + 2)
    {"InternalRamLong", 0xF600, {MovI(1, 0x1234), {0x0D, 0xFF}}, 22},
    // divu 20, callr 4, ret 4, jmpr cc_NZ not taken (divu by 0 left Z) 2, jmpr $ 4
    {"DivCallRet", 0x0200,
     {{0x5B, 0x11}, {0xBB, 0x02}, {0x3D, 0x01}, {0x0D, 0xFF}, {0xCB, 0x00}}, 6 + 20 + 4 + 4 + 2 + 4},
};

INSTANTIATE_TEST_SUITE_P(Model, States, ::testing::ValuesIn(kTimes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace c167sim::test
