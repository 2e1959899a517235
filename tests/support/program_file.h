// Test programs kept as module files (tests/programs/<group>/<Name>.mod).
// The module's first comment is its header; lines in it that start with a
// key say how the program is run and what it must send:
//
//   expect: "text"    the bytes on the serial line; the quoted pieces of
//                     all expect lines, one after the other (C escapes:
//                     \r \n \t \" \\ \xHH); no expect line: nothing sent
//   input: "text"     the bytes Read gets, the same way quoted
//   options: -rs$40000 -re$4FFFE
//                     one compile option set per line, run at every level;
//                     an empty options line stands for the defaults; no
//                     options line: the defaults alone
//   sim: --irq 32:300:1   options for c167sim
//
// Every other line of the header says how the expected text follows from
// what the program means.
#pragma once
#include <string>
#include <vector>

namespace support {

struct ProgramFile {
  std::string name;   // <group>_<Name>, the test's name
  std::string path;   // the file
  std::string source; // the whole file, header included
  std::string expected;
  std::string input;
  std::vector<std::vector<std::string>> optionSets;
  std::vector<std::string> simOptions;
  std::string fault;  // a header that cannot be read: what is wrong
};

// Reads `root`/`relative` (relative: "<group>/<Name>.mod").
ProgramFile ReadProgramFile(const std::string& root, const std::string& relative);

}  // namespace support
