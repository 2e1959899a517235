// Inside RUKG: helpers shared by operators and statements.
#pragma once

#include <string>

#include "codegen/internal.h"

namespace RUKG {
// Turns a constant condition into a comparison, so that the next
// conditional jump tests it and not whatever was compared before.
void TestConst(G_Item& x);
// The item y as the source operand of an instruction whose other operand
// is a register or the target: an immediate, a register, a module
// variable's word, or the word that y's register addresses (an element or
// field, a register procedure's VAR parameter). Empty for an item that is
// no value (a procedure, a condition, an SFR or a string). Frame variables
// and parameters are loaded first; one of another level, which has been
// reported, gives its register number.
std::string Operand(const G_Item& y);
// Makes x, a value after Deref, a value in a scratch register of its own
// that an operator may change: a variable's own register, or one that
// another holder shares (a cache hit), is copied first.
void Own(G_Item& x);
// Copies x's value into a newly taken scratch register and gives the old
// one back.
void CopyToScratch(G_Item& x);
// An SFR used as an operand of an operator or written by Write: its value
// is read into a scratch register and the item becomes an INTEGER value.
void SfrValue(G_Item& x);
// The prefix an access to the SFR s needs: an extended SFR (its name
// begins with "e", which is dropped) is reached with "extr" ("extpr" when
// DPP3 is remapped); any other SFR needs the page override when DPP3 is
// remapped, if pageToo.
void SfrPrefix(G_Item& s, bool pageToo);
// The extended-SFR prefix alone, for an access that needs no page override.
void EsfrOnly(G_Item& s);
// Register r was given new content: it no longer holds the procedure
// variable its cache entry names.
void Overwritten(int32_t r);
// No register holds the procedure variable with cache key `key` any more.
void ForgetKey(const CacheKey& key);
// No register holds any procedure variable any more (a store through an
// address may have changed any of them).
void ForgetProcedureValues();
// The variable x was given a new value other than through a store of
// assignment (Read): the registers that held its old value no longer do.
void Written(const G_Item& x);
// -lx1's SET operators: x := x op y (+ union, - difference, * intersection,
// / symmetric difference), both SETs after Deref; x := -x.
void SetOp(int16_t op, G_Item& x, G_Item& y);
void SetComplement(G_Item& x);
// Word k of a structured variable (array or record) as an operand; empty
// for an item that is none.
std::string StructWord(const G_Item& x, int32_t size, int32_t k);
// Register r := the current procedure's parameter word at frame offset adr
// (frame procedure) or in its register reg (register procedure).
void ParamWord(int16_t r, int32_t adr, int32_t reg);
// -lx1's character arrays (codegen/chars.cpp). An element is always
// reached through its address (RegI, type charElemType).
bool IsCharArray(const G_Type* t);
// x := the element's code as a CHAR value in its register.
void DerefByte(G_Item& x);
// The element x := the CHAR y; both registers are given back.
void StoreByte(G_Item& x, G_Item& y);
// x := the string constant y (or a one-character literal), padded with 0X;
// false when x is no character array or y no constant text.
bool StoreString(G_Item& x, const G_Item& y);
// Compiles the relation x op y when one side is a character array (the
// other a character array or a constant text); false otherwise.
bool StringRelation(int16_t op, G_Item& x, G_Item& y);
}  // namespace RUKG
