// c167sim: signals from outside at given times (--stimulus, stimulus.cpp):
// levels of input pins, analog inputs and bytes on the serial line.
#pragma once
#include <cstdint>
#include <string>

#include "sim/cpu/machine.h"

namespace c167sim {

// Reads a stimulus file (times converted to states at `clockHz`). False,
// with "FILE:LINE: message" in `err`, for a line it does not accept.
bool StimulusRead(const std::string& path, uint32_t clockHz, std::string& err);
void StimulusClear();
bool StimulusHasBytes();  // the file gives the serial input

// A Value Change Dump as the stimulus (vcdin.cpp): IsVcd tells it by its
// first character; ReadVcdStimulus adds its pin levels and RXD0 bytes and
// returns "" or what is wrong.
bool IsVcd(const std::string& text);
std::string ReadVcdStimulus(const std::string& text, uint32_t clockHz);
void StimulusAddPin(uint64_t cycle, int port, int bit, int level);
void StimulusAddByte(uint64_t cycle, uint8_t byte);

// The next serial byte once its time has come: -2 not yet, -1 none left.
int StimulusByte(const Machine& m);
bool StimulusByteReady(const Machine& m);
uint64_t StimulusByteTime();  // the cycle of the next byte (UINT64_MAX: none)
// The SSC's other side: the line looped back; for a master the slave's
// answer to a transfer that begins at `cycle` (0FFFFh: none is due); for
// a slave the time of its master's next word (UINT64_MAX: none) and the word.
bool StimulusSscLoopback();
int StimulusSscAnswer(uint64_t cycle);
uint64_t StimulusSscTime();
int StimulusSscTake();
// The cycle of the next pin change or byte still to come (UINT64_MAX: none).
uint64_t StimulusNext(const Machine& m);
// The code (0 .. 1023) of analog input AN`input` at `cycle`.
int StimulusAnalog(int input, uint64_t cycle);
// Sets the input levels whose time has come.
void StimulusApply(Machine& m);
// How far the file has been taken (pin changes, bytes, SSC words), and going back
// there: the debugger's snapshots keep it.
struct StimulusPlace { size_t pin = 0, byte = 0, ssc = 0; };
StimulusPlace StimulusTell();
void StimulusSeek(StimulusPlace p);

}  // namespace c167sim
