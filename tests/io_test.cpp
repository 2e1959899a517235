// Serial I/O and Sleep: the framing and call lines of Write and WriteLn, the
// polling loop and store of Read for every kind of variable, the page
// override before S0RBUF in mapped RAM, and the messages of bad I/O calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sprocs/SProcs.h"
#include "support/asm.h"
#include "support/harness.h"

namespace {

using harness::CompileModule;
using harness::Lines;
using Strings = std::vector<std::string>;
using support::Body;
using support::Join;
using support::LogLine;
using support::ProcBody;

const std::vector<std::string> kPaged = {"-rs$40000", "-re$4FFFE"};  // DPP3 holds page 19

const Strings kOpen = {"\tpush\tPSW", "\tbclr\tIEN", "\tadd\tCP, #32", "\tnop"};
const Strings kClose = {"\tsub\tCP, #32", "\tpop\tPSW"};

// A module that must compile without messages and leave no register in use.
harness::Run Clean(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::Clean(src, opts, {.asmFile = true, .noRegUsed = true});
}

// ---------------------------------------------------------------- Write, WriteLn

// WriteLn(s, n:h) with s string constant 0 and n the first module variable.
TEST(Io, WriteLnOfStringAndHexNumber) {
  auto r = Clean("MODULE M;\nVAR n: INTEGER;\nBEGIN WriteLn(\"ab\", n:h)\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            (Strings{"\tpush\tPSW", "\tbclr\tIEN", "\tadd\tCP, #32", "\tnop",
                     "\tmov\tR1, #String0", "\tcall\twritestr",
                     "\tmov\tR1, 0E000h", "\tcall\twritehex",
                     "\tcall\twriteln",
                     "\tsub\tCP, #32", "\tpop\tPSW"}));
  Strings all = Lines(r.asm_.value_or(""));
  EXPECT_EQ(harness::Between(all, "String0:", "\tDB\t\"ab\", 0, 0"),
            (Strings{"String0:", "\tDB\t\"ab\", 0, 0"}));
}

TEST(Io, WriteDecimalAndHexadecimal) {
  auto r = Clean("MODULE M;\nVAR x, y: INTEGER;\nBEGIN Write(x, y:h)\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            Join({kOpen,
                  {"\tmov\tR1, 0E000h", "\tcall\twriteval",
                   "\tmov\tR1, 0E002h", "\tcall\twritehex"},
                  kClose}));
}

// A constant is passed in decimal; a string ignores the ":h" suffix.
TEST(Io, WriteConstantsAndStrings) {
  auto r = Clean("MODULE M;\nBEGIN Write(5, 300:h, \"s\":h); WriteLn(TRUE)\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            Join({kOpen,
                  {"\tmov\tR1, #5", "\tcall\twriteval",
                   "\tmov\tR1, #300", "\tcall\twritehex",
                   "\tmov\tR1, #String0", "\tcall\twritestr"},
                  kClose, kOpen,
                  {"\tmov\tR1, #1", "\tcall\twriteval", "\tcall\twriteln"},
                  kClose}));
}

TEST(Io, WriteLnWithoutParametersCallsWritelnWithInterruptsOff) {
  auto r = Clean("MODULE M;\nBEGIN WriteLn; WriteLn\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")),
            (Strings{"\tpush\tPSW", "\tbclr\tIEN", "\tcall\twriteln", "\tpop\tPSW",
                     "\tpush\tPSW", "\tbclr\tIEN", "\tcall\twriteln", "\tpop\tPSW"}));
}

// A small procedure's variables are read from its bank below the spare bank
// that the write statement runs in: R{k} lies at CP - 32 + 2k.
TEST(Io, WriteVariablesOfSmallProcedure) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE* Q(VAR p: INTEGER); VAR a: INTEGER;\n"
      "BEGIN Write(a, p:h)\nEND Q;\n"
      "END M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "Q"),
            Join({kOpen,
                  {"\tmov\tR1, CP", "\tsub\tR1, #4", "\tmov\tR1, [R1]",
                   "\tcall\twriteval",
                   "\tmov\tR1, CP", "\tsub\tR1, #2", "\tmov\tR1, [R1]", "\tmov\tR1, [R1]",
                   "\tcall\twritehex"},
                  kClose}));
}

