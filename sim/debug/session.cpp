// The commands of the debugger, by gdb's names and short forms.
#include "sim/debug/session.h"

#include <editline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "asm/disasm.h"
#include "chip/sfr.h"
#include "sim/debug/reverse.h"
#include "sim/debug/state.h"

namespace c167sim::debug {

// Turns each line of debugger input into an action on one shared state, g, which holds the
// machine, the breakpoints, the selected frame and the display list. Session fills g and resets
// the machine, then feeds lines from the script and afterwards from standard input to Command,
// which splits off the command word and picks a helper. Helpers that look at the program evaluate
// expressions in the scope of the selected frame; those that run it hand a goal to Resume, or a
// name and a count to ReverseCommand. Most errors are printed and the session goes on; quit makes
// Command return false, which ends it.
State g;

namespace {

// Strips spaces and tabs only, so other white space stays. A string with nothing else in it gives
// "", which callers test as "no argument".
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// cmd is one of names (a full name or an accepted short form).
bool Is(const std::string& cmd, std::initializer_list<const char*> names) {
  // The whole word must match: "br" is accepted only because it is listed, not as a prefix of
  // "break".
  for (const char* n : names)
    if (cmd == n) return true;
  return false;
}

// Guard for commands that need a live program: it prints the message itself, so a caller only has
// to return on false.
bool Running() {
  if (!g.started) std::printf("The program is not being run.\n");
  return g.started;
}

// A count argument: 1 when there is none, at most a million.
uint64_t Count(const std::string& arg) {
  // atoll gives 0 for text that is no number, so "step abc", "step 0" and "step -3" all count as
  // 1.
  const long long n = std::atoll(arg.c_str());
  return n > 0 ? uint64_t(std::min(n, 1'000'000LL)) : 1;
}

// Splits off the condition, resolves the place and appends the breakpoint to g.bps. The condition
// is stored as text and is not evaluated here, so a mistake in it does not show at this point.
void Break(const std::string& arg, bool temporary) {
  std::string where = arg, cond;
  // The added blanks let "if" match at either end of the argument, and shift positions by one. For
  // "12 if n > 3" the match is at 3: the first 3 characters, "12 ", are the place, and the
  // condition starts at 3 + 3 = 6, at the "n".
  const size_t k = (" " + arg + " ").find(" if ");
  if (k != std::string::npos) {
    where = Trim(arg.substr(0, k));
    // For "12 if" the start would be 6 in a string of 5 characters, and substr throws beyond the
    // end; min makes it 5, which gives an empty condition.
    cond = Trim(arg.substr(std::min(arg.size(), k + 3)));
  }
  uint32_t addr = 0;
  std::string error;
  // Resolved before a number is taken, so a place that cannot be found uses up no breakpoint
  // number.
  if (!Locate(where, addr, error)) {
    std::printf("%s\n", error.c_str());
    return;
  }
  Breakpoint b;
  b.number = g.nextNumber++;
  b.addr = addr;
  b.temporary = temporary;
  b.condition = cond;
  g.bps.push_back(b);
  const DebugLine* l = LineAt(*g.d, addr);
  std::printf("%s %d at 0x%x", temporary ? "Temporary breakpoint" : "Breakpoint", b.number, unsigned(addr));
  if (l != nullptr && l->line > 0) std::printf(": file %s, line %d.", g.d->files[size_t(l->file)].c_str(), l->line);
  std::printf("\n");
}

// watch, rwatch, awatch: the place of the expression, as the selected
// frame sees it now.
void Watch(const std::string& arg, char kind) {
  std::string error;
  // The expression is evaluated once, here. The watchpoint keeps the resulting place, so selecting
  // another frame later does not move it.
  const Value v = Evaluate(g.m, *g.d, ScopeOf(g.selected), arg, error);
  // Only something with an address and a present value can be watched; the test runs only when
  // evaluation gave no error, so that the first message is kept.
  if (error.empty() && (!v.inMemory || v.unavailable)) error = "Cannot watch constant value `" + arg + "'.";
  if (!error.empty()) {
    std::printf("%s\n", error.c_str());
    return;
  }
  Breakpoint b;
  b.number = g.nextNumber++;
  b.kind = kind;
  b.expr = arg;
  b.place = v;
  b.size = uint32_t(SizeOf(v.type));
  // Taken last, because BytesOf works from the place and size set above. These bytes are what a
  // later change is measured against.
  b.old = BytesOf(b);
  g.bps.push_back(b);
  const char* what = kind == 'w' ? "Hardware watchpoint" : kind == 'r' ? "Hardware read watchpoint"
                                                                       : "Hardware access (read/write) watchpoint";
  std::printf("%s %d: %s\n", what, b.number, arg.c_str());
}

// Finds one breakpoint and reports a miss itself. The pointer goes into the vector g.bps, so it
// must not be used after an element is added or erased. Text that is no number becomes 0, which
// matches nothing because numbers start at 1.
Breakpoint* Numbered(const std::string& word) {
  const int n = std::atoi(word.c_str());
  for (Breakpoint& b : g.bps)
    if (b.number == n) return &b;
  std::printf("No breakpoint number %s.\n", word.c_str());
  return nullptr;
}

// condition N [EXPR], ignore N COUNT.
void Condition(const std::string& arg, bool ignore) {
  std::istringstream in(arg);
  std::string n;
  in >> n;
  if (n.empty()) {
    std::printf("Argument required (breakpoint number).\n");
    return;
  }
  Breakpoint* b = Numbered(n);
  if (b == nullptr) return;
  std::string rest;
  // Takes the rest of the line whole, since a condition may contain blanks.
  std::getline(in, rest);
  rest = Trim(rest);
  if (!ignore) {
    // An empty text is how a breakpoint without a condition is stored, so "condition 2" removes
    // the condition of number 2.
    b->condition = rest;
    if (rest.empty()) std::printf("Breakpoint %d now unconditional.\n", b->number);
    return;
  }
  // A missing, unreadable or negative count becomes 0, which cancels an earlier ignore.
  b->ignore = std::max(0, std::atoi(rest.c_str()));
  if (b->ignore == 0) std::printf("Will stop next time breakpoint %d is reached.\n", b->number);
  else if (b->ignore == 1) std::printf("Will ignore next crossing of breakpoint %d.\n", b->number);
  else std::printf("Will ignore next %d crossings of breakpoint %d.\n", b->ignore, b->number);
}

// The module variable that holds addr, as x names it: "<r>", "<a+2>".
std::string Symbol(uint32_t addr) {
  for (const DebugVar& v : g.d->module) {
    if (v.kind != "global") continue;
    // The place of a global is text in hexadecimal, with or without 0x.
    const uint32_t at = uint32_t(std::strtoul(v.where.c_str(), nullptr, 16));
    // A type of size 0 is treated as one byte below, so that its own address still finds the name.
    // With a at 0x8000 and size 4, address 0x8002 gives " <a+2>" and 0x8004 no longer matches.
    const uint32_t size = uint32_t(SizeOf(ParseType(v.type)));
    if (addr >= at && addr < at + std::max(size, 1u))
      return " <" + v.name + (addr == at ? "" : "+" + std::to_string(addr - at)) + ">";
  }
  return "";
}

// x/Ni: N instructions from addr, the next one to run marked "=>".
void Instructions(uint32_t addr, int count) {
  std::map<uint32_t, uint8_t> image;
  // Instructions here take 2 or 4 bytes, so 4 per instruction plus 4 spare covers the longest run.
  // Keys are cut to 24 bits to match the wrapped address used below.
  for (uint32_t a = addr; a < addr + 4u * uint32_t(count) + 4u; ++a) image[a & 0xFFFFFF] = PeekByte(g.m, a);
  // Lives outside the loop because on this processor an EXT instruction changes how the ones after
  // it address memory; one state is passed along for the whole listing.
  ExtState ext;
  for (int k = 0; k < count; ++k) {
    const DisasmLine l = DisassembleAt(image, addr, ext);
    const DebugProc* p = ProcAt(*g.d, addr);
    std::string where;
    if (p != nullptr) where = " <" + p->name + (addr == p->start ? "" : "+" + std::to_string(addr - p->start)) + ">";
    std::printf("%s0x%x%s:\t%s\n", addr == g.m.ip && g.started ? "=> " : "   ", unsigned(addr), where.c_str(),
                l.text.c_str());
    // At least 2, so that the listing moves on even when the disassembler gives no bytes.
    addr = (addr + uint32_t(std::max<size_t>(l.bytes.size(), 2))) & 0xFFFFFE;  // the space wraps
  }
}

// x/NFU ADDRESS: N units (b bytes, h 16-bit words, w 32 bits) in format F
// (x d u t c), or N instructions (i).
void Examine(const std::string& arg) {
  // Static, so a later x without letters uses the last format and unit again, as gdb does. The
  // count is not kept and falls back to 1.
  static char format = 'x', unit = 'h';
  std::string letters, expr = arg;  // /NFU
  if (!expr.empty() && expr[0] == '/') {
    const size_t e = expr.find_first_of(" \t");
    // For "/4xb a" the letters are "4xb" and the rest is " a"; without a blank everything is
    // letters and the expression is empty.
    letters = expr.substr(1, e == std::string::npos ? std::string::npos : e - 1);
    expr = e == std::string::npos ? "" : expr.substr(e);
  }
  // atoi stops at the first letter, so the count has to come first: "4b" gives 4, while "b4" gives
  // 0 and therefore 1.
  int count = std::atoi(letters.c_str());
  if (count < 1) count = 1;
  if (count > 4096) count = 4096;  // a screenful is what x is for
  for (char c : letters) {
    if (std::isdigit(static_cast<unsigned char>(c))) continue;
    if (c == 'b' || c == 'h' || c == 'w') unit = c;
    else if (c == 'x' || c == 'd' || c == 'u' || c == 't' || c == 'c' || c == 'i') format = c;
    else {
      std::printf("Invalid number \"%s\".\n", letters.c_str());
      return;
    }
  }
  // x/i alone: from the next instruction to run.
  if (format == 'i' && Trim(expr).empty()) {
    // Taken before Evaluate, which would otherwise get an empty expression.
    Instructions(g.m.ip, count);
    return;
  }
  std::string error;
  const Value v = Evaluate(g.m, *g.d, ScopeOf(g.selected), expr, error);
  if (!error.empty()) {
    std::printf("%s\n", error.c_str());
    return;
  }
  // A variable's own place; a number is an address.
  uint32_t addr = v.inMemory && !expr.empty() && Trim(expr)[0] != '*' ? v.addr : uint32_t(NumberOf(g.m, v));
  // The choice above makes "x r" show memory at r itself, while "x *p" and "x 0x8000" use the
  // value as the address. Instructions start at even addresses, so 0x1235 is listed from 0x1234.
  if (format == 'i') {
    Instructions(addr & 0xFFFFFE, count);
    return;
  }
  const uint32_t size = unit == 'b' ? 1 : unit == 'h' ? 2 : 4;
  const int perLine = unit == 'w' ? 4 : 8;
  for (int k = 0; k < count; ++k, addr += size) {
    if (k % perLine == 0) std::printf("%s0x%x%s:", k ? "\n" : "", unsigned(addr), Symbol(addr).c_str());
    uint32_t n = 0;
    // Memory is little-endian: the bytes 34 12 at rising addresses make the halfword 0x1234.
    for (uint32_t b = 0; b < size; ++b) n |= uint32_t(PeekByte(g.m, addr + b)) << (8 * b);
    // The longest text is a 32-bit binary number, 32 digits and the closing zero, which fits.
    char buf[48];
    // Hexadecimal is padded to the unit, 2 digits per byte. Decimal d takes the sign from the
    // unit's own width: 0xFFFE is -2 as a halfword, but 65534 under u. Format c shows only the low
    // byte, whatever the unit.
    if (format == 'x') std::snprintf(buf, sizeof buf, "0x%0*x", int(2 * size), n);
    else if (format == 'u') std::snprintf(buf, sizeof buf, "%u", n);
    else if (format == 'c') std::snprintf(buf, sizeof buf, "%u '%c'", n & 0xFF, std::isprint(int(n & 0xFF)) ? char(n) : '.');
    else if (format == 'd') std::snprintf(buf, sizeof buf, "%d", size == 1 ? int(int8_t(n)) : size == 2 ? int(int16_t(n)) : int(n));
    else {
      std::string t;
      // From the highest bit down, leading zeros included: the byte 5 becomes 00000101.
      for (int b = int(8 * size) - 1; b >= 0; --b) t += char('0' + ((n >> b) & 1));
      std::snprintf(buf, sizeof buf, "%s", t.c_str());
    }
    std::printf("\t%s", buf);
  }
  std::printf("\n");
}

// Frames are numbered from the innermost, so the caller is at selected + 1 and the outermost frame
// has no saved pc to show.
void InfoFrame() {
  const std::vector<Frame> f = Frames();
  const Scope s = ScopeOf(g.selected);
  // The register bank lies in memory with R0 as its first word, so the word at the bank address is
  // the R0 of that frame.
  const uint16_t r0 = PeekWord(g.m, s.bank);
  std::printf("Stack level %zu, frame at 0x%x:\n", g.selected, unsigned(r0));
  const std::string src = SourceAt(*g.d, s.at);
  std::printf(" pc = 0x%x in %s", unsigned(s.at), s.proc ? s.proc->name.c_str() : "??");
  if (!src.empty()) std::printf(" (%s)", src.c_str());
  if (g.selected + 1 < f.size()) std::printf("; saved pc = 0x%x", unsigned(f[g.selected + 1].at));
  std::printf("\n");
  if (g.selected + 1 < f.size()) std::printf(" called by frame at level %zu\n", g.selected + 1);
  if (g.selected > 0) std::printf(" caller of frame at level %zu\n", g.selected - 1);
  std::printf(" %s procedure, register bank at 0x%x, R0 = 0x%x\n", s.proc ? s.proc->kind.c_str() : "unknown",
              unsigned(s.bank), unsigned(r0));
}

// The breakpoints that a delete, disable or enable names (all for none).
std::vector<Breakpoint*> Named(const std::string& arg) {
  // Pointers into g.bps: callers may change the elements, but must not add or erase any while they
  // use the list.
  std::vector<Breakpoint*> out;
  std::istringstream in(arg);
  std::string w;
  bool any = false;
  while (in >> w) {
    any = true;
    const int n = std::atoi(w.c_str());
    bool found = false;
    for (Breakpoint& b : g.bps)
      if (b.number == n) {
        out.push_back(&b);
        found = true;
      }
    if (!found) std::printf("No breakpoint number %s.\n", w.c_str());
  }
  // Depends on whether a word was given, not on whether one was found: "delete 99" with no such
  // number reports it and selects nothing, instead of everything.
  if (!any)
    for (Breakpoint& b : g.bps) out.push_back(&b);
  return out;
}

// Serves "info watchpoints" too, with the same full table. A watchpoint has no code address, so
// that column stays blank and its expression stands under What.
void InfoBreakpoints() {
  if (g.bps.empty()) {
    std::printf("No breakpoints or watchpoints.\n");
    return;
  }
  std::printf("Num     Type           Disp Enb Address    What\n");
  for (const Breakpoint& b : g.bps) {
    const DebugProc* p = ProcAt(*g.d, b.addr);
    const std::string src = SourceAt(*g.d, b.addr);
    const char* type = b.kind == 'b' ? "breakpoint" : b.kind == 'w' ? "hw watchpoint" : b.kind == 'r' ? "read watchpoint"
                                                                                                : "acc watchpoint";
    std::printf("%-7d %-14s %-4s %-3s ", b.number, type, b.temporary ? "del" : "keep", b.enabled ? "y" : "n");
    if (b.kind != 'b') std::printf("           %s\n", b.expr.c_str());
    else std::printf("0x%08x in %s%s\n", unsigned(b.addr), p ? p->name.c_str() : "??", src.empty() ? "" : (" at " + src).c_str());
    if (!b.condition.empty()) std::printf("\tstop only if %s\n", b.condition.c_str());
    if (b.hits > 0) std::printf("\t%s already hit %d time%s\n", b.kind == 'b' ? "breakpoint" : "watchpoint", b.hits, b.hits == 1 ? "" : "s");
    if (b.ignore > 0) std::printf("\tWill ignore next %d crossings of breakpoint.\n", b.ignore);
  }
}

void Print(const std::string& arg) {
  std::string expr = arg;
  char format = 0;
  if (!expr.empty() && expr[0] == '/') {
    // Only one format letter is read. A lone "/" leaves 0, which is rejected below before
    // substr(2) could run past the end.
    format = expr.size() > 1 ? expr[1] : 0;
    if (format != 'x' && format != 'd' && format != 't') {
      std::printf("Undefined output format \"%s\".\n", expr.substr(1, 1).c_str());
      return;
    }
    expr = expr.substr(2);
  }
  std::string error;
  const Value v = Evaluate(g.m, *g.d, ScopeOf(g.selected), expr, error);
  if (!error.empty()) {
    std::printf("%s\n", error.c_str());
    return;
  }
  // The number goes up only here, so an expression that fails uses up no $N.
  std::printf("$%d = %s\n", ++g.values, Show(g.m, v, format).c_str());
}

void SetVar(const std::string& arg) {
  // The first "=" divides target and value; any later one belongs to the value.
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) {
    std::printf("A syntax error in expression, near `'.\n");
    return;
  }
  std::string error;
  const Scope s = ScopeOf(g.selected);
  const Value place = Evaluate(g.m, *g.d, s, arg.substr(0, eq), error);
  // Skipped when the target failed, so that its error is the one printed.
  const Value v = error.empty() ? Evaluate(g.m, *g.d, s, arg.substr(eq + 1), error) : Value{};
  if (!error.empty()) std::printf("%s\n", error.c_str());
  else if (!Assign(g.m, place, NumberOf(g.m, v))) std::printf("Left operand of assignment is not an lvalue.\n");
  else HistoryForget();  // the run goes on from a machine no replay gives
}

// Level 0 is the innermost call, so the list runs outwards to the first caller.
void Backtrace() {
  const size_t n = Frames().size();
  for (size_t k = 0; k < n; ++k) std::printf("#%-2zu %s\n", k, FrameText(k, true).c_str());
}

void Select(size_t k) {
  // The range is checked before g.selected changes, so a wrong level leaves the old frame
  // selected. Later print, x and info commands follow the new choice.
  const size_t n = Frames().size();
  if (k >= n) {
    std::printf(k == 0 ? "No stack.\n" : "No frame at level %zu.\n", k);
    return;
  }
  g.selected = k;
  std::printf("#%-2zu ", k);
  PrintLocation(k, true);
}

void InfoVars(const char* kind) {
  const Scope s = ScopeOf(g.selected);
  bool any = false;
  // Outside a known procedure there is nothing to list, and the "No ..." answer below is printed.
  if (s.proc != nullptr)
    for (const DebugVar& v : s.proc->vars)
      if (v.kind == kind) {
        std::printf("%s = %s\n", v.name.c_str(), Show(g.m, VariableValue(g.m, *g.d, s, v), 0).c_str());
        any = true;
      }
  if (!any) std::printf(std::string(kind) == "param" ? "No arguments.\n" : "No locals.\n");
}

void InfoRegisters() {
  // R0 to R15 come from the selected frame's bank, two bytes each: R5 is at bank + 10. The special
  // registers and IP below are read from the machine as it is now, whichever frame is selected.
  const uint32_t bank = ScopeOf(g.selected).bank;
  for (int k = 0; k < 16; ++k) {
    const unsigned v = PeekWord(g.m, bank + 2u * unsigned(k));
    std::printf("R%-13d0x%-16x%u\n", k, v, v);
  }
  const char* sfrs[] = {"PSW", "CP", "SP", "MDH", "MDL", "DPP0", "DPP1", "DPP2", "DPP3"};
  for (const char* n : sfrs) {
    // The result of SfrAddress is used unchecked, so a name added to the list must be one it
    // knows.
    const unsigned v = PeekWord(g.m, *SfrAddress(n));
    std::printf("%-14s0x%-16x%u\n", n, v, v);
  }
  std::printf("%-14s0x%-16x%u\n", "IP", unsigned(g.m.ip), unsigned(g.m.ip));
}

void List(const std::string& arg) {
  // Without an argument the listing goes on from the file and position kept in g.
  int file = g.listFile, center = g.listNext;
  if (!arg.empty()) {
    uint32_t addr = 0;
    std::string error;
    if (!Locate(arg, addr, error)) {
      std::printf("%s\n", error.c_str());
      return;
    }
    const DebugLine* l = LineAt(*g.d, addr);
    if (l == nullptr || l->line == 0) return;
    file = l->file;
    center = l->line + 5;
  }
  // Without source files, file number 0 would name nothing.
  if (g.d->files.empty()) return;
  const int from = std::max(1, center - 10);
  for (int n = from; n < from + 10; ++n) {
    const std::string s = SourceLine(file, n);
    // A text of the form number, tab, "in " ends the listing early.
    if (s.find("\tin ") != std::string::npos && s.rfind(std::to_string(n) + "\tin ", 0) == 0) break;
    std::printf("%s\n", s.c_str());
  }
  g.listFile = file;
  g.listNext = from + 15;
}

}  // namespace

