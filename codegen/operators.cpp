// Unary, arithmetic, bitwise and short-circuit operators.
#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

// Is v 0 or 2 to the n?
bool IsPot(int32_t& n, int32_t v) {
  n = 0;
  if (v == 0) return true;
  int16_t t = static_cast<int16_t>(v & 0xFFFF);
  if (t == 0) return false;  // a multiple of 65536 is no 16-bit power of two
  while (t % 2 == 0) {
    t = static_cast<int16_t>(t / 2);
    ++n;
  }
  return t == 1;
}

void TestConst(G_Item& x) {
  // A Boolean constant sets no flags by itself; compare it like a variable
  // so that the following conditional jump tests the constant.
  if (x.mode == Const) {
    Load(x);
    TestTrue(x);
  }
}

// x := op x.
void Op1(int16_t op, G_Item& x) {
  switch (op) {
    case RUKS::minus:
      // -lx1: "-s" is the complement of the SET s.
      if (RUKS::LangLevel > 0 && x.type != nullptr && x.type->form == SetForm && x.mode != RegI) {
        SetComplement(x);
        return;
      }
      RUKS::Mark(" no negative integers!");
      return;
    case RUKS::not_:
      if (x.mode == CondJump) {
        // A finished & or OR is a condition, not a BOOLEAN: nothing to negate.
        RUKS::Mark("bad type!");
        return;
      }
      if (x.type != nullptr && x.type->form == CharForm) {
        RUKS::Mark("bad type!");
        return;
      }
      Deref(x);
      Own(x);
      Emit("xor", {R(x.reg), "#1"});
      Overwritten(x.reg);
      return;
    case RUKS::or_: {
      TestConst(x);
      Release(x);
      int32_t L1 = GetLabel();
      x.adr = GetLabel();
      CJump(L1);
      BJump(x.adr, "OR passed");
      NewLabel(L1, "");
      x.mode = CondJump;
      return;
    }
    case RUKS::and_: {
      TestConst(x);
      Release(x);
      int32_t L1 = GetLabel();
      int32_t L2 = GetLabel();
      x.adr = GetLabel();
      CJump(L1);
      BJump(L2, "AND passed");
      NewLabel(L1, "");
      BJump(x.adr, "AND failed");
      NewLabel(L2, " AND next");
      x.mode = CondJump;
      return;
    }
    default:
      RUKS::Mark("operator?");
  }
}

namespace {

// The second half of "&" and OR: the right operand's outcome is in the
// flags; the whole becomes a register that is 1 (OR) or 0 (&) when true.
void ShortCircuit(int16_t op, G_Item& x, G_Item& y) {
  int16_t r;
  if (op == RUKS::or_) {
    TestConst(y);
    Release(y);
    int32_t L1 = GetLabel();
    int32_t L2 = GetLabel();
    CJump(L1);
    GetReg(r);
    NewLabel(x.adr, " OR passed");
    Emit("mov", {R(r), "#1"});
    BJump(L2);
    NewLabel(L1, " OR failed");
    Emit("mov", {R(r), "#0"});
    NewLabel(L2, " OR done");
    LastOp = RUKS::neq;
  } else if (op == RUKS::and_) {
    TestConst(y);
    Release(y);
    int32_t L1 = GetLabel();
    CJump(x.adr);
    GetReg(r);
    Emit("mov", {R(r), "#0"});
    BJump(L1);
    NewLabel(x.adr, "AND failed");
    Emit("mov", {R(r), "#1"});
    NewLabel(L1, " AND done");
    LastOp = RUKS::eql;
  } else {
    RUKS::Mark("operator?");
    return;
  }
  x.reg = r;
  RetReg(x);
}

// Both operands constant: the result is computed here, in 32 bits.
void Fold(int16_t op, G_Item& x, const G_Item& y) {
  int64_t a = x.adr;
  int64_t b = y.adr;
  int64_t v;
  switch (op) {
    case RUKS::plus:
      v = static_cast<int32_t>(a + b);
      if (v > 0xFFFF) RUKS::Warn("overflow");
      break;
    case RUKS::minus:
      v = static_cast<int32_t>(a - b);
      if (v < 0) RUKS::Warn("underflow");
      break;
    case RUKS::times:
      v = static_cast<int32_t>(a * b);
      if (v > 0xFFFF) RUKS::Warn("overflow");
      break;
    case RUKS::div_:
      // Division by zero gives what the run-time code gives: 0FFFFh.
      v = b == 0 ? 0xFFFF : static_cast<int32_t>(a / b);
      break;
    case RUKS::mod:
      v = b == 0 ? 0xFFFF : static_cast<int32_t>(a % b);
      break;
    default:
      RUKS::Mark("bad type!");
      return;
  }
  x.adr = static_cast<int32_t>(v);
}

}  // namespace

