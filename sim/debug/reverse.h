// Going backwards: the debugger keeps the history of the run as snapshots
// of the whole machine (history.cpp) and finds an earlier point by
// replaying from the nearest one (reverse.cpp). The replay is exact: the
// same instructions, serial bytes, timer counts, interrupt entries and
// --irq and --stimulus events, so running forwards again from there goes
// through the same history. The front ends (the command line, the debug
// adapter) call the Reverse functions and tell the stop in their terms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace c167sim::debug {

// History (history.cpp), kept by every forward run.
void HistoryStart();           // the program (re)starts: the history begins
void HistoryOutputs();         // before a forward step: output only past the furthest point yet
void HistoryAfterStep();       // after one: takes a snapshot when one is due
uint64_t HistoryFastLimit();   // the step a fast run must stop at to keep them
void HistoryForget();          // the machine was changed by hand: the history begins again here
void HistoryTrim();            // after a backward run: back within the budget
// False, with the reason, where going back cannot work.
bool HistoryUsable(std::string& why);

// What the history keeps now (gdb's "info record").
struct HistoryFigures {
  size_t snapshots = 0;
  uint64_t bytes = 0;      // held by the snapshots
  uint64_t first = 0;      // the step the history begins at
  uint64_t furthest = 0;   // the furthest step the program has run to
};
HistoryFigures HistoryInfo();

// Snapshots by index, in the order of their steps (reverse.cpp's view).
size_t SnapshotCount();
uint64_t SnapshotStep(size_t k);
void Restore(size_t k);              // the machine as it was at snapshot k
void RunTo(uint64_t step);           // forwards, quietly, to that step
// Snapshots at every `every` steps from snapshot k up to `end` (shorter
// stretches to replay); false when there is no room between.
bool Subdivide(size_t k, uint64_t end, uint64_t every);

// Where a backward run stopped.
struct BackStop {
  bool moved = false;         // false: already at the beginning of the history
  bool historyStart = false;  // it ran into the beginning ("No more reverse-execution history.")
  int number = 0;             // reverse-continue: the breakpoint or watchpoint that stopped it
  char kind = 0;              // its kind ('b', 'w', 'r', 'a'), 0 for none
  std::string later, earlier; // a watchpoint's value after and before the access
};

// The backward counterparts of stepi, nexti, step, next, finish and
// continue (reverse.cpp). Each leaves the machine at the point found and
// the selected frame 0; the caller has checked HistoryUsable.
BackStop ReverseStepi();
BackStop ReverseNexti();
BackStop ReverseStep();
BackStop ReverseNext();
BackStop ReverseFinish();    // to the call of the current procedure (the caller checks there is one)
BackStop ReverseContinue();  // to the last breakpoint or watchpoint hit before here

// The command line's reverse commands: runs one (count times) and tells the
// stop as gdb does. what: "stepi", "nexti", "step", "next", "finish",
// "continue".
void ReverseCommand(const std::string& what, uint64_t count);
void InfoRecord();

}  // namespace c167sim::debug
