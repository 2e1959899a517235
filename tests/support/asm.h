// Helpers that cut and compare the texts a compile leaves behind: log lines,
// console lines, the main body and procedure bodies of the .asm, and
// compiles that must come out without any message.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "support/harness.h"

namespace support {

using Text = std::vector<std::string>;

// The log line that reports `msg` on source line `line`: "  Line ", the
// number right-aligned in four columns, " : ", the message.
std::string LogLine(int line, const std::string& msg);

// The lines of the run's log; none when it wrote no log.
Text LogOf(const harness::Run& r);

// True when the log holds a message for some line after the first (for
// sources whose first line already draws one).
bool HasMessageAfterLineOne(const harness::Run& run);

// Console lines without their line ends (LF or CR LF).
Text ConsoleLines(const std::string& out);

// The parts one after another, for expected listings built from pieces.
Text Join(std::initializer_list<Text> parts);

// The main body's lines after its "mainstart:" label.
Text Body(const std::string& asmText);
Text Body(const harness::Run& r);

// The lines of procedure `name` between its label and its two exit lines
// ("sub CP" and "ret"); one marker line when the procedure is missing.
Text ProcBody(const std::string& asmText, const std::string& name);

// What a clean compile must show besides status 0 and no log. Each test file
// asks for the checks that its behaviour depends on.
struct CleanChecks {
  bool asmFile = false;        // the .asm file exists
  bool noRegUsed = false;      // no "RegUsed[" line: no register left in use
  bool noWarning = false;      // no "Warning" on the console
  bool codeGenerated = false;  // the console says "code generated"
};

// Compiles `src` as M.mod with `opts` and expects a clean compile.
harness::Run Clean(const std::string& src, const std::vector<std::string>& opts,
                   const CleanChecks& also);

// The main body ("mainstart:" first) of a clean compile.
Text CleanBody(const std::string& src, const std::vector<std::string>& opts,
               const CleanChecks& also);

// The whole procedure `name` (label to "ret"/"reti") of a clean compile.
Text CleanProc(const std::string& src, const std::string& name,
               const std::vector<std::string>& opts, const CleanChecks& also);

}  // namespace support
