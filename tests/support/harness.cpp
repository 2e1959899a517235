#include "support/harness.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace harness {

namespace {

// Every temporary folder made by a test of this program; removed when the
// program ends (the folders of one test program are its own).
std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

class RemoveFolders : public ::testing::Environment {
 public:
  void TearDown() override {
    for (const auto& d : Folders()) {
      std::error_code ec;
      std::filesystem::permissions(d, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(d, ec);
    }
    Folders().clear();
  }
};

[[maybe_unused]] ::testing::Environment* const kRemoveFolders =
    ::testing::AddGlobalTestEnvironment(new RemoveFolders);

}  // namespace

std::string TempFolder(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + tag + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return "";
  Folders().push_back(tmpl);
  return tmpl;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::optional<std::string> ReadFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Shell(const std::string& cmd, std::string& out, std::string* err) {
  // Standard error goes to a file of a folder of its own, so that the
  // command's folder holds only what the command wrote.
  std::string errFile;
  std::string full = cmd;
  if (err != nullptr) {
    const std::string d = TempFolder("rukc-stderr");
    if (d.empty()) return -1;
    errFile = d + "/stderr";
    full = "( " + cmd + " ) 2>" + Quote(errFile);
  }
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (err != nullptr) {
    if (auto e = ReadFile(errFile)) *err += *e;
    std::remove(errFile.c_str());
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

namespace {

// Writes a file, making the folders its name holds.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A complaint of the simulator's reader that is about the user's input and
// not about a line form: an SFR name that no register file defines (tests
// declare made-up ones), or a start value given on the command line that
// no register can hold.
bool UsersOwn(const std::string& line) {
  if (line.find("unknown operand") != std::string::npos) return true;
  for (const char* startup : {"\"mov\tCP, #", "\"mov\tSP, #", "\"mov\tSTKUN, #", "\"mov\tSTKOV, #"})
    if (line.find(startup) != std::string::npos) return true;
  return false;
}

// The test build makes c167sim before the tests: a test that needs it and
// cannot find it fails.
bool SimulatorThere() {
  struct stat st;
  if (stat(RUKC_SIM_PATH, &st) == 0) return true;
  ADD_FAILURE() << "no simulator at " << RUKC_SIM_PATH;
  return false;
}

// Every program that compiled without a message must be one the simulator
// reads: an emitted line form it does not know would otherwise slip through.
// (Hand-written VERBATIM lines are the user's, so such programs are skipped.)
// A compile without a message also gives back every register it took.
void CheckAccepted(const Run& r, const std::string& mod) {
  if (r.status != 0 || r.log || !r.asm_ || mod.empty()) return;
  EXPECT_EQ(r.console.find("RegUsed["), std::string::npos) << r.console;
  if (r.asm_->find("; verbatim\r\n") != std::string::npos) return;
  if (!SimulatorThere()) return;
  std::string out;
  const std::string cmd = "cd " + Quote(r.dir) + " && " + Quote(RUKC_SIM_PATH) + " --check " +
                          Quote(mod + ".asm") + " 2>&1";
  if (Shell(cmd, out) == 0) return;
  std::string faults;
  size_t start = 0;
  while (start < out.size()) {
    size_t e = out.find('\n', start);
    if (e == std::string::npos) e = out.size();
    const std::string line = out.substr(start, e - start);
    if (!line.empty() && !UsersOwn(line)) faults += line + "\n";
    start = e + 1;
  }
  EXPECT_EQ(faults, "") << "the simulator does not accept " << mod << ".asm";
}

}  // namespace

Run Compile(const std::vector<std::string>& args,
            const std::map<std::string, std::string>& files,
            const std::string& module) {
  Run r;
  r.dir = TempFolder("rukc-test");
  for (const auto& [name, bytes] : files) WriteFile(r.dir + "/" + name, bytes);
  std::string cmd = "cd " + Quote(r.dir) + " && " + Quote(RUKC_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  r.status = Shell(cmd, r.console, &r.errors);
  std::string mod = module;
  if (mod.empty() && !args.empty()) {
    mod = args.back();
    auto p = mod.find(".mod");
    if (p != std::string::npos) mod.erase(p, 4);
  }
  if (!mod.empty()) {
    r.log = ReadFile(r.dir + "/" + mod + ".log");
    r.asm_ = ReadFile(r.dir + "/" + mod + ".asm");
  }
  CheckAccepted(r, mod);
  return r;
}

Run CompileModule(const std::string& source,
                  const std::vector<std::string>& options) {
  std::vector<std::string> args = options;
  args.push_back("M");
  return Compile(args, {{"M.mod", source}}, "M");
}

Run CompileGuarded(const std::string& source, const std::string& tag) {
  Run r;
  r.dir = TempFolder(tag);
  if (r.dir.empty()) return r;
  WriteFile(r.dir + "/M.mod", source);
  std::string cmd = "cd " + Quote(r.dir) + " && timeout 30 " + Quote(RUKC_PATH) + " M";
  r.status = Shell(cmd, r.console, &r.errors);
  r.log = ReadFile(r.dir + "/M.log");
  r.asm_ = ReadFile(r.dir + "/M.asm");
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t e = text.find("\r\n", start);
    if (e == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, e - start));
    start = e + 2;
  }
  return lines;
}

std::vector<std::string> Between(const std::vector<std::string>& lines,
                                 const std::string& first,
                                 const std::string& last) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != first) continue;
    for (size_t j = i + 1; j < lines.size(); ++j)
      if (lines[j] == last)
        return std::vector<std::string>(lines.begin() + i, lines.begin() + j + 1);
    return {};
  }
  return {};
}

std::vector<std::string> MainBody(const std::string& asmText) {
  auto lines = Lines(asmText);
  std::vector<std::string> body;
  bool in = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!in && lines[i] == "mainstart:") in = true;
    if (!in) continue;
    if (lines[i].empty() && i + 1 < lines.size() && lines[i + 1] == "; Endlosschleife:") break;
    body.push_back(lines[i]);
  }
  return body;
}

std::vector<std::string> Procedure(const std::string& asmText,
                                   const std::string& name) {
  auto lines = Lines(asmText);
  std::vector<std::string> out;
  bool in = false;
  const std::string tail = "; " + name;
  for (const auto& l : lines) {
    if (!in && l == name + ":") in = true;
    if (!in) continue;
    out.push_back(l);
    if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0 &&
        (l.rfind("\tret", 0) == 0 || l.rfind("\treti", 0) == 0))
      break;
  }
  return out;
}

SimRun Simulate(const Run& run, const std::string& asmName,
                const std::vector<std::string>& options,
                const std::string& input) {
  SimRun s;
  if (!SimulatorThere()) {
    s.status = -1;
    return s;
  }
  std::string inFile = run.dir + "/sim-input.bin";
  WriteFile(inFile, input);
  std::string cmd = "cd " + Quote(run.dir) + " && " + Quote(RUKC_SIM_PATH);
  for (const auto& o : options) cmd += " " + Quote(o);
  cmd += " --input " + Quote(inFile) + " " + Quote(asmName) + " 2>&1";
  s.status = Shell(cmd, s.output);
  return s;
}

}  // namespace harness
