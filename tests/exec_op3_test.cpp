// The rewrites of -op3, each with programs that would go wrong if the
// rewrite were unsound: output statements that share one bank switch,
// register contents followed across labels and stores, VAR parameters that
// alias the words a register seems to hold, elements reached through a
// displacement, compares with 0 that the flags of the computation make
// unnecessary (and those they do not), jump chains, module variables that
// an interrupt procedure changes, and the parts of the program -op3 leaves
// out. Each program is compiled at -op0 to -op3 (some also with mapped
// RAM), run in c167sim, and must send exactly the bytes worked out by
// hand from what the source means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::ExpectAll;
using support::InMainFrameAndSmall;
using support::Program;

// The same program with mapped RAM: in page 4, and in page 3 (DPP3 then
// points elsewhere and every SFR access comes with a page override), with
// the register banks moved.
std::vector<Program> WithLayouts(const Program& p) {
  std::vector<Program> all = {p};
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"-rs$40000", "-re$4FFFE"},
        std::vector<std::string>{"-rs$C000", "-re$C7FE", "-cp$FA00", "-ss512"}}) {
    Program q = p;
    q.name += " " + opts[0];
    q.compileOptions = opts;
    all.push_back(q);
  }
  return all;
}

// The statements in the main body and in a frame procedure only: a
// register procedure holds no arrays.
std::vector<Program> InMainAndFrame(const std::string& name, const std::string& vars, const std::string& body,
                                    const std::string& expected) {
  std::vector<Program> all = InMainFrameAndSmall(name, "", vars, "", body, expected);
  all.pop_back();
  return all;
}

// Write, WriteLn and WriteLn alone one after the other: a frame procedure's
// parameters and locals, a register procedure's registers and the module
// variables are read from the write bank. F(10): a = 10, b = 11, then 12;
// S(7): y = 14, y + 1 = 15. Then the numbers with one and five digits and
// a digit 0 in the middle, and an empty string.
TEST(ExecOp3, ConsecutiveOutputStatements) {
  const std::string src = R"(MODULE M;
VAR g: INTEGER;
PROCEDURE F(a: INTEGER);
  VAR b: INTEGER;
BEGIN
  b := a + 1;
  Write(a, " ");
  Write(b);
  WriteLn;
  WriteLn(a, "-", b:h);
  b := b + 1;
  Write(b)
END F;
PROCEDURE* S(x: INTEGER);
  VAR y: INTEGER;
BEGIN
  y := x * 2;
  Write(x, ":");
  WriteLn(y);
  Write(y + 1)
END S;
BEGIN
  g := 10;
  F(g);
  WriteLn;
  S(7);
  WriteLn;
  Write(g);
  WriteLn;
  Write(0, " ", 65535, " ", 100, "", "x")
END M.
)";
  ExpectAll(WithLayouts(
      {"writes", src, "10 11\r\n10-000B\r\n12\r\n7:14\r\n15\r\n10\r\n0 65535 100x"}));
}

// A value changed on one path only: after the IF both paths meet, and x
// must be read again (5 5 15 15); i counts to 4.
TEST(ExecOp3, RegisterContentsWhereTwoPathsMeet) {
  ExpectAll(InMainFrameAndSmall("meet", "", "x, i: INTEGER;", "", R"(
    x := 5; i := 0;
    WHILE i < 4 DO
      IF i = 2 THEN x := x + 10 END;
      Write(x, " ");
      i := i + 1
    END;
    WriteLn(x, " ", i)
)",
                                "5 5 15 15 15 4\r\n"));
}

// A VAR parameter names the module variable that the procedure also
// writes by name, and a local passed as VAR parameter changes in the
// callee. P(g, 3): g = 3, then g = 4 (a is g: 4), h = 4, g = 9.
// P(h, 1): h = 1, g = 2 (a is h: 1), h = 1, h = 6. The register procedure
// P2(g, 3) keeps a's address in its register: g = 3, g = 4, h = a = 4.
// Q: t = 1 + 1 + 1.
TEST(ExecOp3, StoresThroughAliases) {
  const std::string src = R"(MODULE M;
VAR g, h: INTEGER;
PROCEDURE P(VAR a: INTEGER; b: INTEGER);
BEGIN
  a := b; g := b + 1; Write(a, " ");
  h := a; a := h + 5; Write(g, " ", h)
END P;
PROCEDURE* P2(VAR a: INTEGER; b: INTEGER);
BEGIN a := b; g := b + 1; h := a END P2;
PROCEDURE Inc(VAR v: INTEGER);
BEGIN v := v + 1 END Inc;
PROCEDURE Q;
  VAR t: INTEGER;
BEGIN t := 1; Inc(t); Inc(t); Write(t) END Q;
BEGIN
  g := 0; h := 0;
  P(g, 3); WriteLn; WriteLn(g, " ", h);
  P(h, 1); WriteLn; WriteLn(g, " ", h);
  P2(g, 3); WriteLn(g, " ", h);
  Q
END M.
)";
  ExpectAll(WithLayouts({"aliases", src, "4 9 4\r\n9 4\r\n1 2 6\r\n2 6\r\n4 4\r\n3"}));
}

