// The reader's directives: where code goes (org, DS, EVEN), what data it
// holds (DB, DW), what the names mean (EQU, BIT, assume) and which files
// belong to the program (include).
#include <filesystem>

#include "asm/files.h"
#include "asm/reader.h"
#include "asm/text.h"

namespace c167sim {
namespace {

// A value that places code or defines a name: it must be known when the
// line is read (labels from the pass before, EQU names from lines above).
bool Value(Reader& r, const Where& w, const std::string& arg, int64_t lo, int64_t hi,
           const std::string& what, int64_t& v) {
  ExprValue x;
  std::string err;
  if (!Eval(arg, Env(r.sym), x, err)) {
    Error(r, w, what + ": " + err);
    return false;
  }
  if (!x.missing.empty()) {
    Error(r, w, "undefined symbol " + x.missing);
    return false;
  }
  // A value that follows the layout: the layout model cannot move it.
  if (x.label || arg.find('$') != std::string::npos) r.layout.modelled = false;
  if (x.value < lo || x.value > hi) {
    Error(r, w, what + " out of range: " + arg);
    return false;
  }
  v = x.value;
  return true;
}

const uint64_t kMaxIncluded = 16u << 20;

void Include(Reader& r, const Where& w, const std::string& arg) {
  std::string name = Trim(arg);
  if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'') && name.back() == name[0])
    name = name.substr(1, name.size() - 2);
  // The assembler's register file: its names are built in.
  if (Upper(std::filesystem::path(name).filename().string()) == "REG166.INC") return;
  std::filesystem::path path(name);
  if (path.is_relative()) path = std::filesystem::path(w.file).parent_path() / path;
  std::string text, err;
  if (!ReadRegularFile(path.string(), text, err)) {
    // Each tool decides what a missing file means: the simulator runs
    // without a start-up file, the assembler makes no image without it.
    if (err == "cannot open")
      r.p.missingIncludes.push_back(w.file + ":" + std::to_string(w.line) + ": include file " +
                                    path.string() + " not found");
    else
      Error(r, w, "include file " + path.string() + ": " + err);
    return;
  }
  for (const std::string& f : r.reading)
    if (SameFile(f, path.string())) {
      Error(r, w, "include file " + path.string() + " is already being read");
      return;
    }
  if (r.depth >= 8) {
    Error(r, w, "include nested too deeply");
    return;
  }
  // Files included again and again would be read without bound.
  r.included += text.size();
  if (r.included > kMaxIncluded) {
    Error(r, w, "included files exceed 16 MB");
    return;
  }
  ++r.depth;
  ReadText(r, text, path.string());
  --r.depth;
}

void Assume(Reader& r, const Where& w, const std::string& arg) {
  for (const auto& item : SplitOperands(arg)) {
    std::string u = Upper(item);
    size_t colon = u.find(':');
    if (u.size() < 5 || u.rfind("DPP", 0) != 0 || colon != 4 || u[3] < '0' || u[3] > '3') {
      Error(r, w, "bad assume item " + item);
      continue;
    }
    std::string page = Trim(u.substr(colon + 1));
    int k = u[3] - '0';
    if (page == "SYSTEM") {
      r.sym.assume[k] = 3;
    } else if (page == "NOTHING") {
      r.sym.assume[k] = -1;
    } else if (auto v = ParseNumber(page); v && *v >= 0 && *v <= 1023) {
      r.sym.assume[k] = int(*v);
    } else {
      Error(r, w, "bad assume item " + item);
    }
  }
}

bool Quoted(const std::string& item) {
  return item.size() >= 2 && (item[0] == '"' || item[0] == '\'') && item.back() == item[0] &&
         item.find(item[0], 1) == item.size() - 1;
}

void DefineBytes(Reader& r, const Where& w, const std::string& arg, bool words) {
  std::vector<uint8_t> bytes;
  for (const auto& item : SplitOperands(arg)) {
    if (!words && Quoted(item) && item.size() != 3) {
      for (size_t i = 1; i + 1 < item.size(); ++i) bytes.push_back(uint8_t(item[i]));
      continue;
    }
    ExprValue x;
    std::string err;
    if (!Eval(item, Env(r.sym), x, err)) {
      Error(r, w, "bad data item " + item + ": " + err);
      return;
    }
    // A label gives its low 16 bits (DW) or its low byte (DB).
    if (!x.missing.empty()) {
      Error(r, w, "undefined symbol " + x.missing);
    } else if (!x.label && (x.value < (words ? -32768 : -128) || x.value > (words ? 0xFFFF : 0xFF))) {
      Error(r, w, "bad data item " + item);
      return;
    }
    bytes.push_back(uint8_t(x.value));
    if (words) bytes.push_back(uint8_t(x.value >> 8));
  }
  if (!Place(r, w, uint32_t(bytes.size()))) return;
  Listed(r, r.loc, uint32_t(bytes.size()));
  for (uint8_t b : bytes) r.p.data[r.loc++] = b;
}

}  // namespace

bool IsDirective(const std::string& u) {
  static const char* const kDirectives[] = {"CPU", "INCLUDE", "ORG", "ASSUME", "DB", "DW",
                                            "DS", "EVEN", "END"};
  for (const char* d : kDirectives)
    if (u == d) return true;
  return false;
}

bool Directive(Reader& r, const Where& w, const std::string& u, const std::string& arg) {
  int64_t v = 0;
  if (u == "CPU") return true;
  if (u == "INCLUDE") {
    Include(r, w, arg);
  } else if (u == "ORG") {
    if (Value(r, w, arg, 0, 0xFFFFFF, "org address", v)) {
      NewSection(r.layout);
      r.loc = uint32_t(v);
      Listed(r, r.loc, 0);
    }
  } else if (u == "ASSUME") {
    Assume(r, w, arg);
  } else if (u == "DB" || u == "DW") {
    DefineBytes(r, w, arg, u == "DW");
  } else if (u == "DS") {
    if (Value(r, w, arg, 0, 0xFFFF, "size", v) && Place(r, w, uint32_t(v))) r.loc += uint32_t(v);
  } else if (u == "EVEN") {
    r.loc += r.loc & 1;
  } else if (u == "END") {
    r.ended = true;
  } else {
    return false;
  }
  return true;
}

void Definition(Reader& r, const Where& w, const std::string& name, const std::string& kw,
                const std::string& arg) {
  std::string err;
  int64_t v = 0;
  if (kw == "BIT") {
    Operand o;
    if (ParseBit(r.sym, arg, o, err)) r.sym.bits[Upper(name)] = o;
    else Error(r, w, err);
  } else if (Value(r, w, arg, -0xFFFFFFFFLL, 0xFFFFFFFFLL, "value", v)) {
    r.sym.equ[Upper(name)] = v;
  }
}

}  // namespace c167sim
