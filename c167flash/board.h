// c167flash: talking to the board (board.cpp): the chip's bootstrap
// loader, then the commands of our own loader (loader.asm). Each function
// returns false with `err`, a sentence in plain words, when the board did
// not do what was asked.
#pragma once
#include <cstdint>
#include <string>

#include "c167flash/image.h"

namespace c167flash {

// The zero byte and the identification byte; `chip` names the chip.
bool Identify(uint32_t baud, uint8_t& id, std::string& chip, std::string& err);
// The 32 bytes of the first stage, the second stage, and its ready byte.
bool LoadLoader(std::string& err);

bool FlashId(uint16_t& maker, uint16_t& device, std::string& err);
bool MapRam(std::string& err);
bool EraseChip(std::string& err);
bool EraseSector(const Sector& s, std::string& err);
bool Blank(const Sector& s, bool& blank, std::string& err);
// Writes a block ('P' into the flash, 'W' into RAM), resending it when its
// sum arrives wrong or no answer comes; `retries` counts the resends.
bool WriteBlock(const Block& b, bool flash, int& retries, std::string& err);
bool Sum(const Block& b, uint16_t& sum, std::string& err);
// The board's time from the zero byte on, in seconds: the loader's bytes
// on the line, then the second stage's own clock (at the rate the
// bootstrap loader measured).
bool BoardTime(double& seconds, std::string& err);
bool Start(std::string& err);
bool Quit(std::string& err);

}  // namespace c167flash