// Elements and fields at constant base addresses, read and written, with
// index expressions: s = sum of (3i - i + 10 - i) = 15 + 50 = 65; a[5].y =
// 15, b[1] = 9; b[2] := b[3] + b[1] = 7 + 9. The same in a frame procedure
// (its arrays lie in the frame).
TEST(ExecOp3, ElementsAtConstantBases) {
  const std::string body = R"(
  FOR i := 1 TO 5 DO a[i].x := i; a[i].y := i * 3; b[i] := 10 - i END;
  s := 0;
  FOR i := 1 TO 5 DO s := s + a[i].y - a[i].x + b[i] END;
  WriteLn(s, " ", a[5].y, " ", b[1]);
  i := 2; b[i] := b[i + 1] + b[i - 1]; WriteLn(b[2])
)";
  const std::string vars = "a: ARRAY 5 OF R; b: ARRAY 5 OF INTEGER; i, s: INTEGER;\n";
  const std::string types = "TYPE R = RECORD x, y: INTEGER END;\n";
  const std::string inMain = "MODULE M;\n" + types + "VAR " + vars + "BEGIN" + body + "END M.\n";
  const std::string inFrame = "MODULE M;\n" + types + "PROCEDURE P;\nVAR " + vars + "BEGIN" + body +
                              "END P;\nBEGIN P END M.\n";
  const std::string out = "65 15 9\r\n16\r\n";
  std::vector<Program> all = WithLayouts({"elements main", inMain, out});
  for (const Program& p : WithLayouts({"elements frame", inFrame, out})) all.push_back(p);
  ExpectAll(all);
}

// A frame procedure's loop variables and sums, stored into their slots on
// every pass: the stores no path reads go, the last one before the output
// and the loop's exit stays. P(4): a = 1, 4, 9, 16, s = 10, i = 5 after
// the FOR; the WHILE adds 30 and stops at 4. P(2): s = 3, i = 3; then 1 + 4.
TEST(ExecOp3, FrameSlotsStoredInLoops) {
  const std::string src = R"(MODULE M;
PROCEDURE P(n: INTEGER);
  VAR i, s: INTEGER; a: ARRAY 4 OF INTEGER;
BEGIN
  s := 0;
  FOR i := 1 TO n DO a[i] := i * i; s := s + i END;
  Write(i, " ", s, " ");
  i := 0;
  WHILE i < n DO i := i + 1; s := s + a[i] END;
  WriteLn(i, " ", s)
END P;
BEGIN P(4); P(2) END M.
)";
  ExpectAll(WithLayouts({"frame slots", src, "5 10 4 40\r\n3 3 2 8\r\n"}));
}

// Compares with 0 after the value was computed: ANDB, XORB and a
// difference tested for = and #, and a difference tested for > 0, which
// reads the carry of the compare, not that of the subtraction. Bit 2 of
// 0 .. 9: 4 to 7 (4); even or 3: 6 (600); x XORB 5 = 0 at 5 (1000);
// x - 5 > 0 (unsigned) for every x but 5: 9.
TEST(ExecOp3, ComparesWithZero) {
  ExpectAll(InMainFrameAndSmall("zero", "", "x, y, n, m: INTEGER;", "", R"(
    n := 0; m := 0;
    FOR x := 0 TO 9 DO
      IF x ANDB 4 # 0 THEN n := n + 1 END;
      IF (x ANDB 1 = 0) OR (x - 3 = 0) THEN n := n + 100 END;
      y := x XORB 5;
      IF y = 0 THEN n := n + 1000 END;
      IF x - 5 > 0 THEN m := m + 1 END
    END;
    WriteLn(n, " ", m)
)",
                                "1604 9\r\n"));
}

// Multiplication by constants with few 1 bits, made of shifts and adds:
// 1000 times 3, 5, 6, 7, 11, 37, 96, 100 and 255 (modulo 65536: 96000 is
// 30464, 100000 is 34464, 255000 is 58392); a product tested for 0 at
// once (x * 24576 is a multiple of 65536 for x = 0 and 8 only); products
// divided afterwards (6000 MOD 7 = 1, 6000 DIV 4 = 1500); the constant on
// the left.
TEST(ExecOp3, MultiplicationByConstants) {
  ExpectAll(InMainFrameAndSmall("mulconst", "", "x, y, n: INTEGER;", "", R"(
    y := 1000;
    WriteLn(y * 3, " ", y * 5, " ", y * 6, " ", y * 7, " ", y * 11, " ", y * 37, " ",
            y * 96, " ", y * 100, " ", y * 255);
    n := 0;
    FOR x := 0 TO 8 DO
      IF x * 24576 = 0 THEN n := n + 1 END
    END;
    WriteLn(n, " ", (y * 6) MOD 7, " ", y * 6 DIV 4, " ", 6 * y)
)",
                                "3000 5000 6000 7000 11000 37000 30464 34464 58392\r\n2 1 1500 6000\r\n"));
}

