// Serial channel 0, the watchdog, events in time and waiting.
//
// Without --baud, and until the program starts the baud-rate generator,
// the serial channel is instant: a byte written to S0TBUF is
// sent at once, and the next input byte "arrives" (S0RBUF loaded, S0RIR
// set) once the previous one has been read from S0RBUF and the program looks
// for it: it reads S0RIC or S0RBUF, or has the receive interrupt enabled. A
// program that clears S0RIR before it waits therefore never loses a byte.
//
// With --baud N a byte takes 10 bit times on the line. Without it, once the
// program starts the baud-rate generator (S0CON.S0R), a byte takes its frame
// (start bit, 8 data bits, 1 or 2 stop bits by S0STP) at the rate that S0BG
// and S0BRS give. Sent bytes leave one after the other. With --baud input
// bytes arrive back to back from reset on, whether the program has read the
// previous one or not (then S0OE is set, and S0EIR requested when S0OEN is
// set). With the generator alone the sender waits for the program, as in
// the instant case, but a byte comes one frame after the start of the
// generator or after the byte before at the earliest: a program that takes
// its input as it comes sees the line's pace without losing bytes. Only
// the asynchronous 8-bit frame is timed; S0M and S0REN are not looked at.
#include <algorithm>
#include <cinttypes>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"
#include "sim/debuginfo.h"
#include "sim/periph/serialport.h"
#include "sim/periph/stimulus.h"
#include "sim/periph/vcd.h"
#include "sim/run.h"

