// The serial port through termios: raw bytes, 8N1, no flow control, the
// modem lines ignored (a board's loader has none).
#include "c167flash/port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace c167flash {
namespace {

// Drives one serial line at a time through a descriptor that the functions here share, with -1 for
// closed. PortOpen must succeed before bytes are written or read. PortRead does the timed waiting,
// and PortDrain is a loop over it.
int g_fd = -1;

struct Speed {
  uint32_t baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{300, B300},       {600, B600},       {1200, B1200},   {2400, B2400},
                             {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
                             {57600, B57600},   {115200, B115200}, {230400, B230400}};

}  // namespace

bool BaudKnown(uint32_t baud) {
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) return true;
  return false;
}

bool PortOpen(const std::string& device, uint32_t baud, std::string& err) {
  g_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t;
  if (g_fd < 0 || tcgetattr(g_fd, &t) != 0) {
    err = "cannot open " + device + ": " + std::strerror(errno);
    if (g_fd >= 0) close(g_fd);
    g_fd = -1;
    return false;
  }
  cfmakeraw(&t);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // With VMIN and VTIME both 0, read returns at once, so the only waiting for input is the poll in
  // PortRead.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // A rate missing from kSpeeds matches nothing and leaves the speed tcgetattr found, so it needs
  // checking with BaudKnown beforehand.
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) cfsetispeed(&t, s.code), cfsetospeed(&t, s.code);
  if (tcsetattr(g_fd, TCSANOW, &t) != 0) {
    err = "cannot set " + device + " to " + std::to_string(baud) + " baud: " + std::strerror(errno);
    PortClose();
    return false;
  }
  tcflush(g_fd, TCIOFLUSH);
  return true;
}

void PortClose() {
  if (g_fd >= 0) {
    // Lets queued output leave the port before the descriptor is closed.
    tcdrain(g_fd);
    close(g_fd);
  }
  g_fd = -1;
}

bool PortWrite(const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(g_fd, bytes.data() + done, bytes.size() - done);
    // A signal before anything was written leaves done unchanged, so the same tail is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

int PortRead(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left < 0) return -1;
    pollfd p{g_fd, POLLIN, 0};
    // left is cut to whole milliseconds, so 0.4 ms gives 0; the added 1 keeps poll from spinning
    // on a zero timeout.
    if (poll(&p, 1, int(left) + 1) < 0 && errno != EINTR) return -1;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR)) return -1;
      continue;
    }
    unsigned char c;
    ssize_t n = read(g_fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return -1;
  }
}

void PortDrain(double seconds) {
  // Each byte restarts the full wait; a read error also gives -1 and ends the loop.
  while (PortRead(seconds) >= 0) {
  }
}

}  // namespace c167flash
