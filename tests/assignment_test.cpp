// Assignment: the "mov" forms for every kind of target and source, the
// page and ESFR prefixes of special function register accesses, the FOR
// write-back, and the messages for assignments that cannot be compiled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using harness::CompileModule;
using harness::Lines;
using Strings = std::vector<std::string>;
using support::Body;
using support::LogLine;
using support::ProcBody;

// The range 40000h to 4FFFEh spans four 16 KB pages, 16 to 19. The special function registers lie
// in page 3, so with these options an access to one by its long address needs an override to page
// 3.
const std::vector<std::string> kPaged = {"-rs$40000", "-re$4FFFE"};  // DPP3 holds page 19

// A module that must compile without messages and leave no register in use.
harness::Run Clean(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::Clean(src, opts, {.asmFile = true, .noRegUsed = true});
}

// ---------------------------------------------------------------- case 1: memory and registers

TEST(Assignment, ModuleLevelTargets) {
  auto r = Clean(
      "MODULE M;\nVAR x, y: INTEGER; b: BOOLEAN;\n"
      "BEGIN x := 5; x := y; b := TRUE\nEND M.\n");
  // Each variable takes a word, in the order declared: x at 0E000h, y at 0E002h, b at 0E004h. A
  // memory word takes neither a constant nor another memory word directly, so both kinds of source
  // pass through R1.
  EXPECT_EQ(Body(r.asm_.value_or("")),
            (Strings{"\tmov\tR1, #5", "\tmov\t0E000h, R1",
                     "\tmov\tR1, 0E002h", "\tmov\t0E000h, R1",
                     "\tmov\tR1, #1", "\tmov\t0E004h, R1"}));
}

TEST(Assignment, ModuleLevelTargetsInMappedRam) {
  auto r = Clean("MODULE M;\nVAR x, y: INTEGER;\nBEGIN x := 5; y := x\nEND M.\n", kPaged);
  // An address above FFFFh has six hex digits behind the leading 0, the form HexWord gives: 40000h
  // has the high byte 04 and the low word 0000, so it is written 0040000h.
  EXPECT_EQ(Body(r.asm_.value_or("")),
            (Strings{"\tmov\tR1, #5", "\tmov\t0040000h, R1",
                     "\tmov\tR1, 0040000h", "\tmov\t0040002h, R1"}));
}

// A computed index leaves the element's address in a register; the store
// goes through it.
TEST(Assignment, ComputedIndexIntoModuleArray) {
  auto r = Clean(
      "MODULE M;\nVAR a: ARRAY 10 OF INTEGER; i: INTEGER;\n"
      "BEGIN a[i] := 5\nEND M.\n");
  // Indexes start at 1, so the base is one word below the array: 0E000h - 2 = 0DFFEh, and a[1] is
  // at 0DFFEh + 2 = 0E000h. Ten words take 20 bytes, which puts i at 0E014h. The shift by 1 turns
  // the index into a byte offset.
  EXPECT_EQ(Body(r.asm_.value_or("")),
            (Strings{"\tmov\tR1, #0DFFEh", "\tmov\tR2, 0E014h", "\tshl\tR2, #1",
                     "\tadd\tR1, R2", "\tmov\tR2, #5", "\tmov\t[R1], R2"}));
}

TEST(Assignment, FrameProcedureTargets) {
  auto r = Clean(
      "MODULE M;\nVAR x: INTEGER;\n"
      "PROCEDURE P; VAR u, v: INTEGER; a: ARRAY 3 OF INTEGER; i: INTEGER;\n"
      "BEGIN v := 7; v := x; v := u; a[2] := 5; a[i] := 5\nEND P;\n"
      "END M.\n");
  // Offsets from R0 follow the declarations: u 0, v 2, a 4 to 8, i 10. With indexes from 1 the
  // base of a is 4 - 2 = 2, so a[2] is at 2 + 2 * 2 = 6, a plain offset, while a[i] has to add 2
  // and the doubled index to a copy of R0.
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "P"),
            (Strings{"\tmov\tR2, #7", "\tmov\t[R0+#2], R2",
                     "\tmov\tR2, 0E000h", "\tmov\t[R0+#2], R2",
                     "\tmov\tR2, [R0+#0]", "\tmov\t[R0+#2], R2",
                     "\tmov\tR2, #5", "\tmov\t[R0+#6], R2",
                     "\tmov\tR2, R0", "\tadd\tR2, #2",
                     "\tmov\tR3, [R0+#10]", "\tshl\tR3, #1", "\tadd\tR2, R3",
                     "\tmov\tR3, #5", "\tmov\t[R2+#0], R3"}));
}

