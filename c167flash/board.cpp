// The bootstrap loader's protocol and our loader's commands (their bytes:
// loader.asm).
//
// A block goes as 'P' or 'W', its address, its word count, its bytes and
// their 16-bit sum. When no answer comes (a byte lost on the way: the
// loader still waits for it), single 00h bytes follow until one does,
// which ends the block with a wrong sum; the answers the extra bytes draw
// ('?') are drained, and the block goes again, up to kAttempts times.
#include "c167flash/board.h"

#include <cstdio>
#include <map>

#include "asm/hex.h"
#include "c167flash/port.h"

namespace c167flash {

extern const char* const kLoaderHex;

namespace {

constexpr uint32_t kStage1 = 0xFA40, kStage2 = 0xF600, kStage2Max = 0xF900;
constexpr int kAttempts = 4;
constexpr double kAnswer = 2.0;     // seconds for an answer to a short command
constexpr double kSector = 5.0;     // per sector erased
constexpr double kChipErase = 60.0;
constexpr double kQuiet = 0.3;

uint32_t g_baud = 9600;
uint16_t g_s0bg = 0;
size_t g_loaderBytes = 0;  // on the line before the second stage's clock starts

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*Xh", digits, v);
  return buf;
}

std::string Addr(uint32_t a) {
  return std::string(1, char(a)) + char(a >> 8) + char(a >> 16);
}

std::string Word(uint16_t w) { return std::string(1, char(w)) + char(w >> 8); }

// The line time of n bytes, with room for a slow board.
double LineSeconds(size_t n) { return 10.0 * double(n) / g_baud; }

// Sends a command and takes its answer's last byte (the bytes before it go
// to `data`); false when nothing or not all of it came.
bool Ask(const std::string& cmd, size_t dataBytes, double seconds, std::string& data, int& last) {
  data.clear();
  if (!PortWrite(cmd)) return false;
  const double wait = seconds + 2 * LineSeconds(cmd.size() + dataBytes);
  for (size_t k = 0; k <= dataBytes; ++k) {
    const int c = PortRead(wait);
    if (c < 0) return false;
    if (k == dataBytes) last = c;
    else data += char(c);
  }
  return true;
}

bool AskOk(const std::string& cmd, size_t dataBytes, double seconds, std::string& data, const std::string& what,
           std::string& err) {
  int last = 0;
  if (!Ask(cmd, dataBytes, seconds, data, last)) {
    err = "no answer from the loader on the board to " + what;
    return false;
  }
  if (last != 'K') {
    err = "the loader on the board refused " + what + " (answer " + Hex(unsigned(last), 2) + ")";
    return false;
  }
  return true;
}

uint16_t At(const std::string& d, size_t k) { return uint16_t(uint8_t(d[k]) | uint8_t(d[k + 1]) << 8); }

}  // namespace

bool Identify(uint32_t baud, uint8_t& id, std::string& chip, std::string& err) {
  g_baud = baud;
  PortDrain(0.05);
  PortWrite(std::string(1, '\0'));
  const int c = PortRead(1.0 + LineSeconds(2));
  if (c < 0) {
    err = "no answer from the bootstrap loader: is P0L.4 low at reset?";
    return false;
  }
  id = uint8_t(c);
  switch (id) {
    case 0xA5: chip = "C167 (an early step)"; return true;
    case 0xB5: chip = "C165"; return true;
    case 0xC5: chip = "C167 derivative"; return true;
    case 0xD5: chip = "C167 derivative with identification registers"; return true;
    case 0x55:
      err = "the chip answers 55h, a C166: c167flash's loader needs a C167";
      return false;
    default:
      err = "unknown identification byte " + Hex(id, 2) +
            " from the bootstrap loader (the board's rate may be far from " + std::to_string(baud) + " baud)";
      return false;
  }
}

bool LoadLoader(std::string& err) {
  std::map<uint32_t, uint8_t> bytes;
  std::string hexErr;
  if (!c167sim::ReadHex(kLoaderHex, bytes, hexErr)) {
    err = "c167flash's own loader is damaged: " + hexErr;
    return false;
  }
  std::string first(32, '\0'), second;
  uint32_t end = kStage2;
  for (auto [a, b] : bytes) {
    if (a >= kStage1 && a < kStage1 + 32) first[a - kStage1] = char(b);
    else if (a >= kStage2 && a < kStage2Max) end = std::max(end, a + 1);
  }
  for (uint32_t a = kStage2; a < end; ++a) second += char(bytes.count(a) ? bytes[a] : 0);
  // With the zero byte, the identification byte and the ready byte.
  g_loaderBytes = 3 + first.size() + second.size();
  if (!PortWrite(first + second)) {
    err = "cannot write to the port";
    return false;
  }
  const int c = PortRead(kAnswer + 2 * LineSeconds(first.size() + second.size()));
  if (c != 'R') {
    err = c < 0 ? "the loader did not start on the board (no answer after its bytes)"
                : "the loader did not start on the board (it answered " + Hex(unsigned(c), 2) + ")";
    return false;
  }
  return true;
}

