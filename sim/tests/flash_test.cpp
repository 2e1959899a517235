// The board's flash at CS0: its command set, status bits and times, driven
// by bus accesses on a machine whose clock the test sets by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/periph/flash.h"
#include "fixture.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kHz = 20'000'000;
constexpr uint64_t kProgram = 240;           // 12 us at 20 MHz
constexpr uint64_t kWindow = 1000;           // 50 us
constexpr uint64_t kSector = 20'000'000;     // 1.0 s
constexpr uint64_t kChip = 220'000'000;      // 11 s

struct Board {
  fs::path dir, file;
  c167sim::Program prog;
  Machine m;

  Board() {
    dir = fs::temp_directory_path() / ("c167sim_flash_" + std::to_string(getpid()));
    fs::create_directories(dir);
    file = dir / "f.bin";
  }
  ~Board() {
    FlashClose();
    fs::remove_all(dir);
  }
  void PowerOn() {
    std::string err;
    prog = c167sim::Program{};
    ASSERT_TRUE(FlashOpen(file.string(), prog, err)) << err;
    Config cfg;
    cfg.clockHz = kHz;
    Reset(m, prog, cfg);
    FlashAttach(m);
  }
  void Cycle(uint32_t a, uint16_t v) { WriteWord(m, a, v); }
  void Unlock() {
    Cycle(0x0AAA, 0xAA);
    Cycle(0x0554, 0x55);
  }
  void Write(uint32_t a, uint16_t v) {
    Unlock();
    Cycle(0x0AAA, 0xA0);
    Cycle(a, v);
  }
  void EraseSetup() {
    Unlock();
    Cycle(0x0AAA, 0x80);
    Unlock();
  }
  uint16_t Read(uint32_t a) { return ReadWord(m, a); }
  void Wait(uint64_t states) { m.cycles += states; }
};

TEST(Flash, ProgramsAWordAfterTheUnlockCycles) {
  Board b;
  b.PowerOn();
  EXPECT_EQ(b.Read(0x0100), 0xFFFF);  // a new flash is erased
  b.Write(0x0100, 0x1234);
  // Busy: DQ7 is the complement of the data's bit 7 (0), DQ6 toggles.
  const uint16_t s1 = b.Read(0x0100), s2 = b.Read(0x0100);
  EXPECT_EQ(s1 & 0x80, 0x80);
  EXPECT_NE(s1 & 0x40, s2 & 0x40);
  b.Wait(kProgram);
  EXPECT_EQ(b.Read(0x0100), 0x1234);
  EXPECT_EQ(PeekWord(b.m, 0x0100), 0x1234);  // the array, as an instruction fetch sees it
}

TEST(Flash, StatusLastsTheProgramTime) {
  Board b;
  b.PowerOn();
  b.Write(0x0200, 0x00FF);  // bit 7 set: DQ7 reads 0 while busy
  b.Wait(kProgram - 1);
  EXPECT_EQ(b.Read(0x0200) & 0x80, 0);
  b.Wait(1);
  EXPECT_EQ(b.Read(0x0200), 0x00FF);
}

struct Ignored {
  const char* name;
  void (*writes)(Board&);
};

// Cycles off the command set: the cell stays erased, and the flash still
// takes a correct command afterwards.
const Ignored kIgnored[] = {
    {"no unlock", [](Board& b) { b.Cycle(0x0AAA, 0xA0); b.Cycle(0x0300, 0x1234); }},
    {"data alone", [](Board& b) { b.Cycle(0x0300, 0x1234); }},
    {"first unlock at the wrong address", [](Board& b) { b.Cycle(0x0AA8, 0xAA); b.Cycle(0x0554, 0x55);
                                                         b.Cycle(0x0AAA, 0xA0); b.Cycle(0x0300, 0x1234); }},
    {"second unlock with the wrong data", [](Board& b) { b.Cycle(0x0AAA, 0xAA); b.Cycle(0x0554, 0x54);
                                                         b.Cycle(0x0AAA, 0xA0); b.Cycle(0x0300, 0x1234); }},
    {"byte write", [](Board& b) { b.Unlock(); b.Cycle(0x0AAA, 0xA0); WriteByte(b.m, 0x0300, 0x34); }},
};

class FlashIgnores : public testing::TestWithParam<Ignored> {};

TEST_P(FlashIgnores, AndChangesNothing) {
  Board b;
  b.PowerOn();
  GetParam().writes(b);
  b.Wait(kProgram);
  EXPECT_EQ(b.Read(0x0300), 0xFFFF);
  b.Write(0x0300, 0x5678);
  b.Wait(kProgram);
  EXPECT_EQ(b.Read(0x0300), 0x5678);
}

