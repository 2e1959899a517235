// Inside RUKG: the assembly line syntax, kept in one place.
//   instruction: TAB mnemonic [TAB operands] [TABs "; " comment] CR LF
//   label:       name ":" CR LF
// (-op3 holds the module's code back as records of the same parts.)
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "codegen/RUKG.h"
#include "codegen/bank.h"
#include "codegen/optim/optim.h"
#include "scanner/RUKS.h"
#include "sprocs/SProcs.h"

namespace RUKG {

// A register number that can index the pool (items of faulty code may hold others).
inline bool IsReg(int32_t r) { return r >= 0 && r <= 15; }

// An element or field whose address a register holds (see Index).
inline bool IsAddress(const G_Item& x) { return x.mode == RegI; }
// A register holds the item: its value or its address.
inline bool InRegister(const G_Item& x) { return x.mode == InReg || x.mode == RegI; }
// The form of an operand of an operator or a comparison, taken after
// Deref: an address that is still one then is that of a whole array
// (an element or field of array type), which no operator takes.
inline int16_t OperandForm(const G_Item& x) { return x.mode == RegI ? int16_t{ArrayForm} : x.type->form; }
// An item just put in a register: a whole array there can only be its
// address (a register procedure's variable of a named array type, an array
// loaded whole), which makes it an item of the elements' type at that
// address.
inline void Settle(G_Item& x) {
  if (x.mode != InReg || x.type->form != ArrayForm) return;
  x.mode = RegI;
  x.type = x.type->base != nullptr ? x.type->base : intType;
}

// The register of a register procedure's variable (or parameter) whose
// item value is `value`: the procedure's variables fill its bank from R15
// down.
inline int32_t ProcReg(int32_t value) { return 16 - value / 2; }

// Operand texts, built in place (the same digits as std::to_string, without
// its temporaries: these run for almost every line written).
inline void AppendNum(std::string& s, int64_t n) {
  char d[24];
  s.append(d, std::to_chars(d, d + sizeof d, n).ptr);
}
inline std::string R(int32_t n) {
  std::string s(1, 'R');
  AppendNum(s, n);
  return s;
}
inline std::string Imm(int64_t n) {
  std::string s(1, '#');
  AppendNum(s, n);
  return s;
}
// An immediate given as text (an address in hex, a label).
inline std::string Imm(std::string_view text) {
  std::string s(1, '#');
  s += text;
  return s;
}
inline std::string Ind(int32_t r) {
  std::string s("[R");
  AppendNum(s, r);
  s += ']';
  return s;
}
inline std::string Disp(int32_t r, int32_t d) {
  std::string s("[R");
  AppendNum(s, r);
  s += "+#";
  AppendNum(s, d);
  s += ']';
  return s;
}
// A frame slot of the current procedure (its frame pointer is R0 in its own
// bank; see FrameBase).
inline std::string Frame(int32_t d) { return Disp(FrameBase(), d); }
// An address as a 16-bit word that a register can hold: data pages are
// reached through DPP k = page mod 4, which holds that page, so the word is
// the address's low 16 bits.
inline int32_t Near(int64_t a) { return static_cast<int32_t>(a & 0xFFFF); }

// The word of a module variable whose item value is adr.
inline std::string GlobalAdr(int32_t adr) { return SProcs::HexWord(RamStart + adr - 2); }

// An instruction line: TAB mnemonic, then TAB and the operands (", "
// between them), then the comment, if any, after its tabs and "; ".
// Every instruction the generator and the runtime routines write comes
// through Emit, one line a call, as its parts (mnemonic, operands,
// comment). The pieces go straight into the output buffer; PutLn ends the
// line and writes the buffer out when it is full. While the code is held
// back for the optimiser (-op3), the line becomes a record of those parts.
struct Note {
  std::string_view text;
  int tabs = 0;  // tabs before "; " (0: no comment)
};
// Appends the line's text to b (no line end); gives where its comment
// begins (b's size when it has none).
inline size_t AppendIns(std::string& b, std::string_view mn, std::initializer_list<std::string_view> ops, Note note) {
  b += '\t';
  b.append(mn);
  const std::string_view* op = ops.begin();
  if (op != ops.end()) {
    b += '\t';
    b.append(*op);
    while (++op != ops.end()) {
      b += ", ";
      b.append(*op);
    }
  }
  const size_t tail = b.size();
  if (note.tabs > 0) {
    b.append(static_cast<size_t>(note.tabs), '\t');
    b += "; ";
    b.append(note.text);
  }
  return tail;
}
inline void Emit(std::string_view mn, std::initializer_list<std::string_view> ops = {}, Note note = {}) {
  if (RUKS::HoldOut) {
    std::string line;
    const size_t tail = AppendIns(line, mn, ops, note);
    HoldIns(std::move(line), mn, ops, tail);
    return;
  }
  AppendIns(RUKS::TAus.buf, mn, ops, note);
  RUKS::PutLn();
}
// A comment after tabs, or none when the text is empty.
inline Note NoteIf(std::string_view text, int tabs) { return text.empty() ? Note{} : Note{text, tabs}; }
// An assembler directive written as one piece (TAB text; no operand of its
// own, no comment).
inline void Directive(std::string_view text) {
  if (RUKS::HoldOut) {
    HoldIns("\t" + std::string(text), text, {}, text.size() + 1);
    return;
  }
  RUKS::TAus.buf += '\t';
  RUKS::TAus.buf.append(text);
  RUKS::PutLn();
}
// A label line: the name, then the rest of the line (":", a comment).
inline void LabelLine(std::string_view name, std::string_view rest = {}) {
  if (RUKS::HoldOut) {
    std::string line(name);
    line += rest;
    HoldLabel(std::move(line), name.size());
    return;
  }
  RUKS::TAus.buf.append(name);
  RUKS::TAus.buf.append(rest);
  RUKS::PutLn();
}
// A comment line (";" and its text) or a blank line.
inline void Comment(std::string_view text) {
  if (RUKS::HoldOut) {
    HoldNote(std::string(text));
    return;
  }
  RUKS::TAus.buf.append(text);
  RUKS::PutLn();
}
// The lines of VERBATIM code, between two comments that mark them: every
// line of the block stands as it was written; the optimiser never touches
// it.
inline void VerbatimLine(std::string_view text) {
  if (RUKS::HoldOut) {
    HoldFixed(std::string(text));
    return;
  }
  RUKS::TAus.buf.append(text);
  RUKS::PutLn();
}
inline void BeginVerbatim() {
  VerbatimLine("; verbatim");
  if (RUKS::HoldOut) HoldVerbatim(true);
}
inline void EndVerbatim() {
  VerbatimLine("; end_verbatim");
  if (RUKS::HoldOut) HoldVerbatim(false);
}
// Any other line (a definition, the head's lines); held back, one the
// optimiser leaves alone.
inline void Line(std::string_view text) {
  if (RUKS::HoldOut) {
    HoldFixed(std::string(text));
    return;
  }
  RUKS::TAus.buf.append(text);
  RUKS::PutLn();
}

// SFRs lie in data page 3: when DPP3 holds another page, the access needs
// a page override for the next instruction(s).
inline void Extp(int n = 1) {
  if (DPP[3] != 3) Emit("extp", {"#3", Imm(n)});
}

}  // namespace RUKG
