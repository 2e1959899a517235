// c167sim: the machine state, its memory and the run loop.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "program.h"

namespace c167sim {

// A periodic interrupt request: vector `vector` every `period` instructions,
// `count` times (0: without end).
struct IrqSource {
  int vector = 0;
  uint64_t period = 0;
  uint64_t count = 0;
  uint64_t fired = 0;
};

struct Config {
  uint64_t maxSteps = 10'000'000;
  std::string input;            // bytes for the serial receiver, unless inputFile is set
  std::FILE* inputFile = nullptr;
  std::FILE* liveOutput = nullptr;  // serial output also written here as it happens
  std::FILE* trace = nullptr;       // --trace lines go here
  std::vector<IrqSource> irqs;
};

// A write made by the current instruction, for the trace.
struct Change { uint32_t addr; int size; uint16_t before; uint16_t after; };

// The whole 24-bit address space is RAM, allocated in 64 KB segments when
// first touched; the SFR area is ordinary memory with a few registers that
// have side effects (see memory.cpp).
struct Machine {
  const Program* prog = nullptr;
  Config cfg;
  std::array<std::unique_ptr<std::array<uint8_t, 65536>>, 256> seg;
  uint32_t ip = 0;           // physical address of the next instruction
  uint64_t steps = 0;        // instructions executed (idle time counts too)
  // Prefixes: extp/extpr/exts/extr/atomic cover the next `extLeft` instructions.
  int extLeft = 0;
  bool extPage = false, extSeg = false, extReg = false;
  uint32_t extBase = 0;      // page or segment number of the override
  // Serial receiver: the byte in S0RBUF has been read and the next may arrive.
  bool rxTaken = true;
  bool rxEnd = false;        // no more input
  size_t inPos = 0;
  std::string output;        // everything sent through S0TBUF
  bool irqDirty = true;      // an IC register, PSW or a request changed
  std::vector<Change> changes;
  bool tracing = false;
  // Status of the last step.
  bool stopped = false;
  int status = 0;
  std::string message;
};

// Memory as the bus sees it (physical addresses). Word accesses must be even.
uint8_t ReadByte(Machine& m, uint32_t a);
uint16_t ReadWord(Machine& m, uint32_t a);
void WriteByte(Machine& m, uint32_t a, uint8_t v);
void WriteWord(Machine& m, uint32_t a, uint16_t v);
// Reads without side effects (for tests, traces and the stop rules).
uint16_t PeekWord(const Machine& m, uint32_t a);
uint8_t PeekByte(const Machine& m, uint32_t a);
void PokeWord(Machine& m, uint32_t a, uint16_t v);

// Registers.
uint16_t Psw(const Machine& m);
uint16_t Cp(const Machine& m);
uint16_t Gpr(const Machine& m, int k);  // Rk of the current bank

// A 16-bit data address (a long "mem" operand or an indirect address)
// turned into a physical one: DPP[a >> 14] gives the page, unless an
// extp/exts prefix overrides it.
uint32_t DataAddress(const Machine& m, uint16_t a);
// A short register address (an SFR named in a "reg" or "bitoff" field):
// the SFR area, or the ESFR area while an extr prefix is active.
uint32_t ShortAddress(const Machine& m, uint16_t sfr);

// Loads the program, sets the reset state and finds the first instruction.
void Reset(Machine& m, const Program& p, const Config& cfg);

// Executes one instruction (or one interrupt entry, or idle time).
void Step(Machine& m);
// Steps until the run stops; returns the exit status.
int Run(Machine& m);

// Serial and interrupt helpers (serial.cpp).
void RxPull(Machine& m);                          // lets the next byte arrive
void OnRegisterRead(Machine& m, uint32_t a);      // side effects of reads
void OnRegisterWrite(Machine& m, uint32_t a);     // side effects of writes
bool TakeInterrupt(Machine& m);                   // accepts a pending request
bool InterruptCanCome(Machine& m, uint64_t& when);  // for idle and self-jumps
void TickIrqs(Machine& m);                        // raises --irq requests that are due

// Executes instruction `in` (exec.cpp). Sets m.ip; may stop the machine.
void Execute(Machine& m, const Instr& in);

// Stops the run with a status and a message naming the instruction's line.
void Stop(Machine& m, int status, const std::string& message);
void Trap(Machine& m, const Instr& in, const std::string& what);

}  // namespace c167sim
