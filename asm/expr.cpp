// Recursive descent over the expression text: sum, product, unary, primary.
#include "asm/expr.h"

#include <cctype>
#include <cstdlib>

#include "asm/text.h"

namespace c167sim {
namespace {

// The state of one parse, handed by reference through the mutually recursive functions below. `s`
// and `env` are references, so both must outlive it. `out` gathers `label` and `missing` along the
// way; its value is filled in by Eval at the end.
struct Parser {
  const std::string& s;
  const ExprEnv& env;
  size_t pos = 0;
  int depth = 0;  // nesting of parentheses, unary signs and address operators
  std::string err;
  ExprValue out;
};

void SkipBlanks(Parser& p) {
  while (p.pos < p.s.size() && (p.s[p.pos] == ' ' || p.s[p.pos] == '\t')) ++p.pos;
}

// Keeps the first message, so the innermost cause survives while the callers unwind. Returns false
// so that a caller can return it directly.
bool Fail(Parser& p, const std::string& msg) {
  if (p.err.empty()) p.err = msg;
  return false;
}

bool Sum(Parser& p, int64_t& v);

// An EQU name wins over a label of the same spelling. An undefined name still succeeds, with value
// 0, so the rest of the text is checked too.
bool Name(Parser& p, const std::string& name, int64_t& v) {
  std::string u = Upper(name);
  if (p.env.equ)
    if (auto it = p.env.equ->find(u); it != p.env.equ->end()) {
      v = it->second;
      return true;
    }
  // Set before the lookup: a name that is not an EQU counts as a label even while it is undefined.
  p.out.label = true;
  if (p.env.labels)
    if (auto it = p.env.labels->find(u); it != p.env.labels->end()) {
      v = it->second;
      return true;
    }
  if (p.out.missing.empty()) p.out.missing = u;
  v = 0;
  return true;
}

bool Primary(Parser& p, int64_t& v);

// SEG, SOF, PAG, POF: segment, offset in the segment, page, offset in the page.
bool AddressOperator(Parser& p, const std::string& u, int64_t& v, bool& matched) {
  // For 12345h, SEG gives 1, SOF 2345h, PAG 4 and POF 2345h.
  static const struct { const char* name; int shift; int64_t mask; } kOps[] = {
      {"SEG", 16, 0xFF}, {"SOF", 0, 0xFFFF}, {"PAG", 14, 0x3FF}, {"POF", 0, 0x3FFF}};
  matched = false;
  for (const auto& op : kOps) {
    if (u != op.name) continue;
    size_t save = p.pos;
    SkipBlanks(p);
    if (p.pos == save || p.pos >= p.s.size()) {  // no blank and operand: a plain name
      p.pos = save;
      return true;
    }
    matched = true;
    // A chain of operators nests as deeply as parentheses do.
    if (++p.depth > 64) return Fail(p, "expression nested too deeply");
    // Primary, not Sum, so the operator binds tighter than the arithmetic: "SEG x + 1" is (SEG x)
    // + 1.
    if (!Primary(p, v)) return false;
    --p.depth;
    v = (v >> op.shift) & op.mask;
    return true;
  }
  return true;
}

bool Primary(Parser& p, int64_t& v) {
  SkipBlanks(p);
  if (p.pos >= p.s.size()) return Fail(p, "missing value");
  char c = p.s[p.pos];
  if (c == '(') {
    ++p.pos;
    if (!Sum(p, v)) return false;
    SkipBlanks(p);
    if (p.pos >= p.s.size() || p.s[p.pos] != ')') return Fail(p, "missing )");
    ++p.pos;
    return true;
  }
  if (c == '\'' || c == '"') {
    // Exactly one character between equal quotes: 'A' gives 65.
    if (p.pos + 2 >= p.s.size() || p.s[p.pos + 2] != c) return Fail(p, "bad character constant");
    v = static_cast<unsigned char>(p.s[p.pos + 1]);
    p.pos += 3;
    return true;
  }
  // "$" before a hex digit starts a number; otherwise it is the current address, as in "$+2".
  if (c == '$' && (p.pos + 1 >= p.s.size() || !std::isxdigit(static_cast<unsigned char>(p.s[p.pos + 1])))) {
    ++p.pos;
    v = p.env.here;
    return true;
  }
  size_t start = p.pos;
  if (c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
    ++p.pos;
    while (p.pos < p.s.size() && std::isalnum(static_cast<unsigned char>(p.s[p.pos]))) ++p.pos;
    std::string tok = p.s.substr(start, p.pos - start);
    auto n = ParseNumber(tok);
    if (!n) return Fail(p, "bad number " + tok);
    v = *n;
    return true;
  }
  if (IsIdentStart(c)) {
    while (p.pos < p.s.size() && IsIdentChar(p.s[p.pos])) ++p.pos;
    std::string name = p.s.substr(start, p.pos - start);
    bool matched = false;
    if (!AddressOperator(p, Upper(name), v, matched)) return false;
    return matched || Name(p, name, v);
  }
  return Fail(p, std::string("unexpected ") + c);
}

constexpr int64_t kLimit = 0xFFFFFFFFLL;  // values stay within 32 bits

bool Unary(Parser& p, int64_t& v) {
  SkipBlanks(p);
  // Each level of parentheses passes through here again, so this bounds the recursion: 63 nested
  // pairs around a number fit, a 64th fails.
  if (++p.depth > 64) return Fail(p, "expression nested too deeply");
  bool ok = true;
  if (p.pos < p.s.size() && (p.s[p.pos] == '-' || p.s[p.pos] == '+')) {
    bool neg = p.s[p.pos++] == '-';
    ok = Unary(p, v);
    if (neg) v = -v;
  } else {
    ok = Primary(p, v);
  }
  --p.depth;
  if (ok && std::llabs(v) > kLimit) return Fail(p, "value too large");
  return ok;
}

bool Product(Parser& p, int64_t& v) {
  if (!Unary(p, v)) return false;
  for (;;) {
    SkipBlanks(p);
    if (p.pos >= p.s.size() || (p.s[p.pos] != '*' && p.s[p.pos] != '/')) return true;
    char op = p.s[p.pos++];
    int64_t r = 0;
    if (!Unary(p, r)) return false;
    if (op == '*') {
      // Tested by division before multiplying, so v * r cannot overflow: for 10000h * 10000h the
      // most allowed is FFFFh, and it fails.
      if (r != 0 && std::llabs(v) > kLimit / std::llabs(r)) return Fail(p, "value too large");
      v *= r;
    } else if (r == 0) {
      if (p.out.missing.empty()) return Fail(p, "division by zero");
      v = 0;  // a name not known yet: the pass after decides
    } else {
      // Truncates toward zero: -7 / 2 gives -3.
      v /= r;
    }
  }
}

bool Sum(Parser& p, int64_t& v) {
  if (!Product(p, v)) return false;
  for (;;) {
    SkipBlanks(p);
    if (p.pos >= p.s.size() || (p.s[p.pos] != '+' && p.s[p.pos] != '-')) return true;
    char op = p.s[p.pos++];
    int64_t r = 0;
    if (!Product(p, r)) return false;
    v = op == '+' ? v + r : v - r;
    // Both sides are within 32 bits here, so the sum itself cannot overflow; checking at each step
    // keeps that true for the next.
    if (std::llabs(v) > kLimit) return Fail(p, "value too large");
  }
}

}  // namespace

// Text left over after a complete sum is an error: "1 2" fails with "unexpected 2 in 1 2". `out`
// is written only on success, `err` only on failure.
bool Eval(const std::string& text, const ExprEnv& env, ExprValue& out, std::string& err) {
  Parser p{text, env, 0, 0, "", {}};
  int64_t v = 0;
  bool ok = Sum(p, v);
  SkipBlanks(p);
  if (ok && p.pos < text.size()) ok = Fail(p, "unexpected " + text.substr(p.pos));
  if (!ok) {
    err = p.err + " in " + text;
    return false;
  }
  out = p.out;
  out.value = v;
  return true;
}

}  // namespace c167sim
