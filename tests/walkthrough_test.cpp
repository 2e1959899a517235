// The small counting module that shows every stage of a compile, held as
// one complete output file: head and startup code, main body, endless loop,
// the serial subroutines and the vector table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using Strings = std::vector<std::string>;

std::string Hex4(unsigned v) {
  const char* d = "0123456789ABCDEF";
  std::string s = "0";
  for (int shift = 12; shift >= 0; shift -= 4) s += d[(v >> shift) & 15];
  return s + "h";
}

// Name of vector n of the chip (16 to 71).
std::string VectorName(int n) {
  auto num = [](const char* pre, int k) { return pre + std::to_string(k) + "INT"; };
  if (n <= 31) return num("CC", n - 16);
  switch (n) {
    case 32: return "T0INT";
    case 33: return "T1INT";
    case 39: return "CRINT";
    case 40: return "ADCINT";
    case 41: return "ADEINT";
    case 42: return "S0TINT";
    case 43: return "S0RINT";
    case 44: return "S0EINT";
    case 45: return "SCTINT";
    case 46: return "SCRINT";
    case 47: return "SCEINT";
    case 61: return "T7INT";
    case 62: return "T8INT";
    case 63: return "PWMINT";
    case 71: return "S0TBINT";
  }
  if (n <= 38) return num("T", n - 32);
  if (n <= 60) return num("CC", n - 32);
  if (n <= 67) return num("XP", n - 64);
  return num("CC", n - 39);
}

