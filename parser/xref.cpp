// The record of declarations and uses for the language server.
#include "parser/xref.h"

namespace XREF {

bool On = false;
std::vector<Ref> Refs;
std::vector<Extent> Extents;
std::vector<Owner> Owners;
std::vector<Alias> Aliases;

namespace {
// Used as a stack, innermost procedure last. It holds indexes because a push to Extents may move
// its elements, which would leave pointers dangling.
std::vector<size_t> open;  // Extents of the procedures being declared
}

void Declared(const RUKG::G_Object* obj, RUKS::Where at) {
  if (!On) return;
  Refs.push_back(Ref{obj, at, true});
  // The owner is the innermost procedure still open, so a procedure's own name must be declared
  // before its ProcBegins, or it would own itself.
  Owners.push_back(Owner{obj, open.empty() ? nullptr : Extents[open.back()].proc});
}

void Aliased(const RUKG::G_Object* obj, const std::string& reg) {
  if (On) Aliases.push_back(Alias{obj, reg});
}

void Used(const RUKG::G_Object* obj) {
  if (On) Refs.push_back(Ref{obj, RUKS::SymbolWhere(false), false});
}

void ProcBegins(const RUKG::G_Object* proc, RUKS::Where at) {
  if (!On) return;
  open.push_back(Extents.size());
  // Until ProcEnds sets the end, the extent is empty: both ends are the name's place.
  Extents.push_back(Extent{proc, at, at});
}

void ProcEnds() {
  if (!On || open.empty()) return;
  Extents[open.back()].to = RUKS::SymbolWhere(true);
  open.pop_back();
}

}  // namespace XREF
