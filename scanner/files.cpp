// The files of a compile: source, INSERT file, log and assembly output;
// the character reader with its line counts; errors and warnings; where the
// symbols stand, for the editor diagnostics and the source lines in the output.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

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
bool EditorDiag = false;
bool SourceLines = false;
int16_t LangLevel = 0;
const std::string* Buffer = nullptr;
std::vector<Diagnostic>* Diagnostics = nullptr;
bool DebugInfo = false;
bool DebugLines = false;
bool CutShort = false;
bool StopAtEarlyEnd = false;
bool HoldOut = false;
std::vector<std::string> HeldNotes;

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
std::string ModDir;     // the module's folder: "" or a path ending in "/"

// A place in the source (RUKS.h): a tab counts as one column.
using SrcPos = Where;

int32_t ModCol = 0;   // column of the module character delivered last
int32_t IncCol = 0;   // the same in the INSERT file
int32_t IncId = 0;    // file number of the open INSERT file
std::vector<std::string> FileNames;  // by file number: the names they were opened under
std::vector<int32_t> DiagLine;       // by file number: line of the last error sent to the editor

SrcPos symStart;        // first character of the symbol being scanned
SrcPos curPos;          // the current symbol (the parser's sym)
SrcPos prevPos;         // the symbol before it, the last one the parser read past
// -db1: symbols read so far; the place and number of the symbol at the
// latest statement start (ListSource); the place of the last line mark.
int64_t symSeq = 0;
SrcPos stmtPos;
int64_t stmtSeq = 0;
SrcPos markPos;
bool scanning = false;  // inside Get: messages are about the symbol being scanned
bool atEof = false;     // the message is about the end of the module file

// The source lines in the output (-sl1): the module file and the current
// INSERT file are read a second time, line by line, as far as the compile has
// got, and each line goes into the output as a comment.
struct ListIn {
  std::FILE* f = nullptr;
  int32_t done = 0;  // lines written or passed over
  int32_t from = 0;  // an INSERT file: the module line of its directive
  int32_t id = 0;    // an INSERT file: its file number
};
ListIn LMod;
ListIn LInc;
size_t lineStart = 0;  // where the output line being written begins in TAus.buf

constexpr size_t kFlushAt = 1 << 16;

bool IsRegularFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OpenIn(TextIn& t, const std::string& name) {
  t.name = name;
  t.pos = t.len = 0;
  if (&t == &TMod1 && Buffer != nullptr) {
    // An empty text reads as a file at its end.
    if (!Buffer->empty()) t.f = fmemopen(const_cast<char*>(Buffer->data()), Buffer->size(), "rb");
    return Buffer->empty() || t.f != nullptr;
  }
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
  t.written += t.buf.size();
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
  t.written = 0;
  if (Buffer != nullptr) return;  // the output stays in t.buf
  t.f = std::fopen(name.c_str(), "wb");
  if (!t.f) FileFailure(name, std::strerror(errno));
}

void Right4(std::string& s, int32_t n) {
  std::string d = std::to_string(n);
  if (d.size() < 4) s.append(4 - d.size(), ' ');
  s += d;
}

// ---------------------------------------------------------------------------
// Positions and editor diagnostics

// Where the character delivered last stands.
SrcPos ReadPos() {
  if (IncFileOpen) return SrcPos{IncId, IncPos, IncCol};
  return SrcPos{0, ModLine, ModCol};
}

// A message about something the parser has already read past is placed at
// the last symbol it read: the generator's messages about an operand, an
// expression or an assignment, and the parser's about a declaration or a
// call it has finished. Every other message is about the symbol the parser
// stands on: a symbol that is wrong or stands where another one is missing,
// an undefined name.
bool AboutPrevious(std::string_view msg) {
  static constexpr std::string_view kTexts[] = {
      // parser
      "expression not constant", "bad index", "no struct params", "no procedure in interrupt!",
      "interrupt-level?", "too many variables for interrupt", "too many variables for procedure",
      "too many parameters", "bad writeparameter!", "No procedure-call in interrupt!",
      "forward call", "too few parameters", "illegal assignment?", "statement?!",
      // generator
      "level!", "level?", "mode not Var?", " mode not Var?", "incompatible assignement",
      "illegal assignement", "bad parameter type", "parametertype?", "bad type!", "mode?",
      "bad readparameter!", "read where to?", " no negative integers!", "operator?",
      "too many registers used!", "value out of range"};
  for (std::string_view t : kTexts)
    if (t == msg) return true;
  return false;
}

