// The board's flash: an Am29F400BB (4 Mbit, bottom boot block, 256 K x 16)
// on the 16-bit bus at CS0 from address 0, with the AMD command set.
//
// The flash's A0 is the CPU's A1: a command cycle to the flash's word 555h
// is a CPU write to 0AAAh, word 2AAh is 0554h (only the flash's A10..A0
// decode a command cycle). In read-array mode the CPU reads the cells in
// machine memory directly; during a command, in autoselect and while the
// flash programs or erases, reads come here (g_flashReadTop):
//
//   operation      DQ7            DQ6         DQ5  DQ3  DQ2
//   program        NOT data bit 7 toggles     0    -    -
//   erase window   0              toggles     0    0    toggles in the sectors
//   erase          0              toggles     0    1    toggles in the sectors
//   failed         as above       toggles     1    -    -
//
// Times on the simulated clock: a word takes 12 us to program, a sector
// 1.0 s to erase (each sector of a multi-sector erase adds one), the chip
// 11 s. Programming only clears bits: a word whose data would need a 1
// where the cell holds 0 fails (DQ5 = 1 until a reset command F0h). A write
// that does not follow the command set ends the sequence and changes
// nothing; a byte write is one of them, as the flash runs in word mode.
// Erase suspend is not modelled: writes during an erase are ignored.
#include "sim/periph/flash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "asm/files.h"
#include "chip/sfr.h"

