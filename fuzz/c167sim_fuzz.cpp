// libFuzzer target of the simulator: each input is a memory image loaded at
// address 0, as c167sim loads a HEX image, run for at most 3,000
// instructions with a few serial input bytes, an interrupt source and a
// line speed chosen by the first byte. Any image ends the run with one of
// the statuses c167sim defines (0 ended, 3 --max or input ended, 4 a trap
// without a handler), without a crash, a sanitizer report or a hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asm/program.h"
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/run.h"

namespace {

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "c167sim_fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536 + 1) return -1;  // an image of segment 0
  c167sim::Program p;
  for (size_t i = 1; i < size; ++i) p.data[uint32_t(i - 1)] = data[i];
  c167sim::Config cfg;
  cfg.maxSteps = 3000;
  cfg.input = "12 -3\r\nAb";
  const uint8_t mode = data[0];
  if (mode & 1) cfg.baud = 9600;
  const int vector = 16 + (mode >> 3) % 56;
  if ((mode & 2) && c167sim::IcAddress(vector) != 0)
    cfg.irqs.push_back(c167sim::IrqSource{vector, 7, 0, 0});
  if (mode & 4) cfg.clockHz = 100;  // with the line speed: a byte in less than a state
  c167sim::Machine m;
  c167sim::Reset(m, p, cfg);
  const int status = c167sim::Run(m);
  if (status != 0 && status != 3 && status != 4) Fault("status " + std::to_string(status));
  return 0;
}