SrcPos MarkPos(std::string_view msg) {
  if (atEof) return SrcPos{0, ModLine, ModCol + 1};  // where the text ran out
  if (scanning) return symStart;
  if (prevPos.line > 0 && AboutPrevious(msg)) return prevPos;
  return curPos;
}

// One line "file:line:col: kind: msg" on standard error. An error is sent
// only for the first error of a source line, as the log does it.
// Returns whether the line was sent.
bool Diagnose(const SrcPos& p, const char* kind, std::string_view msg, bool firstOfLine) {
  if (p.line <= 0 || p.file < 0 || static_cast<size_t>(p.file) >= FileNames.size()) return false;
  if (firstOfLine) {
    if (p.line <= DiagLine[p.file]) return false;
    DiagLine[p.file] = p.line;
  }
  std::string line = FileNames[p.file];
  line += ':';
  line += std::to_string(p.line);
  line += ':';
  line += std::to_string(p.col);
  line += ": ";
  line += kind;
  line += ": ";
  line += msg;
  if (Diagnostics != nullptr) Diagnostics->push_back(Diagnostic{p, kind, std::string(msg)});
  else ConsoleErr(line);
  return true;
}

// ---------------------------------------------------------------------------
// Source lines in the output

void CloseList(ListIn& t) {
  if (t.f) std::fclose(t.f);
  t.f = nullptr;
}

// The next line of f without its line break (CR LF, LF or CR alone, as the
// reader takes them); false at the end of the file.
bool NextLine(std::FILE* f, std::string& text) {
  text.clear();
  int c = std::getc(f);
  if (c == EOF) return false;
  while (c != EOF && c != '\n' && c != '\r') {
    text += static_cast<char>(c);
    c = std::getc(f);
  }
  if (c == '\r') {
    const int d = std::getc(f);
    if (d != '\n' && d != EOF) std::ungetc(d, f);
  }
  return true;
}

// Appends the comments of t's lines up to line n to out, one line each:
// "; 12: text", for an INSERT file "; 12/3: text" (module line of the
// directive, then the line of the file, as in the log). With write FALSE
// the lines are passed over.
void ListLines(ListIn& t, int32_t n, bool write, bool insert, std::vector<std::string>& out) {
  std::string text;
  while (t.f && t.done < n) {
    if (!NextLine(t.f, text)) {
      CloseList(t);
      return;
    }
    ++t.done;
    if (!write) continue;
    std::string& line = out.emplace_back("; ");
    if (insert) {
      line += std::to_string(t.from);
      line += '/';
    }
    line += std::to_string(t.done);
    line += ':';
    if (!text.empty()) {
      line += ' ';
      line += text;
    }
  }
}

// The rest of an INSERT file that has ended, after the module lines up to
// its directive.
void FinishInsertList(bool write, std::vector<std::string>& out) {
  ListLines(LMod, LInc.from, write, false, out);
  ListLines(LInc, std::numeric_limits<int32_t>::max(), write, true, out);
  CloseList(LInc);
}

// The scanner's own lines (source-line comments, line marks) go in front of
// the output line being written; while the code is held back, they wait in
// HeldNotes for the generator's next line (nothing after an early end).
void Front(std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (HoldOut) {
    if (CutShort) return;
    for (std::string& l : lines) HeldNotes.push_back(std::move(l));
    return;
  }
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  if (lineStart > TAus.buf.size()) lineStart = TAus.buf.size();
  TAus.buf.insert(lineStart, out);
  lineStart += out.size();
}

// Lists (or passes over) the source lines up to the line of p; the comments
// go in front of the output line being written.
void ListTo(const SrcPos& p, bool write) {
  if (p.line <= 0) return;
  std::vector<std::string> out;
  if (p.file == 0) {
    if (LInc.f && !IncFileOpen && p.line >= LInc.from) FinishInsertList(write, out);
    ListLines(LMod, p.line, write, false, out);
  } else if (LInc.f && p.file == LInc.id) {
    ListLines(LMod, LInc.from, write, false, out);
    ListLines(LInc, p.line, write, true, out);
  }
  Front(out);
}