// Loop variables a loop keeps in registers: nested loops, an exit through
// & in the inner one, values read after the loops. The Collatz steps of 1
// to 10 (capped at 100): 0, 1, 7, 2, 5, 8, 16, 3, 19, 6, together 67; each
// ends at t = 1 (n = 10); after the FOR i is 11, j and t are 10's: 6 and 1.
TEST(ExecOp3, LoopVariablesInRegisters) {
  ExpectAll(InMainFrameAndSmall("loop registers", "", "i, j, t, s, n: INTEGER;", "", R"(
    s := 0; n := 0;
    FOR i := 1 TO 10 DO
      t := i;
      j := 0;
      WHILE (t > 1) & (j < 100) DO
        IF t MOD 2 = 0 THEN t := t DIV 2 ELSE t := 3 * t + 1 END;
        j := j + 1
      END;
      s := s + j;
      n := n + t
    END;
    WriteLn(s, " ", n, " ", i, " ", j, " ", t)
)",
                                "67 10 11 6 1\r\n"));
}

// An index past the array reaches the variables behind it (g, then i,
// then s): no register may hold a variable that an element access can
// reach. First loop: g = 1, a[2] := 10; g = 2, then a[3] := 20 writes g.
// Second loop, s and 1 each pass: a[1] = 2 (3), a[2] = 10 (14), a[3] = g
// = 20 (35), a[4] = i = 4 (40), a[5] = s itself = 40 (81).
TEST(ExecOp3, IndexPastTheArrayReachesTheNextVariable) {
  const std::string src = R"(MODULE M;
VAR a: ARRAY 2 OF INTEGER; g, i, s: INTEGER;
BEGIN
  a[1] := 2; a[2] := 3;
  g := 0;
  FOR i := 1 TO 2 DO g := g + 1; a[i + 1] := g * 10 END;
  s := 0;
  FOR i := 1 TO 5 DO s := s + a[i]; s := s + 1 END;
  WriteLn(g, " ", s)
END M.
)";
  ExpectAll(WithLayouts({"alias", src, "20 81\r\n"}));
}

// Variables beside an array that a loop indexes with an index its tests
// bound. First module: k runs from 0 to 3, so a[k] reaches the word before
// the array (g): k = 0: a[0] is g, g := 0, then g = 1, h = 1; k = 1: a[1]
// = 10, g = 2, h = 3; k = 2: g = 3, h = 6; k = 3: a[3] = 30, g = 4, h =
// 10. Second: k runs from 1 to 4, so a[k] reaches the word behind the
// array (g) at the last pass: g = 101, 102, 103, 104, h = 101, 203, 306,
// 410, and then a[4] := 40 leaves g = 40.
TEST(ExecOp3, IndexRangeOfALoop) {
  const std::string before = R"(MODULE M;
VAR g: INTEGER; a: ARRAY 3 OF INTEGER; h, k: INTEGER;
BEGIN
  g := 100; h := 0; k := 0;
  WHILE k <= 3 DO a[k] := k * 10; g := g + 1; h := h + g; k := k + 1 END;
  WriteLn(g, " ", h, " ", a[1], " ", a[3])
END M.
)";
  const std::string behind = R"(MODULE M;
VAR a: ARRAY 3 OF INTEGER; g, h, k: INTEGER;
BEGIN
  g := 100; h := 0; k := 1;
  WHILE k <= 4 DO g := g + 1; h := h + g; a[k] := k * 10; k := k + 1 END;
  WriteLn(g, " ", h, " ", a[1], " ", a[3])
END M.
)";
  std::vector<Program> all = WithLayouts({"before", before, "4 10 10 30\r\n"});
  for (const Program& p : WithLayouts({"behind", behind, "40 410 10 30\r\n"})) all.push_back(p);
  ExpectAll(all);
}

// A small procedure's parameter that only an output statement reads: the
// procedure never names its register (the output reads it from the next
// bank through CP), so no loop may take that register for g. g adds i + 1
// for i = 1 to 4: 14.
TEST(ExecOp3, RegisterReadOnlyFromTheNextBank) {
  const std::string src = R"(MODULE M;
VAR g: INTEGER;
PROCEDURE* S(x: INTEGER);
  VAR i: INTEGER;
BEGIN
  g := 0;
  FOR i := 1 TO 4 DO g := g + i; g := g + 1 END;
  WriteLn(x, " ", g)
END S;
BEGIN S(42) END M.
)";
  ExpectAll(WithLayouts({"bank", src, "42 14\r\n"}));
}

