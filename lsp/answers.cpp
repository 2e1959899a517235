// The answers about one document, from its text and the description of its
// last compile (describe.cpp): places are [file, line, column] counted from
// 1 as the compiler counts them; the protocol counts lines and characters
// from 0.
#include <set>
#include <vector>

#include "lsp/lsp.h"
#include "chip/sfr.h"

namespace LSP {

namespace {

// Letters and digits alone count, so the backward scans for a name stop at "_" just as at a blank,
// and Rename refuses such names.
bool IdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Offsets of the lines' first characters (CR LF, LF and CR end a line).
std::vector<size_t> LineStarts(const std::string& t) {
  // Starting with 0 gives even an empty text one line, so position 0:0 can be resolved there.
  std::vector<size_t> s{0};
  for (size_t i = 0; i < t.size(); ++i) {
    // Steps over the CR of a CR LF pair so that the pair counts once: "a\r\nb" gives the starts 0
    // and 3.
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    if (t[i] == '\r' || t[i] == '\n') s.push_back(i + 1);
  }
  return s;
}

// The offset of a protocol position, or npos.
size_t Offset(const std::string& t, int32_t line, int32_t col) {
  const std::vector<size_t> s = LineStarts(t);
  // The lower bound is tested before the cast to size_t, which would turn a negative line into a
  // huge index.
  if (line < 0 || static_cast<size_t>(line) >= s.size() || col < 0) return std::string::npos;
  // A column beyond the text is cut to its size, so callers can scan backwards from the result
  // without a bounds check.
  return std::min(s[line] + static_cast<size_t>(col), t.size());
}

json Pos(int32_t line, int32_t col) { return {{"line", line}, {"character", col}}; }

json Range(int32_t line, int32_t col, int32_t endCol) {
  return {{"start", Pos(line, col)}, {"end", Pos(line, endCol)}};
}

// Gives an empty array when j is no object, or the key is missing or holds something else, so
// callers can loop without testing first. The result refers into j and lives only as long as j
// does.
const json& Arr(const json& j, const char* key) {
  static const json kEmpty = json::array();
  if (!j.is_object()) return kEmpty;
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? *it : kEmpty;
}

// -1 stands for a missing or non-integer element. It is no valid index, so Obj answers it with an
// empty object and FileUri with the document itself.
int64_t Num(const json& j, size_t i) {
  return j.is_array() && i < j.size() && j[i].is_number_integer() ? j[i].get<int64_t>() : -1;
}

std::string Text(const json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// An index out of range yields an empty object, from which Text reads "". A failed lookup can
// therefore be passed on without a check of its own.
const json& Obj(const Document& d, int64_t i) {
  static const json kNone = json::object();
  const json& objs = Arr(d.result, "objs");
  return i >= 0 && static_cast<size_t>(i) < objs.size() ? objs[i] : kNone;
}

// The slash is kept so that a file name can be appended directly: "/a/M.mod" gives "/a/", and a
// bare "M.mod" gives "".
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The address of file number f of the compile.
std::string FileUri(const Document& d, int64_t f) {
  const json& files = Arr(d.result, "files");
  // File 0 is the module itself. A missing number (-1) or an unknown one falls back to it too, so
  // a message without a place still reaches the open document.
  if (f <= 0 || static_cast<size_t>(f) >= files.size() || !files[f].is_string()) return d.uri;
  const std::string name = files[f].get<std::string>();
  // The rfind with start 0 tests whether the name begins with "/". Other names are taken relative
  // to the module's folder.
  return PathToUri(name.rfind('/', 0) == 0 ? name : Folder(d.path) + name);
}

// The protocol range of a reference [obj, file, line, col, decl].
json RefRange(const Document& d, const json& r) {
  // Subtracting 1 turns the compiler's counting into the protocol's. The end is exclusive and
  // comes from the length of the object's name: "count" at column 5 covers characters 4 to 9.
  const int32_t line = static_cast<int32_t>(Num(r, 2)) - 1, col = static_cast<int32_t>(Num(r, 3)) - 1;
  return Range(line, col, col + static_cast<int32_t>(Text(Obj(d, Num(r, 0)), "name").size()));
}

json Location(const Document& d, const json& r) {
  return {{"uri", FileUri(d, Num(r, 1))}, {"range", RefRange(d, r)}};
}

// The object whose name stands at the position of the module file, or -1.
int64_t ObjectAt(const Document& d, int32_t line, int32_t col) {
  for (const json& r : Arr(d.result, "refs")) {
    // References in inserted files are passed over, since the position asked about is in the
    // module's own text.
    if (Num(r, 1) != 0 || Num(r, 2) != line + 1) continue;
    const int64_t c = Num(r, 3) - 1;
    const int64_t len = static_cast<int64_t>(Text(Obj(d, Num(r, 0)), "name").size());
    // The place just behind the last character counts as well, so a cursor at the end of a word
    // still finds its object.
    if (col >= c && col <= c + len) return Num(r, 0);
  }
  return -1;
}

// The pointer leads into d.result and is valid only while that stays unchanged.
const json* DeclOf(const Document& d, int64_t obj) {
  for (const json& r : Arr(d.result, "refs"))
    if (Num(r, 0) == obj && r.size() > 4 && r[4].is_boolean() && r[4].get<bool>()) return &r;
  return nullptr;
}

// Whether place p [file, line, col] lies within the extent of procedure proc.
bool Within(const Document& d, int64_t proc, int32_t line, int32_t col) {
  for (const json& e : Arr(d.result, "extents")) {
    // An extent is [obj, file, line, column, file, line, column], start before end. Both ends must
    // lie in the module file, as line numbers of different files cannot be compared.
    if (Num(e, 0) != proc || Num(e, 1) != 0 || Num(e, 4) != 0) continue;
    const int64_t l = line + 1, c = col + 1;
    const bool after = l > Num(e, 2) || (l == Num(e, 2) && c >= Num(e, 3));
    // On the last line the extent is stretched by 64 columns: with an end at column 5, columns up
    // to 69 still count as inside.
    const bool before = l < Num(e, 5) || (l == Num(e, 5) && c <= Num(e, 6) + 64);
    if (after && before) return true;
  }
  return false;
}

bool Visible(const Document& d, int64_t obj, int32_t line, int32_t col) {
  const json& o = Obj(d, obj);
  // A field can be named only behind its record, so FieldItems offers it and the plain name lookup
  // does not.
  if (Text(o, "kind") == "field") return false;
  auto it = o.find("owner");
  const int64_t owner = it != o.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
  // An object without an owner is visible throughout; one with an owner only inside that
  // procedure's extent.
  return owner < 0 || Within(d, owner, line, col);
}

// A visible object named name, the innermost first; -1 when none.
int64_t Named(const Document& d, const std::string& name, int32_t line, int32_t col) {
  int64_t found = -1;
  const json& objs = Arr(d.result, "objs");
  for (size_t i = 0; i < objs.size(); ++i) {
    if (Text(objs[i], "name") != name || !Visible(d, static_cast<int64_t>(i), line, col)) continue;
    auto it = objs[i].find("owner");
    // An owned object ends the search at once, while an ownerless one is only remembered. A local
    // name therefore hides a global one that stands earlier in the list.
    if (it != objs[i].end() && it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<int64_t>(i);
    found = static_cast<int64_t>(i);
  }
  return found;
}

// The result is an index into "types" for TypeEntry, or -1 when the object has no type.
int64_t TypeOf(const json& o) {
  auto it = o.find("type");
  return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
}

const json& TypeEntry(const Document& d, int64_t t) {
  static const json kNone = json::object();
  const json& types = Arr(d.result, "types");
  return t >= 0 && static_cast<size_t>(t) < types.size() ? types[t] : kNone;
}

json Item(const std::string& label, int kind, const std::string& detail) {
  json j = {{"label", label}, {"kind", kind}};
  if (!detail.empty()) j["detail"] = detail;
  return j;
}

// The numbers are the protocol's CompletionItemKind, which differs from the SymbolKind used in
// Symbols: a procedure is 3 here and 12 there.
int CompletionKind(const std::string& k) {
  if (k == "procedure" || k == "standard") return 3;  // Function
  if (k == "constant") return 21;
  if (k == "type") return 22;  // Struct
  if (k == "field") return 5;
  if (k == "sfr") return 10;  // Property
  return 6;                   // Variable
}

// The fields of the record named before a "." at offset dot: a chain of
// names, fields and indexes such as a[i].b.
json FieldItems(const Document& d, size_t dot, int32_t line, int32_t col) {
  // Works in two passes: the text is read backwards from the dot to the base name, collecting
  // steps, then the types are followed forwards from the base. For "a[i].b." the steps are "b",
  // "[" and the base is "a"; taken in reverse they index a, then select b.
  const std::string& t = d.text;
  std::vector<std::string> steps;  // from the last step back: "[" or a field name
  std::string base;
  size_t i = dot;
  while (true) {
    while (i > 0 && (t[i - 1] == ' ' || t[i - 1] == '\t')) --i;
    while (i > 0 && t[i - 1] == ']') {
      // Counting the depth skips nested brackets, so "a[b[i]]" adds a single step. The index
      // expression itself does not matter, since each element has the same type.
      int depth = 0;
      while (i > 0) {
        --i;
        if (t[i] == ']') ++depth;
        if (t[i] == '[' && --depth == 0) break;
      }
      steps.push_back("[");
    }
    size_t s = i;
    while (s > 0 && IdentChar(t[s - 1])) --s;
    // Without a name here, as after ")" or at the start of the text, the record cannot be
    // determined and nothing is offered.
    if (s == i) return json::array();
    const std::string name = t.substr(s, i - s);
    if (s > 0 && t[s - 1] == '.') {
      steps.push_back(name);
      // Continues from the earlier dot, which is then treated like the one the function was called
      // with.
      i = s - 1;
      continue;
    }
    base = name;
    break;
  }
  int64_t obj = Named(d, base, line, col);
  int64_t type = TypeOf(Obj(d, obj));
  // An unknown base or a step that does not fit its type makes type -1. That ends the loop, and
  // TypeEntry then supplies no fields.
  for (auto it = steps.rbegin(); it != steps.rend() && type >= 0; ++it) {
    const json& te = TypeEntry(d, type);
    if (*it == "[") {
      auto e = te.find("elem");
      type = e != te.end() && e->is_number_integer() ? e->get<int64_t>() : -1;
      continue;
    }
    int64_t next = -1;
    // The entries of "fields" are indexes into "objs", where the name and type of each field are
    // kept.
    for (const json& f : Arr(te, "fields"))
      if (f.is_number_integer() && Text(Obj(d, f.get<int64_t>()), "name") == *it) next = TypeOf(Obj(d, f.get<int64_t>()));
    type = next;
  }
  json items = json::array();
  for (const json& f : Arr(TypeEntry(d, type), "fields")) {
    if (!f.is_number_integer()) continue;
    const json& o = Obj(d, f.get<int64_t>());
    items.push_back(Item(Text(o, "name"), 5, Text(o, "detail")));
  }
  return items;
}

const char* const kKeywords[] = {
    "ANDB",  "ARRAY", "BEGIN", "CONST", "DIV",    "DO",     "ELSE",   "ELSIF",  "END",      "FOR",
    "IF",    "INSERT", "MOD",  "MODULE", "NOT",   "OF",     "OR",     "ORB",    "PROCEDURE", "RECORD",
    "REPEAT", "SFR", "THEN",  "TO",    "TYPE",   "UNTIL",  "VAR",    "VERBATIM", "WHILE",  "XORB"};
const char* const kPredeclared[] = {"BOOLEAN", "INTEGER", "STRING", "TRUE", "FALSE",
                                    "Read",    "Write",   "WriteLn", "Sleep"};
// The words language level 1 adds.
const char* const kLevel1Keywords[] = {"CASE", "RETURN", "IN"};
const char* const kLevel1Predeclared[] = {"CHAR", "SET",  "INC",    "DEC",  "ODD", "LSL", "ASR",
                                          "ROR",  "ASSERT", "INCL", "EXCL", "ORD", "CHR"};

// The names of the chip's SFRs and ESFRs, for an SFR section.
void SfrItems(json& items, std::set<std::string>& seen) {
  for (uint32_t a = 0xF000; a < 0x10000; a += 2) {
    // Jumps from the end of the first register area to the start of the second, so the addresses
    // between are not asked for.
    if (a == 0xF200) a = 0xFE00;
    const std::string n = c167sim::SfrName(a);
    // The shared set keeps out a register the module has already declared under the same name. The
    // address is shown in decimal: 0FE00h appears as 65024.
    if (!n.empty() && seen.insert(n).second) items.push_back(Item(n, 10, "SFR at " + std::to_string(a)));
  }
}

// The protocol's SymbolKind: Function 12, Variable 13, Constant 14,
// Struct 23, Property 7.
int SymbolKind(const std::string& k) {
  if (k == "procedure") return 12;
  if (k == "constant") return 14;
  if (k == "type") return 23;
  if (k == "sfr") return 7;
  return 13;
}

}  // namespace

json DiagnosticsByUri(const Document& d) {
  json out = json::object();
  // The document gets a list even without messages; in the protocol an empty list clears the marks
  // shown before.
  out[d.uri] = json::array();
  const std::vector<size_t> starts = LineStarts(d.text);
  json* last = nullptr;
  for (const json& g : Arr(d.result, "diags")) {
    const json& at = g.contains("at") ? g["at"] : json::array();
    const std::string kind = Text(g, "kind"), msg = Text(g, "msg");
    // With no message before it, a note is dropped.
    if (kind == "note") {
      // A hint belongs to the message before it.
      if (last != nullptr) (*last)["message"] = (*last)["message"].get<std::string>() + "\n" + msg;
      continue;
    }
    const int64_t file = Num(at, 0);
    // A missing place reads as -1 and is raised to 1, so the message lands on the first character
    // of the first line.
    const int32_t line = static_cast<int32_t>(std::max<int64_t>(Num(at, 1), 1)) - 1;
    const int32_t col = static_cast<int32_t>(std::max<int64_t>(Num(at, 2), 1)) - 1;
    int32_t end = col + 1;
    // Only the module's text is at hand to measure a word; in other files the mark stays one
    // character wide.
    if (file == 0 && static_cast<size_t>(line) < starts.size()) {
      size_t i = starts[line] + col;
      while (i < d.text.size() && IdentChar(d.text[i])) ++i;
      // Widens the mark to the rest of the word: "count" at character 4 gives the end 9. On an
      // operator or blank, i does not move and the end stays col + 1.
      if (i > starts[line] + col + 1) end = static_cast<int32_t>(i - starts[line]);
    }
    json diag = {{"range", Range(line, col, end)},
                 {"severity", kind == "warning" ? 2 : 1},
                 {"source", "rukc"},
                 {"message", msg}};
    json& list = out[FileUri(d, file)];
    list.push_back(diag);
    // Set anew after each push_back, because growing the list can move its elements and leave an
    // older pointer dangling.
    last = &list.back();
  }
  return out;
}

json Hover(const Document& d, int32_t line, int32_t col) {
  const int64_t obj = ObjectAt(d, line, col);
  if (obj < 0) return nullptr;
  const std::string detail = Text(Obj(d, obj), "detail");
  // ObjectAt tells which object is meant but not which occurrence, so the references are searched
  // again for the one under the position, whose range the client highlights.
  for (const json& r : Arr(d.result, "refs")) {
    if (Num(r, 0) != obj || Num(r, 1) != 0 || Num(r, 2) != line + 1) continue;
    const int64_t c = Num(r, 3) - 1;
    if (col < c || col > c + static_cast<int64_t>(Text(Obj(d, obj), "name").size())) continue;
    return {{"contents", {{"kind", "markdown"}, {"value", "```oberon\n" + detail + "\n```"}}},
            {"range", RefRange(d, r)}};
  }
  return nullptr;
}

json Definition(const Document& d, int32_t line, int32_t col) {
  // When no object is found, ObjectAt's -1 leads to no declaration and the answer is null. The
  // declaration may lie in an inserted file, whose address Location works out.
  const json* decl = DeclOf(d, ObjectAt(d, line, col));
  if (decl == nullptr) return nullptr;
  return Location(d, *decl);
}

json References(const Document& d, int32_t line, int32_t col, bool withDecl) {
  const int64_t obj = ObjectAt(d, line, col);
  // Null means that no name stands there; an empty array means that the name has no references of
  // the kind asked for.
  if (obj < 0) return nullptr;
  json out = json::array();
  for (const json& r : Arr(d.result, "refs")) {
    const bool decl = r.size() > 4 && r[4].is_boolean() && r[4].get<bool>();
    if (Num(r, 0) == obj && (withDecl || !decl)) out.push_back(Location(d, r));
  }
  return out;
}

json Symbols(const Document& d) {
  const json& objs = Arr(d.result, "objs");
  std::vector<json> syms(objs.size());
  // Runs parallel to syms, both indexed like "objs": -1 marks a top-level symbol and 0 or more is
  // the index of the owner.
  std::vector<int64_t> parent(objs.size(), -2);  // -2: not a symbol of this file
  for (const json& r : Arr(d.result, "refs")) {
    const int64_t i = Num(r, 0);
    if (i < 0 || static_cast<size_t>(i) >= objs.size() || Num(r, 1) != 0 || r.size() < 5 || !r[4].get<bool>()) continue;
    // The first declaration of an object wins; later ones are ignored.
    if (parent[i] != -2) continue;
    const json& o = objs[i];
    if (Text(o, "kind") == "field") continue;
    const json sel = RefRange(d, r);
    // An object without an extent keeps the range of its name. The protocol requires
    // selectionRange to lie within range, which equal ranges satisfy.
    json range = sel;
    for (const json& e : Arr(d.result, "extents"))
      if (Num(e, 0) == i && Num(e, 4) == 0)
        range = {{"start", Pos(static_cast<int32_t>(Num(e, 2)) - 1, static_cast<int32_t>(Num(e, 3)) - 1)},
                 {"end", Pos(static_cast<int32_t>(Num(e, 5)) - 1, static_cast<int32_t>(Num(e, 6)) - 1 + 1)}};
    syms[i] = {{"name", Text(o, "name")}, {"detail", Text(o, "detail")}, {"kind", SymbolKind(Text(o, "kind"))},
               {"range", range}, {"selectionRange", sel}, {"children", json::array()}};
    auto it = o.find("owner");
    parent[i] = it != o.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
  }
  // Children go into their procedure, innermost first (they were declared after it).
  for (size_t i = objs.size(); i-- > 0;) {
    // An object whose owner is not a symbol of this file is left out: it is neither nested here
    // nor added at the top level below.
    if (parent[i] < 0 || parent[parent[i]] == -2) continue;
    // This stores a copy, so the symbol must already hold its own children; going down from the
    // highest index ensures that, as owners have lower indexes. Inserting at the front restores
    // the order of declaration: 5 goes in first, then 3 before it.
    syms[parent[i]]["children"].insert(syms[parent[i]]["children"].begin(), syms[i]);
  }
  json out = json::array();
  for (size_t i = 0; i < objs.size(); ++i)
    if (parent[i] == -1) out.push_back(syms[i]);
  return out;
}

json Completion(const Document& d, int32_t line, int32_t col) {
  const size_t at = Offset(d.text, line, col);
  if (at == std::string::npos) return json::array();
  size_t s = at;
  while (s > 0 && IdentChar(d.text[s - 1])) --s;
  // Goes back over the partly typed word first, so "r.na" and "r." both lead to the fields of r.
  if (s > 0 && d.text[s - 1] == '.') return FieldItems(d, s - 1, line, col);
  json items = json::array();
  std::set<std::string> seen;
  const json& objs = Arr(d.result, "objs");
  for (size_t i = 0; i < objs.size(); ++i) {
    const std::string name = Text(objs[i], "name");
    // The insert comes last in the condition, so an object that is not visible does not reserve
    // its name against a visible one later in the list.
    if (name.empty() || !Visible(d, static_cast<int64_t>(i), line, col) || !seen.insert(name).second) continue;
    items.push_back(Item(name, CompletionKind(Text(objs[i], "kind")), Text(objs[i], "detail")));
  }
  // The module's own objects are entered before these, so a redeclared name keeps its own kind and
  // detail.
  for (const char* n : kPredeclared)
    if (seen.insert(n).second) items.push_back(Item(n, 21, "predeclared"));
  for (const char* k : kKeywords)
    if (seen.insert(k).second) items.push_back(Item(k, 14, ""));
  if (Level > 0) {
    for (const char* n : kLevel1Predeclared)
      if (seen.insert(n).second) items.push_back(Item(n, 21, "predeclared"));
    for (const char* k : kLevel1Keywords)
      if (seen.insert(k).second) items.push_back(Item(k, 14, ""));
  }
  SfrItems(items, seen);
  return items;
}

json SignatureHelp(const Document& d, int32_t line, int32_t col) {
  const size_t at = Offset(d.text, line, col);
  if (at == std::string::npos) return nullptr;
  // Back to the "(" of the call the position is in, counting the commas
  // before it at its own depth.
  int depth = 0, active = 0;
  size_t i = at;
  while (i > 0) {
    const char c = d.text[--i];
    // Going backwards, a closing bracket opens a nested level whose commas belong to an inner
    // call. At the end of "P(a, Q(b, c), " the comma between b and c is skipped and active becomes
    // 2, the third parameter of P.
    if (c == ')' || c == ']') ++depth;
    else if ((c == '(' || c == '[') && depth > 0) --depth;
    else if (c == '(') break;
    else if (c == ',' && depth == 0) ++active;
    else if (c == ';') return nullptr;
    if (i == 0) return nullptr;
  }
  size_t e = i;
  while (e > 0 && (d.text[e - 1] == ' ' || d.text[e - 1] == '\t')) --e;
  size_t s = e;
  while (s > 0 && IdentChar(d.text[s - 1])) --s;
  // No name before the "(" means a parenthesized expression, not a call.
  if (s == e) return nullptr;
  const json& o = Obj(d, Named(d, d.text.substr(s, e - s), line, col));
  if (Text(o, "kind") != "procedure") return nullptr;
  json params = json::array();
  // The labels are passed on as they come; the protocol finds each parameter within the heading by
  // its label.
  for (const json& l : Arr(o, "labels")) params.push_back({{"label", l}});
  json sig = {{"label", Text(o, "heading")}, {"parameters", params}};
  return {{"signatures", json::array({sig})}, {"activeSignature", 0}, {"activeParameter", active}};
}

json Rename(const Document& d, int32_t line, int32_t col, const std::string& newName) {
  const int64_t obj = ObjectAt(d, line, col);
  const json& o = Obj(d, obj);
  auto mod = o.find("module");
  // Only objects that the compile marks with "module" can be renamed; a position without a name is
  // refused here as well.
  if (obj < 0 || mod == o.end() || !mod->is_boolean() || !mod->get<bool>()) return nullptr;
  // The new name must be letters and digits and not begin with a digit: "x2" passes, while "2x"
  // and "a_b" give null.
  bool ident = !newName.empty() && !(newName[0] >= '0' && newName[0] <= '9');
  for (char c : newName) ident = ident && IdentChar(c);
  if (!ident) return nullptr;
  json changes = json::object();
  // Covers the declaration and the uses, those in inserted files included, with the edits grouped
  // by file. The places are those of the last compile, so d.text must still be the text it
  // compiled.
  for (const json& r : Arr(d.result, "refs")) {
    if (Num(r, 0) != obj) continue;
    const std::string uri = FileUri(d, Num(r, 1));
    if (!changes.contains(uri)) changes[uri] = json::array();
    changes[uri].push_back({{"range", RefRange(d, r)}, {"newText", newName}});
  }
  return {{"changes", changes}};
}

}  // namespace LSP
