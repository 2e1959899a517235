/*
 * Steers two linker wrappers through per-thread state. CatchExit arms exitJump, through which
 * __wrap_exit jumps back, while WorkerMain sets onWorker, which makes __wrap_pthread_create answer
 * EAGAIN. On a thread outside CatchExit, exit() still ends the process.
 */
#include "support/in_process.h"

#include <cerrno>
#include <csetjmp>
#include <cstddef>

#include "driver/RIDO.h"

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

namespace {

thread_local bool onWorker = false;
thread_local std::jmp_buf* exitJump = nullptr;
thread_local int exitStatus = 0;

struct Start {
  void* (*fn)(void*);
};

void* WorkerMain(void* p) {
  onWorker = true;
  void* (*fn)(void*) = static_cast<Start*>(p)->fn;
  delete static_cast<Start*>(p);
  return fn(nullptr);
}

}  // namespace

extern "C" void __wrap_exit(int status) {
  if (exitJump != nullptr) {
    exitStatus = status;
    std::longjmp(*exitJump, 1);
  }
  __real_exit(status);
}

extern "C" int __wrap_pthread_create(pthread_t* t, const pthread_attr_t* attr,
                                     void* (*fn)(void*), void* arg) {
  if (onWorker) return EAGAIN;
  return __real_pthread_create(t, attr, fn, arg);
}

namespace in_process {

int RunDriver(const std::vector<std::string>& params) {
  std::vector<std::string> args = {"rukc"};
  args.insert(args.end(), params.begin(), params.end());
  std::vector<char*> argv;
  // These pointers reach into args, which must stay unchanged until Main returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RIDO::StartUnits();
  return RIDO::Main(static_cast<int>(args.size()), argv.data());
}

int CatchExit(void (*fn)(void*), void* arg) {
  std::jmp_buf jump;
  // Without this reset a normal return would report an earlier exit() on this thread.
  exitStatus = 0;
  if (setjmp(jump) == 0) {
    exitJump = &jump;
    fn(arg);
  }
  // Reached by return and by jump alike; left set, the pointer would outlive jump.
  exitJump = nullptr;
  return exitStatus;
}

bool StartWorker(void* (*fn)(void*), pthread_t& thread) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{1} << 29);
  Start* start = new Start{fn};
  // Skips the wrapper, so onWorker does not matter here. On success WorkerMain frees start.
  const bool ok = __real_pthread_create(&thread, &attr, WorkerMain, start) == 0;
  if (!ok) delete start;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace in_process