namespace c167sim {

uint32_t g_flashWriteTop = 0, g_flashReadTop = 0;

namespace {

constexpr uint32_t kSize = 512 * 1024;
constexpr uint32_t kBlock = 4096;  // the smallest bus window
constexpr uint32_t kBlocks = kSize / kBlock;
constexpr uint32_t kInternal = 0xE000, kInternalEnd = 0x10000;  // never on the bus
constexpr uint16_t kMaker = 0x0001, kDevice = 0x22AB;  // AMD, Am29F400BB in word mode
// Sector starts (byte addresses): 16 KB, 8 KB, 8 KB, 32 KB, then 7 x 64 KB.
constexpr uint32_t kSectors[] = {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000,
                                 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, kSize};
constexpr int kSectorCount = 11;
constexpr double kProgramSeconds = 12e-6, kSectorSeconds = 1.0, kChipSeconds = 11.0,
                 kWindowSeconds = 50e-6;

enum class Seq { Idle, Unlock1, Unlock2, Program, Erase, EraseUnlock1, EraseUnlock2 };
enum class Busy { None, Program, Window, Erase, Failed };

std::string g_path;
std::vector<uint8_t> g_cells;  // the flash's array, whatever the bus shows
std::vector<uint8_t> g_ram;    // the board's RAM where a window hides the flash
bool g_cs0[kBlocks];           // the block shows the flash
Seq g_seq = Seq::Idle;
bool g_autoselect = false;
Busy g_busy = Busy::None;
bool g_chip = false;           // the erase is a chip erase
uint16_t g_erase = 0;          // sectors being erased (bit per sector)
uint32_t g_progAddr = 0;
uint16_t g_progData = 0;
uint64_t g_done = 0;           // cycle at which the operation (or the window) ends
bool g_toggle = false;         // DQ6, and DQ2 in the sectors being erased
uint32_t g_addrsel[4], g_buscon[4];

uint64_t States(const Machine& m, double seconds) { return uint64_t(seconds * double(m.cfg.clockHz)); }

int SectorOf(uint32_t a) {
  int s = 0;
  while (a >= kSectors[s + 1]) ++s;
  return s;
}

uint16_t Cell(uint32_t a) { return uint16_t(g_cells[a] | g_cells[a + 1] << 8); }

// A changed cell: the bus shows it where CS0 is selected.
void SetCell(Machine& m, uint32_t a, uint16_t v) {
  g_cells[a] = uint8_t(v);
  g_cells[a + 1] = uint8_t(v >> 8);
  if (g_cs0[a / kBlock]) {
    Wr16(&m.mem[a], v);
    Invalidate(m, a);
  }
}

void Update() {
  g_flashReadTop = (g_busy != Busy::None || g_autoselect || g_seq != Seq::Idle) ? kSize : 0;
}

// An operation whose time is up ends: the cells change, or the window
// closes and the erase begins.
void Finish(Machine& m) {
  if (g_busy == Busy::None || g_busy == Busy::Failed || m.cycles < g_done) return;
  if (g_busy == Busy::Program) {
    uint16_t now = uint16_t(Cell(g_progAddr) & g_progData);
    SetCell(m, g_progAddr, now);
    g_busy = now == g_progData ? Busy::None : Busy::Failed;
  } else if (g_busy == Busy::Window) {
    int n = std::popcount(g_erase);
    g_busy = Busy::Erase;
    g_done += States(m, g_chip ? kChipSeconds : n * kSectorSeconds);
    Finish(m);
    return;
  } else {
    for (int s = 0; s < kSectorCount; ++s)
      if (g_erase >> s & 1)
        for (uint32_t a = kSectors[s]; a < kSectors[s + 1]; a += 2) SetCell(m, a, 0xFFFF);
    g_busy = Busy::None;
  }
  Update();
}

uint16_t Status(uint32_t a) {
  g_toggle = !g_toggle;
  uint16_t v = g_toggle ? 0x40 : 0;
  if (g_busy == Busy::Program || (g_busy == Busy::Failed && !g_erase))
    v |= ~g_progData & 0x80;
  if (g_busy == Busy::Erase) v |= 0x08;
  if (g_busy == Busy::Failed) v |= 0x20;
  if ((g_busy == Busy::Window || g_busy == Busy::Erase) && (g_erase >> SectorOf(a) & 1) && g_toggle)
    v |= 0x04;
  return v;
}

void ReadArray() {
  g_seq = Seq::Idle;
  g_autoselect = false;
  if (g_busy == Busy::Failed) g_busy = Busy::None;
}

// One command cycle (not busy). `cmd` is the flash's word address.
void Command(Machine& m, uint32_t a, uint16_t v) {
  const uint32_t cmd = (a >> 1) & 0x7FF;
  const uint8_t d = uint8_t(v);
  const Seq s = g_seq;
  g_seq = Seq::Idle;
  if (d == 0xF0 && (s == Seq::Idle || s == Seq::Unlock2)) {
    ReadArray();
  } else if (s == Seq::Idle || s == Seq::Erase) {
    if (d == 0xAA && cmd == 0x555) g_seq = s == Seq::Idle ? Seq::Unlock1 : Seq::EraseUnlock1;
  } else if (s == Seq::Unlock1 || s == Seq::EraseUnlock1) {
    if (d == 0x55 && cmd == 0x2AA) g_seq = s == Seq::Unlock1 ? Seq::Unlock2 : Seq::EraseUnlock2;
  } else if (s == Seq::Unlock2) {
    if (cmd != 0x555) return;
    if (d == 0xA0) g_seq = Seq::Program;
    if (d == 0x80) g_seq = Seq::Erase;
    if (d == 0x90) g_autoselect = true;
  } else if (s == Seq::Program) {
    g_autoselect = false;
    g_busy = Busy::Program;
    g_erase = 0;
    g_progAddr = a;
    g_progData = v;
    g_done = m.cycles + States(m, kProgramSeconds);
  } else if (s == Seq::EraseUnlock2) {
    g_autoselect = false;
    if (d == 0x10 && cmd == 0x555) {
      g_chip = true;
      g_erase = (1u << kSectorCount) - 1;
      g_busy = Busy::Erase;
      g_done = m.cycles + States(m, kChipSeconds);
    } else if (d == 0x30) {
      g_chip = false;
      g_erase = uint16_t(1u << SectorOf(a));
      g_busy = Busy::Window;
      g_done = m.cycles + States(m, kWindowSeconds);
    }
  }
}

void Map(Machine& m) {
  for (uint32_t b = 0; b < kBlocks; ++b) {
    const uint32_t a = b * kBlock;
    if (a >= kInternal && a < kInternalEnd) continue;
    bool cs0 = true;
    for (int k = 0; k < 4; ++k) {
      const uint32_t sel = PeekWord(m, g_addrsel[k]);
      if (!(PeekWord(m, g_buscon[k]) & 0x0400)) continue;  // BUSACTx: the window is off
      const uint32_t size = kBlock << std::min<uint32_t>(sel & 15, 11);
      const uint32_t start = (sel >> 4 << 12) & ~(size - 1);
      if (a >= start && a < start + size) cs0 = false;
    }
    if (cs0 == g_cs0[b]) continue;
    // The other chip's contents come onto the bus.
    uint8_t* bus = &m.mem[a];
    if (cs0) {
      std::memcpy(&g_ram[a], bus, kBlock);
      std::memcpy(bus, &g_cells[a], kBlock);
    } else {
      std::memcpy(bus, &g_ram[a], kBlock);
    }
    g_cs0[b] = cs0;
    const uint16_t empty = cs0 ? 0xFFFF : 0;
    for (uint32_t w = a; w < a + kBlock; w += 2)
      m.dec[w >> 1].kind = Rd16(&m.mem[w]) == empty ? K_None : K_Stale;
  }
}

}  // namespace

bool FlashOpen(const std::string& path, Program& image, std::string& err) {
  g_path = path;
  g_cells.assign(kSize, 0xFF);
  g_ram.assign(kSize, 0);
  std::error_code ec;
  if (!MayReplace(path)) {
    err = path + ": not a regular file";
    return false;
  }
  // Written at the end of the run: a folder that is not there fails now.
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
    err = path + ": the folder " + dir.string() + " does not exist";
    return false;
  }
  if (std::filesystem::exists(path, ec)) {
    std::string text;
    if (!ReadRegularFile(path, text, err)) {
      err = path + ": " + err;
      return false;
    }
    if (text.size() != kSize) {
      err = path + ": not a flash image (" + std::to_string(text.size()) + " bytes; the flash holds " +
            std::to_string(kSize) + ")";
      return false;
    }
    std::memcpy(g_cells.data(), text.data(), kSize);
  }
  for (uint32_t a = 0; a < kSize; a += 2)
    if (Cell(a) != 0xFFFF && (a < kInternal || a >= kInternalEnd)) image.data[a] = g_cells[a], image.data[a + 1] = g_cells[a + 1];
  return true;
}

