// RUKP: the recursive-descent parser with its symbol table, and Compile.
//
// Exports: the version text, the universe's set-up, and Compile, which runs
// one complete compile of a module.
#pragma once

#include <string>

#include "codegen/RUKG.h"

namespace RUKP {

extern std::string VerStr;          // version text printed in banners
extern int16_t sym;                 // the current symbol, not yet consumed
extern RUKG::G_Object* topScope;    // header of the innermost open scope
extern RUKG::G_Object* universe;    // header of the predeclared identifiers
extern RUKG::G_Object* guard;       // sentinel ending every object list
extern bool ProcPar;                // an actual parameter is being parsed

void InitUnit();  // builds the universe; needs RUKG's predeclared types

// Compiles name.mod into name.asm (and name.log when it has errors).
void Compile(const std::string& name);

}  // namespace RUKP
