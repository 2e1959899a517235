// Inside RUKS: what the scanner needs from the file layer.
#pragma once
#include <cstdint>

namespace RUKS {
// Runs the INSERT directive after the word "INSERT" was scanned; may set sym.
void InsertDirective(int16_t& sym);
}  // namespace RUKS
