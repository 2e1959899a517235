// Every jump condition, from preset flags and after cmp.
#include "fixture.h"

namespace c167sim::test {
namespace {

// Short names so that a table row can join flags with |; the mask then serves as the whole value
// written to PSW, so a flag a row leaves out is clear.
constexpr uint16_t N = F_N, C = F_C, V = F_V, Z = F_Z;

struct CondCase {
  const char* cond;
  uint16_t flags;
  bool taken;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of CondCase.
void PrintTo(const CondCase& c, std::ostream* os) {
  *os << c.cond << " with flags " << FlagLetters(c.flags) << (c.taken ? ": taken" : ": not taken");
}

// Test names must be unique within the suite and hold only letters, digits and underscores. The
// flag value in decimal keeps rows such as SLT with N and SLT with V apart.
std::string CondName(const CondCase& c) {
  return std::string(c.cond) + "_flags" + std::to_string(c.flags) + (c.taken ? "_taken" : "_not");
}

class Conditions : public ::testing::TestWithParam<CondCase> {};

TEST_P(Conditions, JumpTakenExactlyWhenConditionHolds) {
  const CondCase& c = GetParam();
  // R1 is cleared before PSW is loaded because a mov to a register sets flags itself; for the same
  // reason nothing may stand between the PSW write and the jump. Stop is the endless loop that
  // RunBody appends.
  std::string body = "mov R1, #0\nmov PSW, #" + std::to_string(c.flags) + "\n" +
                     "jmp " + c.cond + ", Yes\n" +
                     "mov R1, #2\njmp Stop\nYes:\nmov R1, #1\n";
  auto r = RunBody(body);
  ASSERT_EQ(r->status, 0) << r->m.message;
  // 1 comes only from the code at Yes and 2 only from the fall-through, so a leftover 0 means that
  // neither path ran.
  EXPECT_EQ(r->R(1), c.taken ? 1 : 2);
}

// Every condition but the unconditional one has rows for both outcomes. The signed ones compare N
// with V: SLT holds for N or V alone, but not for both, where the overflow has inverted the sign.
const CondCase kCondCases[] = {
    {"UC", 0, true},         {"cc_UC", N | C | V | Z, true},
    {"Z", Z, true},          {"Z", 0, false},          {"EQ", Z, true},   {"EQ", N, false},
    {"NZ", 0, true},         {"NZ", Z, false},         {"NE", C, true},   {"NE", Z | C, false},
    {"C", C, true},          {"C", 0, false},          {"ULT", C, true},  {"ULT", Z, false},
    {"NC", 0, true},         {"NC", C, false},         {"UGE", Z, true},  {"UGE", C, false},
    {"UGT", 0, true},        {"UGT", C, false},        {"UGT", Z, false}, {"UGT", N | V, true},
    {"ULE", C, true},        {"ULE", Z, true},         {"ULE", 0, false}, {"ULE", N, false},
    {"N", N, true},          {"N", 0, false},          {"NN", 0, true},   {"NN", N, false},
    {"V", V, true},          {"V", 0, false},          {"NV", 0, true},   {"NV", V, false},
    {"SLT", N, true},        {"SLT", V, true},         {"SLT", N | V, false}, {"SLT", 0, false},
    {"SGE", N | V, true},    {"SGE", 0, true},         {"SGE", N, false}, {"SGE", V, false},
    {"SGT", 0, true},        {"SGT", N | V, true},     {"SGT", Z, false}, {"SGT", N, false},
    {"SLE", Z, true},        {"SLE", N, true},         {"SLE", V, true},  {"SLE", 0, false},
    {"SLE", N | V, false},
};

INSTANTIATE_TEST_SUITE_P(Jmp, Conditions, ::testing::ValuesIn(kCondCases),
                         [](const auto& info) { return CondName(info.param); });

struct CmpCase {
  const char* name;
  // The test computes a - b. In SltOverflow 8000h - 1 = 7FFFh leaves N clear and V set, so SLT
  // holds; in SgtOverflow 7FFFh - 0FFFFh = 8000h sets both, so SGT holds.
  uint16_t a, b;
  const char* cond;
  bool taken;
};

void PrintTo(const CmpCase& c, std::ostream* os) {
  *os << c.name << ": cmp " << HexWord(c.a) << ", " << HexWord(c.b) << " then " << c.cond
      << (c.taken ? ": taken" : ": not taken");
}

class AfterCmp : public ::testing::TestWithParam<CmpCase> {};

TEST_P(AfterCmp, ComparesAsTheConditionSays) {
  const CmpCase& c = GetParam();
  // The jump directly follows cmp, as a mov between them would replace the flags. When it is not
  // taken, R1 keeps its initial 0.
  std::string body = "mov R1, #0\nmov R2, #" + std::to_string(c.a) + "\nmov R3, #" +
                     std::to_string(c.b) + "\ncmp R2, R3\njmp " + c.cond +
                     ", Yes\njmp Stop\nYes:\nmov R1, #1\n";
  auto r = RunBody(body);
  ASSERT_EQ(r->status, 0) << r->m.message;
  EXPECT_EQ(r->R(1), c.taken ? 1 : 0);
}

// 1 against 0FFFFh tells unsigned from signed: 1 < 65535 but 1 > -1.
const CmpCase kCmpCases[] = {
    {"UltSmaller", 1, 0xFFFF, "ULT", true},   {"UltEqual", 7, 7, "ULT", false},
    {"UgeEqual", 7, 7, "UGE", true},          {"UgeSmaller", 1, 0xFFFF, "UGE", false},
    {"UgtGreater", 0xFFFF, 1, "UGT", true},   {"UgtEqual", 7, 7, "UGT", false},
    {"UleEqual", 7, 7, "ULE", true},          {"UleGreater", 0xFFFF, 1, "ULE", false},
    {"SltSignedSmaller", 0xFFFF, 1, "SLT", true}, {"SltSignedGreater", 1, 0xFFFF, "SLT", false},
    {"SltOverflow", 0x8000, 1, "SLT", true},  {"SgtOverflow", 0x7FFF, 0xFFFF, "SGT", true},
    {"SgeEqual", 5, 5, "SGE", true},          {"SleSmaller", 0xFFFE, 0xFFFF, "SLE", true},
    {"EqEqual", 0x1234, 0x1234, "EQ", true},  {"NeEqual", 0x1234, 0x1234, "NE", false},
};

// The name field becomes the test name unchanged, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Jmp, AfterCmp, ::testing::ValuesIn(kCmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace c167sim::test
