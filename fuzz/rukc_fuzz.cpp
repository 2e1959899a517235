// libFuzzer target: runs the compiler's own driver on each input, in a fresh
// temporary folder, and checks what a user relies on for any input:
//  - the run ends with status 0 (a program without errors, or the usage text
//    or version asked for), 1 (errors in the source, or an unexpected end of
//    the module file) or 2 (nothing compiled: the command line, an option
//    value, a file that cannot be read or written), never a crash or a
//    sanitizer report;
//  - status 0 leaves no M.log, status 1 leaves one;
//  - the module file and the INSERT file keep their bytes;
//  - nothing but M.asm and M.log is created in the folder, and neither is
//    left empty.
// The input format (options, INSERT file, module name) is in input_format.h.
//
// The driver runs in this process through tests/support/in_process. Every
// input runs on one worker thread with the stack the driver asks for, where
// the driver compiles without a thread of its own: creating one per input
// would cost more than the compile.
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/input_format.h"
#include "parser/RUKP.h"
#include "tests/support/in_process.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "rukc_fuzz: %s\n", what.c_str());
  std::abort();
}

void* Worker(void*);

std::string baseDir;   // holds one folder per run
std::string homeDir;   // libFuzzer's working folder (corpus paths are relative to it)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A memory file system keeps the per-run files cheap (RUKC_FUZZ_TMP);
  // else the usual temporary folder.
  const char* base = std::getenv("RUKC_FUZZ_TMP");
  if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rukc-fuzz-XXXXXX";
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  tmpl.push_back(0);
  const char* d = mkdtemp(tmpl.data());
  if (d == nullptr) Fault("no temporary folder");
  baseDir = d;
  // Each run removes its own folder; the holder goes when the fuzzer ends.
  std::atexit([] { rmdir(baseDir.c_str()); });
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) Fault("no working folder");
  homeDir = cwd;
  std::free(cwd);
  pthread_t t;
  if (!in_process::StartWorker(Worker, t)) Fault("no worker thread");
  pthread_detach(t);
  return 0;
}

namespace {

void RunOne(const uint8_t* data, size_t size) {
  const fuzzfmt::Case c = fuzzfmt::Decode(data, size);

  std::string tmpl = baseDir + "/run-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) Fault("no run folder");
  const std::string dir = buf.data();
  for (const auto& [name, bytes] : c.files) WriteAll(dir + "/" + name, bytes);
  if (chdir(dir.c_str()) != 0) Fault("cannot enter the run folder");

  const int status = in_process::RunDriver(c.args);
  std::fflush(stdout);
  if (chdir(homeDir.c_str()) != 0) Fault("cannot leave the run folder");

  if (status < 0 || status > 2) Fault("exit status " + std::to_string(status));
  std::set<std::string> allowed = {"M.asm", "M.log"};
  for (const auto& [name, bytes] : c.files) {
    allowed.insert(name);
    if (ReadAll(dir + "/" + name) != bytes) Fault(name + " was changed");
  }
  const std::set<std::string> left = Entries(dir);
  if (status == 0 && left.count("M.log")) Fault("status 0 with a log");
  if (status == 1 && !left.count("M.log")) Fault("status 1 without a log");
  for (const auto& n : left) {
    if (!allowed.count(n)) Fault("wrote " + n);
    if (!c.files.count(n) && ReadAll(dir + "/" + n).empty()) Fault("left " + n + " empty");
    std::remove((dir + "/" + n).c_str());
  }
  rmdir(dir.c_str());
}

// The worker: runs one input at a time, handed over under `lock`.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
const uint8_t* jobData = nullptr;
size_t jobSize = 0;
bool jobPending = false;

void* Worker(void*) {
  pthread_mutex_lock(&lock);
  while (true) {
    while (!jobPending) pthread_cond_wait(&changed, &lock);
    pthread_mutex_unlock(&lock);
    RunOne(jobData, jobSize);
    pthread_mutex_lock(&lock);
    jobPending = false;
    pthread_cond_broadcast(&changed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pthread_mutex_lock(&lock);
  jobData = data;
  jobSize = size;
  jobPending = true;
  pthread_cond_broadcast(&changed);
  while (jobPending) pthread_cond_wait(&changed, &lock);
  pthread_mutex_unlock(&lock);
  return 0;
}
