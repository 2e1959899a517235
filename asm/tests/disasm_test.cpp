// The instruction table read three ways: every row's encoding decodes to
// that row, and its disassembly assembles to the same bytes; the
// disassembler on hand-worked images; c167asm --disasm on the compiled
// examples, the benchmark kernels and the hand-written programs.
#include <sys/wait.h>

#include <cstdlib>

#include "asm/disasm.h"
#include "asm/hex.h"
#include "asm_fixture.h"
#include "chip/instructions.h"
#include "chip/sfr.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;
using isa::Opd;

// A value for a field of each class that makes the assembler choose this
// row's form: a long immediate where a short one exists, a displacement
// other than 0, an SFR (CP, 08h) where a GPR would be a shorter form.
uint32_t Sample(Opd c, bool second, bool byte) {
  switch (c) {
    case Opd::Rw: case Opd::Rb: case Opd::RwBoth: return 5;
    case Opd::RwF: return 0xF5;
    case Opd::Reg: case Opd::RegW: return 0x08;
    case Opd::Mem: return 0x1234;
    case Opd::Ind: case Opd::Inc: case Opd::Dec: return 9;
    case Opd::IndI: case Opd::IncI: return 2;
    case Opd::Disp: return second ? 0x10 : 9;
    case Opd::Imm3: return 5;
    case Opd::Imm4: return 9;
    case Opd::Imm: return byte ? 0x34 : 0x1234;  // "## 00" in the byte forms
    case Opd::Bit: return second ? 3 : 0x08;  // 0FD10h.3
    case Opd::BitWord: return 0x88;           // PSW
    case Opd::Mask8: return 0xF0;
    case Opd::Data8: return 0x50;
    case Opd::Cond: return 2;  // Z
    case Opd::Rel: return 0x10;
    case Opd::Caddr: return 0x0300;
    case Opd::Seg: return 2;
    case Opd::Trap: return 0x2B;
    case Opd::Page: return 0x3FF;
    case Opd::Segment: return 0x12;
    case Opd::Count: return 2;  // #3
    case Opd::None: break;
  }
  return 0;
}

uint32_t SampleWord(const isa::Row& row) {
  uint32_t w = row.bits;
  for (const isa::OpdFields& o : row.opd) {
    if (o.cls == Opd::None) break;
    w = isa::Put(w, o.a, Sample(o.cls, false, row.byte));
    if (o.b.width) w = isa::Put(w, o.b, Sample(o.cls, o.cls != Opd::RwBoth, row.byte));
  }
  return w;
}

std::string Bytes(const std::vector<uint8_t>& b) {
  std::string s;
  for (uint8_t x : b) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X", unsigned(x));
    s += (s.empty() ? "" : " ") + std::string(t);
  }
  return s;
}

class EveryRow : public ::testing::TestWithParam<int> {};

TEST_P(EveryRow, DecodesToItselfAndReassembles) {
  const isa::Row& row = isa::kRows[GetParam()];
  uint32_t word = SampleWord(row);
  bool protectedFault = true;
  EXPECT_EQ(isa::Match(word, protectedFault), GetParam());
  EXPECT_FALSE(protectedFault);
  std::map<uint32_t, uint8_t> image;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < row.size; ++i) {
    bytes.push_back(uint8_t(word >> (8 * i)));
    image[0x1000 + uint32_t(i)] = bytes.back();
  }
  ExtState ext;
  DisasmLine l = DisassembleAt(image, 0x1000, ext);
  ASSERT_FALSE(l.data) << l.decoded;
  EXPECT_EQ(l.text.substr(0, l.text.find('\t')), row.mnem);
  EXPECT_EQ(Assemble(l.text, 0x1000), Bytes(bytes)) << l.text;
}

std::string RowName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kClass[] = {
      "",     "Rw",  "Rb",   "RwBoth", "RwF",  "Reg",  "RegW", "Mem",   "Ind",   "Inc",
      "Dec",  "IndI", "IncI", "Disp",  "Imm3", "Imm4", "Imm",  "Bit",   "BitWord", "Mask8",
      "Data8", "Cond", "Rel", "Caddr", "Seg",  "Trap", "Page", "Segment", "Count"};
  // ORDER: follows enum class Opd.
  static_assert(sizeof kClass / sizeof kClass[0] == size_t(Opd::Count) + 1);
  const isa::Row& row = isa::kRows[info.param];
  std::string name = std::to_string(info.param) + "_" + row.mnem;
  for (const isa::OpdFields& o : row.opd)
    if (o.cls != Opd::None) name += std::string("_") + kClass[int(o.cls)];
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryRow, ::testing::Range(0, isa::kRowCount), RowName);

