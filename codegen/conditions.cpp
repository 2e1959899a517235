// Comparisons and jumps. A condition is never a value: "cmp" sets the
// flags, LastOp remembers the relation, and CJump jumps when it is false.
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/labelname.h"
#include "codegen/frame.h"
#include "codegen/ops.h"

namespace RUKG {

namespace {

bool forHead = false;     // compiling a FOR header
bool outerForHead = false;

// The jump condition that is taken when the relation LastOp is false.
// Comparisons are unsigned: INTEGER is a 16-bit word.
const char* FalseCondition(int16_t op) {
  switch (op) {
    case RUKS::eql: return "NE";
    case RUKS::neq: return "EQ";
    case RUKS::lss: return "UGE";
    case RUKS::geq: return "ULT";
    case RUKS::leq: return "UGT";
    case RUKS::gtr: return "ULE";
    default: return "NE";  // no relation compiled: as after a Boolean test
  }
}

}  // namespace

// Compares x with y; the relation op waits for its jump; their registers are given back.
void Relation(int16_t op, G_Item& x, G_Item& y) {
  LastOp = op;
  if (StringRelation(op, x, y)) return;
  Deref(x);
  Deref(y);
  // -lx1 compares BOOLEANs too, for equality only.
  const bool equality = RUKS::LangLevel > 0 && (op == RUKS::eql || op == RUKS::neq);
  const bool booleans = equality && OperandForm(x) == BoolForm && OperandForm(y) == BoolForm;
  // (-lx1 compares SETs for equality too.)
  const bool sets = equality && OperandForm(x) == SetForm && OperandForm(y) == SetForm;
  // (-lx1 orders CHARs by their codes.)
  const bool chars = OperandForm(x) == CharForm && OperandForm(y) == CharForm;
  if (!booleans && !sets && !chars && (OperandForm(x) != IntForm || OperandForm(y) != IntForm)) {
    RUKS::Mark("bad type!");
    return;
  }
  // A VAR parameter's value is loaded: cmp takes [Rn] only with R0 to R3 as
  // pointer, and a register procedure's parameters are R15 downward.
  if (y.mode == VarParam || (y.mode == Var && y.level != 0)) Load(y);
  if (!InRegister(x)) Load(x);
  const std::string source = Operand(y);
  if (source.empty() || (y.mode == Var && y.level != 0)) {
    RUKS::Mark(y.mode == Var ? "level!" : "mode?");
    Emit("cmp", {R(x.reg)});
  } else {
    Emit("cmp", {R(x.reg), source});
  }
  if (!forHead) {
    if (InRegister(x) || x.mode == ParReg) RetReg(x);
    if (InRegister(y) || y.mode == ParReg) RetReg(y);
  }
}

// Comparisons keep their registers until G_EndForHead.
void G_BeginForHead() {
  outerForHead = forHead;
  forHead = true;
}

void G_EndForHead() { forHead = outerForHead; }

// A call in a FOR header (-lx1: a function in its bounds) compiles its
// actual parameters as anywhere else: their comparisons give their
// registers back.
bool SuspendForHead() {
  const bool was = forHead;
  forHead = false;
  return was;
}

void ResumeForHead(bool was) { forHead = was; }

void ResetForHead() { forHead = outerForHead = false; }

// Compares the BOOLEAN x with TRUE: its jump tests x = TRUE.
void TestTrue(G_Item& x) {
  Deref(x);
  const bool computed = InRegister(x);
  if (!InRegister(x)) Load(x);
  Emit("cmp", {R(x.reg), "#1"});
  LastOp = RUKS::eql;
  // A variable is described again by the item; a computed value (b := ~c;)
  // keeps its register until the statement or operator that uses it.
  if (!computed) RetReg(x);
}

// x's register, if x was computed into one, is given back.
void Release(G_Item& x) {
  if (InRegister(x) && IsReg(x.reg) && x.reg >= NextReg && x.reg <= LastReg &&
      RegUsed[x.reg] > 0)
    RetReg(x);
}

// Jumps to L when the relation last compared does not hold.
void CJump(int32_t L) {
  Emit("jmp", {FalseCondition(LastOp), LabelName(L)});
}

// Jumps to L.
void BJump(int32_t L, const std::string& comment) {
  Emit("jmp", {LabelName(L)}, NoteIf(comment, 3));
}

// Jumps to L when the condition x is false; x's register is given back.
void FalseJump(G_Item& x, int32_t L) {
  if (x.mode == Const && x.type->form == BoolForm) {
    if (x.adr == 0) BJump(L);  // FALSE: always; TRUE: never
    return;
  }
  Release(x);
  CJump(L);
}

// The same with a jump to the label named target.
void FalseJumpTo(G_Item& x, const std::string& target) {
  if (x.mode == Const && x.type->form == BoolForm) {
    if (x.adr == 0) Emit("jmp", {target});
    return;
  }
  Release(x);
  Emit("jmp", {FalseCondition(LastOp), target});
}

}  // namespace RUKG
