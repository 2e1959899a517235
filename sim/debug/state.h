// The debugger's state, shared by its files (internal to sim/debug).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/debug/session.h"
#include "sim/debug/values.h"
#include "sim/debuginfo.h"

namespace c167sim::debug {

struct Breakpoint {
  int number = 0;
  uint32_t addr = 0;
  bool temporary = false, enabled = true;
  std::string condition;
  int ignore = 0, hits = 0;
};

// How a resumed run ends besides breakpoints and the program's end.
enum class Goal { Continue, StepLine, NextLine, Finish, Instructions, OverCall };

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
};
extern State g;

// Frames (frames.cpp): the active calls, the selected one's scope, the
// texts of frames and source lines.
std::vector<Frame> Frames();
Scope ScopeOf(size_t k);
std::string FrameText(size_t k, bool withAddress);
std::string SourceLine(int file, int line);  // "10\t  IF n <= 1 THEN"
void PrintLocation(size_t k, bool header);    // where frame k stands

// Run control (control.cpp).
void Resume(Goal goal, uint64_t count);
void StartProgram();
// The code address of a place: FILE:LINE, LINE, PROCEDURE, *ADDRESS.
bool Locate(const std::string& spec, uint32_t& addr, std::string& error);

}  // namespace c167sim::debug
