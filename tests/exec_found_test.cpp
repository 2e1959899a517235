// Execution tests of faults that random modules brought to light, each as
// small as the fault allows. Each program is compiled at -op0 to -op3
// (and the RAM map its case names), run in c167sim, and must send
// exactly the bytes worked out by hand from what the source means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"

namespace {

using support::ExpectAll;
using support::Program;

const std::vector<std::string> kMapped40000{"-rs$40000", "-re$4FFFE"};
const std::vector<std::string> kMapped10000{"-rs$10000", "-re$1FFFE"};

// One program under the default RAM and both mapped RAM ranges.
void ExpectUnderEveryRamMap(const std::string& source, const std::string& expected) {
  ExpectAll({{"default RAM", source, expected},
             {"RAM at 40000h", source, expected, {}, "", kMapped40000},
             {"RAM at 10000h", source, expected, {}, "", kMapped10000}});
}

// The serial routines use the write bank's registers: a value cached in
// one of them before a Write item is gone after it.
TEST(ExecFound, WriteItemsDoNotReuseRegistersTheSerialRoutinesChanged) {
  ExpectAll({
      {"after writehex",
       R"(MODULE M; CONST K2 = 6; VAR g1, g2: INTEGER; a1: ARRAY 2 OF INTEGER;
PROCEDURE P(p4: INTEGER); BEGIN WriteLn(1, (K2 - p4):h, a1[(p4 - g2) MOD 2 + 1]) END P;
BEGIN g1 := 65535; FOR g2 := 1 TO 2 DO a1[g2] := g2 * 9 END; P(g1) END M.
)",
       // a1 = 9, 18; g2 = 3 after the loop; 6 - 65535 = 7; (65535 - 3) MOD 2 = 0.
       "1" "0007" "9\r\n"},
      {"after writeval",
       R"(MODULE M;
PROCEDURE S(p3, g2: INTEGER); BEGIN WriteLn(12 DIV (g2 ORB 1) - p3, 7:h, " ", p3 ANDB 18443 + p3) END S;
BEGIN S(0, 295) END M.
)",
       // 12 DIV 295 - 0 = 0; (0 ANDB 18443) + 0 = 0.
       "0" "0007" " " "0\r\n"},
      {"frame variable after writeval",
       R"(MODULE M; VAR g3: INTEGER; a1: ARRAY 8 OF INTEGER;
PROCEDURE P; VAR l3: INTEGER;
BEGIN l3 := $FFFF; Write(a1[6] ORB l3, g3 + 33733 - (l3 ORB 1000)) END P;
BEGIN g3 := 0; a1[6] := 9; P END M.
)",
       // 9 ORB 65535 = 65535; 33733 - 65535 = 33734 (mod 65536).
       "65535" "33734"},
  });
}

// A small procedure's register variable passed to a VAR formal: with the
// RAM mapped over DPP3 no 16-bit address reaches the register bank, so the
// variable travels through a copy; the callee's writes must arrive, also
// when the same variable is given to two VAR formals.
TEST(ExecFound, RegisterVariableToVarFormalUnderEveryRamMap) {
  const std::string source = R"(MODULE M;
PROCEDURE Set(VAR x: INTEGER; v: INTEGER); BEGIN x := v END Set;
PROCEDURE* SetS(VAR x: INTEGER; v: INTEGER); BEGIN x := x + v END SetS;
PROCEDURE Two(VAR x, y: INTEGER); BEGIN x := 7; y := x + 1; x := x * y END Two;
PROCEDURE* P; VAR a, b: INTEGER;
BEGIN a := 1; b := 2; Set(a, 5); SetS(b, a); WriteLn("a = ", a, " b = ", b);
  Two(a, a); Write(a, " "); Two(b, a); WriteLn(a, " ", b)
END P;
BEGIN P END M.
)";
  // Set: a = 5; SetS: b = 2 + 5 = 7. Two(a, a): x and y both a: a = 7,
  // a = 8, a = 8 * 8 = 64. Two(b, a): b = 7, a = 8, b = 7 * 8 = 56.
  const std::string expected = "a = 5 b = 7\r\n64 8 56\r\n";
  ExpectUnderEveryRamMap(source, expected);
}

