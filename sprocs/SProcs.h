// SProcs: the serial output subroutines, the framing of write statements,
// the string pool, and HexWord.
#pragma once

#include <cstdint>
#include <string>

namespace SProcs {

struct StringEntry {
  int32_t nr = 0;
  std::string text;  // the literal with its NUL padding, at most 64 characters
  StringEntry* next = nullptr;  // the entry made before this one
};

extern int32_t VarTop;      // first RAM byte after the module variables
extern bool Write_Used;     // the subroutines must be appended
extern int32_t NextString;  // number of the next literal (32 bits: a module may hold more than 32767)
extern StringEntry* StringL;  // newest entry

void InitUnit();
// The head (label) of a loop that waits for S0TIR to send the next
// character; with -wd1 the loop serves the watchdog.
void WaitLoop(const char* label);

// The assembler form of an address or word: "0", four or six upper-case
// hex digits, "h".
std::string HexWord(int32_t v);

void AddString(int32_t nr, const std::string& text);
// The text of string nr up to its first NUL ("" when there is none).
std::string StringText(int32_t nr);
void Start_SProc();
void End_SProcs();
void Write_String(int32_t nr);
void Put_WriteLn();
void Put_Strings();
void Put_Write();
// Only the subroutines the program calls; fast: the loops of writestr and
// writeval tested at their ends, writehex without its buffer (-op3).
struct Routines {
  bool str = true, ln = true, val = true, hex = true;
  bool fast = false;
};
void Put_Write(const Routines& used);
// The general registers that writestr, writeval and writehex may change,
// bit n for Rn (R1 to R5: the text's pointer and its byte, the digit
// buffer's pointers, the divisor or digit count, the digit); writeln
// changes none. Each reads its argument from R1.
constexpr uint16_t kSerialRegs = 0x003E;
// The stop routine of the run-time checks (sprocs/checkstop.cpp).
void Put_CheckStop();

}  // namespace SProcs
