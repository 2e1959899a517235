// Declarations: SFR, CONST, TYPE and VAR sections, and types.
#include "parser/parse.h"
#include "parser/xref.h"

namespace RUKP {

namespace {

// Parses declarations straight into the symbol table: each name becomes an object in the innermost
// scope, then receives its type and its value, which is a constant, a variable's place or a
// field's offset. declarations runs the sections in order and adds the variables' bytes to the
// caller's varsize; TType is shared by the sections and calls itself for element and field types
// through ArrayType and RecordType. After an error a message is given and parsing goes on, so the
// procedures leave usable defaults behind, such as INTEGER for a faulty type.
void SkipSemicolons() {
  while (sym == RUKS::semicolon) Get();
}

// SfrSection = SFR { ident [ "=" ident ] ";" { ";" } }
void SfrSection() {
  RUKG::SfrDeclared = true;
  Get();
  while (sym == RUKS::ident) {
    G_Object* obj;
    // NewObj names the object from RUKS::id, so it has to come before the Get that reads the next
    // symbol over it.
    NewObj(obj, RUKG::SfrReg);
    Get();
    obj->type = RUKG::SFRType;
    obj->level = RUKG::curlev;
    if (sym == RUKS::eql) {
      Get();
      if (sym == RUKS::ident) {
        // The alias is the identifier still in RUKS::id, so it is recorded before the next Get.
        RUKG::NewAlias(obj->name, RUKS::id);
        XREF::Aliased(obj, RUKS::id);
        Get();
      } else {
        RUKS::Mark("SFR-declaration?");
      }
    }
    Expect(RUKS::semicolon, ";?");
    SkipSemicolons();
  }
}

// ConstSection = CONST { ident "=" expression ";" { ";" } }
void ConstSection() {
  Get();
  while (sym == RUKS::ident) {
    G_Object* obj;
    NewObj(obj, RUKG::Const);
    Get();
    Expect(RUKS::eql, "=?");
    G_Item x;
    expression(x);
    // Only a value the compiler could work out itself is accepted; otherwise the name stays
    // declared, but without this value and type.
    if (x.mode == RUKG::Const) {
      obj->value = x.adr;
      obj->type = x.type;
      obj->level = RUKG::curlev;
    } else {
      RUKS::Mark("expression not constant");
    }
    Expect(RUKS::semicolon, ";?");
    SkipSemicolons();
  }
}

// TypeSection = TYPE { ident "=" Type ";" { ";" } }
void TypeSection() {
  Get();
  while (sym == RUKS::ident) {
    G_Object* obj;
    NewObj(obj, RUKG::TypeName);
    Get();
    Expect(RUKS::eql, "=?");
    // The type is written directly into the object, and TType sets it even when it reports an
    // error.
    TType(obj->type);
    Expect(RUKS::semicolon, ";?");
    SkipSemicolons();
  }
}

// VarSection = VAR { IdentList ":" Type ";" { ";" } }
void VarSection(int32_t& varsize) {
  Get();
  while (sym == RUKS::ident) {
    G_Object* first;
    IdentList(RUKG::Var, first);
    G_Type* t;
    TType(t);
    for (G_Object* obj = first; obj != guard; obj = obj->next) {
      obj->type = t;
      obj->level = RUKG::curlev;
      // The size is added first, so value is the distance to the variable's end: from varsize 0,
      // two variables of size 2 get 2 and 4. In a procedure the count starts after the parameters.
      varsize += t->size;
      obj->value = varsize;
    }
    Expect(RUKS::semicolon, "; ?");
    SkipSemicolons();
  }
}

// ARRAY expression OF Type
void ArrayType(G_Type*& type) {
  // Neither a small procedure nor an interrupt procedure may declare arrays. ARRAY is not
  // consumed, and type keeps the INTEGER that TType gave it.
  if (RUKG::SmallProc || RUKG::IsInt) {
    RUKS::Mark("no array here!");
    return;
  }
  Get();
  G_Item x;
  expression(x);
  if (x.mode != RUKG::Const || x.adr < 0) RUKS::Mark("bad index");
  Expect(RUKS::of, "OF?");
  G_Type* e;
  TType(e);
  G_Type* a = RUKG::NewType();
  a->form = RUKG::ArrayForm;
  a->base = e;
  // The remainder makes the length fit int16_t; lengths below 32767 are unchanged.
  a->len = static_cast<int16_t>(x.adr % 32767);
  a->size = static_cast<int16_t>(a->len * e->size);
  if (e == RUKG::charType) {
    // -lx1: a byte per character, the array a whole number of words.
    a->base = RUKG::charElemType;
    // Rounds up to an even number: 5 characters take (5 + 1) & ~1 = 6 bytes, 4 take 4.
    a->size = static_cast<int16_t>((a->len + 1) & ~1);
  }
  type = a;
}

// RECORD [ FieldList ] { ";" [ FieldList ] } END
void RecordType(G_Type*& type) {
  Get();
  G_Type* r = RUKG::NewType();
  r->form = RUKG::RecordForm;
  r->size = 0;
  type = r;
  // The fields get a scope of their own, so their names neither clash with the names around the
  // record nor end up in the list the enclosing section walks.
  OpenScope();
  while (true) {
    if (sym == RUKS::ident) {
      G_Object* first;
      IdentList(RUKG::RecField, first);
      G_Type* f;
      TType(f);
      for (G_Object* obj = first; obj != guard; obj = obj->next) {
        obj->type = f;
        // Unlike a variable, a field is placed by its start: value is taken before the size grows,
        // so two fields of size 2 lie at 0 and 2.
        obj->value = r->size;
        r->size = static_cast<int16_t>(r->size + f->size);
      }
    }
    if (sym == RUKS::semicolon) {
      Get();
    } else if (sym == RUKS::ident) {
      // Nothing is consumed here; the next round parses the identifier as a new field list, as if
      // the semicolon had been there.
      RUKS::Mark("; ?");
    } else {
      break;
    }
  }
  // The list has to be taken before CloseScope, while topScope is still the record's scope.
  r->fields = topScope->next;
  CloseScope();
  Expect(RUKS::end, "END?");
}

}  // namespace

// Declarations = { ";" } [ SfrSection ] [ ConstSection ] [ TypeSection ] [ VarSection ]
void declarations(int32_t& varsize) {
  SkipSemicolons();
  // (-lx1: a function's body may be its RETURN alone.)
  if (sym < RUKS::sfr && sym != RUKS::end && sym != RUKS::return_) {
    RUKS::Mark("declaration?");
    while (sym != RUKS::end && sym != RUKS::return_ && sym < RUKS::sfr) Get();
  }
  while (true) {
    SkipSemicolons();
    if (sym == RUKS::sfr) SfrSection();
    if (sym == RUKS::const_) ConstSection();
    if (sym == RUKS::type) TypeSection();
    if (sym == RUKS::var) VarSection(varsize);
    // One pass takes each section at most once and in order. With TYPE before CONST, the pass ends
    // at CONST, reports it and starts again, so the late section is still parsed.
    if (sym != RUKS::const_ && sym != RUKS::type && sym != RUKS::var) return;
    RUKS::Mark("declaration?");
  }
}

// IdentList = ident { "," ident } ":"
void IdentList(int16_t kind, G_Object*& first) {
  // With no identifier, first stays the sentinel and the callers' loops over the new objects do
  // nothing. Otherwise they run from the first new object to guard, which covers just the names of
  // this list.
  first = guard;
  if (sym == RUKS::ident) {
    NewObj(first, kind);
    Get();
    while (sym == RUKS::comma) {
      Get();
      if (sym == RUKS::ident) {
        G_Object* obj;
        NewObj(obj, kind);
        Get();
      } else {
        RUKS::Mark("ident?");
      }
    }
  }
  Expect(RUKS::colon, ":?");
}

// Type = ident | ARRAY expression OF Type | RECORD ... END
void TType(G_Type*& type) {
  // The default for each error path below, so callers can read type->size without a null test.
  type = RUKG::intType;
  if (sym != RUKS::ident && sym < RUKS::array) {
    RUKS::Mark("type?");
    while (sym != RUKS::ident && sym < RUKS::array) Get();
  }
  if (sym == RUKS::ident) {
    G_Object* obj;
    find(obj);
    Get();
    if (obj->kind == RUKG::TypeName && obj->type != nullptr) type = obj->type;
    else RUKS::Mark("type?");
  } else if (sym == RUKS::array || sym == RUKS::record) {
    const bool isRecord = sym == RUKS::record;
    // At the nesting limit the keyword is consumed, a record is skipped through its END, and the
    // type stays INTEGER. Shallower is called only when Deeper succeeded, which keeps the depth
    // count balanced.
    if (!Deeper()) {
      Get();
      if (isRecord) SkipBlock();
      return;
    }
    if (isRecord) RecordType(type);
    else ArrayType(type);
    Shallower();
  } else {
    RUKS::Mark("ident?");
  }
}

}  // namespace RUKP
