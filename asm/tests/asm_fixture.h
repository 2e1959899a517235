// Helpers of the assembler tests: assembling a few lines in-process, and a
// temporary folder for tests that need files.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "asm/program.h"

namespace c167sim::test {

// True for a line that starts in column 1: a label with a colon, or a name
// followed by EQU, BIT, DB, DW or DS.
inline bool ColumnOne(const std::string& line) {
  size_t sp = line.find_first_of(" \t");
  if (sp == std::string::npos) return line.back() == ':';
  if (line[sp - 1] == ':') return true;
  std::string kw = line.substr(sp + 1, line.find_first_of(" \t", sp + 1) - sp - 1);
  for (char& c : kw) c = char(std::toupper(static_cast<unsigned char>(c)));
  return kw == "EQU" || kw == "BIT" || kw == "DB" || kw == "DW" || kw == "DS";
}

// Assembles `lines` ("\n" between them) after "org `org`" and gives the
// bytes from there to the last one placed, as "F0 12 ...", or the first
// error.
inline std::string Assemble(const std::string& lines, uint32_t org = 0x200) {
  char head[32];
  std::snprintf(head, sizeof head, "\torg\t0%Xh\n", unsigned(org));
  std::string text = head;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    text += (ColumnOne(line) ? "" : "\t") + line + "\n";
    start = end + 1;
  }
  Program p = ReadProgram(text, "t.asm");
  if (!p.errors.empty()) return p.errors[0];
  std::string out;
  for (auto it = p.data.lower_bound(org); it != p.data.end(); ++it) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", unsigned(it->second));
    out += (out.empty() ? "" : " ") + std::string(b);
  }
  return out;
}

// A folder under $TMPDIR for one test, removed at its end.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("c167asm_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::path p = dir_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A temporary folder in which the real programs run.
class AsmCli : public TempDir {
 protected:
  // Runs `program` with `args` in the test's folder, standard input from
  // `in` (a shell redirection's file).
  Outcome Run(const std::string& program, const std::string& args,
              const std::string& in = "/dev/null") {
    std::filesystem::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    std::string cmd = "cd '" + dir_.string() + "' && '" + program + "' " + args +
                      " <'" + in + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
  }
#ifdef C167ASM_PATH
  Outcome Asm(const std::string& args) { return Run(C167ASM_PATH, args); }
#endif

  // The files of a folder of the fuzz corpora, by path.
  static std::vector<std::filesystem::path> Corpus(const std::string& name) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(C167SIM_SOURCE_DIR) + "/fuzz/" + name))
      files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  // No report of a sanitizer in a run's output (the sanitizer build).
  static bool Clean(const Outcome& o) {
    for (const std::string* s : {&o.out, &o.err})
      if (s->find("Sanitizer") != std::string::npos || s->find("runtime error:") != std::string::npos)
        return false;
    return true;
  }

  // The files the test's folder holds, by name.
  std::string Files() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
      names.insert(std::filesystem::relative(e.path(), dir_).string());
    std::string s;
    for (const auto& n : names) s += n + " ";
    return s;
  }
};

}  // namespace c167sim::test
