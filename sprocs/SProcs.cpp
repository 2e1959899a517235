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

using RUKG::Ins;
using RUKG::Line;

char HexDigit(int d) { return static_cast<char>(d < 10 ? '0' + d : d + 55); }

// E1 / E2: page overrides in front of SFR accesses when DPP3 is remapped.
void E1() { RUKG::Extp(1); }
void E2() { RUKG::Extp(2); }

// The next byte of the string at R1 into RL2, R1 past it; Z when it is the
// terminating 0.
void NextByte() {
  if (RUKG::DPP[0] != 0 || RUKG::DPP[1] != 1 || RUKG::DPP[2] != 2 || RUKG::DPP[3] != 3) {
    // The strings lie in the code, in the first 64 KB; with the data pages
    // moved to the RAM range, the byte is read through its own page.
    Ins("mov", "R3, R1");
    Ins("shr", "R3, #14");
    Ins("extp", "R3, #1");
  }
  Ins("movb", "RL2, [R1+]");
}

// -op3: the loop tests at its end, one jump a character less.
void WriteStrFast() {
  Line("writestr:");
  NextByte();
  Ins("jmp", "Z, writestr_e");
  Line("writestr_1:");
  E1();
  Ins("movbz", "S0TBUF, RL2");
  Line("writestr_2:");
  E1();
  Ins("jnb", "S0TIR, writestr_2");
  E1();
  Ins("bclr", "S0TIR");
  NextByte();
  Ins("jmp", "NZ, writestr_1");
  Line("writestr_e:");
  Line("\tret\t\t\t; writestr");
}

// writeval's output loop: the next digit from the buffer at R2 to S0TBUF,
// then the compare with the buffer's end (R3).
void SendDigit() {
  Line("writev_3:");
  Ins("mov", "R5, [R2+]");
  E1();
  Ins("mov", "S0TBUF, R5");
  Line("writev_4:");
  E1();
  Ins("jnb", "S0TIR, writev_4");
  E1();
  Ins("bclr", "S0TIR");
  Ins("cmp", "R2, R3");
}

// -op3: the divisor loaded once, the quotient tested by a move, the digit
// loop tested at its end.
void WriteValFast(int32_t v) {
  Line("writeval:");
  Ins("mov", "R2, #" + HexWord((v + 10) & 0xFFFF));
  Ins("mov", "R3, R2");
  Ins("mov", "R4, #10");
  E1();
  Ins("mov", "MDL, R1");
  Line("writev_1:");
  Ins("divu", "R4");
  E1();
  Ins("mov", "R5, MDH");
  Ins("add", "R5, #48");
  Ins("mov", "[-R2], R5");
  E1();
  Ins("mov", "R5, MDL");
  Ins("jmp", "NZ, writev_1");
  SendDigit();
  Ins("jmp", "NE, writev_3");
  Line("\tret\t\t\t; writeval");
}

void WriteStr() {
  Line("writestr:");
  NextByte();
  Ins("jmp", "Z, writestr_e");
  E1();
  Ins("movbz", "S0TBUF, RL2");
  Line("writestr_1:");
  E1();
  Ins("jnb", "S0TIR, writestr_1");
  E1();
  Ins("bclr", "S0TIR");
  Ins("jmp", "writestr");
  Line("writestr_e:");
  Line("\tret\t\t\t; writestr");
}

void WriteLnRoutine() {
  Line("writeln:");
  E1();
  Ins("mov", "S0TBUF, #13");
  Line("writeln_1:");
  E1();
  Ins("jnb", "S0TIR, writeln_1");
  E2();
  Ins("bclr", "S0TIR");
  Ins("mov", "S0TBUF, #10");
  Line("writeln_2:");
  E2();
  Ins("jnb", "S0TIR, writeln_2");
  Ins("bclr", "S0TIR");
  Line("\tret\t\t\t; writeln");
}

