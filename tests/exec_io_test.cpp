// Execution tests of serial I/O and of the ways a program reaches the
// machine: Write and WriteLn of strings, constants, variables and
// expressions (decimal and ":h") in every kind of procedure, Read into every
// kind of variable, SFR aliases, a mapped RAM range and VERBATIM blocks that
// read and write the program's variables. Each program is compiled at -op0 to
// -op3, run in c167sim, and must send exactly the bytes worked out
// by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exec.h"
#include "support/harness.h"

namespace {

using support::Program;
using support::ExpectAll;

const char* kWriteBody = R"(
    l := 4660 lb := TRUE
    Write("abc", K, " ", K:h, " ", 0, " ", 65535, " ", 65535:h, " ", 255:h, "|")
    Write(l, " ", l:h, " ", l + 1, " ", l * 2:h, " ", l DIV 16, " ", g, " ", g + l, " ")
    Write(lb, " ", TRUE, "|")
    WriteLn("x", l - g)
    WriteLn
    Write("")
)";
// 1234 = 04D2h, 4660 = 1234h, 9320 = 2468h.
const char* kWriteOut =
    "abc1234 04D2 0 65535 FFFF 00FF|4660 1234 4661 2468 291 100 4760 1 1|x4560\r\n\r\n";

TEST(ExecIo, WriteInEveryKindOfProcedure) {
  const std::string decls = "MODULE M;\nSFR T0IC; PSW;\nCONST K = 1234;\n";
  const std::string proc = std::string("VAR l: INTEGER; lb: BOOLEAN;\nBEGIN\n") + kWriteBody;
  ExpectAll({
      {"Write in the main body",
       decls + "VAR g, l: INTEGER; lb: BOOLEAN;\nBEGIN g := 100\n" + kWriteBody + "END M.\n",
       kWriteOut},
      {"Write in a frame procedure",
       decls + "VAR g: INTEGER;\nPROCEDURE P;\n" + proc + "END P;\nBEGIN g := 100 P\nEND M.\n",
       kWriteOut},
      {"Write in a small procedure",
       decls + "VAR g: INTEGER;\nPROCEDURE* P;\n" + proc + "END P;\nBEGIN g := 100 P\nEND M.\n",
       kWriteOut},
      {"Write in an interrupt procedure",
       decls + "VAR g, psw: INTEGER;\nPROCEDURE ISR [32];\n" + proc +
           "g := 0\nEND ISR;\n"
           "BEGIN g := 100 T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw\n"
           "WHILE g # 0 DO END\nEND M.\n",
       kWriteOut,
       {"--irq", "32:300:1"}},
  });
}

// Read stores the received byte in a module variable, a Boolean, a record
// field, a frame variable, a small procedure's variable and through VAR
// parameters of both kinds of procedure.
TEST(ExecIo, ReadIntoEveryKindOfVariable) {
  Program p{"Read", R"(MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
VAR g: INTEGER; gb: BOOLEAN; p: Pt;
PROCEDURE Fr(VAR v: INTEGER);
VAR l: INTEGER;
BEGIN Read(l) Read(v) Write(l, ",", v, ",")
END Fr;
PROCEDURE* Sm(VAR v: INTEGER);
VAR l: INTEGER;
BEGIN Read(l) Read(v) Write(l, ",", v, ",")
END Sm;
BEGIN
  Read(g) Read(gb) Read(p.y) Write(g, ",", gb, ",", p.y, ",")
  Fr(g) Write(g, ",") Sm(p.x) Write(p.x) WriteLn
END M.
)",
            "65,1,66,67,68,68,69,70,70\r\n", {}, std::string("A\x01") + "BCDEF"};
  ExpectAll({p});
}

TEST(ExecIo, ReadIntoArrayElements) {
  Program p{"Read into elements", R"(MODULE M;
VAR a: ARRAY 3 OF INTEGER; i, s: INTEGER;
PROCEDURE Fr;
VAR la: ARRAY 3 OF INTEGER; k: INTEGER;
BEGIN Read(la[1]) k := 3 Read(la[k]) s := la[1] Write(s, ",") s := la[3] Write(s, ",")
END Fr;
BEGIN
  a[1] := 0 a[2] := 0 a[3] := 0
  Read(a[2]) i := 3 Read(a[i]) Fr
  s := a[1] Write(s, ",") s := a[2] Write(s, ",") s := a[3] Write(s) WriteLn
END M.
)",
            "73,74,0,71,72\r\n", {}, "GHIJ"};
  ExpectAll({p});
}

// SFRs declared under their own name and under an alias, read and written
// in the main body, a frame procedure, a small procedure and through a VAR
// parameter.
TEST(ExecIo, SfrAliases) {
  Program p{"SFR aliases", R"(MODULE M;
SFR Rel = T0REL; T1REL;
VAR x: INTEGER;
PROCEDURE Fr; VAR l: INTEGER; BEGIN l := Rel Write(l, " ") Rel := l + 1 END Fr;
PROCEDURE* Sm; VAR l: INTEGER; BEGIN l := Rel Write(l, " ") Rel := l + 1 END Sm;
PROCEDURE FrV(VAR v: INTEGER); BEGIN v := T1REL END FrV;
PROCEDURE* SmV(VAR v: INTEGER); BEGIN v := Rel END SmV;
BEGIN
  Rel := 1000 x := Rel Write(x, " ") Fr Sm x := Rel Write(x, " ")
  x := 7 T1REL := x x := 0 FrV(x) Write(x, " ") SmV(x) Write(x)
  WriteLn
END M.
)",
            "1000 1000 1001 1002 7 1002\r\n"};
  ExpectAll({p});
}

