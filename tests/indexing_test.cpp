// Array elements, record fields and the FOR increment: the address
// arithmetic each kind of array and index compiles to, the field offsets,
// and when the loop variable is written back at each optimisation level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/harness.h"

namespace {

using support::Join;
using support::LogLine;
using support::LogOf;
using support::Text;

// The main body or a procedure of a module that must compile without
// messages and leave no register in use.
Text CleanBody(const std::string& src, const std::vector<std::string>& opts = {}) {
  return support::CleanBody(src, opts, {.asmFile = true, .noRegUsed = true});
}

Text CleanProc(const std::string& src, const std::string& name,
               const std::vector<std::string>& opts = {}) {
  return support::CleanProc(src, name, opts, {.asmFile = true, .noRegUsed = true});
}

Text Ret(const std::string& name) { return {"\tsub\tCP, #32", "\tret\t\t\t\t; " + name}; }

// a: ARRAY 10 OF INTEGER at 0E000h..0E013h, i 0E014h, j 0E016h, x 0E018h.
std::string ModArray(const std::string& stmts) {
  return "MODULE M; VAR a: ARRAY 10 OF INTEGER; i, j, x: INTEGER; BEGIN " + stmts +
         " END M.\n";
}

// A constant index into a module array reads the element's word directly;
// the index is not checked against the length.
TEST(Indexing, ModuleArrayConstantIndexReadsTheElement) {
  struct {
    const char* index;
    const char* adr;
  } cases[] = {{"1", "0E000h"}, {"3", "0E004h"}, {"10", "0E012h"},
               {"0", "0DFFEh"}, {"11", "0E014h"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CleanBody(ModArray(std::string("x := a[") + c.index + "]")),
              (Text{"mainstart:", std::string("\tmov\tR1, ") + c.adr, "\tmov\t0E018h, R1"}))
        << c.index;
  }
}

// A computed index: the register starts one element before the array, the
// index is scaled by the element size (a shift for one word) and added;
// the store then goes through that address.
TEST(Indexing, ModuleArrayComputedIndex) {
  Text index = {"mainstart:", "\tmov\tR1, #0DFFEh", "\tmov\tR2, 0E014h", "\tshl\tR2, #1",
                "\tadd\tR1, R2"};
  EXPECT_EQ(CleanBody(ModArray("a[i] := x")),
            Join({index, {"\tmov\tR2, 0E018h", "\tmov\t[R1], R2"}}));
  // At level 2 the index register keeps i's value in the cache, so the
  // source takes R3.
  EXPECT_EQ(CleanBody(ModArray("a[i] := x"), {"-op2"}),
            Join({index, {"\tmov\tR3, 0E018h", "\tmov\t[R1], R3"}}));
  // Element to element is a memory-to-memory move through both addresses.
  EXPECT_EQ(CleanBody(ModArray("a[i] := a[j]")),
            Join({index,
                  {"\tmov\tR2, #0DFFEh", "\tmov\tR3, 0E016h", "\tshl\tR3, #1", "\tadd\tR2, R3",
                   "\tmov\t[R1], [R2]"}}));
}

// An index computed into a register is copied before it is scaled; the
// original register is given back.
TEST(Indexing, ComputedIndexValueIsCopied) {
  EXPECT_EQ(CleanBody(ModArray("a[i + 1] := x")),
            (Text{"mainstart:", "\tmov\tR1, 0E014h", "\tadd\tR1, #1", "\tmov\tR2, #0DFFEh",
                  "\tmov\tR3, R1", "\tshl\tR3, #1", "\tadd\tR2, R3", "\tmov\tR1, 0E018h",
                  "\tmov\t[R2], R1"}));
}

// In a frame procedure a constant index is just another frame slot; a
// computed one builds the address from R0.
TEST(Indexing, FrameArray) {
  std::string src =
      "MODULE M; VAR g: INTEGER; PROCEDURE P; VAR a: ARRAY 10 OF INTEGER; i, v: INTEGER; "
      "BEGIN a[3] := v; a[i] := v; g := a[2] END P; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P"),
            Join({{"P:",
                   "\tmov\tR2, [R0+#22]",
                   "\tmov\t[R0+#4], R2",
                   "\tmov\tR2, R0",
                   "\tadd\tR2, #-2",
                   "\tmov\tR3, [R0+#20]",
                   "\tshl\tR3, #1",
                   "\tadd\tR2, R3",
                   "\tmov\tR3, [R0+#22]",
                   "\tmov\t[R2+#0], R3",
                   "\tmov\tR2, [R0+#2]",
                   "\tmov\t0E000h, R2"},
                  Ret("P")}));
}

