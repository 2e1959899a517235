// -db1: the ";@inreg WORD Rn" notes, made true to the final code. Promote
// gives a loop's variable a register and says so; the passes after it may
// use that register for something else where its value is never read again
// (an index scaled in place, a load dropped because the variable is written
// before it is read). Inside each range the note now holds only where the
// register's value is still read on some path (it is then the variable's);
// elsewhere ";@unavail WORD" says the variable is nowhere to be read.
#include <map>
#include <string>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

// ";@inreg WORD Rn" -> WORD and n; false for any other line.
bool InRegNote(const CodeLine& l, std::string& word, int& r) {
  if (l.gone || l.kind != Note || l.text.rfind(";@inreg ", 0) != 0) return false;
  const size_t blank = l.text.rfind(' ');
  word = l.text.substr(8, blank - 8);
  r = RegOf(Operand(l.text.substr(blank + 1)));
  return r >= 0 && !word.empty();
}

// Does line l end the range of WORD: another note on it, the procedure's end?
bool EndsRange(const CodeLine& l, const std::string& word) {
  if (l.gone) return false;
  if (l.kind == Label) return !OwnLabel(l.label);
  if (l.kind == Fixed) return true;
  if (l.kind != Note) return false;
  return l.text == ";@inmem " + word || l.text == ";@unavail " + word || l.text.rfind(";@inreg " + word + " ", 0) == 0 ||
         l.text.rfind(";@end ", 0) == 0;
}

CodeLine NoteLine(const std::string& text) {
  CodeLine l;
  l.kind = Note;
  l.text = text;
  return l;
}

}  // namespace

std::string PromotedWord(const Code& code, size_t i, int r) {
  for (size_t k = i; k-- > 0;) {
    const CodeLine& l = code[k];
    if (l.gone) continue;
    if ((l.kind == Label && !OwnLabel(l.label)) || l.kind == Fixed) return "";
    std::string word;
    int reg = -1;
    if (InRegNote(l, word, reg) && reg == r) {
      // Still open at line i?
      for (size_t j = k + 1; j < i; ++j)
        if (EndsRange(code[j], word)) return "";
      return word;
    }
  }
  return "";
}

void TrueRanges(Code& code) {
  const LabelMap& at = LabelAt(code);
  std::map<size_t, std::vector<CodeLine>> notes;  // line -> notes behind it
  for (size_t n = 0; n < code.size(); ++n) {
    std::string word;
    int r = -1;
    if (!InRegNote(code[n], word, r)) continue;
    bool shown = true;  // the note says the register holds the variable
    for (size_t i = n + 1; i < code.size() && !EndsRange(code[i], word); ++i) {
      const CodeLine& l = code[i];
      if (l.gone || l.kind != Ins) continue;
      // Read again on some path from here (this line included)?
      const bool read = !RegDeadOnPaths(code, i - 1, r, at);
      if (read == shown) continue;
      shown = read;
      notes[i - 1].push_back(NoteLine(read ? code[n].text : ";@unavail " + word));
    }
  }
  if (!notes.empty()) Insert(code, {}, notes);
}

}  // namespace RUKG