// The same program with the module variables and the software stack in
// mapped RAM (DPP0..DPP3 on pages 16 to 19) and with the default map: strings,
// register banks and SFRs must still be reached.
TEST(ExecIo, MappedRamRange) {
  const std::string src = R"(MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
VAR a: ARRAY 4 OF INTEGER; p: Pt; i, s, t: INTEGER;
PROCEDURE Fr(k: INTEGER; VAR r: INTEGER);
VAR la: ARRAY 2 OF INTEGER; m: INTEGER;
BEGIN la[1] := k la[2] := k * 2 m := la[2] r := la[1] + m Write("fr", r, " ") END Fr;
PROCEDURE* Sm(k: INTEGER; VAR r: INTEGER);
BEGIN r := k + 1 Write("sm", k, ":h", k:h, " ") END Sm;
BEGIN
  FOR i := 1 TO 4 DO a[i] := i * i END
  s := 0 FOR i := 1 TO 4 DO t := a[i] s := s + t END Write(s, " ")
  p.x := 5 Fr(p.x, s) Sm(s, p.y)
  Read(i) Write(i, " ")
  s := a[3] Write(s, " ", p.y) WriteLn("end")
END M.
)";
  const std::string out = "30 fr15 sm15:h000F 90 9 16end\r\n";
  ExpectAll({
      {"default RAM", src, out, {}, "Z"},
      {"mapped RAM", src, out, {}, "Z", {"-rs$40000", "-re$4FFFE"}},
  });
}

// VERBATIM lines read and write a module variable (at its address), a frame
// variable (through R0) and a small procedure's register variable; the
// compiled code then goes on with the values they left.
TEST(ExecIo, VerbatimReadsAndWritesVariables) {
  Program p{"VERBATIM",
            "MODULE M;\n"
            "VAR x, y: INTEGER;\n"
            "PROCEDURE Fr; VAR l, m: INTEGER;\n"
            "BEGIN\n"
            "  l := 5\n"
            "  VERBATIM\n"
            "\tmov\tR12, [R0+#0]\n"
            "\tadd\tR12, #10\n"
            "\tmov\t[R0+#2], R12\n"
            "  END_VERBATIM\n"
            "  Write(m, \" \") m := m + l Write(m, \" \")\n"
            "END Fr;\n"
            "PROCEDURE* Sm; VAR u: INTEGER;\n"
            "BEGIN\n"
            "  u := 3\n"
            "  VERBATIM\n"
            "\tadd\tR15, #4\n"
            "  END_VERBATIM\n"
            "  Write(u, \" \") u := u * 2 Write(u, \" \")\n"
            "END Sm;\n"
            "BEGIN\n"
            "  x := 6\n"
            "  VERBATIM\n"
            "\tmov\tR5, 0E000h\n"
            "\tadd\tR5, R5\n"
            "\tmov\t0E002h, R5\n"
            "  END_VERBATIM\n"
            "  Write(y, \" \") y := y + x Write(y, \" \")\n"
            "  Fr Sm WriteLn\n"
            "END M.\n",
            "12 18 15 20 7 14 \r\n"};
  ExpectAll({p});
}

// The guide's pattern for the serial receive interrupt (section 9): the
// byte is read through the S0RBUF SFR. "A", "B" and "C" are 65 + 66 + 67.
const char* kReceiveInterrupt =
    "MODULE M;\n"
    "SFR S0RBUF; S0RIC; Status = PSW;\n"
    "VAR sum, count, psw, c: INTEGER;\n"
    "PROCEDURE ISR [43];\n"
    "BEGIN\n"
    "  RECEIVE\n"
    "  count := count + 1\n"
    "END ISR;\n"
    "BEGIN\n"
    "  sum := 0; count := 0;\n"
    "  S0RIC := $0044;\n"
    "  psw := Status; Status := psw ORB $0800;\n"
    "  WHILE count < 3 DO Sleep END;\n"
    "  psw := Status; Status := psw ANDB $F7FF;\n"
    "  WriteLn(sum)\n"
    "END M.\n";

std::string ReceiveInterrupt(const std::string& receive) {
  std::string src = kReceiveInterrupt;
  src.replace(src.find("RECEIVE"), 7, receive);
  return src;
}

TEST(ExecIo, ReceiveInterruptReadsS0rbufThroughItsSfr) {
  Program p{"receive interrupt", ReceiveInterrupt("sum := sum + S0RBUF;"), "198\r\n"};
  p.input = "ABC";
  ExpectAll({p});
}

// Read inside that interrupt procedure waits for S0RIR, which the chip
// cleared when it took the interrupt: the first byte is never read, no
// interrupt can come any more, and the program stands in the wait for good
// (c167sim ends it there, where it waits for a flag). Nothing is sent.
TEST(ExecIo, ReadInsideTheReceiveInterruptWaitsForever) {
  auto r = harness::CompileModule(ReceiveInterrupt("Read(c); sum := sum + c;"));
  ASSERT_EQ(r.status, 0) << r.log.value_or("");
  auto sim = harness::Simulate(r, "M.asm", {"--max", "200000"}, "ABC");
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_EQ(sim.output, "");
}

}  // namespace
