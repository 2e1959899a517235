// bytecopy Name lines: copies Name.mod to Name.asm through the compiler's
// own file layer, as the yardstick for compile speed.
//
// The bytes go the way the compiler's bytes go: opened by RUKS::Init (which
// also creates and, at the end, deletes Name.log), read one character at a
// time through RUKS::ReadMod (the reader's buffer, line ends delivered as
// one CR), gathered into a line and written through RUKS::Put / RUKS::PutLn
// into the TAus output buffer, each source line end becoming the compiler's
// CR LF. That is the loop with which the compiler itself copies source lines
// into its output (a VERBATIM block), without the search for END_VERBATIM
// and without its 255-character limit. So the copy pays the reading and
// writing that a compile of the same source cannot avoid, and nothing else:
// no scanning, no parsing, no code.
//
// `lines` is the number of line ends in Name.mod: the copy stops after the
// last one instead of asking the reader for a character past the end (which
// the compiler treats as a text cut short).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scanner/RUKS.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bytecopy Name lines\n");
    return 2;
  }
  const long lines = std::strtol(argv[2], nullptr, 10);
  RUKS::InitUnit();
  RUKS::Init(argv[1], 0);  // reads the first character into RUKS::ch
  std::string line;
  char c = RUKS::ch;
  for (long n = 0; n < lines; ++n) {
    line.clear();
    while (c != '\r') {
      line += c;
      RUKS::ReadMod(c);
    }
    RUKS::Put(line);
    RUKS::PutLn();
    if (n + 1 < lines) RUKS::ReadMod(c);
  }
  RUKS::CloseFiles();
  return 0;
}
