// c167asm: the state of one pass of the reader (internal to the reader and
// its directives).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asm/operands.h"
#include "asm/program.h"

namespace c167sim {

// A generic jump and a label as one pass placed them, for Relax: the
// section is the number of org lines above, `jumpsBefore` the number of
// generic jumps read before the label.
struct JumpSeen {
  std::string key;     // "file:line", as in Layout::jumpSize
  Op op;
  int cond;
  uint32_t addr;
  int size;
  std::string target;  // upper-cased label name
  int section;
};

struct LabelSeen {
  uint32_t addr;
  size_t jumpsBefore;
  int section;
};

// What carries over from one pass to the next.
struct Layout {
  std::map<std::string, uint32_t> labels;  // labels of the pass before
  std::map<std::string, int> jumpSize;     // "file:line" of a generic jmp/call -> its size
  bool grew = false;                       // a generic jump grew in this pass
  bool dropped = false;  // this pass left out a line for a name not known yet
  bool stale = false;    // the labels come from a first pass that left out lines
  // The jumps and labels of this pass, and whether their addresses depend on
  // nothing but the sizes of the generic jumps (no org, DS or EQU that uses a
  // label or "$", every target a plain label).
  std::vector<JumpSeen> jumps;
  std::map<std::string, LabelSeen> seen;
  std::set<std::string> keys;        // of `jumps`
  std::vector<size_t> sectionStart;  // index in `jumps` of each section's first jump
  bool modelled = true;
};

struct Reader {
  Program& p;
  Layout& layout;
  Symbols sym;
  uint32_t loc = 0;
  std::map<uint32_t, int> used;  // byte address -> line that placed it
  bool ended = false;
  int depth = 0;                 // include nesting
  size_t current = 0;            // index of the line being read in p.lines
  std::vector<std::string> reading;  // the file being read and those that include it
  uint64_t included = 0;             // bytes read through include in this pass
};

struct Where {
  std::string file;
  int line;
};

void Error(Reader& r, const Where& w, const std::string& msg);

// Reserves n bytes at the location counter; false (with an error) when one
// of them is already taken or beyond the address space.
bool Place(Reader& r, const Where& w, uint32_t n);

// Reads the lines of a text (the program or an included file).
void ReadText(Reader& r, const std::string& text, const std::string& file);

// Records where the line being read placed its bytes, for the listing.
void Listed(Reader& r, uint32_t addr, uint32_t size);

// "cpu", "include", "org", "assume", "DB", ... Returns false if `u` is none.
bool Directive(Reader& r, const Where& w, const std::string& u, const std::string& arg);

// NAME BIT REG.n, NAME EQU value.
void Definition(Reader& r, const Where& w, const std::string& name, const std::string& kw,
                const std::string& arg);

bool IsDirective(const std::string& upper);

// Starts a new section of the layout model (an org line).
void NewSection(Layout& l);

// Grows the generic jumps of the pass just read as far as the pass's own
// label addresses require, moving the labels behind each grown jump, without
// reading the text again; updates l.jumpSize and `labels`. Does nothing when
// the pass is not modelled.
void Relax(Layout& l, std::map<std::string, uint32_t>& labels);

}  // namespace c167sim