// -db1: the line mark ";@line N file" in front of the output line being
// ended, when its code belongs to another source line than the last mark's:
// the latest statement start, unless the parser has read past it since.
void MarkLine() {
  const SrcPos p = symSeq - 1 >= stmtSeq ? prevPos : stmtPos;
  if (p.line <= 0 || (p.line == markPos.line && p.file == markPos.file)) return;
  markPos = p;
  const std::string& name = FileNames[static_cast<size_t>(p.file)];
  const size_t slash = name.rfind('/');
  std::vector<std::string> mark{";@line " + std::to_string(p.line) + " " +
                                (slash == std::string::npos ? name : name.substr(slash + 1))};
  Front(mark);
}

}  // namespace

Where SymbolWhere(bool previous) { return previous ? prevPos : curPos; }

const std::vector<std::string>& SourceNames() { return FileNames; }

void SymbolStart() {
  symStart = ReadPos();
  scanning = true;
}

void SymbolEnd() {
  scanning = false;
  prevPos = curPos;
  curPos = symStart;
  ++symSeq;
}

void ListSource() {
  if (SourceLines) ListTo(curPos, true);
  stmtPos = curPos;
  stmtSeq = symSeq;
}

void MarkNoSource() {
  if (HoldOut) {
    if (!CutShort) HeldNotes.emplace_back(";@line 0 -");
  } else {
    TAus.buf += ";@line 0 -\r\n";
    lineStart = TAus.buf.size();
  }
  markPos = SrcPos{};
}

void ListSkip() {
  if (!SourceLines) return;
  ListTo(curPos, true);
  SrcPos last = ReadPos();  // the reader stands on the line after the copied ones
  --last.line;
  ListTo(last, false);
}

// Pieces of a line are only collected: the buffer is written out at line
// ends, so that the source lines can still go in front of the line.
void Put(std::string_view s) { TAus.buf.append(s); }

void LineNotes() {
  if (SourceLines) ListTo(prevPos, true);
  if (DebugLines) MarkLine();
}

void PutLn() {
  LineNotes();
  TAus.buf.append("\r\n");
  if (!HoldOut && TAus.buf.size() >= kFlushAt) FlushOut(TAus);
  lineStart = TAus.buf.size();
}

void ReplaceOut(size_t from, std::string_view text) {
  TAus.buf.resize(std::min(from, TAus.buf.size()));
  TAus.buf.append(text);
  lineStart = TAus.buf.size();
}

void Console(std::string_view line) {
  if (CutShort) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void ConsoleErr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

// What the two output files hold goes out as it stands; a file that
// received nothing is removed: a failed run leaves no empty files behind.
void KeepWritten() {
  std::fflush(stdout);
  // Closing may fail again, so the handles are dropped first.
  for (TextOut* t : {&TAus, &TLog}) {
    if (t->f) {
      const bool empty = t->written == 0 && t->buf.empty();
      std::fwrite(t->buf.data(), 1, t->buf.size(), t->f);
      std::fclose(t->f);
      t->f = nullptr;
      t->buf.clear();
      if (empty) std::remove(t->name.c_str());
    }
  }
}

void Stop(int status) {
  KeepWritten();
  std::exit(status);
}

void FileFailure(const std::string& file, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", file.c_str(), what);
  Stop(2);
}

void Init(const std::string& name, int32_t pos) {
  ++Mod_Ebene;
  error = false;
  errpos = pos;
  IncFileOpen = false;
  ModEnded = false;
  atEof = false;
  CutShort = false;
  scanning = false;
  HoldOut = false;
  HeldNotes.clear();
  symStart = curPos = prevPos = SrcPos{};
  stmtPos = markPos = SrcPos{};
  symSeq = stmtSeq = 0;
  DebugLines = false;
  ModCol = IncCol = 0;
  const size_t slash = name.rfind('/');
  ModDir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  FileNames.assign(1, name + ".mod");
  DiagLine.assign(1, 0);
  if (!OpenIn(TMod1, name + ".mod"))
    FileFailure(name + ".mod", IsRegularFile(name + ".mod") ? std::strerror(errno) : "not a readable file");
  CreateOut(TLog, name + ".log");
  CreateOut(TAus, name + ".asm");
  lineStart = 0;
  if (SourceLines) {
    LMod = ListIn{};
    LMod.f = std::fopen((name + ".mod").c_str(), "rb");
  }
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
      ++ModCol;
      c = b;
      return true;
    }
  }
  if (CutShort) return false;
  if (IncFileOpen) {
    int r = ReadOne(TInc, c);
    if (r == 0) {
      CloseIn(TInc);
      IncFileOpen = false;
      c = ';';
    } else if (r == 2) {
      ++IncPos;
      IncCol = 0;
    } else {
      ++IncCol;
    }
    return true;
  }
  int r = ModEnded ? 0 : ReadOne(TMod1, c);
  if (r == 2) {
    ++ModLine;
    ModCol = 0;
  } else if (r == 1) {
    ++ModCol;
  }
  if (r != 0) return true;
  // The module's last character may be its final period: that period is
  // still a symbol. Any further request for a character is a text cut short.
  if (c == '.' && !ModEnded) {
    ModEnded = true;
    return false;
  }
  // The files keep what was written up to here and nothing after: the
  // parser winds down on end-of-file symbols and the driver ends the run.
  atEof = true;
  Mark("unexpected EOF");
  if (StopAtEarlyEnd) Stop(1);
  // Code held back for the optimiser is the generator's to write out first.
  if (!HoldOut) KeepWritten();
  CutShort = true;
  return false;
}

