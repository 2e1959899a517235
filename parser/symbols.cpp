// The symbol table: nested scopes of objects, ended by one sentinel.
#include "parser/parse.h"

namespace RUKP {

G_Object* topScope = nullptr;
G_Object* universe = nullptr;
G_Object* guard = nullptr;

namespace {

void enter(int16_t kind, int32_t value, const std::string& name, G_Type* type) {
  G_Object* obj = RUKG::NewObject();
  obj->kind = kind;
  obj->value = value;
  obj->name = name;
  obj->type = type;
  obj->next = topScope->next;
  topScope->next = obj;
}

}  // namespace

void NewObj(G_Object*& obj, int16_t kind) {
  guard->name = RUKS::id;
  G_Object* x = topScope;
  while (x->next->name != RUKS::id) x = x->next;
  if (x->next == guard) {
    G_Object* n = RUKG::NewObject();
    n->name = RUKS::id;
    n->kind = kind;
    n->isParam = false;
    n->next = guard;
    x->next = n;
    obj = n;
  } else {
    obj = x->next;
    RUKS::Mark("mult def");
  }
}

void find(G_Object*& obj) {
  guard->name = RUKS::id;
  for (G_Object* s = topScope;; s = s->link) {
    G_Object* x = s->next;
    while (x->name != RUKS::id) x = x->next;
    if (x != guard) {
      obj = x;
      return;
    }
    if (s == universe) {
      obj = guard;
      RUKS::Mark("undef: " + RUKS::id);
      return;
    }
  }
}

void FindField(G_Object*& obj, G_Object* list) {
  guard->name = RUKS::id;
  G_Object* x = list != nullptr ? list : guard;
  while (x->name != RUKS::id) x = x->next;
  obj = x;
}

bool IsParam(const G_Object* obj) {
  return obj->kind == RUKG::VarParam || (obj->kind == RUKG::Var && obj->isParam);
}

void OpenScope() {
  G_Object* s = RUKG::NewObject();
  s->kind = RUKG::ScopeHead;
  s->link = topScope;
  s->next = guard;
  topScope = s;
}

void CloseScope() { topScope = topScope->link; }

void InitUnit() {
  guard = RUKG::NewObject();
  guard->kind = RUKG::Var;
  guard->type = RUKG::intType;
  guard->value = 0;
  topScope = nullptr;
  OpenScope();
  enter(RUKG::TypeName, 1, "BOOLEAN", RUKG::boolType);
  enter(RUKG::TypeName, 2, "INTEGER", RUKG::intType);
  enter(RUKG::TypeName, 1, "STRING", RUKG::StringType);
  enter(RUKG::Const, 1, "TRUE", RUKG::boolType);
  enter(RUKG::Const, 0, "FALSE", RUKG::boolType);
  enter(RUKG::StdProc, 1, "Read", nullptr);
  enter(RUKG::StdProc, 2, "Write", nullptr);
  enter(RUKG::StdProc, 4, "WriteLn", nullptr);
  enter(RUKG::StdProc, 5, "Sleep", nullptr);
  universe = topScope;
  ProcPar = false;
  sym = RUKS::null;
}

}  // namespace RUKP