// Stores a loop makes on every pass, of a value still in a register at the
// loop's end, wait until the loop is left; a store only some passes make
// does not. i ends at 6, s = 1 + ... + 5 = 15; j runs to 7 (8 after the
// FOR, 7 after the WHILE); k keeps t of the pass j = 3, 30, then the last
// even j, 6.
TEST(ExecOp3, StoresBehindTheLoop) {
  ExpectAll(InMainFrameAndSmall("sunk", "", "i, s, j, k, t: INTEGER;", "", R"(
    s := 0;
    FOR i := 1 TO 5 DO s := s + i END;
    WriteLn(i, " ", s);
    k := 0;
    FOR j := 1 TO 7 DO t := j * 10; IF j = 3 THEN k := t END END;
    WriteLn(j, " ", k);
    j := 0; k := 0;
    WHILE j < 7 DO j := j + 1; IF j MOD 2 = 0 THEN k := j END END;
    WriteLn(j, " ", k)
)",
                                "6 15\r\n8 30\r\n7 6\r\n"));
}

// A constant loaded in a loop moves in front of it only when the pass
// reads nothing of the register before the load: t is added before it
// becomes 5 (in a small procedure t lives in a register). s = 1 + 5 + 5.
TEST(ExecOp3, ConstantsInFrontOfTheLoop) {
  ExpectAll(InMainFrameAndSmall("hoist", "", "i, s, t: INTEGER;", "", R"(
    s := 0; t := 1;
    FOR i := 1 TO 3 DO s := s + t; t := 5 END;
    WriteLn(s, " ", t)
)",
                                "11 5\r\n"));
}

// A value copied into a scratch register, changed there and copied back is
// changed in its own register, unless the change reads the old value too
// (in a small procedure s and t live in registers): 5 * 2 + 5 = 15,
// (3 + 4) * 2 + 3 = 17.
TEST(ExecOp3, CopiesChangedInTheirOwnRegister) {
  ExpectAll(InMainFrameAndSmall("coalesce", "", "s, t: INTEGER;", "", R"(
    s := 5; s := s * 2 + s;
    t := 3; t := (t + 4) * 2 + t;
    WriteLn(s, " ", t)
)",
                                "15 17\r\n"));
}

// Registers that hold copies of each other: a read of one may name the
// other only where both paths into a label agree (j and k part on one path
// of the IF, in both directions), and a loop compares and indexes its own
// register once the copy is gone. j = 2i: s = 42; k = 2i + 1 from i = 4:
// t = 45; u = 1 + 2 + 3, v = 1 + 7 + 3; k = 6, 9, .. 18: n = 60, k = 21.
TEST(ExecOp3, CopiesReadThroughTheirPartner) {
  ExpectAll(InMainFrameAndSmall("copies", "", "i, j, k, n, s, t, u, v: INTEGER;", "", R"(
    s := 0; t := 0; u := 0; v := 0;
    FOR i := 1 TO 6 DO
      k := i + i; j := k;
      IF i > 3 THEN k := k + 1 END;
      s := s + j; t := t + k
    END;
    FOR i := 1 TO 3 DO
      j := i; k := j;
      IF i = 2 THEN j := 7 END;
      u := u + k; v := v + j
    END;
    i := 3; k := i + i; n := 0;
    WHILE k <= 20 DO n := n + k; k := k + i END;
    WriteLn(s, " ", t, " ", u, " ", v, " ", n, " ", k)
)",
                                "42 45 6 11 60 21\r\n"));
}