INSTANTIATE_TEST_SUITE_P(Cycles, FlashIgnores, testing::ValuesIn(kIgnored),
                         [](const auto& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

TEST(Flash, ProgrammingCannotSetABitAndReportsIt) {
  Board b;
  b.PowerOn();
  b.Write(0x0400, 0x0F0F);
  b.Wait(kProgram);
  b.Write(0x0400, 0x00FF);  // asks for 1s where the cells hold 0
  b.Wait(kProgram);
  const uint16_t s = b.Read(0x0400);
  EXPECT_EQ(s & 0x20, 0x20);  // DQ5: the operation failed
  EXPECT_EQ(s & 0x80, 0);     // DQ7 still the complement of the data's bit 7
  b.Cycle(0x0000, 0xF0);
  EXPECT_EQ(b.Read(0x0400), 0x000F);  // only the 1 -> 0 bits changed
}

TEST(Flash, AutoselectGivesMakerAndDeviceUntilReset) {
  Board b;
  b.PowerOn();
  b.Unlock();
  b.Cycle(0x0AAA, 0x90);
  EXPECT_EQ(b.Read(0x0000), 0x0001);  // AMD
  EXPECT_EQ(b.Read(0x0002), 0x22AB);  // Am29F400BB, word mode
  EXPECT_EQ(b.Read(0x4004), 0x0000);  // word 2 of a sector: not protected
  b.Cycle(0x0000, 0xF0);
  EXPECT_EQ(b.Read(0x0000), 0xFFFF);
}

TEST(Flash, SectorEraseClearsItsSectorOnlyAfterWindowAndTime) {
  Board b;
  b.PowerOn();
  for (uint32_t a : {0x3FFEu, 0x4000u, 0x5FFEu, 0x6000u}) {
    b.Write(a, 0x1111);
    b.Wait(kProgram);
  }
  b.EraseSetup();
  b.Cycle(0x4000, 0x30);  // SA1: 04000h..05FFFh
  uint16_t s = b.Read(0x4000);
  EXPECT_EQ(s & 0x88, 0);  // DQ7 0 (erasing), DQ3 0 (the window for more sectors)
  b.Wait(kWindow);
  s = b.Read(0x4000);
  EXPECT_EQ(s & 0x88, 0x08);
  // DQ2 toggles in the sector being erased, and stays 0 elsewhere.
  EXPECT_NE(b.Read(0x4000) & 0x04, b.Read(0x5FFE) & 0x04);
  EXPECT_EQ(b.Read(0x6000) & 0x04, 0);
  EXPECT_EQ(b.Read(0x6000) & 0x04, 0);
  b.Wait(kSector - 1);
  EXPECT_EQ(b.Read(0x4000) & 0x80, 0);
  b.Wait(1);
  EXPECT_EQ(b.Read(0x3FFE), 0x1111);
  EXPECT_EQ(b.Read(0x4000), 0xFFFF);
  EXPECT_EQ(b.Read(0x5FFE), 0xFFFF);
  EXPECT_EQ(b.Read(0x6000), 0x1111);
}

TEST(Flash, MoreSectorsInTheWindowAddTheirTime) {
  Board b;
  b.PowerOn();
  b.Write(0x0000, 0x2222);
  b.Wait(kProgram);
  b.Write(0x8000, 0x3333);
  b.Wait(kProgram);
  b.EraseSetup();
  b.Cycle(0x0000, 0x30);
  b.Wait(kWindow / 2);
  b.Cycle(0x8000, 0x30);
  b.Wait(kWindow + 2 * kSector - 1);
  EXPECT_EQ(b.Read(0x8000) & 0x80, 0);
  b.Wait(1);
  EXPECT_EQ(b.Read(0x0000), 0xFFFF);
  EXPECT_EQ(b.Read(0x8000), 0xFFFF);
}

TEST(Flash, ChipEraseTakesElevenSeconds) {
  Board b;
  b.PowerOn();
  b.Write(0x70000, 0x4444);
  b.Wait(kProgram);
  b.EraseSetup();
  b.Cycle(0x0AAA, 0x10);
  b.Wait(kChip - 1);
  EXPECT_EQ(b.Read(0x70000) & 0x80, 0);
  b.Wait(1);
  EXPECT_EQ(b.Read(0x70000), 0xFFFF);
}

TEST(Flash, ContentsStayInTheFileForTheNextPowerOn) {
  Board b;
  b.PowerOn();
  b.Write(0x0000, 0xBEEF);
  b.Write(0x0002, 0x0102);  // ignored: the flash is still busy with the first
  std::string err;
  ASSERT_TRUE(FlashSave(b.m, err)) << err;
  EXPECT_EQ(fs::file_size(b.file), 512u * 1024);
  b.PowerOn();
  EXPECT_EQ(b.Read(0x0000), 0xBEEF);
  EXPECT_EQ(b.Read(0x0002), 0xFFFF);
  EXPECT_EQ(b.prog.data.size(), 2u);  // the power-on image: the word not erased
}

TEST(Flash, FileThatIsNoImageIsRefused) {
  Board b;
  { std::ofstream(b.file) << "short"; }
  Program p;
  std::string err;
  EXPECT_FALSE(FlashOpen(b.file.string(), p, err));
  EXPECT_EQ(err, b.file.string() + ": not a flash image (5 bytes; the flash holds 524288)");
  fs::remove(b.file);
  fs::create_directory(b.file);
  EXPECT_FALSE(FlashOpen(b.file.string(), p, err));
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
}

TEST(Flash, RamWindowHidesTheFlashAndGivesItBack) {
  Board b;
  b.PowerOn();
  b.Write(0x0010, 0xABCD);
  b.Wait(kProgram);
  b.Cycle(0xFE18, 0x0007);  // ADDRSEL1: 512 KB at 0
  b.Cycle(0xFF14, 0x04AF);  // BUSCON1: the window active
  EXPECT_EQ(b.Read(0x0010), 0x0000);  // the board's RAM
  b.Cycle(0x0010, 0x1234);  // a plain RAM write
  EXPECT_EQ(b.Read(0x0010), 0x1234);
  b.Cycle(0xFF14, 0x0000);
  EXPECT_EQ(b.Read(0x0010), 0xABCD);
  b.Cycle(0xFF14, 0x04AF);
  EXPECT_EQ(b.Read(0x0010), 0x1234);
}

TEST(Flash, ChipsOwnAreasAreNotTheFlash) {
  Board b;
  b.PowerOn();
  b.Cycle(0xF600, 0x5555);  // internal RAM, not a command cycle
  EXPECT_EQ(b.Read(0xF600), 0x5555);
  EXPECT_EQ(b.Read(A_SP), 0xFC00);  // the registers kept their reset values
}

}  // namespace
}  // namespace c167sim::test
