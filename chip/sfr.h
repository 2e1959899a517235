// The C167: names and addresses of the chip's special function registers,
// their bit names and the interrupt control register of each vector.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace c167sim {

// Addresses of the registers the simulator itself gives meaning to.
constexpr uint32_t A_DPP0 = 0xFE00, A_CSP = 0xFE08, A_MDH = 0xFE0C, A_MDL = 0xFE0E,
                   A_CP = 0xFE10, A_SP = 0xFE12, A_STKOV = 0xFE14, A_STKUN = 0xFE16,
                   A_S0TBUF = 0xFEB0, A_S0RBUF = 0xFEB2, A_PSW = 0xFF10, A_SYSCON = 0xFF12,
                   A_ZEROS = 0xFF1C, A_ONES = 0xFF1E, A_TFR = 0xFFAC, A_S0TIC = 0xFF6C,
                   A_S0RIC = 0xFF6E, A_S0EIC = 0xFF70, A_S0CON = 0xFFB0, A_WDTCON = 0xFFAE,
                   A_S0BG = 0xFEB4;

// Timers: counts, reload registers and controls.
constexpr uint32_t A_T2 = 0xFE40, A_T3 = 0xFE42, A_T4 = 0xFE44, A_T5 = 0xFE46, A_T6 = 0xFE48,
                   A_T0 = 0xFE50, A_T1 = 0xFE52, A_T0REL = 0xFE54, A_T1REL = 0xFE56,
                   A_T2CON = 0xFF40, A_T3CON = 0xFF42, A_T4CON = 0xFF44, A_T5CON = 0xFF46,
                   A_T6CON = 0xFF48, A_T01CON = 0xFF50, A_CAPREL = 0xFE4A, A_CRIC = 0xFF6A,
                   A_T7 = 0xF050, A_T8 = 0xF052, A_T7REL = 0xF054, A_T8REL = 0xF056,
                   A_T78CON = 0xFF20;

// The A/D converter.
constexpr uint32_t A_ADCON = 0xFFA0, A_ADDAT = 0xFEA0, A_ADDAT2 = 0xF0A0, A_ADCIC = 0xFF98,
                   A_ADEIC = 0xFF9A, A_P5 = 0xFFA2, A_P5DIDIS = 0xFFA4;

// Ports and their direction registers.
constexpr uint32_t A_P2 = 0xFFC0, A_DP2 = 0xFFC2, A_P3 = 0xFFC4, A_DP3 = 0xFFC6, A_P7 = 0xFFD0,
                   A_DP7 = 0xFFD2, A_P8 = 0xFFD4, A_DP8 = 0xFFD6;

// The PWM module: PWMCON0/1, and the first of four words each of widths
// (PWx), counters (PTx) and periods (PPx); its interrupt control register.
constexpr uint32_t A_PWMCON0 = 0xFF30, A_PWMCON1 = 0xFF32, A_PW0 = 0xFE30, A_PT0 = 0xF030,
                   A_PP0 = 0xF038, A_PWMIC = 0xF17E;

// The synchronous serial channel (SSC) and its interrupt control registers.
constexpr uint32_t A_SSCCON = 0xFFB2, A_SSCTB = 0xF0B0, A_SSCRB = 0xF0B2, A_SSCBR = 0xF0B4,
                   A_SSCTIC = 0xFF72, A_SSCRIC = 0xFF74, A_SSCEIC = 0xFF76;

// PSW bits.
constexpr uint16_t F_N = 1, F_C = 2, F_V = 4, F_Z = 8, F_E = 16, F_IEN = 0x0800;

// SYSCON bit 11: segmentation disabled.
constexpr uint16_t SYSCON_SGTDIS = 0x0800;

// The bus configuration: BUSCON0 and the SYSCON bits that map on-chip memory.
// BUSCON0: MCTC bits 0-3 (15 minus the wait states), MTTC bit 5 (set: no
// tri-state wait state), BTYP bits 6-7 (bit 6 multiplexed, bit 7 16 bits
// wide), ALECTL0 bit 9, BUSACT0 bit 10. SYSCON: XPEN bit 2 (XRAM on), ROMEN
// bit 10 (on-chip ROM at 0).
constexpr uint32_t A_BUSCON0 = 0xFF0C;
constexpr uint16_t BUSCON_MCTC = 0x000F, BUSCON_MTTC = 0x0020, BUSCON_MUX = 0x0040,
                   BUSCON_WIDE = 0x0080, BUSCON_ALECTL = 0x0200, BUSCON_BUSACT = 0x0400;
constexpr uint16_t SYSCON_XPEN = 0x0004, SYSCON_ROMEN = 0x0400;

// Upper-case name -> 16-bit address (0FE00h..0FFFFh SFRs, 0F000h..0F1FFh ESFRs).
std::optional<uint16_t> SfrAddress(const std::string& upperName);

// Name of the SFR/ESFR at a physical address, or "" (for the trace).
std::string SfrName(uint32_t addr);

struct BitRef { uint16_t addr; int bit; };
// Predefined bit names: PSW flags, TFR trap flags, xxIE and xxIR of every
// interrupt control register.
std::optional<BitRef> BitName(const std::string& upperName);

// CAPCOM channel x (0..31): its register CCx, the mode register CCMk that
// holds its nibble (k = x / 4, nibble x % 4), its interrupt vector.
uint16_t CcAddress(int x);
uint16_t CcmAddress(int x);
int CcVector(int x);

// Address of the interrupt control register of vector n (16..71), or 0.
uint16_t IcAddress(int vector);

// True when the word at this address can be bit-addressed on the chip.
bool BitAddressable(uint16_t addr);

}  // namespace c167sim
