// The generator's state, the predeclared types, and the operations that turn
// objects and literals into items.
#include <deque>

#include "codegen/bank.h"
#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/frame.h"
#include "codegen/ops.h"

namespace RUKG {

int32_t ProgStart;
int16_t WaitStates;
int32_t RamStart;
int32_t RamStop;
int32_t StackP;
int32_t StackSize;
int32_t ContextP;
int16_t OpLevel;
bool Watchdog;
bool RamMapped;
std::string ConfFile;

int16_t curlev;
int16_t NextReg;
int16_t LastReg;
bool SmallProc;
bool IsInt;
int16_t LastOp;

std::array<int16_t, 16> RegUsed;
std::array<CacheKey, 16> Regs;
std::array<int16_t, 4> DPP;
SFREqu* LEqu;

G_Type* boolType;
G_Type* intType;
G_Type* SFRType;
G_Type* StringType;
G_Type* setType;
G_Type* charType;

namespace {

// Objects, types and aliases are never released during a run; the pools
// own them so that they stay valid to the end.
std::deque<G_Object> objects;
std::deque<G_Type> types;
std::deque<SFREqu> aliases;

// A predeclared one-word type of the form.
G_Type* Predeclared(int16_t form) {
  G_Type* t = NewType();
  t->form = form;
  t->size = 2;
  return t;
}

}  // namespace

G_Object* NewObject() { return &objects.emplace_back(); }
G_Type* NewType() { return &types.emplace_back(); }

// SFR items named alias are written regName from here on.
SFREqu* NewAlias(const std::string& alias, const std::string& regName) {
  aliases.push_back(SFREqu{alias, regName, LEqu});
  LEqu = &aliases.back();
  return LEqu;
}

// The generator's state before a compile.
void InitUnit() {
  objects.clear();
  types.clear();
  aliases.clear();
  boolType = Predeclared(BoolForm);
  intType = Predeclared(IntForm);
  ResultWord = 0;
  SFRType = Predeclared(SFRForm);
  StringType = Predeclared(StringForm);
  setType = Predeclared(SetForm);
  charType = Predeclared(CharForm);
  charElemType = Predeclared(CharForm);
  charElemType->size = 1;

  ProgStart = 0;
  WaitStates = 2;
  RamStart = 0xE000;
  RamStop = 0xE7FE;
  StackP = 0xFE00;
  StackSize = 1024;
  ContextP = 0xF600;
  OpLevel = 0;
  Watchdog = false;
  RamMapped = false;
  ResetChecks();
  ConfFile.clear();

  curlev = 0;
  NextReg = 1;
  LastReg = 15;
  SmallProc = false;
  IsInt = false;
  LastOp = 0;
  RegUsed.fill(0);
  Regs.fill(CacheKey{});
  DPP = {0, 1, 2, 3};
  LEqu = nullptr;
  NextLab = 1;
  InitVectors();
  // A compile that stopped early may have left these behind.
  ResetBank();
  ResetCalls();
  ResetForHead();
}

// x := the constant value of the type.
void MakeConstItem(G_Item& x, G_Type* type, int32_t value) {
  x.mode = Const;
  x.type = type;
  x.adr = value;
  x.level = curlev;
  x.reg = 16;
}

// x := the string constant text (a new string number).
void CharToString(G_Item& x, const G_Type* target) {
  if (target != StringType || x.mode != Const || x.type != charType) return;
  MakeStringItem(x, StringType, std::string{static_cast<char>(x.adr), '\0'});
}

void MakeStringItem(G_Item& x, G_Type* type, const std::string& text) {
  x.adr = SProcs::NextString;
  ++SProcs::NextString;
  SProcs::AddString(x.adr, text);
  x.mode = StrConst;
  x.type = type;
  x.level = curlev;
  x.reg = 16;
}

// x := the item that names obj (a frame slot, its register, a module word, a
// constant, an SFR).
void MakeItem(G_Item& x, const G_Object* obj) {
  x.mode = obj->kind;
  // Procedures and a constant whose declaration failed have no type; the
  // item is taken as INTEGER so that no later step reads a missing type.
  x.type = obj->type != nullptr ? obj->type : intType;
  x.level = obj->level;
  x.adr = obj->value;
  x.reg = 16;
  x.sfrName.clear();
  x.openLen = -1;
  if (obj->level == 0) {
    x.reg = 16;
  } else if (obj->level == curlev) {
    if (obj->kind == Var) {
      if (SmallProc) {
        x.mode = InReg;
        x.reg = ProcReg(x.adr);
        Settle(x);
      } else {
        x.reg = 0;
        x.adr -= 2;
      }
    } else if (obj->kind == VarParam) {
      if (SmallProc) {
        x.reg = ProcReg(x.adr);
      } else {
        x.reg = 0;
        x.adr -= 2;
      }
    }
  } else if (obj->name != "TRUE" && obj->name != "FALSE" && obj->kind != FrameProc &&
             obj->kind != RegProc && obj->kind != StdProc) {
    RUKS::Mark("level?!");
    x.reg = 0;
  }
  if (obj->kind == SfrReg) {
    x.sfrName = obj->name;
    for (const SFREqu* e = LEqu; e != nullptr; e = e->next) {
      if (e->alias == x.sfrName) {
        x.sfrName = e->regName;
        break;
      }
    }
  }
}

void IncLevel(int16_t n) { curlev = static_cast<int16_t>(curlev + n); }

}  // namespace RUKG
