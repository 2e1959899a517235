// Execution tests of arrays and records: module-level and frame arrays and
// records, read and written with constant and computed indexes, records
// nested in records, arrays inside records, arrays of records, 2-D arrays,
// whole-record assignment, elements inside expressions, and copies between
// variables of every kind (module, frame, small procedure, interrupt
// procedure). Each program is compiled at -op0 to -op3, run in
// c167sim, and must send exactly the bytes worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::Program;
using support::ExpectAll;

const char* kTypes =
    "TYPE Pt = RECORD x, y: INTEGER END;\n"
    "  Box = RECORD lo, hi: Pt; tag: INTEGER; v: ARRAY 3 OF INTEGER END;\n";

// Plain stores and loads of elements and fields: element := variable or
// constant, variable := element, element := element, whole records copied
// from and to elements and nested fields, and a 2-D array filled and summed.
const char* kStructuresVars =
    "a: ARRAY 5 OF INTEGER; ps: ARRAY 3 OF Pt; p, q: Pt; bx: Box;\n"
    "  g: ARRAY 3 OF ARRAY 4 OF INTEGER; fl: ARRAY 3 OF BOOLEAN; b: BOOLEAN;\n"
    "  i, j, s, t: INTEGER;";
const char* kStructuresBody = R"(
    FOR i := 1 TO 5 DO a[i] := i END
    a[3] := 30
    s := a[1] Write(s, " ")
    s := a[3] Write(s, " ")
    i := 5 s := a[i] Write(s, " ")
    i := 2 a[i + 2] := 44 s := a[4] Write(s, " ")
    s := a[i * 2 - 1] Write(s, " ")
    a[1] := a[5] s := a[1] Write(s, " ")
    j := 3 a[i] := a[j] s := a[2] Write(s, " ")
    FOR i := 1 TO 5 DO s := a[i] Write(s, ",") END
    WriteLn
    p.x := 3 p.y := 4 q := p s := q.x Write(s, " ") s := q.y Write(s, " ")
    i := 2 ps[2].x := 7 ps[i].y := 8 q := ps[2] s := q.x Write(s, " ") s := q.y Write(s, " ")
    ps[3] := q s := ps[3].y Write(s, " ") s := ps[3].x Write(s, " ")
    ps[1] := p i := 1 s := ps[i].x Write(s, " ")
    bx.lo.x := 11 bx.lo.y := 12 bx.hi := bx.lo bx.hi.y := 13
    s := bx.hi.x Write(s, " ") s := bx.hi.y Write(s, " ") s := bx.lo.y Write(s, " ")
    bx.tag := 99 bx.v[1] := 21 bx.v[3] := 23 i := 2 bx.v[i] := 22
    s := bx.v[1] Write(s, " ") s := bx.v[2] Write(s, " ") s := bx.v[3] Write(s, " ")
    s := bx.tag Write(s, " ") s := bx.lo.x Write(s, " ")
    WriteLn
    FOR i := 1 TO 3 DO FOR j := 1 TO 4 DO g[i][j] := i * 10 + j END END
    s := g[2][3] Write(s, " ") s := g[3][4] Write(s, " ")
    i := 1 j := 2 s := g[i][j] Write(s, " ")
    s := 0 FOR i := 1 TO 3 DO FOR j := 1 TO 4 DO t := g[i][j] s := s + t END END Write(s, " ")
    fl[1] := TRUE fl[2] := FALSE i := 3 fl[i] := TRUE
    b := fl[2] Write(b) b := fl[3] Write(b) b := fl[1] Write(b)
    WriteLn
)";
// a ends as 5, 30, 30, 44, 5; g[i][j] = 10 i + j sums to 240 + 30 = 270.
const char* kStructuresOut =
    "1 30 5 44 30 5 30 5,30,30,44,5,\r\n"
    "3 4 7 8 8 7 3 11 13 12 21 22 23 99 11 \r\n"
    "23 34 12 270 011\r\n";

TEST(ExecData, ArraysAndRecordsAtModuleAndFrameLevel) {
  ExpectAll({
      {"structures in the main body",
       std::string("MODULE M;\n") + kTypes + "VAR " + kStructuresVars + "\nBEGIN\n" +
           kStructuresBody + "\nEND M.\n",
       kStructuresOut},
      {"structures in a frame procedure",
       std::string("MODULE M;\n") + kTypes + "PROCEDURE P;\nVAR " + kStructuresVars +
           "\nBEGIN\n" + kStructuresBody + "\nEND P;\nBEGIN P\nEND M.\n",
       kStructuresOut},
  });
}

// Elements and fields as operands of arithmetic, comparisons and Write, as
// an index, and as the Boolean of a condition.
const char* kExpressionsVars =
    "a: ARRAY 5 OF INTEGER; r: ARRAY 3 OF Pt; fl: ARRAY 2 OF BOOLEAN; b: BOOLEAN;\n"
    "  i, s: INTEGER;";
