// c167sim: the debug information of the program it runs, and the stop
// report that names the source: the line, the procedure and the active
// calls (docs/debuginfo.md).
#pragma once
#include <string>
#include <vector>

#include "asm/debuginfo.h"
#include "sim/cpu/machine.h"

namespace c167sim {

// The information of the program read from file: the marks of an .asm, or
// NAME.dbg beside a .hex (none when there is no such file). error: why a
// NAME.dbg that is there cannot be read.
DebugInfo LoadDebug(const std::string& file, const Program& prog, std::string& error);

// One active call: the code address it stands at, its procedure and the
// address of its register bank.
struct Frame {
  uint32_t at = 0;
  const DebugProc* proc = nullptr;
  uint32_t bank = 0;
};
// The active calls at address at, innermost first: the return addresses on
// the system stack, as many as the register banks above the first one.
// A caller in the middle of a call sequence (the callee's bank entered with
// add CP, the parameters being computed there, the call not yet made) has
// its own bank below that one.
std::vector<Frame> CallStack(const Machine& m, const DebugInfo& d, uint32_t at);

// The lines that follow a stop's message: where it stopped and the calls.
std::vector<std::string> StopReport(const Machine& m, const DebugInfo& d, uint32_t at);

// The same on m.cfg.notes when m.cfg.debug is set: for the events a run
// goes on after (a watchdog reset, a trap the program handles).
void TellSource(const Machine& m, uint32_t at);

}  // namespace c167sim
