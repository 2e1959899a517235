// The stimulus file (--stimulus): what the board's surroundings do, line by
// line, each line a time and an event:
//
//   # a comment, to the end of the line
//   0       P2.3 1          from cycle 0 on, pin P2.3 is driven high
//   1.5ms   P2.3 0          from 1.5 ms on, low
//   2ms     serial "Ok" 0Dh bytes that reach the serial line at 2 ms
//   3ms     AN2 1.25V       from 3 ms on, analog input 2 is at 1.25 V
//   3ms     AN3 700         analog input 3 gives the raw 10-bit value 700
//   0       VAREF 3.3V      the converter's reference (5 V unless given)
//   0       ssc 12h 3456h   words on the SSC's other side (see below)
//   0       ssc loopback    the SSC's MRST tied to MTSR
//
// A time is a number of CPU states, or a number with the unit s, ms, us or
// ns (converted at --clock, rounded to a state). A pin level counts only
// while the pin is an input (its DPx bit clear): a read of the port gives
// the latch on output pins and the driven level on inputs; pins nobody
// drives read 0. Serial bytes are given as "text" (with \r, \n, \t, \\, \"
// and \xHH) or numbers as the assembler writes them (79, 4Fh, $4F); they
// are the channel's input in place of --input and arrive as the channel
// model lets bytes arrive, none before its time. An analog input (AN0 ..
// AN15) is given in volts against VAREF (code = 1024 V / VAREF, rounded
// down, at most 1023) or as a raw code 0 .. 1023; an input never given
// reads 0. The words after "ssc" (texts or numbers up to 0FFFFh) are, for
// the SSC as master, what the slave device answers: each is taken by the
// first transfer that begins at or after its time; for the SSC as slave,
// what its master sends: each is one transfer, begun at its time or when
// the transfer before it ends. Lines need not be in time order; at one
// time they act in the order of the file. A file that begins with '$' is a
// Value Change Dump instead (vcdin.cpp).
#include "sim/periph/stimulus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "asm/text.h"
#include "sim/periph/periph.h"
#include "sim/periph/timers.h"

