// The CAPCOM units: compare modes 0 to 3 on the port latches and request
// flags, compare outputs in time from the timer's own clock, captures of
// edges from the stimulus.
#include "signals.h"

namespace c167sim::test {
namespace {

// A stopped timer written twice with the compare value: two matches in
// one period (no overflow between).
TEST(Capcom, CompareModesOnTwoMatchesInOnePeriod) {
  struct Case {
    const char* what;
    unsigned mode;     // CCMOD of CC0 (nibble 0 of CCM0)
    bool irFirst, irSecond;
    unsigned latch1, latch2;  // P2.0's latch after each match
  } cases[] = {
      {"mode 0: a request each time, pin left alone", 4, true, true, 0, 0},
      {"mode 1: a request each time, the latch toggles", 5, true, true, 1, 0},
      {"mode 2: a request at the first match only", 6, true, false, 0, 0},
      {"mode 3: request and latch 1 at the first match only", 7, true, false, 1, 1},
      {"disabled: nothing", 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char body[400];
    std::snprintf(body, sizeof body,
                  "\tmov\tDP2, #1\n"
                  "\tmov\tCC0, #1234h\n"
                  "\tmov\tCCM0, #%u\n"
                  "\tmov\tT0, #1234h\n"
                  "\tmov\tR1, CC0IC\n"
                  "\tmov\tR2, P2\n"
                  "\tbclr\tCC0IR\n"
                  "\tmov\tT0, #1234h\n"
                  "\tmov\tR3, CC0IC\n"
                  "\tmov\tR4, P2\n",
                  c.mode);
    auto s = RunWithSignals(Program(body), "");
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    EXPECT_EQ((s.r->R(1) & 0x80) != 0, c.irFirst);
    EXPECT_EQ((s.r->R(3) & 0x80) != 0, c.irSecond);
    EXPECT_EQ(s.r->R(2) & 1, c.latch1);
    EXPECT_EQ(s.r->R(4) & 1, c.latch2);
  }
}

// Timer x of a unit from 0FF00h with its reload 0FF00h at fCPU / 8: 256
// ticks, 2048 states a period. Channel a in mode 1 at 0FF10h (16 ticks
// in), channel b in mode 3 at 0FF80h (128 ticks in).
struct OutputCase {
  const char* what;
  const char* setup;            // the timer, its reload, the channels and their pins
  const char* pinA, *pinB;      // as the ports log names them
};

TEST(Capcom, CompareOutputsFollowTheTimerClock) {
  const OutputCase cases[] = {
      {"CC0 and CC1 with T0, on P2.0 and P2.1",
       "\tmov\tDP2, #3\n\tmov\tT0REL, #0FF00h\n\tmov\tT0, #0FF00h\n"
       "\tmov\tCC0, #0FF10h\n\tmov\tCC1, #0FF80h\n\tmov\tCCM0, #0075h\n\tmov\tT01CON, #0040h\n",
       "P2.0", "P2.1"},
      {"CC14 and CC15 with T1 (ACC), on P2.14 and P2.15",
       "\tmov\tDP2, #0C000h\n\tmov\tT1REL, #0FF00h\n\tmov\tT1, #0FF00h\n"
       "\tmov\tCC14, #0FF10h\n\tmov\tCC15, #0FF80h\n\tmov\tCCM3, #0FD00h\n\tmov\tT01CON, #4000h\n",
       "P2.14", "P2.15"},
      {"CC16 and CC17 with T7, on P8.0 and P8.1",
       "\tmov\tDP8, #3\n\textr\t#2\n\tmov\tT7REL, #0FF00h\n\tmov\tT7, #0FF00h\n"
       "\tmov\tCC16, #0FF10h\n\tmov\tCC17, #0FF80h\n\tmov\tCCM4, #0075h\n\tmov\tT78CON, #0040h\n",
       "P8.0", "P8.1"},
      {"CC28 and CC29 with T8 (ACC), on P7.4 and P7.5",
       "\tmov\tDP7, #30h\n\textr\t#2\n\tmov\tT8REL, #0FF00h\n\tmov\tT8, #0FF00h\n"
       "\tmov\tCC28, #0FF10h\n\tmov\tCC29, #0FF80h\n\tmov\tCCM7, #00FDh\n\tmov\tT78CON, #4000h\n",
       "P7.4", "P7.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs about 5 periods: until the stimulus pin P3.15 goes high.
    auto s = RunWithSignals(Program(std::string(c.setup) + "W:\tjnb\tP3.15, W\n"), "11000 P3.15 1\n");
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    auto up = Times(s.ports, c.pinA, 1), down = Times(s.ports, c.pinA, 0);
    auto set = Times(s.ports, c.pinB, 1), reset = Times(s.ports, c.pinB, 0);
    // The first line of each pin is its direction's; then the changes.
    ASSERT_GE(up.size(), 2u);
    ASSERT_GE(down.size(), 3u);
    ASSERT_GE(set.size(), 3u);
    ASSERT_GE(reset.size(), 3u);
    // Mode 1 toggles once a period; mode 3 sets at 128 ticks (1024
    // states) into the period and resets at the overflow, 1024 later.
    EXPECT_EQ(down[1] - up[0], 2048u);
    EXPECT_EQ(up[1] - down[1], 2048u);
    EXPECT_EQ(set[0] - up[0], (128u - 16u) * 8u);
    EXPECT_EQ(reset[1] - set[0], 1024u);
    EXPECT_EQ(set[1] - reset[1], 1024u);
    EXPECT_EQ(set[2] - set[1], 2048u);
  }
}

TEST(Capcom, DoubleRegisterCompareShapesOnePulse) {
  // T0 at fCPU / 8, 256 ticks a period from 0FF00h. CC1 in mode 1 at
  // 0FF20h, CC9 in mode 0 at 0FF60h: P2.1 toggles at both, so it is high
  // for 64 ticks (512 states) and low for 192 (1536). CC9's own pin, P2.9,
  // stays as it is.
  auto s = RunWithSignals(Program("\tmov\tDP2, #0202h\n\tmov\tT0REL, #0FF00h\n\tmov\tT0, #0FF00h\n"
                                  "\tmov\tCC1, #0FF20h\n\tmov\tCC9, #0FF60h\n"
                                  "\tmov\tCCM0, #0050h\n\tmov\tCCM2, #0040h\n\tmov\tT01CON, #0040h\n"
                                  "W:\tjnb\tP3.15, W\n"),
                          "9000 P3.15 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  auto up = Times(s.ports, "P2.1", 1), down = Times(s.ports, "P2.1", 0);
  ASSERT_GE(up.size(), 3u);
  ASSERT_GE(down.size(), 3u);
  EXPECT_EQ(down[1] - up[0], 512u);
  EXPECT_EQ(up[1] - down[1], 1536u);
  EXPECT_EQ(down[2] - up[1], 512u);
  EXPECT_EQ(Times(s.ports, "P2.9", 1).size(), 0u);
  EXPECT_EQ(Times(s.ports, "P2.9", 0).size(), 1u);  // the line of its direction
}

TEST(Capcom, CompareRequestWakesIdleAtTheMatch) {
  // T0 at fCPU / 1024 (T0I = 7), 16 ticks a period from T0REL = 0FFF0h; CC0
  // in mode 0 at 0FFF8h with CC0IE. Each request wakes idle; the handler
  // reads T0 within the tick of the match (a tick is 1024 states, the
  // entry a few), so it sees the compare value, and counts.
  auto s = RunWithSignals("\torg\t0\n\tjmp\tStart\n"
                          "\torg\t0040h\n\tjmp\tCc0Int\n"  // CC0INT: vector 10h
                          "\torg\t0200h\n"
                          "Start:\tdiswdt\n"
                          "\tmov\tT0REL, #0FFF0h\n\tmov\tT0, #0FFF0h\n"
                          "\tmov\tCC0, #0FFF8h\n\tmov\tCCM0, #4\n"
                          "\tmov\tCC0IC, #0044h\n\tbset\tIEN\n"
                          "\tmov\tT01CON, #0047h\n"
                          "\tidle\n\tidle\n\tidle\n"
                          "\tbclr\tT01CON.6\n"
                          "Stop:\tjmp\tStop\n"
                          "Cc0Int:\tmov\tR4, T0\n\tadd\tR5, #1\n\treti\n",
                          "");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(5), 3);
  EXPECT_EQ(s.r->R(4), 0xFFF8);
  // Three matches, 8 ticks into the first period and a period (16 ticks)
  // apart: the run lasts at least 8 + 32 ticks.
  EXPECT_GE(s.r->m.cycles, (8u + 32u) * 1024u);
  EXPECT_LT(s.r->m.cycles, (9u + 32u) * 1024u);
}

TEST(Capcom, CaptureTakesTheTimerAtTheSelectedEdges) {
  // P2.2 (CC2IO) rises at 1000 and 5000 and falls at 2000 and 9000; T0
  // counts at fCPU / 8 from 0. Two captures: the ticks between them are
  // the states between the edges / 8.
  const char* edges = "1000 P2.2 1\n2000 P2.2 0\n5000 P2.2 1\n9000 P2.2 0\n";
  struct Case { const char* what; unsigned ccm0; unsigned ticks; } cases[] = {
      {"rising: 1000 to 5000", 0x0100, 500},
      {"falling: 2000 to 9000", 0x0200, 875},
      {"both: 1000 to 2000", 0x0300, 125},
      {"rising, with T1 (ACC)", 0x0900, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char body[400];
    std::snprintf(body, sizeof body,
                  "\tmov\tCCM0, #%u\n"
                  "\tmov\tT01CON, #4040h\n"
                  "W1:\tjnb\tCC2IR, W1\n\tbclr\tCC2IR\n\tmov\tR1, CC2\n"
                  "W2:\tjnb\tCC2IR, W2\n\tbclr\tCC2IR\n\tmov\tR2, CC2\n",
                  c.ccm0);
    auto s = RunWithSignals(Program(body), edges);
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    EXPECT_EQ(uint16_t(s.r->R(2) - s.r->R(1)), c.ticks);
  }
}

TEST(Capcom, CaptureOnCapcom2AndOnAnOutputLatch) {
  // CC16 (P8.0) with T7 at fCPU / 64 (T7I = 3): edges 6400 states apart
  // are 100 ticks.
  auto s = RunWithSignals(Program("\tmov\tCCM4, #1\n\tmov\tT78CON, #0043h\n"
                                  "W1:\textr\t#2\n\tjnb\tCC16IR, W1\n\tbclr\tCC16IR\n\tmov\tR1, CC16\n"
                                  "W2:\textr\t#1\n\tjnb\tCC16IR, W2\n\tmov\tR2, CC16\n"),
                          "3000 P8.0 1\n4000 P8.0 0\n9400 P8.0 1\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(2) - s.r->R(1), 100);
  // The program's own write of an output pin's latch is an edge too.
  s = RunWithSignals(Program("\tmov\tDP2, #4\n\tmov\tCCM0, #0100h\n\tmov\tT0, #77h\n"
                             "\tbset\tP2.2\n\tmov\tR1, CC2IC\n\tmov\tR2, CC2\n"),
                     "");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_TRUE(s.r->R(1) & 0x80);
  EXPECT_EQ(s.r->R(2), 0x77);
}

}  // namespace
}  // namespace c167sim::test