// The chain tests exact names, so a new short form must be added to its list. Every path except
// quit returns true, errors included.
bool Command(const std::string& line) {
  const std::string l = Trim(line);
  if (l.empty() || l[0] == '#') return true;
  // The word ends at the first character that is neither a letter nor "-", so no blank is needed:
  // "b12" is "b" with "12", and "p/x n" is "p" with "/x n".
  size_t k = 0;
  while (k < l.size() && (std::isalpha(static_cast<unsigned char>(l[k])) || l[k] == '-')) ++k;
  const std::string cmd = l.substr(0, k);
  const std::string arg = Trim(l.substr(k));
  if (Is(cmd, {"quit", "q"})) return false;
  if (Is(cmd, {"break", "b", "br"})) Break(arg, false);
  else if (Is(cmd, {"tbreak", "tb"})) Break(arg, true);
  else if (Is(cmd, {"watch", "wa"})) Watch(arg, 'w');
  else if (Is(cmd, {"rwatch", "rw"})) Watch(arg, 'r');
  else if (Is(cmd, {"awatch", "aw"})) Watch(arg, 'a');
  else if (Is(cmd, {"condition", "cond"})) Condition(arg, false);
  else if (Is(cmd, {"ignore"})) Condition(arg, true);
  else if (Is(cmd, {"display", "disp"})) {
    if (arg.empty()) {
      ShowDisplays();
      return true;
    }
    std::string error;
    const Value v = Evaluate(g.m, *g.d, ScopeOf(g.selected), arg, error);
    // Before the program runs, an unknown symbol is tolerated and the expression is kept, since it
    // may be visible later; any other error rejects it.
    if (!error.empty() && (g.started || error.rfind("No symbol", 0) != 0)) {
      std::printf("%s\n", error.c_str());  // kept only when it can be shown
      return true;
    }
    g.displays.push_back(arg);
    if (g.started) std::printf("%zu: %s = %s\n", g.displays.size(), arg.c_str(), Show(g.m, v, 0).c_str());
  } else if (Is(cmd, {"undisplay"})) {
    const size_t n = size_t(std::atoi(arg.c_str()));
    // A single display is emptied, not erased, so the others keep their numbers. Without an
    // argument the list is cleared and numbering begins at 1 again.
    if (arg.empty()) g.displays.clear();
    else if (n >= 1 && n <= g.displays.size()) g.displays[n - 1].clear();
    else std::printf("Arguments must be display numbers.\n");
  } else if (Is(cmd, {"until", "u", "advance"})) {
    if (!Running()) return true;
    if (arg.empty() && cmd == "advance") {
      std::printf("Argument required (a location).\n");
      return true;
    }
    // Without a place this is the loop-leaving form of next; with one, until and advance do the
    // same thing.
    if (arg.empty()) {
      Resume(Goal::Until, 1);
      return true;
    }
    uint32_t addr = 0;
    std::string error;
    if (!Locate(arg, addr, error)) std::printf("%s\n", error.c_str());
    else Resume(Goal::Advance, 1, addr);
  } else if (l.rfind("x/", 0) == 0 || cmd == "x") {
    // The slash is kept, because Examine recognises its letters by it: "x/4b a" is passed on as
    // "/4b a".
    Examine(l.rfind("x/", 0) == 0 ? l.substr(1) : arg);
  } else if (Is(cmd, {"delete", "d"})) {
    // Marked first and erased together afterwards: erasing one by one would move the elements that
    // the remaining pointers refer to. Real numbers are never negative.
    for (Breakpoint* b : Named(arg)) b->number = -1;
    std::erase_if(g.bps, [](const Breakpoint& b) { return b.number < 0; });
  } else if (Is(cmd, {"disable", "dis"})) {
    for (Breakpoint* b : Named(arg)) b->enabled = false;
  } else if (Is(cmd, {"enable", "en"})) {
    for (Breakpoint* b : Named(arg)) b->enabled = true;
  } else if (Is(cmd, {"run", "r"})) {
    std::printf("Starting program: %s\n", g.opt.program.c_str());
    StartProgram();
    Resume(Goal::Continue, 0);
  } else if (Is(cmd, {"start"})) {
    StartProgram();
    // If the place is not found, Break prints the error and the program still runs on below.
    Break("mainstart", true);
    Resume(Goal::Continue, 0);
  } else if (Is(cmd, {"continue", "c"})) {
    if (!Running()) return true;
    const uint64_t n = arg.empty() ? 1 : Count(arg);
    for (Breakpoint& b : g.bps)
      if (b.addr == g.m.ip && n > 1) {
        // "continue 3" sets 2 on a breakpoint at the current instruction, so two crossings are
        // passed over. Count stops at a million, which fits an int.
        b.ignore = int(n - 1);
        std::printf("Will ignore next %d crossings of breakpoint %d.  Continuing.\n", b.ignore, b.number);
      }
    Resume(Goal::Continue, 0);
  } else if (Is(cmd, {"step", "s"})) {
    if (Running()) Resume(Goal::StepLine, Count(arg));
  } else if (Is(cmd, {"next", "n"})) {
    if (Running()) Resume(Goal::NextLine, Count(arg));
  } else if (Is(cmd, {"stepi", "si"})) {
    if (Running()) Resume(Goal::Instructions, Count(arg));
  } else if (Is(cmd, {"nexti", "ni"})) {
    if (Running()) Resume(Goal::OverCall, 1);
  } else if (Is(cmd, {"finish", "fin"})) {
    if (!Running()) return true;
    // Finishing needs a caller to return to, so there must be at least two frames.
    if (Frames().size() < 2) {
      std::printf("\"finish\" not meaningful in the outermost frame.\n");
      return true;
    }
    std::printf("Run till exit from #0  %s\n", FrameText(0, true).c_str());
    Resume(Goal::Finish, 1);
  } else if (Is(cmd, {"reverse-step", "rs"})) {
    ReverseCommand("step", Count(arg));
  } else if (Is(cmd, {"reverse-next", "rn"})) {
    ReverseCommand("next", Count(arg));
  } else if (Is(cmd, {"reverse-stepi", "rsi"})) {
    ReverseCommand("stepi", Count(arg));
  } else if (Is(cmd, {"reverse-nexti", "rni"})) {
    ReverseCommand("nexti", Count(arg));
  } else if (Is(cmd, {"reverse-finish"})) {
    ReverseCommand("finish", 1);
  } else if (Is(cmd, {"reverse-continue", "rc"})) {
    ReverseCommand("continue", 1);
  } else if (Is(cmd, {"print", "p", "inspect", "output", "call"}) || l.rfind("p/", 0) == 0 || l.rfind("print/", 0) == 0) {
    Print(arg);
  } else if (Is(cmd, {"set"})) {
    std::string a = arg;
    // "set var n = 1", "set variable n = 1" and "set n = 1" all reach SetVar as the bare
    // assignment.
    if (a.rfind("var ", 0) == 0) a = a.substr(4);
    else if (a.rfind("variable ", 0) == 0) a = a.substr(9);
    SetVar(a);
  } else if (Is(cmd, {"backtrace", "bt", "where"})) {
    if (Running()) Backtrace();
  } else if (Is(cmd, {"frame", "f"})) {
    if (Running()) Select(arg.empty() ? g.selected : size_t(std::atoi(arg.c_str())));
  } else if (Is(cmd, {"up"})) {
    if (Running()) Select(g.selected + Count(arg));
  } else if (Is(cmd, {"down"})) {
    if (!Running()) return true;
    // Levels are unsigned, so going down 2 from level 1 would wrap to a huge number; it is refused
    // before the subtraction.
    if (g.selected < Count(arg)) std::printf("Bottom (innermost) frame selected; you cannot go down.\n");
    else Select(g.selected - Count(arg));
  } else if (Is(cmd, {"list", "l"})) {
    List(arg);
  } else if (Is(cmd, {"info", "i"})) {
    std::istringstream in(arg);
    std::string what;
    in >> what;
    if (Is(what, {"breakpoints", "break", "b", "br", "breakpoint"})) InfoBreakpoints();
    else if (Is(what, {"locals"})) InfoVars("var");
    else if (Is(what, {"args"})) InfoVars("param");
    else if (Is(what, {"registers", "r", "reg", "all-registers"})) InfoRegisters();
    else if (Is(what, {"watchpoints", "wat"})) InfoBreakpoints();
    else if (Is(what, {"record", "rec"})) InfoRecord();
    else if (Is(what, {"frame", "f"})) {
      if (Running()) InfoFrame();
    } else if (Is(what, {"display"})) {
      // Emptied entries are skipped but still counted, so the numbers shown are the ones undisplay
      // takes.
      for (size_t k = 0; k < g.displays.size(); ++k)
        if (!g.displays[k].empty()) std::printf("%zu:   y  %s\n", k + 1, g.displays[k].c_str());
    }
    else std::printf("Undefined info command: \"%s\".  Try \"help info\".\n", what.c_str());
  } else {
    std::printf("Undefined command: \"%s\".  Try \"help\".\n", cmd.c_str());
  }
  return true;
}

