// The listing of the map: the module's source lines, each followed by the
// address and bytes of the code made for it.
//
// Where the lines come from: rukc -db1's ";@line N FILE" marks name the
// source (read beside the .asm, or where rukc finds INSERT files); rukc
// -sl1 writes every source line as a comment "; N: text" ("; N/M: text"
// for line M of an INSERT file at line N) before its code.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "asm/map.h"
#include "scanner/reader.h"

namespace c167sim {
namespace {

bool IsLineMark(const std::string& t) { return t.rfind(";@line ", 0) == 0; }

// "; 12: text" or "; 12/3: text": the location "12" or "12/3" and the text.
bool SourceComment(const std::string& t, std::string& where, std::string& text) {
  if (t.rfind("; ", 0) != 0) return false;
  size_t i = 2;
  while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '/')) ++i;
  if (i == 2 || i >= t.size() || t[i] != ':' || !std::isdigit(static_cast<unsigned char>(t[i - 1]))) return false;
  where = t.substr(2, i - 2);
  text = t.substr(std::min(t.size(), i + 2));
  return true;
}

std::vector<std::string> SourceFile(const std::string& name, const std::string& asmFile) {
  std::vector<std::string> dirs = {std::filesystem::path(asmFile).parent_path().string()};
  for (const std::string& d : RUKS::LibraryFolders()) dirs.push_back(d);
  for (const std::string& d : dirs) {
    std::ifstream in(std::filesystem::path(d) / name, std::ios::binary);
    if (!in) continue;
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
  return {};
}

std::string CodeLine(const Program& p, const SourceLine& l) {
  char head[40];
  std::snprintf(head, sizeof head, "code %06Xh %u ", unsigned(l.addr), unsigned(l.size));
  std::string out = head;
  for (uint32_t a = l.addr; a < l.addr + l.size; ++a) {
    auto it = p.data.find(a);
    char b[4];
    std::snprintf(b, sizeof b, "%02X", unsigned(it == p.data.end() ? 0 : it->second));
    out += b;
  }
  std::string text = l.text;
  for (char& c : text)
    if (c == '\t') c = ' ';
  const size_t a = text.find_first_not_of(' ');
  return out + " " + (a == std::string::npos ? "" : text.substr(a)) + "\n";
}

// The lines of a -db1 mark: those of its file not shown yet up to N, or N
// again where the code goes back (a loop's end placed after its body).
std::string MarkLines(const std::string& mark, const std::string& asmFile,
                      std::map<std::string, std::vector<std::string>>& files, std::map<std::string, int>& shown) {
  const size_t sp = mark.find(' ', 7);
  if (sp == std::string::npos) return "";
  const int n = std::atoi(mark.substr(7, sp - 7).c_str());
  const std::string name = mark.substr(sp + 1);
  if (n <= 0 || name == "-") return "source - (no source line)\n";
  if (!files.count(name)) files[name] = SourceFile(name, asmFile);
  const std::vector<std::string>& text = files[name];
  int& last = shown[name];
  std::string out;
  for (int k = n > last ? last + 1 : n; k <= n; ++k)
    out += "source " + name + ":" + std::to_string(k) + (k <= int(text.size()) ? " " + text[size_t(k) - 1] : "") + "\n";
  last = std::max(last, n);
  return out;
}

}  // namespace

std::string MapListing(const Program& p, const std::string& source) {
  bool marks = false, comments = false;
  std::string where, text;
  for (const SourceLine& l : p.lines) {
    marks = marks || IsLineMark(l.text);
    comments = comments || SourceComment(l.text, where, text);
  }
  if (!marks && !comments) return "";
  std::string out = "; listing: source FILE:LINE TEXT (-sl1: LINE TEXT), then code ADDRESS SIZE BYTES INSTRUCTION\n";
  std::map<std::string, std::vector<std::string>> files;
  std::map<std::string, int> shown;
  for (const SourceLine& l : p.lines) {
    if (marks && IsLineMark(l.text)) out += MarkLines(l.text, source, files, shown);
    else if (!marks && SourceComment(l.text, where, text)) out += "source " + where + " " + text + "\n";
    if (l.size > 0) out += CodeLine(p, l);
  }
  return out;
}

}  // namespace c167sim
