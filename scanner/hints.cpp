// Hints for editors: a short explanation after an error message whose
// cause is not obvious from the message, decided from the message and the
// symbols around the place of the error. They go to the editor channel
// only (-ed1 and the language server), as a "note:" line after the error.
#include <string>

#include "scanner/RUKS.h"
#include "scanner/reader.h"

namespace RUKS {

namespace {

// Oberon-07's words this language does not have (they read as names).
bool AbsentKeyword(std::string_view w) {
  static constexpr std::string_view kWords[] = {"RETURN", "CASE", "BY", "IMPORT", "POINTER", "NIL",
                                                 "IS", "IN", "LOOP", "EXIT", "CHAR", "REAL"};
  for (std::string_view k : kWords)
    if (k == w) return true;
  return false;
}

std::string Upper(std::string_view w) {
  std::string u(w);
  for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return u;
}

// A name such as FFH right after a number: the Oberon form 0FFH of a
// hexadecimal number, which the scanner reads as a number and a name.
bool HexSuffixName(std::string_view w) {
  if (w.size() < 2 || w.back() != 'H') return false;
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    const char c = w[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string UndefHint(std::string_view name) {
  if (name == "RETURN")
    return "there is no RETURN: a procedure ends at its END, and gives a result back through a VAR parameter";
  if (AbsentKeyword(name)) return std::string(name) + " is no keyword of this language";
  if (Upper(name) != name && IsKeyword(Upper(name)))
    return "keywords are written in capitals: " + Upper(name);
  if (PrevSym == number && HexSuffixName(name))
    return "hexadecimal numbers are written with $: $" + std::string(name.substr(0, name.size() - 1));
  return "";
}

}  // namespace

std::string HintFor(std::string_view msg) {
  // Symbols the language does not have, whatever was expected there.
  if (CurSym == null && NullChar == '\'')
    return "characters are INTEGER codes: write 65 or $41 for 'A'; strings are written in double quotes";
  if (CurSym == null && NullChar == '/') return "comments are written (* ... *), division is DIV";
  if (CurSym == null && NullChar == '!') return "inequality is written #";
  if (CurSym == gtr && PrevSym == lss) return "inequality is written #: a # 1";
  if (CurSym == eql && PrevSym == eql) return "a comparison is written with one =: a = 1";
  if (CurSym == and_ && PrevSym == and_) return "the Boolean AND is written &, once";
  if (msg.substr(0, 7) == "undef: ") return UndefHint(msg.substr(7));
  if (msg == ":= ?") return "an assignment is written := (= compares)";
  if (msg == "( ?") return "the right operand of & and OR is written in parentheses: a & (b > 0)";
  if (msg == ";???" && CurSym == colon)
    return "procedures return no value: give the result back through a VAR parameter, "
           "PROCEDURE F(x: INTEGER; VAR result: INTEGER)";
  if (msg == "expression not constant" && PrevSym == string)
    return "a constant is a number or a Boolean: write a string where it is used, as in WriteLn(\"abc\")";
  return "";
}

}  // namespace RUKS