// The encodings of the chip's reference vectors, as text.
TEST(Disassemble, ReferenceVectors) {
  struct Case {
    uint32_t addr;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {0x200, {0x00, 0x4F}, "add\tR4, R15"},
      {0x200, {0x09, 0x5D}, "addb\tRH2, [R1+]"},
      {0x200, {0x28, 0x07}, "sub\tR0, #07h"},
      {0x200, {0x46, 0xF2, 0x34, 0x12}, "cmp\tR2, #01234h"},
      {0x200, {0x74, 0xF3, 0x02, 0xFA}, "or\t0FA02h, R3"},
      {0x200, {0xE7, 0x88, 0x12, 0x00}, "movb\tPSW, #012h"},
      {0x200, {0xE0, 0xAC}, "mov\tR12, #0Ah"},
      {0x200, {0x88, 0xF0}, "mov\t[-R0], R15"},
      {0x200, {0xD4, 0x5E, 0xFC, 0xFF}, "mov\tR5, [R14+#0FFFCh]"},
      {0x200, {0xE4, 0xF2, 0x03, 0x00}, "movb\t[R2+#03h], RH7"},
      {0x200, {0xC0, 0x59}, "movbz\tR9, RH2"},
      {0x200, {0x7C, 0xF1}, "shr\tR1, #0Fh"},
      {0x200, {0x5B, 0x77}, "divu\tR7"},
      {0x200, {0x7F, 0xB6}, "bset\tS0TIC.7"},
      {0x200, {0x4A, 0xF2, 0x88, 0xF3}, "bmov\tPSW.3, R2.15"},
      {0x200, {0x1A, 0xA1, 0x50, 0xF0}, "bfldh\tT3CON, #0F0h, #050h"},
      {0x200, {0x9A, 0xF1, 0xFE, 0x50}, "jnb\tR1.5, 0200h"},
      {0x400, {0xAA, 0x08, 0xC0, 0x00}, "jbc\t0FD10h.0, 0384h"},
      {0x236, {0xBD, 0x7F}, "jmpr\tSLE, 0336h"},
      {0x264, {0xBB, 0x80}, "callr\t0166h"},
      {0x200, {0xEA, 0x80, 0x00, 0x40}, "jmpa\tC, 04000h"},
      {0x200, {0xDA, 0x02, 0x56, 0x34}, "calls\t02h, 03456h"},
      {0x200, {0xAB, 0x39}, "calli\tNZ, [R9]"},
      {0x200, {0xE2, 0xF3, 0x00, 0x03}, "pcall\tR3, 0300h"},
      {0x200, {0x9B, 0x56}, "trap\t#02Bh"},
      {0x200, {0xC6, 0x08, 0x00, 0xFA}, "scxt\tCP, #0FA00h"},
      {0x200, {0xD7, 0x70, 0xFF, 0x03}, "extp\t#03FFh, #4"},
      {0x200, {0xDC, 0xA6}, "extsr\tR6, #3"},
      {0x200, {0xD1, 0x20}, "atomic\t#3"},
      {0x200, {0xA7, 0x58, 0xA7, 0xA7}, "srvwdt"},
      {0x200, {0xFB, 0x88}, "reti"},
  };
  for (const Case& c : cases) {
    std::map<uint32_t, uint8_t> image;
    for (size_t i = 0; i < c.bytes.size(); ++i) image[c.addr + uint32_t(i)] = c.bytes[i];
    ExtState ext;
    DisasmLine l = DisassembleAt(image, c.addr, ext);
    EXPECT_EQ(l.text, c.text) << Bytes(c.bytes);
    EXPECT_EQ(Bytes(l.bytes), Bytes(c.bytes)) << c.text;
  }
}

