// Inside RUKS: what the scanner needs from the file layer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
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

// What the hints for editors look at (hints.cpp): the symbol before the
// current one and the current one as Get delivered them, the character of
// the last symbol no other symbol code fits, whether a word is a keyword.
extern int16_t PrevSym;
extern int16_t CurSym;
extern char NullChar;
bool IsKeyword(std::string_view word);
// The hint that explains an error message at the current symbol, or "".
std::string HintFor(std::string_view msg);
}  // namespace RUKS
