// GPT1 counter and gated modes, T2/T4 as reload and capture registers of
// T3, T3OUT; GPT2's CAPREL and T6SR with T6OUT. Times come from the timers'
// own input clocks and the edges of the stimulus file.
#include "signals.h"

namespace c167sim::test {
namespace {

// Waits until the stimulus raises P2.0 at 20000 states, then reads T3.
const char* kWaitThenReadT3 = "W:\tjnb\tP2.0, W\n\tmov\tR1, T3\n";

TEST(Gpt, CounterModeCountsTheSelectedEdgesOfT3IN) {
  // T3IN (P3.6) rises at 1000, 3000, 5000 and falls at 2000, 4000.
  const char* edges = "1000 P3.6 1\n2000 P3.6 0\n3000 P3.6 1\n4000 P3.6 0\n5000 P3.6 1\n20000 P2.0 1\n";
  struct Case { const char* what; unsigned con; unsigned count; } cases[] = {
      {"rising edges: 3", 0x0049, 3},
      {"falling edges: 2", 0x004A, 2},
      {"both: 5", 0x004B, 5},
      {"down (T3UD), rising: 0 - 3", 0x00C9, 0xFFFD},
      {"not running (T3R clear): none", 0x0009, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char body[200];
    std::snprintf(body, sizeof body, "\tmov\tT3CON, #%u\n%s", c.con, kWaitThenReadT3);
    auto s = RunWithSignals(Program(body), edges);
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    EXPECT_EQ(s.r->R(1), c.count);
  }
}

TEST(Gpt, T4CountsTheTransitionsOfT3OTL) {
  // T3 at fCPU / 8 from 0FF00h overflows after 256 ticks (2048 states),
  // then runs on from 0: by 6000 states one overflow. T3OTL toggles to 1;
  // T4 in counter mode with T4I = 111 counts that transition.
  auto s = RunWithSignals(Program("\tmov\tT3, #0FF00h\n\tmov\tT4CON, #004Fh\n\tmov\tT3CON, #0040h\n"
                                  "W:\tjnb\tP2.0, W\n\tmov\tR1, T4\n\tmov\tR2, T3CON\n"),
                          "6000 P2.0 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(1), 1);
  EXPECT_EQ(s.r->R(2) & 0x0400, 0x0400);
  EXPECT_TRUE(s.r->Word(IcAddress(35)) & 0x80);  // T3IR
}

TEST(Gpt, T3EUDTurnsTheDirectionWithT3UDE) {
  // T3 at fCPU / 8 from 8000h; T3EUD (P3.4) high from 1000 to 1800 (100
  // ticks). With T3UDE T3 counts down then: 200 less than without.
  const char* eud = "1000 P3.4 1\n1800 P3.4 0\n20000 P2.0 1\n";
  auto with = RunWithSignals(Program("\tmov\tT3, #8000h\n\tmov\tT3CON, #0140h\n" + std::string(kWaitThenReadT3)), eud);
  auto without = RunWithSignals(Program("\tmov\tT3, #8000h\n\tmov\tT3CON, #0040h\n" + std::string(kWaitThenReadT3)), eud);
  ASSERT_EQ(with.r->status, 0) << with.r->m.message;
  ASSERT_EQ(without.r->status, 0) << without.r->m.message;
  EXPECT_EQ(without.r->R(1) - with.r->R(1), 200);
}

TEST(Gpt, GatedModeCountsWhileTheGateIsOpen) {
  // T3 at fCPU / 8; the gate T3IN is open from 1000 to 1800 (800 states:
  // 100 ticks) and from 10000 to 10400 (50 more). The prescaler starts
  // when the gate opens.
  const char* low = "0 P3.6 1\n1000 P3.6 0\n1800 P3.6 1\n10000 P3.6 0\n10400 P3.6 1\n20000 P2.0 1\n";
  const char* high = "1000 P3.6 1\n1800 P3.6 0\n10000 P3.6 1\n10400 P3.6 0\n20000 P2.0 1\n";
  struct Case { const char* what; unsigned con; const char* gate; unsigned count; } cases[] = {
      {"counts while low (T3M 010)", 0x0050, low, 150},
      {"counts while high (T3M 011)", 0x0058, high, 150},
      {"T3R clear: none", 0x0018, high, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char body[200];
    std::snprintf(body, sizeof body, "\tmov\tT3CON, #%u\n%s", c.con, kWaitThenReadT3);
    auto s = RunWithSignals(Program(body), c.gate);
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    EXPECT_EQ(s.r->R(1), c.count);
  }
}

TEST(Gpt, T2ReloadsT3AtEveryUnderflow) {
  // T3 counts down at fCPU / 8 from 99; T2 in reload mode on any T3OTL
  // transition (T2M 100, T2I 111) puts 99 back: a period of 100 ticks, 800
  // states. T3OE drives T3OTL to T3OUT (P3.3): it toggles each period.
  auto s = RunWithSignals(Program("\tmov\tDP3, #8\n\tmov\tT2, #99\n\tmov\tT3, #99\n"
                                  "\tmov\tT2CON, #0027h\n\tmov\tT3CON, #02C0h\n"
                                  "W:\tjnb\tP2.0, W\n"),
                          "6000 P2.0 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  auto up = Times(s.ports, "P3.3", 1), down = Times(s.ports, "P3.3", 0);
  ASSERT_GE(up.size(), 3u);
  ASSERT_GE(down.size(), 3u);
  // down[0] is the pin becoming an output; then up, down, up, ...
  EXPECT_EQ(down[1] - up[0], 800u);
  EXPECT_EQ(up[1] - down[1], 800u);
  EXPECT_EQ(up[2] - up[1], 1600u);
  EXPECT_TRUE(s.r->Word(IcAddress(34)) & 0x80);  // T2IR: each reload requests
}

TEST(Gpt, T2CapturesT3AtEdgesOfT2IN) {
  // T3 up at fCPU / 8; T2 captures at rising edges of T2IN (P3.7) at 1000
  // and 3000: 2000 states, 250 ticks apart.
  auto s = RunWithSignals(Program("\tmov\tT2CON, #0029h\n\tmov\tT3CON, #0040h\n"
                                  "W1:\tjnb\tT2IR, W1\n\tbclr\tT2IR\n\tmov\tR1, T2\n"
                                  "W2:\tjnb\tT2IR, W2\n\tmov\tR2, T2\n"),
                          "1000 P3.7 1\n2000 P3.7 0\n3000 P3.7 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(2) - s.r->R(1), 250);
}

TEST(Gpt, CaprelCapturesT5AtCapinEdges) {
  // T5 at fCPU / 4; CAPIN (P3.2) rises at 1000 and 3000: 500 ticks apart.
  const char* edges = "1000 P3.2 1\n2000 P3.2 0\n3000 P3.2 1\n";
  std::string body = "W1:\tjnb\tCRIR, W1\n\tbclr\tCRIR\n\tmov\tR1, CAPREL\n"
                     "W2:\tjnb\tCRIR, W2\n\tmov\tR2, CAPREL\n";
  // T5SC, CI = 01 (rising), T5R.
  auto s = RunWithSignals(Program("\tmov\tT5CON, #9040h\n" + body), edges);
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(2) - s.r->R(1), 500);
  // With T5CLR each capture also clears T5: the second capture is the
  // count since the first.
  s = RunWithSignals(Program("\tmov\tT5CON, #0D040h\n" + body), edges);
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(2), 500);
  // CI = 11: both edges, 1000 and 2000: 250 ticks.
  s = RunWithSignals(Program("\tmov\tT5CON, #0F040h\n" + body), edges);
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(2), 250);
}

TEST(Gpt, T6ReloadsFromCaprelWithT6SR) {
  // T6 up at fCPU / 4 from CAPREL = 0FF00h at each overflow: 256 ticks,
  // 1024 states; T6OE puts T6OTL on T6OUT (P3.1).
  auto s = RunWithSignals(Program("\tmov\tDP3, #2\n\tmov\tCAPREL, #0FF00h\n\tmov\tT6, #0FF00h\n"
                                  "\tmov\tT6CON, #8240h\n"
                                  "W:\tjnb\tP2.0, W\n"),
                          "6000 P2.0 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  auto up = Times(s.ports, "P3.1", 1), down = Times(s.ports, "P3.1", 0);
  ASSERT_GE(up.size(), 2u);
  ASSERT_GE(down.size(), 2u);
  EXPECT_EQ(down[1] - up[0], 1024u);
  EXPECT_EQ(up[1] - down[1], 1024u);
}

TEST(Gpt, CapcomTimerCountsT6Overflows) {
  // T0 in counter mode with T0I = 000 counts T6's overflows: T6 from
  // 0FF00h with CAPREL (T6SR) overflows every 1024 states; by 6000
  // states 5 of them.
  auto s = RunWithSignals(Program("\tmov\tCAPREL, #0FF00h\n\tmov\tT6, #0FF00h\n"
                                  "\tmov\tT01CON, #0048h\n\tmov\tT6CON, #8040h\n"
                                  "W:\tjnb\tP2.0, W\n\tmov\tR1, T0\n"),
                          "6000 P2.0 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(1), 5);
}

}  // namespace
}  // namespace c167sim::test