// x := x op y (folded when both are constants); y's register is given back.
void Op2(int16_t op, G_Item& x, G_Item& y) {
  if (x.mode == CondJump) {
    ShortCircuit(op, x, y);
    return;
  }
  Deref(x);
  Deref(y);
  SfrValue(x);
  SfrValue(y);
  const int16_t fx = OperandForm(x);
  const int16_t fy = OperandForm(y);
  if (fx == IntForm && fy == IntForm) {
    int32_t n;
    if (x.mode == Const && y.mode == Const) {
      Fold(op, x, y);
      return;
    }
    if (y.mode == Const && IsPot(n, y.adr) &&
        (op == RUKS::times || op == RUKS::div_ || op == RUKS::mod)) {
      Own(x);
      const std::string rx = R(x.reg);
      if (op == RUKS::times) {
        Emit(y.adr == 0 ? "mov" : "shl", {rx, y.adr == 0 ? "#0" : Imm(n)});
      } else if (y.adr == 0) {
        Emit("mov", {rx, "#$FFFF"});
      } else if (op == RUKS::div_) {
        Emit("shr", {rx, Imm(n)});
      } else {
        Emit("and", {rx, Imm(SProcs::HexWord(y.adr - 1))});
      }
      Overwritten(x.reg);
      return;
    }
    Own(x);
    if (!(y.mode == Const && op != RUKS::times)) Load(y);
    const std::string rx = R(x.reg);
    switch (op) {
      case RUKS::plus: Emit("add", {rx, Operand(y)}); break;
      case RUKS::minus: Emit("sub", {rx, Operand(y)}); break;
      case RUKS::andb: Emit("and", {rx, Operand(y)}); break;
      case RUKS::orb: Emit("or", {rx, Operand(y)}); break;
      case RUKS::xorb: Emit("xor", {rx, Operand(y)}); break;
      case RUKS::times:
        Emit("mulu", {rx, Operand(y)});
        Extp();
        Emit("mov", {rx, "MDL"});
        break;
      case RUKS::div_:
      case RUKS::mod: {
        // A constant divisor is no 0 here: 0 counts as a power of two (above).
        const bool constant = y.mode == Const;
        if (!InRegister(y)) Load(y);
        if (RunChecks && !constant) CheckDivisor(y.reg);
        Extp();
        Emit("mov", {"MDL", rx});
        Emit("divu", {R(y.reg)});
        Extp();
        Emit("mov", {rx, op == RUKS::div_ ? "MDL" : "MDH"});
        break;
      }
      default:
        RUKS::Mark("bad type!");
        break;
    }
    Overwritten(x.reg);
    if (y.mode != Const) RetReg(y);
    return;
  }
  if (fx == CharForm || fy == CharForm) {
    RUKS::Mark("bad type!");  // -lx1: a CHAR takes no arithmetic
    Release(x);
    Release(y);
    return;
  }
  if (fx == SetForm || fy == SetForm) {
    if (fx == SetForm && fy == SetForm) SetOp(op, x, y);
    else RUKS::Mark("bad type!");
    return;
  }
  if (fx == BoolForm && fy == BoolForm) {
    Load(x);
    if (y.mode != Const) Load(y);
    RUKS::Mark("operator?");
    Line(Operand(y));
  }
}

}  // namespace RUKG