// What is not an instruction the assembler writes back becomes data.
TEST(Disassemble, DataLines) {
  struct Case {
    uint32_t addr;
    std::vector<uint8_t> bytes;
    const char* text;
    const char* decoded;
  };
  const Case cases[] = {
      {0x200, {0x44, 0x00}, "DW\t044h", ""},                // no cmp "mem, reg"
      {0x200, {0x87, 0x78, 0x87, 0x88}, "DW\t07887h", ""},  // idle with a bad last byte
      {0x200, {0x6B, 0x73}, "DW\t0736Bh", "divl\tR3"},        // divl with two registers
      {0x200, {0xE6, 0xF1, 0x03, 0x00}, "DW\t0F1E6h, 03h", "mov\tR1, #03h"},  // the short form is E0
      {0x200, {0xA8, 0x13}, "mov\tR1, [R3]", ""},
      {0x201, {0xCC}, "DB\t0CCh", ""},                      // odd address
      {0x200, {0xEA}, "DB\t0EAh", ""},                      // the last byte of the image
      {0x200, {0xEA, 0x00}, "DW\t0EAh", ""},                // a 4-byte form cut short
  };
  for (const Case& c : cases) {
    std::map<uint32_t, uint8_t> image;
    for (size_t i = 0; i < c.bytes.size(); ++i) image[c.addr + uint32_t(i)] = c.bytes[i];
    ExtState ext;
    DisasmLine l = DisassembleAt(image, c.addr, ext);
    EXPECT_EQ(l.text, c.text) << Bytes(c.bytes);
    EXPECT_EQ(l.decoded, c.decoded) << Bytes(c.bytes);
  }
}

// A prefix changes what the next instructions' fields mean.
TEST(Disassemble, InsidePrefixSequences) {
  // extr #1; mov PICON, #1 (an ESFR by its short address); then the same bytes, an SFR again.
  std::map<uint32_t, uint8_t> image;
  const uint8_t code[] = {0xD1, 0x80, 0xE6, 0xE2, 0x01, 0x00, 0xE6, 0xE2, 0x01, 0x00};
  for (size_t i = 0; i < sizeof code; ++i) image[0x200 + uint32_t(i)] = code[i];
  ExtState ext;
  EXPECT_EQ(DisassembleAt(image, 0x200, ext).text, "extr\t#1");
  EXPECT_EQ(DisassembleAt(image, 0x202, ext).text, "mov\t0F1C4h, #01h");
  EXPECT_EQ(DisassembleAt(image, 0x206, ext).text, "mov\tP3, #01h");
}

