// c167sim --debug: the command-line debugger. Commands come from the -x
// file, then from standard input; their answers go to standard output as
// gdb writes them, between the program's serial output.
#pragma once
#include <string>

#include "asm/debuginfo.h"
#include "asm/program.h"
#include "sim/cpu/machine.h"

namespace c167sim::debug {

struct Options {
  std::string program;  // the file run (sources are looked for beside it)
  std::string script;   // -x FILE, "" for none
};

// Runs the session until quit or the end of the commands; the exit status.
int Session(const Program& prog, const Config& cfg, const DebugInfo& d, const Options& o);

}  // namespace c167sim::debug