TEST(Walkthrough, CountingModuleCompilesToTheWholeProgram) {
  const std::string src =
      "MODULE M; VAR i: INTEGER; BEGIN i := 5; WHILE i # 0 DO i := i - 1 END; "
      "WriteLn END M.\n";

  Strings e = {
      // head and startup code
      "\tcpu 80c167",
      "\tinclude reg166.inc",
      "dpp3flag\tBIT\tPSW.6",
      "\torg\t0200h\t\t; start at the end of vector-table",
      "RESET:",
      "\tdiswdt\t\t\t; watchdog off ",
      "\tor\tBUSCON0, #13\t; set waitstates",
      "\tbset\tSYSCON.2\t; enable XRAM",
      "\tbset\tSYSCON.8\t; ClockOut on P3.15",
      "\teinit\t\t\t; end of reset",
      "\tmov\tSTKUN, #0FE00h",
      "\tmov\tSTKOV, #0FA00h",
      "\tmov\tSP, #0FE00h",
      "\tmov\tCP, #0F600h",
      "\tnop",
      "\tmov\tR0, #0E7FEh\t; FSP = top of softstack",
      "\tjmp\tmainstart",
      "; End Of Init",
      "",
      // main body
      "mainstart:",
      "\tmov\tR1, #5",
      "\tmov\t0E000h, R1",
      "L00001:",
      "\tmov\tR1, 0E000h",
      "\tcmp\tR1, #0",
      "\tjmp\tEQ, L00002",
      "\tmov\tR1, 0E000h",
      "\tsub\tR1, #1",
      "\tmov\t0E000h, R1",
      "\tjmp\tL00001",
      "L00002:",
      "\tpush\tPSW",
      "\tbclr\tIEN",
      "\tcall\twriteln",
      "\tpop\tPSW",
      // endless loop
      "",
      "; Endlosschleife:",
      "L00003:",
      "\tjmp\tL00003",
      // serial subroutines, digit buffer at 0E002h
      "writestr:",
      "\tmovb\tRL2, [R1+]",
      "\tjmp\tZ, writestr_e",
      "\tmovbz\tS0TBUF, RL2",
      "writestr_1:",
      "\tjnb\tS0TIR, writestr_1",
      "\tbclr\tS0TIR",
      "\tjmp\twritestr",
      "writestr_e:",
      "\tret\t\t\t; writestr",
      "writeln:",
      "\tmov\tS0TBUF, #13",
      "writeln_1:",
      "\tjnb\tS0TIR, writeln_1",
      "\tbclr\tS0TIR",
      "\tmov\tS0TBUF, #10",
      "writeln_2:",
      "\tjnb\tS0TIR, writeln_2",
      "\tbclr\tS0TIR",
      "\tret\t\t\t; writeln",
      "writeval:",
      "\tmov\tR2, #0E002h",
      "\tadd\tR2, #10",
      "\tmov\tR3, R2",
      "\tmov\tMDL, R1",
      "writev_1:",
      "\tmov\tR4, #10",
      "\tdivu\tR4",
      "\tjmp\tZ, writev_2",
      "\tmov\tR5, MDH",
      "\tadd\tR5, #48",
      "\tmov\t[-R2], R5",
      "\tjmp\twritev_1",
      "writev_2:",
      "\tmov\tR5, MDH",
      "\tadd\tR5, #48",
      "\tmov\t[-R2], R5",
      "writev_3:",
      "\tmov\tR5, [R2+]",
      "\tmov\tS0TBUF, R5",
      "writev_4:",
      "\tjnb\tS0TIR, writev_4",
      "\tbclr\tS0TIR",
      "\tcmp\tR2, R3",
      "\tjmp\tEQ, writev_e",
      "\tjmp\twritev_3",
      "writev_e:",
      "\tret\t\t\t; writeval",
      "writehex:",
      "\tmov\tR2, #0E002h",
      "\tadd\tR2, #8",
      "\tmov\tR3, #4",
      "writeh_1:",
      "\tmov\tR4, R1",
      "\tand\tR4, #15",
      "\tadd\tR4, #48",
      "\tcmp\tR4, #57",
      "\tjmp\tULE, writeh_2",
      "\tadd\tR4, #7",
      "writeh_2:",
      "\tmov\t[-R2], R4",
      "\tshr\tR1, #4",
      "\tsub\tR3, #1",
      "\tjmp\tNZ, writeh_1",
      "\tmov\tR3, #4",
      "writeh_3:",
      "\tmov\tR4, [R2+]",
      "\tmov\tS0TBUF, R4",
      "writeh_4:",
      "\tjnb\tS0TIR, writeh_4",
      "\tbclr\tS0TIR",
      "\tsub\tR3, #1",
      "\tjmp\tNZ, writeh_3",
      "\tret\t\t\t; writehex",
      // vector table: no interrupt procedure, so every vector returns
      "",
      "; Vektoren:",
      "\torg\t0000h",
      "\tjmp\tRESET\t\t; Reset",
      "\torg\t0008h",
      "\tbclr\tNMI",
      "\treti",
      "\torg\t0010h",
      "\tbclr\tSTKOF",
      "\treti",
      "\torg\t0018h",
      "\tbclr\tSTKUF",
      "\treti",
      "\torg\t0028h",
      "\tand\tTFR, #" + Hex4(0xFF70),
      "\treti",
      "\torg\t0040h",
  };
  for (int n = 16; n <= 71; ++n) {
    e.push_back("\treti\t\t; " + VectorName(n));
    e.push_back("\tnop");
  }
  std::string expected;
  for (const auto& l : e) expected += l + "\r\n";

  auto r = harness::CompileModule(src);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.log.has_value());
  EXPECT_NE(r.console.find("code generated"), std::string::npos) << r.console;
  ASSERT_TRUE(r.asm_.has_value());
  EXPECT_EQ(harness::Lines(*r.asm_), e);  // line-by-line difference on failure
  EXPECT_EQ(*r.asm_, expected);           // and the exact bytes, CR LF included
}

// The program counts i down to 0, ends the line and stops in its endless loop.
TEST(Walkthrough, CountingModuleRunsToItsEndlessLoop) {
  if (!std::filesystem::exists(RUKC_SIM_PATH)) GTEST_SKIP() << "no simulator";
  auto r = harness::CompileModule(
      "MODULE M; VAR i: INTEGER; BEGIN i := 5; WHILE i # 0 DO i := i - 1 END; "
      "Write(i); WriteLn END M.\n");
  auto sim = harness::Simulate(r, "M.asm", {"--max", "100000"});
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_EQ(sim.output, "0\r\n");
}

}  // namespace