// Variables of a small procedure are its registers: no register is taken
// and assigning a variable to itself writes nothing.
TEST(Assignment, RegisterProcedureTargets) {
  auto r = Clean(
      "MODULE M;\nVAR x: INTEGER;\n"
      "PROCEDURE* Q(a, b: INTEGER);\n"
      "BEGIN a := b; a := 3; a := a; a := x\nEND Q;\n"
      "END M.\n");
  // The first parameter is in R15 and the second in R14. Four assignments give three lines,
  // because a := a has none.
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "Q"),
            (Strings{"\tmov\tR15, R14", "\tmov\tR15, #3", "\tmov\tR15, 0E000h"}));
}

TEST(Assignment, VarParameterTargets) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE P(VAR p: INTEGER);\n"
      "BEGIN p := p + 1; p := 9\nEND P;\n"
      "PROCEDURE* Q(VAR p: INTEGER; a: INTEGER);\n"
      "BEGIN p := 5; p := a\nEND Q;\n"
      "END M.\n");
  const std::string a = r.asm_.value_or("");
  // The frame slot of p holds an address, not the value. In p := p + 1 that address is loaded a
  // second time for the store, into R3, because R2 still holds the sum. For a constant source the
  // address comes first and the value second.
  EXPECT_EQ(ProcBody(a, "P"),
            (Strings{"\tmov\tR2, [R0+#0]", "\tmov\tR2, [R2]", "\tadd\tR2, #1",
                     "\tmov\tR3, [R0+#0]", "\tmov\t[R3], R2",
                     "\tmov\tR2, [R0+#0]", "\tmov\tR3, #9", "\tmov\t[R2], R3"}));
  // Here R15 already holds the address, so nothing is loaded for it. The constant 5 still needs
  // the scratch register R1, since a store through a pointer takes no immediate operand, while R14
  // is stored as it is.
  EXPECT_EQ(ProcBody(a, "Q"),
            (Strings{"\tmov\tR1, #5", "\tmov\t[R15], R1", "\tmov\t[R15], R14"}));
}

// ---------------------------------------------------------------- cases 2 and 3: SFRs

const std::string kSfrDecls =
    "SFR S0TBUF; S0RBUF; X = eXYZ; D = eeAB;\n";

TEST(Assignment, WritingSfrs) {
  const std::string src =
      "MODULE M;\n" + kSfrDecls +
      "VAR x: INTEGER;\n"
      "BEGIN S0TBUF := 65; S0TBUF := x; S0TBUF := x + 1; X := 5; X := x\n"
      "END M.\n";
  // The e in front of XYZ is not part of the operand; it becomes the extr prefix. The count of 1
  // covers just the next instruction, so extr has to follow the load of x and stand directly
  // before the store.
  EXPECT_EQ(Body(Clean(src).asm_.value_or("")),
            (Strings{"\tmov\tS0TBUF, #65",
                     "\tmov\tR1, 0E000h", "\tmov\tS0TBUF, R1",
                     "\tmov\tR1, 0E000h", "\tadd\tR1, #1", "\tmov\tS0TBUF, R1",
                     "\textr\t#1", "\tmov\tXYZ, #5",
                     "\tmov\tR1, 0E000h", "\textr\t#1", "\tmov\tXYZ, R1"}));
  // A constant goes to S0TBUF without a prefix, since that form names the register by its short
  // number and uses no data page. A store from R1 uses the long address and needs page 3. For XYZ,
  // extpr sets the page and the extended register space in one prefix.
  EXPECT_EQ(Body(Clean(src, kPaged).asm_.value_or("")),
            (Strings{"\tmov\tS0TBUF, #65",
                     "\tmov\tR1, 0040000h", "\textp\t#3, #1", "\tmov\tS0TBUF, R1",
                     "\tmov\tR1, 0040000h", "\tadd\tR1, #1", "\textp\t#3, #1",
                     "\tmov\tS0TBUF, R1",
                     "\textpr\t#3, #1", "\tmov\tXYZ, #5",
                     "\tmov\tR1, 0040000h", "\textpr\t#3, #1", "\tmov\tXYZ, R1"}));
}

