// c167sim --dap: the Debug Adapter Protocol on standard input and output,
// for editors. The command-line debugger's engine does the work: its
// breakpoints, watchpoints, steps and values.
#pragma once
#include <string>

#include "sim/cpu/machine.h"

namespace c167sim::debug {

// Serves one debug session until disconnect or the end of the input; the
// exit status. cfg: the options of the command line (a launch adds its
// own); self: argv[0], beside which rukc is looked for.
int Adapter(const Config& cfg, const std::string& self);

}  // namespace c167sim::debug