// A register procedure's variable used as index is copied out of its own
// register, which keeps the variable's value.
TEST(Indexing, RegisterVariableIndexIsCopied) {
  std::string src =
      "MODULE M; VAR a: ARRAY 4 OF INTEGER; PROCEDURE* Q; VAR k: INTEGER; "
      "BEGIN a[k] := 1 END Q; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "Q"),
            Join({{"Q:", "\tmov\tR1, #0DFFEh", "\tmov\tR2, R15", "\tshl\tR2, #1",
                   "\tadd\tR1, R2", "\tmov\tR2, #1", "\tmov\t[R1], R2"},
                  Ret("Q")}));
}

// The first lines of a body, up to the given count (the copy of a whole
// record element that follows is not fixed line by line).
Text Prefix(const Text& body, size_t n) {
  return Text(body.begin(), body.begin() + static_cast<long>(std::min(n, body.size())));
}

// Elements that are no power of two in size are scaled with "mulu"; MDL is
// an SFR read through DPP3, so when DPP3 is not page 3 the read takes the
// page override.
TEST(Indexing, OddElementSizeIsScaledByMultiplication) {
  std::string src =
      "MODULE M; TYPE R = RECORD x, y, z: INTEGER END; VAR a: ARRAY 3 OF R; i, j: INTEGER; "
      "BEGIN a[i] := a[j] END M.\n";
  Text body = CleanBody(src);
  EXPECT_EQ(Prefix(body, 13),
            (Text{"mainstart:", "\tmov\tR1, #0DFFAh", "\tmov\tR2, 0E012h", "\tmov\tR3, #6",
                  "\tmulu\tR2, R3", "\tmov\tR2, MDL", "\tadd\tR1, R2", "\tmov\tR2, #0DFFAh",
                  "\tmov\tR3, 0E014h", "\tmov\tR4, #6", "\tmulu\tR3, R4", "\tmov\tR3, MDL",
                  "\tadd\tR2, R3"}));
  // With RAM in page 7, reached through DPP3, the address in a register is
  // the 16-bit one: 0BFFAh for 01BFFAh.
  body = CleanBody(src, {"-rs$1C000", "-re$1C7FE"});
  EXPECT_EQ(Prefix(body, 13),
            (Text{"mainstart:", "\tmov\tR1, #0BFFAh", "\tmov\tR2, 001C012h", "\tmov\tR3, #6",
                  "\tmulu\tR2, R3", "\textp\t#3, #1", "\tmov\tR2, MDL", "\tadd\tR1, R2",
                  "\tmov\tR2, #0BFFAh", "\tmov\tR3, 001C014h", "\tmov\tR4, #6", "\tmulu\tR3, R4",
                  "\textp\t#3, #1"}));
}

