// Runs the compiler as a user would: in a fresh temporary folder, with the
// given files in it, and collects everything it left behind. Temporary
// folders lie under $TMPDIR (or /tmp) and are removed when the test program
// ends.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct Run {
  int status = -1;                 // exit status of rukc
  std::string console;             // standard output, as written
  std::string errors;              // standard error, as written
  std::optional<std::string> log;  // Module.log, if it exists after the run
  std::optional<std::string> asm_; // Module.asm, if it exists after the run
  std::string dir;                 // the temporary folder (kept until the process ends)
};

// Writes every file of `files` (name -> bytes; a name may hold folders) into a new temporary folder,
// runs `rukc args...` there and returns what it wrote. `module` names the
// module whose .log and .asm are collected (default: the last argument
// without ".mod").
Run Compile(const std::vector<std::string>& args,
            const std::map<std::string, std::string>& files,
            const std::string& module = "");

// Shorthand: writes `source` as M.mod and runs `rukc [options...] M`.
Run CompileModule(const std::string& source,
                  const std::vector<std::string>& options = {});

// Splits a text at CR LF into lines. A line that ends without CR LF is
// still returned; a lone LF or CR stays inside its line, so tests see it.
std::vector<std::string> Lines(const std::string& text);

// The lines from the first line equal to `first` up to and including the
// first later line equal to `last`; empty if either is missing.
std::vector<std::string> Between(const std::vector<std::string>& lines,
                                 const std::string& first,
                                 const std::string& last);

// The lines of the main body: from "mainstart:" up to (excluding) the empty
// line that opens the endless loop.
std::vector<std::string> MainBody(const std::string& asmText);

// The lines of a procedure: from "Name:" up to and including its "ret"/"reti"
// line (the line ending in "; Name").
std::vector<std::string> Procedure(const std::string& asmText,
                                   const std::string& name);

// Like CompileModule, but rukc runs under a 30-second limit (a hang fails
// the test instead of stalling the suite), in a folder /tmp/<tag>-XXXXXX,
// and the program is not handed to the simulator's reader.
Run CompileGuarded(const std::string& source, const std::string& tag);

// Runs a shell command; returns its exit status (128 + signal when killed)
// and appends its standard output to `out` (and, when `err` is given, its
// standard error to `err`).
int Shell(const std::string& cmd, std::string& out, std::string* err = nullptr);

// A new empty folder $TMPDIR/<tag>-XXXXXX (TMPDIR unset: /tmp), removed with
// everything in it when the test program ends; "" if none can be made.
std::string TempFolder(const std::string& tag);

// The text quoted for the shell.
std::string Quote(const std::string& s);

// The bytes of a regular file, if there is one at `path`.
std::optional<std::string> ReadFile(const std::string& path);

// Runs build/c167sim on a file of the run's folder; returns status and output.
struct SimRun { int status = -1; std::string output; };
SimRun Simulate(const Run& run, const std::string& asmName,
                const std::vector<std::string>& options = {},
                const std::string& input = "");

}  // namespace harness
