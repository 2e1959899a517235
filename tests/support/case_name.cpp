/*
 * Turns source text into identifiers fit for test names, and into C-style literals for printing.
 * CaseName scans left to right: a run of letters and digits becomes one word, otherwise the symbol
 * table is tried, and what matches neither is dropped. DeclarationsName cuts a module down to its
 * declarations and hands the rest to CaseName. Quoted works on its own.
 */
#include "support/case_name.h"

#include <cctype>

namespace support {
namespace {

struct Symbol {
  const char* text;
  const char* word;
};

// Two-character symbols first: they are matched before their first character.
const Symbol kSymbols[] = {
    {":=", "Becomes"}, {"<=", "Le"}, {">=", "Ge"}, {"=", "Eq"},   {"#", "Ne"},
    {"<", "Lt"},       {">", "Gt"},  {"+", "Plus"}, {"-", "Minus"}, {"*", "Times"},
    {"(", "Lp"},       {")", "Rp"},  {"[", "Lb"},   {"]", "Rb"},    {";", "Semi"},
    {":", "Colon"},    {",", "Comma"}, {".", "Dot"}, {"\"", "Q"},   {"~", "Not"},
    {"&", "And"},      {"$", "Hex"}, {"?", "Query"},
};

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string CaseName(const std::string& text) {
  std::string name;
  // Survives skipped blanks but is cleared by a word or symbol, so "1 23" gives "1_23" and not
  // "123", which "12 3" would also give.
  bool lastWasNumber = false;
  size_t i = 0;
  while (i < text.size()) {
    if (IsAlnum(text[i])) {
      size_t e = i;
      while (e < text.size() && IsAlnum(text[e])) ++e;
      std::string word = text.substr(i, e - i);
      const bool number = std::isdigit(static_cast<unsigned char>(word[0])) != 0;
      bool allCaps = true;
      for (char c : word)
        if (std::islower(static_cast<unsigned char>(c))) allCaps = false;
      // "INTEGER" becomes "Integer", while a run that starts with a digit, such as "0FH", keeps
      // its capitals.
      if (allCaps && word.size() > 1 && !number)
        for (size_t k = 1; k < word.size(); ++k)
          word[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[k])));
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      if (number && lastWasNumber) name += '_';
      name += word;
      lastWasNumber = number;
      i = e;
      continue;
    }
    bool matched = false;
    // The first match wins, so ":=" gives "Becomes" and not "ColonEq".
    for (const Symbol& s : kSymbols) {
      const std::string t = s.text;
      if (text.compare(i, t.size(), t) == 0) {
        name += s.word;
        i += t.size();
        matched = true;
        lastWasNumber = false;
        break;
      }
    }
    if (!matched) ++i;  // blanks and anything else
  }
  return name;
}

std::string DeclarationsName(const std::string& module) {
  std::string text = module;
  const std::string head = "MODULE M;";
  if (text.compare(0, head.size(), head) == 0) text = text.substr(head.size());
  // Without a BEGIN all the text after the head is kept; "MODULE M; VAR x: INTEGER; BEGIN" gives
  // "VarXColonIntegerSemi".
  const size_t begin = text.find("BEGIN");
  if (begin != std::string::npos) text = text.substr(0, begin);
  return CaseName(text);
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace support