// An SFR takes the value of an element and gives its value to one; a small
// procedure's VAR parameter is stored into module memory and fields.
TEST(ExecFound, SfrsAndElementsAndVarParametersOfSmallProcedures) {
  const std::string body =
      "i := 2; j := 3; ga[i] := 41; T3 := ga[i]; ga[j] := T3 + 1; WriteLn(T3, \" \", ga[j])";
  const std::string head =
      "MODULE M; SFR T3; VAR ga: ARRAY 4 OF INTEGER; g, h, i, j: INTEGER;\n"
      "PROCEDURE F(VAR v: INTEGER); BEGIN v := T3 END F;\n"
      "PROCEDURE* S(VAR v: INTEGER); BEGIN v := T3 END S;\n";
  // The SFR's value lands in elements and in VAR parameters of both kinds
  // of procedure, also while DPP3 maps a RAM page.
  const std::string tail = "T3 := 5; F(g); T3 := 6; S(h); WriteLn(g, \" \", h)";
  const std::string expected = "41 42\r\n5 6\r\n";
  for (const auto& ram : {std::vector<std::string>{}, kMapped40000, kMapped10000}) {
    ExpectAll({{"SFR and elements in the main body",
                head + "BEGIN " + body + "; " + tail + " END M.\n", expected,
                {}, "", ram},
               {"SFR and elements in a frame procedure",
                head + "PROCEDURE P; VAR i, j: INTEGER; BEGIN " + body + " END P;\nBEGIN P; " +
                    tail + " END M.\n",
                expected, {}, "", ram},
               {"SFR and elements in a small procedure",
                head + "PROCEDURE* P; VAR i, j: INTEGER; BEGIN " + body + " END P;\nBEGIN P; " +
                    tail + " END M.\n",
                expected, {}, "", ram}});
  }
  ExpectAll({{"small VAR parameter into memory",
              R"(MODULE M; VAR g, i: INTEGER; a: ARRAY 3 OF INTEGER; r: RECORD f, h: INTEGER END;
PROCEDURE* P(VAR x: INTEGER); VAR l: INTEGER;
BEGIN i := 2; a[i] := x; a[1] := x; r.h := x; l := 9;
  IF l = x THEN Write("=") END; IF x > l THEN Write(">") END; g := x + 1
END P;
BEGIN g := 9; P(g); WriteLn(a[1], " ", a[2], " ", r.h, " ", g) END M.
)",
              // l = x = 9: "=" only.
              "=9 9 9 10\r\n"}});
}

// An index scaled by a multiplication reads MDL, an SFR, through DPP3: with
// the RAM mapped there it needs the page override like every SFR read.
TEST(ExecFound, IndexScaledByMultiplicationUnderMappedRam) {
  const std::string source = R"(MODULE M;
TYPE Rec = RECORD a, b: INTEGER; f: BOOLEAN; v: ARRAY 3 OF INTEGER END;
VAR g6: Rec; g7: ARRAY 2 OF Rec; i: INTEGER;
BEGIN
  g6.b := 2; g7[1].f := TRUE; g7[2].f := FALSE; g7[2].v[3] := 77; i := 3;
  WriteLn(g7[g6.b].f, " ", g7[g6.b].v[i])
END M.
)";
  // Records of 12 bytes: the element address is base + index * 12.
  const std::string expected = "0 77\r\n";
  ExpectUnderEveryRamMap(source, expected);
}

// A store of a VAR parameter's value into a procedure variable: the register
// that held the variable's old value (cached at -op2) no longer does.
TEST(ExecFound, StoreFromVarParameterForgetsTheTargetsOldRegister) {
  ExpectAll({{"frame variable and element",
              R"(MODULE M; VAR g: INTEGER;
PROCEDURE P(VAR v: INTEGER);
  VAR x, y: INTEGER; l: ARRAY 1 OF ARRAY 2 OF INTEGER;
BEGIN
  y := 2; x := y + 1; x := v; y := x; Write(y, " ");
  l[1][2] := 0; l[1][2] := v; g := l[1][2] + 1; Write(g)
END P;
BEGIN g := 9; P(g) END M.
)",
              // y := v = 9; l[1][2] := 9; g := 10.
              "9 10"}});
}