TEST(Assignment, WritingSfrFromVarParameterRegister) {
  const std::string src =
      "MODULE M;\n" + kSfrDecls +
      "VAR g: INTEGER;\n"
      "PROCEDURE* Q(VAR p: INTEGER);\nBEGIN S0TBUF := p\nEND Q;\n"
      "BEGIN g := 65; Q(g)\nEND M.\n";
  // With the default pages the word goes from the pointer to the register in one instruction. The
  // listing for mapped RAM is not compared; the simulation below checks its effect.
  EXPECT_EQ(ProcBody(Clean(src).asm_.value_or(""), "Q"),
            Strings{"\tmov\tS0TBUF, [R15]"});
  // In mapped RAM the word behind the parameter lies in a page of the RAM
  // range: the byte sent must still be the variable's value, 65.
  for (const auto& opts : {std::vector<std::string>{}, kPaged}) {
    auto sim = harness::Simulate(Clean(src, opts), "M.asm", {"--max", "100000"});
    EXPECT_EQ(sim.status, 0) << sim.output;
    // 65 is the ASCII code of A. The whole output is compared, so a wrong value and an additional
    // character both fail.
    EXPECT_EQ(sim.output, "A");
  }
}

TEST(Assignment, ReadingSfrsIntoModuleVariables) {
  const std::string src =
      "MODULE M;\n" + kSfrDecls +
      "VAR x: INTEGER;\nBEGIN x := S0RBUF; x := X\nEND M.\n";
  EXPECT_EQ(Body(Clean(src).asm_.value_or("")),
            (Strings{"\tmov\t0E000h, S0RBUF", "\textr\t#1", "\tmov\t0E000h, XYZ"}));
  // No page override appears here, unlike in the stores to S0TBUF. The special function register
  // is the short operand and the variable the long one, so an override to page 3 would move the
  // variable's address. extr changes no data page and can stay.
  EXPECT_EQ(Body(Clean(src, kPaged).asm_.value_or("")),
            (Strings{"\tmov\t0040000h, S0RBUF", "\textr\t#1", "\tmov\t0040000h, XYZ"}));
}

TEST(Assignment, ReadingSfrsIntoFrameVariables) {
  const std::string src =
      "MODULE M;\n" + kSfrDecls +
      "PROCEDURE P; VAR v: INTEGER;\nBEGIN v := S0RBUF; v := X; v := D\nEND P;\n"
      "PROCEDURE R(VAR p: INTEGER);\nBEGIN p := S0RBUF; p := X\nEND R;\n"
      "END M.\n";
  auto d = Clean(src).asm_.value_or("");
  EXPECT_EQ(ProcBody(d, "P"),
            (Strings{"\tmov\tR2, S0RBUF", "\tmov\t[R0+#0], R2",
                     "\textr\t#1", "\tmov\tR2, XYZ", "\tmov\t[R0+#0], R2",
                     "\textr\t#1", "\textr\t#1", "\tmov\tR2, AB", "\tmov\t[R0+#0], R2"}));
  // The register is read before the pointer is fetched, so the one instruction that extr covers is
  // the read. The value waits in R2 while R3 takes the address.
  EXPECT_EQ(ProcBody(d, "R"),
            (Strings{"\tmov\tR2, S0RBUF", "\tmov\tR3, [R0+#0]", "\tmov\t[R3], R2",
                     "\textr\t#1", "\tmov\tR2, XYZ", "\tmov\tR3, [R0+#0]",
                     "\tmov\t[R3], R2"}));
  auto p = Clean(src, kPaged).asm_.value_or("");
  // The override lasts for one instruction, the read into R2. The store to the frame comes after
  // it and so uses the program's own data pages again.
  EXPECT_EQ(ProcBody(p, "P"),
            (Strings{"\textp\t#3, #1", "\tmov\tR2, S0RBUF", "\tmov\t[R0+#0], R2",
                     "\textr\t#1", "\textp\t#3, #1", "\tmov\tR2, XYZ", "\tmov\t[R0+#0], R2",
                     "\textr\t#1", "\textpr\t#3, #1", "\tmov\tR2, AB",
                     "\tmov\t[R0+#0], R2"}));
  // The SFR is read into a register through DPP3: with another page there
  // the read needs the override too.
  EXPECT_EQ(ProcBody(p, "R"),
            (Strings{"\textp\t#3, #1", "\tmov\tR2, S0RBUF", "\tmov\tR3, [R0+#0]",
                     "\tmov\t[R3], R2", "\textpr\t#3, #1", "\tmov\tR2, XYZ",
                     "\tmov\tR3, [R0+#0]", "\tmov\t[R3], R2"}));
}