bool FlashId(uint16_t& maker, uint16_t& device, std::string& err) {
  std::string d;
  if (!AskOk("A", 4, kAnswer, d, "the flash's identification", err)) return false;
  maker = At(d, 0);
  device = At(d, 2);
  return true;
}

bool MapRam(std::string& err) {
  std::string d;
  return AskOk("M", 0, kAnswer, d, "the RAM window", err);
}

bool EraseChip(std::string& err) {
  std::string d;
  int last = 0;
  if (!Ask("C", 0, kChipErase, d, last)) {
    err = "no answer from the loader on the board to the chip erase";
    return false;
  }
  if (last != 'K') err = "the flash did not erase (chip erase)";
  return last == 'K';
}

bool EraseSector(const Sector& s, std::string& err) {
  std::string d;
  int last = 0;
  const std::string what = "the sector at " + Hex(s.start, 5) + ".." + Hex(s.end - 1, 5);
  if (!Ask("E" + Addr(s.start), 0, kSector, d, last)) {
    err = "no answer from the loader on the board to the erase of " + what;
    return false;
  }
  if (last != 'K') err = what + " did not erase (the flash reported a failure)";
  return last == 'K';
}

bool Blank(const Sector& s, bool& blank, std::string& err) {
  std::string d;
  int last = 0;
  if (!Ask("B" + Addr(s.start) + Word(uint16_t((s.end - s.start) / 2)), 0, kAnswer, d, last)) {
    err = "no answer from the loader on the board to the blank check";
    return false;
  }
  blank = last == 'K';
  return true;
}

bool WriteBlock(const Block& b, bool flash, int& retries, std::string& err) {
  std::string cmd = std::string(1, flash ? 'P' : 'W') + Addr(b.addr) + char(b.words.size());
  for (uint16_t w : b.words) cmd += Word(w);
  cmd += Word(BlockSum(b));
  const std::string at = "the block at " + Hex(b.addr, 5);
  for (int attempt = 1;; ++attempt) {
    std::string d;
    int last = 0;
    bool answered = Ask(cmd, 0, kAnswer, d, last);
    for (size_t pad = 0; !answered && pad < cmd.size(); ++pad) {
      answered = PortWrite(std::string(1, '\0')) && (last = PortRead(kAnswer)) >= 0;
    }
    if (answered && last == 'K') return true;
    if (answered && last == 'F') {
      err = at + " did not " + (flash ? "program" : "write") + ": the board reads back other words";
      return false;
    }
    PortDrain(kQuiet);
    if (attempt == kAttempts) {
      err = at + " arrived damaged " + std::to_string(kAttempts) + " times (its checksum failed): giving up";
      return false;
    }
    ++retries;
  }
}

bool Sum(const Block& b, uint16_t& sum, std::string& err) {
  std::string d;
  if (!AskOk("V" + Addr(b.addr) + Word(uint16_t(b.words.size())), 2, kAnswer, d, "the checksum", err)) return false;
  sum = At(d, 0);
  return true;
}

bool BoardTime(double& seconds, std::string& err) {
  std::string d;
  if (!AskOk("T", 6, kAnswer, d, "the time", err)) return false;
  const uint64_t ticks = At(d, 0) | uint64_t(At(d, 2)) << 16;
  g_s0bg = At(d, 4);
  // T3 counts fCPU/1024; the chip's rate fCPU / (32 (S0BG + 1)) is the
  // line's, as the bootstrap loader measured it.
  const double fcpu = double(g_baud) * 32 * (g_s0bg + 1);
  seconds = double(ticks) * 1024 / fcpu + LineSeconds(g_loaderBytes);
  return true;
}

bool Start(std::string& err) {
  std::string d;
  return AskOk("G", 0, kAnswer, d, "the start", err);
}

bool Quit(std::string& err) {
  std::string d;
  return AskOk("Q", 0, kAnswer, d, "the end", err);
}

}  // namespace c167flash
