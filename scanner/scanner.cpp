// The lexical scanner: turns the character stream into symbols.
#include <array>

#include "scanner/RUKS.h"
#include "scanner/reader.h"

namespace RUKS {

std::string id;
int32_t val = 0;
bool CharLit = false;
int16_t PrevSym = 0;
int16_t CurSym = 0;
char NullChar = 0;

namespace {

struct KeyEntry {
  int16_t code;
  std::string word;  // at most 12 characters
};

std::array<KeyEntry, 31> keyTab;  // used from index 1
int16_t nkw = 1;

void EnterKW(int16_t code, std::string_view word) {
  // Index 30 is the last slot. A word cut at 12 characters could not match, since Ident compares
  // the whole id.
  keyTab[nkw] = KeyEntry{code, std::string(word.substr(0, 12))};
  ++nkw;
}

bool ok = true;  // result of the last ReadMod inside Get

// Without the cast, a char of 128 or above could be negative and pass Scan's blank test (<= 32).
unsigned char U(char c) { return static_cast<unsigned char>(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Cap(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsHexDigit(char c) { return IsDigit(c) || (Cap(c) >= 'A' && Cap(c) <= 'F'); }

// ch is a one-character lookahead: after a complete symbol it holds the first character not yet
// used. It counts only while ok is true, hence the "ok &&" before the tests that follow a Next.
void Next() { ok = ReadMod(ch); }

// Nested comments; entered with ch on the "*" after "(". The nesting is
// counted rather than recursed into, so no depth of comments can exhaust
// the stack.
void Comment() {
  // The opening "*" is consumed before the loop, so "(*)" does not close itself. In "(* a (* b *)
  // c *)" depth runs 1, 2, 1, 0.
  long depth = 1;
  Next();
  while (depth > 0) {
    if (!ok) {
      Mark("comment not terminated");
      return;
    }
    if (ch == '(') {
      // When no "*" follows, the new character stays unread for the next round, so "((*" still
      // opens a level and "**)" still closes one.
      Next();
      if (ok && ch == '*') {
        ++depth;
        Next();
      }
    } else if (ch == '*') {
      Next();
      if (ok && ch == ')') {
        --depth;
        Next();
      }
    } else {
      Next();
    }
  }
}

void Do_String(int16_t& sym) {
  id.clear();
  sym = string;
  while (ch != '"') {
    id += ch;
    Next();
    if (!ok) break;
    // Tested after the lookahead is read, so exactly 63 characters followed by the closing quote
    // are accepted.
    if (id.size() == 63 && ch != '"') {
      Mark("string too long!");
      return;
    }
  }
  // Padded with NULs to an even length, at least one: the string pool's
  // "DB" lines rely on the terminating zero.
  id += '\0';
  // "AB" becomes 3 characters with the first NUL and 4 with this one; "ABC" is already even after
  // the first.
  if (id.size() % 2 != 0) id += '\0';
  Next();
}

void Number(int16_t& sym) {
  val = 0;
  sym = number;
  do {
    int32_t d = ch - '0';
    // Tests before multiplying, so val never exceeds 65535: with val 6553 a digit 5 passes (65530
    // / 10 = 6553), a digit 6 fails (65529 / 10 = 6552).
    if (val <= (65535 - d) / 10) {
      val = val * 10 + d;
    } else {
      Mark("number too large");
      val = 0;
    }
    Next();
  } while (ok && IsDigit(ch));
}

// -lx1: a number may be a character literal, hex digits ending in X (0AX,
// 41X); read in full, its digits are decimal unless the X follows.
void Lx1Number(int16_t& sym) {
  std::string digits;
  do {
    digits += Cap(ch);
    Next();
  } while (ok && IsHexDigit(ch));
  sym = number;
  val = 0;
  if (ok && ch == 'X') {
    Next();
    CharLit = true;
    for (char c : digits) {
      val = val * 16 + (IsDigit(c) ? c - '0' : c - 'A' + 10);
      if (val > 255) {
        Mark("value out of range");
        val = 0;
        return;
      }
    }
    return;
  }
  for (char c : digits) {
    if (!IsDigit(c)) {
      Mark("illegal number");
      val = 0;
      return;
    }
    const int32_t d = c - '0';
    if (val > (65535 - d) / 10) {
      Mark("number too large");
      val = 0;
      return;
    }
    val = val * 10 + d;
  }
}

void HexNumber(int16_t& sym) {
  val = 0;
  sym = number;
  do {
    char c = Cap(ch);
    int32_t d;
    if (IsDigit(c)) {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      // Reached only for the character right after "$", as the loop continues on hex digits only.
      // That character is consumed, and d = -1 skips the accumulation.
      Mark(" illegal hexnumber");
      val = 0;
      d = -1;
    }
    if (d >= 0) {
      // FFFF fits: at the last digit val is 4095 and (65535 - 15) / 16 = 4095. A digit that would
      // overflow is reported and dropped, leaving val as it was.
      if (val <= (65535 - d) / 16) val = val * 16 + d;
      else Mark("number too large");
    }
    Next();
  } while (ok && IsHexDigit(ch));
}

void BinNumber(int16_t& sym) {
  val = 0;
  sym = number;
  do {
    if (ch == '0' || ch == '1') {
      int32_t d = ch - '0';
      if (val <= (65535 - d) / 2) {
        val = val * 2 + d;
      } else {
        Mark("number too large");
        val = 0;
      }
    } else {
      Mark("illegal binnumber");
      val = 0;
    }
    Next();
  } while (ok && (ch == '0' || ch == '1'));
}

void Ident(int16_t& sym) {
  id.clear();
  do {
    if (id.size() < 64) id += ch;
    Next();
  } while (ok && (IsLetter(ch) || IsDigit(ch) || ch == '_'));
  if (std::string_view(id) == "INSERT") {
    InsertDirective(sym);
    return;
  }
  if (std::string_view(id) == "PROCEDURE" && ok && ch == '*') {
    id += '*';
    Next();
  }
  // Every keyword begins with a capital: other words need no search.
  if (id[0] >= 'A' && id[0] <= 'Z') {
    for (int16_t k = 1; k < nkw; ++k) {
      if (keyTab[k].word == id) {
        sym = keyTab[k].code;
        return;
      }
    }
  }
  // -lx1 reserves CASE, RETURN and IN, as Oberon-07 does; below that
  // level they are names.
  sym = ident;
  if (LangLevel > 0 && std::string_view(id) == "CASE") sym = case_;
  if (LangLevel > 0 && std::string_view(id) == "RETURN") sym = return_;
  if (LangLevel > 0 && std::string_view(id) == "IN") sym = in_;
}

}  // namespace

void InitUnit() {
  nkw = 1;
  EnterKW(do_, "DO");
  EnterKW(if_, "IF");
  EnterKW(of, "OF");
  EnterKW(or_, "OR");
  EnterKW(xorb, "XORB");
  EnterKW(orb, "ORB");
  EnterKW(andb, "ANDB");
  EnterKW(end, "END");
  EnterKW(mod, "MOD");
  EnterKW(var, "VAR");
  EnterKW(else_, "ELSE");
  EnterKW(then, "THEN");
  EnterKW(type, "TYPE");
  EnterKW(array, "ARRAY");
  EnterKW(begin, "BEGIN");
  EnterKW(const_, "CONST");
  EnterKW(elsif, "ELSIF");
  EnterKW(while_, "WHILE");
  EnterKW(record, "RECORD");
  EnterKW(procedure, "PROCEDURE");
  EnterKW(smallprocedure, "PROCEDURE*");
  EnterKW(div_, "DIV");
  EnterKW(module, "MODULE");
  EnterKW(for_, "FOR");
  EnterKW(repeat, "REPEAT");
  EnterKW(to, "TO");
  EnterKW(until, "UNTIL");
  EnterKW(sfr, "SFR");
  EnterKW(verbatim, "VERBATIM");
  ch = 0;
  id.clear();
  val = 0;
  error = false;
  errpos = 0;
  IncFileOpen = false;
  IncPos = 0;
  ModLine = 0;
  EditorDiag = false;
  SourceLines = false;
  DebugInfo = false;
  LangLevel = 0;
  ResetFiles();
}

namespace {

// A number, a word, or a character that starts no symbol.
void Other(int16_t& sym) {
  if (IsDigit(ch) && LangLevel > 0) {
    Lx1Number(sym);
  } else if (IsDigit(ch)) {
    Number(sym);
  } else if (IsLetter(ch) || ch == '_') {
    Ident(sym);
  } else {
    NullChar = ch;
    Next();
    sym = null;
  }
}

void Scan(int16_t& sym) {
  while (true) {
    ok = !CutShort;  // a text cut short has nothing more to read
    CharLit = false;
    while (ok && U(ch) <= 32) Next();
    SymbolStart();
    if (!ok) {
      sym = eof;
      return;
    }
    switch (ch) {
      case '"': Next(); Do_String(sym); return;
      case '#': Next(); sym = neq; return;
      case '$': Next(); HexNumber(sym); return;
      case '%': Next(); BinNumber(sym); return;
      case '&': Next(); sym = and_; return;
      case '(':
        Next();
        if (ok && ch == '*') {
          Comment();
          continue;  // the symbol after the comment
        }
        sym = lparen;
        return;
      case ')': Next(); sym = rparen; return;
      case '*': Next(); sym = times; return;
      case '+': Next(); sym = plus; return;
      case ',': Next(); sym = comma; return;
      case '-': Next(); sym = minus; return;
      case '.':
        Next();
        // -lx1: ".." between the bounds of a CASE label range.
        if (LangLevel > 0 && ok && ch == '.') { Next(); sym = upto; } else { sym = period; }
        return;
      case ':':
        Next();
        if (ok && ch == '=') { Next(); sym = becomes; } else { sym = colon; }
        return;
      case ';': Next(); sym = semicolon; return;
      case '<':
        Next();
        if (ok && ch == '=') { Next(); sym = leq; } else { sym = lss; }
        return;
      case '=': Next(); sym = eql; return;
      case '>':
        Next();
        if (ok && ch == '=') { Next(); sym = geq; } else { sym = gtr; }
        return;
      case '[': Next(); sym = lbrak; return;
      case ']': Next(); sym = rbrak; return;
      case '~': Next(); sym = not_; return;
      case '|': case '/': case '{': case '}':
        // -lx1: between the cases of a CASE statement, a SET operator and
        // the brackets of a SET; below that level no symbols.
        if (LangLevel > 0) {
          sym = ch == '|' ? bar : ch == '/' ? slash : ch == '{' ? lbrace : rbrace;
          Next();
        } else {
          Other(sym);
        }
        return;
      default: Other(sym); return;
    }
  }
}

}  // namespace

void Get(int16_t& sym) {
  PrevSym = sym;
  Scan(sym);
  SymbolEnd();
  CurSym = sym;
}

bool IsKeyword(std::string_view word) {
  for (int16_t k = 1; k < nkw; ++k)
    if (keyTab[k].word == word) return true;
  return false;
}

}  // namespace RUKS
