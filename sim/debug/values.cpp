// Types, places and expressions of the debugger (values.h).
#include "sim/debug/values.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "asm/text.h"
#include "chip/sfr.h"

namespace c167sim::debug {
namespace {

// The expression being read: its text, the position and the first error.
const Machine* gM = nullptr;
// Evaluate points gM, gD and gS at its arguments and nothing clears them afterwards, so the
// parsing functions may run only within a call of Evaluate, one expression at a time.
const DebugInfo* gD = nullptr;
const Scope* gS = nullptr;
std::string gText;
size_t gPos = 0;
std::string gError;
int gDepth = 0;  // nesting of factors: deep text is refused, not recursed into

// The nesting an expression may have.
const int kMaxDepth = 100;

Type Integer() {
  Type t;
  t.kind = "INTEGER";
  return t;
}
Type Boolean() {
  Type t;
  t.kind = "BOOLEAN";
  return t;
}

// Reads one type and calls itself for the inner ones. "ARRAY 3 OF INTEGER" gives count 3 and one
// element type; a record's fields come as name, offset and type, up to END or the end of the text.
Type ParseTypeWords(std::istringstream& in) {
  Type t;
  in >> t.kind;
  if (t.kind == "ARRAY") {
    std::string of;
    in >> t.count >> of;
    t.elems.push_back(ParseTypeWords(in));
  } else if (t.kind == "RECORD") {
    for (std::string name; in >> name && name != "END";) {
      int off = 0;
      in >> off;
      t.names.push_back(name);
      t.offsets.push_back(off);
      t.elems.push_back(ParseTypeWords(in));
    }
  } else if (!t.kind.empty() && t.kind.back() == ';') {
    t.kind.pop_back();  // a field's type before the next field
  }
  return t;
}

// A data address as the program's DPP registers map it.
uint32_t Physical(const Machine& m, uint16_t a) {
  // The top two bits of a pick the DPP, and its low ten bits are the page: for a = 0x8123 the word
  // at 0xFE04 counts, and with 5 in it the result is 0x14123.
  return (uint32_t(PeekWord(m, 0xFE00u + 2u * (a >> 14)) & 0x3FFu) << 14) | (a & 0x3FFFu);
}

uint32_t ParseHexAddr(const std::string& s) { return uint32_t(std::strtoul(s.c_str(), nullptr, 16)); }

int RegNumber(const std::string& s) {
  if (s.size() < 2 || (s[0] != 'R' && s[0] != 'r')) return -1;
  for (size_t k = 1; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return -1;
  const int n = std::atoi(s.c_str() + 1);
  return n <= 15 ? n : -1;
}

Value Number(int64_t n, Type t = Integer()) {
  Value v;
  v.type = std::move(t);
  v.number = n;
  return v;
}

Value InMemory(Type t, uint32_t addr) {
  Value v;
  v.type = std::move(t);
  v.inMemory = true;
  v.addr = addr;
  return v;
}

// Reading goes on after an error with a 0 or an unfinished value, so later errors may just follow
// from the first and are dropped.
void Fail(const std::string& e) {
  if (gError.empty()) gError = e;
}

void Blanks() {
  while (gPos < gText.size() && std::isspace(static_cast<unsigned char>(gText[gPos]))) ++gPos;
}

// Skips blanks, then consumes s if the text goes on with it. A word such as NOT or DIV must not
// run on in a letter or digit, so NOTE is left whole for Word.
bool Take(const std::string& s) {
  Blanks();
  if (gText.compare(gPos, s.size(), s) != 0) return false;
  if (std::isalpha(static_cast<unsigned char>(s[0])) && gPos + s.size() < gText.size() &&
      std::isalnum(static_cast<unsigned char>(gText[gPos + s.size()])))
    return false;
  gPos += s.size();
  return true;
}

std::string Word() {
  Blanks();
  size_t b = gPos;
  while (gPos < gText.size() && (std::isalnum(static_cast<unsigned char>(gText[gPos])) || gText[gPos] == '_')) ++gPos;
  return gText.substr(b, gPos - b);
}

// The name of the scope's procedure, then of the module, then a register
// of the frame's bank, then a procedure, then an SFR.
Value Name(const std::string& name) {
  if (gS->proc != nullptr)
    for (const DebugVar& v : gS->proc->vars)
      if (v.name == name) return VariableValue(*gM, *gD, *gS, v);
  for (const DebugVar& v : gD->module)
    if (v.name == name) return VariableValue(*gM, *gD, *gS, v);
  // Rn is the word at bank + 2n: with the bank at 0xFC00, R3 is at 0xFC06. A variable called R3
  // has been found before this and hides the register.
  if (int r = RegNumber(name); r >= 0) return InMemory(Integer(), gS->bank + 2u * unsigned(r));
  for (const DebugProc& p : gD->procs)  // a procedure: its code address
    if (p.name == name) return Number(p.start);
  if (auto a = SfrAddress(Upper(name))) return InMemory(Integer(), *a);
  Fail("No symbol \"" + name + "\" in current context.");
  return Number(0);
}

Value Expr();

// Follows .field and [index] from left to right, replacing v with the narrower place each time:
// a[2].x moves to the element, then to its field. Whatever is neither is left for the caller.
Value Designator(Value v) {
  for (;;) {
    if (Take(".")) {
      const std::string f = Word();
      if (v.type.kind != "RECORD") {
        Fail("Attempt to extract a component of a value that is not a record.");
        return v;
      }
      size_t k = 0;
      while (k < v.type.names.size() && v.type.names[k] != f) ++k;
      if (k == v.type.names.size()) {
        Fail("There is no member named " + f + ".");
        return v;
      }
      v = InMemory(v.type.elems[k], v.addr + uint32_t(v.type.offsets[k]));
    } else if (Take("[")) {
      Value i = Expr();
      if (!Take("]")) Fail("A syntax error in expression, near `" + gText.substr(gPos) + "'.");
      if (v.type.kind != "ARRAY") {
        Fail("cannot subscript something that is not an array");
        return v;
      }
      const int64_t n = NumberOf(*gM, i);
      // Elements are numbered from 1.
      if (n < 1 || n > v.type.count) {
        Fail("no such vector element");
        return v;
      }
      // a[3] with two-byte elements lies (3 - 1) * 2 = 4 bytes past the array's start.
      v = InMemory(v.type.elems[0], v.addr + uint32_t((n - 1) * SizeOf(v.type.elems[0])));
    } else {
      return v;
    }
  }
}

// The operators take their operands through this. A whole array, a record or an unavailable value
// records an error but still yields a number, so the callers need no test of their own.
int64_t Num(const Value& v) {
  if (v.unavailable) Fail("value is not available");
  if (v.type.kind == "ARRAY" || v.type.kind == "RECORD") Fail("cannot use a whole array or record here");
  return NumberOf(*gM, v);
}

Value FactorIn();

Value Factor() {
  // Parentheses, subscripts and prefix operators all come back through Factor, so counting here
  // bounds the recursion of the whole parser.
  if (++gDepth > kMaxDepth) {
    Fail("Expression nested too deeply.");
    // At the end of the text the loops of the outer calls find no operator to take, so they unwind
    // at once.
    gPos = gText.size();
    --gDepth;
    return Number(0);
  }
  Value v = FactorIn();
  --gDepth;
  return v;
}

Value FactorIn() {
  Blanks();
  if (gPos >= gText.size()) {
    Fail("A syntax error in expression, near `'.");
    return Number(0);
  }
  const char c = gText[gPos];
  if (Take("(")) {
    Value v = Expr();
    if (!Take(")")) Fail("A syntax error in expression, near `" + gText.substr(gPos) + "'.");
    return v;
  }
  if (Take("~") || Take("NOT") || Take("!")) return Number(Num(Factor()) == 0, Boolean());
  if (Take("-")) return Number((-Num(Factor())) & 0xFFFF);
  // An operand is expected here, so * reads the word at an address; between operands Term takes it
  // as multiplication. Words lie at even addresses, so *0x14123 reads the one at 0x14122.
  if (Take("*")) {
    // A 16-bit data address as the DPPs map it; a longer one is physical.
    const int64_t a = Num(Factor());
    return InMemory(Integer(), a > 0xFFFF ? uint32_t(a & 0xFFFFFE) : Physical(*gM, uint16_t(a & 0xFFFE)));
  }
  if (Take("&")) {
    const Value v = Factor();
    if (!v.inMemory || v.unavailable) Fail("Attempt to take address of value not located in memory.");
    return Number(v.addr);
  }
  if (Take("TRUE")) return Number(1, Boolean());
  if (Take("FALSE")) return Number(0, Boolean());
  if (std::isdigit(static_cast<unsigned char>(c))) {
    const std::string w = Word();
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
      char* end = nullptr;
      const long long n = std::strtoll(w.c_str() + 2, &end, 16);
      if (*end == 0) return Number(n);
    } else if (auto n = ParseNumber(w)) {
      return Number(*n);
    }
    Fail("Invalid number \"" + w + "\".");
    return Number(0);
  }
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return Designator(Name(Word()));
  Fail("A syntax error in expression, near `" + gText.substr(gPos) + "'.");
  return Number(0);
}

// Joins factors from left to right. Words count as unsigned, so -6 / 2 is 65530 / 2 = 32765, and
// each result is cut to 16 bits.
Value Term() {
  Value v = Factor();
  for (;;) {
    int op = Take("*") ? 1 : Take("DIV") || Take("/") ? 2 : Take("MOD") || Take("%") ? 3 : 0;
    if (op == 0) return v;
    const int64_t a = Num(v), b = Num(Factor());
    if (op > 1 && b == 0) {
      Fail("Division by zero");
      return Number(0);
    }
    v = Number((op == 1 ? a * b : op == 2 ? a / b : a % b) & 0xFFFF);
  }
}

Value Sum() {
  Value v = Term();
  for (;;) {
    int op = Take("+") ? 1 : Take("-") ? 2 : 0;
    if (op == 0) return v;
    const int64_t a = Num(v), b = Num(Term());
    v = Number((op == 1 ? a + b : a - b) & 0xFFFF);
  }
}

Value Relation() {
  Value v = Sum();
  // Longer operators stand before their own beginnings: with < tried first, a <= b would stop at
  // the =. One relation is taken at most, so a < b < c ends in a syntax error.
  const char* ops[] = {"<=", ">=", "==", "!=", "<>", "=", "#", "<", ">"};
  for (const char* op : ops) {
    if (!Take(op)) continue;
    const int64_t a = Num(v), b = Num(Sum());
    const std::string o = op;
    const bool r = o == "<=" ? a <= b : o == ">=" ? a >= b : o == "<" ? a < b : o == ">" ? a > b
                 : (o == "=" || o == "==") ? a == b : a != b;
    return Number(r, Boolean());
  }
  return v;
}

// AND and OR share one level: TRUE OR FALSE AND FALSE is (TRUE OR FALSE) AND FALSE, thus FALSE.
// Both sides are evaluated, so an error on the right counts even where the left decides.
Value Expr() {
  Value v = Relation();
  for (;;) {
    // && must be tried before &, or the second & would be read as the address operator of the next
    // factor.
    int op = Take("AND") || Take("&&") || Take("&") ? 1 : Take("OR") || Take("||") ? 2 : 0;
    if (op == 0) return v;
    const bool a = Num(v) != 0, b = Num(Relation()) != 0;
    v = Number(op == 1 ? a && b : a || b, Boolean());
  }
}

std::string Binary(uint64_t n) {
  std::string s;
  do {
    s.insert(s.begin(), char('0' + (n & 1)));
    n >>= 1;
  } while (n != 0);
  return s;
}

// A given format wins over the type, so a BOOLEAN prints as a number under x, t or d. The format d
// reads the low 16 bits as signed: 65534 prints as -2.
std::string ShowNumber(const Type& t, int64_t n, char format) {
  char buf[32];
  if (format == 'x') std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(n));
  else if (format == 't') return Binary(uint64_t(n));
  else if (format == 'd') std::snprintf(buf, sizeof buf, "%d", int(int16_t(n)));
  else if (t.kind == "BOOLEAN" && (n == 0 || n == 1)) return n ? "TRUE" : "FALSE";
  else std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
  return buf;
}

std::string ShowAt(const Machine& m, const Type& t, uint32_t addr, char format) {
  if (t.kind == "ARRAY") {
    std::string s = "{";
    for (int k = 0; k < t.count; ++k)
      s += (k ? ", " : "") + ShowAt(m, t.elems[0], addr + uint32_t(k * SizeOf(t.elems[0])), format);
    return s + "}";
  }
  if (t.kind == "RECORD") {
    std::string s = "{";
    for (size_t k = 0; k < t.names.size(); ++k)
      s += (k ? ", " : "") + t.names[k] + " = " + ShowAt(m, t.elems[k], addr + uint32_t(t.offsets[k]), format);
    return s + "}";
  }
  return ShowNumber(t, PeekWord(m, addr & ~1u), format);
}

}  // namespace

