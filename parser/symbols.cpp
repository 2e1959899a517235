// The symbol table: nested scopes of objects, ended by one sentinel.
//
// Beside the lists, every open scope has an entry in a side index that knows
// the list's last object and, once the list is long, maps each name to its
// object. Modules with thousands of constants or variables would otherwise
// pay a walk of the whole module list for every name they use (and for every
// INTEGER or Write, which lie beyond it, in the universe). The lists, guard
// and the scope chain stay as they are; the index only answers the same
// question faster, and where it cannot vouch for a list (a scope it does
// not know) the list is walked.
#include <cassert>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parser/parse.h"
#include "parser/xref.h"

namespace RUKP {

G_Object* topScope = nullptr;
G_Object* universe = nullptr;
G_Object* guard = nullptr;

namespace {

// Lists up to this length are walked; longer ones are looked up by name.
constexpr size_t kIndexFrom = 12;

struct ScopeIndex {
  G_Object* head;   // the scope header
  G_Object* last;   // the list's last object (the header while empty)
  size_t count = 0;
  // name -> object; the keys view the objects' own names, which never change
  // and never move (objects stay where they were allocated).
  std::unordered_map<std::string_view, G_Object*> byName;
};

// The open scopes, the universe first and topScope's last.
std::vector<ScopeIndex> openScopes;

// The standard procedures and the type SET of -lx1, found after the
// universe only at that level, so that without it no name changes its
// meaning.
std::vector<G_Object*> lx1Procs;

// The index entry of scope header s at position i of `openScopes` (counted from
// the innermost), or nullptr when the chain and the index disagree.
ScopeIndex* Entry(size_t i, const G_Object* s) {
  if (i >= openScopes.size()) return nullptr;
  ScopeIndex& e = openScopes[openScopes.size() - 1 - i];
  return e.head == s ? &e : nullptr;
}

void Added(ScopeIndex& e, G_Object* obj, bool atFront) {
  ++e.count;
  if (e.count == kIndexFrom) {
    e.byName.reserve(2 * kIndexFrom);
    for (G_Object* x = e.head->next; x != guard; x = x->next) e.byName.emplace(x->name, x);
  } else if (e.count > kIndexFrom) {
    // Within a scope names are distinct; were they not, the walk would
    // meet the frontmost object of a name first.
    if (atFront) e.byName.insert_or_assign(obj->name, obj);
    else e.byName.emplace(obj->name, obj);
  }
}

// Whether an object bears the name id. Names of one length often differ in
// their first character (the one-letter locals of a procedure), which is
// cheaper to look at than calling the full comparison.
inline bool Named(const G_Object* x) {
  const std::string& a = x->name;
  const std::string& b = RUKS::id;
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
}

// The object named id in the list of the scope whose entry is e, or guard.
G_Object* Lookup(const ScopeIndex* e, const G_Object* s) {
  if (e != nullptr && e->count >= kIndexFrom) {
    auto it = e->byName.find(RUKS::id);
    return it != e->byName.end() ? it->second : guard;
  }
  G_Object* x = s->next;
  while (!Named(x)) x = x->next;
  return x;
}

void enter(int16_t kind, int32_t value, const std::string& name, G_Type* type) {
  G_Object* obj = RUKG::NewObject();
  obj->kind = kind;
  obj->value = value;
  obj->name = name;
  obj->type = type;
  obj->next = topScope->next;
  topScope->next = obj;
  if (ScopeIndex* e = Entry(0, topScope)) {
    if (e->last == topScope) e->last = obj;
    Added(*e, obj, true);
  }
}

}  // namespace

void NewObj(G_Object*& obj, int16_t kind) {
  guard->name = RUKS::id;
  // Objects enter an open scope only here and in enter(), which keep its
  // index entry's last object up to date.
  ScopeIndex* e = Entry(0, topScope);
  assert(e != nullptr && e->last->next == guard);
  G_Object* found = Lookup(e, topScope);
  G_Object* x = e->last;  // the object after which the name would be entered
  if (found == guard) {
    G_Object* n = RUKG::NewObject();
    n->name = RUKS::id;
    n->kind = kind;
    n->isParam = false;
    n->next = guard;
    x->next = n;
    obj = n;
    e->last = n;
    Added(*e, n, false);
    // A procedure's declaration is recorded where its name stands.
    if (kind != RUKG::FrameProc && kind != RUKG::RegProc && kind != RUKG::IsrProc)
      XREF::Declared(n, RUKS::SymbolWhere(false));
  } else {
    obj = found;
    RUKS::Mark("mult def");
  }
}

void find(G_Object*& obj) {
  guard->name = RUKS::id;
  size_t i = 0;
  for (G_Object* s = topScope;; s = s->link, ++i) {
    G_Object* x = Lookup(Entry(i, s), s);
    if (x != guard) {
      obj = x;
      XREF::Used(x);
      return;
    }
    if (s == universe) {
      if (RUKS::LangLevel > 0) {
        for (G_Object* p : lx1Procs) {
          if (Named(p)) {
            obj = p;
            XREF::Used(p);
            return;
          }
        }
      }
      obj = guard;
      RUKS::Mark("undef: " + RUKS::id);
      return;
    }
  }
}

void FindField(G_Object*& obj, G_Object* list) {
  guard->name = RUKS::id;
  G_Object* x = list != nullptr ? list : guard;
  while (!Named(x)) x = x->next;
  obj = x;
  if (x != guard) XREF::Used(x);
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
  openScopes.push_back(ScopeIndex{s, s, 0, {}});
}

void CloseScope() {
  if (!openScopes.empty() && openScopes.back().head == topScope) openScopes.pop_back();
  topScope = topScope->link;
}

void InitUnit() {
  guard = RUKG::NewObject();
  guard->kind = RUKG::Var;
  guard->type = RUKG::intType;
  guard->value = 0;
  topScope = nullptr;
  openScopes.clear();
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
  lx1Procs.clear();
  const auto lx1 = [](int16_t kind, int32_t value, const char* name, G_Type* type) {
    G_Object* p = RUKG::NewObject();
    p->kind = kind;
    p->value = value;
    p->name = name;
    p->type = type;
    p->next = guard;
    lx1Procs.push_back(p);
  };
  for (const auto& [value, name] : {std::pair{RUKG::kInc, "INC"}, {RUKG::kDec, "DEC"},
                                    {RUKG::kOdd, "ODD"}, {RUKG::kLsl, "LSL"}, {RUKG::kAsr, "ASR"},
                                    {RUKG::kRor, "ROR"}, {RUKG::kAssert, "ASSERT"},
                                    {RUKG::kIncl, "INCL"}, {RUKG::kExcl, "EXCL"},
                                    {RUKG::kOrd, "ORD"}, {RUKG::kChr, "CHR"}, {RUKG::kLen, "LEN"}})
    lx1(RUKG::StdProc, value, name, nullptr);
  lx1(RUKG::TypeName, 2, "SET", RUKG::setType);
  lx1(RUKG::TypeName, 2, "CHAR", RUKG::charType);
  ProcPar = false;
  sym = RUKS::null;
}

}  // namespace RUKP
