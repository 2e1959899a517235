// Timers, ports and the serial baud-rate generator, with times worked out
// from the chip's formulas: a timer ticks every 2^(TxI + 3) states (T5, T6:
// 2^(TxI + 2)), a serial bit takes 32 (S0BRS: 48) x (S0BG + 1) states.
#include <cstdio>

#include "fixture.h"

namespace c167sim::test {
namespace {

// Starts a timer and reads it back after a counted loop. From the cycle the
// control word is written to the read of `mov R1, Tx`:
//   plain loop:  cmpd1 2 + jmpr taken 4 in the first pass, 2 + 2 in the
//                others (the jump cache holds the jump's target; the last
//                pass's jmpr is not taken, 2), then the read's own 2:
//                6 + 4 x (N - 1) + 2 = 4 x N + 4 states;
//   with a read of the timer in each pass (mov R3, Tx, 2 more; 3 in the
//   first pass, an SFR read right after the SFR write): 6 x N + 5.
struct TimerCase {
  const char* what;
  const char* timer;     // register name
  const char* con;       // control register name
  unsigned conValue;
  unsigned start;        // count written before the timer runs
  unsigned reload;       // T0REL/T1REL (CAPCOM timers only)
  int passes;
  bool readEachPass;
  unsigned expect;
  bool request;          // the timer's request flag is set
  const char* ic;
};

std::string TimerBody(const TimerCase& c) {
  char buf[640];
  std::snprintf(buf, sizeof buf,
                "mov T0REL, #0%04Xh\n"
                "mov T1REL, #0%04Xh\n"
                "mov %s, #0%04Xh\n"
                "mov R2, #%d\n"
                "mov %s, #0%04Xh\n"
                "L:\n"
                "%s"
                "cmpd1 R2, #1\n"
                "jmpr cc_NZ, L\n"
                "mov R1, %s\n",
                c.reload, c.reload, c.timer, c.start, c.passes, c.con, c.conValue,
                c.readEachPass ? (std::string("mov R3, ") + c.timer + "\n").c_str() : "", c.timer);
  return buf;
}

TEST(Timers, CountFromTheInputClock) {
  const TimerCase cases[] = {
      // 404 states / 8 = 50 ticks: 16 to the overflow, then from T0REL on: 0F000h + 34.
      {"T0 overflows and reloads", "T0", "T01CON", 0x0040, 0xFFF0, 0xF000, 100, false, 0xF022, true, "T0IC"},
      // T0I = 3: 4004 states / 64 = 62 ticks: 0FFA0h + 62 = 0FFDEh, short of the overflow.
      {"T0 prescaler 64", "T0", "T01CON", 0x0043, 0xFFA0, 0xF000, 1000, false, 0xFFDE, false, "T0IC"},
      // Reads on the way keep the prescaler's remainder: 605 states / 8 = 75 ticks.
      {"T0 read in every pass", "T0", "T01CON", 0x0040, 0x0000, 0x0000, 100, true, 0x004B, false, "T0IC"},
      // T1 in the high byte of T01CON, T1I = 1: 404 / 16 = 25 ticks.
      {"T1 prescaler 16", "T1", "T01CON", 0x4100, 0x0000, 0x0000, 100, false, 0x0019, false, "T1IC"},
      // T1 overflows from 0FFFFh into T1REL: 50 ticks, 1 to the overflow, 49 from 8000h.
      {"T1 reloads", "T1", "T01CON", 0x4000, 0xFFFF, 0x8000, 100, false, 0x8031, true, "T1IC"},
      // Counter mode with T0I = 0 counts T6 overflows; T6 stands: T0 keeps its count.
      {"T0 counter mode", "T0", "T01CON", 0x0048, 0x1234, 0x0000, 100, false, 0x1234, false, "T0IC"},
      // Not running: nothing counts.
      {"T0 stopped", "T0", "T01CON", 0x0000, 0x1234, 0x0000, 100, false, 0x1234, false, "T0IC"},
      // GPT1 down (TxUD): 50 ticks from 10: 11 to the underflow, 39 more down from 0FFFFh.
      {"T3 counts down", "T3", "T3CON", 0x00C0, 0x000A, 0, 100, false, 0xFFD8, true, "T3IC"},
      // GPT1 up: 404 / 8 = 50, from 0FF00h: no overflow.
      {"T2 counts up", "T2", "T2CON", 0x0040, 0xFF00, 0, 100, false, 0xFF32, false, "T2IC"},
      // T4I = 2: 404 / 32 = 12 ticks.
      {"T4 prescaler 32", "T4", "T4CON", 0x0042, 0x0000, 0, 100, false, 0x000C, false, "T4IC"},
      // GPT2 ticks at fCPU / 4: 101 ticks from 0FFC0h: 64 to 0, 37 more from 0.
      {"T5 overflows to 0", "T5", "T5CON", 0x0040, 0xFFC0, 0, 100, false, 0x0025, true, "T5IC"},
      // T6I = 1: 404 / 8 = 50 ticks down from 100: 50.
      {"T6 counts down", "T6", "T6CON", 0x00C1, 0x0064, 0, 100, false, 0x0032, false, "T6IC"},
      // GPT counter mode (TxM = 001) without edges on T3IN: no count.
      {"T3 counter mode", "T3", "T3CON", 0x0048, 0x0005, 0, 100, false, 0x0005, false, "T3IC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunBody(TimerBody(c));
    ASSERT_EQ(r->status, 0) << r->m.message;
    EXPECT_EQ(r->R(1), c.expect);
    uint16_t ic = r->Word(*SfrAddress(c.ic));
    EXPECT_EQ((ic & 0x80) != 0, c.request);
  }
}

// Timer 0 from 0F000h with T0REL = 0F000h and T0I = 0: a request every
// 4096 ticks x 8 = 32768 states. The handler counts and stores T0; after
// `wait` the timer stops.
std::string T0Ticker(const std::string& wait) {
  return "\torg\t0000h\n"
         "\tjmp\tRESET\n"
         "\torg\t0080h\n"
         "\tjmp\tT0INT\n"
         "\torg\t0200h\n"
         "RESET:\n"
         "\tdiswdt\n"  // the long run outlasts the watchdog's period
         "\tmov\tT0REL, #0F000h\n"
         "\tmov\tT0, #0F000h\n"
         "\tmov\tT0IC, #44h\n"
         "\tbset\tIEN\n"
         "\tmov\tT01CON, #40h\n" + wait +
         "\tbclr\tT01CON.6\n"  // T0R: stopped, so the run can end
         "Stop:\tjmp\tStop\n"
         "T0INT:\n"
         "\tmov\tR4, T0\n"
         "\tadd\tR5, #1\n"
         "\treti\n";
}

TEST(Timers, RequestWakesIdle) {
  auto r = RunText(T0Ticker("\tidle\n"));
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(5), 1);
  // The start: reset 6, the reset vector's jmpa 4, four 2-state
  // instructions, bset IEN 4 (it reads PSW right after a move set the
  // flags), the start itself 2: 24. The request comes at 24 + 32768; entry
  // 4 and the first instruction 2: T0 has just been reloaded, at most a
  // tick or two on.
  EXPECT_GE(r->m.cycles, 24u + 32768u);
  EXPECT_LT(r->m.cycles, 24u + 32768u + 40u);
  EXPECT_GE(r->R(4), 0xF000);
  EXPECT_LE(r->R(4), 0xF002);
}

Config LongRun() {
  Config c;
  c.maxSteps = 1'000'000;
  return c;
}

TEST(Timers, PeriodicRequestsOverALongRun) {
  // A busy loop of 62000 passes, 4 states each (cmpd1 2, the jmpr from the
  // jump cache 2), from cycle 26 to about 248030, + 20 states per request
  // taken: entry 4, the vector's jmpa 4 and 2 more (T0INT's first
  // instruction, 4 bytes, sits at 0222h, 2 mod 4), mov 2, add 2, reti 4, and
  // 2 for the loop's jump, which the entry dropped from the jump cache.
  // Requests at 24 + 32768 k: the 7th at 229400, the 8th at 262168.
  auto r = RunText(T0Ticker("\tmov\tR2, #62000\n"
                            "L:\tcmpd1\tR2, #1\n"
                            "\tjmpr\tcc_NZ, L\n"),
                   LongRun());
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(5), 7);
}

TEST(Timers, BitTestOnItselfWaitsForTheOverflow) {
  // T0IE clear: only the flag tells. The wait may not end the run.
  std::string text = T0Ticker("W:\tjnb\tT0IR, W\n\tmov\tR6, #1\n");
  text.replace(text.find("#44h"), 4, "#04h");
  auto r = RunText(text);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(6), 1);
  EXPECT_EQ(r->R(5), 0);
  EXPECT_GE(r->m.cycles, 24u + 32768u);
  EXPECT_LT(r->m.cycles, 24u + 32768u + 20u);
}

