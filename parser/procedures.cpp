// Procedure and interrupt-procedure declarations, and actual parameters.
#include "parser/parse.h"
#include "parser/xref.h"

namespace RUKP {

namespace {

using namespace RUKG;

// -lx1: ARRAY OF ident, the type of an open array VAR parameter (its
// length comes with each call; a byte per element of CHAR).
G_Type* OpenArrayType() {
  Get();
  Expect(RUKS::of, "OF?");
  G_Type* a = NewType();
  a->form = ArrayForm;
  a->open = true;
  a->base = intType;
  if (sym != RUKS::ident) {
    RUKS::Mark("ident?");
    return a;
  }
  G_Object* obj;
  find(obj);
  Get();
  if (obj->kind != TypeName || obj->type == nullptr) RUKS::Mark("type?");
  else a->base = obj->type == charType ? charElemType : obj->type;
  return a;
}

// FPSection = [ VAR ] IdentList ":" ( ident | ARRAY OF ident )
void FPSection() {
  G_Object* first;
  const bool byReference = sym == RUKS::var;
  if (sym == RUKS::var) {
    Get();
    IdentList(VarParam, first);
  } else {
    IdentList(Var, first);
  }
  G_Type* t = intType;
  if (sym == RUKS::array && byReference && RUKS::LangLevel > 0) {
    t = OpenArrayType();
  } else if (sym == RUKS::ident) {
    G_Object* obj;
    find(obj);
    Get();
    if (obj->kind == TypeName && obj->type != nullptr) {
      t = obj->type;
      // One word is passed for every parameter: arrays and records cannot be
      // (-lx1: a VAR parameter's word is the address of one).
      if ((t->form == ArrayForm || t->form == RecordForm) && !(byReference && RUKS::LangLevel > 0)) {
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

// ProcedureHeading = ( PROCEDURE | PROCEDURE* ) ident [ FormalParameters ],
// or ISR "[" vector "]": the procedure's object (a stand-in after a faulty
// interrupt heading, so that the declaration is still parsed with a scope
// of its own and the enclosing scope stays intact). name becomes the name
// the label takes.
G_Object* ProcHeading(bool small, bool isr, std::string& name) {
  G_Object* proc = nullptr;
  if (isr) {
    if (curlev != 0) RUKS::Mark("interrupt-level?");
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
    RUKS::id = name;
    NewObj(proc, small ? RegProc : FrameProc);
  }
  if (proc == nullptr) {
    proc = NewObject();
    proc->kind = IsrProc;
    proc->name = name;
  }
  return proc;
}

// The parameters of the scope just opened, one word each: their item values
// count the bytes from the first one on; returns the bytes taken.
int32_t ParameterLayout(G_Object* proc) {
  int32_t total = 0;
  for (G_Object* obj = topScope->next; obj != guard; obj = obj->next) {
    obj->level = curlev;
    // (An open array takes its address and its length.)
    const bool open = obj->type != nullptr && obj->type->open;
    total += open ? 4 : obj->type != nullptr && obj->kind != VarParam ? obj->type->size : 2;
    obj->value = total;
    obj->isParam = true;
  }
  proc->link = topScope->next;
  return total;
}

// -lx1: ":" and the result type of a function procedure (INTEGER or
// BOOLEAN); the word that carries results is taken with the first one.
G_Type* ResultType() {
  Get();
  G_Type* t = intType;
  if (sym == RUKS::ident) {
    G_Object* obj;
    find(obj);
    Get();
    if (obj->kind != TypeName || obj->type == nullptr) RUKS::Mark("type?");
    else if (obj->type->form != IntForm && obj->type->form != BoolForm && obj->type->form != CharForm)
      RUKS::Mark("bad type!");
    else t = obj->type;
  } else {
    RUKS::Mark("ident?");
  }
  if (ResultWord == 0 && moduleVarSize != nullptr) {
    *moduleVarSize += 2 + (*moduleVarSize & 1);
    ResultWord = *moduleVarSize;
  }
  return t;
}

// -lx1: RETURN expression, the end of a function's body.
void FunctionReturn(const G_Object* proc) {
  if (sym != RUKS::return_) {
    RUKS::Mark("RETURN?");
    return;
  }
  Get();
  G_Item x;
  ValueExpression(x);
  if (proc->type == nullptr) {
    // A proper procedure returns no value.
    RUKS::Mark("RETURN?");
    Release(x);
    return;
  }
  G_Return(x, proc->type);
}

}  // namespace

// ProcedureDeclaration = ProcedureHeading ";" Declarations
//   { ProcedureDeclaration ";" } [ BEGIN StatementSequence ] END [ ident ]
void ProcedureDecl(bool small) {
  Get();
  if (sym != RUKS::ident) return;
  std::string name = RUKS::id;
  const RUKS::Where namePos = RUKS::SymbolWhere(false);
  Get();
  const bool isr = name == "ISR";
  if (IsInt) {
    // An interrupt procedure calls nothing, so it declares no procedures;
    // this one is still parsed, and the interrupt procedure goes on after it.
    RUKS::Mark("no procedure in interrupt!");
  }
  const G_ProcOuter outer = G_BeginProc(small, isr);
  G_Object* proc = ProcHeading(small, isr, name);
  XREF::Declared(proc, namePos);
  XREF::ProcBegins(proc, namePos);
  IncLevel(2);
  OpenScope();
  proc->value = -1;
  if (!isr && sym == RUKS::lparen) FormalParameters();
  int32_t total = ParameterLayout(proc);
  if (!isr && sym == RUKS::colon && RUKS::LangLevel > 0) proc->type = ResultType();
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
  proc->value = total;
  G_ProcBody(proc->name, isr, total);
  DebugProc(proc, topScope->next, guard);
  if (sym == RUKS::begin) {
    Get();
    StatSequence();
  }
  if (proc->type != nullptr || sym == RUKS::return_) FunctionReturn(proc);
  Expect(RUKS::end, "END?");
  if (sym == RUKS::ident) {
    if (RUKS::id != (isr ? std::string("ISR") : name)) RUKS::Mark("no match");
    Get();
  }
  G_EndProc(outer, proc->name);
  DebugEndProc(proc->name);
  CloseScope();
  XREF::ProcEnds();
  IncLevel(-2);
}

// Parses one actual parameter and passes it for the formal parameter par.
// (The expression is the caller's: its variables are addressed as the
// caller's, whatever kind of procedure is called.)
void Parameter(G_Object*& par, bool callerSmall) {
  ProcPar = true;
  G_Item x;
  ValueExpression(x);
  ProcPar = false;
  if (IsParam(par)) {
    G_Parameter(x, par->type, par->kind, callerSmall);
    par = par->next;
  } else {
    RUKS::Mark("too many parameters");
    Release(x);
  }
}

}  // namespace RUKP