// Element offsets stepped along with their index: by a constant, by a
// variable, downwards, in records of two words, and once only on some
// passes. a[i] = 3i; k = 2, 5, .. 20: s = 6 + 15 + .. + 60 = 231, k = 23;
// k = 1, 5, .. 17: u = 3 + 15 + 27 + 39 + 51 = 135, k = 21; r[k].y = 4k,
// k ends at 0; t = 12 + 16 + 20 = 48.
TEST(ExecOp3, ElementOffsetsSteppedWithTheIndex) {
  std::vector<Program> all = InMainAndFrame(
      "stride", "a: ARRAY 20 OF INTEGER; r: ARRAY 5 OF RECORD x, y: INTEGER END; i, j, k, s, t, u: INTEGER;", R"(
    FOR i := 1 TO 20 DO a[i] := i * 3 END;
    s := 0; k := 2;
    WHILE k <= 20 DO s := s + a[k]; k := k + 3 END;
    Write(s, " ", k, " ");
    u := 0; j := 4; k := 1;
    WHILE k <= 20 DO u := u + a[k]; k := k + j END;
    Write(u, " ", k, " ");
    k := 5;
    WHILE k > 0 DO r[k].x := k; r[k].y := a[k] + r[k].x; k := k - 1 END;
    t := 0;
    FOR i := 1 TO 5 DO IF i > 2 THEN t := t + r[i].y END END;
    WriteLn(k, " ", t, " ", r[1].y, " ", a[20])
)",
      "231 23 135 21 0 48 4 60\r\n");
  // A step by a variable the loop changes too (with few registers in use,
  // so that one is free for the offset): k = 1, 2, 4, 7, 11, 16:
  // u = 3 + 6 + 12 + 21 + 33 + 48 = 123, k = 22.
  std::vector<Program> grows = InMainAndFrame("growing stride", "a: ARRAY 20 OF INTEGER; i, j, k, u: INTEGER;", R"(
    FOR i := 1 TO 20 DO a[i] := i * 3 END;
    u := 0; j := 1; k := 1;
    WHILE k <= 20 DO u := u + a[k]; k := k + j; j := j + 1 END;
    WriteLn(u, " ", k)
)",
                                               "123 22\r\n");
  all.insert(all.end(), grows.begin(), grows.end());
  ExpectAll(all);
}

// An index minus or plus a constant folds into the displacement (only
// where neither register is read again): a[i] = i * i; s = 1 + 4 + .. + 81
// = 285; j stops at 5 (a[4] = 16 is not above 20); r[2].y = 20, a[6] = 36;
// the index j - 1 = 4 kept in k: a[4] + k = 20.
TEST(ExecOp3, IndexOffsetsInTheDisplacement) {
  ExpectAll(InMainAndFrame(
      "index offsets", "a: ARRAY 10 OF INTEGER; r: ARRAY 4 OF RECORD x, y: INTEGER END; i, j, k, s, t: INTEGER;", R"(
    FOR i := 1 TO 10 DO a[i] := i * i END;
    s := 0;
    FOR i := 2 TO 10 DO s := s + a[i - 1] END;
    j := 9;
    WHILE (j > 1) & (a[j - 1] > 20) DO j := j - 1 END;
    FOR i := 1 TO 4 DO r[i].x := i; r[i].y := 10 * i END;
    t := r[3 - 1].y + a[j + 1];
    k := j - 1;
    WriteLn(s, " ", j, " ", t, " ", a[k] + k)
)",
                           "285 5 56 20\r\n"));
}

// NOT of a BOOLEAN tested at once, alone and as the left operand of &:
// b[3] and b[6] are TRUE; n = 1 + 2 + 4 + 5 = 12; m counts 2, 4 and 5.
TEST(ExecOp3, NegatedConditions) {
  ExpectAll(InMainAndFrame("negations", "b: ARRAY 6 OF BOOLEAN; i, n, m: INTEGER;", R"(
    FOR i := 1 TO 6 DO IF i MOD 3 = 0 THEN b[i] := TRUE ELSE b[i] := FALSE END END;
    n := 0; m := 0;
    FOR i := 1 TO 6 DO
      IF ~b[i] THEN n := n + i END;
      IF ~b[i] & (i # 1) THEN m := m + 1 END
    END;
    WriteLn(n, " ", m)
)",
                           "12 3\r\n"));
}

// Elements whose address is the sum of several parts (an array of arrays
// indexed by an element of records, an array inside a record): the base
// goes into the displacement. g[i][j] = 10i + j; k = 4 - i: g[1][3] +
// g[2][2] + g[3][1] = 66, plus v[2] = 100i: 600.
TEST(ExecOp3, ElementsOfSeveralParts) {
  ExpectAll(InMainAndFrame("several parts",
                           "g: ARRAY 3 OF ARRAY 4 OF INTEGER; r: ARRAY 3 OF RECORD k: INTEGER; v: ARRAY 2 OF "
                           "INTEGER END; i, j, s: INTEGER;",
                           R"(
    FOR i := 1 TO 3 DO FOR j := 1 TO 4 DO g[i][j] := i * 10 + j END END;
    FOR i := 1 TO 3 DO r[i].k := 4 - i; r[i].v[1] := i; r[i].v[2] := i * 100 END;
    s := 0;
    FOR i := 1 TO 3 DO s := s + g[i][r[i].k] + r[i].v[2] END;
    WriteLn(s, " ", g[3][4], " ", r[2].v[1])
)",
                           "666 34 2\r\n"));
}