Type ParseType(const std::string& text) {
  std::istringstream in(text);
  return ParseTypeWords(in);
}

// A record ends with its last field, which needs the fields in rising offset order: a last offset
// of 2 with an ARRAY 3 OF INTEGER gives 2 + 6 = 8.
int SizeOf(const Type& t) {
  if (t.kind == "ARRAY") return t.count * SizeOf(t.elems[0]);
  if (t.kind == "RECORD") return t.names.empty() ? 0 : t.offsets.back() + SizeOf(t.elems.back());
  return 2;
}

namespace {

// Does a range at code address at name a word from base on, size bytes: a
// frame slot [R0+#d] (frame) or a module address?
bool Covered(const DebugInfo& d, uint32_t at, bool frame, long base, long size) {
  for (const DebugRange& r : d.ranges) {
    if (at < r.from || at >= r.to) continue;
    // w stays -1 when the range names the other kind of word. "[R0+#6]" gives 6, which lies within
    // a value of base 4 and size 4.
    long w = -1;
    if (!frame && r.word.rfind('[', 0) != 0) w = long(ParseHexAddr(r.word));
    if (frame && r.word == "[R0]") w = 0;
    if (frame && r.word.rfind("[R0+#", 0) == 0) w = std::atol(r.word.c_str() + 5);
    if (w >= base && w < base + size) return true;
  }
  return false;
}

Value Unavailable(const Type& t, uint32_t addr) {
  Value v = InMemory(t, addr);
  v.unavailable = true;
  return v;
}

}  // namespace

