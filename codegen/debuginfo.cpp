// -db1: the debug information's facts as comment lines of the assembly
// text (docs/debuginfo.md): the procedures with their kind, parameters and
// variables, the module's variables, constants and SFRs. Any assembler
// reads them as comments; c167asm resolves them to addresses.
#include <algorithm>
#include <vector>

#include "codegen/emit.h"
#include "codegen/internal.h"

namespace RUKG {

namespace {

// The objects of a list in the order of their item values (declaration
// order: each value is the running size total).
std::vector<const G_Object*> ByValue(const G_Object* first, const G_Object* end) {
  std::vector<const G_Object*> objs;
  for (const G_Object* o = first; o != nullptr && o != end; o = o->next) objs.push_back(o);
  std::stable_sort(objs.begin(), objs.end(),
                   [](const G_Object* a, const G_Object* b) { return a->value < b->value; });
  return objs;
}

// A field's list ends at the record scope's end (a null next or the guard,
// whose name is empty and whose kind is not a field).
bool IsField(const G_Object* o) { return o->kind == RecField; }

}  // namespace

std::string DebugTypeText(const G_Type* t) {
  if (t == nullptr) return "INTEGER";
  switch (t->form) {
    case BoolForm: return "BOOLEAN";
    case StringForm: return "STRING";
    case SFRForm: return "SFR";
    case SetForm: return "SET";
    case CharForm: return "CHAR";
    case ArrayForm: return "ARRAY " + std::to_string(t->len) + " OF " + DebugTypeText(t->base);
    case RecordForm: {
      std::string s = "RECORD";
      std::vector<const G_Object*> fields;
      for (const G_Object* f = t->fields; f != nullptr && IsField(f); f = f->next) fields.push_back(f);
      std::stable_sort(fields.begin(), fields.end(),
                       [](const G_Object* a, const G_Object* b) { return a->value < b->value; });
      for (size_t k = 0; k < fields.size(); ++k) {
        s += k == 0 ? " " : "; ";
        s += fields[k]->name + " " + std::to_string(fields[k]->value) + " " + DebugTypeText(fields[k]->type);
      }
      return s + " END";
    }
    default: return "INTEGER";
  }
}

void DebugHead() {
  if (!RUKS::DebugInfo) return;
  Comment(";@debug 1 " + SProcs::HexWord(ContextP) + " " + SProcs::HexWord(StackP));
  RUKS::DebugLines = true;
}

void DebugProc(const G_Object* proc, const G_Object* first, const G_Object* end) {
  if (!RUKS::DebugInfo) return;
  const char* kind = proc->kind == IsrProc ? "interrupt" : proc->kind == RegProc ? "register" : "frame";
  Comment(";@proc " + proc->name + " " + kind);
  for (const G_Object* o : ByValue(first, end)) {
    if (o->kind != Var && o->kind != VarParam) continue;
    const int32_t size = o->type != nullptr ? o->type->size : 2;
    // -lx1: an open array parameter is two words, its address and then its
    // length; the line names the address's word. Its length is no part of
    // its type here, so a debugger cannot show it: it is not available.
    const bool open = o->type != nullptr && o->type->open;
    const int32_t value = open ? o->value - 2 : o->value;
    std::string where;
    if (proc->kind == FrameProc) where = "frame " + std::to_string(o->isParam ? value - 2 : value - size);
    else where = "reg R" + std::to_string(ProcReg(value));
    if (o->kind == VarParam) where = "ref " + where;
    Comment(std::string(o->isParam ? ";@param " : ";@var ") + o->name + " " + where + " " + DebugTypeText(o->type));
    if (open) {
      Comment(";@unavail " + (proc->kind == FrameProc ? "[R0+#" + std::to_string(value - 2) + "]"
                                                      : "R" + std::to_string(ProcReg(value))));
    }
    // At -op3 a bank register may never receive the value the source gives
    // its variable (the optimiser computes it elsewhere when nothing reads
    // it again), and no mark follows those moves: the register would show
    // a stale value, so the variable is not available in this procedure.
    if (OpLevel >= 3 && proc->kind != FrameProc) Comment(";@unavail R" + std::to_string(ProcReg(o->value)));
  }
}

void DebugEndProc(const std::string& name) {
  if (RUKS::DebugInfo) Comment(";@end " + name);
}

void DebugModule(const G_Object* first, const G_Object* end) {
  if (!RUKS::DebugInfo) return;
  for (const G_Object* o : ByValue(first, end)) {
    if (o->kind == Var) {
      const int32_t size = o->type != nullptr ? o->type->size : 2;
      Comment(";@global " + o->name + " " + SProcs::HexWord(RamStart + o->value - size) + " " + DebugTypeText(o->type));
    } else if (o->kind == Const && o->type != nullptr) {
      Comment(";@const " + o->name + " " + std::to_string(o->value) + " " + DebugTypeText(o->type));
    } else if (o->kind == SfrReg) {
      std::string reg = o->name;
      for (const SFREqu* e = LEqu; e != nullptr; e = e->next)
        if (e->alias == o->name) {
          reg = e->regName;
          break;
        }
      Comment(";@sfr " + o->name + " " + reg);
    }
  }
  Comment(";@proc mainstart main");
}

void DebugTail() {
  if (!RUKS::DebugInfo) return;
  DebugEndProc("mainstart");
  RUKS::DebugLines = false;
  RUKS::MarkNoSource();
}

}  // namespace RUKG
