// The debugger's state, shared by its files (internal to sim/debug).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/debug/session.h"
#include "sim/debug/values.h"
#include "sim/debuginfo.h"
#include "sim/sources.h"

namespace c167sim::debug {

// A breakpoint (kind 'b') or a watchpoint on the bytes of a place: 'w'
// stops when they change, 'r' when an instruction reads them, 'a' on both.
struct Breakpoint {
  int number = 0;
  uint32_t addr = 0;
  bool temporary = false, enabled = true;
  std::string condition;
  int ignore = 0, hits = 0;
  char kind = 'b';
  std::string expr;           // a watchpoint's expression
  Value place;                // and its place
  uint32_t size = 0;
  std::vector<uint8_t> old;   // the bytes at the last stop
};

// How a resumed run ends besides breakpoints and the program's end.
// Until: as NextLine, but not back into a loop; Advance: to the address
// given, or out of the frame.
enum class Goal { Continue, StepLine, NextLine, Finish, Instructions, OverCall, Until, Advance };

// A resumed run: its goal and where it started.
struct Resumed {
  Goal goal = Goal::Continue;
  uint64_t count = 0;
  uint32_t to = 0, target = 0, start = 0;
  int file = -1, line = 0;
  uint16_t sp0 = 0;
  size_t depth0 = 0;   // the frames when it started
  bool first = true;   // the instruction it starts on is not a stop
};

// How a resumed run stopped: at a breakpoint or watchpoint (stopNumber
// names it), at its goal, at the program's end; Running: the steps it was
// given are used up and it goes on with the next Proceed.
enum class Stop { Running, Breakpoint, Watchpoint, Reached, Ended };

struct State {
  const Program* prog = nullptr;
  Config cfg;
  const DebugInfo* d = nullptr;
  Options opt;
  Machine m;
  bool started = false;
  std::vector<Breakpoint> bps;
  int nextNumber = 1;
  int values = 0;            // $N of the last print
  size_t selected = 0;       // the selected frame
  int listFile = 0, listNext = 0;  // where a plain list goes on
  std::map<std::string, std::vector<std::string>> sources;
  std::vector<std::string> displays;  // display's expressions, numbered from 1
  SourceMap map;             // where the sources are, found once
  bool mapped = false;
  Resumed run;
  Stop stop = Stop::Reached;
  int stopNumber = 0;
};
extern State g;

// Frames (frames.cpp): the active calls, the selected one's scope, the
// texts of frames and source lines.
std::vector<Frame> Frames();
Scope ScopeOf(size_t k);
std::string FrameText(size_t k, bool withAddress);
std::string SourceLine(int file, int line);  // "10\t  IF n <= 1 THEN"
// Where the text of a source file is: beside the program, in rukc's
// library folders (an INSERT file), in the working directory; else beside.
std::string SourcePath(const std::string& name);
void PrintLocation(size_t k, bool header);    // where frame k stands
// The frame header and source line of frame 0 at the instruction at addr
// (a watchpoint's stop names the line that wrote).
void PrintLine(uint32_t addr);
void ShowDisplays();

// Run control (control.cpp). Resume runs to the next stop; Begin and
// Proceed do the same in pieces of at most `steps` steps (0: no bound), so
// that the debug adapter reads its requests while the program runs.
void Resume(Goal goal, uint64_t count, uint32_t to = 0);
void Begin(Goal goal, uint64_t count, uint32_t to = 0);
Stop Proceed(uint64_t steps);
// The bytes of a watchpoint's place now.
std::vector<uint8_t> BytesOf(const Breakpoint& b);
void StartProgram();
// The code address of a place: FILE:LINE, LINE, PROCEDURE, *ADDRESS.
bool Locate(const std::string& where, uint32_t& addr, std::string& error);

// One command of the session (session.cpp); false for quit.
bool Command(const std::string& line);

}  // namespace c167sim::debug