// Reads var.where by kind: a constant's number, an SFR's name, a module address in hex, "frame"
// with an offset from R0, or a register as the second word. The optimiser's ranges may then move
// the value to a register or make it unavailable; a ref is followed last.
Value VariableValue(const Machine& m, const DebugInfo& d, const Scope& s, const DebugVar& var) {
  const Type t = ParseType(var.type.empty() ? "INTEGER" : var.type);
  if (var.kind == "const") return Number(std::atoll(var.where.c_str()), t);
  if (var.kind == "sfr") return InMemory(Integer(), SfrAddress(Upper(var.where)).value_or(0));
  std::istringstream in(var.where);
  std::string w1, w2, w3;
  in >> w1 >> w2 >> w3;
  const bool ref = w1 == "ref";
  // Drops the leading word so that both forms read alike: "ref frame 4" leaves frame in w1 and 4
  // in w2.
  if (ref) {
    w1 = w2;
    w2 = w3;
  }
  // The operand the optimiser's ranges name: a module address or a frame slot.
  std::string word = var.where;
  uint32_t addr = 0;
  const uint16_t r0 = PeekWord(m, s.bank);
  if (var.kind == "global") {
    addr = Physical(m, uint16_t(ParseHexAddr(w1)));
  } else if (w1 == "frame") {
    const int off = std::atoi(w2.c_str());
    // Has to be spelled as in the ranges, which are compared as text below; for offset 0 the loop
    // accepts "[R0+#0]" too.
    word = off == 0 ? "[R0]" : "[R0+#" + w2 + "]";
    addr = Physical(m, uint16_t(r0 + off));
  } else {
    word = w2;
    addr = s.bank + 2u * unsigned(std::max(RegNumber(w2), 0));
  }
  // A module variable's ranges are those of the code that runs now (the
  // innermost frame's, in the current bank), whichever frame names it.
  const bool global = var.kind == "global", frame = w1 == "frame";
  const uint32_t when = global ? m.ip : s.at, bank = global ? Cp(m) : s.bank;
  // A word of an array or record that the optimiser keeps elsewhere: the
  // whole value is not available (it is shown as one).
  if (!ref && (global || frame) && SizeOf(t) > 2) {
    const long base = global ? long(ParseHexAddr(w1)) : std::atol(w2.c_str());
    if (Covered(d, when, frame, base, SizeOf(t))) return Unavailable(t, addr);
  }
  for (const DebugRange& r : d.ranges) {
    if ((r.word != word && !(word == "[R0]" && r.word == "[R0+#0]")) || when < r.from || when >= r.to) continue;
    if (r.what == "unavail") return Unavailable(t, addr);
    Value v = InMemory(t, bank + 2u * unsigned(std::max(RegNumber(r.reg), 0)));
    v.reg = r.reg;
    return v;
  }
  // The place of a ref holds a 16-bit data address, not the value, so that address is read and
  // mapped through the DPPs.
  if (ref) {
    // A VAR parameter may stand for a module variable kept elsewhere now.
    const uint16_t to = PeekWord(m, addr);
    if (Covered(d, m.ip, false, to, SizeOf(t))) return Unavailable(t, Physical(m, to));
    addr = Physical(m, to);
  }
  return InMemory(t, addr);
}

