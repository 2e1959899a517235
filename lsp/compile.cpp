// Each compile runs in a child process of its own: the compiler keeps its
// state in the units' globals and may end the run from deep inside (an
// early end of the module file), so a fresh process gives every compile
// fresh globals, and the server survives whatever the compile does. The
// child sends what it found over a pipe; the server waits for it a limited
// time.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "lsp/lsp.h"
#include "parser/RUKP.h"
#include "parser/xref.h"
#include "scanner/RUKS.h"

namespace LSP {

namespace {

constexpr int kLimitMs = 5000;  // a compile taking longer is stopped

int resultFd = -1;
std::string moduleName;
std::string moduleText;
std::vector<RUKS::Diagnostic> diagnostics;

// Sends the description once, then ends the child at once: also when the
// compile ends the run itself (this runs as its exit handler).
void SendAndEnd() {
  const std::string s = Describe();
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(resultFd, s.data() + done, s.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(resultFd);
  _exit(0);
}

void* CompileThread(void*) {
  RUKP::Compile(moduleName);
  return nullptr;
}

// The child: compiles the text with the records on, output to nowhere.
[[noreturn]] void Child(const std::string& path, const std::string& text, int fd) {
  resultFd = fd;
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  // INSERT files are found from the module's folder, as when it is
  // compiled there.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && chdir(path.substr(0, slash + 1).c_str()) != 0) _exit(3);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mod") == 0) name.resize(name.size() - 4);
  moduleName = name;
  moduleText = text;
  RUKS::Buffer = &moduleText;
  RUKS::Diagnostics = &diagnostics;
  RUKS::EditorDiag = true;
  RUKS::StopAtEarlyEnd = true;
  RUKS::LangLevel = static_cast<int16_t>(Level);
  XREF::On = true;
  std::atexit(SendAndEnd);
  // The parser's deepest nesting needs a large stack, as in the driver.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{1} << 29);
  pthread_t t;
  if (pthread_create(&t, &attr, CompileThread, nullptr) != 0) CompileThread(nullptr);
  else pthread_join(t, nullptr);
  SendAndEnd();
  _exit(0);
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// Reads the child's description until the pipe closes or the time is up.
bool ReadResult(int fd, std::string& out) {
  const int64_t end = NowMs() + kLimitMs;
  char buf[65536];
  while (true) {
    const int64_t left = end - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

json Failed(const std::string& msg) {
  json d = {{"files", json::array()}, {"refs", json::array()}, {"objs", json::array()},
            {"types", json::array()}, {"extents", json::array()}};
  d["diags"] = json::array({{{"at", json::array({0, 1, 1})}, {"kind", "error"}, {"msg", msg}}});
  return d;
}

}  // namespace

json CompileText(const std::string& path, const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) return Failed("rukc: no pipe for the compile");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return Failed("rukc: no process for the compile");
  }
  if (pid == 0) {
    close(fds[0]);
    Child(path, text, fds[1]);
  }
  close(fds[1]);
  std::string out;
  const bool complete = ReadResult(fds[0], out);
  close(fds[0]);
  if (!complete) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete) return Failed("rukc: the compile took longer than " + std::to_string(kLimitMs / 1000) + " s and was stopped");
  if (WIFSIGNALED(status)) return Failed("rukc: the compile failed (signal " + std::to_string(WTERMSIG(status)) + ")");
  json d = json::parse(out, nullptr, false);
  if (!d.is_object()) return Failed("rukc: the compile gave no result");
  return d;
}

int Level = 0;

}  // namespace LSP
