// RUKS: the files of a compile, the character reader, diagnostics and the
// lexical scanner.
//
// Exports: the symbol codes; the current character `ch` and the attributes
// `id` and `val` of the last symbol; `Init`, `ReadMod`, `Mark`, `Warn`,
// `CloseFiles` and `Get`; the assembly output `TAus` with its line writers;
// the two switches of the user's tools (diagnostics for editors, source
// lines in the output) and the listing calls the parser makes for the latter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace RUKS {

// Symbol codes. The parser relies on the numbering (ranges of operators,
// relations and resynchronisation points), so the values are fixed. Names
// that are C++ keywords carry a trailing underscore.
enum Symbol : int16_t {
  null = 0, times = 1, slash = 2, div_ = 3, mod = 4, and_ = 5, plus = 6, minus = 7,
  andb = 8, orb = 9, xorb = 10, or_ = 11,
  eql = 12, neq = 13, lss = 14, geq = 15, leq = 16, gtr = 17,
  period = 18, comma = 19, colon = 20, upto = 21, rparen = 22, rbrak = 23, bar = 24,
  of = 25, then = 26, do_ = 27, to = 28, lparen = 29, lbrak = 30, lbrace = 31,
  not_ = 32, becomes = 33, number = 34, rbrace = 36, ident = 37, semicolon = 38,
  end = 40, else_ = 41, elsif = 42, until = 43, if_ = 44, for_ = 45,
  while_ = 46, repeat = 47, case_ = 48, return_ = 49, in_ = 50, array = 54, record = 55, sfr = 56,
  const_ = 57, type = 58, var = 59, procedure = 60, smallprocedure = 61,
  begin = 62, module = 63, eof = 64, verbatim = 65, string = 66
};

// A text file written through one buffer; lines end with CR LF.
struct TextOut {
  std::FILE* f = nullptr;
  std::string name;
  std::string buf;
  size_t written = 0;  // bytes handed to the file so far
};

extern TextOut TAus;   // the assembly output
extern TextOut TLog;   // the error log

extern char ch;            // the current character, not yet scanned
extern std::string id;     // text of the last identifier, keyword or string
extern int32_t val;        // value of the last number, 0 to 65535
// -lx1: the last number was a character literal (41X), val its code.
extern bool CharLit;
extern bool error;         // an error was marked during this compile
extern int32_t errpos;     // module-file line of the latest error, 0 = none
extern bool IncFileOpen;   // characters come from an INSERT file
extern int32_t IncPos;     // line within the INSERT file
extern int32_t ModLine;    // line within the module file (TPos[1])

// -ed1: every error and warning also goes to standard error as
// "file:line:col: error: message" ("warning:"), at the symbol it is about.
extern bool EditorDiag;
// -sl1: every source line is written into the output as a comment
// ("; 12: text") before the code generated for it.
extern bool SourceLines;
// -db1: the debug information's marks go into the output as comments
// ";@..." (docs/debuginfo.md). While DebugLines is set (the module's code),
// every output line whose code belongs to a new source line gets the mark
// ";@line N file" in front of it; MarkNoSource ends the marked code.
extern bool DebugInfo;
extern bool DebugLines;
void MarkNoSource();
// -lx1: the language level with Oberon-07's BOOLEAN expressions (a relation
// is a value, BOOLEANs compare with = and #, & and OR take any BOOLEAN
// operand); 0: the dialect alone.
extern int16_t LangLevel;

void InitUnit();  // builds the keyword table and resets the file state

// For the language server, off (null) otherwise. Buffer: the module's text,
// read instead of its file; no log or output file is then created or
// removed. Diagnostics: every editor diagnostic (EditorDiag) is appended
// here instead of going to standard error.
struct Where {
  int32_t file = 0;  // 0 the module, k the k-th INSERT file opened
  int32_t line = 0;  // 1 for the first line; 0 no place
  int32_t col = 0;   // 1 for a line's first character
};
struct Diagnostic {
  Where at;
  std::string kind;  // "error", "warning", "note"
  std::string msg;
};
extern const std::string* Buffer;
extern std::vector<Diagnostic>* Diagnostics;
// Where the current symbol (previous: the one before it) stands.
Where SymbolWhere(bool previous);
// By file number: the names the files were opened under.
const std::vector<std::string>& SourceNames();

// Opens name.mod, creates name.log and name.asm, reads the first character.
void Init(const std::string& name, int32_t pos);
// Delivers the next source character into c; FALSE when none was delivered.
// A module file that ends before the final period is an error: the log gets
// "unexpected EOF", both output files are written as far as they got and
// closed, and CutShort is set.
bool ReadMod(char& c);
// The module file ended early. From here on every character request fails
// (Get delivers eof, which ends every construct of the parser), nothing more
// is written to the console or the files, and the compile returns.
extern bool CutShort;
// Set by the language server's compile process, which answers with what the
// compile knew where the text ran out: there the early end stops the process
// at once (Stop(1)) instead of letting the parser wind down.
extern bool StopAtEarlyEnd;
void Mark(std::string_view msg);  // error at the current line, to the log
void Warn(std::string_view msg);  // warning at the current line, to the console
// A warning for the editor channel only (-ed1, the language server), at the
// current symbol: neither the console nor the log shows it.
void EditorWarn(std::string_view msg);
void CloseFiles();
void Get(int16_t& sym);           // scans the next symbol

// Writing the assembly output: pieces of a line, then the line end.
void Put(std::string_view s);
void PutLn();
// While HoldOut is set (-op3, the module's code), the generator keeps its
// lines as records for the optimiser (RUKG) instead of writing them, and the
// scanner's own lines (the source-line comments, -db1's line marks) wait in
// HeldNotes, one line each without its CR LF, for the generator to take them
// in front of its next line. Nothing goes to the file until it is cleared.
extern bool HoldOut;
extern std::vector<std::string> HeldNotes;
// The scanner's lines due in front of the line about to be written (PutLn
// does this first; in hold mode the generator, for each line it keeps).
void LineNotes();
// Replaces the output from byte `from` of TAus.buf to its end by text; the
// next line (and the source lines listed before it) follows the text.
void ReplaceOut(size_t from, std::string_view text);
// Console output; everything the compiler prints goes through here.
void Console(std::string_view line);
// A line on standard error: the driver's failures and the editor diagnostics.
void ConsoleErr(std::string_view line);

// Source lines in the output (-sl1; both do nothing without it). The output
// writes a line's comment at the latest before the first code line written
// after the parser has read past that line's symbols; ListSource writes them
// up to the line of the current symbol at once, where the parser knows that
// the code that follows belongs to it (a new statement, the end of a
// statement sequence). ListSkip passes over the lines that the VERBATIM copy
// has just read: they stand in the output as themselves.
void ListSource();
void ListSkip();

// What the two output files hold goes out as it stands and they are closed;
// a file that received nothing is removed. An early end of the module file
// does this at once, except while the code is held back: the generator then
// adds the code first, once the compile has returned (RUKG::ReleaseHeld).
void KeepWritten();
// Ends the run at once with the given status after flushing what was written.
[[noreturn]] void Stop(int status);
// A failure of the file layer: one line on standard error naming the file and
// the reason, status 2. A run that ends early leaves no empty output file.
[[noreturn]] void FileFailure(const std::string& file, const char* what);

}  // namespace RUKS