namespace c167sim {
namespace {

struct PinEvent {
  uint64_t cycle;
  int port, bit, level;
};

struct ByteEvent {
  uint64_t cycle;
  uint16_t value;
};

// An analog input from `cycle` on: in volts, or a raw code (volts < 0).
struct AnalogEvent {
  uint64_t cycle;
  double volts;
  int raw;
};
constexpr int kAnalogInputs = 16;
std::vector<AnalogEvent> g_analog[kAnalogInputs + 1];  // AN0 .. AN15, then VAREF

std::vector<PinEvent> g_pins;
std::vector<ByteEvent> g_bytes;
std::vector<ByteEvent> g_ssc;  // the words of the SSC's other side
size_t g_nextPin = 0, g_nextByte = 0, g_nextSsc = 0;
bool g_sscLoop = false;

// "1500", "1.5ms", "20us": the cycle, or false.
bool ParseTime(const std::string& s, uint32_t clockHz, uint64_t& cycle) {
  static const struct { const char* unit; double seconds; } kUnits[] = {
      {"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
  for (const auto& u : kUnits) {
    size_t n = std::string(u.unit).size();
    if (s.size() <= n || s.compare(s.size() - n, n, u.unit) != 0) continue;
    std::string num = s.substr(0, s.size() - n);
    if (num.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(num.c_str(), &end);
    if (*end || !(v >= 0) || v * clockHz * u.seconds > 1e18) return false;
    cycle = uint64_t(std::llround(v * u.seconds * clockHz));
    return true;
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 18) return false;
  cycle = std::stoull(s);
  return true;
}

// "P2.3" -> the index in kPorts and the bit.
bool ParsePin(const std::string& s, int& port, int& bit) {
  size_t dot = s.find('.');
  if (s.size() < 4 || (s[0] != 'P' && s[0] != 'p') || dot == std::string::npos) return false;
  auto n = ParseNumber(s.substr(1, dot - 1));
  auto b = ParseNumber(s.substr(dot + 1));
  if (!n || !b || *b < 0 || *b > 15) return false;
  for (int k = 0; k < kPortCount; ++k)
    if (kPorts[k].number == *n) {
      port = k;
      bit = int(*b);
      return true;
    }
  return false;
}

// The bytes after "serial" or the words after "ssc" (`max`: the largest
// number): quoted texts and numbers. Returns "" or what is wrong.
std::string ParseBytes(const std::string& s, size_t i, uint64_t cycle, std::vector<ByteEvent>& to,
                       long max) {
  bool any = false;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size() || s[i] == '#') break;
    any = true;
    if (s[i] == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
          char e = s[++i];
          if (e == 'x' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
              std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            c = char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
          } else if (e == 'r' || e == 'n' || e == 't' || e == '\\' || e == '"') {
            c = e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            return std::string("unknown escape \\") + e;
          }
        }
        to.push_back({cycle, uint8_t(c)});
      }
      if (i >= s.size()) return "text without its closing \"";
      ++i;
      continue;
    }
    size_t end = s.find_first_of(" \t#", i);
    std::string word = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    auto v = ParseNumber(word);
    if (!v || *v < 0 || *v > max) return (max == 255 ? "not a byte: " : "not a word: ") + word;
    to.push_back({cycle, uint16_t(*v)});
    i = end == std::string::npos ? s.size() : end;
  }
  return any ? "" : max == 255 ? "serial needs bytes" : "ssc needs words or loopback";
}

// "AN3 1.25V", "AN3 700", "VAREF 3.3V": returns "" or what is wrong.
std::string ParseAnalog(const std::string& name, const std::string& value, uint64_t cycle) {
  int input = kAnalogInputs;
  if (name != "VAREF") {
    auto n = ParseNumber(name.substr(2));
    if (!n || *n < 0 || *n >= kAnalogInputs) return "no analog input: " + name;
    input = int(*n);
  }
  if (!value.empty() && (value.back() == 'V' || value.back() == 'v')) {
    std::string num = value.substr(0, value.size() - 1);
    char* end = nullptr;
    double v = std::strtod(num.c_str(), &end);
    if (num.empty() || *end || !(v >= 0) || v > 1000) return "not a voltage: " + value;
    if (input == kAnalogInputs && v == 0) return "VAREF must be above 0 V";
    g_analog[input].push_back({cycle, v, 0});
    return "";
  }
  auto raw = ParseNumber(value);
  if (input == kAnalogInputs || !raw || *raw < 0 || *raw > 1023)
    return "an analog value is a voltage (1.25V) or a code 0 .. 1023: " + value;
  g_analog[input].push_back({cycle, -1, int(*raw)});
  return "";
}

bool IsAnalogName(const std::string& s) {
  return s == "VAREF" || (s.size() > 2 && s.compare(0, 2, "AN") == 0 && std::isdigit(static_cast<unsigned char>(s[2])));
}

// One line; returns "" or what is wrong with it.
std::string ParseLine(const std::string& line, uint32_t clockHz) {
  size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos || line[a] == '#') return "";
  size_t b = line.find_first_of(" \t", a);
  std::string timeText = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
  uint64_t cycle = 0;
  if (!ParseTime(timeText, clockHz, cycle)) return "not a time: " + timeText;
  std::string rest = b == std::string::npos ? "" : Trim(line.substr(b));
  if (rest.rfind("serial", 0) == 0 && (rest.size() == 6 || rest.find_first_of(" \t\"#", 6) == 6))
    return ParseBytes(rest, 6, cycle, g_bytes, 255);
  if (rest.rfind("ssc", 0) == 0 && (rest.size() == 3 || rest.find_first_of(" \t\"#", 3) == 3)) {
    if (Trim(rest.substr(3, rest.find('#') == std::string::npos ? std::string::npos : rest.find('#') - 3)) ==
        "loopback") {
      g_sscLoop = true;
      return "";
    }
    return ParseBytes(rest, 3, cycle, g_ssc, 0xFFFF);
  }
  std::string plain = Trim(rest.substr(0, rest.find('#')));
  size_t gap = plain.find_first_of(" \t");
  if (gap != std::string::npos && IsAnalogName(plain.substr(0, gap)))
    return ParseAnalog(plain.substr(0, gap), Trim(plain.substr(gap)), cycle);
  int port = 0, bit = 0;
  if (gap == std::string::npos || !ParsePin(plain.substr(0, gap), port, bit))
    return "expected a pin (P2.0 .. P8.15) and a level, or serial and bytes: " + plain;
  std::string level = Trim(plain.substr(gap));
  if (level != "0" && level != "1") return "a pin's level is 0 or 1: " + level;
  g_pins.push_back({cycle, port, bit, level == "1"});
  return "";
}

}  // namespace

void StimulusClear() {
  for (auto& a : g_analog) a.clear();
  g_pins.clear();
  g_bytes.clear();
  g_ssc.clear();
  g_nextPin = g_nextByte = g_nextSsc = 0;
  g_sscLoop = false;
}

