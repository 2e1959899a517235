// Inside RUKS: what the scanner needs from the file layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace RUKS {
// Runs the INSERT directive after the word "INSERT" was scanned; may set sym.
void InsertDirective(int16_t& sym);
// Drops whatever an earlier compile in this process left open (a run that
// ended at an unexpected end of the module keeps its source files open).
void ResetFiles();
// The library folders an INSERT file is looked for in after the working
// directory and the module's folder, in order, each ending in "/".
std::vector<std::string> LibraryFolders();

// Where the symbols stand, for the editor diagnostics and the source lines
// in the output. Get calls SymbolStart at the first character of every
// symbol it scans (again after a comment) and SymbolEnd when it delivers the
// symbol; in between, a message belongs to the symbol being scanned.
void SymbolStart();
void SymbolEnd();
}  // namespace RUKS