const char* kExpressionsBody = R"(
    FOR i := 1 TO 5 DO a[i] := i * 10 END
    s := a[2] + a[3] Write(s, " ")
    s := a[5] - 1 Write(s, " ")
    s := a[1] * 3 Write(s, " ")
    s := a[4] DIV a[1] Write(s, " ")
    i := 2 s := a[i] + a[i + 1] Write(s, " ")
    s := a[i] * a[i] Write(s, " ")
    s := 100 - a[i] Write(s, " ")
    s := a[a[1] DIV 10] Write(s, " ")
    s := a[i] ORB 5 Write(s, " ")
    IF a[3] > a[2] THEN Write("y") ELSE Write("n") END
    IF a[i] = 20 THEN Write("y") ELSE Write("n") END
    IF 25 < a[i] THEN Write("y") ELSE Write("n") END
    Write(" ", a[4], " ", a[i], " ", a[i]:h, " ")
    a[5] := a[5] + 1 s := a[5] Write(s, " ")
    a[i] := a[i] * 2 s := a[2] Write(s, " ")
    fl[1] := TRUE fl[2] := ~fl[1] b := fl[2] Write(b)
    IF fl[1] THEN Write("t") END
    IF ~fl[2] THEN Write("u") END
    r[2].x := 5 r[2].y := r[2].x + 1 s := r[2].y Write(" ", s, " ")
    s := r[i].x + r[i].y Write(s)
    WriteLn
)";
// a = 10, 20, 30, 40, 50; 20 ORB 5 = 21.
const char* kExpressionsOut = "50 49 30 4 50 400 80 10 21 yyn 40 20 0014 51 40 0tu 6 11\r\n";

TEST(ExecData, ElementsAndFieldsInsideExpressions) {
  ExpectAll({
      {"elements in expressions in the main body",
       std::string("MODULE M;\n") + kTypes + "VAR " + kExpressionsVars + "\nBEGIN\n" +
           kExpressionsBody + "\nEND M.\n",
       kExpressionsOut},
      {"elements in expressions in a frame procedure",
       std::string("MODULE M;\n") + kTypes + "PROCEDURE P;\nVAR " + kExpressionsVars +
           "\nBEGIN\n" + kExpressionsBody + "\nEND P;\nBEGIN P\nEND M.\n",
       kExpressionsOut},
  });
}

// Values travel between module arrays and records, the registers of a small
// procedure, the frame of a frame procedure (its own array and record) and
// the registers of an interrupt procedure.
TEST(ExecData, CopiesBetweenVariablesOfEveryKind) {
  Program p{"copies between kinds",
            std::string("MODULE M;\nSFR T0IC; PSW;\n") + kTypes + R"(VAR a: ARRAY 4 OF INTEGER; p: Pt; i, s, done, psw: INTEGER;
PROCEDURE* Sm(k: INTEGER);
VAR u, w: INTEGER;
BEGIN
  u := a[k] w := a[2] a[k + 1] := u + w a[1] := w p.y := u u := p.x Write(u, " ")
END Sm;
PROCEDURE Fr(k: INTEGER);
VAR la: ARRAY 3 OF INTEGER; lp: Pt; v: INTEGER;
BEGIN
  v := a[k] la[1] := v la[2] := a[4] la[k + 1] := a[k + 1]
  lp := p v := la[2] lp.x := lp.x + v p := lp
  a[1] := la[3] i := 2 a[i] := la[k + 1]
  v := lp.y Write(v, " ")
  FOR v := 1 TO 3 DO s := la[v] Write(s, ",") END
END Fr;
PROCEDURE ISR [32];
VAR u, w: INTEGER;
BEGIN
  IF done = 0 THEN u := a[4] w := p.y a[4] := u + w p.y := u done := 1 END
END ISR;
BEGIN
  FOR i := 1 TO 4 DO a[i] := i END p.x := 50 p.y := 60
  Sm(3)
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.y Write(s) WriteLn
  Fr(2)
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.x Write(s, " ") s := p.y Write(s) WriteLn
  done := 0 T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw
  WHILE done = 0 DO END
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.x Write(s, " ") s := p.y Write(s) WriteLn
END M.
)",
            // Sm(3): u = 3, w = 2, a[4] := 5, a[1] := 2, p.y := 3, prints p.x.
            // Fr(2): la = 2, 5, 3; lp = (55, 3) copied back to p; a[1], a[2] := 3.
            // ISR: a[4] := 5 + 3, p.y := 5.
            "50 2,2,3,5,3\r\n3 2,5,3,3,3,3,5,55 3\r\n3,3,3,8,55 5\r\n",
            // Requests come every 300 instructions; those before T0IE is set
            // are dropped when T0IC is written, the first one after it runs
            // the copy, the rest find done = 1.
            {"--irq", "32:300:2000"}};
  ExpectAll({p});
}

// An element or a field passed for a VAR parameter: the callee writes the
// element itself.
TEST(ExecData, ElementsAndFieldsAsVarParameters) {
  Program p{"elements as VAR parameters",
            std::string("MODULE M;\n") + kTypes + R"(VAR a: ARRAY 4 OF INTEGER; p: Pt; i, s: INTEGER;
PROCEDURE Put(VAR d: INTEGER; v: INTEGER);
BEGIN d := v
END Put;
PROCEDURE* PutS(VAR d: INTEGER; v: INTEGER);
BEGIN d := v
END PutS;
PROCEDURE Fr;
VAR la: ARRAY 3 OF INTEGER; lp: Pt; k: INTEGER;
BEGIN
  la[1] := 0 la[2] := 0 la[3] := 0 lp.x := 0 lp.y := 0
  Put(la[2], 7) k := 3 PutS(la[k], 8) Put(lp.y, 9)
  FOR k := 1 TO 3 DO s := la[k] Write(s, ",") END s := lp.x Write(s, ",") s := lp.y Write(s)
  WriteLn
END Fr;
BEGIN
  FOR i := 1 TO 4 DO a[i] := 0 END p.x := 0 p.y := 0
  Put(a[2], 5) i := 3 PutS(a[i], 6) Put(p.y, 4) PutS(p.x, 3)
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.x Write(s, ",") s := p.y Write(s)
  WriteLn
  Fr
END M.
)",
            "0,5,6,0,3,4\r\n0,7,8,0,9\r\n"};
  ExpectAll({p});
}

}  // namespace