// What the optimiser may ask of the table about a mnemonic.
TEST(InstructionFacts, FlagsWidthAndFirstOperand) {
  const uint8_t all = F_N | F_C | F_V | F_Z | F_E, nze = F_N | F_Z | F_E;
  struct Case {
    const char* mnem;
    bool byte;
    uint8_t read, written;
    bool readsFirst, writesFirst;
  };
  const Case cases[] = {
      {"mov", false, 0, nze, false, true},   {"movb", true, 0, nze, false, true},
      {"addc", false, F_C, all, true, true}, {"cmp", false, 0, all, true, false},
      {"cmpb", true, 0, all, true, false},   {"jmpr", false, 0, 0, false, false},
      {"jb", false, 0, 0, true, false},      {"jbc", false, 0, all, true, true},
      {"bset", false, 0, all, true, true},   {"push", false, 0, nze, true, false},
      {"movbz", true, 0, nze, false, true},  {"nop", false, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    isa::MnemonicFacts f = isa::FactsOf(c.mnem);
    EXPECT_TRUE(f.known) << c.mnem;
    EXPECT_EQ(f.byte, c.byte) << c.mnem;
    EXPECT_EQ(f.flagsRead, c.read) << c.mnem;
    EXPECT_EQ(f.flagsWritten, c.written) << c.mnem;
    EXPECT_EQ(f.readsFirst, c.readsFirst) << c.mnem;
    EXPECT_EQ(f.writesFirst, c.writesFirst) << c.mnem;
  }
  EXPECT_FALSE(isa::FactsOf("shlb").known);  // the chip shifts words only
  EXPECT_FALSE(isa::FactsOf("jmp").known);   // the assembler's, not the chip's
  EXPECT_EQ(isa::CondFlags(0xE), F_C | F_Z);  // ugt
  EXPECT_STREQ(isa::CondName(0xB), "SLE");
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class DisasmCli : public TempDir {
 protected:
  Outcome Run(const std::string& program, const std::string& args) {
    fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    std::string cmd = "cd '" + dir_.string() + "' && '" + program + "' " + args +
                      " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return o;
  }

  // Assembles `name`.asm, disassembles the HEX, assembles the text again
  // and compares the two HEX files.
  void RoundTrip(const std::string& name) {
    Outcome a = Run(C167ASM_PATH, name + ".asm");
    ASSERT_EQ(a.status, 0) << name << ": " << a.err;
    Outcome d = Run(C167ASM_PATH, "--disasm " + name + ".hex");
    ASSERT_EQ(d.status, 0) << name << ": " << d.err;
    EXPECT_EQ(d.err, "");
    Write(name + ".dis.asm", d.out);
    Outcome b = Run(C167ASM_PATH, "-o " + name + ".again.hex " + name + ".dis.asm");
    ASSERT_EQ(b.status, 0) << name << ": " << b.err;
    EXPECT_EQ(Slurp(dir_ / (name + ".again.hex")), Slurp(dir_ / (name + ".hex"))) << name;
  }
};

// A small image worked out by hand: its lines, each address and its bytes.
TEST_F(DisasmCli, PrintsEachInstructionWithItsAddressAndBytes) {
  std::map<uint32_t, uint8_t> image;
  const uint8_t code[] = {0xE0, 0xAC, 0x46, 0xF2, 0x34, 0x12, 0x44, 0x00, 0xCB, 0x00};
  for (size_t i = 0; i < sizeof code; ++i) image[0x200 + uint32_t(i)] = code[i];
  image[0x1234] = 0x12;
  Write("t.hex", WriteHex(image));
  Outcome o = Run(C167ASM_PATH, "--disasm t.hex");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "\torg\t0200h\n"
            "\tmov\tR12, #0Ah\t; 000200h  E0 AC\n"
            "\tcmp\tR2, #01234h\t; 000202h  46 F2 34 12\n"
            "\tDW\t044h\t; 000206h  44 00\n"
            "\tret\t; 000208h  CB 00\n"
            "\torg\t01234h\n"
            "\tDB\t012h\t; 001234h  12\n");
}

TEST_F(DisasmCli, BadFilesAndOptions) {
  Outcome o = Run(C167ASM_PATH, "--disasm none.hex");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "c167asm: cannot open none.hex\n");
  fs::create_directory(dir_ / "d.hex");  // a folder would read as an empty image
  o = Run(C167ASM_PATH, "--disasm d.hex");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "c167asm: d.hex: a directory, not a file\n");
  Write("bad.hex", ":0102000000FD\r\n");  // no end record
  o = Run(C167ASM_PATH, "--disasm bad.hex");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("c167asm: bad.hex: "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  Write("t.hex", ":00000001FF\r\n");
  o = Run(C167ASM_PATH, "--disasm -l t.hex");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("--disasm takes no other option"), std::string::npos) << o.err;
  o = Run(C167ASM_PATH, "--disasm t.hex");  // an empty image: no lines
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
}

TEST_F(DisasmCli, CompiledProgramsReassembleToTheSameHex) {
  int seen = 0;
  for (const char* folder : {"examples", "bench/kernels"}) {
    for (const auto& e : fs::directory_iterator(fs::path(C167SIM_SOURCE_DIR) / folder)) {
      if (e.path().extension() != ".mod") continue;
      std::string name = e.path().stem().string();
      fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
      for (const char* level : {"", "-op3 "}) {
        Outcome c = Run(RUKC_PATH, level + name);
        ASSERT_EQ(c.status, 0) << name << ": " << c.err;
        RoundTrip(name);
        ++seen;
      }
    }
  }
  for (const auto& e : fs::directory_iterator(fs::path(C167SIM_SOURCE_DIR) / "bench/hand")) {
    fs::create_directories(dir_ / "hand");  // beside the kernels of the same names
    fs::copy_file(e.path(), dir_ / "hand" / e.path().filename());
    RoundTrip("hand/" + e.path().stem().string());
    ++seen;
  }
  EXPECT_GE(seen, 10);
}

}  // namespace
}  // namespace c167sim::test