// Counters stepped and tested in one cmpi/cmpd, at the edges of their
// range: i from 65530 to 65534 (5 passes, then 65535); k from 65533 until
// it wraps to 0 (3 passes); k = 7, 5, 3 while k >= 2 (s = 15, k = 1);
// k = 3, 2, 1 while k > 0 (s = 6, k = 0); i from 0 to 2 (s = 15, i = 3);
// i from 1 to 10, the last i above 3 kept (10), s = 55, i = 11.
TEST(ExecOp3, CountersSteppedAndTestedInOne) {
  ExpectAll(InMainAndFrame("counters", "i, k, n, s: INTEGER;", R"(
    n := 0;
    FOR i := 65530 TO 65534 DO n := n + 1 END;
    Write(n, " ", i, " ");
    k := 65533; n := 0;
    WHILE k # 0 DO k := k + 1; n := n + 1 END;
    Write(k, " ", n, " ");
    k := 7; s := 0;
    WHILE k >= 2 DO s := s + k; k := k - 2 END;
    Write(s, " ", k, " ");
    k := 3; s := 0;
    WHILE k > 0 DO s := s + k; k := k - 1 END;
    Write(s, " ", k, " ");
    s := 0;
    FOR i := 0 TO 2 DO s := s + 5 END;
    Write(s, " ", i, " ");
    s := 0; k := 0;
    FOR i := 1 TO 10 DO IF i > 3 THEN k := i END; s := s + i END;
    WriteLn(i, " ", k, " ", s)
)",
                           "5 65535 0 3 15 1 6 0 15 3 11 10 55\r\n"));
}

// Elements copied to their neighbours, as insertion makes room: a = 10,
// 20, .. 50 shifted up from a[1] (a = 10 10 20 30 40), then b[k] := a[k+1]
// (b = 10 20 30 40) and r[2].x := r[1].y (a field: 7).
TEST(ExecOp3, ElementsCopiedToElements) {
  ExpectAll(InMainAndFrame("copies", "a: ARRAY 6 OF INTEGER; b: ARRAY 5 OF INTEGER; "
                           "r: ARRAY 3 OF RECORD x, y: INTEGER END; i, j, k: INTEGER;", R"(
    FOR i := 1 TO 5 DO a[i] := i * 10 END;
    j := 5;
    WHILE j > 1 DO a[j] := a[j - 1]; j := j - 1 END;
    FOR k := 1 TO 4 DO b[k] := a[k + 1] END;
    r[1].y := 7; r[2].x := r[1].y;
    WriteLn(a[1], " ", a[2], " ", a[5], " ", b[1], " ", b[4], " ", r[2].x, " ", j)
)",
                           "10 10 40 10 40 7 1\r\n"));
}

// Single bits tested with ANDB: i ANDB 4 is set for i = 4..7 and 12..15
// (n = 8); the even i sum to 0 + 2 + .. + 18 = 90; x = 4096 i has bit 15
// for i MOD 16 >= 8 (k = 8). A value doubled while its top bit is clear and
// doubled plus 1 when it is set (a copy of it is what the test reads): from
// 1, after 15 passes c = 8000h, the 16th gives 1 (p = 1), four more 16.
// y := x ANDB 8 is also used behind the test (x = 12: y = 8). The same
// from 3 with the test the other way round: 3 * 2^14 = C000h before the
// 15th pass gives 8001h, the 16th 3 (p = 2), four more 48 = 30h.
TEST(ExecOp3, SingleBitsTested) {
  for (const Program& p : InMainAndFrame("bits", "i, n, m, k, x, c, p, y, z: INTEGER;", R"(
    n := 0; m := 0; k := 0;
    FOR i := 0 TO 19 DO
      IF i ANDB 4 # 0 THEN n := n + 1 END;
      IF i ANDB 1 = 0 THEN m := m + i END;
      x := i * 4096;
      IF x ANDB $8000 # 0 THEN k := k + 1 END
    END;
    c := 1; p := 0;
    FOR i := 1 TO 20 DO
      IF c ANDB $8000 # 0 THEN c := c * 2 + 1; p := p + 1 ELSE c := c * 2 END
    END;
    x := 12; z := 0; y := x ANDB 8;
    IF y # 0 THEN z := y END;
    Write(n, " ", m, " ", k, " ", c:h, " ", p, " ", z, " ");
    c := 3; p := 0;
    FOR i := 1 TO 20 DO
      IF c ANDB $8000 = 0 THEN c := c * 2 ELSE c := c * 2 + 1; p := p + 1 END
    END;
    WriteLn(c:h, " ", p)
)",
                                          "8 90 8 0010 1 8 0030 2\r\n"))
    ExpectAll(WithLayouts(p));
}

