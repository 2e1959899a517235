// The register file of the C167 as the assembler and the simulator know it. The assembler's
// include file is not available, so the names and addresses live here.
#include "chip/sfr.h"

#include <array>
#include <cstdio>
#include <map>

namespace c167sim {
namespace {

// Translates between register names, bit names, interrupt vectors and addresses. A fixed list
// supplies the plain registers, while the CAPCOM channel and interrupt control registers are
// generated by rule. These sources merge into one name map, and the interrupt table also yields
// the enable and request bit names, so a change there shows up in register, bit and vector lookups
// alike. The tables are built on first use and stay constant afterwards.
struct Named { const char* name; uint16_t addr; };

// Word registers. SFRs lie at 0FE00h..0FFFFh, ESFRs at 0F000h..0F1FFh.
constexpr Named kRegisters[] = {
    {"DPP0", 0xFE00}, {"DPP1", 0xFE02}, {"DPP2", 0xFE04}, {"DPP3", 0xFE06},
    {"CSP", 0xFE08}, {"MDH", 0xFE0C}, {"MDL", 0xFE0E}, {"CP", 0xFE10}, {"SP", 0xFE12},
    {"STKOV", 0xFE14}, {"STKUN", 0xFE16}, {"ADDRSEL1", 0xFE18}, {"ADDRSEL2", 0xFE1A},
    {"ADDRSEL3", 0xFE1C}, {"ADDRSEL4", 0xFE1E}, {"T2", 0xFE40}, {"T3", 0xFE42},
    {"T4", 0xFE44}, {"T5", 0xFE46}, {"T6", 0xFE48}, {"CAPREL", 0xFE4A}, {"T0", 0xFE50},
    {"T1", 0xFE52}, {"T0REL", 0xFE54}, {"T1REL", 0xFE56}, {"ADDAT", 0xFEA0},
    {"WDT", 0xFEAE}, {"S0TBUF", 0xFEB0}, {"S0RBUF", 0xFEB2}, {"S0BG", 0xFEB4},
    {"P0L", 0xFF00}, {"P0H", 0xFF02}, {"P1L", 0xFF04}, {"P1H", 0xFF06},
    {"BUSCON0", 0xFF0C}, {"MDC", 0xFF0E}, {"PSW", 0xFF10}, {"SYSCON", 0xFF12},
    {"BUSCON1", 0xFF14}, {"BUSCON2", 0xFF16}, {"BUSCON3", 0xFF18}, {"BUSCON4", 0xFF1A},
    {"ZEROS", 0xFF1C}, {"ONES", 0xFF1E}, {"T2CON", 0xFF40}, {"T3CON", 0xFF42},
    {"T4CON", 0xFF44}, {"T5CON", 0xFF46}, {"T6CON", 0xFF48}, {"T01CON", 0xFF50},
    {"ADCON", 0xFFA0}, {"P5", 0xFFA2}, {"TFR", 0xFFAC}, {"WDTCON", 0xFFAE},
    {"S0CON", 0xFFB0}, {"P2", 0xFFC0}, {"DP2", 0xFFC2}, {"P3", 0xFFC4}, {"DP3", 0xFFC6},
    {"P4", 0xFFC8}, {"DP4", 0xFFCA}, {"P6", 0xFFCC}, {"DP6", 0xFFCE}, {"P7", 0xFFD0},
    {"DP7", 0xFFD2}, {"P8", 0xFFD4}, {"DP8", 0xFFD6},
    {"PWMCON0", 0xFF30}, {"PWMCON1", 0xFF32}, {"PW0", 0xFE30}, {"PW1", 0xFE32},
    {"PW2", 0xFE34}, {"PW3", 0xFE36}, {"PT0", 0xF030}, {"PT1", 0xF032}, {"PT2", 0xF034},
    {"PT3", 0xF036}, {"PP0", 0xF038}, {"PP1", 0xF03A}, {"PP2", 0xF03C}, {"PP3", 0xF03E},
    {"SSCCON", 0xFFB2}, {"SSCTB", 0xF0B0}, {"SSCRB", 0xF0B2}, {"SSCBR", 0xF0B4},
    {"DP0L", 0xF100}, {"DP0H", 0xF102}, {"DP1L", 0xF104}, {"DP1H", 0xF106},
    {"ODP2", 0xF1C2}, {"ODP3", 0xF1C6}, {"ODP6", 0xF1CE}, {"ODP7", 0xF1D2},
    {"ODP8", 0xF1D6}, {"EXICON", 0xF1C0},
    // The A/D converter.
    {"ADDAT2", 0xF0A0}, {"P5DIDIS", 0xFFA4},
    // CAPCOM2's timers and the channel mode registers of both units.
    {"T7", 0xF050}, {"T8", 0xF052}, {"T7REL", 0xF054}, {"T8REL", 0xF056}, {"T78CON", 0xFF20},
    {"CCM0", 0xFF52}, {"CCM1", 0xFF54}, {"CCM2", 0xFF56}, {"CCM3", 0xFF58},
    {"CCM4", 0xFF22}, {"CCM5", 0xFF24}, {"CCM6", 0xFF26}, {"CCM7", 0xFF28},
};

// The CAPCOM channel registers by name.
struct Cc { char name[5]; uint16_t addr; };
// Generates CC0..CC31 with addresses from CcAddress, so the channel layout is written down once.
// The name field of 5 bytes just holds the longest name, "CC31", and its terminating zero.
std::array<Cc, 32> MakeCcTable() {
  std::array<Cc, 32> t{};
  for (int x = 0; x < 32; ++x) {
    std::snprintf(t[x].name, sizeof t[x].name, "CC%d", x);
    t[x].addr = CcAddress(x);
  }
  return t;
}

// Interrupt control registers of vectors 16..71, in vector order.
struct Ic { const char* name; uint16_t addr; };
// Slot n - 16 belongs to vector n. The four loops below fill vectors 16..31, 32..47, 48..60 and
// 61..71 together with the three channels in the tail, so each of the 56 slots is set once; an
// entry left out would have a null name, which the maps cannot turn into a string.
std::array<Ic, 56> MakeIcTable() {
  static const char* const ccNames[] = {
      "CC0IC", "CC1IC", "CC2IC", "CC3IC", "CC4IC", "CC5IC", "CC6IC", "CC7IC",
      "CC8IC", "CC9IC", "CC10IC", "CC11IC", "CC12IC", "CC13IC", "CC14IC", "CC15IC",
      "CC16IC", "CC17IC", "CC18IC", "CC19IC", "CC20IC", "CC21IC", "CC22IC", "CC23IC",
      "CC24IC", "CC25IC", "CC26IC", "CC27IC", "CC28IC", "CC29IC", "CC30IC", "CC31IC"};
  std::array<Ic, 56> t{};
  // CCxIC: CC0IC..CC15IC at 0FF78h + 2x, CC16IC..CC28IC at 0F160h + 2(x - 16);
  // CC29IC..CC31IC lie among the tail's.
  for (int x = 0; x < 16; ++x) t[CcVector(x) - 16] = {ccNames[x], uint16_t(0xFF78 + 2 * x)};
  // The position in this list is the vector minus 32, so the order matters and the addresses need
  // not ascend. S0TIC is entry 10 and thus vector 42.
  const Ic mid[] = {{"T0IC", 0xFF9C},   {"T1IC", 0xFF9E},   {"T2IC", 0xFF60},
                    {"T3IC", 0xFF62},   {"T4IC", 0xFF64},   {"T5IC", 0xFF66},
                    {"T6IC", 0xFF68},   {"CRIC", 0xFF6A},   {"ADCIC", 0xFF98},
                    {"ADEIC", 0xFF9A},  {"S0TIC", 0xFF6C},  {"S0RIC", 0xFF6E},
                    {"S0EIC", 0xFF70},  {"SSCTIC", 0xFF72}, {"SSCRIC", 0xFF74},
                    {"SSCEIC", 0xFF76}};
  for (int n = 32; n <= 47; ++n) t[n - 16] = mid[n - 32];
  for (int x = 16; x <= 28; ++x) t[CcVector(x) - 16] = {ccNames[x], uint16_t(0xF160 + 2 * (x - 16))};
  // Position is the vector minus 61. CC29IC is entry 7, so vector 68, which has to agree with
  // CcVector(29).
  const Ic tail[] = {{"T7IC", 0xF17A},  {"T8IC", 0xF17C},  {"PWMIC", 0xF17E},
                     {"XP0IC", 0xF186}, {"XP1IC", 0xF18E}, {"XP2IC", 0xF196},
                     {"XP3IC", 0xF19E}, {"CC29IC", 0xF184}, {"CC30IC", 0xF18C},
                     {"CC31IC", 0xF194}, {"S0TBIC", 0xF19C}};
  for (int n = 61; n <= 71; ++n) t[n - 16] = tail[n - 61];
  return t;
}

// The function-local static is built once, on the first call, so the maps can use it whatever the
// order of initialisation between source files.
const std::array<Ic, 56>& IcTable() {
  static const std::array<Ic, 56> table = MakeIcTable();
  return table;
}

const std::map<std::string, uint16_t>& RegisterMap() {
  static const std::map<std::string, uint16_t> m = [] {
    std::map<std::string, uint16_t> r;
    // Assignment through [] means that a name entered twice would keep its last address, without
    // any report.
    for (const auto& n : kRegisters) r[n.name] = n.addr;
    for (const auto& ic : IcTable()) r[ic.name] = ic.addr;
    // The temporary table lives until the loop ends, and the map copies each name into its own
    // string, so no key points into it afterwards.
    for (const auto& cc : MakeCcTable()) r[cc.name] = cc.addr;
    return r;
  }();
  return m;
}

// Fixed names cover the PSW and TFR bits; the rest are derived from the interrupt table, so a new
// entry there brings its two bit names along.
const std::map<std::string, BitRef>& BitMap() {
  static const std::map<std::string, BitRef> m = [] {
    std::map<std::string, BitRef> r = {
        {"N", {A_PSW, 0}},     {"C", {A_PSW, 1}},      {"V", {A_PSW, 2}},
        {"Z", {A_PSW, 3}},     {"E", {A_PSW, 4}},      {"MULIP", {A_PSW, 5}},
        {"USR0", {A_PSW, 6}},  {"IEN", {A_PSW, 11}},   {"ILLBUS", {A_TFR, 0}},
        {"ILLINA", {A_TFR, 1}}, {"ILLOPA", {A_TFR, 2}}, {"PRTFLT", {A_TFR, 3}},
        {"UNDOPC", {A_TFR, 7}}, {"STKUF", {A_TFR, 13}}, {"STKOF", {A_TFR, 14}},
        {"NMI", {A_TFR, 15}}};
    for (const auto& ic : IcTable()) {
      std::string base(ic.name);
      base.resize(base.size() - 2);  // "S0TIC" -> "S0T"
      // Every control register has its enable flag in bit 6 and its request flag in bit 7. S0TIC
      // at 0FF6Ch gives S0TIE as bit 6 and S0TIR as bit 7 of that word.
      r[base + "IE"] = {ic.addr, 6};
      r[base + "IR"] = {ic.addr, 7};
    }
    return r;
  }();
  return m;
}

}  // namespace

// CC0..CC15 at 0FE80h + 2x, CC16..CC31 at 0FE60h + 2(x - 16); CCM0..CCM3
// at 0FF52h.., CCM4..CCM7 at 0FF22h..; vectors 16..31 (CC0..CC15), 48..60
// (CC16..CC28), 68..70 (CC29..CC31).
uint16_t CcAddress(int x) { return uint16_t(x < 16 ? 0xFE80 + 2 * x : 0xFE60 + 2 * (x - 16)); }
// Four channels share a mode register, hence the integer division. Channel 21 gives (21 - 16) / 4
// = 1 and so 0FF24h, which is CCM5. x must be 0..31; nothing here checks it.
uint16_t CcmAddress(int x) { return uint16_t(x < 16 ? 0xFF52 + 2 * (x / 4) : 0xFF22 + 2 * ((x - 16) / 4)); }
// The vectors have a gap after channel 28: 28 gives 60, but 29 gives 68. MakeIcTable relies on
// this for its slots.
int CcVector(int x) { return x < 16 ? 16 + x : x <= 28 ? 48 + (x - 16) : 68 + (x - 29); }

// The lookup is exact and the keys are upper case, so a lower-case name finds nothing.
std::optional<uint16_t> SfrAddress(const std::string& upperName) {
  const auto& m = RegisterMap();
  auto it = m.find(upperName);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

// Searches the whole map by value, in alphabetical order of the names; if two names shared an
// address, the alphabetically first would be returned.
std::string SfrName(uint32_t addr) {
  for (const auto& [name, a] : RegisterMap())
    if (a == addr) return name;
  return "";
}

std::optional<BitRef> BitName(const std::string& upperName) {
  const auto& m = BitMap();
  auto it = m.find(upperName);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

uint16_t IcAddress(int vector) {
  // The range check also guards the table index below: vector 16 reads slot 0 and vector 71 slot
  // 55.
  if (vector < 16 || vector > 71) return 0;
  return IcTable()[vector - 16].addr;
}

bool BitAddressable(uint16_t addr) {
  // The SFR and ESFR ranges stop at offset DFh because the bitoff codes from F0h up mean GPRs:
  // code EFh is 0FFDEh, the last word reached. Odd addresses inside a range pass too, whereas
  // BitOffOf rejects them.
  return (addr >= 0xFF00 && addr <= 0xFFDF) || (addr >= 0xF100 && addr <= 0xF1DF) ||
         (addr >= 0xFD00 && addr <= 0xFDFF);
}

}  // namespace c167sim
