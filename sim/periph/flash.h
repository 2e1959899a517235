// c167sim: the board's external flash (--flash FILE, flash.cpp), an
// Am29F400BB on a 16-bit bus at chip select CS0 from address 0, and the
// bus windows that can put the board's RAM in its place.
#pragma once
#include <cstdint>
#include <string>

#include "asm/program.h"
#include "sim/cpu/machine.h"

namespace c167sim {

// The memory layer hands accesses below these addresses to the flash: every
// write while a flash is fitted, reads only while the flash does not show
// its array (a command in progress, autoselect, program or erase). Both are
// 0 without --flash, so a run without it costs one compare.
extern uint32_t g_flashWriteTop, g_flashReadTop;

// Reads FILE (a missing file is an erased flash); false with `err` when it
// exists and is not a flash image. The program is the flash's contents:
// the bytes that are not erased, so that a power-on runs what was flashed.
bool FlashOpen(const std::string& path, Program& image, std::string& err);
// After Reset: the flash's cells become the memory at 0 (the erased ones
// too).
void FlashAttach(Machine& m);
// Writes the contents back (a fresh temporary file renamed over FILE); an
// operation still running is finished first.
bool FlashSave(Machine& m, std::string& err);

// The address shows the flash: below its top, outside the chip's own
// areas at 0E000h..0FFFFh (XRAM, internal RAM, registers) and outside a
// window of the board's RAM.
bool FlashAt(uint32_t a);
// No flash any more (for tests that run machines one after the other).
void FlashClose();
uint16_t FlashRead(Machine& m, uint32_t a);            // a word, at an even address
void FlashWrite(Machine& m, uint32_t a, uint16_t v, bool byte);
// A write to ADDRSELx or BUSCONx: which 4 KB blocks below the flash's top
// are CS0 (the flash) and which a window of the board's RAM.
void FlashBusChanged(Machine& m, uint32_t w);
// With a flash fitted, ADDRSELx and BUSCONx (x = 1..4) mean something.
bool FlashBusRegister(uint32_t w);

}  // namespace c167sim