void WriteVal(int32_t v) {
  Line("writeval:");
  Ins("mov", "R2, #" + HexWord(v));
  Ins("add", "R2, #10");
  Ins("mov", "R3, R2");
  E1();
  Ins("mov", "MDL, R1");
  Line("writev_1:");
  Ins("mov", "R4, #10");
  Ins("divu", "R4");
  Ins("jmp", "Z, writev_2");
  E1();
  Ins("mov", "R5, MDH");
  Ins("add", "R5, #48");
  Ins("mov", "[-R2], R5");
  Ins("jmp", "writev_1");
  Line("writev_2:");
  E1();
  Ins("mov", "R5, MDH");
  Ins("add", "R5, #48");
  Ins("mov", "[-R2], R5");
  SendDigit();
  Ins("jmp", "EQ, writev_e");
  Ins("jmp", "writev_3");
  Line("writev_e:");
  Line("\tret\t\t\t; writeval");
}

// writehex: the character of R1's low four bits into R4.
void LowDigit() {
  Ins("mov", "R4, R1");
  Ins("and", "R4, #15");
  Ins("add", "R4, #48");
  Ins("cmp", "R4, #57");
  Ins("jmp", "ULE, writeh_2");
  Ins("add", "R4, #7");
  Line("writeh_2:");
}

void WriteHex(int32_t v) {
  Line("writehex:");
  Ins("mov", "R2, #" + HexWord(v));
  Ins("add", "R2, #8");
  Ins("mov", "R3, #4");
  Line("writeh_1:");
  LowDigit();
  Ins("mov", "[-R2], R4");
  Ins("shr", "R1, #4");
  Ins("sub", "R3, #1");
  Ins("jmp", "NZ, writeh_1");
  Ins("mov", "R3, #4");
  Line("writeh_3:");
  Ins("mov", "R4, [R2+]");
  E1();
  Ins("mov", "S0TBUF, R4");
  Line("writeh_4:");
  E1();
  Ins("jnb", "S0TIR, writeh_4");
  E1();
  Ins("bclr", "S0TIR");
  Ins("sub", "R3, #1");
  Ins("jmp", "NZ, writeh_3");
  Line("\tret\t\t\t; writehex");
}

// -op3: each digit sent as soon as it is made, the highest first (the word
// rotated round by a digit each time), with no buffer between.
void WriteHexFast() {
  Line("writehex:");
  Ins("mov", "R3, #4");
  Line("writeh_1:");
  Ins("rol", "R1, #4");
  LowDigit();
  E1();
  Ins("mov", "S0TBUF, R4");
  Line("writeh_3:");
  E1();
  Ins("jnb", "S0TIR, writeh_3");
  E1();
  Ins("bclr", "S0TIR");
  Ins("sub", "R3, #1");
  Ins("jmp", "NZ, writeh_1");
  Line("\tret\t\t\t; writehex");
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

void Start_SProc() {
  Ins("push", "PSW");
  Ins("bclr", "IEN");
  Ins("add", "CP, #32");
  Ins("nop");
}

void End_SProcs() {
  Ins("sub", "CP, #32");
  Ins("pop", "PSW");
}

void Write_String(int32_t nr) {
  Ins("mov", "R1, #String" + std::to_string(nr));
  Ins("call", "writestr");
}

void Put_WriteLn() {
  Ins("push", "PSW");
  Ins("bclr", "IEN");
  Ins("call", "writeln");
  Ins("pop", "PSW");
  Write_Used = true;
}

void Put_Strings() {
  while (StringL != nullptr) {
    const std::string& t = StringL->text;
    Line("String" + std::to_string(StringL->nr) + ":");
    size_t end = t.find('\0');
    if (end == std::string::npos) end = t.size();
    std::string db = "\tDB\t\"" + t.substr(0, end) + "\"";
    for (size_t i = end; i < t.size(); ++i) db += ", 0";
    Line(db);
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
