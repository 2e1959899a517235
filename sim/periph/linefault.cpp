// What happens to a byte on the live line between the peer and ASC0.
//
// --line-fault DIR:N:ACTION: the N-th byte (from 1) that the peer sends
// (DIR in) or that the chip sends (out) is dropped (ACTION drop) or
// arrives as another byte (ACTION a number 0..255), so that a test can
// prove how a protocol recovers.
//
// Rates: once the bootstrap loader has measured the host's rate, a byte is
// read as the receiver samples it: after the falling edge of the start
// bit it takes data bit i at (1.5 + i) of its own bit times, and sees
// whatever the sender's bit at that moment is (the stop bit and the idle
// line after it are 1). Equal rates give every byte as sent; beyond about
// 6 % the last data bits are taken from the wrong places.
#include <cstdlib>
#include <optional>
#include <vector>

#include "asm/text.h"
#include "chip/sfr.h"
#include "sim/periph/serialport.h"

namespace c167sim {
namespace {

struct Fault {
  bool out;
  uint64_t at;
  int value;  // -1: dropped
};

std::vector<Fault> g_faults;
uint64_t g_count[2];        // bytes so far: in, out
uint32_t g_peerBaud = 0;    // 0: rates are not compared; else the peer's rate on TCP

// The byte a receiver with bit time `rx` reads from a sender with `tx`.
int Resample(uint8_t b, double tx, double rx) {
  int v = 0;
  for (int i = 0; i < 8; ++i) {
    const int k = int((1.5 + i) * rx / tx);
    const int level = k == 0 ? 0 : k <= 8 ? (b >> (k - 1)) & 1 : 1;
    v |= level << i;
  }
  return v;
}

// The chip's bit time in seconds while the baud-rate generator runs; 0
// when it does not.
double ChipBit(const Machine& m) {
  const uint16_t con = PeekWord(m, A_S0CON);
  if (!(con & 0x8000)) return 0;
  return ((con & 0x2000) ? 48.0 : 32.0) * ((PeekWord(m, A_S0BG) & 0x1FFF) + 1) / m.cfg.clockHz;
}

// The peer's rate now: the terminal's, as its program set it.
double PeerBit() {
  const uint32_t baud = LinePeerBaud();
  return 1.0 / (baud ? baud : g_peerBaud);
}

int Apply(bool out, int b) {
  const uint64_t n = ++g_count[out];
  for (const Fault& f : g_faults)
    if (f.out == out && f.at == n) b = f.value;
  return b;
}

}  // namespace

bool LineFaultAdd(const std::string& fault, std::string& err) {
  err = "--line-fault needs in|out:N:drop|BYTE, not " + fault;
  const size_t a = fault.find(':'), b = a == std::string::npos ? a : fault.find(':', a + 1);
  if (b == std::string::npos) return false;
  const std::string dir = fault.substr(0, a), pos = fault.substr(a + 1, b - a - 1), act = fault.substr(b + 1);
  char* end = nullptr;
  const unsigned long long n = std::strtoull(pos.c_str(), &end, 10);
  if ((dir != "in" && dir != "out") || pos.empty() || *end || n == 0 || pos[0] == '-') return false;
  int value = -1;
  if (act != "drop") {
    // 65, 41h or 0x41
    const bool c = act.size() > 2 && act[0] == '0' && (act[1] == 'x' || act[1] == 'X');
    const unsigned long x = c ? std::strtoul(act.c_str() + 2, &end, 16) : 0;
    const auto v = c ? (*end ? std::nullopt : std::optional<int64_t>(x)) : ParseNumber(act);
    if (!v || *v < 0 || *v > 255) return false;
    value = int(*v);
  }
  g_faults.push_back({dir == "out", n, value});
  return true;
}

void LineSetPeerBaud(uint32_t baud) { g_peerBaud = baud; }

int LineByteIn(const Machine& m, uint8_t b) {
  int c = Apply(false, b);
  const double chip = ChipBit(m);
  if (c >= 0 && g_peerBaud && chip > 0) c = Resample(uint8_t(c), PeerBit(), chip);
  return c;
}

int LineByteOut(const Machine& m, uint8_t b) {
  int c = b;
  const double chip = ChipBit(m);
  if (g_peerBaud && chip > 0) c = Resample(b, chip, PeerBit());
  return Apply(true, c);
}

}  // namespace c167sim
