/*
 * Turns a module file into a ProgramFile by taking the text of its leading comment and passing it
 * on line by line. Recognised keys add to the expected text, the input or the option lists, and
 * other lines are ignored. Problems are not thrown but recorded in `fault`, so callers must check
 * that before using the rest.
 */
#include "support/program_file.h"

#include <fstream>
#include <sstream>

namespace support {
namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with C escapes; false when it is not one.
bool Unquote(const std::string& text, std::string& out) {
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  // `e == b` rejects a lone quote, which would otherwise serve as both the opening and the closing
  // one.
  if (b == std::string::npos || e == b || text[b] != '"' || text[e] != '"') return false;
  for (size_t i = b + 1; i < e; ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash right before the closing quote has nothing to escape.
    if (++i == e) return false;
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        if (i + 2 >= e || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
        // For \x41 this gives 4 * 16 + 1 = 65, the letter A.
        out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// One header line: a key and its value, or nothing for a line of text.
void ReadLine(const std::string& line, ProgramFile& p) {
  const size_t b = line.find_first_not_of(' ');
  if (b == std::string::npos) return;
  const size_t colon = line.find(':', b);
  if (colon == std::string::npos) return;
  const std::string key = line.substr(b, colon - b);
  const std::string value = line.substr(colon + 1);
  if (key == "expect" || key == "input") {
    std::string& into = key == "expect" ? p.expected : p.input;
    // Unquote appends, so several lines join up in order; on failure the pieces decoded before the
    // bad escape stay in `into`.
    if (!Unquote(value, into)) p.fault = "not a quoted text: " + line;
  } else if (key == "options") {
    // An empty value still adds a set, one without options.
    p.optionSets.push_back(Words(value));
  } else if (key == "sim") {
    const std::vector<std::string> w = Words(value);
    p.simOptions.insert(p.simOptions.end(), w.begin(), w.end());
  }
}

}  // namespace

ProgramFile ReadProgramFile(const std::string& root, const std::string& relative) {
  ProgramFile p;
  p.path = root + "/" + relative;
  // "a/B.mod" becomes "a/B" here and "a_B" after the loop.
  p.name = relative.substr(0, relative.size() - 4);  // without ".mod"
  for (char& c : p.name)
    if (c == '/') c = '_';
  std::ifstream in(p.path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  p.source = text.str();
  const size_t open = p.source.find("(*");
  const size_t close = p.source.find("*)");
  // Only white space may stand before the comment.
  if (!in || open == std::string::npos || close == std::string::npos || close < open ||
      p.source.find_first_not_of(" \t\r\n") != open) {
    p.fault = "no header comment at the top of " + p.path;
    return p;
  }
  std::istringstream header(p.source.substr(open + 2, close - open - 2));
  for (std::string line; std::getline(header, line);) ReadLine(line, p);
  // Guarantees at least one set once the header is read; the early return above leaves the list
  // empty.
  if (p.optionSets.empty()) p.optionSets.push_back({});
  return p;
}

}  // namespace support
