// The serial output subroutines appended to a program that writes, the
// lines that frame a write statement, the string pool, and HexWord.
#include "sprocs/SProcs.h"

#include <deque>

#include "codegen/emit.h"

namespace SProcs {

int32_t VarTop = 0xE000;
bool Write_Used = false;
int32_t NextString = 0;
StringEntry* StringL = nullptr;

namespace {

std::deque<StringEntry> pool;  // entries live until the end of the run

using RUKG::Emit;
using RUKG::Imm;
using RUKG::Line;

char HexDigit(int d) { return static_cast<char>(d < 10 ? '0' + d : d + 55); }

// E1 / E2: page overrides in front of SFR accesses when DPP3 is remapped.
void E1() { RUKG::Extp(1); }
void E2() { RUKG::Extp(2); }

}  // namespace

// With -wd1 a character takes its frame time (1 ms at 9600 baud, 8 ms at
// 1200), and a line of several characters is longer than the watchdog's
// period after reset (6.5 ms at 20 MHz), so a program that serves it in its
// own loop would be reset inside these routines. The srvwdt comes before
// the page override, which must stay right in front of its instruction.
void WaitLoop(const char* label) {
  RUKG::Line(std::string(label) + ":");
  if (RUKG::Watchdog) RUKG::Emit("srvwdt");
}

namespace {

// The next byte of the string at R1 into RL2, R1 past it; Z when it is the
// terminating 0.
void NextByte() {
  if (RUKG::DPP[0] != 0 || RUKG::DPP[1] != 1 || RUKG::DPP[2] != 2 || RUKG::DPP[3] != 3) {
    // The strings lie in the code, in the first 64 KB; with the data pages
    // moved to the RAM range, the byte is read through its own page.
    Emit("mov", {"R3", "R1"});
    Emit("shr", {"R3", "#14"});
    Emit("extp", {"R3", "#1"});
  }
  Emit("movb", {"RL2", "[R1+]"});
}

// -op3: the loop tests at its end, one jump a character less.
void WriteStrFast() {
  Line("writestr:");
  NextByte();
  Emit("jmp", {"Z", "writestr_e"});
  Line("writestr_1:");
  E1();
  Emit("movbz", {"S0TBUF", "RL2"});
  WaitLoop("writestr_2");
  E1();
  Emit("jnb", {"S0TIR", "writestr_2"});
  E1();
  Emit("bclr", {"S0TIR"});
  NextByte();
  Emit("jmp", {"NZ", "writestr_1"});
  Line("writestr_e:");
  Emit("ret", {}, {"writestr", 3});
}

// writeval's output loop: the next digit from the buffer at R2 to S0TBUF,
// then the compare with the buffer's end (R3).
void SendDigit() {
  Line("writev_3:");
  Emit("mov", {"R5", "[R2+]"});
  E1();
  Emit("mov", {"S0TBUF", "R5"});
  WaitLoop("writev_4");
  E1();
  Emit("jnb", {"S0TIR", "writev_4"});
  E1();
  Emit("bclr", {"S0TIR"});
  Emit("cmp", {"R2", "R3"});
}

// -op3: the divisor loaded once, the quotient tested by a move, the digit
// loop tested at its end.
void WriteValFast(int32_t v) {
  Line("writeval:");
  Emit("mov", {"R2", Imm(HexWord((v + 10) & 0xFFFF))});
  Emit("mov", {"R3", "R2"});
  Emit("mov", {"R4", "#10"});
  E1();
  Emit("mov", {"MDL", "R1"});
  Line("writev_1:");
  Emit("divu", {"R4"});
  E1();
  Emit("mov", {"R5", "MDH"});
  Emit("add", {"R5", "#48"});
  Emit("mov", {"[-R2]", "R5"});
  E1();
  Emit("mov", {"R5", "MDL"});
  Emit("jmp", {"NZ", "writev_1"});
  SendDigit();
  Emit("jmp", {"NE", "writev_3"});
  Emit("ret", {}, {"writeval", 3});
}

void WriteStr() {
  Line("writestr:");
  NextByte();
  Emit("jmp", {"Z", "writestr_e"});
  E1();
  Emit("movbz", {"S0TBUF", "RL2"});
  WaitLoop("writestr_1");
  E1();
  Emit("jnb", {"S0TIR", "writestr_1"});
  E1();
  Emit("bclr", {"S0TIR"});
  Emit("jmp", {"writestr"});
  Line("writestr_e:");
  Emit("ret", {}, {"writestr", 3});
}

void WriteLnRoutine() {
  Line("writeln:");
  E1();
  Emit("mov", {"S0TBUF", "#13"});
  WaitLoop("writeln_1");
  E1();
  Emit("jnb", {"S0TIR", "writeln_1"});
  E2();
  Emit("bclr", {"S0TIR"});
  Emit("mov", {"S0TBUF", "#10"});
  WaitLoop("writeln_2");
  E2();
  Emit("jnb", {"S0TIR", "writeln_2"});
  Emit("bclr", {"S0TIR"});
  Emit("ret", {}, {"writeln", 3});
}

void WriteVal(int32_t v) {
  Line("writeval:");
  Emit("mov", {"R2", Imm(HexWord(v))});
  Emit("add", {"R2", "#10"});
  Emit("mov", {"R3", "R2"});
  E1();
  Emit("mov", {"MDL", "R1"});
  Line("writev_1:");
  Emit("mov", {"R4", "#10"});
  Emit("divu", {"R4"});
  Emit("jmp", {"Z", "writev_2"});
  E1();
  Emit("mov", {"R5", "MDH"});
  Emit("add", {"R5", "#48"});
  Emit("mov", {"[-R2]", "R5"});
  Emit("jmp", {"writev_1"});
  Line("writev_2:");
  E1();
  Emit("mov", {"R5", "MDH"});
  Emit("add", {"R5", "#48"});
  Emit("mov", {"[-R2]", "R5"});
  SendDigit();
  Emit("jmp", {"EQ", "writev_e"});
  Emit("jmp", {"writev_3"});
  Line("writev_e:");
  Emit("ret", {}, {"writeval", 3});
}

// writehex: the character of R1's low four bits into R4.
void LowDigit() {
  Emit("mov", {"R4", "R1"});
  Emit("and", {"R4", "#15"});
  Emit("add", {"R4", "#48"});
  Emit("cmp", {"R4", "#57"});
  Emit("jmp", {"ULE", "writeh_2"});
  Emit("add", {"R4", "#7"});
  Line("writeh_2:");
}

void WriteHex(int32_t v) {
  Line("writehex:");
  Emit("mov", {"R2", Imm(HexWord(v))});
  Emit("add", {"R2", "#8"});
  Emit("mov", {"R3", "#4"});
  Line("writeh_1:");
  LowDigit();
  Emit("mov", {"[-R2]", "R4"});
  Emit("shr", {"R1", "#4"});
  Emit("sub", {"R3", "#1"});
  Emit("jmp", {"NZ", "writeh_1"});
  Emit("mov", {"R3", "#4"});
  Line("writeh_3:");
  Emit("mov", {"R4", "[R2+]"});
  E1();
  Emit("mov", {"S0TBUF", "R4"});
  WaitLoop("writeh_4");
  E1();
  Emit("jnb", {"S0TIR", "writeh_4"});
  E1();
  Emit("bclr", {"S0TIR"});
  Emit("sub", {"R3", "#1"});
  Emit("jmp", {"NZ", "writeh_3"});
  Emit("ret", {}, {"writehex", 3});
}

// -op3: each digit sent as soon as it is made, the highest first (the word
// rotated round by a digit each time), with no buffer between.
void WriteHexFast() {
  Line("writehex:");
  Emit("mov", {"R3", "#4"});
  Line("writeh_1:");
  Emit("rol", {"R1", "#4"});
  LowDigit();
  E1();
  Emit("mov", {"S0TBUF", "R4"});
  WaitLoop("writeh_3");
  E1();
  Emit("jnb", {"S0TIR", "writeh_3"});
  E1();
  Emit("bclr", {"S0TIR"});
  Emit("sub", {"R3", "#1"});
  Emit("jmp", {"NZ", "writeh_1"});
  Emit("ret", {}, {"writehex", 3});
}

}  // namespace

void InitUnit() {
  Write_Used = false;
  NextString = 0;
  StringL = nullptr;
  pool.clear();
  VarTop = 0xE000;
}

std::string HexWord(int32_t v) {
  // The operand is a word of the target: a negative value is written as its
  // 16-bit two's complement, a value beyond 24 bits as its low 24 bits.
  uint32_t u = v < 0 ? static_cast<uint32_t>(v) & 0xFFFF : static_cast<uint32_t>(v) & 0xFFFFFF;
  std::string s = "0";
  if (u > 0xFFFF) {
    uint32_t h = u >> 16;
    s += HexDigit(h >> 4);
    s += HexDigit(h & 15);
    u &= 0xFFFF;
  }
  for (int shift = 12; shift >= 0; shift -= 4) s += HexDigit((u >> shift) & 15);
  s += 'h';
  return s;
}

void AddString(int32_t nr, const std::string& text) {
  pool.push_back(StringEntry{nr, text.substr(0, 64), StringL});
  StringL = &pool.back();
}

std::string StringText(int32_t nr) {
  for (const StringEntry* e = StringL; e != nullptr; e = e->next)
    if (e->nr == nr) return e->text.substr(0, e->text.find('\0'));
  return "";
}

void Start_SProc() {
  Emit("push", {"PSW"});
  Emit("bclr", {"IEN"});
  Emit("add", {"CP", "#32"});
  Emit("nop");
}

void End_SProcs() {
  Emit("sub", {"CP", "#32"});
  Emit("pop", {"PSW"});
}

void Write_String(int32_t nr) {
  Emit("mov", {"R1", Imm("String" + std::to_string(nr))});
  Emit("call", {"writestr"});
}

void Put_WriteLn() {
  Emit("push", {"PSW"});
  Emit("bclr", {"IEN"});
  Emit("call", {"writeln"});
  Emit("pop", {"PSW"});
  Write_Used = true;
}

void Put_Strings() {
  while (StringL != nullptr) {
    const std::string& t = StringL->text;
    Line("String" + std::to_string(StringL->nr) + ":");
    size_t end = t.find('\0');
    if (end == std::string::npos) end = t.size();
    // The text, then a 0 byte for each NUL it holds from there on.
    std::string bytes = "\"" + t.substr(0, end) + "\"";
    for (size_t i = end; i < t.size(); ++i) bytes += ", 0";
    Emit("DB", {bytes});
    StringL = StringL->next;
  }
}

void Put_Write() { Put_Write(Routines{}); }

void Put_Write(const Routines& used) {
  int32_t v = VarTop & 0xFFFF;
  if (used.str) used.fast ? WriteStrFast() : WriteStr();
  if (used.ln) WriteLnRoutine();
  if (used.val) used.fast ? WriteValFast(v) : WriteVal(v);
  if (used.hex) used.fast ? WriteHexFast() : WriteHex(v);
}

}  // namespace SProcs
