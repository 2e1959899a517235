// The debugger's view of the program's data: the types of the debug
// information, where a variable of a frame lives, expressions in the
// source's terms and their values printed as gdb prints them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asm/debuginfo.h"
#include "sim/cpu/machine.h"

namespace c167sim::debug {

// A type of the debug information: INTEGER, BOOLEAN, STRING, SFR, an array
// (count, elems[0]) or a record (fields with their byte offsets).
struct Type {
  std::string kind;  // INTEGER BOOLEAN STRING SFR ARRAY RECORD
  int count = 0;
  std::vector<Type> elems;           // ARRAY: one; RECORD: the fields in order
  std::vector<std::string> names;    // RECORD: field names
  std::vector<int> offsets;          // RECORD: byte offsets
};
Type ParseType(const std::string& text);
int SizeOf(const Type& t);

// The frame a name is looked up in: its code address, its register bank
// and its procedure (none: only the module's names).
struct Scope {
  uint32_t at = 0;
  uint32_t bank = 0;
  const DebugProc* proc = nullptr;
};

// A value: a place in memory (the register banks are memory too) or a
// number; not available where the optimiser keeps the value nowhere.
struct Value {
  Type type;
  bool inMemory = false;
  bool unavailable = false;
  uint32_t addr = 0;
  int64_t number = 0;
  std::string reg;  // "R3" when it is kept in a register of the bank
};

// Evaluates text; error tells what is wrong with it.
Value Evaluate(const Machine& m, const DebugInfo& d, const Scope& s, const std::string& text,
               std::string& error);
// A number or BOOLEAN of a value (the word at its place).
int64_t NumberOf(const Machine& m, const Value& v);
// "5", "TRUE", "{1, 2, 3}", "{x = 1, ok = FALSE}", "<not available>".
// format: 0, 'x', 'd', 't'.
std::string Show(const Machine& m, const Value& v, char format);
// The value of one variable of the scope, by its debug entry.
Value VariableValue(const Machine& m, const DebugInfo& d, const Scope& s, const DebugVar& var);
// Writes number into the value's place; false where it has none.
bool Assign(Machine& m, const Value& v, int64_t number);

}  // namespace c167sim::debug
