// c167sim: the machine state, its memory, its reset and the byte executor
// (sim/cpu). The peripherals that act on it are declared in
// sim/periph/periph.h, the run loop in sim/run.h.
#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asm/program.h"
#include "sim/cpu/decode.h"
#include "sim/cpu/timing.h"

namespace c167sim {

static_assert(std::endian::native == std::endian::little,
              "memory words are read and written as host words");

// A periodic interrupt request: vector `vector` every `period` instructions,
// `count` times (0: without end).
struct IrqSource {
  int vector = 0;
  uint64_t period = 0;
  uint64_t count = 0;
  uint64_t fired = 0;
};

struct DebugInfo;

// The A/D converter (sim/periph/adc.cpp): the conversion under way and
// the state of ADDAT.
struct AdcState {
  bool busy = false;
  int channel = 0;              // the channel being converted
  uint64_t start = 0;           // the cycle its conversion started
  uint64_t due = UINT64_MAX;    // the cycle it ends (UINT64_MAX: none under way)
  bool last = false;            // ADST was cleared: no conversion follows this one
  bool unread = false;          // ADDAT holds a result not read yet
  bool held = false;            // ADWR: a result waits until ADDAT has been read
  uint16_t heldValue = 0;
};

// A channel of the PWM module (sim/periph/pwm.cpp): the shadow latches of
// period and width, the count clocks left to the end of the period, the
// compare output and the cycle of the last count clock it took.
struct PwmChannel {
  uint16_t pp = 0, pw = 0;
  uint32_t left = 1;
  bool out = false;
  uint64_t last = 0;
};

// The synchronous serial channel (sim/periph/ssc.cpp).
struct SscState {
  uint16_t ctl = 0;         // SSCCON's programming view (bits 0..12), kept while SSCEN = 1
  bool busy = false;        // a character is being shifted, from `start` to `end`
  uint64_t start = 0, end = 0;
  uint16_t out = 0, in = 0; // the character going out and the one coming in
  bool tbFull = false;      // SSCTB written, not yet in the shift register
  bool tbNew = false;       // SSCTB written since the last transfer began
  bool rbFull = false;      // SSCRB loaded and not read since
  uint64_t ready = 0;       // a slave's next character begins no earlier
};

// Watchdog resets and trap entries told one by one; the rest are counted at
// the end of the run (a trap routine that returns may trap again at once).
const uint64_t kNotesShown = 10;

struct Config {
  uint64_t maxSteps = 10'000'000;   // --max: instructions executed (waiting not counted)
  uint64_t maxCycles = 0;           // --max-time in states; 0: no bound
  std::string input;            // bytes for the serial receiver, unless inputFile is set
  std::FILE* inputFile = nullptr;
  std::FILE* liveOutput = nullptr;  // serial output also written here as it happens
  std::FILE* trace = nullptr;       // --trace lines go here
  std::FILE* notes = nullptr;       // watchdog resets and trap entries are told here (stderr)
  std::vector<IrqSource> irqs;
  uint32_t baud = 0;                // 0: serial bytes move at once
  uint32_t clockHz = 20'000'000;    // fCPU: timers, serial line times, --stats
  std::FILE* ports = nullptr;       // --ports: changes of output pins
  const DebugInfo* debug = nullptr; // the program's debug information, if it has some
  std::FILE* vcd = nullptr;         // --vcd: the signals (sim/periph/vcd.h)
  bool realtime = false;            // --realtime: paced to the wall clock (sim/periph/serialport.h)
  bool watching = false;            // the debugger watches reads and writes: every step careful
  int board = 0;                    // --board: the reset configuration of the bus (timing.h)
};

// Where the states of a run go (--stats). The steps of Machine::steps are
// instructions executed, interrupt entries and the repeats of a waiting
// instruction (idle, a jump to itself), which --irq periods count in.
struct OpenInterrupt { uint16_t sp; uint64_t start; };  // SP before the entry, its first state
struct RunCounts {
  uint64_t waitSteps = 0;    // repeats of a waiting instruction
  uint64_t waitCycles = 0;   // the states they took
  uint64_t irqEntries = 0;   // interrupts accepted
  uint64_t irqCycles = 0;    // states from entries to the ends of their reti, nesting counted once
  std::vector<OpenInterrupt> open;  // interrupt procedures not yet returned from, innermost last
};

// A write made by the current instruction, for the trace.
struct Change { uint32_t addr; int size; uint16_t before; uint16_t after; };

struct FreeDeleter { void operator()(void* p) const { std::free(p); } };

// One of the machine's big blocks (memory, decoded records). A copy of a
// Machine (the debugger's snapshots) copies its registers and fields but
// not these: the copy has no blocks, and assigning a copy to a machine
// keeps the blocks the machine has.
template <class T> struct Block : std::unique_ptr<T[], FreeDeleter> {
  using std::unique_ptr<T[], FreeDeleter>::unique_ptr;
  Block() = default;
  Block(Block&&) noexcept = default;
  Block& operator=(Block&&) noexcept = default;
  Block(const Block&) noexcept {}
  Block& operator=(const Block&) noexcept { return *this; }
  ~Block() = default;
};

// The memory pages written since the debugger last took or restored a
// snapshot (sim/debug/history.cpp). Writes to the register and SFR area
// (0F000h..0FFFFh, kept whole in every snapshot) are not noted.
constexpr uint32_t kPageBits = 8;  // 256-byte pages
struct PageLog {
  std::vector<uint8_t> dirty;    // one flag a page
  std::vector<uint32_t> pages;   // the flagged pages in the order written
};
void NoteWritten(PageLog& log, uint32_t a);

constexpr uint32_t kMemSize = 1u << 24;
constexpr int kTimerCount = 9;  // T0, T1, T2..T6, T7, T8
constexpr int kPortCount = 4;   // P2, P3, P7, P8

// The whole 24-bit address space is RAM (one zero-filled block that the
// system maps lazily); the SFR areas are ordinary memory with a few
// registers that have side effects (memory.cpp, serial.cpp). Beside it, one
// decoded record per even address: the predecode cache.
struct Machine {
  const Program* prog = nullptr;
  Config cfg;
  Block<uint8_t> mem;
  Block<Decoded> dec;
  PageLog* written = nullptr;  // the debugger's log of written pages, if it keeps one
  uint32_t ip = 0;           // physical address of the next instruction (CSP:IP)
  uint32_t at = 0;           // address of the instruction being executed
  uint32_t cp = 0xFC00;      // copy of CP, for the register accesses
  uint64_t steps = 0;        // instruction steps (RunCounts tells them apart)
  uint64_t cycles = 0;       // CPU states since reset
  Timing t;                  // what fetches and accesses cost, the jump cache (timing.h)
  RunCounts counts;
  bool idling = false;       // idle runs: no instruction until a request wakes it
  bool ramCode = false;      // code was decoded in internal RAM: GPR writes invalidate
  // Something needs the careful step: a prefix, a pending request or trap,
  // a trace, a changed interrupt register. The fast loop stops on it.
  bool attention = true;
  // Prefixes: extp/extpr/exts/extr/atomic cover the next `extLeft` instructions.
  int extLeft = 0;
  bool extPage = false, extSeg = false, extReg = false;
  uint32_t extBase = 0;      // page or segment number of the override
  // A hardware trap raised by the current instruction (TFR bit mask), and why.
  uint16_t trapBits = 0;
  std::string trapWhy;
  // Serial receiver: the byte in S0RBUF has been read and the next may arrive.
  bool rxTaken = true;
  bool rxEnd = false;        // no more input
  size_t inPos = 0;
  uint64_t rxDue = 0;        // --baud: cycle at which the next byte has arrived
  uint64_t txDone = 0;       // --baud: cycle at which the first queued byte has left
  std::string output;        // everything sent through S0TBUF
  // Watchdog: running until diswdt; it overflows (resets the chip) at
  // cycle `wdtDue` unless srvwdt reloads it.
  bool wdtOn = true;
  bool initDone = false;     // einit or srvwdt ran: diswdt no longer works
  uint64_t wdtDue = 0;
  std::string txQueue;       // --baud: bytes written to S0TBUF, not yet sent
  uint64_t resets = 0;       // watchdog resets so far
  uint64_t traps = 0;        // hardware traps entered through the program's trap routines
  uint64_t nextEvent = 0;    // earliest cycle at which a timed event is due
  // Timers (timers.cpp): bit i set when timer i counts; the cycle of its last
  // input tick, to which its register's count belongs.
  uint16_t timersOn = 0;
  uint64_t timerLast[kTimerCount] = {};
  // CAPCOM (capcom.cpp): bit x set once channel x has matched in its
  // timer's current period (compare modes 2 and 3 act on the first only).
  uint32_t ccMatched = 0;
  AdcState adc;
  uint16_t latch[kPortCount] = {};  // output latches of P2, P3, P7, P8
  uint16_t pinIn[kPortCount] = {};  // levels driven on the pins from outside (--stimulus)
  PwmChannel pwm[4];
  uint8_t pwmOn = 0;                // bit x: PWM timer x counts
  SscState ssc;
  std::vector<Change> changes;
  std::vector<Change> reads;  // the memory reads of the current instruction, while tracing
  bool tracing = false;
  // Status of the run.
  bool stopped = false;
  int status = 0;
  std::string message;
};

// Words of host memory at even addresses. Typed word accesses let the
// compiler keep the machine's own fields in registers across them.
inline uint16_t Rd16(const uint8_t* p) { return *reinterpret_cast<const uint16_t*>(p); }
inline void Wr16(uint8_t* p, uint16_t v) { *reinterpret_cast<uint16_t*>(p) = v; }

// True for the SFR (0FE00h..0FFFFh) and ESFR (0F000h..0F1FFh) areas, where
// accesses may have side effects.
inline bool InSfrArea(uint32_t a) {
  uint32_t s = a >> 9;
  return s == (0xFE00u >> 9) || s == (0xF000u >> 9);
}

// Memory as the bus sees it (physical addresses). Word addresses are even.
uint8_t ReadByte(Machine& m, uint32_t a);
uint16_t ReadWord(Machine& m, uint32_t a);
void WriteByte(Machine& m, uint32_t a, uint8_t v);
void WriteWord(Machine& m, uint32_t a, uint16_t v);
// Reads without side effects (for tests, traces and the stop rules).
uint16_t PeekWord(const Machine& m, uint32_t a);
uint8_t PeekByte(const Machine& m, uint32_t a);
void PokeWord(Machine& m, uint32_t a, uint16_t v);
// Marks a written address: its decoded record (and that of a 4-byte
// instruction just before it) must be decoded again. Most writes go to
// data already marked, and cost one test.
void InvalidateDecoded(Machine& m, uint32_t a);
inline void Invalidate(Machine& m, uint32_t a) {
  if (m.dec[a >> 1].kind != K_Stale) [[unlikely]] InvalidateDecoded(m, a);
}

// Registers.
uint16_t Psw(const Machine& m);
uint16_t Cp(const Machine& m);
uint16_t Gpr(const Machine& m, int k);  // Rk of the current bank
// The one place that says whether the chip runs segmented (SYSCON.SGTDIS clear).
bool Segmented(const Machine& m);

// A 16-bit data address (a long "mem" operand or an indirect address)
// turned into a physical one: DPP[a >> 14] gives the page, unless an
// extp/exts prefix overrides it.
[[gnu::always_inline]] inline uint32_t DataAddress(const Machine& m, uint16_t a) {
  if (m.extLeft > 0 && (m.extPage || m.extSeg)) [[unlikely]]
    return m.extPage ? (m.extBase << 14) | (a & 0x3FFFu) : (m.extBase << 16) | a;
  uint32_t page = Rd16(&m.mem[0xFE00u + 2u * (a >> 14)]) & 0x3FFu;
  return (page << 14) | (a & 0x3FFFu);
}

// Loads the program, sets the reset state and finds the first instruction.
void Reset(Machine& m, const Program& p, const Config& cfg);
// The chip's reset (srst, watchdog) during a run: registers as after reset,
// memory kept, execution from the start again.
void ChipReset(Machine& m);

// The byte executor (exec*.cpp). ExecuteOne runs the instruction at m.ip;
// RunFast runs instructions while nothing needs the careful step, and
// returns when one does or the step limit is reached.
uint8_t ExecuteOne(Machine& m);  // returns the kind it ran (K_None: none)
void RunFast(Machine& m, uint64_t stepLimit);

}  // namespace c167sim