// A frame procedure's variables are read through its R0, the first word of
// its bank.
TEST(Io, WriteVariablesOfFrameProcedure) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE P(VAR p: INTEGER); VAR v: INTEGER;\n"
      "BEGIN WriteLn(v, p)\nEND P;\n"
      "END M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "P"),
            Join({kOpen,
                  {"\tmov\tR0, CP", "\tsub\tR0, #32", "\tmov\tR0, [R0]",
                   "\tadd\tR0, #2", "\tmov\tR1, [R0]", "\tcall\twriteval",
                   "\tmov\tR0, CP", "\tsub\tR0, #32", "\tmov\tR0, [R0]",
                   "\tadd\tR0, #0", "\tmov\tR1, [R0]", "\tmov\tR1, [R1]",
                   "\tcall\twriteval",
                   "\tcall\twriteln"},
                  kClose}));
}

// ---------------------------------------------------------------- Read

Strings Poll(int label) {
  std::string l = std::to_string(label);
  while (l.size() < 5) l = "0" + l;
  return {"L" + l, "\tjnb\tS0RIR, L" + l, "\tbclr\tS0RIR"};
}

TEST(Io, ReadIntoModuleVariables) {
  const std::string src =
      "MODULE M;\nVAR u, v: INTEGER; b: BOOLEAN;\nBEGIN Read(v); Read(b)\nEND M.\n";
  EXPECT_EQ(Body(Clean(src).asm_.value_or("")),
            Join({Poll(1), {"\tmov\t0E002h, S0RBUF"},
                  Poll(2), {"\tmov\t0E004h, S0RBUF"}}));
}

TEST(Io, ReadIntoSmallProcedureVariables) {
  const std::string src =
      "MODULE M;\n"
      "PROCEDURE* Q(VAR p: INTEGER); VAR v: INTEGER;\n"
      "BEGIN Read(v); Read(p)\nEND Q;\n"
      "END M.\n";
  EXPECT_EQ(ProcBody(Clean(src).asm_.value_or(""), "Q"),
            Join({Poll(1), {"\tmov\tR14, S0RBUF"}, Poll(2), {"\tmov\t[R15], S0RBUF"}}));
  // In mapped RAM the move from S0RBUF needs the page override.
  Strings paged = ProcBody(Clean(src, kPaged).asm_.value_or(""), "Q");
  ASSERT_GE(paged.size(), 5u);
  EXPECT_EQ(Strings(paged.begin(), paged.begin() + 5),
            Join({Poll(1), {"\textp\t#3, #1", "\tmov\tR14, S0RBUF"}}));
}

TEST(Io, ReadIntoFrameProcedureVariables) {
  const std::string src =
      "MODULE M;\n"
      "PROCEDURE P(VAR p: INTEGER); VAR v: INTEGER;\n"
      "BEGIN Read(v); Read(p); v := 1\nEND P;\n"
      "END M.\n";
  // The scratch register is given back at once: the assignment after the
  // reads takes R2 again.
  EXPECT_EQ(ProcBody(Clean(src).asm_.value_or(""), "P"),
            Join({Poll(1), {"\tmov\tR2, S0RBUF", "\tmov\t[R0+#2], R2"},
                  Poll(2), {"\tmov\tR2, [R0+#0]", "\tmov\t[R2], S0RBUF"},
                  {"\tmov\tR2, #1", "\tmov\t[R0+#2], R2"}}));
  Strings paged = ProcBody(Clean(src, kPaged).asm_.value_or(""), "P");
  ASSERT_GE(paged.size(), 6u);
  EXPECT_EQ(Strings(paged.begin(), paged.begin() + 6),
            Join({Poll(1), {"\textp\t#3, #1", "\tmov\tR2, S0RBUF", "\tmov\t[R0+#2], R2"}}));
}

// Interrupt procedures may use the serial statements.
TEST(Io, ReadAndWriteInInterruptProcedure) {
  auto r = Clean(
      "MODULE M;\n"
      "PROCEDURE ISR [43]; VAR c: INTEGER;\n"
      "BEGIN Read(c); Write(c); Sleep\nEND ISR;\n"
      "END M.\n");
  EXPECT_EQ(ProcBody(r.asm_.value_or(""), "S0RINT"),
            Join({{"\tadd\tCP, #32", "\tnop"},
                  Poll(1), {"\tmov\tR15, S0RBUF"},
                  kOpen,
                  {"\tmov\tR1, CP", "\tsub\tR1, #2", "\tmov\tR1, [R1]", "\tcall\twriteval"},
                  kClose,
                  {"\tidle"}}));
}

