// Execution tests of arithmetic, relations and Boolean logic: each program
// is compiled at -op0 to -op3, run in c167sim, and must send exactly
// the bytes worked out by hand from what the source means. The same
// statements run in the main body (module variables), in a frame procedure
// (frame variables), in a small procedure (register variables) and in an
// interrupt procedure, because each kind addresses its operands differently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::Program;
using support::ExpectAll;
using support::InMainFrameAndSmall;

// An interrupt procedure for T0INT (vector 32) with `vars` as its locals runs
// `body` once; the main body enables the interrupt (T0IE and level 1 in
// T0IC, IEN in PSW) and waits until it has run.
Program InInterrupt(const std::string& name, const std::string& decls, const std::string& vars,
                    const std::string& body, const std::string& expected) {
  return {name + " in an interrupt procedure",
          "MODULE M;\nSFR T0IC; PSW;\n" + decls + "VAR done, psw: INTEGER;\n" +
              "PROCEDURE ISR [32];\nVAR " + vars + "\nBEGIN\n" + body +
              "\ndone := 1\nEND ISR;\n"
              "BEGIN done := 0 T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw\n"
              "WHILE done = 0 DO END\nEND M.\n",
          expected,
          {"--irq", "32:300:1"}};
}

// ---------------------------------------------------------------- arithmetic

// Every operator with variable and constant operands, powers of two (shifts
// and masks), precedence, and a final look at the operands themselves: an
// operator must never change the variable it reads.
const char* kArithmeticBody = R"(
    a := 7 b := 3 c := 300
    r := a + b  Write(r, " ")
    r := a - b  Write(r, " ")
    r := a * b  Write(r, " ")
    r := a DIV b  Write(r, " ")
    r := a MOD b  Write(r, " ")
    r := a * 8  Write(r, " ")
    r := a DIV 2  Write(r, " ")
    r := a MOD 4  Write(r, " ")
    r := a * 3  Write(r, " ")
    r := a * 0  Write(r, " ")
    r := a + 0  Write(r, " ")
    r := b - a  Write(r, " ")
    r := c * c  Write(r, " ")
    r := c * c DIV c  Write(r, " ")
    r := a ANDB 6  Write(r, " ")
    r := a ORB 8  Write(r, " ")
    r := a XORB 5  Write(r, " ")
    r := a + b * 2  Write(r, " ")
    r := (a + b) * 2  Write(r, " ")
    r := a - b - 1  Write(r, " ")
    r := a DIV b * b  Write(r, " ")
    r := 65535 - a  Write(r, " ")
    r := r + a + b  Write(r, " ")
    WriteLn(a, " ", b, " ", c)
)";
// 300 * 300 = 90000 = 65536 + 24464; 24464 DIV 300 = 81; 3 - 7 wraps to
// 65532; 65528 + 7 + 3 = 65538 wraps to 2.
const char* kArithmeticOut =
    "10 4 21 2 1 56 3 3 21 0 7 65532 24464 81 6 15 2 13 20 3 6 65528 2 7 3 300\r\n";

TEST(ExecArithmetic, OperatorsInEveryKindOfProcedure) {
  std::vector<Program> ps =
      InMainFrameAndSmall("arithmetic", "", "a, b, c, r: INTEGER;", "", kArithmeticBody,
                          kArithmeticOut);
  ps.push_back(InInterrupt("arithmetic", "", "a, b, c, r: INTEGER;", kArithmeticBody,
                           kArithmeticOut));
  ExpectAll(ps);
}

// INTEGER is an unsigned 16-bit word: sums, differences and products wrap
// modulo 65536, and DIV and MOD treat values of 32768 and above as large
// positive numbers.
const char* kWrapBody = R"(
    x := 65535  x := x + 1  Write(x, " ")
    x := x - 1  Write(x, " ")
    x := x + x  Write(x, " ")
    y := 256  x := y * y  Write(x, " ")
    x := 255  x := x * 257  Write(x, " ")
    x := x DIV 65535  Write(x, " ")
    x := 40000  y := 30000  x := x + y  Write(x, " ")
    x := 65535  x := x * x  Write(x, " ")
    x := 65535  y := 7  x := x MOD y  Write(x, " ")
    x := 65535  x := x DIV 3  Write(x, " ")
    x := 50000  x := x DIV y  Write(x, " ")
    x := 50000  x := x MOD y  Write(x, " ")
    x := 50000  x := x DIV 256  Write(x, " ")
    x := 50000  x := x MOD 256  Write(x, " ")
    x := 0  x := x - 65535  Write(x, " ")
    x := 32768  x := x + 32768  Write(x)
    WriteLn
)";
const char* kWrapOut = "0 65535 65534 0 65535 1 4464 1 1 21845 7142 6 195 80 1 0\r\n";

TEST(ExecArithmetic, SixteenBitWrapAroundAndUnsignedDivision) {
  ExpectAll(InMainFrameAndSmall("wrap-around", "", "x, y: INTEGER;", "", kWrapBody, kWrapOut));
}

// ---------------------------------------------------------------- relations

// Rel prints one digit per relation = # < <= > >= (1 when it holds). The
// pairs 1/65535 and 40000/100 tell unsigned from signed comparison.
std::string RelationProcedure(const std::string& keyword, const std::string& name) {
  return keyword + " " + name + R"((x, y: INTEGER);
BEGIN
  IF x = y THEN Write("1") ELSE Write("0") END
  IF x # y THEN Write("1") ELSE Write("0") END
  IF x < y THEN Write("1") ELSE Write("0") END
  IF x <= y THEN Write("1") ELSE Write("0") END
  IF x > y THEN Write("1") ELSE Write("0") END
  IF x >= y THEN Write("1") ELSE Write("0") END
  Write(" ")
END )" + name + ";\n";
}