// Inside a FOR loop at level 1 the index variable is found in the loop's
// register; that register is shared, so it is copied before the shift and
// the loop variable keeps its value.
TEST(Indexing, SharedIndexRegisterIsCopiedBeforeScaling) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR a: ARRAY 4 OF INTEGER; i: INTEGER; "
      "BEGIN FOR i := 1 TO 4 DO a[i] := 0 END END P; BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}),
            Join({{"P:",
                   "\tmov\tR2, #1",
                   "\tmov\t[R0+#8], R2",
                   "L00001:\t\t\t\t\t; start for",
                   "\tcmp\tR2, #4",
                   "\tjmp\tUGT, L00002",
                   "\tmov\tR3, R0",
                   "\tadd\tR3, #-2",
                   "\tmov\tR4, R2",
                   "\tshl\tR4, #1",
                   "\tadd\tR3, R4",
                   "\tmov\tR4, #0",
                   "\tmov\t[R3+#0], R4",
                   "\tadd\tR2, #1",
                   "\tmov\t[R0+#8], R2",
                   "\tjmp\tL00001",
                   "L00002:\t\t\t\t\t; end for",
                   "\tmov\t[R0+#8], R2"},
                  Ret("P")}));
  // Without the cache the index is loaded into a register of its own.
  EXPECT_EQ(CleanProc(src, "P", {"-op0"}),
            Join({{"P:",
                   "\tmov\tR2, #1",
                   "\tmov\t[R0+#8], R2",
                   "\tmov\tR2, [R0+#8]",
                   "L00001:\t\t\t\t\t; start for",
                   "\tcmp\tR2, #4",
                   "\tjmp\tUGT, L00002",
                   "\tmov\tR3, R0",
                   "\tadd\tR3, #-2",
                   "\tmov\tR4, [R0+#8]",
                   "\tshl\tR4, #1",
                   "\tadd\tR3, R4",
                   "\tmov\tR4, #0",
                   "\tmov\t[R3+#0], R4",
                   "\tadd\tR2, #1",
                   "\tmov\t[R0+#8], R2",
                   "\tjmp\tL00001",
                   "L00002:\t\t\t\t\t; end for"},
                  Ret("P")}));
}

// Checks the scaling part of an index: after `fetch` (the lines that load
// the VAR parameter's value into `value`), the value is shifted, in its own
// register or in a copy of it, and added to the address register `adr`;
// then the constant 1 is stored through `adr`. Returns the lines after the
// fetch so that a failure shows them.
void ExpectScaledAfterFetch(const Text& code, const Text& fetch, const std::string& value,
                            const std::string& adr) {
  auto at = std::search(code.begin(), code.end(), fetch.begin(), fetch.end());
  ASSERT_NE(at, code.end()) << "fetch lines missing";
  Text rest(at + static_cast<long>(fetch.size()), code.end());
  std::string idx = value;
  size_t k = 0;
  // A copy into a register of its own is allowed before the shift.
  if (k < rest.size() && rest[k].rfind("\tmov\tR", 0) == 0 &&
      rest[k].size() > value.size() + 2 &&
      rest[k].compare(rest[k].size() - value.size() - 2, std::string::npos, ", " + value) == 0) {
    idx = rest[k].substr(5, rest[k].find(',') - 5);
    ++k;
  }
  ASSERT_LT(k + 3, rest.size());
  EXPECT_EQ(rest[k], "\tshl\t" + idx + ", #1");
  EXPECT_EQ(rest[k + 1], "\tadd\t" + adr + ", " + idx);
  std::string src = rest[k + 2].substr(5, rest[k + 2].find(',') - 5);
  EXPECT_EQ(rest[k + 2], "\tmov\t" + src + ", #1");
  EXPECT_EQ(rest[k + 3], "\tmov\t[" + adr + "], " + src);
}

// A VAR parameter used as index is loaded (through its address) before it
// is scaled.
TEST(Indexing, VarParameterIndexIsLoadedFirst) {
  Text p = CleanProc("MODULE M; VAR a: ARRAY 4 OF INTEGER; PROCEDURE P(VAR k: INTEGER); "
                     "BEGIN a[k] := 1 END P; BEGIN END M.\n",
                     "P");
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[1], "\tmov\tR2, #0DFFEh");
  ExpectScaledAfterFetch(p, {"\tmov\tR3, [R0+#0]", "\tmov\tR3, [R3]"}, "R3", "R2");

  Text q = CleanProc("MODULE M; VAR a: ARRAY 4 OF INTEGER; PROCEDURE* Q(VAR k: INTEGER); "
                     "BEGIN a[k] := 1 END Q; BEGIN END M.\n",
                     "Q");
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[1], "\tmov\tR1, #0DFFEh");
  ExpectScaledAfterFetch(q, {"\tmov\tR2, [R15]"}, "R2", "R1");
}