int Session(const Program& prog, const Config& cfg, const DebugInfo& d, const Options& o) {
  // g keeps pointers to prog and d, not copies: both must outlive the commands. The options and
  // configuration are copied.
  g.prog = &prog;
  g.cfg = cfg;
  g.d = &d;
  g.opt = o;
  g.m = Machine{};
  // Gives the machine its reset state before the first command, so memory and registers can be
  // examined before run.
  Reset(g.m, prog, cfg);
  if (!d.present) std::printf("(no debugging symbols found in %s)\n", o.program.c_str());
  if (!o.script.empty()) {
    std::ifstream in(o.script);
    if (!in) {
      std::fprintf(stderr, "c167sim: cannot open %s\n", o.script.c_str());
      return 1;
    }
    // A quit in the script ends the session with status 0 and standard input is not read;
    // otherwise input continues there.
    for (std::string line; std::getline(in, line);)
      if (!Command(line)) return 0;
  }
  // At a terminal: line editing and history; an empty line repeats the
  // command before, as gdb does there.
  const bool terminal = isatty(0) != 0;
  // last lives across the rounds and is used only at a terminal; in piped input an empty line does
  // nothing.
  for (std::string line, last;;) {
    if (terminal) {
      char* text = readline("(gdb) ");
      // readline gives null at the end of input. Otherwise the text belongs to the caller, so it
      // is copied and then freed.
      if (text == nullptr) break;
      line = text;
      std::free(text);
      if (Trim(line).empty()) line = last;
      else add_history(line.c_str());
      // Cleared after run or start, so that an accidental Enter does not start the program again.
      last = Is(Trim(line), {"run", "r", "start"}) ? "" : line;
    } else if (!std::getline(std::cin, line)) {
      break;
    }
    if (!Command(line)) return 0;
    // Standard output to a pipe is buffered in blocks; without this a program driving the debugger
    // could wait for an answer still held here.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace c167sim::debug
