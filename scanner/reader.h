// Inside RUKS: what the scanner needs from the file layer.
#pragma once
#include <cstdint>

namespace RUKS {
// Runs the INSERT directive after the word "INSERT" was scanned; may set sym.
void InsertDirective(int16_t& sym);
// Drops whatever an earlier compile in this process left open (a run that
// ended at an unexpected end of the module keeps its source files open).
void ResetFiles();
}  // namespace RUKS