namespace c167sim {
namespace {

constexpr uint16_t IC_IR = 0x80, IC_IE = 0x40;
constexpr uint16_t S0CON_STP = 0x0008, S0CON_OEN = 0x0080, S0CON_OE = 0x0400,
                   S0CON_BRS = 0x2000, S0CON_R = 0x8000;

// The states one byte takes on the line: --baud gives 10 bit times; the
// generator gives a bit time of 32 (S0BRS: 48) x (S0BG + 1) states. A byte
// takes at least one state (c167sim refuses a --baud that would make it
// take none), else input would arrive faster than instructions run.
uint64_t FrameStates(const Machine& m) {
  if (m.cfg.baud) return std::max<uint64_t>(1, 10ull * m.cfg.clockHz / m.cfg.baud);
  uint16_t con = Rd16(&m.mem[A_S0CON]);
  uint64_t bits = (con & S0CON_STP) ? 11 : 10;
  uint64_t bit = ((con & S0CON_BRS) ? 48 : 32) * (uint64_t(Rd16(&m.mem[A_S0BG]) & 0x1FFF) + 1);
  return bits * bit;
}

// The bits of one frame: start, 8 data, 1 or 2 stop bits (--baud: 1).
int FrameBits(const Machine& m) {
  return !m.cfg.baud && (Rd16(&m.mem[A_S0CON]) & S0CON_STP) ? 11 : 10;
}

void Request(Machine& m, uint32_t ic) {
  Wr16(&m.mem[ic], uint16_t(Rd16(&m.mem[ic]) | IC_IR));
  m.attention = true;
}

// The next input byte, or -1 at the end of the input; on a live line or
// from a stimulus file -2 while no byte has come yet.
int NextInput(Machine& m) {
  if (m.rxEnd) return -1;
  int c = EOF;
  if (LineLive() || StimulusHasBytes()) {
    c = LineLive() ? LineRead(m) : StimulusByte(m);
    if (c == -2) return -2;
  } else if (m.cfg.inputFile) c = std::fgetc(m.cfg.inputFile);
  else if (m.inPos < m.cfg.input.size()) c = static_cast<unsigned char>(m.cfg.input[m.inPos++]);
  if (c == EOF) {
    m.rxEnd = true;
    return -1;
  }
  return c;
}

void Arrive(Machine& m, int c) {
  if (!m.rxTaken) {
    // The byte before was never read: overrun.
    uint16_t con = uint16_t(Rd16(&m.mem[A_S0CON]) | S0CON_OE);
    Wr16(&m.mem[A_S0CON], con);
    if (con & S0CON_OEN) Request(m, A_S0EIC);
  }
  Wr16(&m.mem[A_S0RBUF], uint16_t(c));
  // With --baud the frame ended at rxDue, before the step that noticed it.
  if (m.cfg.vcd && LineTimed(m))
    VcdReceived(m, uint8_t(c), m.cfg.baud ? m.rxDue : m.cycles, FrameStates(m), FrameBits(m));
  Request(m, A_S0RIC);
  m.rxTaken = false;
}

void Send(Machine& m, char c) {
  m.output += c;
  if (LineLive()) LineWrite(m, c);
  else if (m.cfg.liveOutput) std::fputc(c, m.cfg.liveOutput);
  Request(m, A_S0TIC);
}

void WatchdogReset(Machine& m) {
  ++m.resets;
  if (m.cfg.notes && m.resets <= kNotesShown)
    std::fprintf(m.cfg.notes, "c167sim: watchdog reset at cycle %" PRIu64 ", at %s\n", m.cycles,
                 Where(m, m.at).c_str());
  if (m.resets <= kNotesShown) TellSource(m, m.at);
  ChipReset(m);
  Wr16(&m.mem[A_WDTCON], 0x0002);  // WDTR: the reset came from the watchdog
}

// Bank check on a new CP: the 16 registers must lie in internal RAM and
// outside the system stack.
void CheckBank(Machine& m, uint16_t cp) {
  char buf[160];
  uint16_t stkov = Rd16(&m.mem[A_STKOV]), stkun = Rd16(&m.mem[A_STKUN]);
  if (cp < 0xF600 || cp + 32 > 0xFE00)
    std::snprintf(buf, sizeof buf, "register bank at CP = %04Xh leaves internal RAM (0F600h..0FDFFh)",
                  unsigned(cp));
  else if (cp < stkun && cp + 32 > stkov)
    std::snprintf(buf, sizeof buf,
                  "register bank at CP = %04Xh runs into the system stack (STKOV %04Xh .. STKUN %04Xh)",
                  unsigned(cp), unsigned(stkov), unsigned(stkun));
  else
    return;
  Stop(m, 4, Located(m, m.at, buf));
}

}  // namespace

namespace {

// The generator times the line and --baud is not given: input bytes come
// as the program takes them, but one frame apart at the least.
bool Paced(const Machine& m) { return !m.cfg.baud && (Rd16(&m.mem[A_S0CON]) & S0CON_R); }

// Paced: the cycle at which the next input byte can arrive, if that is
// still to come.
uint64_t PacedRxDue(const Machine& m) {
  return Paced(m) && !m.rxEnd && m.rxTaken && m.rxDue > m.cycles ? m.rxDue : UINT64_MAX;
}

}  // namespace

bool LineTimed(const Machine& m) { return m.cfg.baud || Paced(m); }

namespace {

// A byte can come now: always from --input; from a live line or a stimulus
// file once it has been sent.
bool InputReady(const Machine& m) {
  if (LineLive()) return LineReady();
  return !StimulusHasBytes() || StimulusByteReady(m);
}

}  // namespace

void RxPull(Machine& m) {
  if (m.cfg.baud || !m.rxTaken) return;
  bool paced = Paced(m);
  if (paced && m.cycles < m.rxDue) return;
  int c = NextInput(m);
  if (c < 0) return;
  Arrive(m, c);
  if (paced) {
    m.rxDue = m.cycles + FrameStates(m);
    PlanEvents(m);
  }
}

void OnRegisterRead(Machine& m, uint32_t a) {
  NoteRegisterAccess(m, a, false);
  if (OnTimerRead(m, a) || OnAdcRead(m, a) || OnPwmRead(m, a) || OnSscRead(m, a)) return;
  if (a == A_S0RIC) RxPull(m);
  if (a == A_S0RBUF) {
    RxPull(m);
    m.rxTaken = true;
    if (Paced(m)) PlanEvents(m);  // the next byte may now come by the receive interrupt
  }
}

void AfterRegisterWrite(Machine& m, uint32_t a, uint16_t before, uint16_t after) {
  uint32_t w = a & ~1u;
  NoteRegisterAccess(m, w, true);
  if (w == A_PSW || (w >= 0xFF60 && w <= 0xFF9F) || (w >= 0xF160 && w <= 0xF19F)) {
    if (before != after) m.attention = true;
    if (w == A_S0RIC && Paced(m)) PlanEvents(m);  // S0RIE decides whether paced input is an event
    return;
  }
  if (w == A_CP) {
    m.cp = after;
    CheckBank(m, after);
    return;
  }
  if (OnTimerWrite(m, w, before, after) || OnPortWrite(m, w, before, after) ||
      OnAdcWrite(m, w, before, after) || OnPwmWrite(m, w, before, after) ||
      OnSscWrite(m, w, before, after))
    return;
  if (w == A_S0CON && !m.cfg.baud && ((before ^ after) & S0CON_R)) {
    if (after & S0CON_R) {
      m.rxDue = m.cycles + FrameStates(m);  // the receiver starts listening now
    } else {
      // The generator stopped: what was queued goes at once, as without it.
      for (char c : m.txQueue) Send(m, c);
      m.txQueue.clear();
    }
    PlanEvents(m);
    return;
  }
  if (a == A_S0TBUF) {
    char c = char(after & 0xFF);
    if (!LineTimed(m)) {
      Send(m, c);
      return;
    }
    if (m.txQueue.empty()) m.txDone = m.cycles + FrameStates(m);
    m.txQueue += c;
    if (m.cfg.vcd) VcdSent(m, uint8_t(c), FrameStates(m), FrameBits(m));
    PlanEvents(m);
  }
}

void ServeWatchdog(Machine& m) {
  uint16_t con = Rd16(&m.mem[A_WDTCON]);
  uint64_t scale = (con & 1) ? 128 : 2;
  m.wdtDue = m.cycles + (65536 - (uint64_t(con >> 8) << 8)) * scale;
  Wr16(&m.mem[A_WDTCON], uint16_t(con & ~2u));  // WDTR cleared
  m.initDone = true;
  PlanEvents(m);
}

void PlanEvents(Machine& m) {
  uint64_t next = StimulusNext(m);
  if (m.wdtOn) next = std::min(next, m.wdtDue);
  if (m.timersOn) next = std::min(next, NextTimerEvent(m, 0));
  next = std::min(next, AdcNextEvent(m, 0));
  if (m.pwmOn) next = std::min(next, NextPwmEvent(m, 0));
  next = std::min(next, NextSscEvent(m));
  if (LineTimed(m) && !m.txQueue.empty()) next = std::min(next, m.txDone);
  if (m.cfg.baud && !m.rxEnd) {
    if (m.rxDue == 0) m.rxDue = FrameStates(m);
    next = std::min(next, m.rxDue);
  }
  if (Rd16(&m.mem[A_S0RIC]) & IC_IE) next = std::min(next, PacedRxDue(m));  // the receive interrupt
  if (m.cfg.maxCycles) next = std::min(next, m.cfg.maxCycles);  // --max-time ends the fast run
  m.nextEvent = next;
}

void TickTimed(Machine& m) {
  if (m.cycles < m.nextEvent) return;
  StimulusApply(m);
  if (m.timersOn) SyncTimers(m);
  AdcSync(m);
  if (m.pwmOn) SyncPwm(m);
  SyncSsc(m);
  while (LineTimed(m) && !m.txQueue.empty() && m.txDone <= m.cycles) {
    Send(m, m.txQueue.front());
    m.txQueue.erase(0, 1);
    m.txDone += FrameStates(m);
  }
  if (Paced(m) && (Rd16(&m.mem[A_S0RIC]) & IC_IE)) RxPull(m);
  if (m.cfg.baud) {
    while (!m.rxEnd && m.rxDue <= m.cycles) {
      // A stimulus byte sent after the frame ending at rxDue began: the line
      // was idle, and the byte's frame starts at its time.
      uint64_t sent = StimulusHasBytes() ? StimulusByteTime() : 0;
      if (sent != UINT64_MAX && sent + FrameStates(m) > m.rxDue) {
        m.rxDue = sent + FrameStates(m);
        continue;
      }
      int c = NextInput(m);
      if (c >= 0) Arrive(m, c);
      if (c == -2) {
        // The live line is idle: a byte the peer sends from now on takes a
        // frame from now.
        m.rxDue = m.cycles + FrameStates(m);
        break;
      }
      m.rxDue += FrameStates(m);
    }
  }
  if (m.wdtOn && m.wdtDue <= m.cycles) WatchdogReset(m);
  PlanEvents(m);
}

void Wait(Machine& m, bool idle) {
  const Decoded& d = m.dec[m.at >> 1];
  if (Rd16(&m.mem[A_S0RIC]) & IC_IE) RxPull(m);
  m.attention = true;
  m.idling = idle && !IdleWakeup(m);  // the careful step checks it before each step
  if (idle ? !m.idling : AcceptablePending(m)) return;
  // What can come: an --irq request, a serial event, a timer's request
  // that ends idle or is accepted (any timer event, for a bit test that
  // waits on itself). The watchdog alone does not keep a finished program
  // running.
  uint64_t irqStep = NextIrqStep(m, idle);
  uint64_t timed = UINT64_MAX;
  if (LineTimed(m) && !m.txQueue.empty()) timed = m.txDone;
  // On a live line or from a stimulus the receive clock is an event only
  // while a byte is there.
  if (m.cfg.baud && !m.rxEnd && InputReady(m)) timed = std::min(timed, m.rxDue);
  timed = std::min(timed, StimulusNext(m));
  // A paced byte comes only when the program looks: a bit test on itself
  // or the receive interrupt.
  if ((Rd16(&m.mem[A_S0RIC]) & IC_IE) || (!idle && d.kind == K_JBit)) timed = std::min(timed, PacedRxDue(m));
  int wakeMode = idle ? 1 : d.kind == K_JBit ? 0 : 2;
  if (m.timersOn) timed = std::min(timed, NextTimerEvent(m, wakeMode));
  timed = std::min(timed, AdcNextEvent(m, wakeMode));
  // The PWM's pins in the logs keep a run with --max-time going to its end.
  bool pinsShown = m.cfg.maxCycles && (m.cfg.ports || m.cfg.vcd);
  if (m.pwmOn) timed = std::min(timed, NextPwmEvent(m, idle && !pinsShown ? 1 : d.kind == K_JBit || pinsShown ? 0 : 2));
  timed = std::min(timed, NextSscEvent(m));  // a character's end, a slave's next one
  uint64_t states = RepeatStates(m, d, idle);  // a jump to itself: from the jump cache
  if (irqStep == UINT64_MAX && timed == UINT64_MAX) {
    constexpr uint8_t kS0ricBitoff = 0x80 + (A_S0RIC - 0xFF00) / 2;  // S0RIR is its bit 7
    bool rxWait = !idle && d.kind == K_JBit && d.n == kS0ricBitoff && d.m == 7 && !(m.extLeft && m.extReg);
    if (LineLive() && !m.rxEnd && (rxWait || (idle && (Rd16(&m.mem[A_S0RIC]) & IC_IE)))) {
      // Only the peer can end this wait.
      LineBlock(m, states);
      if (m.cfg.baud && m.rxDue < m.cycles) m.rxDue = m.cycles + FrameStates(m);
      PlanEvents(m);
      return;
    }
    if (rxWait && m.rxEnd) {
      Stop(m, 3, Where(m, m.at) + ": waits for a serial byte, but the input has ended");
      return;
    }
    Stop(m, 0, "");
    return;
  }
  // Let the waiting instruction repeat until the first of them (or the
  // watchdog, or the end of --max-time) is due; --max counts no waiting.
  uint64_t until = timed;
  if (m.wdtOn && m.wdtDue < until) until = m.wdtDue;
  if (m.cfg.maxCycles && m.cfg.maxCycles < until) until = m.cfg.maxCycles;
  uint64_t k = until == UINT64_MAX ? UINT64_MAX
               : until > m.cycles  ? (until - m.cycles + states - 1) / states
                                   : 0;
  if (irqStep != UINT64_MAX) k = std::min(k, irqStep > m.steps ? irqStep - m.steps : 0);
  k = std::min(k, (UINT64_MAX - m.cycles) / states);
  m.steps += k;
  m.cycles += k * states;
  m.counts.waitSteps += k;
  m.counts.waitCycles += k * states;
}

}  // namespace c167sim
