// The stop routine of the run-time checks (-ck1): a failed check's report
// jumps here with R2 holding the address of its text (a line ending in CR
// LF and a 0 byte, in the code's first 64 KB). The routine sends the text
// on serial channel 0 as the write statements do and stops in an endless
// loop with interrupts disabled. The watchdog stays as the program left
// it: with -wd1 the routine serves it while a character leaves (the line
// outlasts its period at 9600 baud), and the stop loop, which does not,
// is reset once its period has passed.
// Only the registers of the bank current at the failure are used; R2 keeps
// the text's address for a debugger (c167sim shows the text in its stop
// message when the loop at rtcheck_stop is reached).
#include "sprocs/SProcs.h"

#include "codegen/emit.h"

namespace SProcs {

void Put_CheckStop() {
  using RUKG::Emit;
  using RUKG::Line;
  Line("rtcheck:");
  Emit("bclr", {"IEN"});
  Emit("mov", {"R1", "R2"});
  Line("rtcheck_1:");
  if (RUKG::DPP[0] != 0 || RUKG::DPP[1] != 1 || RUKG::DPP[2] != 2 || RUKG::DPP[3] != 3) {
    // The data pages are moved to the RAM range: the text is read through
    // the page of its own address.
    Emit("mov", {"R3", "R1"});
    Emit("shr", {"R3", "#14"});
    Emit("extp", {"R3", "#1"});
  }
  Emit("movb", {"RL4", "[R1+]"});
  Emit("jmp", {"Z", "rtcheck_stop"});
  RUKG::Extp();
  Emit("movbz", {"S0TBUF", "RL4"});
  SProcs::WaitLoop("rtcheck_2");
  RUKG::Extp();
  Emit("jnb", {"S0TIR", "rtcheck_2"});
  RUKG::Extp();
  Emit("bclr", {"S0TIR"});
  Emit("jmp", {"rtcheck_1"});
  Line("rtcheck_stop:");
  Emit("jmp", {"rtcheck_stop"});
}

}  // namespace SProcs