bool StimulusRead(const std::string& path, uint32_t clockHz, std::string& err) {
  StimulusClear();
  std::ifstream in(path);
  if (!in) {
    err = "cannot open " + path;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (IsVcd(text)) {
    std::string why = ReadVcdStimulus(text, clockHz);
    if (!why.empty()) {
      err = path + ": " + why;
      return false;
    }
  }
  std::istringstream lines(IsVcd(text) ? "" : text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    std::string why = ParseLine(line, clockHz);
    if (!why.empty()) {
      err = path + ":" + std::to_string(n) + ": " + why;
      return false;
    }
  }
  auto early = [](const auto& x, const auto& y) { return x.cycle < y.cycle; };
  std::stable_sort(g_pins.begin(), g_pins.end(), early);
  std::stable_sort(g_bytes.begin(), g_bytes.end(), early);
  for (auto& a : g_analog) std::stable_sort(a.begin(), a.end(), early);
  std::stable_sort(g_ssc.begin(), g_ssc.end(), early);
  return true;
}

namespace {

// The event of one analog list in force at `cycle`, or null.
const AnalogEvent* AnalogAt(const std::vector<AnalogEvent>& list, uint64_t cycle) {
  auto it = std::upper_bound(list.begin(), list.end(), cycle,
                             [](uint64_t c, const AnalogEvent& e) { return c < e.cycle; });
  return it == list.begin() ? nullptr : &*(it - 1);
}

}  // namespace

int StimulusAnalog(int input, uint64_t cycle) {
  if (input < 0 || input >= kAnalogInputs) return 0;
  const AnalogEvent* e = AnalogAt(g_analog[input], cycle);
  if (!e) return 0;
  if (e->volts < 0) return e->raw;
  const AnalogEvent* ref = AnalogAt(g_analog[kAnalogInputs], cycle);
  double vref = ref ? ref->volts : 5.0;
  double code = std::floor(e->volts * 1024.0 / vref);
  return code >= 1023 ? 1023 : int(code);
}

void StimulusAddPin(uint64_t cycle, int port, int bit, int level) { g_pins.push_back({cycle, port, bit, level}); }

void StimulusAddByte(uint64_t cycle, uint8_t byte) { g_bytes.push_back({cycle, byte}); }

bool StimulusHasBytes() { return !g_bytes.empty(); }

bool StimulusByteReady(const Machine& m) {
  return g_nextByte < g_bytes.size() && g_bytes[g_nextByte].cycle <= m.cycles;
}

uint64_t StimulusByteTime() { return g_nextByte < g_bytes.size() ? g_bytes[g_nextByte].cycle : UINT64_MAX; }

int StimulusByte(const Machine& m) {
  if (g_nextByte >= g_bytes.size()) return -1;
  if (!StimulusByteReady(m)) return -2;
  return g_bytes[g_nextByte++].value;
}

bool StimulusSscLoopback() { return g_sscLoop; }

int StimulusSscAnswer(uint64_t cycle) {
  if (g_nextSsc >= g_ssc.size() || g_ssc[g_nextSsc].cycle > cycle) return 0xFFFF;
  return g_ssc[g_nextSsc++].value;
}

uint64_t StimulusSscTime() { return g_nextSsc < g_ssc.size() ? g_ssc[g_nextSsc].cycle : UINT64_MAX; }

int StimulusSscTake() { return g_nextSsc < g_ssc.size() ? g_ssc[g_nextSsc++].value : 0xFFFF; }

uint64_t StimulusNext(const Machine& m) {
  uint64_t next = g_nextPin < g_pins.size() ? g_pins[g_nextPin].cycle : UINT64_MAX;
  if (g_nextByte < g_bytes.size() && g_bytes[g_nextByte].cycle > m.cycles)
    next = std::min(next, g_bytes[g_nextByte].cycle);
  return next;
}

void StimulusApply(Machine& m) {
  for (; g_nextPin < g_pins.size() && g_pins[g_nextPin].cycle <= m.cycles; ++g_nextPin) {
    const PinEvent& e = g_pins[g_nextPin];
    uint16_t b = uint16_t(1u << e.bit);
    bool was = Rd16(&m.mem[kPorts[e.port].port]) & b;
    SyncTimersTo(m, e.cycle);  // up to the change with the level before it
    m.pinIn[e.port] = uint16_t(e.level ? m.pinIn[e.port] | b : m.pinIn[e.port] & ~b);
    ShowPort(m, e.port);
    m.attention = true;
    if (was != bool(Rd16(&m.mem[kPorts[e.port].port]) & b)) PinChanged(m, e.port, e.bit, e.level, e.cycle);
  }
}

StimulusPlace StimulusTell() { return {g_nextPin, g_nextByte, g_nextSsc}; }

void StimulusSeek(StimulusPlace p) {
  g_nextPin = p.pin;
  g_nextByte = p.byte;
  g_nextSsc = p.ssc;
}

}  // namespace c167sim
