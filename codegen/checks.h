// Inside RUKG: the run-time checks of -ck1. A check compares a value in a
// register and, when it fails, jumps to a report of its own behind the
// program: the report hands the text naming the check and its source line
// to the stop routine (SProcs::Put_CheckStop), which sends it on serial
// channel 0 and stops.
#pragma once

#include <cstdint>
#include <string>

namespace RUKG {

// Register reg holds an index that must lie in 1..len.
void CheckIndex(int32_t reg, int32_t len);
// The same against a length in register lenReg (an open array's).
void CheckIndexReg(int32_t reg, int32_t lenReg);
// Register reg holds a divisor that must not be 0.
void CheckDivisor(int32_t reg);
// A call is about to take the next register bank: it and the bank above
// it (which a write statement or an interrupt of the callee takes) must
// lie below the system stack. Written in the caller's bank.
void CheckBankRoom();
// "M.mod:12": the file and line of the symbol just compiled.
std::string CheckPlace();
// The label of the report that sends text ("what at M.mod:12").
std::string ReportFor(const std::string& text);
// The label of the report of an ASSERT that fails on the current line.
std::string AssertReport();
// The reports and the stop routine, behind the code (none without a check).
void PutCheckReports();
void ResetChecks();

}  // namespace RUKG