// ---------------------------------------------------------------- Sleep

TEST(Io, SleepIsIdle) {
  auto r = Clean("MODULE M;\nBEGIN Sleep; Sleep\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")), (Strings{"\tidle", "\tidle"}));
  // Sleep alone writes nothing, so no output subroutines are appended.
  EXPECT_EQ(r.asm_.value_or("").find("writeln:"), std::string::npos);
}

// ---------------------------------------------------------------- messages

TEST(Io, Messages) {
  struct Case { std::string stmt; std::string msg; };
  const Case cases[] = {
      {"Write;", " (?!"},
      {"Write(a)", "bad writeparameter!"},
      {"WriteLn(x, a:h)", "bad writeparameter!"},
      {"Write(x:H)", "format?"},
      {"Read x", "(?"},
      {"Read(x;", ")?"},
      {"Read(a)", "bad readparameter!"},
      {"Read(5)", "read where to?"},
      {"Read(c)", "read where to?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stmt);
    auto r = CompileModule(
        "MODULE M;\nCONST c = 1;\nVAR x: INTEGER; a: ARRAY 2 OF INTEGER;\n"
        "BEGIN " + c.stmt + " END M.\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.log.has_value());
    EXPECT_EQ(Lines(*r.log), Strings{LogLine(4, c.msg)});
  }
}

// A bad format suffix drops that parameter.
TEST(Io, BadFormatDoesNotWriteTheParameter) {
  auto r = CompileModule("MODULE M;\nVAR x: INTEGER;\nBEGIN Write(x:H)\nEND M.\n");
  Strings body = Body(r.asm_.value_or(""));
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ(Strings(body.begin(), body.begin() + 4), kOpen);
  EXPECT_EQ(Strings(body.end() - 2, body.end()), kClose);
  for (const auto& l : body) EXPECT_NE(l, "\tmov\tR1, 0E000h");
}

// Read of a constant polls the receiver but stores nothing.
TEST(Io, ReadOfConstantPollsWithoutStore) {
  auto r = CompileModule("MODULE M;\nBEGIN Read(5)\nEND M.\n");
  EXPECT_EQ(Body(r.asm_.value_or("")), Poll(1));
}

// ---------------------------------------------------------------- in the simulator

// What the programs send over the serial channel, worked out from the source.
TEST(Io, ProgramsInTheSimulator) {
  struct Case { std::string src; std::vector<std::string> opts; std::string input, out; };
  const Case cases[] = {
      {"MODULE M;\nVAR n: INTEGER;\nBEGIN n := 255; WriteLn(\"ab\", n:h)\nEND M.\n",
       {}, "", "ab00FF\r\n"},
      {"MODULE M;\nVAR x: INTEGER;\nBEGIN x := 65535; Write(x, \" \", 0, \" \", 10:h)\nEND M.\n",
       {}, "", "65535 0 000A"},
      {"MODULE M;\nVAR x, y: INTEGER;\nBEGIN Read(x); Read(y); Write(x, \",\", y:h)\nEND M.\n",
       {}, "Az", "65,007A"},
      {"MODULE M;\nVAR x: INTEGER;\nBEGIN Read(x); WriteLn(x)\nEND M.\n",
       {"-rs$40000", "-re$4FFFE"}, "0", "48\r\n"},
      {"MODULE M;\nVAR a, b, c, d, e: INTEGER;\n"
       "PROCEDURE* Q(VAR p: INTEGER); VAR v: INTEGER;\nBEGIN Read(v); Read(p); b := v\nEND Q;\n"
       "PROCEDURE P(VAR p: INTEGER); VAR v: INTEGER;\nBEGIN Read(v); Read(p); d := v\nEND P;\n"
       "BEGIN Read(a); Q(c); P(e); Write(a, b, c, d, e)\nEND M.\n",
       {"-rs$40000", "-re$4FFFE"}, "12345", "4950515253"},
      {"MODULE M;\nVAR g: INTEGER;\n"
       "PROCEDURE* Q(VAR p: INTEGER; a: INTEGER); VAR v: INTEGER;\n"
       "BEGIN Read(v); p := v; Write(a, v)\nEND Q;\n"
       "PROCEDURE P(VAR p: INTEGER); VAR v: INTEGER;\n"
       "BEGIN Read(v); Read(p); WriteLn(v, p)\nEND P;\n"
       "BEGIN Q(g, 7); Write(g); P(g); Write(g)\nEND M.\n",
       {}, "123", "749495051\r\n51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto r = CompileModule(c.src, c.opts);
    EXPECT_FALSE(r.log.has_value()) << *r.log;
    auto sim = harness::Simulate(r, "M.asm", {"--max", "200000"}, c.input);
    EXPECT_EQ(sim.status, 0) << sim.output;
    EXPECT_EQ(sim.output, c.out);
  }
}

// At -op3 an output statement may call the serial routines from its own
// register bank, where they may change only the registers SProcs names:
// every general register a routine's instruction writes (its first
// operand, a pointer it steps) is one of them, and writeln writes none.
// The routines are read from the text of every form: both speeds, strings
// in the first page or read through a page of their own, -wd1.
TEST(Io, SerialRoutinesWriteOnlyTheRegistersNamedForThem) {
  const std::string src =
      "MODULE M;\nVAR x: INTEGER;\nBEGIN x := 5; WriteLn(\"ab\", x, x:h)\nEND M.\n";
  const std::vector<std::vector<std::string>> sets = {
      {"-op0"}, {"-op3"}, {"-op0", "-rs$40000", "-re$4FFFE"}, {"-op3", "-rs$40000", "-re$4FFFE"},
      {"-op3", "-wd1"}};
  for (const auto& opts : sets) {
    SCOPED_TRACE(opts.back());
    auto r = CompileModule(src, opts);
    ASSERT_TRUE(r.asm_.has_value());
    std::string routine;  // the routine whose lines these are ("" before the first)
    int seen = 0;
    for (const std::string& l : Lines(*r.asm_)) {
      for (const char* name : {"writestr", "writeval", "writehex", "writeln"})
        if (l == std::string(name) + ":") {
          routine = name;
          ++seen;
        }
      if (l.rfind("; Vektoren", 0) == 0) routine.clear();
      if (routine.empty() || l.empty() || l[0] != '\t') continue;
      const std::string ins = l.substr(1, l.find(';') == std::string::npos ? std::string::npos : l.find(';') - 1);
      const size_t tab = ins.find('\t');
      if (tab == std::string::npos) continue;
      const std::string mn = ins.substr(0, tab), ops = ins.substr(tab + 1);
      if (mn == "cmp" || mn.rfind("j", 0) == 0 || mn == "call" || mn.rfind("ext", 0) == 0) continue;
      // The first operand, and any register stepped by [Rn+] or [-Rn].
      std::vector<std::string> regs{ops.substr(0, ops.find(','))};
      for (size_t p = ops.find("[-R"); p != std::string::npos; p = ops.find("[-R", p + 1))
        regs.push_back(ops.substr(p + 2, ops.find(']', p) - p - 2));
      for (size_t p = ops.find("+]"); p != std::string::npos; p = ops.find("+]", p + 1))
        regs.push_back(ops.substr(ops.rfind('[', p) + 1, p - ops.rfind('[', p) - 1));
      for (std::string reg : regs) {
        reg.erase(0, reg.find_first_not_of(" \t"));
        if (reg.rfind("RL", 0) == 0 || reg.rfind("RH", 0) == 0) reg = "R" + reg.substr(2);
        if (reg.size() < 2 || reg[0] != 'R' || reg.find_first_not_of("0123456789", 1) != std::string::npos)
          continue;  // an SFR, a memory word, a bit of an SFR
        const int n = std::stoi(reg.substr(1));
        EXPECT_NE(routine, "writeln") << l;
        EXPECT_NE(SProcs::kSerialRegs >> n & 1u, 0u) << routine << ": " << l;
      }
    }
    EXPECT_EQ(seen, 4);
  }
}

}  // namespace
