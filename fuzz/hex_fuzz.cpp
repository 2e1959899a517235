// libFuzzer target of the Intel HEX reader: reads each input as a HEX file.
// Any text ends with an error or with bytes, all below 16 MB, which written
// out as HEX again read back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "asm/hex.h"

namespace {

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "hex_fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<uint32_t, uint8_t> bytes, back;
  std::string err;
  if (!c167sim::ReadHex(text, bytes, err)) {
    if (err.empty()) Fault("an error without a message");
    return 0;
  }
  for (const auto& [a, b] : bytes)
    if (a >= 0x1000000) Fault("a byte above 16 MB");
  if (!c167sim::ReadHex(c167sim::WriteHex(bytes), back, err)) Fault("written HEX does not read: " + err);
  if (back != bytes) Fault("written HEX reads back other bytes");
  return 0;
}
