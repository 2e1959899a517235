// The A/D converter: conversion times from ADCTC/ADSTC, the modes, ADDAT
// with the channel number, overrun and wait-for-read, the interrupt.
#include "signals.h"

namespace c167sim::test {
namespace {

// AN0 gives the code k mod 1024 from cycle k on (k < 4096): a result
// tells the cycle at which its input was sampled, modulo 1024.
std::string Ramp() {
  std::string s;
  for (int k = 0; k < 4096; ++k) s += std::to_string(k) + " AN0 " + std::to_string(k % 1024) + "\n";
  return s;
}

// States between the samples of two results (less than 1024).
unsigned Apart(uint16_t first, uint16_t second) { return ((second & 0x3FF) - (first & 0x3FF)) & 0x3FF; }

// Waits for ADCIR, clears it and reads ADDAT into `reg`.
std::string TakeResult(const std::string& reg, const std::string& label) {
  return label + ":\tjnb\tADCIR, " + label + "\n\tbclr\tADCIR\n\tmov\t" + reg + ", ADDAT\n";
}

TEST(Adc, ConversionTimeFollowsTheBasicClockAndTheSampleTime) {
  // Fixed channel 0, continuous: two results one conversion time apart.
  // tBC = 4, 2, 16, 8 states (ADCTC 00..11), tS = 8, 16, 32, 64 tBC
  // (ADSTC 00..11), tC = tS + 40 tBC + 2.
  struct Case { const char* what; unsigned con; unsigned tC; } cases[] = {
      {"ADCTC 00, ADSTC 00: 32 + 160 + 2", 0x0090, 194},
      {"ADCTC 01: tBC 2: 16 + 80 + 2", 0x4090, 98},
      {"ADCTC 11: tBC 8: 64 + 320 + 2", 0xC090, 386},
      {"ADCTC 10: tBC 16: 128 + 640 + 2", 0x8090, 770},
      {"ADSTC 01: tS 16 tBC: 64 + 160 + 2", 0x1090, 226},
      {"ADSTC 11 with tBC 2: 128 + 80 + 2", 0x7090, 210},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char start[64];
    std::snprintf(start, sizeof start, "\tmov\tADCON, #0%04Xh\n", c.con);
    auto s = RunWithSignals(Program(start + TakeResult("R1", "W1") + TakeResult("R2", "W2") +
                                    "\tbclr\tADCON.7\n" + TakeResult("R3", "W3") + "\tmov\tR4, ADCON\n"),
                            Ramp());
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    EXPECT_EQ(s.r->R(1) >> 12, 0);  // the channel
    EXPECT_EQ(Apart(s.r->R(1), s.r->R(2)), c.tC);
    // ADST cleared: the conversion under way ended, no other began.
    EXPECT_EQ(Apart(s.r->R(2), s.r->R(3)), c.tC);
    EXPECT_EQ(s.r->R(4) & 0x0180, 0);
  }
}

TEST(Adc, SampleTimeEndsTheSampling) {
  // AN0 steps from 100 to 900 at a cycle; a single conversion started before
  // it samples at the end of its tS. The start cycle is the ADCON write's,
  // which the model keeps: stepping shows it.
  for (unsigned con : {0x0080u, 0x3080u}) {  // tS = 32 or 256 states
    SCOPED_TRACE(con);
    uint64_t tS = con == 0x0080 ? 32 : 256;
    Config cfg;
    auto prog = ReadProgram(Program("\tmov\tADCON, #0" + std::to_string(con / 0x1000) + "080h\n" +
                                    TakeResult("R1", "W1")),
                            "t.asm");
    ASSERT_TRUE(prog.errors.empty());
    Machine m;
    // Find the start with a first run, then put the step just at tS.
    Reset(m, prog, cfg);
    while (!m.stopped && !m.adc.busy) Step(m);
    uint64_t start = m.adc.start;
    for (int side = 0; side < 2; ++side) {
      // side 0: the step comes one state after the sample; 1: at it.
      uint64_t step = start + tS + (side == 0 ? 1 : 0);
      std::string stim = "0 AN0 100\n" + std::to_string(step) + " AN0 900\n";
      auto s = RunWithSignals(Program("\tmov\tADCON, #0" + std::to_string(con / 0x1000) + "080h\n" +
                                      TakeResult("R1", "W1")),
                              stim);
      ASSERT_EQ(s.r->status, 0) << s.r->m.message;
      EXPECT_EQ(s.r->R(1), side == 0 ? 100 : 900);
    }
  }
}

// AN0 5 V, AN1 1.25 V, AN2 the code 100, AN3 2.5 V, against 5 V: 1023
// (5 V gives 1024, the top code is 1023), 256, 100, 512.
const char* kInputs = "0 AN0 5V\n0 AN1 1.25V\n0 AN2 100\n0 AN3 2.5V\n";

TEST(Adc, ModesConvertTheirChannelsInOrder) {
  struct Case {
    const char* what;
    unsigned con;
    unsigned results[4];  // 0: none came (the program waits in vain)
    unsigned after;       // ADCON at the end
  } cases[] = {
      {"fixed, single: one result, ADST and ADBSY clear", 0x0083, {0x3200, 0, 0, 0}, 0x0003},
      {"fixed, continuous: channel 2 again and again, still busy", 0x0092,
       {0x2064, 0x2064, 0x2064, 0x2064}, 0x0192},
      {"scan, single: channels 2, 1, 0, then the end", 0x00A2, {0x2064, 0x1100, 0x03FF, 0}, 0x0022},
      {"scan, continuous: 1, 0, 1, 0", 0x00B1, {0x1100, 0x03FF, 0x1100, 0x03FF}, 0x01B1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char start[64];
    std::snprintf(start, sizeof start, "\tmov\tADCON, #0%04Xh\n", c.con);
    auto s = RunWithSignals(Program(start + TakeResult("R1", "W1") + TakeResult("R2", "W2") +
                                    TakeResult("R3", "W3") + TakeResult("R4", "W4")),
                            kInputs);
    ASSERT_EQ(s.r->status, 0) << s.r->m.message;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.r->R(1 + k), c.results[k]) << "result " << k + 1;
    EXPECT_EQ(s.r->Word(A_ADCON), c.after);
  }
}

TEST(Adc, ReferenceVoltageScalesTheCode) {
  // VAREF 2.5 V: 1.25 V is half the range, code 512; 3 V is above it: 1023.
  auto s = RunWithSignals(Program("\tmov\tADCON, #00A1h\n" + TakeResult("R1", "W1") + TakeResult("R2", "W2")),
                          "0 VAREF 2.5V\n0 AN1 1.25V\n0 AN0 3V\n");
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(1), 0x1200);
  EXPECT_EQ(s.r->R(2), 0x03FF);
}

TEST(Adc, UnreadResultsOverrunUnlessTheConverterWaits) {
  // Fixed channel 0, continuous, ADCTC 01 (tC 98 states); the program takes
  // the flag of two results without reading ADDAT.
  std::string twoFlags = "W1:\tjnb\tADCIR, W1\n\tbclr\tADCIR\nW2:\tjnb\tADCIR, W2\n\tbclr\tADCIR\n";
  // Without ADWR the second result is written over the first: ADEIR.
  auto s = RunWithSignals(Program("\tmov\tADCON, #4090h\n" + twoFlags + "\tmov\tR1, ADDAT\n"), Ramp());
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_TRUE(s.r->Word(A_ADEIC) & 0x80);
  uint16_t second = s.r->R(1);
  // With ADWR the second waits: no ADEIR, and the second flag never comes.
  s = RunWithSignals(Program("\tmov\tADCON, #4290h\n" + twoFlags + "\tmov\tR1, #1\n"), Ramp());
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_FALSE(s.r->Word(A_ADEIC) & 0x80);
  EXPECT_EQ(s.r->R(1), 0);
  EXPECT_EQ(s.r->Word(A_ADCON) & 0x0100, 0x0100);  // still busy: the result waits
  // Read late, the held result follows: no second flag while it waits, and
  // it was sampled one tC after the first.
  s = RunWithSignals(Program("\tmov\tADCON, #4290h\n"
                             "W1:\tjnb\tADCIR, W1\n\tbclr\tADCIR\n"
                             "\tmov\tR5, #60\nD:\tcmpd1\tR5, #0\n\tjmpr\tcc_NZ, D\n"  // longer than tC
                             "\tmov\tR4, ADCIC\n"
                             "\tmov\tR1, ADDAT\n" +
                             TakeResult("R3", "W2")),
                     Ramp());
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(4) & 0x80, 0);
  EXPECT_EQ(Apart(s.r->R(1), s.r->R(3)), 98u);
  EXPECT_FALSE(s.r->Word(A_ADEIC) & 0x80);
  EXPECT_GT(second, 0);
}

TEST(Adc, EndOfConversionInterruptWakesIdle) {
  auto s = RunWithSignals("\torg\t0\n\tjmp\tStart\n"
                          "\torg\t00A0h\n\tjmp\tAdcDone\n"  // ADCINT: vector 28h
                          "\torg\t0200h\n"
                          "Start:\tdiswdt\n"
                          "\tmov\tADCIC, #0044h\n"
                          "\tbset\tIEN\n"
                          "\tmov\tADCON, #0083h\n"
                          "\tidle\n"
                          "\tmov\tR2, #1\n"
                          "Stop:\tjmp\tStop\n"
                          "AdcDone:\tmov\tR1, ADDAT\n\treti\n",
                          kInputs);
  ASSERT_EQ(s.r->status, 0) << s.r->m.message;
  EXPECT_EQ(s.r->R(1), 0x3200);
  EXPECT_EQ(s.r->R(2), 1);
}

}  // namespace
}  // namespace c167sim::test