TEST(ExecArithmetic, AllRelationsAreUnsigned) {
  const std::string calls = "(3, 5) # (5, 5) # (5, 3) # (1, 65535) # (40000, 100) # (0, 65535) "
                            "# (65535, 65535)";
  auto callsOf = [&](const std::string& name) {
    std::string out = name;
    for (char c : calls) {
      if (c == '#') out += " " + name;
      else out += c;
    }
    return out + " WriteLn\n";
  };
  const std::string row = "011100 100101 010011 011100 010011 011100 100101 \r\n";
  Program p{"relations",
            "MODULE M;\nVAR gx, gy: INTEGER;\n" + RelationProcedure("PROCEDURE", "Rel") +
                RelationProcedure("PROCEDURE*", "RelS") + "BEGIN\n" + callsOf("Rel") +
                callsOf("RelS") + R"(
  gx := 40000 gy := 100
  IF gx = gy THEN Write("1") ELSE Write("0") END
  IF gx # gy THEN Write("1") ELSE Write("0") END
  IF gx < gy THEN Write("1") ELSE Write("0") END
  IF gx <= gy THEN Write("1") ELSE Write("0") END
  IF gx > gy THEN Write("1") ELSE Write("0") END
  IF gx >= gy THEN Write("1") ELSE Write("0") END
  Write(" ")
  IF gx < 100 THEN Write("1") ELSE Write("0") END
  IF gx > 100 THEN Write("1") ELSE Write("0") END
  IF gx >= 40000 THEN Write("1") ELSE Write("0") END
  IF gx <= 39999 THEN Write("1") ELSE Write("0") END
  IF gx = 40000 THEN Write("1") ELSE Write("0") END
  IF gx # 40000 THEN Write("1") ELSE Write("0") END
  IF 100 < gx THEN Write("1") ELSE Write("0") END
  IF 65535 > gx THEN Write("1") ELSE Write("0") END
  IF gy + gy < gx THEN Write("1") ELSE Write("0") END
  IF gx - gy > gx THEN Write("1") ELSE Write("0") END
  WriteLn
END M.
)",
            row + row + "010011 0110101110\r\n"};
  ExpectAll({p});
}

// ---------------------------------------------------------------- Booleans

// BOOLEAN variables and constants as values (assigned, negated, written as
// 1 and 0) and as conditions of IF, WHILE and REPEAT, alone and as operands
// of & and OR.
const char* kBooleanBody = R"(
    t := TRUE f := FALSE
    Write(t, f, " ")
    b := t c := ~b Write(b, c, " ")
    c := ~f b := ~c Write(b, c, " ")
    b := ~~t Write(b, " ")
    b := yes Write(b, no, " ")
    IF t THEN Write("a") END
    IF f THEN Write("X") ELSE Write("b") END
    IF ~f THEN Write("c") END
    IF ~t THEN Write("X") END
    IF yes THEN Write("d") END
    IF no THEN Write("X") END
    b := TRUE x := 0 WHILE b DO x := x + 1 IF x = 3 THEN b := FALSE END END Write(x)
    x := 0 b := FALSE REPEAT x := x + 2 IF x > 7 THEN b := TRUE END UNTIL b; Write(x)
    IF (x = 8) & (t) THEN Write("e") END
    IF (x = 8) & (f) THEN Write("X") ELSE Write("f") END
    IF (x = 9) OR (t) THEN Write("g") END
    IF (x = 9) OR (f) THEN Write("X") ELSE Write("h") END
    IF (t) & (x = 8) THEN Write("i") END
    IF (f) OR (~t) THEN Write("X") ELSE Write("j") END
    WriteLn
)";
const char* kBooleanOut = "10 10 01 1 10 abcd38efghij\r\n";

TEST(ExecArithmetic, BooleanVariablesAndConstants) {
  std::vector<Program> ps = InMainFrameAndSmall("Booleans", "CONST yes = TRUE; no = FALSE;\n",
                                                "t, f, b, c: BOOLEAN; x: INTEGER;", "",
                                                kBooleanBody, kBooleanOut);
  ps.push_back(InInterrupt("Booleans", "CONST yes = TRUE; no = FALSE;\n",
                           "t, f, b, c: BOOLEAN; x: INTEGER;", kBooleanBody, kBooleanOut));
  ExpectAll(ps);
}

// The short-circuit operators over all eight combinations of three
// conditions, chained and nested: six digits per call.
std::string LogicProcedure(const std::string& keyword, const std::string& name) {
  return keyword + " " + name + R"((x, y, z: INTEGER);
BEGIN
  IF (x = 1) & (y = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR (y = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) & (y = 1) & (z = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR (y = 1) OR (z = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR ((y = 1) & (z = 1)) THEN Write("1") ELSE Write("0") END
  IF ((x = 1) OR (y = 1)) & (z = 1) THEN Write("1") ELSE Write("0") END
  Write(" ")
END )" + name + ";\n";
}

TEST(ExecArithmetic, AndOrTruthTables) {
  auto calls = [](const std::string& name) {
    std::string out;
    for (int v = 0; v < 8; ++v)
      out += name + "(" + std::to_string(v >> 2) + ", " + std::to_string((v >> 1) & 1) + ", " +
             std::to_string(v & 1) + ") ";
    return out + "WriteLn\n";
  };
  const std::string row = "000000 000100 010100 010111 010110 010111 110110 111111 \r\n";
  Program p{"& and OR",
            "MODULE M;\n" + LogicProcedure("PROCEDURE", "Logic") +
                LogicProcedure("PROCEDURE*", "LogicS") + "BEGIN\n" + calls("Logic") +
                calls("LogicS") + "END M.\n",
            row + row};
  ExpectAll({p});
}

}  // namespace
