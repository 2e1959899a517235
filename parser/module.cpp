// The module: its frame of declarations, procedures and main body, and
// the compile sequence.
#include "codegen/optim/optim.h"
#include "parser/parse.h"

namespace RUKP {

std::string VerStr;
int16_t sym = 0;
bool ProcPar = false;
int32_t* moduleVarSize = nullptr;

namespace {

int depth = 0;  // nesting of recursive parser constructs
// Deep enough for any real program; the driver gives the compile a stack
// that holds this many levels with room to spare.
constexpr int kMaxDepth = 10000;

// Module = MODULE ident ";" Declarations { ProcedureDeclaration ";" { ";" } }
//          [ BEGIN StatementSequence ] END ident "."
void Module() {
  RUKS::Console("   compiling ");
  if (sym != RUKS::module) {
    RUKS::Mark("MODULE?");
    return;
  }
  Get();
  RUKG::Open();
  OpenScope();
  int32_t varsize = 0;
  std::string modName;
  if (sym == RUKS::ident) {
    modName = RUKS::id;
    Get();
  } else {
    RUKS::Mark("ident?");
  }
  Expect(RUKS::semicolon, ";?");
  declarations(varsize);
  moduleVarSize = &varsize;
  while (sym == RUKS::procedure || sym == RUKS::smallprocedure) {
    ProcedureDecl(sym == RUKS::smallprocedure);
    Expect(RUKS::semicolon, ";?");
    while (sym == RUKS::semicolon) Get();
  }
  moduleVarSize = nullptr;
  RUKG::Init_SProc(varsize);
  RUKG::DebugModule(topScope->next, guard);
  // The startup code jumps to mainstart: a module without a main body
  // still has the label, so that its program assembles.
  RUKG::SetProcLabel("mainstart", false);
  if (sym == RUKS::begin) {
    Get();
    StatSequence();
  }
  Expect(RUKS::end, "END?");
  if (sym == RUKS::ident) {
    if (RUKS::id != modName) RUKS::Mark("no match");
    Get();
  } else {
    RUKS::Mark("ident?");
  }
  if (sym != RUKS::period) RUKS::Mark(". ?");
  CloseScope();
  if (!RUKS::error) RUKS::Console("code generated");
}

}  // namespace

bool Deeper() {
  if (depth >= kMaxDepth) {
    RUKS::Mark("nesting too deep");
    return false;
  }
  ++depth;
  return true;
}

void Shallower() { --depth; }

// Symbols that end a text: nothing after them belongs to a construct.
static bool EndsText(int16_t s) { return s == RUKS::eof || s == RUKS::module; }

void SkipNested(int16_t open, int16_t close) {
  long level = 1;
  while (level > 0 && !EndsText(sym)) {
    if (sym == open) ++level;
    else if (sym == close) --level;
    Get();
  }
}

void SkipBlock() {
  long level = 1;
  while (level > 0 && !EndsText(sym)) {
    switch (sym) {
      case RUKS::procedure: case RUKS::smallprocedure: case RUKS::record:
      case RUKS::if_: case RUKS::while_: case RUKS::for_: case RUKS::repeat: case RUKS::case_:
        ++level;
        break;
      case RUKS::end: case RUKS::until:
        --level;
        break;
      default:
        break;
    }
    Get();
  }
}

void Compile(const std::string& name) {
  RUKS::Console("Oberon compiler for C16x, version " + VerStr);
  RUKS::Init(name, 0);
  RUKG::Open_Gen();
  RUKG::DebugHead();
  Get();
  depth = 0;
  Module();
  if (RUKS::CutShort) {
    // The files were finished where the text ran out (-op3: with the code
    // held back until then); only the inputs remain.
    RUKG::ReleaseHeld();
    RUKS::CloseFiles();
    return;
  }
  RUKG::DebugTail();
  RUKG::End_Mod();
  RUKS::CloseFiles();
  RUKS::Console("");
}

}  // namespace RUKP