// Minimised modules of the random tester's first campaigns (before the
// mends above), kept as they failed.
TEST(ExecFound, ModulesOfTheFirstRandomCampaigns) {
  // Elements of 10-byte records: the scaled index read MDL from RAM.
  ExpectUnderEveryRamMap(R"(MODULE M;
TYPE Rec = RECORD a, b: INTEGER; f: BOOLEAN; v: ARRAY 2 OF INTEGER END;
VAR g7: INTEGER; g9: Rec; g11: ARRAY 1 OF Rec;
PROCEDURE Proc21(n22: INTEGER; p23: BOOLEAN);
BEGIN WriteLn(g11[1].v[1]) END Proc21;
PROCEDURE Proc43(n44: INTEGER; VAR p45: BOOLEAN; p46: BOOLEAN);
BEGIN Proc21(0, g11[1].f) END Proc43;
BEGIN
  FOR g7 := 1 TO 1 DO g11[g7].a := 0 g11[g7].b := 0 g11[g7].f := FALSE g11[g7].v[1] := 1 g11[g7].v[2] := 0 END
  Proc43(0, g9.f, g11[1].f)
END M.
)",
                         "1\r\n");
  // An index read from a record field inside a WHILE loop. Pass 1:
  // (1 - 0) ANDB 1 = 1, then g11.b := g5[1][g4[(43 ANDB 3) + 1].v[2]] = 1;
  // pass 2: (1 - 1) ANDB 1 = 0.
  ExpectUnderEveryRamMap(R"(MODULE M;
TYPE Row = ARRAY 4 OF INTEGER; Rec = RECORD a, b: INTEGER; v: ARRAY 3 OF INTEGER END;
VAR g4: ARRAY 4 OF Rec; g5: ARRAY 1 OF Row; g7: ARRAY 5 OF INTEGER; g8, g10: INTEGER; g11: Rec;
BEGIN
  g4[2].a := 1 g4[4].v[2] := 1
  FOR g10 := 1 TO 1 DO g5[g10][1] := 1 g5[g10][1] := 0 g5[g10][1] := 1 g5[g10][4] := 0 END
  g7[2] := 43 g11.b := 0
  WHILE g10 < 4 DO
    g11.v[1] := g5[1][1]
    WriteLn((g5[1][(g11.v[1])]) - g11.b ANDB (g4[2].a))
    g8 := 1
    g11.b := g5[1][(g4[(g7[g8 + 1] ANDB 3) + 1].v[2])]
    g10 := g10 + 1
  END
END M.
)",
                         "1\r\n0\r\n");
  // A frame variable and a field cached in the write bank at -op1 and -op2.
  ExpectUnderEveryRamMap(R"(MODULE M;
TYPE Row = ARRAY 1 OF INTEGER; Rec = RECORD b: INTEGER; v: ARRAY 1 OF INTEGER END;
VAR g4: ARRAY 1 OF INTEGER; g5: ARRAY 1 OF Row; g6: Rec; g9: INTEGER;
PROCEDURE Proc12(p13: INTEGER);
  VAR l14: Rec; l15: INTEGER;
BEGIN
  l14.b := 0 l15 := 0
  WriteLn(l15 XORB l14.b, (g4[1] - l14.b) ORB (g5[1][1]))
END Proc12;
BEGIN
  FOR g9 := 1 TO 1 DO g5[g9][1] := 0 g5[g9][1] := 0 END
  g6.v[1] := 0 g4[1] := (g5[1][1] ANDB (g6.v[1]))
  Proc12(g6.v[1])
END M.
)",
                         "00\r\n");
}

// Read gives a variable a new value: a register that held its old value
// (cached at -op2) no longer holds it, also when the character goes to an
// element through its address or to a VAR parameter.
TEST(ExecFound, ReadForgetsTheOldValueOfItsVariable) {
  ExpectAll({{"frame variable, VAR parameter and element",
              R"(MODULE M; VAR g: INTEGER;
PROCEDURE P(VAR v: INTEGER);
  VAR l, i, x: INTEGER; a: ARRAY 3 OF INTEGER;
BEGIN
  l := 1; Read(l); x := l; Write(x, " ");
  v := 2; Read(v); x := v; Write(x, " ");
  a[2] := 5; x := a[2]; i := 2; Read(a[i]); x := a[2]; Write(x)
END P;
BEGIN P(g) END M.
)",
              "65 66 67", {}, "ABC"}});
}

}  // namespace
