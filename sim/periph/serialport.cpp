// Serial channel 0 on a live line: a pseudo-terminal (--serial pty) or one
// TCP connection on 127.0.0.1 (--serial tcp:PORT), and --realtime.
//
// The line is a plain byte pipe: the channel model (serial.cpp) decides
// when a sent byte leaves and when a received one may arrive; here a byte
// leaves at once and a byte is there when the peer has sent it. When the
// peer closes the terminal or the connection, the input ends, as at the
// end of an --input file, and later output is dropped.
//
// --realtime paces the simulated time to the wall clock where the run meets
// the outside: before a byte leaves, before the channel looks for a byte,
// and while the program waits for one.
#include "sim/periph/serialport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace c167sim {
namespace {

using Clock = std::chrono::steady_clock;

int g_fd = -1;
bool g_tcp = false;
bool g_gone = false;  // the peer closed its side
unsigned char g_buf[256];
int g_have = 0, g_next = 0;  // bytes read from the peer, not yet taken
bool g_started = false;
Clock::time_point g_start;   // the wall time of cycle 0

bool OpenPty(std::string& err) {
  int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    err = "cannot open a pseudo-terminal";
    if (fd >= 0) close(fd);
    return false;
  }
  const char* name = ptsname(fd);
  // The terminal carries bytes, not lines: no echo, no line editing, no
  // CR LF translation, whatever the peer's program sets up.
  int s = open(name, O_RDWR | O_NOCTTY);
  if (s >= 0) {
    termios t;
    if (tcgetattr(s, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(s, TCSANOW, &t);
    }
    close(s);
  }
  // The master reports a hang-up while no one has the terminal open. The
  // hang-up of our own close above comes with a delay: wait for it first
  // (a byte written before it would be dropped with it), then tell the
  // name and wait for the peer.
  auto hungUp = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP);
  };
  for (int k = 0; k < 400 && !hungUp(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::fprintf(stderr, "c167sim: serial channel 0 on %s\n", name);
  while (hungUp()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  g_fd = fd;
  g_tcp = false;
  return true;
}

bool OpenTcp(const std::string& portText, std::string& err) {
  char* end = nullptr;
  long port = std::strtol(portText.c_str(), &end, 10);
  if (portText.empty() || *end || port < 0 || port > 65535) {
    err = "--serial tcp:PORT needs a port number 0..65535";
    return false;
  }
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (ls < 0 || setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    err = "cannot listen on 127.0.0.1:" + portText;
    if (ls >= 0) close(ls);
    return false;
  }
  std::fprintf(stderr, "c167sim: serial channel 0 on tcp 127.0.0.1:%u\n", unsigned(ntohs(a.sin_port)));
  int fd = accept(ls, nullptr, nullptr);
  close(ls);
  if (fd < 0) {
    err = "no connection on 127.0.0.1:" + portText;
    return false;
  }
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  g_fd = fd;
  g_tcp = true;
  return true;
}

// Takes what the peer has sent, without waiting.
void Fill() {
  if (g_gone || g_next < g_have) return;
  pollfd p{g_fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  ssize_t n = read(g_fd, g_buf, sizeof g_buf);
  if (n > 0) {
    g_have = int(n);
    g_next = 0;
  } else if (n == 0 || errno != EINTR) {
    g_gone = true;  // end of the connection; EIO: the terminal was closed
  }
}

}  // namespace

bool LineOpen(const std::string& line, std::string& err) {
  g_gone = false;
  g_have = g_next = 0;
  g_started = false;
  if (line == "pty") return OpenPty(err);
  if (line.rfind("tcp:", 0) == 0) return OpenTcp(line.substr(4), err);
  err = "--serial needs pty or tcp:PORT";
  return false;
}

void LineClose(bool waitForPeer) {
  if (g_fd < 0) return;
  if (waitForPeer && g_tcp) shutdown(g_fd, SHUT_WR);
  // Closing first would take the bytes still on their way from the peer
  // (a terminal hangs up and drops them; unread input makes TCP reset the
  // connection). What the peer sends meanwhile is dropped.
  while (waitForPeer && !g_gone) {
    g_have = g_next = 0;
    pollfd p{g_fd, POLLIN, 0};
    poll(&p, 1, -1);
    Fill();
  }
  close(g_fd);
  g_fd = -1;
}

bool LineLive() { return g_fd >= 0; }

int LineRead(Machine& m) {
  Pace(m);
  for (Fill(); g_next < g_have; Fill()) {
    const int c = LineByteIn(m, g_buf[g_next++]);
    if (c >= 0) return c;
  }
  return g_gone ? -1 : -2;
}

void LineWrite(Machine& m, char c) {
  Pace(m);
  const int b = LineByteOut(m, uint8_t(c));
  if (g_gone || b < 0) return;
  c = char(b);
  ssize_t n = g_tcp ? send(g_fd, &c, 1, MSG_NOSIGNAL) : write(g_fd, &c, 1);
  if (n != 1) g_gone = true;
}

bool LineReady() {
  Fill();
  return g_next < g_have || g_gone;
}

void LineBlock(Machine& m, uint64_t states) {
  Pace(m);
  while (!LineReady()) {
    pollfd p{g_fd, POLLIN, 0};
    poll(&p, 1, m.cfg.realtime ? 10 : -1);
    if (!m.cfg.realtime) continue;
    // The waiting instruction has gone round meanwhile (waiting, which
    // --max does not count; --max-time ends it).
    double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
    uint64_t now = uint64_t(seconds * double(m.cfg.clockHz));
    if (m.cfg.maxCycles) now = std::min(now, m.cfg.maxCycles + states - 1);
    uint64_t k = now > m.cycles ? (now - m.cycles) / states : 0;
    m.steps += k;
    m.cycles += k * states;
    m.counts.waitSteps += k;
    m.counts.waitCycles += k * states;
    if (m.cfg.maxCycles && m.cycles >= m.cfg.maxCycles) return;
  }
}

uint32_t LinePeerBaud() {
  termios t;
  if (g_fd < 0 || g_tcp || tcgetattr(g_fd, &t) != 0) return 0;
  // The pseudo-terminal's master reports the settings its peer made.
  static const struct { speed_t code; uint32_t baud; } kSpeeds[] = {
      {B300, 300},     {B600, 600},     {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
      {B9600, 9600},   {B19200, 19200}, {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
      {B230400, 230400}, {B460800, 460800}, {B500000, 500000}, {B921600, 921600}, {B1000000, 1000000}};
  const speed_t s = cfgetospeed(&t);
  for (const auto& k : kSpeeds)
    if (k.code == s) return k.baud;
  return 0;
}

void Pace(const Machine& m) {
  if (!m.cfg.realtime) return;
  auto at = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(m.cycles) / double(m.cfg.clockHz)));
  if (!g_started) {
    g_start = Clock::now() - at;
    g_started = true;
  }
  std::this_thread::sleep_until(g_start + at);
}

}  // namespace c167sim
