// Jumps, calls, returns, the stack, prefixes and traps from their machine
// bytes (worked out from the encoding tables; targets by hand).
#include "bytes.h"

namespace c167sim::test {
namespace {

constexpr uint16_t N = F_N, Z = F_Z, E = F_E;

TEST(Flow, CallrAndRet) {
  // 0200 callr 0206h (BB 02: next 0202h + 2*2), 0202 mov r2, #1, 0204 jmpr $,
  // 0206 mov r1, #5, 0208 ret.
  auto r = RunCode({{0xBB, 0x02}, {0xE0, 0x12}, {0x0D, 0xFF}, {0xE0, 0x51}, {0xCB, 0x00}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 5);
  EXPECT_EQ(r->R(2), 1);
  EXPECT_EQ(r->Sp(), 0xFC00);
  EXPECT_EQ(r->Word(0xFBFE), 0x0202);  // the return address that was pushed
}

TEST(Flow, CallsAndRetsAcrossSegments) {
  // 0200 calls 1, 0000h (DA 01 00 00); 0204 mov r2, #1; 0206 jmpr $.
  // 10000h: mov r1, #5; mov r3, CSP (F2 F3 08 FE); rets (DB 00).
  Image im;
  Code(im, 0x0200, {{0xDA, 0x01, 0x00, 0x00}, {0xE0, 0x12}, {0x0D, 0xFF}});
  Code(im, 0x10000, {{0xE0, 0x51}, {0xF2, 0xF3, 0x08, 0xFE}, {0xDB, 0x00}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 5);
  EXPECT_EQ(r->R(2), 1);
  EXPECT_EQ(r->R(3), 1);  // CSP inside the called segment
  EXPECT_EQ(r->Word(0xFE08), 0);
  EXPECT_EQ(r->Sp(), 0xFC00);
  EXPECT_EQ(r->Word(0xFBFE), 0x0000);  // CSP pushed first
  EXPECT_EQ(r->Word(0xFBFC), 0x0204);  // then IP
}

TEST(Flow, JmpsLoadsCsp) {
  // jmps 1, 0000h = FA 01 00 00; at 10000h: mov r1, #5; jmpr $.
  Image im;
  Code(im, 0x0200, {{0xFA, 0x01, 0x00, 0x00}});
  Code(im, 0x10000, {{0xE0, 0x51}, {0x0D, 0xFF}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 5);
  EXPECT_EQ(r->Word(0xFE08), 1);
}

TEST(Flow, PcallPushesThenRetpPops) {
  // 0200 mov r3, #1234h; 0204 pcall r3, 0300h (E2 F3 00 03); 0208 jmpr $.
  // 0300 retp r4 (EB F4): returns, then pops 1234h into R4 (flags of it).
  Image im;
  Code(im, 0x0200, {MovI(3, 0x1234), {0xE2, 0xF3, 0x00, 0x03}, {0x0D, 0xFF}});
  Code(im, 0x0300, {MovPsw(Z), {0xEB, 0xF4}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(4), 0x1234);
  EXPECT_EQ(r->Sp(), 0xFC00);
  EXPECT_EQ(r->Flags(), 0);
}

struct CondCase {
  const char* name;
  uint16_t psw;
  uint8_t cc;
  bool taken;
};

void PrintTo(const CondCase& c, std::ostream* os) {
  *os << c.name << ": PSW " << HexWord(c.psw) << ", cc " << unsigned(c.cc)
      << (c.taken ? ": taken" : ": not taken");
}

class JumpConditions : public ::testing::TestWithParam<CondCase> {};

// jmpa cc, 0300h (EA c0 00 03) after mov PSW, #flags: R1 = 1 when taken.
TEST_P(JumpConditions, JmpaTakesTheCondition) {
  const CondCase& c = GetParam();
  Image im;
  Code(im, 0x0200, {MovPsw(c.psw), {0xEA, uint8_t(c.cc << 4), 0x00, 0x03}, {0x0D, 0xFF}});
  Code(im, 0x0300, {{0xE0, 0x11}, {0x0D, 0xFF}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), c.taken ? 1 : 0);
}

const CondCase kConds[] = {
    {"UcAlways", 0, 0x0, true},        {"NetNotOnEnd", E, 0x1, false},
    {"NetOnOther", 0, 0x1, true},      {"EqOnZ", Z, 0x2, true},
    {"NeOnZ", Z, 0x3, false},          {"VOnV", F_V, 0x4, true},
    {"NvOnV", F_V, 0x5, false},        {"NOnN", N, 0x6, true},
    {"NnOnN", N, 0x7, false},          {"UltOnC", F_C, 0x8, true},
    {"UgeOnC", F_C, 0x9, false},       {"SgtOnNandV", N | F_V, 0xA, true},
    {"SleOnN", N, 0xB, true},          {"SltOnNandV", N | F_V, 0xC, false},
    {"SgeOnV", F_V, 0xD, false},       {"UgtOnZ", Z, 0xE, false},
    {"UleOnC", F_C, 0xF, true},        {"UgtOnNone", 0, 0xE, true},
};

INSTANTIATE_TEST_SUITE_P(Jumps, JumpConditions, ::testing::ValuesIn(kConds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Flow, RelativeAndIndirectJumps) {
  // 0200 mov r5, #0300h; 0204 mov r6, #0310h; 0208 jmpi cc_UC, [r5] (9C 05);
  // 0300 jmpr cc_UC, 0304h (0D 01: next 0302h + 2); 0302 mov r1, #1 (skipped);
  // 0304 calli cc_UC, [r6] (AB 06) to 0310h; 0306 jmpr $;
  // 0310 mov r2, #2; ret.
  Image im;
  Code(im, 0x0200, {MovI(5, 0x0300), MovI(6, 0x0310), {0x9C, 0x05}});
  Code(im, 0x0300, {{0x0D, 0x01}, {0xE0, 0x11}, {0xAB, 0x06}, {0x0D, 0xFF}});
  Code(im, 0x0310, {{0xE0, 0x22}, {0xCB, 0x00}});
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0);
  EXPECT_EQ(r->R(2), 2);
  EXPECT_EQ(r->m.ip, 0x0306u);
}

TEST(Flow, JbcTestsClearsAndSetsFlagsEvenWithoutJumping) {
  // jbc r1.0, +0 (AA F1 00 00): R1 = 1, jumps (to the next instruction),
  // clears the bit; N = old bit. Then jnbs r1.0 (BA F1 00 00) sets it again.
  auto r = RunCode({MovI(1, 1), {0xAA, 0xF1, 0x00, 0x00}, {0xF2, 0xF2, 0x10, 0xFF}, {0xBA, 0xF1, 0x00, 0x00}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(2) & 0x1F, N);  // PSW right after jbc
  EXPECT_EQ(r->R(1), 1);
  EXPECT_EQ(r->Flags(), Z);      // jnbs saw the bit clear
}

TEST(Stack, PushPopCarryTheFlagsOfTheWord) {
  // push r1 (EC F1) with 8000h: N and E; pop r2 (FC F2).
  auto r = RunCode({MovI(1, 0x8000), MovPsw(0), {0xEC, 0xF1}, {0xFC, 0xF2}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(2), 0x8000);
  EXPECT_EQ(r->Flags(), N | E);
  EXPECT_EQ(r->Sp(), 0xFC00);
}

TEST(Stack, PopPswRestoresAllFlags) {
  // push PSW (EC 88) with Z set; add r1, #1 (08 11) changes the flags; pop PSW (FC 88).
  auto r = RunCode({MovPsw(Z | F_C), {0xEC, 0x88}, {0x08, 0x11}, {0xFC, 0x88}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Flags(), Z | F_C);
}

TEST(Stack, ScxtPushesTheOldValue) {
  // scxt r1, #1234h = C6 F1 34 12
  auto r = RunCode({MovI(1, 5), {0xC6, 0xF1, 0x34, 0x12}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x1234);
  EXPECT_EQ(r->Sp(), 0xFBFE);
  EXPECT_EQ(r->Word(0xFBFE), 5);
}

TEST(Stack, ScxtCpSwitchesTheBank) {
  // scxt CP, #0F600h (C6 08 00 F6); mov r1, #7 lands in the new bank.
  auto r = RunCode({{0xC6, 0x08, 0x00, 0xF6}, {0xE0, 0x71}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(Cp(r->m), 0xF600);
  EXPECT_EQ(r->Word(0xF602), 7);
  EXPECT_EQ(r->Word(0xFBFE), 0xFC00);
}

TEST(Prefixes, ExtpPagesTheNextInstructionsOnly) {
  // extp #10h, #1 (D7 40 10 00); mov r1, 0002h (F2 F1 02 00) reads 40002h;
  // mov r2, 0002h then reads 0002h through DPP0.
  Image im;
  Code(im, 0x0200, {{0xD7, 0x40, 0x10, 0x00}, {0xF2, 0xF1, 0x02, 0x00}, {0xF2, 0xF2, 0x02, 0x00}, {0x0D, 0xFF}});
  im.prog.data[0x40002] = 0x34;
  im.prog.data[0x40003] = 0x12;
  im.prog.data[0x0002] = 0x78;
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x1234);
  EXPECT_EQ(r->R(2), 0x0078);
}

TEST(Prefixes, ExtsAndRegisterForm) {
  // exts #1, #2 (D7 10 01 00): mov r1, 0004h and mov 0006h, r1 in segment 1;
  // extp r3, #1 (DC 43) with R3 = 4: mov r2, 0000h reads 10000h.
  Image im;
  Code(im, 0x0200,
       {MovI(3, 4), {0xD7, 0x10, 0x01, 0x00}, {0xF2, 0xF1, 0x04, 0x00}, {0xF6, 0xF1, 0x06, 0x00},
        {0xDC, 0x43}, {0xF2, 0xF2, 0x00, 0x00}, {0x0D, 0xFF}});
  im.prog.data[0x10004] = 0x21;
  im.prog.data[0x10000] = 0x99;
  auto r = RunImage(im);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x0021);
  EXPECT_EQ(r->Word(0x10006), 0x0021);
  EXPECT_EQ(r->Word(0x0006), 0);
  EXPECT_EQ(r->R(2), 0x0099);
}

TEST(Prefixes, ExtrReachesTheEsfrs) {
  // extr #1 (D1 80); mov PICON, #1 (E6 E2 01 00) writes 0F1C4h, not P3 (0FFC4h);
  // the same bytes after it write P3's latch (its pins are inputs: P3 reads 0).
  auto r = RunCode({{0xD1, 0x80}, {0xE6, 0xE2, 0x01, 0x00}, {0xE6, 0xE2, 0x02, 0x00}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xF1C4), 1);
  EXPECT_EQ(r->m.latch[1], 2);
  EXPECT_EQ(r->Word(0xFFC4), 0);
}

TEST(Prefixes, ExtrBitoffReachesTheEsfrBits) {
  // extr #1 (D1 80); bset 80h.0 (0F 80) sets bit 0 of ESFR 0F100h; the
  // same bytes after the sequence set bit 0 of SFR 0FF00h.
  auto r = RunCode({{0xD1, 0x80}, {0x0F, 0x80}, {0x1F, 0x80}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->Word(0xF100), 0x0001);
  EXPECT_EQ(r->Word(0xFF00), 0x0002);
}

TEST(Decoder, SelfModifiedCodeIsDecodedAgain) {
  // 0200 mov r1, #1 runs, then is overwritten with mov r1, #5 (E0 51 = 51E0h
  // as a word) and run again: the cache must not keep the old record.
  //   0200 E0 11        mov r1, #1
  //   0202 E6 F2 E0 51  mov r2, #51E0h
  //   0206 F6 F2 00 02  mov 0200h, r2
  //   020A 48 ...       cmpi1 r3, #0 (80 03): R3 counts the passes
  //   020C 3D 02        jmpr cc_NZ, 0212h (next 020Eh + 4)
  //   020E EA 00 00 02  jmpa cc_UC, 0200h
  //   0212 0D FF        jmpr $
  auto r = RunCode({{0xE0, 0x11}, {0xE6, 0xF2, 0xE0, 0x51}, {0xF6, 0xF2, 0x00, 0x02}, {0x80, 0x03},
                    {0x3D, 0x02}, {0xEA, 0x00, 0x00, 0x02}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 5);
  EXPECT_EQ(r->R(3), 2);
}

TEST(Decoder, WriteToTheSecondWordOfADecodedInstruction) {
  // The immediate of "mov r1, #data16" at 0204h is written before it is
  // first decoded (R2 = 0) and again after (R2 = 2222h):
  //   0200 F6 F2 06 02  mov 0206h, r2
  //   0204 E6 F1 11 11  mov r1, #data16 (its data at 0206h)
  //   0208 E6 F2 22 22  mov r2, #2222h
  //   020C 80 03        cmpi1 r3, #0
  //   020E 3D 02        jmpr cc_NZ, 0214h
  //   0210 EA 00 00 02  jmpa cc_UC, 0200h
  auto r = RunCode({{0xF6, 0xF2, 0x06, 0x02}, {0xE6, 0xF1, 0x11, 0x11}, {0xE6, 0xF2, 0x22, 0x22},
                    {0x80, 0x03}, {0x3D, 0x02}, {0xEA, 0x00, 0x00, 0x02}});
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 0x2222);
  EXPECT_EQ(r->R(3), 2);
}

}  // namespace
}  // namespace c167sim::test
