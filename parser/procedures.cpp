// Procedure and interrupt-procedure declarations, and actual parameters.
#include "parser/parse.h"

namespace RUKP {

namespace {

using namespace RUKG;

// FPSection = [ VAR ] IdentList ":" ident
void FPSection() {
  G_Object* first;
  if (sym == RUKS::var) {
    Get();
    IdentList(VarParam, first);
  } else {
    IdentList(Var, first);
  }
  G_Type* t = intType;
  if (sym == RUKS::ident) {
    G_Object* obj;
    find(obj);
    Get();
    if (obj->kind == TypeName && obj->type != nullptr) {
      t = obj->type;
      // One word is passed for every parameter: arrays and records cannot be.
      if (t->form == ArrayForm || t->form == RecordForm) {
        RUKS::Mark("no struct params");
        t = intType;
      }
    } else {
      RUKS::Mark("type?");
    }
  } else {
    RUKS::Mark("ident?");
  }
  for (G_Object* obj = first; obj != guard; obj = obj->next) obj->type = t;
}

// FormalParameters = "(" [ FPSection { ";" FPSection } ] ")"
void FormalParameters() {
  Get();
  if (sym == RUKS::rparen) {
    Get();
    return;
  }
  FPSection();
  while (sym == RUKS::semicolon) {
    Get();
    if (sym == RUKS::rparen) RUKS::Mark("???");
    else FPSection();
  }
  Expect(RUKS::rparen, ")?");
}

// The vector number of "ISR [n]"; -1 after a message.
int32_t VectorNumber() {
  if (sym != RUKS::lbrak) {
    RUKS::Mark("[?");
    return -1;
  }
  Get();
  if (sym != RUKS::number) {
    RUKS::Mark("interrupt-vector?");
    return -1;
  }
  int32_t n = RUKS::val;
  Get();
  Expect(RUKS::rbrak, "]?");
  // Only the chip's named vectors can take a procedure.
  if (n < 0 || n > 71 || Vektoren[n].name.empty()) {
    RUKS::Mark("interrupt-vector?");
    return -1;
  }
  return n;
}

}  // namespace

// ProcedureDeclaration = ProcedureHeading ";" Declarations
//   { ProcedureDeclaration ";" } [ BEGIN StatementSequence ] END [ ident ]
void ProcedureDecl(bool small) {
  Get();
  if (sym != RUKS::ident) return;
  const int16_t savedNext = NextReg;
  const int16_t savedLast = LastReg;
  const bool savedSmall = SmallProc;
  const bool savedInt = IsInt;
  SmallProc = small;
  std::string name = RUKS::id;
  Get();
  G_Object* proc = nullptr;
  const bool isr = name == "ISR";
  if (savedInt) {
    // An interrupt procedure calls nothing, so it declares no procedures;
    // this one is still parsed, and the interrupt procedure goes on after it.
    RUKS::Mark("no procedure in interrupt!");
  }
  if (isr) {
    if (curlev != 0) RUKS::Mark("interrupt-level?");
    IsInt = true;
    SmallProc = true;
    NextReg = 0;
    LastReg = 15;
    const int32_t n = curlev == 0 ? VectorNumber() : -1;
    if (curlev != 0) {
      // Skip the vector part of the heading as far as it is there.
      if (sym == RUKS::lbrak) {
        Get();
        SkipNested(RUKS::lbrak, RUKS::rbrak);
      }
    }
    if (n >= 0) {
      name = Vektoren[n].name;
      RUKS::id = name;
      Vektoren[n].used = true;
      NewObj(proc, IsrProc);
    }
  } else {
    NextReg = 1;
    LastReg = 15;
    RUKS::id = name;
    NewObj(proc, SmallProc ? RegProc : FrameProc);
  }
  if (proc == nullptr) {
    // A faulty interrupt heading: the declaration is parsed all the same,
    // with a scope of its own, so the enclosing scope stays intact.
    proc = NewObject();
    proc->kind = IsrProc;
    proc->name = name;
  }
  IncLevel(2);
  OpenScope();
  proc->value = -1;
  if (!isr && sym == RUKS::lparen) FormalParameters();
  int32_t total = 0;
  for (G_Object* obj = topScope->next; obj != guard; obj = obj->next) {
    obj->level = curlev;
    total += obj->type != nullptr ? obj->type->size : 2;
    obj->value = total;
    obj->isParam = true;
  }
  proc->link = topScope->next;
  Expect(RUKS::semicolon, ";???");
  declarations(total);
  while (sym == RUKS::procedure || sym == RUKS::smallprocedure) {
    if (Deeper()) {
      ProcedureDecl(sym == RUKS::smallprocedure);
      Shallower();
    } else {
      Get();
      SkipBlock();
    }
    Expect(RUKS::semicolon, ";?");
  }
  IsInt = isr;  // a nested declaration leaves it as it found it
  SetProcLabel(proc->name, IsInt);
  proc->value = total;
  if (IsInt) {
    if (total <= 16) LastReg = static_cast<int16_t>(15 - total / 2);
    else RUKS::Mark("too many variables for interrupt");
  } else if (SmallProc) {
    if (total <= 16) LastReg = static_cast<int16_t>(15 - total / 2);
    else RUKS::Mark("too many variables for procedure");
  } else {
    NextReg = 2;
  }
  if (sym == RUKS::begin) {
    Get();
    StatSequence();
  }
  Expect(RUKS::end, "END?");
  if (sym == RUKS::ident) {
    if (RUKS::id != (isr ? std::string("ISR") : name)) RUKS::Mark("no match");
    Get();
  }
  NextReg = savedNext;
  LastReg = savedLast;
  SmallProc = savedSmall;
  Return(proc->name, IsInt);
  CloseScope();
  IncLevel(-2);
  IsInt = savedInt;
}

// Parses one actual parameter and passes it for the formal parameter par.
void Parameter(G_Object*& par, bool callerSmall) {
  // The expression is the caller's: its variables are addressed as the
  // caller's, whatever kind of procedure is called.
  const bool calleeSmall = SmallProc;
  SmallProc = callerSmall;
  ProcPar = true;
  G_Item x;
  expression(x);
  ProcPar = false;
  SmallProc = calleeSmall;
  if (IsParam(par)) {
    G_Parameter(x, par->type, par->kind, callerSmall);
    par = par->next;
    ++ParCount;
  } else {
    RUKS::Mark("too many parameters");
    Release(x);
  }
}

}  // namespace RUKP
