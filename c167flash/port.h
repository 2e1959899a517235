// c167flash: the serial port (port.cpp), 8 data bits, no parity, 1 stop
// bit, raw, at one of the rates termios knows.
#pragma once
#include <cstdint>
#include <string>

namespace c167flash {

bool PortOpen(const std::string& device, uint32_t baud, std::string& err);
void PortClose();
bool BaudKnown(uint32_t baud);
// Sends the bytes (waits while the port's buffer is full); false when the
// port has gone.
bool PortWrite(const std::string& bytes);
// The next byte within `seconds`, or -1.
int PortRead(double seconds);
// Throws away what arrives until the line has been quiet for `seconds`.
void PortDrain(double seconds);

}  // namespace c167flash
