// The chip's timing: boards, bus cycles, the jump cache and the pipeline's
// extra states (see timing.h for where each state is counted).
//
// A bus access takes ACT = 2 states (demultiplexed) or 3 (multiplexed),
// plus 15 - MCTC wait states, plus 1 when MTTC is clear (the tri-state
// wait state). A 16-bit bus moves a word in one access, an 8-bit bus in
// two. An instruction fetched over the bus takes one access per word of
// it (two per word on an 8-bit bus) and the minimum time less 2; an
// operand read one access more; a write overlaps the next instruction
// unless that one is fetched through the bus controller too.
#include "sim/cpu/timing.h"

#include "chip/sfr.h"
#include "sim/cpu/machine.h"

namespace c167sim {
namespace {

struct Board {
  const char* name;
  uint16_t buscon0;   // BUSCON0 after reset: BTYP, ALECTL0 and BUSACT0 from the pins
  uint16_t syscon;    // SYSCON after reset: ROMEN from the EA pin
  uint32_t romBytes;  // on-chip ROM/flash at 00'0000h while ROMEN is set
};

// ORDER: kBoardList names these rows.
constexpr Board kBoards[] = {
    // A C167CR with 32 KB of on-chip ROM, booting from it; external memory
    // on a 16-bit demultiplexed bus.
    {"rom", 0x0680, SYSCON_ROMEN, 0x8000},
    // ROMless boards: the code comes over the bus configured by the pins.
    {"ext16", 0x0680, 0, 0},
    {"ext16mux", 0x06C0, 0, 0},
    {"ext8", 0x0600, 0, 0},
    {"ext8mux", 0x0640, 0, 0},
};
constexpr int kBoardCount = int(sizeof kBoards / sizeof kBoards[0]);

// The extra states of each access kind in an area whose bus cycle takes
// `act` states, `perWord` accesses for a word.
void BusCosts(Timing& t, Area ar, int act, int perWord) {
  t.fetch[ar][0] = uint8_t(perWord * act - 2);
  t.fetch[ar][1] = uint8_t(2 * perWord * act - 2);
  t.read[ar][0] = uint8_t(act);
  t.read[ar][1] = uint8_t(perWord * act);
  t.write[ar][0] = uint8_t(act);
  t.write[ar][1] = uint8_t(perWord * act);
}

// The size of the instruction at a jump's target (decoded or not yet).
int SizeAt(const Machine& m, uint32_t a) {
  const Decoded& d = m.dec[a >> 1];
  if (d.kind > K_Covered) return d.size;
  return Decode(&m.mem[a], a).size;
}

// A taken jump to a 4-byte instruction at an address 2 mod 4 in on-chip
// ROM: the fetch needs a second double word.
uint32_t Misaligned(const Machine& m, uint32_t target) {
  if (!(target & 2) || m.t.area[target >> kBlockBits] != AR_Rom) return 0;
  return SizeAt(m, target) == 4 ? 2 : 0;
}

constexpr bool SetsFlags(int k) {
  return (k >= K_AluRR && k <= K_Bfld) || k == K_Pcall || k == K_Retp || k == K_Push || k == K_Pop;
}
constexpr bool StepsPointer(int k) {
  return k == K_AluRInc || k == K_AluRIncB || k == K_MovRInc || k == K_MovRIncB || k == K_MovDecR ||
         k == K_MovDecRB || k == K_MovIncInd || k == K_MovIncIndB || k == K_MovIndIndInc ||
         k == K_MovIndIndIncB;
}

constexpr std::array<uint8_t, 256> MakeHazards() {
  std::array<uint8_t, 256> v{};
  for (int k = 0; k < K_Count; ++k)
    v[size_t(k)] = uint8_t((SetsFlags(k) ? HZ_Flags : 0) | (StepsPointer(k) ? HZ_AutoStep : 0));
  return v;
}

}  // namespace

constinit const std::array<uint8_t, 256> kKindHazards = MakeHazards();
const char* const kBoardList = "rom, ext16, ext16mux, ext8, ext8mux";

int BoardNumber(const std::string& name) {
  for (int b = 0; b < kBoardCount; ++b)
    if (name == kBoards[b].name) return b;
  return -1;
}

const char* BoardName(int board) { return kBoards[board].name; }

void BusChanged(Machine& m) {
  Timing& t = m.t;
  uint16_t bus = Rd16(&m.mem[A_BUSCON0]), sys = Rd16(&m.mem[A_SYSCON]);
  const Board& b = kBoards[m.cfg.board];
  for (uint8_t& a : t.area) a = AR_Bus;
  if (sys & SYSCON_ROMEN)
    for (uint32_t k = 0; k < b.romBytes >> kBlockBits; ++k) t.area[k] = AR_Rom;
  if (sys & SYSCON_XPEN) t.area[0xE000 >> kBlockBits] = AR_Xram;  // XRAM 0E000h..0E7FFh, CAN 0EF00h
  t.area[0xF000 >> kBlockBits] = AR_Chip;  // ESFRs, internal RAM, SFRs
  t.fetch[AR_Chip][0] = 4;
  t.fetch[AR_Chip][1] = 6;
  t.read[AR_Chip][0] = t.read[AR_Chip][1] = 0;
  t.write[AR_Chip][0] = t.write[AR_Chip][1] = 0;
  t.fetch[AR_Rom][0] = t.fetch[AR_Rom][1] = 0;
  t.read[AR_Rom][0] = t.read[AR_Rom][1] = 2;
  t.write[AR_Rom][0] = t.write[AR_Rom][1] = 0;
  BusCosts(t, AR_Xram, 2, 1);
  int act = ((bus & BUSCON_MUX) ? 3 : 2) + (15 - (bus & BUSCON_MCTC)) + ((bus & BUSCON_MTTC) ? 0 : 1);
  BusCosts(t, AR_Bus, act, (bus & BUSCON_WIDE) ? 1 : 2);
}

void ResetTiming(Machine& m) {
  const Board& b = kBoards[m.cfg.board];
  Wr16(&m.mem[A_BUSCON0], b.buscon0);
  Wr16(&m.mem[A_SYSCON], b.syscon);
  ForgetJumps(m.t);
  m.t.hzPrev = 0;
  BusChanged(m);
}

uint32_t ReadStates(const Machine& m, uint32_t addr, int bytes) {
  return m.t.read[m.t.area[(addr & 0xFFFFFF) >> kBlockBits]][bytes == 2 ? 1 : 0];
}

void CachedJump(Machine& m, uint32_t target) {
  if (m.t.jumpCached == m.at) return;  // the target instruction comes from the cache
  m.t.jumpCached = m.at;
  m.cycles += 2 + Misaligned(m, target);
}

uint32_t TargetStates(Machine& m, uint32_t target) { return Misaligned(m, target); }

// The two stalls wait for the same write-back: the longer one counts.
void SfrRead(Machine& m, uint32_t a) {
  uint8_t prev = m.t.hzPrev;
  if ((a & ~1u) == A_PSW && (prev & HZ_Flags)) m.cycles += 2;
  else if (prev & HZ_SfrWrite) m.cycles += 1;
}

uint64_t RepeatStates(const Machine& m, const Decoded& d, bool idle) {
  if (idle) return d.states;
  uint64_t jump = d.kind == K_Jmpi ? 2 : 0;  // jmpi is not cached
  return d.states + jump + m.t.fetch[m.t.area[m.at >> kBlockBits]][d.size >> 2];
}

}  // namespace c167sim