// A field is addressed at its offset within the record, in module memory
// and in a frame alike.
TEST(Indexing, RecordFieldsAreAtTheirOffsets) {
  EXPECT_EQ(CleanBody("MODULE M; TYPE R = RECORD x, y: INTEGER; f: BOOLEAN END; "
                      "VAR r: R; v: INTEGER; BEGIN r.y := v; r.f := TRUE; v := r.x END M.\n"),
            (Text{"mainstart:", "\tmov\tR1, 0E006h", "\tmov\t0E002h, R1", "\tmov\tR1, #1",
                  "\tmov\t0E004h, R1", "\tmov\tR1, 0E000h", "\tmov\t0E006h, R1"}));
  EXPECT_EQ(CleanProc("MODULE M; TYPE R = RECORD x, y: INTEGER; f: BOOLEAN END; "
                      "PROCEDURE P; VAR r: R; v: INTEGER; "
                      "BEGIN r.y := v; r.f := TRUE; v := r.x END P; BEGIN END M.\n",
                      "P"),
            Join({{"P:", "\tmov\tR2, [R0+#6]", "\tmov\t[R0+#2], R2", "\tmov\tR2, #1",
                   "\tmov\t[R0+#4], R2", "\tmov\tR2, [R0+#0]", "\tmov\t[R0+#6], R2"},
                  Ret("P")}));
}

// Fields of records that are not plain variables (in a register procedure,
// behind a VAR parameter, in an interrupt procedure) compile without a crash.
TEST(Indexing, FieldOfNonVariableRecordDoesNotCrash) {
  const char* head = "MODULE M; TYPE R = RECORD x, y: INTEGER END; VAR g: INTEGER; ";
  const char* cases[] = {
      "PROCEDURE* Q; VAR r: R; BEGIN r.y := 1; g := r.x END Q; BEGIN END M.\n",
      "PROCEDURE P(VAR r: R); BEGIN r.y := 1; g := r.y END P; BEGIN END M.\n",
      "PROCEDURE* Q(VAR r: R); BEGIN r.y := g; g := r.y END Q; BEGIN END M.\n",
      "PROCEDURE ISR [32]; VAR r: R; BEGIN r.x := 1; g := r.y END ISR; BEGIN END M.\n",
      "PROCEDURE P(r: R); BEGIN g := r.y; r.x := g END P; BEGIN END M.\n",
  };
  for (const char* c : cases) {
    harness::Run r = harness::CompileModule(std::string(head) + c);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << c << "\nstatus " << r.status;
  }
}