// Sets up the shared state, reads one expression and requires the text to be used up. error is
// empty on success; otherwise the returned value has no meaning.
Value Evaluate(const Machine& m, const DebugInfo& d, const Scope& s, const std::string& text,
               std::string& error) {
  gM = &m;
  gD = &d;
  gS = &s;
  gText = text;
  gPos = 0;
  gDepth = 0;
  gError.clear();
  Value v = Expr();
  Blanks();
  if (gPos < gText.size()) Fail("A syntax error in expression, near `" + gText.substr(gPos) + "'.");
  // Overwrites gError directly, because the parser has already recorded a syntax error for the
  // blank text and Fail would keep that one.
  if (text.find_first_not_of(" \t") == std::string::npos) gError = "An expression is needed.";
  error = gError;
  return v;
}

int64_t NumberOf(const Machine& m, const Value& v) {
  return v.inMemory ? PeekWord(m, v.addr & ~1u) : v.number;
}


std::string Show(const Machine& m, const Value& v, char format) {
  // Has to come first: an unavailable value has inMemory set as well, and the word at its address
  // is not its value.
  if (v.unavailable) return "<not available>";
  if (!v.inMemory) return ShowNumber(v.type, v.number, format);
  return ShowAt(m, v.type, v.addr, format);
}

// Cuts number to 16 bits, so -1 is stored as 0xFFFF. For a value kept in a register, addr is
// already that register's word in the bank.
bool Assign(Machine& m, const Value& v, int64_t number) {
  if (!v.inMemory || v.unavailable || v.type.kind == "ARRAY" || v.type.kind == "RECORD") return false;
  PokeWord(m, v.addr & ~1u, uint16_t(number));
  return true;
}

}  // namespace c167sim::debug
