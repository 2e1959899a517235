// Inside RUKP: the parser's procedures, shared between its files.
#pragma once

#include <cstdint>

#include "codegen/RUKG.h"
#include "parser/RUKP.h"
#include "scanner/RUKS.h"

namespace RUKP {

using RUKG::G_Item;
using RUKG::G_Object;
using RUKG::G_Type;

// Symbol table
void NewObj(G_Object*& obj, int16_t kind);
void find(G_Object*& obj);
void FindField(G_Object*& obj, G_Object* list);
bool IsParam(const G_Object* obj);
void OpenScope();
void CloseScope();

// Declarations
void declarations(int32_t& varsize);
void IdentList(int16_t kind, G_Object*& first);
void TType(G_Type*& type);

// Expressions and statements
void expression(G_Item& x);
// The same where the value is used (not a condition that only jumps).
void ValueExpression(G_Item& x);
void CommaArgument(G_Item& y);
void selector(G_Item& x);
void StatSequence();

// Procedures
void ProcedureDecl(bool small);
// A call of callee, from its name on (the parameters and the call).
void ProcedureCall(const G_Object* callee);
// The module's variables' bytes so far: a function's result word is taken
// there when the first function is declared.
extern int32_t* moduleVarSize;
void Parameter(G_Object*& par, bool callerSmall);

// Scanning shorthands.
inline void Get() { RUKS::Get(sym); }
// expect X, else M: consumes X or reports M.
inline void Expect(int16_t s, const char* msg) {
  if (sym == s) Get();
  else RUKS::Mark(msg);
}

// Nesting of parser constructs. Input may nest deeper than any real
// program; beyond the limit a construct is refused with a message and
// skipped, so that no input exhausts the stack.
bool Deeper();     // enters one level; false (and reported) at the limit
void Shallower();  // leaves it
// Skips symbols until the construct whose opening symbol was just consumed
// is closed: `open` counts
// one more level, `close` one less; stops before a symbol that ends the text.
void SkipNested(int16_t open, int16_t close);
// The same for blocks (called after the opening keyword): PROCEDURE, RECORD, IF, WHILE, FOR open, END closes;
// REPEAT opens, UNTIL closes.
void SkipBlock();

}  // namespace RUKP
