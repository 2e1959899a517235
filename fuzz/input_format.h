// How one fuzz input becomes a compiler run: the command line and the files
// of the working folder. Shared by the fuzz target and the corpus replay
// test, so that a corpus file replays exactly the run the fuzzer made.
//
// Byte 0 chooses the run; the rest is the module text:
//   bits 0-2  one of eight option sets (kOptionSets)
//   bit 3     the text holds an INSERT file too: everything after the first
//             kInsertMark is written as I.inc (a module inserts it with
//             "INSERT I.inc;")
//   bit 4     a Startup.asm exists in the folder
//   bit 5     the first line of the text (up to LF) is taken off it and is
//             one more command-line argument (cut at a NUL byte), placed
//             before the module name
//   bits 6-7  the module name as given: "M", "M.mod", "./M", "./M.mod"
// An empty input is an empty module with no options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzzfmt {

inline const char* const kInsertMark = "\n%%INSERT%%\n";
inline const char* const kStartupText = "; board set-up\r\n\teinit\r\n";

struct Case {
  std::vector<std::string> args;              // options ..., module name
  std::map<std::string, std::string> files;   // name -> bytes
};

inline std::vector<std::string> OptionSet(unsigned n) {
  switch (n & 7) {
    case 1: return {"-op1"};
    case 2: return {"-op2"};
    case 3: return {"-wd1", "-op2"};
    case 4: return {"-ps$400"};
    case 5: return {"-rs$8000", "-re$87FE", "-ss64"};
    case 6: return {"-sp$FC00", "-cp$FA00", "-ws0"};
    case 7: return {"-op2", "-ps$1000", "-ws15"};
    default: return {};
  }
}

inline Case Decode(const uint8_t* data, size_t size) {
  Case c;
  const unsigned flags = size > 0 ? data[0] : 0;
  std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                              : std::string();
  c.args = OptionSet(flags);
  if (flags & 0x20) {
    const size_t lf = text.find('\n');
    std::string arg = text.substr(0, lf);
    const size_t nul = arg.find('\0');
    if (nul != std::string::npos) arg.erase(nul);
    c.args.push_back(arg);
    text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
  }
  static const char* const kNames[] = {"M", "M.mod", "./M", "./M.mod"};
  c.args.push_back(kNames[(flags >> 6) & 3]);
  if (flags & 0x08) {
    const size_t m = text.find(kInsertMark);
    if (m != std::string::npos) {
      c.files["I.inc"] = text.substr(m + std::string(kInsertMark).size());
      text.erase(m);
    } else {
      c.files["I.inc"] = "";
    }
  }
  if (flags & 0x10) c.files["Startup.asm"] = kStartupText;
  c.files["M.mod"] = text;
  return c;
}

// Encodes a run in the same form (for writing seed files).
inline std::string Encode(unsigned flags, const std::string& module,
                          const std::string& insert = "") {
  std::string s(1, static_cast<char>(flags));
  s += module;
  if (flags & 0x08) s += std::string(kInsertMark) + insert;
  return s;
}

}  // namespace fuzzfmt
