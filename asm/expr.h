// c167asm: the assembler's expressions.
//
// Numbers in every form the assembler writes, character constants ('A'),
// "$" (the address of the current line), names defined with EQU and labels,
// joined by + - * / and parentheses, with unary minus and the address
// operators SEG, SOF, PAG and POF.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace c167sim {

struct ExprEnv {
  const std::map<std::string, int64_t>* equ = nullptr;      // upper-cased name -> value
  const std::map<std::string, uint32_t>* labels = nullptr;  // upper-cased name -> address
  int64_t here = 0;                                         // the value of "$"
};

struct ExprValue {
  int64_t value = 0;
  bool label = false;    // a label takes part: the value is an address of the program
  std::string missing;   // the first name not defined (its value counts as 0)
};

// False with `err` set when `text` is not an expression (a name not defined
// is not an error here: it is reported through `missing`).
bool Eval(const std::string& text, const ExprEnv& env, ExprValue& out, std::string& err);

}  // namespace c167sim