TEST(Timers, IdleWithoutTimerInterruptEnds) {
  // T0 runs, but T0IE is clear: nothing can end idle.
  std::string text = T0Ticker("\tidle\n");
  text.replace(text.find("#44h"), 4, "#04h");
  auto r = RunText(text);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(5), 0);
  EXPECT_LT(r->m.cycles, 100u);
}

TEST(Timers, ProgramWritesTakeEffect) {
  // T0 written while it runs: the count goes on from the new value, and a
  // stop keeps the count. The loop L1 takes 6 + 4 x 8 + 4 = 42 states (its
  // jump from the jump cache after the first pass, not taken in the last),
  // so T0 := 0FFFEh 44 states after the start, 5 ticks and 4 states in.
  auto r = RunBody("mov R2, #10\n"
                   "mov T01CON, #40h\n"
                   "L1:\n"
                   "cmpd1 R2, #1\n"
                   "jmpr cc_NZ, L1\n"
                   "mov T0, #0FFFEh\n"
                   "mov R2, #100\n"
                   "L2:\n"
                   "cmpd1 R2, #1\n"
                   "jmpr cc_NZ, L2\n"
                   "bclr T01CON.6\n"
                   "mov R2, #100\n"
                   "L3:\n"
                   "cmpd1 R2, #1\n"
                   "jmpr cc_NZ, L3\n"
                   "mov R1, T0\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  // From the write of T0 to bclr: 2 (mov R2) + 6 + 4 x 98 + 4 (L2) + 2
  // (bclr) = 406 states, with the 4 before: 51 ticks; overflow after 2, 49
  // from T0REL = 0.
  EXPECT_EQ(r->R(1), 0x0031);
  EXPECT_TRUE(r->Word(0xFF9C) & 0x80);
}

// The frame time from S0BG: at 20 MHz, S0BG = 40h gives a bit time of
// 32 x 65 = 2080 states.
TEST(Serial, FrameTimeFollowsTheBaudRateGenerator) {
  struct Case { const char* what; unsigned con; uint64_t frame; } cases[] = {
      {"8N1: 10 bits", 0x8011, 10 * 2080},
      {"two stop bits: 11 bits", 0x8019, 11 * 2080},
      {"S0BRS: 48 per bit", 0xA011, 10 * 48 * 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char body[256];
    std::snprintf(body, sizeof body,
                  "mov S0BG, #40h\n"
                  "mov S0CON, #0%04Xh\n"
                  "mov S0TBUF, #41h\n"
                  "W: jnb S0TIR, W\n",
                  c.con);
    auto r = RunBody(body);
    ASSERT_EQ(r->status, 0) << r->m.message;
    EXPECT_EQ(r->m.output, "A");
    // Sent at 6 + 2 + 2 + 2 = 12; the wait steps 4 states at a time.
    EXPECT_GE(r->m.cycles, 12 + c.frame);
    EXPECT_LT(r->m.cycles, 12 + c.frame + 16);
  }
}

TEST(Serial, GeneratorPacesInputWithoutOverruns) {
  // S0BG = 0: a frame is 10 x 32 = 320 states. The generator starts at
  // cycle 10, so "A" can come at 330 and "B" 320 states after "A" came:
  // the run cannot end before 650, and both arrive although the program
  // reads "A" late.
  Config cfg;
  cfg.input = "AB";
  auto r = RunBody("mov S0BG, #0\n"
                   "mov S0CON, #8011h\n"
                   "W1: jnb S0RIR, W1\n"
                   "bclr S0RIR\n"
                   "mov R3, #100\n"
                   "L: cmpd1 R3, #1\n"
                   "jmpr cc_NZ, L\n"
                   "mov R1, S0RBUF\n"
                   "W2: jnb S0RIR, W2\n"
                   "bclr S0RIR\n"
                   "mov R2, S0RBUF\n",
                   cfg);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), 'A');
  EXPECT_EQ(r->R(2), 'B');
  EXPECT_EQ(r->Word(A_S0CON) & 0x0400, 0);  // S0OE: no overrun
  // "A" read at about 330 + 4 + 600; "B" 320 after "A" came, already there;
  // the final loop does not wait for more input.
  EXPECT_GE(r->m.cycles, 650u);
  EXPECT_LT(r->m.cycles, 330u + 4u + 600u + 40u);
}

