/*
 * RunDriver resets the units before each call of the driver's main; StartWorker prepares the
 * thread such calls are meant to run on.
 */
#include "support/in_process.h"

#include <cstddef>

#include "driver/RIDO.h"

namespace in_process {

int RunDriver(const std::vector<std::string>& params) {
  std::vector<std::string> args = {"rukc"};
  args.insert(args.end(), params.begin(), params.end());
  std::vector<char*> argv;
  // These pointers lead into args, which must not change afterwards; argc leaves out the closing
  // null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RIDO::StartUnits();
  return RIDO::Main(static_cast<int>(args.size()), argv.data());
}

bool StartWorker(void* (*fn)(void*), pthread_t& thread) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{1} << 29);
  // Set before the thread exists, so that fn finds it set.
  RIDO::CompileHere = true;
  const bool ok = pthread_create(&thread, &attr, fn, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace in_process
