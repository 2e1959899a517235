// RIDO: the compiler's entry point, also for programs that run the driver
// many times in one process (the differential tester's runner, the fuzz
// target, tests).
#pragma once

namespace RIDO {

// Brings every unit to the state of a fresh process, in the order the units
// need: each uses what the previous ones set up.
void StartUnits();

// Set by a program whose calling thread already has the stack a compile
// needs: the driver then compiles on that thread instead of starting one
// per compile. The rukc program leaves it false.
extern bool CompileHere;

// The driver: `rukc argv[1..]`; returns the exit status.
int Main(int argc, char** argv);

}  // namespace RIDO