TEST(Assignment, ReadingSfrsIntoRegisterProcedureVariables) {
  const std::string src =
      "MODULE M;\n" + kSfrDecls +
      "PROCEDURE* Q(VAR p: INTEGER); VAR a: INTEGER;\n"
      "BEGIN a := S0RBUF; a := X; p := S0RBUF; p := X\nEND Q;\n"
      "END M.\n";
  // The variable a is R14 and the address of p is in R15. With the default pages a store through
  // the pointer takes the special function register directly, without a scratch register.
  EXPECT_EQ(ProcBody(Clean(src).asm_.value_or(""), "Q"),
            (Strings{"\tmov\tR14, S0RBUF",
                     "\textr\t#1", "\tmov\tR14, XYZ",
                     "\tmov\t[R15], S0RBUF",
                     "\textr\t#1", "\tmov\t[R15], XYZ"}));
  // With DPP3 on another page the override the SFR needs would also move
  // [R15] to page 3: the value goes through a scratch register.
  EXPECT_EQ(ProcBody(Clean(src, kPaged).asm_.value_or(""), "Q"),
            (Strings{"\textp\t#3, #1", "\tmov\tR14, S0RBUF",
                     "\textpr\t#3, #1", "\tmov\tR14, XYZ",
                     "\textp\t#3, #1", "\tmov\tR1, S0RBUF", "\tmov\t[R15], R1",
                     "\textpr\t#3, #1", "\tmov\tR1, XYZ", "\tmov\t[R15], R1"}));
}

// An SFR declared with "=" is written under its register name.
TEST(Assignment, SfrAliasIsWrittenUnderTheRegisterName) {
  auto r = Clean("MODULE M;\nSFR Led = P2;\nBEGIN Led := 3\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")), Strings{"\tmov\tP2, #3"});
}

// ---------------------------------------------------------------- messages

TEST(Assignment, Messages) {
  struct Case { std::string stmt; std::string msg; };
  // A comparison is not accepted as a value for a BOOLEAN variable, nor one special function
  // register as the source for another. For a constant as target the message depends on the
  // source. The texts must match exactly, including the space that begins " mode not Var?".
  const Case cases[] = {
      {"b := 5", "incompatible assignement"},
      {"b := x = 1", "incompatible assignement"},
      {"x := b", "incompatible assignement"},
      {"x := \"ab\"", "incompatible assignement"},
      {"S0TBUF := S0RBUF", "incompatible assignement"},
      {"S0TBUF := b", "incompatible assignement"},
      {"c := 3", "illegal assignement"},
      {"c := S0RBUF", " mode not Var?"},
      {"x := (x = 1) OR (x = 2)", "mode not Var?"},
  };
  // Each statement gets a module of its own, so a message can only come from that statement or the
  // shared declarations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stmt);
    auto r = CompileModule("MODULE M;\n" + kSfrDecls +
                           "CONST c = 1;\nVAR x: INTEGER; b: BOOLEAN;\n"
                           "BEGIN " + c.stmt + " END M.\n");
    EXPECT_EQ(r.status, 1);
    // The log is optional and is dereferenced below, so this has to be an ASSERT. A failure leaves
    // the whole test, and the remaining cases are not run.
    ASSERT_TRUE(r.log.has_value());
    EXPECT_EQ(Lines(*r.log), Strings{LogLine(5, c.msg)});
  }
}

