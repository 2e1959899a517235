// The debug adapter's views of a stopped program: the call stack, the
// scopes and their variables, expressions, disassembly and memory. Values
// come from the engine (values.h) as the command-line debugger shows them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "asm/disasm.h"
#include "chip/sfr.h"
#include "sim/debug/dap_state.h"
#include "sim/debug/reverse.h"

namespace c167sim::debug::dap {
namespace {

// What a variables reference stands for: a scope of a frame, or a value
// with parts (an array, a record) reached by its expression.
enum class Holds { Locals, Module, Registers, Sfrs, Parts };
// What the adapter must remember to answer a later variables request. It holds no value: the scope
// or expr is evaluated again in the frame at each request. frame counts from 0 for the innermost;
// expr is filled for Parts and empty for the scopes.
struct Handle {
  Holds holds;
  size_t frame;
  std::string expr;
};
std::vector<Handle> gHandles;            // reference k + 1
// Forget leaves this map alone, so a dataId can still be used after the stop that made it.
std::map<std::string, Value> gPlaces;    // data breakpoints' places by dataId

// The size after the push is the new index plus 1, so a reference is at least 1; the protocol
// reads 0 as a value without parts. The push may move the vector, which makes pointers from
// HandleOf invalid.
int Keep(Holds holds, size_t frame, const std::string& expr = "") {
  gHandles.push_back({holds, frame, expr});
  return int(gHandles.size());
}

std::string Hex(uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", unsigned(n));
  return buf;
}

// The frame of a frameId (1 for the innermost; none given: 1); past the
// frames for an id that names none.
size_t FrameOf(const Json& args) {
  const int64_t id = Int(args, "frameId", 1);
  // Frame 3 becomes index 2. An id of 0 or less becomes SIZE_MAX, which fails the callers'
  // comparison with the number of frames.
  return id > 0 ? size_t(id - 1) : SIZE_MAX;
}

std::string TypeName(const Type& t) {
  // Nested arrays are spelled out by recursion: 3 arrays of 4 elements begin "ARRAY 3 OF ARRAY 4
  // OF", followed by the innermost kind.
  if (t.kind == "ARRAY") return "ARRAY " + std::to_string(t.count) + " OF " + TypeName(t.elems[0]);
  if (t.kind == "RECORD") return "RECORD";
  return t.kind;
}

// A variable as the protocol shows it; parts get a reference of their own.
Json Variable(const std::string& name, const std::string& expr, const Value& v, size_t frame, char format) {
  Json out = {{"name", name}, {"value", Show(g.m, v, format)}, {"type", TypeName(v.type)},
              {"evaluateName", expr}, {"variablesReference", 0}};
  // A value held in a register gets no memory reference, as there is no address for the editor to
  // read.
  if (v.inMemory && !v.unavailable && v.reg.empty()) out["memoryReference"] = Hex(v.addr);
  if (!v.unavailable && (v.type.kind == "ARRAY" || v.type.kind == "RECORD")) {
    // The parts are not evaluated here but when the editor expands the value, so large arrays cost
    // nothing until then. The counts let it fetch them in pages.
    out["variablesReference"] = Keep(Holds::Parts, frame, expr);
    out[v.type.kind == "ARRAY" ? "indexedVariables" : "namedVariables"] =
        v.type.kind == "ARRAY" ? size_t(v.type.count) : v.type.names.size();
  }
  return out;
}

// A client that asks for hex gets it; otherwise is the format used when it does not.
char FormatOf(const Json& args, char otherwise = 0) {
  return Bool(Obj(args, "format"), "hex", false) ? 'x' : otherwise;
}

// The named registers beside R0..R15 in the Registers scope.
const char* const kCoreRegisters[] = {"PSW", "CP", "SP", "MDH", "MDL", "DPP0", "DPP1", "DPP2", "DPP3"};

Json ScopeVariables(const Handle& h, const Json& args) {
  const Scope s = ScopeOf(h.frame);
  const char format = FormatOf(args);
  Json list = Json::array();
  std::string error;
  const auto named = [&](const std::string& name, char f) {
    const Value v = debug::Evaluate(g.m, *g.d, s, name, error);
    list.push_back(Variable(name, name, v, h.frame, f));
  };
  switch (h.holds) {
    case Holds::Locals:
      // Code outside any known procedure has no variables to list, and the scope stays empty.
      if (s.proc != nullptr)
        for (const DebugVar& v : s.proc->vars)
          list.push_back(Variable(v.name, v.name, VariableValue(g.m, *g.d, s, v), h.frame, format));
      break;
    case Holds::Module:
      for (const DebugVar& v : g.d->module)
        list.push_back(Variable(v.name, v.name, VariableValue(g.m, *g.d, s, v), h.frame, format));
      break;
    case Holds::Registers:
      for (int k = 0; k < 16; ++k) named("R" + std::to_string(k), 'x');
      for (const char* n : kCoreRegisters) named(n, 'x');
      // IP is the address of the frame itself, not a register evaluated by name, so outer frames
      // show their own.
      list.push_back({{"name", "IP"}, {"value", Hex(s.at)}, {"variablesReference", 0}});
      break;
    case Holds::Sfrs:
      // Every SFR and ESFR the chip names, in address order.
      for (uint32_t a = 0xF000; a < 0x10000; a += 2) {
        // The loop covers 0xF000 to 0xF1FE, then jumps to 0xFE00 and goes on to 0xFFFE, leaving
        // out the addresses between the two register areas.
        if (a == 0xF200) a = 0xFE00;
        const std::string n = SfrName(a);
        if (!n.empty()) named(n, 'x');
      }
      break;
    // VariablesReq sends these handles to Parts; the case is here to complete the switch.
    case Holds::Parts:
      break;
  }
  return list;
}

// The elements of an array (paged by start and count) or the fields of a record.
std::string Parts(const Handle& h, const Json& args, Json& list) {
  const Scope s = ScopeOf(h.frame);
  std::string error;
  const Value v = debug::Evaluate(g.m, *g.d, s, h.expr, error);
  if (!error.empty()) return error;
  const char format = FormatOf(args);
  if (v.type.kind == "ARRAY") {
    const int64_t from = std::max<int64_t>(0, Int(args, "start", 0));
    int64_t count = Int(args, "count", 0);
    // No count, or one past the end, means the rest: of 10 elements, start 8 and count 5 give 2. A
    // start of 12 makes count -2, and the loop does not run.
    if (count <= 0 || from + count > v.type.count) count = v.type.count - from;
    const int size = SizeOf(v.type.elems[0]);
    for (int64_t k = from; k < from + count; ++k) {
      // Elements are numbered from 1.
      const std::string name = "[" + std::to_string(k + 1) + "]";
      // An element is the whole value with its type and address replaced. With elements of 2
      // bytes, k = 3 is shown as "[4]" at 6 bytes past the array's address.
      Value e = v;
      e.type = v.type.elems[0];
      e.addr = v.addr + uint32_t(k * size);
      list.push_back(Variable(name, h.expr + name, e, h.frame, format));
    }
  } else if (v.type.kind == "RECORD") {
    for (size_t k = 0; k < v.type.names.size(); ++k) {
      Value f = v;
      f.type = v.type.elems[k];
      // Fields lie at the offsets the type records, not at a running sum of their sizes.
      f.addr = v.addr + uint32_t(v.type.offsets[k]);
      list.push_back(Variable(v.type.names[k], h.expr + "." + v.type.names[k], f, h.frame, format));
    }
  }
  return "";
}

const Handle* HandleOf(const Json& args) {
  const int64_t ref = Int(args, "variablesReference", 0);
  // The pointer leads into gHandles and is good until the next Keep or Forget. A caller that goes
  // on to build variables must copy the handle first.
  return ref >= 1 && size_t(ref) <= gHandles.size() ? &gHandles[size_t(ref - 1)] : nullptr;
}

// The expression of a variable that a container shows under name.
std::string ExpressionOf(const Handle& h, const std::string& name) {
  // Under "a", the name "[3]" gives "a[3]"; under "r", the name "x" gives "r.x". What a scope
  // lists is already a full expression.
  if (h.holds != Holds::Parts) return name;
  return h.expr + (!name.empty() && name[0] == '[' ? name : "." + name);
}

}  // namespace

// Numbering starts again at 1 afterwards, so a reference from before may then name something else
// and must not be kept across stops.
void Forget() { gHandles.clear(); }

Json SourceOf(int file) {
  // A file number outside the table gives an empty object, not an error.
  if (file < 0 || size_t(file) >= g.d->files.size()) return Json::object();
  const std::string& name = g.d->files[size_t(file)];
  return {{"name", name}, {"path", SourcePath(name)}};
}

bool AsmLine(uint32_t addr, Json& source, int& line) {
  // Needs the exact address at which an instruction starts; one in the middle of an instruction is
  // not found.
  const auto it = g.prog->at.find(addr);
  if (it == g.prog->at.end()) return false;
  const Instr& i = g.prog->code[it->second];
  namespace fs = std::filesystem;
  fs::path path = i.file;
  // A recorded path that leads to no file from the current directory is replaced by the same file
  // name beside the program.
  if (!fs::is_regular_file(path)) path = fs::path(g.opt.program).parent_path() / path.filename();
  source = {{"name", path.filename().string()}, {"path", fs::absolute(path).lexically_normal().string()}};
  line = i.line;
  return true;
}

// A frame's name: its procedure's, else the nearest label before it.
std::string FrameName(const Scope& s) {
  if (s.proc != nullptr) return s.proc->name;
  std::string best = "??";
  uint32_t at = 0;
  for (const auto& [name, addr] : g.prog->labels)
    if (addr <= s.at && (best == "??" || addr > at)) {
      best = name;
      at = addr;
    }
  return best;
}

std::string StackTraceReq(const Json& args, Json& body) {
  const std::vector<Frame> frames = Frames();
  const size_t from = size_t(std::max<int64_t>(0, Int(args, "startFrame", 0)));
  const int64_t levels = Int(args, "levels", 0);
  Json list = Json::array();
  // No levels, or 0, means all frames from startFrame on. totalFrames below still gives the full
  // number, so the editor knows whether to ask for more.
  for (size_t k = from; k < frames.size() && (levels <= 0 || int64_t(k - from) < levels); ++k) {
    const Scope s = ScopeOf(k);
    int line = 0;
    // The id is the index plus 1, which FrameOf undoes when the editor sends it back.
    Json f = {{"id", k + 1}, {"name", FrameName(s)},
              {"instructionPointerReference", Hex(s.at)}, {"line", 0}, {"column", 0}};
    if (const DebugLine* l = LineAt(*g.d, s.at); l != nullptr && l->line > 0) {
      f["source"] = SourceOf(l->file);
      f["line"] = l->line;
      f["column"] = 1;
    } else if (Json source; AsmLine(s.at, source, line)) {
      f["source"] = source;
      f["line"] = line;
      f["column"] = 1;
    } else {
      f["presentationHint"] = "subtle";
    }
    list.push_back(f);
  }
  body = {{"stackFrames", list}, {"totalFrames", frames.size()}};
  return "";
}

std::string ScopesReq(const Json& args, Json& body) {
  const size_t k = FrameOf(args);
  if (k >= Frames().size()) return "no frame " + std::to_string(Int(args, "frameId", 1));
  const Scope s = ScopeOf(k);
  const size_t locals = s.proc != nullptr ? s.proc->vars.size() : 0;
  // Each call keeps four new handles. The SFR scope is marked expensive so that the editor does
  // not read it without being asked.
  body = {{"scopes",
           {{{"name", "Locals"}, {"presentationHint", "locals"}, {"variablesReference", Keep(Holds::Locals, k)},
             {"namedVariables", locals}, {"expensive", false}},
            {{"name", "Module"}, {"variablesReference", Keep(Holds::Module, k)},
             {"namedVariables", g.d->module.size()}, {"expensive", false}},
            {{"name", "Registers"}, {"presentationHint", "registers"},
             {"variablesReference", Keep(Holds::Registers, k)}, {"expensive", false}},
            {{"name", "SFRs"}, {"variablesReference", Keep(Holds::Sfrs, k)}, {"expensive", true}}}}};
  return "";
}

std::string VariablesReq(const Json& args, Json& body) {
  const Handle* h = HandleOf(args);
  if (h == nullptr) return "no such variables reference";
  Json list = Json::array();
  if (h->holds == Holds::Parts) {
    const Handle keep = *h;  // Parts adds handles: h may move
    if (std::string e = Parts(keep, args, list); !e.empty()) return e;
  } else {
    // The handle is passed as a copy, for listing variables may keep new handles and move the
    // vector.
    list = ScopeVariables(Handle(*h), args);
  }
  body = {{"variables", list}};
  return "";
}

std::string SetVariableReq(const Json& args, Json& body) {
  const Handle* h = HandleOf(args);
  if (h == nullptr) return "no such variables reference";
  const Handle keep = *h;
  const std::string expr = ExpressionOf(keep, Str(args, "name"));
  const Scope s = ScopeOf(keep.frame);
  std::string error;
  // The place comes first, and the new value is evaluated only if that succeeded. Both use the
  // handle's frame, so the value may be an expression over the same variables.
  const Value place = debug::Evaluate(g.m, *g.d, s, expr, error);
  const Value v = error.empty() ? debug::Evaluate(g.m, *g.d, s, Str(args, "value"), error) : Value{};
  if (!error.empty()) return error;
  if (v.unavailable) return "value is not available";
  if (!Assign(g.m, place, NumberOf(g.m, v))) return "Left operand of assignment is not an lvalue.";
  HistoryForget();  // the run goes on from a machine no replay gives
  // Registers and SFRs are listed in hex, so the answer uses hex for them as well.
  body = {{"value", Show(g.m, place, FormatOf(args, keep.holds == Holds::Registers || keep.holds == Holds::Sfrs ? 'x' : 0))}};
  return "";
}

std::string EvaluateReq(const Json& args, Json& body) {
  const std::string text = Str(args, "expression");
  // In the debug console, "-exec COMMAND" asks the command-line debugger;
  // the commands that run the program are the editor's buttons.
  if (Str(args, "context") == "repl" && text.rfind("-exec ", 0) == 0) {
    const std::string command = text.substr(6);
    // The word ends at a space or a slash, so the format of "x/4x" is not taken as part of the
    // command.
    const std::string word = command.substr(0, command.find_first_of(" /"));
    for (const char* w : {"run", "r", "start", "continue", "c", "step", "s", "next", "n", "stepi", "si", "nexti",
                          "ni", "finish", "fin", "until", "u", "advance", "quit", "q"})
      if (word == w) return "\"" + word + "\" runs the program: use the debugger's buttons";
    body = {{"result", Captured(command)}, {"variablesReference", 0}};
    return "";
  }
  const size_t k = FrameOf(args);
  if (k >= Frames().size()) return "no frame " + std::to_string(Int(args, "frameId", 1));
  std::string error;
  const Value v = debug::Evaluate(g.m, *g.d, ScopeOf(k), text, error);
  if (!error.empty()) return error;
  // Going through Variable gives an array or record a reference, so that the result can be
  // expanded like a listed variable.
  const Json var = Variable(text, text, v, k, FormatOf(args));
  body = {{"result", var["value"]}, {"type", var["type"]}, {"variablesReference", var["variablesReference"]}};
  if (var.contains("memoryReference")) body["memoryReference"] = var["memoryReference"];
  for (const char* n : {"indexedVariables", "namedVariables"})
    if (var.contains(n)) body[n] = var[n];
  return "";
}

std::string DataBreakpointInfoReq(const Json& args, Json& body) {
  const std::string name = Str(args, "name");
  const Handle* h = HandleOf(args);
  // Without a container, the name is itself an expression, evaluated in the frame of frameId.
  const std::string expr = h != nullptr ? ExpressionOf(*h, name) : name;
  const size_t frame = h != nullptr ? h->frame : FrameOf(args);
  // A null dataId tells the editor that the place cannot be watched. The reason goes into
  // description, and the request itself still succeeds.
  body = {{"dataId", nullptr}, {"description", expr}};
  if (h != nullptr && (h->holds == Holds::Registers || h->holds == Holds::Sfrs)) {
    body["description"] = "registers of the bank and SFRs are not watched";
    return "";
  }
  if (frame >= Frames().size()) {
    body["description"] = "no such frame";
    return "";
  }
  std::string error;
  const Value v = debug::Evaluate(g.m, *g.d, ScopeOf(frame), expr, error);
  if (!error.empty() || !v.inMemory || v.unavailable || !v.reg.empty()) {
    body["description"] = error.empty() ? expr + " has no place in memory here" : error;
    return "";
  }
  // The place is the one the frame has now: a local's word stays watched.
  const std::string id = expr + "@" + Hex(v.addr);
  gPlaces[id] = v;
  body = {{"dataId", id}, {"description", expr}, {"accessTypes", {"read", "write", "readWrite"}}, {"canPersist", false}};
  return "";
}

std::string WatchData(const std::string& dataId, char kind, Breakpoint& b) {
  const auto it = gPlaces.find(dataId);
  if (it == gPlaces.end()) return "no data breakpoint place " + dataId;
  b.kind = kind;
  // The address follows the last '@'; the text before it is the expression.
  b.expr = dataId.substr(0, dataId.rfind('@'));
  b.place = it->second;
  b.size = uint32_t(SizeOf(b.place.type));
  // BytesOf gets b itself, so kind, place and size are set before it reads the current bytes.
  b.old = BytesOf(b);
  return "";
}

std::string ReadMemoryReq(const Json& args, Json& body) {
  const int64_t base = Reference(args, "memoryReference");
  const int64_t from = base + Int(args, "offset", 0);
  const int64_t count = std::clamp<int64_t>(Int(args, "count", 0), 0, 65536);
  // Outside the 24-bit address space the whole count is reported as unreadable, without an error.
  if (from < 0 || from > 0xFFFFFF) {
    body = {{"address", Hex(uint32_t(std::max<int64_t>(from, 0)))}, {"unreadableBytes", std::max<int64_t>(count, 0)}};
    return "";
  }
  // Cuts the read at the end of memory: 16 bytes from 0xFFFFFE give 2 bytes and 14 unreadable
  // ones.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, 0x1000000 - from));
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string data;
  for (int64_t k = 0; k < n; k += 3) {
    uint32_t w = 0;
    const int64_t got = std::min<int64_t>(3, n - k);
    // Base64: three bytes form 24 bits, written as four digits of 6 bits. Bytes missing at the end
    // count as 0, and their digits become '='. A single 0x41 gives 0x410000, hence "QQ==".
    for (int64_t j = 0; j < 3; ++j) w = (w << 8) | (j < got ? PeekByte(g.m, uint32_t(from + k + j)) : 0u);
    for (int j = 0; j < 4; ++j) data += j <= got ? kDigits[(w >> (18 - 6 * j)) & 63] : '=';
  }
  body = {{"address", Hex(uint32_t(from))}, {"data", data}, {"unreadableBytes", count - n}};
  return "";
}

std::string DisassembleReq(const Json& args, Json& body) {
  const int64_t at = Reference(args, "memoryReference") + Int(args, "offset", 0);
  // Far offsets answer with invalid lines, not with a decode of megabytes.
  const int64_t skip = std::clamp<int64_t>(Int(args, "instructionOffset", 0), -65536, 65536);
  const int64_t count = std::clamp<int64_t>(Int(args, "instructionCount", 0), 0, 4096);
  const uint32_t target = uint32_t(std::clamp<int64_t>(at, 0, 0xFFFFFE)) & ~1u;
  // Instructions are 2 or 4 bytes: decoding starts where one is known to
  // start (a source line's first instruction) far enough before.
  const int64_t back = std::max<int64_t>(0, -skip) * 4 + 64;
  uint32_t start = target > back ? uint32_t(target - back) & ~1u : 0;
  uint32_t sync = UINT32_MAX;
  // Takes the nearest line start at or below start, less than 4096 bytes away. Where there is
  // none, decoding begins at start itself.
  for (const DebugLine& l : g.d->lines)
    if (l.addr <= start && start - l.addr < 4096 && (sync == UINT32_MAX || l.addr > sync)) sync = l.addr;
  if (sync != UINT32_MAX) start = sync;
  std::vector<DisasmLine> lines;
  std::map<uint32_t, uint8_t> image;
  // Room for skip + count instructions of 4 bytes each and a little more, cut at the top of
  // memory.
  const uint32_t end = std::min<uint32_t>(0xFFFFFF, target + uint32_t(std::max<int64_t>(0, skip + count)) * 4 + 8);
  for (uint32_t a = start; a <= end; ++a) image[a] = PeekByte(g.m, a);
  // Handed from one instruction to the next, so the lines have to be decoded in address order.
  ExtState ext;
  size_t index = 0;
  for (uint32_t a = start; a < end;) {
    // Ends as the index of the last line that starts at or before target, so a target inside an
    // instruction means that instruction.
    if (a <= target) index = lines.size();
    lines.push_back(DisassembleAt(image, a, ext));
    // At least 2, so that the loop moves on even when a line has no bytes.
    a += uint32_t(std::max<size_t>(lines.back().bytes.size(), 2));
  }
  Json list = Json::array();
  // Gives count entries whatever was decoded, with a placeholder for those outside, since the
  // protocol wants the exact number asked for.
  for (int64_t k = int64_t(index) + skip; k < int64_t(index) + skip + count; ++k) {
    if (k < 0 || k >= int64_t(lines.size())) {
      list.push_back({{"address", Hex(0)}, {"instruction", "??"}, {"presentationHint", "invalid"}});
      continue;
    }
    const DisasmLine& l = lines[size_t(k)];
    std::string bytes, text = l.text;
    for (uint8_t b : l.bytes) {
      char h[4];
      std::snprintf(h, sizeof h, "%02X ", b);
      bytes += h;
    }
    for (char& c : text)
      if (c == '\t') c = ' ';
    // The substr drops the space after the last byte.
    Json i = {{"address", Hex(l.addr)}, {"instruction", text}, {"instructionBytes", bytes.substr(0, bytes.size() - 1)}};
    if (const DebugProc* p = ProcAt(*g.d, l.addr); p != nullptr) i["symbol"] = p->name;
    if (const DebugLine* dl = LineAt(*g.d, l.addr); dl != nullptr && dl->line > 0) {
      i["location"] = SourceOf(dl->file);
      i["line"] = dl->line;
    }
    list.push_back(i);
  }
  body = {{"instructions", list}};
  return "";
}

}  // namespace c167sim::debug::dap
