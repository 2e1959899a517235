// difftest_runner: compiles modules with rukc and runs them in c167sim, both
// in this process, for the random differential tester (difftest.py).
//
// It reads jobs from standard input and answers each on standard output.
// The compiler's driver runs as it does in the `rukc` program (the option
// text is converted and checked by the driver itself); its console output
// goes to a file of the work folder and is handed back. Everything is
// length-prefixed so that any byte can travel:
//
//   request:  "JOB <max-steps> <want-asm 0|1> <option-set count>\n"
//             "SRC <n>\n" <n bytes of module text>
//             "IN <n>\n"  <n bytes for the serial receiver>
//             per option set: "OPT <n>\n" <n bytes: options, separated by blanks>
//   answer:   per option set:
//             "RES <exit> <generated 0|1> <sim-status>\n"
//             then five blocks "<tag> <n>\n" <n bytes>, tags CONSOLE (the
//             compiler's console), LOG (M.log, if any), READER (lines the
//             simulator's reader refused, operand forms the chip cannot
//             encode among them), OUT (serial output), MSG (the simulator's stop
//             message), and ASM (the program, only when asked for)
//             then "END\n" after the last option set.
// sim-status is -1 when the program was not run (no code generated, or
// the reader refused lines).
//
// The driver runs through tests/support/in_process, every compile on the
// runner's one worker thread.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/program.h"
#include "parser/RUKP.h"
#include "sim/cpu/machine.h"
#include "sim/run.h"
#include "support/in_process.h"

namespace {

std::string workDir;
std::FILE* proto = nullptr;  // the answers (standard output is the compiler's console)

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "difftest_runner: %s\n", what.c_str());
  std::exit(3);
}

std::string ReadAll(const std::string& path, bool* exists = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = bool(in);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) Fail("cannot write " + path);
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// ---------------------------------------------------------------------------

struct Result {
  int exitStatus = 0;
  bool generated = false;
  int simStatus = -1;
  std::string console, log, reader, out, msg, asmText;
};

Result RunOne(const std::string& opts, uint64_t maxSteps, const std::string& input) {
  Result r;
  // A fresh console file and no leftovers of the previous compile.
  std::fflush(stdout);
  if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) Fail("cannot reset the console file");
  std::remove((workDir + "/M.asm").c_str());
  std::remove((workDir + "/M.log").c_str());

  std::vector<std::string> params = SplitBlanks(opts);
  params.push_back("M");
  const int status = in_process::RunDriver(params);
  std::fflush(stdout);
  r.exitStatus = status;
  r.console = ReadAll(workDir + "/console.txt");
  bool hasLog = false;
  r.log = ReadAll(workDir + "/M.log", &hasLog);
  bool hasAsm = false;
  r.asmText = ReadAll(workDir + "/M.asm", &hasAsm);
  r.generated = status == 0 && hasAsm && r.console.find("code generated") != std::string::npos;
  if (!r.generated) return r;

  c167sim::Program prog = c167sim::ReadProgram(r.asmText, "M.asm");
  for (const auto& e : prog.errors) r.reader += e + "\n";
  if (!prog.errors.empty()) return r;

  c167sim::Config cfg;
  cfg.maxSteps = maxSteps;
  cfg.input = input;
  auto m = std::make_unique<c167sim::Machine>();
  c167sim::Reset(*m, prog, cfg);
  r.simStatus = c167sim::Run(*m);
  r.out = m->output;
  r.msg = m->message;
  // A trap routine or a watchdog reset lets the run go on as on the chip,
  // but no module of the generator should ever get there.
  if (r.simStatus == 0 && (m->traps || m->resets)) {
    r.simStatus = 4;
    r.msg = std::to_string(m->traps) + " trap(s) entered, " + std::to_string(m->resets) +
            " watchdog reset(s)";
  }
  return r;
}

void PutBlock(const char* tag, const std::string& bytes) {
  std::fprintf(proto, "%s %zu\n", tag, bytes.size());
  std::fwrite(bytes.data(), 1, bytes.size(), proto);
}

bool ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += char(c);
  return c != EOF || !line.empty();
}

std::string ReadBlock(const char* tag) {
  std::string line;
  if (!ReadLine(line)) Fail(std::string("input ended before ") + tag);
  std::string want = std::string(tag) + " ";
  if (line.compare(0, want.size(), want) != 0) Fail("expected " + want + "got " + line);
  size_t n = std::stoul(line.substr(want.size()));
  std::string bytes(n, '\0');
  if (n && std::fread(bytes.data(), 1, n, stdin) != n) Fail("input ended inside a block");
  return bytes;
}

void Serve() {
  std::string line;
  while (ReadLine(line)) {
    if (line.empty()) continue;
    unsigned long long maxSteps = 0;
    int wantAsm = 0, sets = 0;
    if (std::sscanf(line.c_str(), "JOB %llu %d %d", &maxSteps, &wantAsm, &sets) != 3)
      Fail("bad request line: " + line);
    std::string src = ReadBlock("SRC");
    std::string input = ReadBlock("IN");
    std::vector<std::string> opts;
    for (int i = 0; i < sets; ++i) opts.push_back(ReadBlock("OPT"));
    WriteAll(workDir + "/M.mod", src);
    for (const auto& o : opts) {
      Result r = RunOne(o, maxSteps, input);
      std::fprintf(proto, "RES %d %d %d\n", r.exitStatus, r.generated ? 1 : 0, r.simStatus);
      PutBlock("CONSOLE", r.console);
      PutBlock("LOG", r.log);
      PutBlock("READER", r.reader);
      PutBlock("OUT", r.out);
      PutBlock("MSG", r.msg);
      PutBlock("ASM", wantAsm ? r.asmText : std::string());
    }
    std::fputs("END\n", proto);
    std::fflush(proto);
  }
}

void* Worker(void*) {
  Serve();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The work folder: under TMPDIR, removed at the end.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/difftest-XXXXXX";
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  tmpl.push_back(0);
  if (mkdtemp(tmpl.data()) == nullptr) Fail("no temporary folder");
  workDir = tmpl.data();
  if (chdir(workDir.c_str()) != 0) Fail("cannot enter " + workDir);

  // Answers go to the original standard output; the compiler's console to a file.
  int protoFd = dup(1);
  if (protoFd < 0) Fail("dup");
  proto = fdopen(protoFd, "wb");
  std::fflush(stdout);
  int consoleFd = open((workDir + "/console.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (consoleFd < 0 || dup2(consoleFd, 1) != 1) Fail("console file");
  close(consoleFd);
  RUKP::VerStr = "0.1";

  pthread_t t;
  if (!in_process::StartWorker(Worker, t)) Fail("no worker thread");
  pthread_join(t, nullptr);

  std::fflush(stdout);
  for (const char* f : {"M.mod", "M.asm", "M.log", "console.txt"})
    std::remove((workDir + "/" + f).c_str());
  if (chdir("/") != 0) Fail("cannot leave " + workDir);
  rmdir(workDir.c_str());
  std::fflush(proto);
  return 0;
}
