/*
 * Builds the expected assembler text as lists of lines without line ends, which the caller joins
 * in output order. Head, loop and most routine lines are fixed; SerialRoutines expands marker
 * lines, and VectorTable chooses between a jump and idle code for each slot. The pieces refer to
 * each other by label: the table jumps to RESET in the head, and the head jumps to mainstart,
 * which the body must define.
 */
#include "support/program.h"

namespace support {
namespace {

// The names of vectors 16 to 71 as the vector table comments them.
const char* const kInterrupts[] = {
    "CC0INT",  "CC1INT",  "CC2INT",  "CC3INT",  "CC4INT",  "CC5INT",
    "CC6INT",  "CC7INT",  "CC8INT",  "CC9INT",  "CC10INT", "CC11INT",
    "CC12INT", "CC13INT", "CC14INT", "CC15INT", "T0INT",   "T1INT",
    "T2INT",   "T3INT",   "T4INT",   "T5INT",   "T6INT",   "CRINT",
    "ADCINT",  "ADEINT",  "S0TINT",  "S0RINT",  "S0EINT",  "SCTINT",
    "SCRINT",  "SCEINT",  "CC16INT", "CC17INT", "CC18INT", "CC19INT",
    "CC20INT", "CC21INT", "CC22INT", "CC23INT", "CC24INT", "CC25INT",
    "CC26INT", "CC27INT", "CC28INT", "T7INT",   "T8INT",   "PWMINT",
    "XP0INT",  "XP1INT",  "XP2INT",  "XP3INT",  "CC29INT", "CC30INT",
    "CC31INT", "S0TBINT"};
static_assert(sizeof kInterrupts / sizeof kInterrupts[0] == 56, "vectors 16 to 71");

}  // namespace

// The index is not checked, so n must lie in 16 to 71; 32 gives entry 16, "T0INT".
std::string VectorName(int n) { return kInterrupts[n - 16]; }

Text DefaultHead() {
  return {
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
  };
}

// The label must not occur in the body: after L00001 and L00002 the walkthrough test passes
// L00003.
Text EndlessLoop(const std::string& label) {
  return {"", "; Endlosschleife:", label + ":", "\tjmp\t" + label};
}

Text SerialRoutines(bool paged, const std::string& buffer) {
  // E1, E2 and STRPAGE are markers, replaced or dropped below. Each stands after its label, so a
  // jump back to a polling loop runs the override again. Digits are stored backwards as words from
  // the buffer's end: 10 bytes hold the five digits of 65535, 8 bytes the four of writehex. There
  // a digit of 10 becomes 58, which is above 57, so 7 is added to give 65, "A".
  const Text listing = {
      "writestr:",
      "STRPAGE",
      "\tmovb\tRL2, [R1+]",
      "\tjmp\tZ, writestr_e",
      "E1",
      "\tmovbz\tS0TBUF, RL2",
      "writestr_1:",
      "E1",
      "\tjnb\tS0TIR, writestr_1",
      "E1",
      "\tbclr\tS0TIR",
      "\tjmp\twritestr",
      "writestr_e:",
      "\tret\t\t\t; writestr",
      "writeln:",
      "E1",
      "\tmov\tS0TBUF, #13",
      "writeln_1:",
      "E1",
      "\tjnb\tS0TIR, writeln_1",
      "E2",
      "\tbclr\tS0TIR",
      "\tmov\tS0TBUF, #10",
      "writeln_2:",
      "E2",
      "\tjnb\tS0TIR, writeln_2",
      "\tbclr\tS0TIR",
      "\tret\t\t\t; writeln",
      "writeval:",
      "\tmov\tR2, #" + buffer,
      "\tadd\tR2, #10",
      "\tmov\tR3, R2",
      "E1",
      "\tmov\tMDL, R1",
      "writev_1:",
      "\tmov\tR4, #10",
      "\tdivu\tR4",
      "\tjmp\tZ, writev_2",
      "E1",
      "\tmov\tR5, MDH",
      "\tadd\tR5, #48",
      "\tmov\t[-R2], R5",
      "\tjmp\twritev_1",
      "writev_2:",
      "E1",
      "\tmov\tR5, MDH",
      "\tadd\tR5, #48",
      "\tmov\t[-R2], R5",
      "writev_3:",
      "\tmov\tR5, [R2+]",
      "E1",
      "\tmov\tS0TBUF, R5",
      "writev_4:",
      "E1",
      "\tjnb\tS0TIR, writev_4",
      "E1",
      "\tbclr\tS0TIR",
      "\tcmp\tR2, R3",
      "\tjmp\tEQ, writev_e",
      "\tjmp\twritev_3",
      "writev_e:",
      "\tret\t\t\t; writeval",
      "writehex:",
      "\tmov\tR2, #" + buffer,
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
      "E1",
      "\tmov\tS0TBUF, R4",
      "writeh_4:",
      "E1",
      "\tjnb\tS0TIR, writeh_4",
      "E1",
      "\tbclr\tS0TIR",
      "\tsub\tR3, #1",
      "\tjmp\tNZ, writeh_3",
      "\tret\t\t\t; writehex",
  };
  Text out;
  for (const auto& l : listing) {
    if (l == "E1") {
      // The second operand is the number of instructions covered, so the marker must directly
      // precede them.
      if (paged) out.push_back("\textp\t#3, #1");
    } else if (l == "E2") {
      if (paged) out.push_back("\textp\t#3, #2");
    } else if (l == "STRPAGE") {
      // The top two bits of the address select the page: 8004h shifted right by 14 gives 2. As
      // writestr loops back above this point, the page is worked out anew for each character, at
      // the cost of R3.
      if (paged) {
        out.push_back("\tmov\tR3, R1");
        out.push_back("\tshr\tR3, #14");
        out.push_back("\textp\tR3, #1");
      }
    } else {
      out.push_back(l);
    }
  }
  return out;
}

std::string Hex4(unsigned v) {
  const char* d = "0123456789ABCDEF";
  std::string s = "0";
  // Takes the four digits from the top down; bits above the lowest 16 are dropped. 0E002h gives
  // "0E002h", where the leading zero keeps the assembler from reading a name.
  for (int shift = 12; shift >= 0; shift -= 4) s += d[(v >> shift) & 15];
  return s + "h";
}

// Numbers in `used` other than the four traps and 16 to 71 have no effect.
Text VectorTable(const std::set<int>& used) {
  Text t = {"", "; Vektoren:", "\torg\t0000h", "\tjmp\tRESET\t\t; Reset"};
  struct Trap { int n; const char* org; const char* name; const char* comment;
                Text idle; };
  const Trap traps[] = {
      {2, "0008h", "NMITRAP", "NMI", {"\tbclr\tNMI", "\treti"}},
      {4, "0010h", "STOTRAP", "STKOF", {"\tbclr\tSTKOF", "\treti"}},
      {6, "0018h", "STUTRAP", "STKUF", {"\tbclr\tSTKUF", "\treti"}},
      {10, "0028h", "BTRAP", "BTRAP", {"\tand\tTFR, #0FF70h", "\treti"}},
  };
  // Each trap sets its own origin, four times its number (10 gives 0028h), so the gaps between
  // them need no filler.
  for (const Trap& tr : traps) {
    t.push_back(std::string("\torg\t") + tr.org);
    if (used.count(tr.n))
      t.push_back(std::string("\tjmp\t") + tr.name + "\t\t; " + tr.comment);
    else
      t.insert(t.end(), tr.idle.begin(), tr.idle.end());
  }
  t.push_back("\torg\t0040h");
  for (int n = 16; n <= 71; ++n) {
    if (used.count(n)) {
      t.push_back("\tjmp\t" + VectorName(n));
      // A slot is four bytes, and this origin puts the next vector in place whatever length the
      // jump has: after 32 comes 4 * 33 = 132, "00084h".
      t.push_back("\torg\t" + Hex4(4 * (n + 1)));
    } else {
      // No origin is needed here, since reti and nop take two bytes each and fill the slot
      // exactly.
      t.push_back("\treti\t\t; " + VectorName(n));
      t.push_back("\tnop");
    }
  }
  return t;
}

Text UnusedVectors() { return VectorTable({}); }

}  // namespace support
