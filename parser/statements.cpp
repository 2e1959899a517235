// Statements. Each one calls the generator in source order; label numbers
// are drawn in the order shown, so an outer statement's labels come first.
#include "parser/parse.h"

namespace RUKP {

namespace {

using namespace RUKG;

// After an actual parameter: true when another one follows (a "," is
// consumed, or a missing one reported); false after ")" or at a symbol that
// ends the statement. After ") or , ?" the next parameter is parsed: "[" and
// ":=" can start none and the expression parser leaves them where they are,
// so they are skipped, else the list would be parsed again at the same
// symbol forever.
bool MoreActuals() {
  if (sym == RUKS::comma) {
    Get();
    return true;
  }
  if (sym == RUKS::rparen) {
    Get();
    return false;
  }
  if (sym >= RUKS::semicolon) return false;
  RUKS::Mark(") or , ?");
  if (sym == RUKS::lbrak || sym == RUKS::becomes) Get();
  return true;
}

// WParams = "(" WriteItem { "," WriteItem } ")"; WriteItem = expression [ ":" h ]
void WParams(G_Item& y) {
  Get();
  do {
    ProcPar = true;
    ValueExpression(y);
    ProcPar = false;
    if (y.type->form == ArrayForm) RUKS::Mark("bad writeparameter!");
    if (sym == RUKS::colon) {
      Get();
      if (sym == RUKS::ident && RUKS::id == "h") {
        PutWrite(y, 1);
        Get();
      } else {
        RUKS::Mark("format?");
        Release(y);
      }
    } else {
      PutWrite(y, 0);
    }
  } while (MoreActuals());
}

// Param = "(" expression ")", the variable of Read.
void Param(G_Item& y) {
  Expect(RUKS::lparen, "(?");
  ProcPar = true;
  expression(y);
  ProcPar = false;
  Expect(RUKS::rparen, ")?");
}

// -lx1: the arguments of INC, DEC, INCL and EXCL: "(" a variable, and
// "," an expression, which INC and DEC may leave out (then 1). False
// when there is no "(".
bool VariableAndAmount(G_Item& x, G_Item& y, bool amountNeeded) {
  if (sym != RUKS::lparen) {
    RUKS::Mark("(?");
    return false;
  }
  Get();
  if (sym == RUKS::ident) {
    G_Object* obj;
    find(obj);
    MakeItem(x, obj);
    Get();
    selector(x);
  } else {
    RUKS::Mark("ident?");
    MakeItem(x, guard);
  }
  if (amountNeeded || sym == RUKS::comma) CommaArgument(y);
  else MakeConstItem(y, intType, 1);
  Expect(RUKS::rparen, ")?");
  return true;
}

// -lx1: INC(v [, n]) and DEC(v [, n]).
void IncDec(bool inc) {
  G_Item x, y;
  if (VariableAndAmount(x, y, false)) G_IncDec(inc, x, y);
}

// -lx1: INCL(v, e) and EXCL(v, e).
void InclExcl(bool incl) {
  G_Item x, y;
  if (VariableAndAmount(x, y, true)) G_InclExcl(incl, x, y);
}

// -lx1: ASSERT(condition).
void Assert() {
  if (sym != RUKS::lparen) {
    RUKS::Mark("(?");
    return;
  }
  Get();
  G_Item x;
  expression(x);
  Expect(RUKS::rparen, ")?");
  G_Assert(x);
}

void StandardCall(const G_Item& x) {
  G_Item y;
  switch (x.adr) {
    case kInc:
    case kDec:
      IncDec(x.adr == kInc);
      break;
    case kAssert:
      Assert();
      break;
    case kIncl:
    case kExcl:
      InclExcl(x.adr == kIncl);
      break;
    case kOdd:
    case kLsl:
    case kAsr:
    case kRor:
      // A function's value is for an expression.
      RUKS::Mark("statement?!");
      break;
    case 2:  // Write
      if (sym == RUKS::lparen) {
        OpenWrite();
        WParams(y);
        CloseWrite(false);
      } else {
        RUKS::Mark(" (?!");
      }
      break;
    case 4:  // WriteLn
      if (sym == RUKS::lparen) {
        OpenWrite();
        WParams(y);
        CloseWrite(true);
      } else {
        IOCall(x, y);
      }
      break;
    case 1:  // Read
      Param(y);
      IOCall(x, y);
      break;
    case 5:  // Sleep
      IOCall(x, y);
      break;
    default:
      break;
  }
}

}  // namespace

// ProcedureCall = ident [ "(" [ expression { "," expression } ] ")" ]
void ProcedureCall(const G_Object* callee) {
  if (IsInt) {
    RUKS::Mark("No procedure-call in interrupt!");
    return;
  }
  const bool callerSmall = SmallProc;
  G_Object* par = callee->link != nullptr ? callee->link : guard;
  int16_t varFormals = 0;
  for (const G_Object* p = par; IsParam(p); p = p->next)
    if (p->kind == VarParam) ++varFormals;
  G_OpenProc(static_cast<int16_t>(callee->value), callee->kind == RegProc, callerSmall, varFormals);
  if (sym == RUKS::lparen) {
    Get();
    if (sym == RUKS::rparen) {
      Get();
    } else {
      do Parameter(par, callerSmall);
      while (MoreActuals());
    }
  }
  if (callee->value < 0) RUKS::Mark("forward call");
  else if (IsParam(par)) RUKS::Mark("too few parameters");
  else Call(callee);
  G_EndCall();
}

namespace {

// Assignment, procedure call or standard procedure call.
void IdentStatement() {
  G_Object* obj;
  find(obj);
  G_Item x;
  MakeItem(x, obj);
  Get();
  selector(x);
  G_Item y;
  if (sym == RUKS::becomes) {
    Get();
    ValueExpression(y);
    Store(x, y);
  } else if (sym == RUKS::eql) {
    RUKS::Mark(":= ?");
    Get();
    expression(y);
    Release(y);
  } else if (x.mode == FrameProc || x.mode == RegProc) {
    // A function's value is for an expression.
    if (obj->type != nullptr) RUKS::Mark("statement?!");
    ProcedureCall(obj);
  } else if (x.mode == StdProc) {
    StandardCall(x);
  } else if (obj->kind == TypeName) {
    RUKS::Mark("illegal assignment?");
  } else {
    RUKS::Mark("statement?!");
  }
}

// IfStatement = IF expression THEN StatementSequence
//   { ELSIF expression THEN StatementSequence } [ ELSE StatementSequence ] END
void IfStatement() {
  int32_t L1 = GetLabel();
  const int32_t L2 = GetLabel();
  Get();
  G_Item x;
  expression(x);
  FalseJump(x, L1);
  Expect(RUKS::then, "THEN?");
  StatSequence();
  if (sym == RUKS::elsif || sym == RUKS::else_) BJump(L2);
  NewLabel(L1, "");
  while (sym == RUKS::elsif) {
    Get();
    L1 = GetLabel();
    expression(x);
    FalseJump(x, L1);
    Expect(RUKS::then, "THEN?");
    StatSequence();
    BJump(L2);
    NewLabel(L1, "");
  }
  if (sym == RUKS::else_) {
    Get();
    StatSequence();
  }
  Expect(RUKS::end, "END?");
  NewLabel(L2, "");
}

// WhileStatement = WHILE expression DO StatementSequence END
void WhileStatement() {
  Get();
  const int32_t L1 = GetLabel();
  NewLabel(L1, "");
  const int32_t L2 = GetLabel();
  G_Item x;
  expression(x);
  FalseJump(x, L2);
  Expect(RUKS::do_, "DO?");
  StatSequence();
  BJump(L1);
  NewLabel(L2, "");
  Expect(RUKS::end, "END?");
}

// RepeatStatement = REPEAT StatementSequence UNTIL expression ";"
void RepeatStatement() {
  Get();
  const int32_t L1 = GetLabel();
  NewLabel(L1, "");
  StatSequence();
  if (sym == RUKS::until) {
    Get();
    G_Item x;
    expression(x);
    FalseJump(x, L1);
    if (sym != RUKS::semicolon)
      RUKS::EditorWarn("no \";\" after UNTIL's condition: this symbol is read in its place");
    Get();  // the closing ";", whatever symbol stands there
  } else {
    RUKS::Mark("until?");
  }
}

// ForStatement = FOR ident ":=" expression TO expression DO StatementSequence END
void ForBody(int32_t L1, int32_t L2) {
  if (sym != RUKS::ident) {
    RUKS::Mark(" FOR IDENT?");
    return;
  }
  G_Object* obj;
  find(obj);
  G_Item x;
  MakeItem(x, obj);
  Get();
  G_Item y;
  if (sym != RUKS::becomes) {
    RUKS::Mark(" assignement?");
    return;
  }
  Get();
  ValueExpression(y);
  Store(x, y);
  if (sym != RUKS::to) {
    RUKS::Mark("TO?");
    return;
  }
  Get();
  ValueExpression(y);
  Load(x);
  G_ForLimit(y);
  NewLabel(L1, "start for");
  G_LoopHead(x);
  Relation(RUKS::leq, x, y);
  CJump(L2);
  Load(x);
  // The loop's registers stay taken (the header keeps them); the body's own
  // comparisons give theirs back as anywhere else.
  G_EndForHead();
  if (sym != RUKS::do_) {
    RUKS::Mark("DO?");
    return;
  }
  Get();
  StatSequence();
  G_Inc(x);
  BJump(L1);
  NewLabel(L2, "end for");
  Expect(RUKS::end, "END?");
  if (y.mode != Const) RetReg(y);
  StoreLV(x);
}

void ForStatement() {
  Get();
  const int32_t L1 = GetLabel();
  const int32_t L2 = GetLabel();
  G_BeginForHead();
  ForBody(L1, L2);
  G_EndForHead();
}

// -lx1: a CASE label, a constant INTEGER or CHAR as the selector is.
int32_t CaseLabelValue(const G_Case& c) {
  G_Item y;
  expression(y);
  if (y.mode != Const || (y.type->form != IntForm && y.type->form != CharForm)) {
    RUKS::Mark("expression not constant");
    Release(y);
    return 0;
  }
  if (y.type->form != c.form) RUKS::Mark("bad type!");
  return y.adr;
}

// case = [ CaseLabelList ":" StatementSequence ],
// CaseLabelList = label [ ".." label ] { "," label [ ".." label ] }
void CaseArm(G_Case& c) {
  if (sym == RUKS::bar || sym == RUKS::else_ || sym == RUKS::end) return;  // an empty case
  const int32_t arm = G_CaseArm();
  while (true) {
    const int32_t lo = CaseLabelValue(c);
    int32_t hi = lo;
    if (sym == RUKS::upto) {
      Get();
      hi = CaseLabelValue(c);
    }
    G_CaseLabel(c, lo, hi, arm);
    if (sym != RUKS::comma) break;
    Get();
  }
  Expect(RUKS::colon, ":?");
  StatSequence();
  G_CaseArmEnd(c);
}

// CaseStatement = CASE expression OF case { "|" case } [ ELSE StatementSequence ] END
void CaseStatement() {
  Get();
  G_Item x;
  ValueExpression(x);
  G_Case c;
  G_CaseBegin(c, x);
  Expect(RUKS::of, "OF?");
  CaseArm(c);
  while (sym == RUKS::bar) {
    Get();
    CaseArm(c);
  }
  if (sym == RUKS::else_) {
    Get();
    G_CaseElse(c);
    StatSequence();
    G_CaseArmEnd(c);
  }
  Expect(RUKS::end, "END?");
  G_CaseEnd(c);
}

bool EndsSequence(int16_t s) {
  switch (s) {
    case RUKS::end: case RUKS::else_: case RUKS::elsif: case RUKS::until:
    case RUKS::array: case RUKS::record: case RUKS::sfr: case RUKS::const_:
    case RUKS::type: case RUKS::var: case RUKS::procedure: case RUKS::smallprocedure:
    case RUKS::begin: case RUKS::module: case RUKS::eof: case RUKS::string: case RUKS::return_:
      return true;
    default:
      return false;
  }
}

}  // namespace

// StatementSequence = { Statement | ";" }
void StatSequence() {
  while (true) {
    // What is generated from here on belongs to the current symbol's line: a
    // new statement, or the end of the sequence (the jumps and labels of END,
    // ELSE, ELSIF, UNTIL). For the source lines in the output (-sl1).
    RUKS::ListSource();
    if (sym == RUKS::bar) return;  // -lx1: the next case of a CASE
    if (sym < RUKS::ident) {
      RUKS::Mark("statement?");
      while (sym < RUKS::ident) Get();
    }
    if (EndsSequence(sym)) return;
    const RegCounts regs = TakenRegs();
    switch (sym) {
      case RUKS::ident:
        IdentStatement();
        break;
      case RUKS::semicolon:
        Get();
        break;
      case RUKS::verbatim:
        RUKG::PutVerb();
        RUKS::ListSkip();
        Get();
        break;
      case RUKS::if_: case RUKS::while_: case RUKS::repeat: case RUKS::for_: case RUKS::case_: {
        const int16_t s = sym;
        if (!Deeper()) {
          Get();
          SkipBlock();
          break;
        }
        if (s == RUKS::if_) IfStatement();
        else if (s == RUKS::while_) WhileStatement();
        else if (s == RUKS::repeat) RepeatStatement();
        else if (s == RUKS::case_) CaseStatement();
        else ForStatement();
        Shallower();
        break;
      }
      default:
        // No other symbol gets here; skipping one keeps the loop advancing.
        Get();
        break;
    }
    CheckRegs(regs);
  }
}

}  // namespace RUKP
