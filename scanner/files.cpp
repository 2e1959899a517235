// The files of a compile: source, INSERT file, log and assembly output;
// the character reader with its line counts; errors and warnings.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scanner/RUKS.h"
#include "scanner/reader.h"

namespace RUKS {

TextOut TAus;
TextOut TLog;
char ch = 0;
bool error = false;
int32_t errpos = 0;
bool IncFileOpen = false;
int32_t IncPos = 0;
int32_t ModLine = 0;

namespace {

// A source file read through one buffer.
struct TextIn {
  std::FILE* f = nullptr;
  std::string name;
  char buf[1 << 16];
  size_t pos = 0;
  size_t len = 0;
};

TextIn TMod1;
TextIn TInc;
int Mod_Ebene = 0;   // module files opened in this run: 0, then 1
bool ModEnded = false;  // the module file ended right after a "."

constexpr size_t kFlushAt = 1 << 16;

bool IsRegularFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OpenIn(TextIn& t, const std::string& name) {
  t.name = name;
  t.pos = t.len = 0;
  if (!IsRegularFile(name)) return false;  // a folder reads as nothing useful
  t.f = std::fopen(name.c_str(), "rb");
  return t.f != nullptr;
}

void CloseIn(TextIn& t) {
  if (t.f) std::fclose(t.f);
  t.f = nullptr;
}

// The next byte of t, or -1 at its end. A read error is a failure of the
// file layer, not an end of file: the compile must not go on with half a source.
int Peek(TextIn& t) {
  if (t.pos == t.len) {
    if (!t.f) return -1;
    t.len = std::fread(t.buf, 1, sizeof t.buf, t.f);
    t.pos = 0;
    if (t.len == 0) {
      if (std::ferror(t.f)) FileFailure(t.name, std::strerror(errno));
      return -1;
    }
  }
  return static_cast<unsigned char>(t.buf[t.pos]);
}

// Reads one character of t into c. Returns 0 at the end of the file,
// 1 for an ordinary character, 2 for a line break (delivered as CR).
int ReadOne(TextIn& t, char& c) {
  int b = Peek(t);
  if (b < 0) return 0;
  ++t.pos;
  if (b == '\r') {
    if (Peek(t) == '\n') ++t.pos;
    c = '\r';
    return 2;
  }
  if (b == '\n') {
    c = '\r';
    return 2;
  }
  c = static_cast<char>(b);
  return 1;
}

void FlushOut(TextOut& t) {
  if (!t.f || t.buf.empty()) return;
  if (std::fwrite(t.buf.data(), 1, t.buf.size(), t.f) != t.buf.size())
    FileFailure(t.name, std::strerror(errno));
  t.buf.clear();
}

void CloseOut(TextOut& t) {
  if (!t.f) return;
  FlushOut(t);
  if (std::fclose(t.f) != 0) {
    t.f = nullptr;
    FileFailure(t.name, std::strerror(errno));
  }
  t.f = nullptr;
}

void CreateOut(TextOut& t, const std::string& name) {
  t.name = name;
  t.buf.clear();
  t.f = std::fopen(name.c_str(), "wb");
  if (!t.f) FileFailure(name, std::strerror(errno));
}

void Right4(std::string& s, int32_t n) {
  std::string d = std::to_string(n);
  if (d.size() < 4) s.append(4 - d.size(), ' ');
  s += d;
}

}  // namespace

void Put(std::string_view s) {
  TAus.buf.append(s);
  if (TAus.buf.size() >= kFlushAt) FlushOut(TAus);
}

void PutInt(int64_t n) { Put(std::to_string(n)); }

void PutLn() { Put("\r\n"); }

void Console(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void Stop(int status) {
  std::fflush(stdout);
  // The files stay as far as they were written; closing may fail again,
  // so the handles are dropped first.
  for (TextOut* t : {&TAus, &TLog}) {
    if (t->f) {
      std::fwrite(t->buf.data(), 1, t->buf.size(), t->f);
      std::fclose(t->f);
      t->f = nullptr;
      t->buf.clear();
    }
  }
  std::exit(status);
}

void FileFailure(const std::string& file, const char* what) {
  std::fflush(stdout);
  std::fprintf(stdout, "%s: %s\n", file.c_str(), what);
  Stop(2);
}

void Init(const std::string& name, int32_t pos) {
  ++Mod_Ebene;
  error = false;
  errpos = pos;
  IncFileOpen = false;
  ModEnded = false;
  if (!OpenIn(TMod1, name + ".mod"))
    FileFailure(name + ".mod", IsRegularFile(name + ".mod") ? std::strerror(errno) : "not a readable file");
  CreateOut(TLog, name + ".log");
  CreateOut(TAus, name + ".asm");
  ModLine = 1;
  ReadMod(ch);
}

bool ReadMod(char& c) {
  // The common case first: an ordinary character of the module file that
  // is already in the buffer.
  if (!IncFileOpen && !ModEnded && TMod1.pos < TMod1.len) {
    const char b = TMod1.buf[TMod1.pos];
    if (b != '\r' && b != '\n') {
      ++TMod1.pos;
      c = b;
      return true;
    }
  }
  if (IncFileOpen) {
    int r = ReadOne(TInc, c);
    if (r == 0) {
      CloseIn(TInc);
      IncFileOpen = false;
      c = ';';
    } else if (r == 2) {
      ++IncPos;
    }
    return true;
  }
  int r = ModEnded ? 0 : ReadOne(TMod1, c);
  if (r == 2) ++ModLine;
  if (r != 0) return true;
  // The module's last character may be its final period: that period is
  // still a symbol. Any further request for a character is a text cut short.
  if (c == '.' && !ModEnded) {
    ModEnded = true;
    return false;
  }
  Mark("unexpected EOF");
  Stop(1);
}

void Mark(std::string_view msg) {
  int32_t pos = ModLine;
  if (pos > errpos) {
    std::string line = "  Line ";
    Right4(line, pos);
    if (IncFileOpen) {
      line += '/';
      Right4(line, IncPos);
    }
    line += " : ";
    line += msg;
    line += "\r\n";
    TLog.buf += line;
  }
  errpos = pos;
  error = true;
}

void Warn(std::string_view msg) {
  std::string line;
  if (IncFileOpen) {
    line = "Warning:  Line ";
    Right4(line, ModLine);
    line += '/';
    Right4(line, IncPos);
  } else {
    line = "Warning: Line ";
    Right4(line, ModLine);
  }
  line += " : ";
  line += msg;
  Console(line);
}

void ResetFiles() {
  for (TextOut* t : {&TAus, &TLog}) {
    if (t->f) std::fclose(t->f);
    t->f = nullptr;
    t->buf.clear();
  }
  CloseIn(TMod1);
  CloseIn(TInc);
  Mod_Ebene = 0;
  ModEnded = false;
}

void CloseFiles() {
  CloseOut(TAus);
  CloseOut(TLog);
  if (errpos == 0) std::remove(TLog.name.c_str());
  CloseIn(TMod1);
  CloseIn(TInc);
  IncFileOpen = false;
}

void InsertDirective(int16_t& sym) {
  if (IncFileOpen) {
    Mark("Nested INSERT!");
    return;
  }
  // The character that ended the word is dropped; the name runs to the ";".
  std::string name;
  char c = ch;
  while (ReadMod(c) && c != ';') {
    if (name.size() < 255) name += c;
  }
  ch = c;
  if (c != ';' || !OpenIn(TInc, name)) {
    Mark("File not found: " + name);
    return;
  }
  IncFileOpen = true;
  IncPos = 1;
  sym = semicolon;
  ReadMod(ch);
  Console("       INSERT: " + name);
}

}  // namespace RUKS
