/*
 * Cuts source text into pieces and turns them into values. The functions keep no state between
 * calls and return fresh results. Splitting follows quotes and brackets in one pass and trims each
 * piece; number parsing picks the base from a leading $ or a closing letter, then hands the bare
 * digits to one shared converter, where an empty optional means the text is no number.
 */
#include "asm/text.h"

#include <cctype>

namespace c167sim {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  char quote = 0;
  int depth = 0;
  for (char c : s) {
    if (quote) {
      if (c == quote) quote = 0;
      cur += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      cur += c;
    } else if (c == '[') {
      ++depth;
      cur += c;
    } else if (c == ']') {
      --depth;
      cur += c;
    } else if (c == ',' && depth == 0) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Pushed after the loop without a test, so an empty input gives one empty piece and a closing
  // comma adds one.
  out.push_back(Trim(cur));
  return out;
}

namespace {
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int64_t> Digits(const std::string& s, int base) {
  // Twelve digits keep v below 16^12 = 2^48, well inside int64_t; leading zeros count towards the
  // twelve.
  if (s.empty() || s.size() > 12) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    int d = Digit(c);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}
}  // namespace

std::optional<int64_t> ParseNumber(const std::string& text) {
  std::string s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s = s.substr(1);
  }
  if (s.empty()) return std::nullopt;
  std::optional<int64_t> v;
  char last = char(std::toupper(static_cast<unsigned char>(s.back())));
  if (s[0] == '$') {
    v = Digits(s.substr(1), 16);
  } else if (!std::isdigit(static_cast<unsigned char>(s[0]))) {
    return std::nullopt;
  } else if (last == 'H') {
    v = Digits(s.substr(0, s.size() - 1), 16);
  } else if (last == 'B' && Digits(s.substr(0, s.size() - 1), 2)) {
    v = Digits(s.substr(0, s.size() - 1), 2);
  } else {
    // A closing b after other than binary digits lands here too: in 12b the b is worth 11, too
    // much for base 10, so the text is refused.
    v = Digits(s, 10);
  }
  if (v && neg) *v = -*v;
  return v;
}

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '?' || c == '@';
}

bool IsIdentChar(char c) {
  return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

}  // namespace c167sim