// Copies whose source is not read again, as row and column offsets make
// them: t[i][j] = 10 i + j; s := t[s][k MOD 3 + 1] MOD 3 + 1 from s = 1
// for k = 1..6 reads t[1][2], t[1][3], t[2][1], t[1][2], t[1][3], t[2][1]
// and gives s = 1, 2, 1, 1, 2, 1 (sum 8).
TEST(ExecOp3, CopiesOfValuesNotReadAgain) {
  ExpectAll(InMainAndFrame("copies", "t: ARRAY 3 OF ARRAY 3 OF INTEGER; i, j, k, s, sum: INTEGER;", R"(
    FOR i := 1 TO 3 DO FOR j := 1 TO 3 DO t[i][j] := i * 10 + j END END;
    s := 1; sum := 0;
    FOR k := 1 TO 6 DO s := t[s][k MOD 3 + 1] MOD 3 + 1; sum := sum + s END;
    WriteLn(s, " ", sum, " ", t[3][2])
)",
                           "1 8 32\r\n"));
}

// An element offset worked out again from the index behind the loop's
// exit test, as insertion does (a module array, the procedure's counters
// in registers): 60, 50, .. 10 sorted into 10, 20, .. 60. Twice: the
// second run finds them in order and moves none.
TEST(ExecOp3, OffsetsWorkedOutAgain) {
  const std::string src = R"(MODULE M;
VAR a: ARRAY 6 OF INTEGER; k: INTEGER;
PROCEDURE Sort(n: INTEGER);
  VAR i, j, t: INTEGER;
BEGIN
  FOR i := 2 TO n DO
    t := a[i]; j := i;
    WHILE (j > 1) & (a[j - 1] > t) DO a[j] := a[j - 1]; j := j - 1 END;
    a[j] := t
  END
END Sort;
BEGIN
  FOR k := 1 TO 6 DO a[k] := 70 - k * 10 END;
  Sort(6);
  Sort(6);
  WriteLn(a[1], " ", a[2], " ", a[5], " ", a[6])
END M.
)";
  ExpectAll(WithLayouts({"offsets", src, "10 20 50 60\r\n"}));
}

// A sieve: the inner loop steps k by the outer counter i (at most 50, so
// k stays below 100 and its test can move onto the element offset). The
// primes up to 50 are 15; the last, 47, leaves k = 94.
TEST(ExecOp3, InnerLoopSteppedByTheOuterCounter) {
  ExpectAll(InMainAndFrame("sieve", "p: ARRAY 50 OF INTEGER; i, k, n: INTEGER;", R"(
    FOR i := 1 TO 50 DO p[i] := 1 END;
    n := 0;
    FOR i := 2 TO 50 DO
      IF p[i] = 1 THEN n := n + 1; k := i + i; WHILE k <= 50 DO p[k] := 0; k := k + i END END
    END;
    WriteLn(n, " ", k)
)",
                           "15 94\r\n"));
}

// A loop tested on its element offset in place of its index, and the
// index worked out again behind it: after FOR i := 1 TO 30, i = 31; the sum
// 1 + .. + 30 = 465; a loop that never runs leaves i at its first value.
TEST(ExecOp3, LoopTestedOnTheOffset) {
  ExpectAll(InMainAndFrame("offset test", "a: ARRAY 30 OF INTEGER; i, s: INTEGER;", R"(
    FOR i := 1 TO 30 DO a[i] := i END;
    Write(i, " ");
    s := 0;
    FOR i := 1 TO 30 DO s := s + a[i] END;
    Write(s, " ", i, " ");
    FOR i := 5 TO 4 DO a[i] := 0 END;
    WriteLn(i, " ", a[5])
)",
                           "31 465 31 5 5\r\n"));
}

// An interrupt procedure switches to a register bank of its own, where R0
// is a register like the others (the pointer to an element here): an
// access through [R0+#d] is no frame slot that a loop could keep in a
// register (found by the differential tester). The write of T2IC requests
// the interrupt at once: g10 := (g8[1][1] + g7.b) + g8[1][1] MOD g6[1].v[2]
// = 0 + 0 MOD 1 = 0; then g10 + g8[g6[2].a][1] = 0.
TEST(ExecOp3, InterruptProcedureInItsOwnBank) {
  ExpectAll({{"isr bank", R"(MODULE M;
SFR T2IC; Status2 = PSW;
TYPE Row = ARRAY 1 OF INTEGER; Rec = RECORD a, b: INTEGER; v: ARRAY 2 OF INTEGER END;
VAR g6: ARRAY 2 OF Rec; g7: Rec; g8: ARRAY 1 OF Row; g10, g14: INTEGER;
PROCEDURE ISR [34];
  VAR t15: INTEGER;
BEGIN
  FOR t15 := 1 TO 1 DO
    g10 := (g8[t15][t15] + g7.b) + ((g8[1][g7.v[1]] MOD g6[t15].v[2]))
  END
END ISR;
BEGIN
  g6[1].v[2] := 1; g6[2].a := 1; g7.b := 0; g7.v[1] := 1;
  FOR g14 := 1 TO 1 DO g8[g14][1] := 0 END;
  Status2 := $0800;
  T2IC := 208;
  WriteLn(g10 + g8[g6[(1) + 1].a][1])
END M.
)",
              "0\r\n"}});
}

