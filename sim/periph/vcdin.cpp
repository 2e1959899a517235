// A Value Change Dump as the stimulus (--stimulus FILE.vcd): a waveform
// recorded elsewhere, or drawn in a viewer, drives the board's inputs.
//
// Of the file's variables two kinds are read, each one bit wide, whatever
// their scope:
//   Pn_b or Pn.b (P2_3, p8.15)  the level of an input pin of P2, P3, P7, P8
//   RXD0                        the serial line into channel 0
// Other variables (c167sim's own DPn_b, TXD0, irq and sfr ones among
// them) are skipped; x and z count as no change. Times are converted at
// $timescale and --clock to states, rounded. The RXD0 line is decoded at
// once into bytes at their times, the start of each frame (idle high,
// start bit, 8 data bits LSB first, a stop bit): its bit time is the
// shortest pulse on the line, so the line must carry one pulse of a
// single bit (any text does: a byte with bit 0 set after its start bit).
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "asm/text.h"
#include "sim/periph/periph.h"
#include "sim/periph/stimulus.h"

namespace c167sim {
namespace {

struct Edge {
  uint64_t cycle;
  int level;
};

// What a variable's code stands for: a pin (port index and bit) or RXD0.
struct Target {
  int port = -1, bit = 0;
  bool rxd = false;
};

// "P2_3", "P2.3" (any case) -> the port index and bit.
bool PinName(const std::string& ref, int& port, int& bit) {
  std::string r = Upper(ref);
  size_t sep = r.find_first_of("_.");
  if (r.size() < 4 || r[0] != 'P' || sep == std::string::npos) return false;
  std::string n = r.substr(1, sep - 1), b = r.substr(sep + 1);
  if (n.empty() || b.empty() || n.find_first_not_of("0123456789") != std::string::npos ||
      b.find_first_not_of("0123456789") != std::string::npos || b.size() > 2 || n.size() > 2)
    return false;
  bit = std::stoi(b);
  for (int k = 0; k < kPortCount; ++k)
    if (kPorts[k].number == std::stoi(n) && bit <= 15) {
      port = k;
      return true;
    }
  return false;
}

// "$timescale 10 ns $end": seconds per unit, or 0.
double Timescale(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
  size_t i = t.find_first_not_of("0123456789");
  if (i == 0 || i == std::string::npos) return 0;
  double n = std::stod(t.substr(0, i));
  static const struct { const char* unit; double s; } kUnits[] = {
      {"s", 1}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}, {"ps", 1e-12}, {"fs", 1e-15}};
  for (const auto& u : kUnits)
    if (t.substr(i) == u.unit) return n * u.s;
  return 0;
}

// The bytes of the RXD0 line: frames found from their start bits.
void DecodeLine(const std::vector<Edge>& line) {
  if (line.size() < 2) return;
  uint64_t bit = UINT64_MAX;
  for (size_t i = 1; i < line.size(); ++i) bit = std::min(bit, line[i].cycle - line[i - 1].cycle);
  auto level = [&](uint64_t t) {
    auto after = std::upper_bound(line.begin(), line.end(), t,
                                  [](uint64_t c, const Edge& e) { return c < e.cycle; });
    return after == line.begin() ? 1 : (after - 1)->level;
  };
  uint64_t from = 0;
  for (const Edge& e : line) {
    if (e.level != 0 || e.cycle < from) continue;
    int byte = 0;
    for (int i = 0; i < 8; ++i) byte |= level(e.cycle + bit * uint64_t(2 * i + 3) / 2) << i;
    StimulusAddByte(e.cycle, uint8_t(byte));
    from = e.cycle + bit * 19 / 2;  // past the middle of the stop bit
  }
}

}  // namespace

bool IsVcd(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  return i != std::string::npos && text[i] == '$';
}

std::string ReadVcdStimulus(const std::string& text, uint32_t clockHz) {
  std::istringstream in(text);
  std::string w;
  std::map<std::string, Target> codes;
  std::vector<Edge> line;
  double unit = 0;
  uint64_t cycle = 0;
  bool defs = true;
  while (in >> w) {
    if (w == "$timescale" || w == "$var" || w == "$scope" || w == "$upscope" || w == "$comment" ||
        w == "$date" || w == "$version") {
      std::string body, x;
      while (in >> x && x != "$end") body += x + " ";
      if (w == "$timescale") unit = Timescale(body);
      if (w != "$var") continue;
      std::istringstream v(body);
      std::string type, width, code, ref;
      v >> type >> width >> code >> ref;
      Target t;
      t.rxd = Upper(ref) == "RXD0";
      if (width == "1" && (t.rxd || PinName(ref, t.port, t.bit))) codes[code] = t;
      continue;
    }
    if (w == "$enddefinitions") {
      if (unit <= 0) return "a VCD file needs a $timescale";
      defs = false;
      continue;
    }
    if (w[0] == '$') continue;  // $dumpvars, $end and the like around values
    if (defs) return "not a VCD file: " + w;
    if (w[0] == '#') {
      std::string n = w.substr(1);
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return "not a time: " + w;
      cycle = uint64_t(std::llround(std::stold(n) * static_cast<long double>(unit) * clockHz));
      continue;
    }
    if (w[0] == 'b' || w[0] == 'B' || w[0] == 'r' || w[0] == 'R') {
      in >> w;  // a vector's code: not read
      continue;
    }
    if (w[0] != '0' && w[0] != '1') continue;  // x, z
    auto it = codes.find(w.substr(1));
    if (it == codes.end()) continue;
    int level = w[0] - '0';
    if (it->second.rxd) {
      if (line.empty() ? level == 0 : line.back().level != level) line.push_back({cycle, level});
    } else {
      StimulusAddPin(cycle, it->second.port, it->second.bit, level);
    }
  }
  DecodeLine(line);
  return "";
}

}  // namespace c167sim