void FlashAttach(Machine& m) {
  std::memcpy(&m.mem[0], g_cells.data(), kInternal);
  std::memcpy(&m.mem[kInternalEnd], &g_cells[kInternalEnd], kSize - kInternalEnd);
  std::fill(std::begin(g_cs0), std::end(g_cs0), true);
  for (uint32_t b = kInternal / kBlock; b < kInternalEnd / kBlock; ++b) g_cs0[b] = false;
  for (int k = 0; k < 4; ++k) {
    g_addrsel[k] = *SfrAddress("ADDRSEL" + std::to_string(k + 1));
    g_buscon[k] = *SfrAddress("BUSCON" + std::to_string(k + 1));
  }
  g_seq = Seq::Idle;
  g_autoselect = false;
  g_busy = Busy::None;
  g_flashWriteTop = kSize;
  Update();
}

void FlashClose() {
  g_flashWriteTop = g_flashReadTop = 0;
  g_path.clear();
}

bool FlashAt(uint32_t a) { return a < kSize && g_cs0[a / kBlock]; }

uint16_t FlashRead(Machine& m, uint32_t a) {
  Finish(m);
  if (g_busy != Busy::None) return Status(a);
  if (g_autoselect) {
    const uint32_t w = (a >> 1) & 0xFF;
    return w == 0 ? kMaker : w == 1 ? kDevice : 0;  // word 2: the sector is not protected
  }
  return Cell(a);
}

void FlashWrite(Machine& m, uint32_t a, uint16_t v, bool byte) {
  Finish(m);
  if (g_busy == Busy::Window && !byte && uint8_t(v) == 0x30) {
    g_erase = uint16_t(g_erase | 1u << SectorOf(a));
    g_done = m.cycles + States(m, kWindowSeconds);
  } else if (g_busy == Busy::Window) {
    g_busy = Busy::None;  // another command ends the window: no erase
    g_seq = Seq::Idle;
  } else if (g_busy == Busy::Failed) {
    if (!byte && uint8_t(v) == 0xF0) ReadArray();
  } else if (g_busy == Busy::None) {
    if (byte) g_seq = Seq::Idle;
    else Command(m, a & ~1u, v);
  }
  Update();
}

void FlashBusChanged(Machine& m, uint32_t w) {
  for (int k = 0; k < 4; ++k)
    if (w == g_addrsel[k] || w == g_buscon[k]) return Map(m);
}

bool FlashBusRegister(uint32_t w) {
  if (!g_flashWriteTop) return false;
  for (int k = 0; k < 4; ++k)
    if (w == g_addrsel[k] || w == g_buscon[k]) return true;
  return false;
}

bool FlashSave(Machine& m, std::string& err) {
  if (g_path.empty()) return true;
  if (g_busy == Busy::Window) g_done = m.cycles;  // the erase the window began
  while (g_busy == Busy::Program || g_busy == Busy::Window || g_busy == Busy::Erase) {
    m.cycles = std::max(m.cycles, g_done);
    Finish(m);
  }
  const std::string temp = g_path + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  int e = fd < 0 ? errno : 0;
  for (size_t done = 0; e == 0 && done < kSize;) {
    ssize_t n = write(fd, g_cells.data() + done, kSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) e = n < 0 ? errno : ENOSPC;
    else done += size_t(n);
  }
  if (fd >= 0 && close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && std::rename(temp.c_str(), g_path.c_str()) != 0) e = errno;
  if (fd >= 0 && e != 0) unlink(temp.c_str());
  if (e != 0) err = "cannot write " + g_path + ": " + std::strerror(e);
  return e == 0;
}

}  // namespace c167sim
