// The code held back at -op3: the generator's lines as records, in the
// order written, with the scanner's comments in front of the line they
// came before.
#include <utility>

#include "codegen/optim/lines.h"
#include "scanner/RUKS.h"

namespace RUKG {

namespace {

Code held;
bool verbatim = false;  // inside a VERBATIM block
int override = 0;       // instructions still under a page override

// The scanner's lines waiting in front of the next record: comments, or
// lines of the VERBATIM block they stand in.
void TakeNotes() {
  for (std::string& t : RUKS::HeldNotes) {
    CodeLine& l = held.emplace_back();
    l.kind = verbatim ? Fixed : Note;
    l.text = std::move(t);
  }
  RUKS::HeldNotes.clear();
}

// A line of the generator's, after what the scanner puts in front of it;
// nothing after an early end of the module file.
void Keep(CodeLine&& l) {
  if (RUKS::CutShort) return;
  RUKS::LineNotes();
  TakeNotes();
  held.push_back(std::move(l));
}

// Everything held, the records used up.
Code TakeHeld() {
  TakeNotes();
  Code code = std::move(held);
  HoldStart();
  return code;
}

}  // namespace

void HoldStart() {
  held.clear();
  verbatim = false;
  override = 0;
}

void HoldIns(std::string line, std::string_view mn, std::initializer_list<std::string_view> ops, size_t tailAt) {
  CodeLine l;
  l.kind = Ins;
  l.mn = std::string(mn);
  l.ops.reserve(ops.size());
  for (std::string_view op : ops) l.ops.emplace_back(op);
  l.tail = line.substr(tailAt);
  l.text = std::move(line);
  Freeze(l, override);
  Keep(std::move(l));
}

void HoldLabel(std::string line, size_t nameLen) {
  CodeLine l;
  l.kind = Label;
  l.label = line.substr(0, nameLen);
  l.text = std::move(line);
  Keep(std::move(l));
}

void HoldNote(std::string line) {
  CodeLine l;
  l.kind = verbatim ? Fixed : Note;
  l.text = std::move(line);
  Keep(std::move(l));
}

void HoldFixed(std::string line) {
  CodeLine l;
  l.kind = Fixed;
  l.text = std::move(line);
  Keep(std::move(l));
}

void HoldVerbatim(bool on) { verbatim = on; }

std::string HeldText() { return Render(TakeHeld()); }

void ReleaseHeld() {
  if (!RUKS::HoldOut) return;
  RUKS::TAus.buf += HeldText();
  RUKS::HoldOut = false;
  RUKS::KeepWritten();
}

std::string OptimiseHeld(ModuleFacts& facts) {
  Code code = TakeHeld();
  return RunPipeline(code, facts);
}

}  // namespace RUKG