TEST(Serial, PacedInputReachesTheReceiveInterruptOfABusyProgram) {
  // The main loop (6000 states) never looks at the channel: each byte
  // comes by S0RINT (vector 43, at 0ACh), one frame apart.
  Config cfg;
  cfg.input = "AB";
  auto r = RunText("\torg\t0000h\n"
                   "\tjmp\tRESET\n"
                   "\torg\t00ACh\n"
                   "\tjmp\tRX\n"
                   "\torg\t0200h\n"
                   "RESET:\n"
                   "\tmov\tS0BG, #0\n"
                   "\tmov\tS0CON, #8011h\n"
                   "\tmov\tS0RIC, #44h\n"
                   "\tbset\tIEN\n"
                   "\tmov\tR2, #1000\n"
                   "L:\tcmpd1\tR2, #1\n"
                   "\tjmpr\tcc_NZ, L\n"
                   "\tbclr\tIEN\n"
                   "Stop:\tjmp\tStop\n"
                   "RX:\tmov\tR4, S0RBUF\n"
                   "\tadd\tR6, R4\n"
                   "\tadd\tR7, #1\n"
                   "\treti\n",
                   cfg);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(7), 2);
  EXPECT_EQ(r->R(6), 'A' + 'B');
}

TEST(Serial, WithoutTheGeneratorBytesGoAtOnce) {
  auto r = RunBody("mov S0BG, #40h\n"
                   "mov S0TBUF, #41h\n"
                   "W: jnb S0TIR, W\n");
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->m.output, "A");
  EXPECT_LT(r->m.cycles, 40u);
}

