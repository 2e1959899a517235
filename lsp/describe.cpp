// In the compile's child process: what the compile found, as JSON text for
// the server. Names are described as the generator lays them out: a module
// variable by its RAM address, a frame procedure's variables and parameters
// by their offset from R0, a register procedure's by their register of the
// bank, an SFR by its address, a constant by its value.
#include <map>
#include <vector>

#include "codegen/RUKG.h"
#include "lsp/lsp.h"
#include "parser/RUKP.h"
#include "parser/xref.h"
#include "scanner/RUKS.h"
#include "chip/sfr.h"
#include "sprocs/SProcs.h"

namespace LSP {

namespace {

using RUKG::G_Object;
using RUKG::G_Type;

// Objects and types are numbered in the order they are first asked for. A number is the position
// in objs or types, and later in the "objs" and "types" arrays of the result, so each map and its
// vector must grow together and nothing may be removed or reordered.
std::map<const G_Object*, size_t> objIndex;
std::vector<const G_Object*> objs;
std::map<const G_Type*, size_t> typeIndex;
std::vector<const G_Type*> types;
// A key here means the object is declared in the module; a null value means that no procedure owns
// it.
std::map<const G_Object*, const G_Object*> owner;
std::map<const G_Type*, const G_Object*> typeName;  // a declared name of a type

size_t ObjId(const G_Object* o) {
  auto it = objIndex.find(o);
  if (it != objIndex.end()) return it->second;
  objIndex.emplace(o, objs.size());
  objs.push_back(o);
  return objs.size() - 1;
}

// Numbers a type as ObjId numbers an object. Callers check for null first, because Types
// dereferences every entry.
size_t TypeId(const G_Type* t) {
  auto it = typeIndex.find(t);
  if (it != typeIndex.end()) return it->second;
  typeIndex.emplace(t, types.size());
  types.push_back(t);
  return types.size() - 1;
}

// The predeclared types are told apart by pointer, then a declared name wins, and only an unnamed
// type is spelled out. An unnamed array of 4 arrays of 10 integers gives "ARRAY 4 OF ARRAY 10 OF
// INTEGER".
std::string TypeText(const G_Type* t) {
  if (t == nullptr) return "INTEGER";
  if (t == RUKG::intType) return "INTEGER";
  if (t == RUKG::boolType) return "BOOLEAN";
  if (t == RUKG::StringType) return "STRING";
  if (t == RUKG::SFRType) return "SFR";
  if (t == RUKG::charType || t == RUKG::charElemType) return "CHAR";
  if (t == RUKG::setType) return "SET";
  auto it = typeName.find(t);
  if (it != typeName.end()) return it->second->name;
  if (t->form == RUKG::ArrayForm) return "ARRAY " + std::to_string(t->len) + " OF " + TypeText(t->base);
  if (t->form == RUKG::RecordForm) return "RECORD";
  return "INTEGER";
}

// A missing type counts as 2 bytes, in step with TypeText, which calls it INTEGER.
std::string Bytes(const G_Type* t) {
  const int n = t != nullptr ? t->size : 2;
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

bool IsProc(const G_Object* o) {
  return o->kind == RUKG::FrameProc || o->kind == RUKG::RegProc || o->kind == RUKG::IsrProc;
}

// A VAR parameter has a kind of its own, while a value parameter is an ordinary Var with a flag.
bool IsParam(const G_Object* o) {
  return o->kind == RUKG::VarParam || (o->kind == RUKG::Var && o->isParam);
}

// The procedure's parameters as written in its heading.
std::string Heading(const G_Object* p) {
  std::string s = (p->kind == RUKG::FrameProc ? "PROCEDURE " : p->kind == RUKG::RegProc ? "PROCEDURE* " : "PROCEDURE ") + p->name;
  if (p->kind == RUKG::IsrProc) return s + " (interrupt procedure)";
  s += '(';
  bool first = true;
  // The walk ends at the first entry that is not a parameter, so parameters must come first in the
  // list.
  for (const G_Object* q = p->link; q != nullptr && q != RUKP::guard && IsParam(q); q = q->next) {
    if (!first) s += "; ";
    first = false;
    if (q->kind == RUKG::VarParam) s += "VAR ";
    s += q->name + ": " + TypeText(q->type);
  }
  return s + ')';
}

std::string SfrText(const G_Object* o) {
  std::string reg = o->name;
  // There is no break, so the last alias recorded for the object decides the register name.
  for (const XREF::Alias& a : XREF::Aliases)
    if (a.obj == o) reg = a.reg;
  std::string s = "SFR " + o->name + (reg != o->name ? " = " + reg : "");
  std::string upper;
  for (char c : reg) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  auto a = c167sim::SfrAddress(upper);
  // A register name with a small leading e gets a second try without it: eX1 is looked up as EX1,
  // then as X1. The size test keeps the second name from being empty.
  if (!a && upper.size() > 1 && reg[0] == 'e') a = c167sim::SfrAddress(upper.substr(1));
  if (a) s += ", at " + SProcs::HexWord(*a);
  else s += ", not a register of the chip";
  return s;
}

// Where a variable or parameter lives.
std::string Place(const G_Object* o) {
  // For module and frame variables, value is the offset just past the variable, so its start is
  // value - size. With value 6 and size 2 a frame variable is shown at offset 4, as [R0+#4].
  const int32_t size = o->type != nullptr ? o->type->size : 2;
  if (o->level == 0) return "module variable at " + SProcs::HexWord(RUKG::RamStart + o->value - size);
  auto it = owner.find(o);
  const G_Object* p = it != owner.end() ? it->second : nullptr;
  const std::string what = IsParam(o) ? "parameter" : "local variable";
  const std::string of = p != nullptr ? " of " + p->name : "";
  // Registers are handed out downwards from R15: value 2 gives 16 - 1 = R15, value 4 gives R14.
  // Without a known owner the text falls through to the frame form.
  if (p != nullptr && (p->kind == RUKG::RegProc || p->kind == RUKG::IsrProc))
    return what + of + ", register R" + std::to_string(16 - o->value / 2) + " of its bank";
  return what + of + ", frame offset " + std::to_string(o->value - size) + " ([R0+#" +
         std::to_string(o->value - size) + "])";
}

std::string Detail(const G_Object* o) {
  switch (o->kind) {
    case RUKG::Var:
      return "VAR " + o->name + ": " + TypeText(o->type) + " (" + Bytes(o->type) + "), " + Place(o);
    case RUKG::VarParam:
      return "VAR " + o->name + ": " + TypeText(o->type) + " (the address of a word), " + Place(o);
    case RUKG::Const:
      if (o->type == RUKG::boolType) return "CONST " + o->name + " = " + (o->value != 0 ? "TRUE" : "FALSE") + " (BOOLEAN)";
      // The mask keeps the low 16 bits for the hex form, so -1 is shown as -1 in decimal and as
      // the word FFFF in hex.
      return "CONST " + o->name + " = " + std::to_string(o->value) + " (" + SProcs::HexWord(o->value & 0xFFFF) + ", " + TypeText(o->type) + ")";
    case RUKG::RecField:
      // A field's value is already its start, so unlike in Place no size is subtracted.
      return "field " + o->name + ": " + TypeText(o->type) + " (" + Bytes(o->type) + "), at offset " + std::to_string(o->value) + " in its record";
    case RUKG::TypeName: {
      std::string s = "TYPE " + o->name;
      // The structure is spelled out here because TypeText would find the declared name and give
      // the type as equal to itself.
      const G_Type* t = o->type;
      if (t != nullptr && t->form == RUKG::ArrayForm) s += " = ARRAY " + std::to_string(t->len) + " OF " + TypeText(t->base);
      else if (t != nullptr && t->form == RUKG::RecordForm) s += " = RECORD";
      return s + " (" + Bytes(t) + ")";
    }
    case RUKG::FrameProc:
      // For a frame procedure, value is the frame size; a negative one is shown as 0.
      return Heading(o) + ", parameters and locals in a frame of " + std::to_string(o->value < 0 ? 0 : o->value) + " bytes";
    case RUKG::RegProc:
      return Heading(o) + ", parameters and locals in the registers of its bank";
    case RUKG::IsrProc: return Heading(o);
    case RUKG::StdProc: return "standard procedure " + o->name;
    case RUKG::SfrReg: return SfrText(o);
    default: return o->name;
  }
}

const char* KindName(const G_Object* o) {
  switch (o->kind) {
    case RUKG::Var: return IsParam(o) ? "parameter" : "variable";
    case RUKG::VarParam: return "parameter";
    case RUKG::Const: return "constant";
    case RUKG::RecField: return "field";
    case RUKG::TypeName: return "type";
    case RUKG::FrameProc: case RUKG::RegProc: case RUKG::IsrProc: return "procedure";
    case RUKG::StdProc: return "standard";
    case RUKG::SfrReg: return "sfr";
    default: return "name";
  }
}

json At(const RUKS::Where& w) { return json::array({w.file, w.line, w.col}); }

json Objects() {
  json out = json::array();
  // ObjId may append to objs while this runs. The loop goes by index and rereads the size, so
  // growth neither invalidates it nor leaves the new entries out.
  for (size_t i = 0; i < objs.size(); ++i) {
    const G_Object* o = objs[i];
    json j = {{"name", o->name}, {"kind", KindName(o)}, {"detail", Detail(o)}};
    auto it = owner.find(o);
    // -1 stands for both a module-level and a predeclared object; "module" tells them apart.
    j["owner"] = it != owner.end() && it->second != nullptr ? static_cast<int64_t>(ObjId(it->second)) : -1;
    j["module"] = it != owner.end();  // declared in this module (not predeclared)
    if (o->type != nullptr && o->kind != RUKG::TypeName && IsProc(o) == false) j["type"] = TypeId(o->type);
    if (o->kind == RUKG::TypeName && o->type != nullptr) j["type"] = TypeId(o->type);
    if (IsProc(o)) {
      json ps = json::array();
      json labels = json::array();
      for (const G_Object* q = o->link; q != nullptr && q != RUKP::guard && IsParam(q); q = q->next) {
        ps.push_back(ObjId(q));
        // Each label is built exactly as Heading writes that parameter, so it can be found as a
        // substring of "heading"; labels and params run in parallel.
        labels.push_back(std::string(q->kind == RUKG::VarParam ? "VAR " : "") + q->name + ": " + TypeText(q->type));
      }
      j["params"] = ps;
      j["labels"] = labels;
      j["heading"] = Heading(o);
    }
    out.push_back(j);
  }
  return out;
}

// A type that is neither array nor record still gets an empty object, so that positions stay equal
// to type numbers.
json Types() {
  json out = json::array();
  for (size_t i = 0; i < types.size(); ++i) {
    const G_Type* t = types[i];
    json j = json::object();
    if (t->form == RUKG::ArrayForm && t->base != nullptr) {
      j["elem"] = TypeId(t->base);
      j["len"] = t->len;
    }
    if (t->form == RUKG::RecordForm) {
      json fs = json::array();
      // Numbering fields here can add objects after Objects has already run, which is why Describe
      // repeats both.
      for (const G_Object* f = t->fields; f != nullptr && f != RUKP::guard; f = f->next) fs.push_back(ObjId(f));
      j["fields"] = fs;
    }
    out.push_back(j);
  }
  return out;
}

}  // namespace

// Fills the tables above and never clears them, so it counts on running once per process, as
// SendAndEnd does.
std::string Describe() {
  json d = json::object();
  json files = json::array();
  for (const std::string& f : RUKS::SourceNames()) files.push_back(f);
  d["files"] = files;
  json diags = json::array();
  if (RUKS::Diagnostics != nullptr)
    for (const RUKS::Diagnostic& g : *RUKS::Diagnostics)
      diags.push_back({{"at", At(g.at)}, {"kind", g.kind}, {"msg", g.msg}});
  d["diags"] = diags;
  // This must come before any text is made, since Detail, Place and TypeText read both maps. When
  // two names declare the same type, emplace keeps the first.
  for (const XREF::Owner& o : XREF::Owners) {
    owner[o.obj] = o.proc;
    if (o.obj->kind == RUKG::TypeName && o.obj->type != nullptr) typeName.emplace(o.obj->type, o.obj);
  }
  json refs = json::array();
  // Each row is the object number, file, line, column and whether the use is the declaration.
  for (const XREF::Ref& r : XREF::Refs) refs.push_back({ObjId(r.obj), r.at.file, r.at.line, r.at.col, r.decl});
  d["refs"] = refs;
  json extents = json::array();
  for (const XREF::Extent& e : XREF::Extents)
    extents.push_back({ObjId(e.proc), e.from.file, e.from.line, e.from.col, e.to.file, e.to.line, e.to.col});
  d["extents"] = extents;
  // Describing objects numbers their types, and types number their fields:
  // until neither list grows.
  json o, t;
  size_t seenObjs = 0, seenTypes = 0;
  // Suppose only a variable of a record type with two INTEGER fields is referenced. Pass one
  // numbers the record and its fields (objects 1 to 3), pass two numbers INTEGER, and pass three
  // adds nothing and ends the loop. Each pass rebuilds both arrays whole.
  do {
    seenObjs = objs.size();
    seenTypes = types.size();
    o = Objects();
    t = Types();
  } while (objs.size() != seenObjs || types.size() != seenTypes);
  d["objs"] = o;
  d["types"] = t;
  // Source text may hold bytes that are not valid UTF-8; with the replace handler dump substitutes
  // them instead of throwing.
  return d.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace LSP
