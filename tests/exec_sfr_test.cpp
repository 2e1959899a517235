// SFRs as operands: an operator or a write statement reads the register's
// value (with the page override when DPP3 is remapped), as it would read a
// variable.
#include <gtest/gtest.h>

#include "support/exec.h"

namespace {

const char* const kSource =
    "MODULE M;\n"
    "SFR CAPREL; Dir = DP2;\n"
    "VAR x: INTEGER; a: ARRAY 6 OF INTEGER;\n"
    "PROCEDURE F; VAR l: INTEGER;\n"
    "BEGIN l := Dir * 2 + CAPREL Write(l, \" \") END F;\n"
    "PROCEDURE* S; VAR r: INTEGER;\n"
    "BEGIN r := CAPREL - 1 Write(r, \" \", Dir:h, \" \") END S;\n"
    "BEGIN\n"
    "  CAPREL := 5 Dir := 12\n"
    "  x := CAPREL + 1 Write(x, \" \", CAPREL XORB 3, \" \")\n"
    "  F S\n"
    "  a[CAPREL] := 7 x := a[5] Write(x, \" \")\n"
    "  IF CAPREL ORB 8 = 13 THEN WriteLn(\"ok\") END\n"
    "END M.\n";

// CAPREL is a plain register while nothing captures (a port would read
// its input pins as 0). 5 + 1; 5 XORB 3 = 6; 12 * 2 + 5 = 29; 5 - 1 = 4;
// 12 = 000C; a[CAPREL] is a[5]
// = 7; 5 ORB 8 = 13.
const char* const kExpected = "6 6 29 4 000C 7 ok\r\n";

TEST(ExecSfr, SfrOperandsAreReadAsValues) {
  support::ExpectAll({{"default RAM", kSource, kExpected},
                      {"mapped RAM", kSource, kExpected, {}, "", {"-rs$40000", "-re$4FFFE"}}});
}

}  // namespace
