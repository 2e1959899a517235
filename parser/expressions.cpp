// Expressions: the parser calls the generator at each operand and operator,
// in source order, so the order of the calls is the order of the code.
#include "parser/parse.h"

namespace RUKP {

namespace {

// The factor just parsed was a parenthesised expression: a Boolean
// variable in it was compared before the ")".
bool parenFactor = false;
// The expression just parsed ended in a relation: a condition in the
// flags, not a value that "~" could negate.
bool relationMade = false;

void term(G_Item& x);

// -lx1: Oberon-07's BOOLEAN expressions.
bool Lx1() { return RUKS::LangLevel > 0; }

// The left operand of "&" or OR must have set the flags: a Boolean that
// was not compared yet (a bare variable, an element, a negation) is.
void TestLeftOperand(G_Item& x) {
  if (!parenFactor && x.mode != RUKG::CondJump && x.mode != RUKG::Const &&
      x.type->form == RUKG::BoolForm)
    RUKG::TestTrue(x);
}
void factor(G_Item& x);

// -lx1: "&" and OR take any BOOLEAN operands, a bare variable on the right
// too (tested here, as on the left); anything else is refused. In an actual
// parameter a parenthesised variable was not tested before its ")".
void LogicalOperand(G_Item& x) {
  if (!Lx1()) return;
  if (x.type->form != RUKG::BoolForm) RUKS::Mark("bad type!");
  else if (ProcPar && x.mode != RUKG::CondJump && x.mode != RUKG::Const) RUKG::TestTrue(x);
  else TestLeftOperand(x);
}

bool IsAdditive(int16_t s) { return s >= RUKS::plus && s <= RUKS::or_; }
bool IsMultiplicative(int16_t s) { return s >= RUKS::times && s <= RUKS::and_; }
bool IsRelation(int16_t s) { return (s >= RUKS::eql && s <= RUKS::gtr) || s == RUKS::in_; }

// A Boolean variable that stands alone as a condition becomes a comparison,
// so that the next conditional jump tests it.
bool StandsAlone(const G_Item& x) {
  if (ProcPar || x.type->form != RUKG::BoolForm) return false;
  if (x.mode != RUKG::Var && x.mode != RUKG::InReg && x.mode != RUKG::RegI &&
      x.mode != RUKG::VarParam)
    return false;
  return sym == RUKS::rparen || sym == RUKS::then || sym == RUKS::do_ || sym == RUKS::semicolon;
}

// SimpleExpression = [ "+" | "-" ] term { AddOperator term }
void SimpleExpression(G_Item& x) {
  if (sym == RUKS::plus) {
    Get();
    term(x);
  } else if (sym == RUKS::minus) {
    Get();
    term(x);
    RUKG::Op1(RUKS::minus, x);
  } else {
    term(x);
  }
  if (StandsAlone(x)) RUKG::TestTrue(x);
  while (IsAdditive(sym)) {
    const int16_t op = sym;
    Get();
    if (op == RUKS::or_) {
      if (Lx1()) LogicalOperand(x);
      else TestLeftOperand(x);
      RUKG::Op1(RUKS::or_, x);
      if (sym != RUKS::lparen && !Lx1()) RUKS::Mark("( ?");
    }
    G_Item y;
    term(y);
    if (op == RUKS::or_) LogicalOperand(y);
    RUKG::Op2(op, x, y);
  }
}

// term = factor { MulOperator factor }
void term(G_Item& x) {
  factor(x);
  while (IsMultiplicative(sym)) {
    const int16_t op = sym;
    Get();
    if (op == RUKS::and_) {
      if (Lx1()) LogicalOperand(x);
      else TestLeftOperand(x);
      RUKG::Op1(RUKS::and_, x);
      if (sym != RUKS::lparen && !Lx1()) RUKS::Mark("( ?");
    }
    G_Item y;
    factor(y);
    if (op == RUKS::and_) LogicalOperand(y);
    RUKG::Op2(op, x, y);
  }
}

// -lx1: ODD(x), LSL(x, n), ASR(x, n), ROR(x, n); the name has been read.
void StdFunction(int16_t fn, G_Item& x) {
  G_Type* const result =
      fn == RUKG::kOdd ? RUKG::boolType : fn == RUKG::kChr ? RUKG::charType : RUKG::intType;
  if (sym != RUKS::lparen) {
    RUKS::Mark("(?");
    RUKG::MakeConstItem(x, result, 0);
    return;
  }
  Get();
  if (!Deeper()) {
    SkipNested(RUKS::lparen, RUKS::rparen);
    RUKG::MakeConstItem(x, result, 0);
    return;
  }
  ValueExpression(x);
  if (fn == RUKG::kOdd) {
    RUKG::G_Odd(x);
  } else if (fn == RUKG::kOrd) {
    RUKG::G_Ord(x);
  } else if (fn == RUKG::kChr) {
    RUKG::G_Chr(x);
  } else if (fn == RUKG::kLen) {
    RUKG::G_Len(x);
  } else {
    G_Item y;
    CommaArgument(y);
    RUKG::G_Shift(fn, x, y);
  }
  Shallower();
  Expect(RUKS::rparen, ")?");
}

// -lx1: a SET: "{" [ element { "," element } ] "}", element = expression [ ".." expression ].
void SetConstructor(G_Item& x) {
  Get();
  RUKG::MakeConstItem(x, RUKG::setType, 0);
  if (!Deeper()) {
    SkipNested(RUKS::lbrace, RUKS::rbrace);
    return;
  }
  if (sym != RUKS::rbrace) {
    while (true) {
      G_Item lo;
      ValueExpression(lo);
      if (sym == RUKS::upto) {
        Get();
        G_Item hi;
        ValueExpression(hi);
        RUKG::G_SetRange(x, lo, hi);
      } else {
        RUKG::G_SetElement(x, lo);
      }
      if (sym != RUKS::comma) break;
      Get();
    }
  }
  Shallower();
  Expect(RUKS::rbrace, "}?");
}

// -lx1: a function procedure called in an expression; x becomes its
// result, in a register of the code around the call.
void FunctionCall(const G_Object* f, G_Item& x) {
  if (!Deeper()) {
    if (sym == RUKS::lparen) {
      Get();
      SkipNested(RUKS::lparen, RUKS::rparen);
    }
    RUKG::MakeConstItem(x, f->type, 0);
    return;
  }
  // The call's own actual parameters set and clear ProcPar.
  const bool outerPar = ProcPar;
  ProcedureCall(f);
  ProcPar = outerPar;
  RUKG::G_FunctionResult(x, f->type);
  Shallower();
}

// factor = ident selector | number | string | "(" expression ")" | "~" factor
void factor(G_Item& x) {
  // "~" applies to the factor after it: the nots are counted and applied
  // after that factor, which is what the nesting would do.
  long nots = 0;
  while (true) {
    if (sym < RUKS::lparen) {
      RUKS::Mark("ident?");
      while (sym < RUKS::lparen) Get();
    }
    if (sym != RUKS::not_) break;
    Get();
    ++nots;
  }
  if (sym == RUKS::ident) {
    G_Object* obj;
    find(obj);
    Get();
    if (obj->kind == RUKG::StdProc && ((obj->value >= RUKG::kOdd && obj->value <= RUKG::kRor) ||
                                       obj->value == RUKG::kOrd || obj->value == RUKG::kChr ||
                                       obj->value == RUKG::kLen)) {
      StdFunction(static_cast<int16_t>(obj->value), x);
    } else if ((obj->kind == RUKG::FrameProc || obj->kind == RUKG::RegProc) && obj->type != nullptr) {
      FunctionCall(obj, x);
    } else {
      if (obj->kind == RUKG::FrameProc || obj->kind == RUKG::RegProc ||
          obj->kind == RUKG::StdProc || obj->kind == RUKG::IsrProc) {
        // A procedure has no value.
        RUKS::Mark("factor?");
        RUKG::MakeConstItem(x, RUKG::intType, 0);
      } else {
        RUKG::MakeItem(x, obj);
      }
      selector(x);
    }
  } else if (sym == RUKS::number) {
    RUKG::MakeConstItem(x, RUKS::CharLit ? RUKG::charType : RUKG::intType, RUKS::val);
    Get();
  } else if (sym == RUKS::string && Lx1() && RUKS::id.size() == 2 && RUKS::id[0] != '\0') {
    // -lx1: a string of one character is a CHAR constant wherever it stands
    // (Write sends it as the character, as it would the string).
    RUKG::MakeConstItem(x, RUKG::charType, static_cast<unsigned char>(RUKS::id[0]));
    Get();
  } else if (sym == RUKS::string) {
    RUKG::MakeStringItem(x, RUKG::StringType, RUKS::id);
    Get();
  } else if (sym == RUKS::lbrace) {
    SetConstructor(x);
  } else if (sym == RUKS::lparen) {
    Get();
    if (Deeper()) {
      expression(x);
      Shallower();
      Expect(RUKS::rparen, ")?");
      // -lx1: a condition negated becomes a value first.
      if (Lx1() && nots > 0) RUKG::CondValue(x);
      else if (relationMade && nots > 0) {
        RUKS::Mark("bad type!");
        nots = 0;
      }
      parenFactor = nots == 0;
      for (long i = 0; i < nots; ++i) RUKG::Op1(RUKS::not_, x);
      return;
    } else {
      SkipNested(RUKS::lparen, RUKS::rparen);
      RUKG::MakeItem(x, guard);
    }
  } else {
    RUKS::Mark("factor?");
    RUKG::MakeItem(x, guard);
  }
  parenFactor = false;
  for (long i = 0; i < nots; ++i) RUKG::Op1(RUKS::not_, x);
}

}  // namespace

// expression = SimpleExpression [ relation SimpleExpression ]
void expression(G_Item& x) {
  SimpleExpression(x);
  bool relation = false;
  if (IsRelation(sym)) {
    const int16_t op = sym;
    Get();
    if (Lx1()) RUKG::CondValue(x);
    G_Item y;
    SimpleExpression(y);
    if (Lx1()) RUKG::CondValue(y);
    if (op == RUKS::in_) RUKG::G_In(x, y);
    else RUKG::Relation(op, x, y);
    relation = true;
    if (Lx1() && !(op == RUKS::in_ && x.mode == RUKG::Const)) {
      // The outcome is in the flags: a BOOLEAN condition, as "&" and OR
      // leave it (IN of two constants is a constant).
      x.mode = RUKG::CondJump;
      x.type = RUKG::boolType;
    }
  }
  relationMade = relation;
}

// -lx1: "," and a standard procedure's next argument (0 after a message
// when the "," is missing).
void CommaArgument(G_Item& y) {
  if (sym == RUKS::comma) {
    Get();
    ValueExpression(y);
  } else {
    RUKS::Mark(",?");
    RUKG::MakeConstItem(y, RUKG::intType, 0);
  }
}

// An expression whose value is used: under -lx1 a condition becomes its
// BOOLEAN value.
void ValueExpression(G_Item& x) {
  expression(x);
  if (Lx1()) RUKG::CondValue(x);
}

// selector = { "[" expression "]" | "." ident }
void selector(G_Item& x) {
  // -lx1: a VAR parameter of an array or record type is reached through the
  // address it holds.
  if (x.mode == RUKG::VarParam && x.type != nullptr &&
      (x.type->form == RUKG::ArrayForm || x.type->form == RUKG::RecordForm))
    RUKG::G_StructParam(x);
  while (sym == RUKS::lbrak || sym == RUKS::period) {
    if (sym == RUKS::lbrak) {
      Get();
      if (!Deeper()) {
        // An index nested too deep is skipped up to its "]".
        SkipNested(RUKS::lbrak, RUKS::rbrak);
        continue;
      }
      G_Item y;
      ValueExpression(y);
      Shallower();
      if (x.type->form == RUKG::ArrayForm && y.mode == RUKG::Const &&
          (y.adr < 1 || (y.adr > x.type->len && !x.type->open))) {
        const std::string outside = "index " + std::to_string(y.adr) + " outside 1.." + std::to_string(x.type->len);
        // With the run-time checks the access is an error; without, it is
        // compiled as written.
        if (RUKG::RunChecks) RUKS::Mark(outside);
        else RUKS::EditorWarn(outside + ": the elements are numbered from 1");
      }
      if (x.type->form == RUKG::ArrayForm) RUKG::Index(x, y);
      else RUKS::Mark("not an array");
      Expect(RUKS::rbrak, "]?");
    } else {
      Get();
      if (sym == RUKS::ident) {
        if (x.type->form == RUKG::RecordForm) {
          G_Object* field;
          FindField(field, x.type->fields);
          Get();
          if (field != guard) RUKG::Field(x, field);
          else RUKS::Mark("undef");
        } else {
          RUKS::Mark("not a record");
        }
      } else {
        RUKS::Mark("ident?");
      }
    }
  }
}

}  // namespace RUKP
