// c167sim: the texts written after a run that collected (sim/profile.h):
// the --profile report (profile_report.cpp) and the --coverage trace file
// for lcov (coverage.cpp).
#pragma once
#include <string>

#include "sim/cpu/machine.h"
#include "sim/sources.h"

namespace c167sim {

// Procedures, interrupt vectors and an annotated copy of the sources.
std::string ProfileText(const Machine& m, const SourceMap& s, const std::string& programFile);
// The lcov trace file: functions, branches and lines of every source file.
std::string CoverageText(const Machine& m, const SourceMap& s);

}  // namespace c167sim
