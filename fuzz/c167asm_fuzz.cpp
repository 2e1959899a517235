// libFuzzer target of the assembler: reads each input as the text of an
// assembly file and checks what a user relies on for any text:
//  - the reader ends (no crash, no sanitizer report, no hang), with errors
//    or with a program;
//  - a program without errors writes HEX that reads back to the same bytes,
//    all below 16 MB, and a listing; its binary image (when it spans at most
//    1 MB) is as long as the span of its bytes.
// Included files are looked up beside "fuzz.asm", in the working folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "asm/hex.h"
#include "asm/listing.h"
#include "asm/program.h"

namespace {

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "c167asm_fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  c167sim::Program p = c167sim::ReadProgram(text, "fuzz.asm");
  if (!p.errors.empty()) return 0;
  for (const auto& [a, b] : p.data)
    if (a >= 0x1000000) Fault("a byte above 16 MB");
  std::string hex = c167sim::WriteHex(p.data), err;
  std::map<uint32_t, uint8_t> back;
  if (!c167sim::ReadHex(hex, back, err)) Fault("its own HEX does not read: " + err);
  if (back != p.data) Fault("its own HEX reads back other bytes");
  (void)c167sim::WriteListing(p, "fuzz.asm");
  if (!p.data.empty()) {
    uint64_t span = uint64_t(p.data.rbegin()->first) - p.data.begin()->first + 1;
    if (span <= (1u << 20) && c167sim::BinaryImage(p.data).size() != span)
      Fault("the binary image does not span the bytes");
  }
  return 0;
}