// An SFR and variables changed in place (xor CAPREL, Rn; add and sub of a
// word). CAPREL: 5 XOR 1, 2, 3 = 4, 6, 5; g = 10, 13, 16; h = 90, 77, 61;
// k = 8 OR 12 OR 0 = 12.
TEST(ExecOp3, WordsChangedInPlace) {
  ExpectAll(InMainFrameAndSmall("in place", "SFR CAPREL;\n", "i, g, h, k: INTEGER;", "", R"(
    CAPREL := 5; g := 7; h := 100; k := 0;
    FOR i := 1 TO 3 DO
      CAPREL := CAPREL XORB i;
      g := g + 3;
      h := h - g;
      k := k ORB (g ANDB 12)
    END;
    WriteLn(CAPREL, " ", g, " ", h, " ", k)
)",
                                "5 16 61 12\r\n"));
}

// Branches without statements, ELSIF chains, & in ELSIF and WHILE: jumps to
// jumps and to the next line. i = 1: nothing; 2: a = 1; 3 to 5: b = 12;
// 6, 7: c = 2; 8: the empty branch; 9: c = 3; 10: the empty branch. Then a
// goes 1, 3, 5.
TEST(ExecOp3, JumpChains) {
  ExpectAll(InMainFrameAndSmall("jumps", "", "i, a, b, c: INTEGER;", "", R"(
    a := 0; b := 0; c := 0; i := 0;
    REPEAT
      i := i + 1;
      IF i < 3 THEN
        IF i = 1 THEN ELSE a := a + 1 END
      ELSIF i < 6 THEN
        b := b + i
      ELSIF (i > 7) & (i # 9) THEN
      ELSE
        c := c + 1
      END
    UNTIL i = 10;
    WHILE (a < 5) & (b > 0) DO a := a + 2 END;
    WriteLn(a, " ", b, " ", c)
)",
                                "5 12 3\r\n"));
}

// A module variable that the timer interrupt changes while the main body
// waits for it in a loop without Sleep: no register may stand in for it.
// Three waits, so k ends at 4.
TEST(ExecOp3, VariableChangedByAnInterrupt) {
  const std::string src = R"(MODULE M;
SFR T0; T0REL; T01CON; T0IC; PSW;
VAR flag, seen, psw, k: INTEGER;
PROCEDURE ISR [32];
BEGIN flag := flag + 1 END ISR;
BEGIN
  flag := 0; seen := 0;
  T01CON := 0; T0 := $FF00; T0REL := $FF00; T0IC := $0044; T01CON := $0040;
  psw := PSW; PSW := psw ORB $0800;
  FOR k := 1 TO 3 DO
    seen := flag;
    WHILE flag = seen DO END
  END;
  T01CON := 0; T0IC := 0;
  WriteLn(k)
END M.
)";
  ExpectAll(WithLayouts({"interrupt", src, "4\r\n"}));
}

// What -op3 leaves out: the serial subroutines the program does not call,
// and the vector table from 0040h on when nothing can enable an interrupt
// (no interrupt procedure, SFR, VERBATIM code). With an SFR the table stays.
TEST(ExecOp3, LeavesOutWhatTheProgramCannotReach) {
  struct Case {
    std::string name, source;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"only WriteLn", "MODULE M;\nBEGIN WriteLn END M.\n", {"writeln:"},
       {"writestr:", "writeval:", "writehex:", "\torg\t0040h"}},
      {"hex only", "MODULE M;\nVAR x: INTEGER;\nBEGIN x := 255; Write(x:h) END M.\n", {"writehex:"},
       {"writestr:", "writeval:", "writeln:", "\torg\t0040h"}},
      {"an SFR", "MODULE M;\nSFR P2;\nBEGIN P2 := 1; Write(\"a\") END M.\n",
       {"writestr:", "\torg\t0040h", "reti\t\t; T0INT"}, {"writeval:"}},
      {"VERBATIM", "MODULE M;\nBEGIN\nVERBATIM\n\tnop\nEND_VERBATIM\nWrite(1) END M.\n",
       {"writeval:", "\torg\t0040h"}, {"writehex:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Run r = harness::CompileModule(c.source, {"-op3"});
    ASSERT_TRUE(r.asm_.has_value()) << r.console;
    for (const std::string& s : c.present) EXPECT_NE(r.asm_->find(s), std::string::npos) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(r.asm_->find(s), std::string::npos) << s;
  }
  ExpectAll({{"only WriteLn", cases[0].source, "\r\n"}, {"hex only", cases[1].source, "00FF"}});
}

}  // namespace