TEST(Assignment, IncompatibleAssignmentWritesNothing) {
  auto r = CompileModule("MODULE M;\nVAR x: INTEGER; b: BOOLEAN;\nBEGIN b := 5\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")), Strings{});
}

// Variables of an enclosing procedure are out of reach: the item reports
// "level?!" where it is made, the store "level!" where it is compiled.
TEST(Assignment, VariableOfEnclosingProcedure) {
  // The target and the := are on separate lines, 5 and 6, so that the place where the item is made
  // differs from the place of the store.
  auto r = CompileModule(
      "MODULE M;\n"
      "PROCEDURE P; VAR u: INTEGER;\n"
      "PROCEDURE Q;\n"
      "BEGIN\n"
      "u \n"
      ":= 5\n"
      "END Q;\n"
      "BEGIN END P;\n"
      "END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  Strings log = Lines(*r.log);
  ASSERT_EQ(log.size(), 2u) << *r.log;
  EXPECT_EQ(log[0], LogLine(5, "level?!"));
  // The line number of the second message is left open. The text searched for cannot match the
  // first message, where a question mark stands between "level" and the exclamation mark.
  EXPECT_NE(log[1].find(" : level!"), std::string::npos) << log[1];
}

// ---------------------------------------------------------------- records

// Whole records of one type are copied without complaint; records of
// different types are incompatible.
TEST(Assignment, RecordOfTheSameTypeIsAssigned) {
  // The sources cover a named type, a record type written once for two variables, and copies
  // within a frame and between frame and module variables in both directions.
  const char* sources[] = {
      "MODULE M;\nTYPE R = RECORD a, b: INTEGER END;\nVAR r1, r2: R;\n"
      "BEGIN r1 := r2\nEND M.\n",
      "MODULE M;\nVAR r1, r2: RECORD a: INTEGER; f: BOOLEAN END;\n"
      "BEGIN r1 := r2; r2 := r1\nEND M.\n",
      "MODULE M;\nTYPE R = RECORD a, b, c: INTEGER END;\nVAR g: R;\n"
      "PROCEDURE P; VAR p, q: R;\nBEGIN p := q; p := g; g := p\nEND P;\n"
      "BEGIN END M.\n",
  };
  for (const char* src : sources) {
    SCOPED_TRACE(src);
    auto r = CompileModule(src);
    EXPECT_EQ(r.status, 0);
    // The streamed dereference is evaluated only when the check fails, which is when a log exists.
    EXPECT_FALSE(r.log.has_value()) << *r.log;
    EXPECT_TRUE(r.asm_.has_value());
  }
}

// A record element of an array as the source: whatever it compiles to, the
// compiler must finish.
TEST(Assignment, RecordElementOfArrayDoesNotCrash) {
  auto r = CompileModule(
      "MODULE M;\nTYPE R = RECORD a: INTEGER END;\n"
      "VAR r: ARRAY 2 OF R; s: R; i: INTEGER;\n"
      "BEGIN s := r[1]; s := r[i]; r[2] := s\nEND M.\n");
  // Status 0 and status 1, the status of a compilation with messages, are both accepted. Any other
  // status fails, and the assembler file must exist in either case.
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
  EXPECT_TRUE(r.asm_.has_value());
}

TEST(Assignment, RecordsOfDifferentTypesAreIncompatible) {
  auto r = CompileModule(
      "MODULE M;\nTYPE R = RECORD a, b: INTEGER END; S = RECORD c: INTEGER END;\n"
      "VAR r: R; s: S;\n"
      "BEGIN r := s END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, "incompatible assignement")});
}

TEST(Assignment, RecordAndIntegerAreIncompatible) {
  auto r = CompileModule(
      "MODULE M;\nTYPE R = RECORD a: INTEGER END;\nVAR r: R; x: INTEGER;\n"
      "BEGIN r := x END M.\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.log.has_value());
  // The record holds a single INTEGER, so both sides have the same size; the assignment is refused
  // for its types alone.
  EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, "incompatible assignement")});
}

}  // namespace