void Mark(std::string_view msg) {
  if (CutShort) return;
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
  if (EditorDiag) {
    const SrcPos p = MarkPos(msg);
    if (Diagnose(p, "error", msg, true)) {
      const std::string hint = HintFor(msg);
      if (!hint.empty()) Diagnose(p, "note", hint, false);
    }
  }
  errpos = pos;
  error = true;
}

void Warn(std::string_view msg) {
  if (CutShort) return;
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
  // Warnings come from folding a constant expression just read.
  if (EditorDiag) Diagnose(prevPos.line > 0 ? prevPos : curPos, "warning", msg, false);
}

void EditorWarn(std::string_view msg) {
  if (!CutShort && EditorDiag) Diagnose(curPos, "warning", msg, false);
}

void ResetFiles() {
  HoldOut = false;
  HeldNotes.clear();
  for (TextOut* t : {&TAus, &TLog}) {
    if (t->f) std::fclose(t->f);
    t->f = nullptr;
    t->buf.clear();
  }
  CloseIn(TMod1);
  CloseIn(TInc);
  CloseList(LMod);
  CloseList(LInc);
  Mod_Ebene = 0;
  ModEnded = false;
  CutShort = false;
  lineStart = 0;
}

void CloseFiles() {
  CloseOut(TAus);
  CloseOut(TLog);
  if (errpos == 0 && Buffer == nullptr) std::remove(TLog.name.c_str());
  CloseIn(TMod1);
  CloseIn(TInc);
  CloseList(LMod);
  CloseList(LInc);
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
  // The name as written, from the working directory; failing that, a
  // relative name beside the module, where its output goes too, then in the
  // library folders.
  bool found = c == ';' && OpenIn(TInc, name);
  const bool relative = c == ';' && !name.empty() && name[0] != '/';
  if (!found && relative && !ModDir.empty()) found = OpenIn(TInc, ModDir + name);
  if (!found && relative) {
    for (const std::string& dir : LibraryFolders()) {
      found = OpenIn(TInc, dir + name);
      if (found) break;
    }
  }
  if (!found) {
    Mark("File not found: " + name);
    return;
  }
  IncFileOpen = true;
  IncPos = 1;
  IncCol = 0;
  IncId = static_cast<int32_t>(FileNames.size());
  FileNames.push_back(TInc.name);
  DiagLine.push_back(0);
  if (SourceLines) {
    if (LInc.f) {
      // The lines of an earlier INSERT file that are still to come.
      std::vector<std::string> out;
      FinishInsertList(true, out);
      Front(out);
    }
    LInc = ListIn{std::fopen(TInc.name.c_str(), "rb"), 0, ModLine, IncId};
  }
  sym = semicolon;
  ReadMod(ch);
  Console("       INSERT: " + name);
}

}  // namespace RUKS
