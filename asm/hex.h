// c167asm: Intel HEX, the image format of flash programmers and of c167asm.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace c167sim {

// The image as Intel HEX: data records of at most 16 bytes (a record never
// crosses a gap or a 64 KB boundary), an extended linear address record
// (type 04) before the first byte of each 64 KB segment above the first, and
// the end record. Lines end in CR LF.
std::string WriteHex(const std::map<uint32_t, uint8_t>& bytes);

// Reads Intel HEX into `bytes` (physical address -> byte). Checks the form of
// each record, its length and checksum, and the record types (00 data, 01
// end, 02 extended segment address, 04 extended linear address; 03 and 05,
// start addresses, are accepted and ignored). False with `err` ("line N:
// ...") on the first fault, or when the end record is missing.
bool ReadHex(const std::string& text, std::map<uint32_t, uint8_t>& bytes, std::string& err);

}  // namespace c167sim