// A whole array or record selected with a computed index is reached through
// its address, and has no value a register could hold: operators, relations
// and indexes refuse it, and no word is read through the address as if it
// were the value (that once made "g := r[i].a + 1" compile silently).
TEST(Indexing, WholeStructureThroughAnAddressIsNoValue) {
  const std::string head =
      "MODULE M; TYPE V = ARRAY 3 OF INTEGER; R = RECORD a: V; b: INTEGER END; "
      "VAR r: ARRAY 4 OF R; m: ARRAY 3 OF V; w: V; g, i: INTEGER; BEGIN i := 2; ";
  struct Case { const char* stmt; const char* msg; };
  const Case cases[] = {
      {"g := r[i].a + 1", "incompatible assignement"},
      {"g := m[i] * 2", "incompatible assignement"},
      {"g := r[i] + 1", "incompatible assignement"},
      {"IF r[i].a < 3 THEN g := 1 END", "bad type!"},
      {"IF m[i] = w THEN g := 1 END", "bad type!"},
      {"g := w[r[i].a]", "bad index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stmt);
    harness::Run r = harness::CompileModule(head + c.stmt + " END M.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LogOf(r), Text{LogLine(1, c.msg)});
    if (std::string(c.msg) == "bad index") continue;  // the store goes on after the report
    for (const std::string& line : harness::Lines(r.asm_.value_or("")))
      EXPECT_EQ(line.find(", [R"), std::string::npos) << line;
  }
}

// FOR over a module variable: every increment is written back at once, at
// every level, because the body reads the variable from memory (module
// variables are never cached); from level 1 on it is written once more after
// the loop. Level 2 avoids the register that holds the start value.
TEST(Indexing, ForIncrementOfModuleVariable) {
  std::string src = "MODULE M; VAR i: INTEGER; BEGIN FOR i := 1 TO 3 DO END END M.\n";
  EXPECT_EQ(CleanBody(src, {"-op0"}),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1", "\tmov\tR1, 0E000h",
                  "L00001:\t\t\t\t\t; start for", "\tcmp\tR1, #3", "\tjmp\tUGT, L00002",
                  "\tadd\tR1, #1", "\tmov\t0E000h, R1", "\tjmp\tL00001",
                  "L00002:\t\t\t\t\t; end for"}));
  EXPECT_EQ(CleanBody(src, {"-op1"}),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1", "\tmov\tR1, 0E000h",
                  "L00001:\t\t\t\t\t; start for", "\tcmp\tR1, #3", "\tjmp\tUGT, L00002",
                  "\tadd\tR1, #1", "\tmov\t0E000h, R1", "\tjmp\tL00001",
                  "L00002:\t\t\t\t\t; end for", "\tmov\t0E000h, R1"}));
  EXPECT_EQ(CleanBody(src, {"-op2"}),
            (Text{"mainstart:", "\tmov\tR1, #1", "\tmov\t0E000h, R1", "\tmov\tR2, 0E000h",
                  "L00001:\t\t\t\t\t; start for", "\tcmp\tR2, #3", "\tjmp\tUGT, L00002",
                  "\tadd\tR2, #1", "\tmov\t0E000h, R2", "\tjmp\tL00001",
                  "L00002:\t\t\t\t\t; end for", "\tmov\t0E000h, R2"}));
}

// FOR over a frame variable: the same rule with frame slots (a write
// statement or a parameter in the body reads the slot); from level 1 the
// start value is found in its register without a load.
TEST(Indexing, ForIncrementOfFrameVariable) {
  std::string src =
      "MODULE M; PROCEDURE P; VAR i: INTEGER; BEGIN FOR i := 1 TO 3 DO END END P; "
      "BEGIN END M.\n";
  EXPECT_EQ(CleanProc(src, "P", {"-op0"}),
            Join({{"P:", "\tmov\tR2, #1", "\tmov\t[R0+#0], R2", "\tmov\tR2, [R0+#0]",
                   "L00001:\t\t\t\t\t; start for", "\tcmp\tR2, #3", "\tjmp\tUGT, L00002",
                   "\tadd\tR2, #1", "\tmov\t[R0+#0], R2", "\tjmp\tL00001",
                   "L00002:\t\t\t\t\t; end for"},
                  Ret("P")}));
  EXPECT_EQ(CleanProc(src, "P", {"-op1"}),
            Join({{"P:", "\tmov\tR2, #1", "\tmov\t[R0+#0], R2", "L00001:\t\t\t\t\t; start for",
                   "\tcmp\tR2, #3", "\tjmp\tUGT, L00002", "\tadd\tR2, #1",
                   "\tmov\t[R0+#0], R2", "\tjmp\tL00001", "L00002:\t\t\t\t\t; end for",
                   "\tmov\t[R0+#0], R2"},
                  Ret("P")}));
}

// In a register procedure the loop variable is its register: it is
// incremented in place and never written back.
TEST(Indexing, ForIncrementOfRegisterVariable) {
  std::string src =
      "MODULE M; PROCEDURE* Q; VAR i: INTEGER; BEGIN FOR i := 1 TO 3 DO END END Q; "
      "BEGIN END M.\n";
  Text want = Join({{"Q:", "\tmov\tR15, #1", "L00001:\t\t\t\t\t; start for", "\tcmp\tR15, #3",
                     "\tjmp\tUGT, L00002", "\tadd\tR15, #1", "\tjmp\tL00001",
                     "L00002:\t\t\t\t\t; end for"},
                    Ret("Q")});
  EXPECT_EQ(CleanProc(src, "Q", {"-op0"}), want);
  EXPECT_EQ(CleanProc(src, "Q", {"-op1"}), want);
}