TEST(Serial, BaudOptionWinsOverTheGenerator) {
  Config cfg;
  cfg.baud = 9600;  // 10 x 20e6 / 9600 = 20833 states
  auto r = RunBody("mov S0BG, #0\n"
                   "mov S0CON, #8011h\n"
                   "mov S0TBUF, #41h\n"
                   "W: jnb S0TIR, W\n",
                   cfg);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_GE(r->m.cycles, 12u + 20833u);
  EXPECT_LT(r->m.cycles, 12u + 20833u + 16u);
}

TEST(Ports, OutputPinChangesAreLoggedAndInputsReadZero) {
  char* text = nullptr;
  size_t size = 0;
  Config cfg;
  cfg.ports = open_memstream(&text, &size);
  // Each instruction takes 2 states from 6 on, a bit instruction 3 as it
  // reads an SFR right after an SFR write: the writes are seen at 8, 10,
  // 13, ...
  auto r = RunBody("mov P2, #0005h\n"     //  8: latch only, no output yet
                   "mov DP2, #0003h\n"    // 10: P2.0 and P2.1 become outputs
                   "bset P2.1\n"          // 13
                   "mov P2, #0007h\n"     // 15: P2.2 is an input; 0 and 1 unchanged
                   "bclr DP2.0\n"         // 18: P2.0 an input again
                   "mov P8, #00FFh\n"     // 20
                   "mov DP8, #0080h\n"    // 22: P8.7 drives its latch
                   "mov R1, P2\n"         // latch 7 on output pin 1 only: 2
                   "mov R7, P8\n",        // 80h
                   cfg);
  std::fclose(cfg.ports);
  std::string log(text, size);
  std::free(text);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(log, "10 P2.0 1\n10 P2.1 0\n13 P2.1 1\n22 P8.7 1\n");
  EXPECT_EQ(r->R(1), 0x0002);
  EXPECT_EQ(r->R(7), 0x0080);
}

}  // namespace
}  // namespace c167sim::test
