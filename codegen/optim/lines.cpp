// Reading code given as text into lines (the optimiser's tests, and the
// way the held records are checked), writing it back, and finding one's way in
// it (the lines around a line, the names in a text, new labels).
#include <cctype>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Expects the leading tab that Parse has tested for. For "\tmov\tR1, #2\t; x" the mnemonic is
// "mov", the operands are "R1" and "#2", and the tail is "\t; x".
void ParseIns(CodeLine& l) {
  std::string_view rest(l.text);
  rest.remove_prefix(1);
  // The comment: from the first ';' (instruction operands hold none), with
  // the blanks in front of it.
  size_t semi = rest.find(';');
  std::string_view body = rest.substr(0, semi);
  size_t end = body.size();
  while (end > 0 && (body[end - 1] == '\t' || body[end - 1] == ' ')) --end;
  // Without a comment the tail is just the trailing blanks, usually empty, so Render can append it
  // in either case.
  l.tail = std::string(rest.substr(end));
  body = body.substr(0, end);
  size_t tab = body.find('\t');
  l.mn = std::string(body.substr(0, tab));
  if (tab == std::string_view::npos) return;
  std::string_view ops = body.substr(tab + 1);
  while (!ops.empty()) {
    // Only a comma followed by a blank separates operands; a bare comma stays inside its operand.
    size_t c = ops.find(", ");
    l.ops.emplace_back(ops.substr(0, c));
    if (c == std::string_view::npos) break;
    ops.remove_prefix(c + 2);
  }
}

}  // namespace

// Call this once for each instruction in program order, since override carries the remaining count
// from one call to the next.
void Freeze(CodeLine& l, int& override) {
  // The old count is used up before a new one is set, so an opening instruction never counts
  // itself: after "extr" with #2, exactly the next two instructions are frozen.
  if (override > 0) {
    l.frozen = true;
    --override;
  }
  if (l.mn.rfind("ext", 0) == 0 || l.mn == "atomic") {
    // The count is the last operand: #1 to #4.
    l.frozen = true;
    const std::string n = l.ops.empty() ? std::string() : l.ops.back().text;
    // A count that is not "#" and one character is taken as 4, the longest override, so too much
    // is frozen and not too little.
    override = n.size() == 2 && n[0] == '#' ? n[1] - '0' : 4;
  }
}

Code Parse(std::string_view text) {
  // The cached label map may describe another code list, whose line numbers mean nothing here.
  LabelsMoved();
  Code code;
  bool verbatim = false;
  int override = 0;  // instructions still under a page override
  while (!text.empty()) {
    size_t nl = text.find("\r\n");
    std::string_view t = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 2);
    CodeLine l;
    l.text = std::string(t);
    // The closing marker is still read with verbatim set, so both markers become Fixed along with
    // the lines between them.
    if (verbatim || t == "; verbatim") {
      l.kind = Fixed;
      verbatim = t != "; end_verbatim";
    } else if (t.empty() || t[0] == ';') {
      l.kind = Note;
    } else if (t[0] == '\t') {
      l.kind = Ins;
      ParseIns(l);
      Freeze(l, override);
    } else {
      size_t e = 0;
      while (e < t.size() && Alnum(t[e])) ++e;
      // A name must fill the line or be followed by a colon; a name followed by a blank, as in an
      // assembler directive, makes the line Fixed.
      if (e > 0 && (e == t.size() || t[e] == ':')) {
        l.kind = Label;
        l.label = std::string(t.substr(0, e));
      } else {
        l.kind = Fixed;
      }
    }
    code.push_back(std::move(l));
  }
  return code;
}

std::string Render(const Code& code) {
  std::string out;
  for (const CodeLine& l : code) {
    if (l.gone) continue;
    // Only a changed line is rebuilt from its fields; any other is written from text, so an edit
    // to mn or ops without the flag would be lost.
    if (l.changed) {
      out += '\t';
      out += l.mn;
      for (size_t k = 0; k < l.ops.size(); ++k) {
        out += k == 0 ? "\t" : ", ";
        out += l.ops[k].text;
      }
      out += l.tail;
    } else {
      out += l.text;
    }
    out += "\r\n";
  }
  return out;
}

// The tail keeps the old comment, while text goes stale. No line moves, so the label map stays
// valid.
void SetIns(CodeLine& l, std::string mn, std::vector<Operand> ops) {
  l.mn = std::move(mn);
  l.ops = std::move(ops);
  l.changed = true;
}

bool OwnLabel(const std::string& name) {
  if (name.size() < 6 || name[0] != 'L') return false;
  for (size_t k = 1; k < name.size(); ++k)
    if (name[k] < '0' || name[k] > '9') return false;
  return true;
}

// A run starting with a digit or underscore is skipped whole: "0E0C8h" yields nothing, not
// "E0C8h".
std::vector<std::string> Names(std::string_view text) {
  std::vector<std::string> names;
  for (size_t p = 0; p < text.size();) {
    if (!Alnum(text[p])) {
      ++p;
      continue;
    }
    size_t e = p;
    while (e < text.size() && Alnum(text[e])) ++e;
    if (std::isalpha(static_cast<unsigned char>(text[p]))) names.emplace_back(text.substr(p, e - p));
    p = e;
  }
  return names;
}

// Keys are indices before insertion, and a key past the end is ignored. The lines in after are
// moved out, so the caller must not reuse them.
void Insert(Code& code, const std::map<size_t, std::string>& labels,
            std::map<size_t, std::vector<CodeLine>>& after) {
  if (labels.empty() && after.empty()) return;
  LabelsMoved();
  Code out;
  out.reserve(code.size() + labels.size() + 6 * after.size());
  for (size_t i = 0; i < code.size(); ++i) {
    auto n = labels.find(i);
    if (n != labels.end()) {
      CodeLine label;
      label.kind = Label;
      label.label = n->second;
      label.text = n->second + ":";
      out.push_back(std::move(label));
    }
    out.push_back(std::move(code[i]));
    auto c = after.find(i);
    if (c != after.end())
      for (CodeLine& l : c->second) out.push_back(std::move(l));
  }
  code = std::move(out);
}

size_t NextReal(const Code& code, size_t i) {
  while (i < code.size() && (code[i].gone || code[i].kind == Note)) ++i;
  return i;
}

// With i at 0 nothing is examined; the result code.size() must be checked before it is used as an
// index.
size_t Before(const Code& code, size_t i) {
  while (i-- > 0)
    if (!code[i].gone && code[i].kind != Note) return i;
  return code.size();
}

bool LabelFollows(const Code& code, size_t i, const std::string& target) {
  for (size_t j = NextReal(code, i + 1); j < code.size() && code[j].kind == Label; j = NextReal(code, j + 1))
    if (code[j].label == target) return true;
  return false;
}

// Labels directly behind the first are skipped, but only the first instruction counts: an "add CP"
// further down gives false.
bool OwnBankFirst(const Code& code, size_t from, size_t to) {
  size_t i = NextReal(code, from + 1);
  while (i < to && code[i].kind == Label) i = NextReal(code, i + 1);
  return i < to && code[i].kind == Ins && code[i].mn == "add" && code[i].ops.size() == 2 && code[i].ops[0] == "CP";
}

bool Plain(const CodeLine& l) { return l.kind == Ins && !l.frozen && !l.gone; }

bool In(std::string_view mn, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set)
    if (mn == s) return true;
  return false;
}

}  // namespace RUKG