// A FOR variable of an enclosing procedure cannot be incremented: "level?"
// at the end of the loop, after "level?!" where it is named.
TEST(Indexing, ForVariableOfEnclosingProcedure) {
  harness::Run r = harness::CompileModule(
      "MODULE M; \n"
      "PROCEDURE P; VAR a: INTEGER; \n"
      "PROCEDURE Q; \n"
      "BEGIN FOR a := 1 TO 3 DO \n"
      "END \n"
      "END Q; \n"
      "END P; \n"
      "BEGIN END M.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LogOf(r), (Text{LogLine(4, "level?!"), LogLine(5, "level?")}));
}

}  // namespace

// A constant index far outside its array whose element no operand can
// address is an error; index 0 and n + 1 and every index that still gives
// an operand compile as before. Module level: the element's words must lie
// in a page a DPP holds (default DPPs: pages 0 to 3, the first 64 KB; with
// -rs$40000 pages 16 to 19). Frame: [R0+#d] takes a 16-bit d. An array
// through its address (an element of an array of arrays selected with a
// computed index): "add Rn, #d" takes a 16-bit d.
TEST(Indexing, ConstantIndexWithoutAnOperandIsAnError) {
  const std::string mod = "MODULE M; VAR a: ARRAY 3 OF INTEGER; BEGIN ";
  const std::string frame = "MODULE M; PROCEDURE P; VAR b: ARRAY 3 OF INTEGER; BEGIN ";
  const std::string nested =
      "MODULE M; VAR m: ARRAY 3 OF ARRAY 3 OF INTEGER; i: INTEGER; BEGIN i := 1; ";
  struct Case {
    std::string src;
    std::vector<std::string> options;
    const char* line;  // a line (or its end) that reaches the element, or "" for the error
  };
  const Case cases[] = {
      {mod + "a[$7FFF] := 1 END M.\n", {}, ""},               // 001DFFCh
      {mod + "a[$2000] := 1 END M.\n", {}, ""},               // 0011FFEh, page 4
      {mod + "a[$1000] := 1 END M.\n", {}, "\tmov\t0FFFEh, R1"},  // the last word of page 3
      {mod + "a[$1001] := 1 END M.\n", {}, ""},                      // 0010000h, page 4
      {mod + "a[0] := 1 END M.\n", {}, "\tmov\t0DFFEh, R1"},
      {mod + "a[4] := 1 END M.\n", {}, "\tmov\t0E006h, R1"},
      {mod + "a[$2000] := 1 END M.\n", {"-rs$40000", "-re$4FFFE"}, "\tmov\t0043FFEh, R1"},
      {mod + "a[$8001] := 1 END M.\n", {"-rs$40000", "-re$4FFFE"}, ""},  // 0050000h, page 20
      {frame + "b[65535] := 1 END P; BEGIN P END M.\n", {}, ""},   // [R0+#131068]
      {frame + "b[32769] := 1 END P; BEGIN P END M.\n", {}, ""},   // [R0+#65536]
      {frame + "b[32768] := 1 END P; BEGIN P END M.\n", {}, "\tmov\t[R0+#65534], R2"},
      {nested + "m[i][40000] := 1 END M.\n", {}, ""},  // add #79998
      {nested + "m[i][32768] := 1 END M.\n", {}, ", #65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    harness::Run r = harness::CompileModule(c.src, c.options);
    if (*c.line == '\0') {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(LogOf(r), Text{LogLine(1, "index out of range")});
      continue;
    }
    EXPECT_EQ(r.status, 0);
    bool found = false;
    for (const std::string& line : harness::Lines(r.asm_.value_or("")))
      found |= line.size() >= std::strlen(c.line) &&
               line.compare(line.size() - std::strlen(c.line), std::string::npos, c.line) == 0;
    EXPECT_TRUE(found) << c.line << "\n" << r.asm_.value_or("");
  }
}
