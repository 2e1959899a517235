// c167asm: small text helpers shared by the reader and the option parser.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace c167sim {

std::string Upper(std::string s);
std::string Trim(const std::string& s);

// Splits at commas that are outside quotes and brackets; pieces are trimmed.
std::vector<std::string> SplitOperands(const std::string& s);

// A number as the assembler writes it: decimal ("13", "-2"), hexadecimal with
// a leading digit and "h" ("0E000h", "0010000h"), "$" hexadecimal ("$FFFF"),
// binary with "b" ("0101b").
std::optional<int64_t> ParseNumber(const std::string& s);

bool IsIdentStart(char c);
bool IsIdentChar(char c);

}  // namespace c167sim
