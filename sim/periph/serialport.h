// c167sim: serial channel 0 on a live line (--serial, serialport.cpp): a
// pseudo-terminal or a TCP connection on 127.0.0.1, and --realtime, which
// paces simulated time to the wall clock where the run meets the outside.
#pragma once
#include <cstdint>
#include <string>

#include "sim/cpu/machine.h"

namespace c167sim {

// "pty" or "tcp:PORT" (PORT 0: any free one). Opens the line, tells its
// name on standard error and waits until a peer opens the terminal or
// connects. False, with `err`, when that fails.
bool LineOpen(const std::string& line, std::string& err);
// Closes the line; at the end of a run first waits until the peer closes
// its side, so that every byte reaches it.
void LineClose(bool waitForPeer);
bool LineLive();  // the line is open (the peer may have gone since)

// The next byte from the peer: -2 none yet, -1 the peer has gone.
int LineRead(Machine& m);
void LineWrite(Machine& m, char c);
// A byte from the peer can be read now (or the peer has gone).
bool LineReady();
// Blocks until LineReady. With --realtime the waiting instruction repeats
// (steps of `states`) with the wall clock, up to --max-time.
void LineBlock(Machine& m, uint64_t states);

// --realtime: sleeps until the wall clock has caught up with m.cycles.
void Pace(const Machine& m);

// The rate the peer set on the pseudo-terminal; 0 on TCP.
uint32_t LinePeerBaud();

// What happens to a byte on its way (linefault.cpp): --line-fault drops
// or changes the byte at a position, and once the bootstrap loader has
// measured the host's rate (LineSetPeerBaud: the rate on TCP; a terminal's
// is read at each byte), a byte is read as the receiver samples it at its
// own rate. LineByteIn/Out return the byte that arrives,
// or -1 for none.
bool LineFaultAdd(const std::string& fault, std::string& err);
void LineSetPeerBaud(uint32_t baud);
int LineByteIn(const Machine& m, uint8_t b);
int LineByteOut(const Machine& m, uint8_t b);

}  // namespace c167sim
