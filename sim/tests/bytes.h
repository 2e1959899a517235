// Programs given as machine bytes: each instruction's bytes, worked out by
// hand from the encoding tables, placed from an address on, and run in
// process.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "fixture.h"

namespace c167sim::test {

using Bytes = std::vector<uint8_t>;

struct Image {
  Program prog;
  uint32_t loc = 0x0200;
};

// One instruction: its bytes become code at the location counter.
inline void Ins(Image& im, const Bytes& b) {
  Instr in;
  in.addr = im.loc;
  in.size = int(b.size());
  in.line = int(im.prog.code.size()) + 1;
  in.file = "bytes";
  for (uint8_t x : b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", unsigned(x));
    in.text += buf;
  }
  im.prog.at[im.loc] = im.prog.code.size();
  im.prog.code.push_back(in);
  for (uint8_t x : b) im.prog.data[im.loc++] = x;
}

inline void Code(Image& im, uint32_t at, std::initializer_list<Bytes> ins) {
  im.loc = at;
  for (const Bytes& b : ins) Ins(im, b);
}

inline std::unique_ptr<Result> RunImage(const Image& im, Config cfg = {}) {
  auto r = std::make_unique<Result>();
  r->prog = im.prog;
  if (cfg.maxSteps == 10'000'000) cfg.maxSteps = 100'000;
  Reset(r->m, r->prog, cfg);
  r->status = Run(r->m);
  return r;
}

// The instructions placed at 0200h, then "jmpr cc_UC, $" (0D FF), the loop
// on itself that ends a program.
inline std::unique_ptr<Result> RunCode(std::initializer_list<Bytes> ins, Config cfg = {}) {
  Image im;
  Code(im, 0x0200, ins);
  Ins(im, {0x0D, 0xFF});
  return RunImage(im, cfg);
}

// mov Rn, #v: E6 Fn ## ## (the reg,#data16 form with RR = F0+n).
inline Bytes MovI(int n, uint16_t v) { return {0xE6, uint8_t(0xF0 + n), uint8_t(v), uint8_t(v >> 8)}; }
// mov PSW, #v: E6 88 ## ##.
inline Bytes MovPsw(uint16_t v) { return {0xE6, 0x88, uint8_t(v), uint8_t(v >> 8)}; }

}  // namespace c167sim::test
