// The run-time checks of -ck1 (see checks.h). The failure paths lie behind
// the program, so a check that passes costs its compares and one jump not
// taken. Reports are shared by checks of one kind on one line.
#include "codegen/checks.h"

#include <string>
#include <vector>

#include "chip/sfr.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "scanner/RUKS.h"
#include "sprocs/SProcs.h"

namespace RUKG {

bool RunChecks = false;

namespace {

struct Report {
  std::string text;  // "index out of range at M.mod:12"
};
std::vector<Report> reports;

}  // namespace

// The file and line of the symbol just compiled, the file by its name alone.
std::string CheckPlace() {
  const RUKS::Where at = RUKS::SymbolWhere(true);
  const auto& names = RUKS::SourceNames();
  std::string file = at.file >= 0 && static_cast<size_t>(at.file) < names.size() ? names[at.file] : "";
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  return file + ":" + std::to_string(at.line);
}

std::string ReportFor(const std::string& text) {
  size_t k = 0;
  while (k < reports.size() && reports[k].text != text) ++k;
  if (k == reports.size()) reports.push_back({text});
  return "rtc_" + std::to_string(k);
}

namespace {

// The label of the report for what failed at the current place.
std::string ReportLabel(const char* what) { return ReportFor(std::string(what) + " at " + CheckPlace()); }

}  // namespace

void CheckIndex(int32_t reg, int32_t len) {
  const std::string to = ReportLabel("index out of range");
  Emit("cmp", {R(reg), "#0"});
  Emit("jmp", {"Z", to});
  Emit("cmp", {R(reg), Imm(len)});
  Emit("jmp", {"UGT", to});
}

void CheckIndexReg(int32_t reg, int32_t lenReg) {
  const std::string to = ReportLabel("index out of range");
  Emit("cmp", {R(reg), "#0"});
  Emit("jmp", {"Z", to});
  Emit("cmp", {R(reg), R(lenReg)});
  Emit("jmp", {"UGT", to});
}

void CheckDivisor(int32_t reg) {
  const std::string to = ReportLabel("division by zero");
  Emit("cmp", {R(reg), "#0"});
  Emit("jmp", {"Z", to});
}

void CheckBankRoom() {
  // Room for two banks above the current one: CP + 96 <= STKOV. With the
  // banks above the system stack, the room ends with the internal RAM.
  const int32_t stackLow = StackP - StackSize;
  // (The SFRs follow the internal RAM.)
  const int32_t top = ContextP >= StackP ? static_cast<int32_t>(c167sim::A_DPP0) : stackLow;
  const std::string to = ReportLabel("register banks exhausted");
  // R1 is saved around the compare: pop keeps the carry.
  Emit("push", {"R1"});
  Extp();  // CP is read as a word of the SFR page
  Emit("mov", {"R1", "CP"});
  Emit("cmp", {"R1", Imm(SProcs::HexWord(top - 96 + 1))});
  Emit("pop", {"R1"});
  Emit("jmp", {"NC", to});
}

std::string AssertReport() { return ReportLabel("assertion failed"); }

void PutCheckReports() {
  if (reports.empty()) return;
  Line("");
  Line("; Run-time check reports:");
  for (size_t k = 0; k < reports.size(); ++k) {
    Line("rtc_" + std::to_string(k) + ":");
    Emit("mov", {"R2", Imm("rtctext_" + std::to_string(k))});
    Emit("jmp", {"rtcheck"});
  }
  for (size_t k = 0; k < reports.size(); ++k) {
    Line("rtctext_" + std::to_string(k) + ":");
    // An even number of bytes keeps the next line on a word.
    const bool odd = (reports[k].text.size() + 3) % 2 != 0;
    Emit("DB", {"\"" + reports[k].text + "\", 13, 10, 0" + std::string(odd ? ", 0" : "")});
  }
  SProcs::Put_CheckStop();
}

void ResetChecks() {
  RunChecks = false;
  reports.clear();
}

}  // namespace RUKG
