// The program frame: head and startup code, data page mapping, the end of
// the module and the interrupt vector table.
#include <algorithm>
#include <cassert>

#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/frame.h"
#include "codegen/optim/optim.h"

namespace RUKG {

std::array<VekEntry, 72> Vektoren;
bool SfrDeclared = false;

namespace {

// Vector n is called name.
void Enter_Vek(int16_t n, const std::string& name) {
  Vektoren[n].name = name;
  Vektoren[n].used = false;
}

// The name of a numbered source: prefix, the number in decimal, "INT".
std::string Numbered(const char* prefix, int n) {
  std::string s = prefix;
  s += std::to_string(n);
  s += "INT";
  return s;
}

// -op3: the code of the procedures and the main body, from here to the
// module's end, is held back as records (codegen/optim/held.cpp) until
// the optimiser has rewritten it; the output buffer keeps what was
// written before it.
size_t codeStart = 0;

// The code from here on is held back (-op3).
void HoldCode() {
  if (OpLevel < 3) return;
  codeStart = RUKS::TAus.buf.size();
  HoldStart();
  RUKS::HoldOut = true;
}

// What the optimised code calls and whether it can enable an interrupt.
struct CodeFacts {
  SProcs::Routines used;
  bool interrupts = true;
};

// The code held back, optimised (-op3), goes out.
CodeFacts OptimiseCode() {
  CodeFacts f;
  if (!RUKS::HoldOut) return f;
  // Nothing but the held records took the lines written since.
  assert(RUKS::TAus.buf.size() == codeStart);
  if (RUKS::error) {
    // No program: the text stays as the errors left it.
    const std::string code = HeldText();
    RUKS::HoldOut = false;
    RUKS::ReplaceOut(codeStart, code);
    return f;
  }
  RUKG::ModuleFacts facts;
  facts.asyncMemory = false;
  facts.nextLabel = NextLab;
  facts.endLoop = ProgStart == 0;
  facts.notes = RUKS::DebugInfo;
  for (size_t n = 1; n < Vektoren.size(); ++n)
    if (Vektoren[n].used) facts.asyncMemory = true;
  const std::string out = OptimiseHeld(facts);
  RUKS::HoldOut = false;
  NextLab = facts.nextLabel;
  RUKS::ReplaceOut(codeStart, out);
  // The routines an instruction of the optimised code (or VERBATIM code) names.
  f.used = {RUKG::CodeNames("writestr"), RUKG::CodeNames("writeln"), RUKG::CodeNames("writeval"),
            RUKG::CodeNames("writehex"), true};
  // Only an interrupt procedure, SFR writes, VERBATIM code or the board's
  // start-up file can set IEN and an interrupt's enable bit.
  f.interrupts = facts.asyncMemory || SfrDeclared || !ConfFile.empty();
  return f;
}

}  // namespace

// Every vector gets its name, none used.
void InitVectors() {
  for (auto& v : Vektoren) v = VekEntry{};
  Enter_Vek(0, "RESET");
  Enter_Vek(2, "NMITRAP");
  Enter_Vek(4, "STOTRAP");
  Enter_Vek(6, "STUTRAP");
  Enter_Vek(10, "BTRAP");
  for (int16_t n = 16; n <= 31; ++n) Enter_Vek(n, Numbered("CC", n - 16));
  Enter_Vek(32, "T0INT");
  Enter_Vek(33, "T1INT");
  for (int16_t n = 34; n <= 38; ++n) Enter_Vek(n, Numbered("T", n - 32));
  Enter_Vek(39, "CRINT");
  Enter_Vek(40, "ADCINT");
  Enter_Vek(41, "ADEINT");
  Enter_Vek(42, "S0TINT");
  Enter_Vek(43, "S0RINT");
  Enter_Vek(44, "S0EINT");
  Enter_Vek(45, "SCTINT");
  Enter_Vek(46, "SCRINT");
  Enter_Vek(47, "SCEINT");
  for (int16_t n = 48; n <= 60; ++n) Enter_Vek(n, Numbered("CC", n - 32));
  Enter_Vek(61, "T7INT");
  Enter_Vek(62, "T8INT");
  Enter_Vek(63, "PWMINT");
  for (int16_t n = 64; n <= 67; ++n) Enter_Vek(n, Numbered("XP", n - 64));
  for (int16_t n = 68; n <= 70; ++n) Enter_Vek(n, Numbered("CC", n - 39));
  Enter_Vek(71, "S0TBINT");
}

// The head of the program and its startup code.
void Open_Gen() {
  SfrDeclared = false;
  Directive("cpu 80c167");
  Directive("include reg166.inc");
  Line("dpp3flag\tBIT\tPSW.6");
  if (ProgStart != 0) {
    Emit("org", {SProcs::HexWord(ProgStart)});
    Line("");
    Emit("jmp", {"mainstart"});
    HoldCode();
    return;
  }
  Emit("org", {"0200h"}, {"start at the end of vector-table", 2});
  LabelLine(Vektoren[0].name, ":");
  if (!Watchdog) Emit("diswdt", {}, {"watchdog off ", 3});
  // BUSCON0's memory cycle time field holds 15 minus the wait states.
  if (WaitStates < 15) Emit("or", {"BUSCON0", Imm(15 - WaitStates)}, {"set waitstates", 1});
  Emit("bset", {"SYSCON.2"}, {"enable XRAM", 1});
  Emit("bset", {"SYSCON.8"}, {"ClockOut on P3.15", 1});
  if (ConfFile.empty()) Emit("einit", {}, {"end of reset", 3});
  else Emit("include", {ConfFile});
  Emit("mov", {"STKUN", Imm(SProcs::HexWord(StackP))});
  Emit("mov", {"STKOV", Imm(SProcs::HexWord(static_cast<int32_t>(int64_t{StackP} - StackSize)))});
  Emit("mov", {"SP", Imm(SProcs::HexWord(StackP))});
  Emit("mov", {"CP", Imm(SProcs::HexWord(ContextP))});
  Emit("nop");
  // R0 is the software stack pointer; the stack grows down from the top
  // of the RAM range.
  Emit("mov", {"R0", Imm(SProcs::HexWord(RamStop % 65536))}, {"FSP = top of softstack", 1});
  if (RamMapped) MapRAM();
  Emit("jmp", {"mainstart"});
  Line("; End Of Init");
  Line("");
  HoldCode();
}

void MapRAM() {
  // Pages of 16 KB; each page the RAM range touches goes to the data page
  // pointer of its number modulo 4.
  const int32_t first = RamStart / 16384;
  const int32_t last = RamStop / 16384;
  // A later page overwrites an earlier one on the same pointer, so only the
  // last four pages of the range decide.
  for (int32_t p = std::max(first, last - 3); p <= last; ++p)
    DPP[((p % 4) + 4) % 4] = static_cast<int16_t>(p);
  for (int i = 0; i < 4; ++i) Emit("mov", {"DPP" + std::to_string(i), Imm(DPP[i])});
  std::string assume = "assume ";
  for (int i = 0; i < 4; ++i) {
    if (i > 0) assume += ", ";
    assume += "DPP" + std::to_string(i) + ":" + std::to_string(DPP[i]);
  }
  Directive(assume);
}

void Open() { curlev = 0; }

void Init_SProc(int32_t n) { SProcs::VarTop = RamStart + n; }

// The end of the module: the final loop, strings, serial routines, vectors.
void End_Mod() {
  const CodeFacts f = OptimiseCode();
  if (ProgStart == 0) {
    Line("");
    Line("; Endlosschleife:");
    int32_t L = GetLabel();
    NewLabel(L, "");
    BJump(L);
  }
  SProcs::Put_Strings();
  if (SProcs::Write_Used) SProcs::Put_Write(f.used);
  PutCheckReports();
  if (ProgStart == 0) {
    Line("");
    Line("; Vektoren:");
    WriteVectors(f.interrupts);
  }
}

// The vector table: a jump for each vector used, a return for the others.
void WriteVectors(bool interrupts) {
  Emit("org", {"0000h"});
  Emit("jmp", {Vektoren[0].name}, {"Reset", 2});
  struct Trap {
    int n;
    const char* org;
    const char* comment;
    const char* clear;  // the flag bclr clears, if that is how the trap's flag is cleared
  };
  static const Trap traps[] = {
      {2, "0008h", "NMI", "NMI"},
      {4, "0010h", "STKOF", "STKOF"},
      {6, "0018h", "STKUF", "STKUF"},
      {10, "0028h", "BTRAP", nullptr},
  };
  for (const Trap& t : traps) {
    Emit("org", {t.org});
    if (Vektoren[t.n].used) {
      Emit("jmp", {Vektoren[t.n].name}, {t.comment, 2});
      continue;
    }
    // Clears bits 0 to 3 and 7 of the trap flag register, keeps the others.
    if (t.clear != nullptr) Emit("bclr", {t.clear});
    else Emit("and", {"TFR", Imm(SProcs::HexWord(65392))});
    Emit("reti");
  }
  // A program that can enable no interrupt never enters the table from
  // 0040h on: -op3 leaves it out.
  if (!interrupts) return;
  Emit("org", {"0040h"});
  for (int n = 16; n <= 71; ++n) {
    if (Vektoren[n].used) {
      // The next entry starts at its own address whatever this jump's length.
      Emit("jmp", {Vektoren[n].name});
      Emit("org", {SProcs::HexWord(4 * (n + 1))});
    } else {
      Emit("reti", {}, {Vektoren[n].name, 2});
      Emit("nop");
    }
  }
}

}  // namespace RUKG
