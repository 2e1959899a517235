// XREF: where the names of a compile are declared and used, for the
// language server. Off unless the server asks for it; the parser then
// records each declaration and each use it resolves, and the procedures'
// extents, while compiling as always.
#pragma once

#include <string>
#include <vector>

#include "codegen/RUKG.h"
#include "scanner/RUKS.h"

namespace XREF {

struct Ref {
  const RUKG::G_Object* obj;
  RUKS::Where at;  // the name's first character
  bool decl;
};

// A procedure's extent, from its name to the end of its declaration.
struct Extent {
  const RUKG::G_Object* proc;
  RUKS::Where from, to;
};

// The procedure (or null: the module) each declared object belongs to.
struct Owner {
  const RUKG::G_Object* obj;
  const RUKG::G_Object* proc;
};

// An SFR declared as another register's alias ("Led = DP2").
struct Alias {
  const RUKG::G_Object* obj;
  std::string reg;
};

extern bool On;
extern std::vector<Alias> Aliases;
extern std::vector<Ref> Refs;
extern std::vector<Extent> Extents;
extern std::vector<Owner> Owners;

// A declaration of the name at `at`.
void Declared(const RUKG::G_Object* obj, RUKS::Where at);
void Aliased(const RUKG::G_Object* obj, const std::string& reg);
// A use at the current symbol.
void Used(const RUKG::G_Object* obj);
// The procedure named at `at` begins; the last one begun ends at the
// symbol read last.
void ProcBegins(const RUKG::G_Object* proc, RUKS::Where at);
void ProcEnds();

}  // namespace XREF
