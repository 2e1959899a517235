// RUKG: the code generator, as the parser and the driver see it: the records
// shared with the parser, the target parameters, and every operation that
// writes assembly lines into TAus, from the startup code to the vector table.
// Its own state and helpers are in codegen/internal.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace RUKG {

// Object classes and item modes share one numbering. RegI and ParReg are
// the generator's own item modes: a register holds the item's address
// (RegI), or the value of a VAR parameter, which the item still names
// (ParReg).
enum Mode : int16_t {
  ScopeHead = 0, Var = 1, VarParam = 2, Const = 3, RecField = 4,
  TypeName = 5, FrameProc = 6, RegProc = 7, StdProc = 8, IsrProc = 9,
  InReg = 10, CondJump = 11, SfrReg = 12, StrConst = 13, RegI = 14,
  ParReg = 15
};

enum Form : int16_t {
  BoolForm = 0, IntForm = 1, ArrayForm = 2, RecordForm = 3, SFRForm = 4,
  StringForm = 5, SetForm = 6,  // SetForm: -lx1's SET, a word of bits 0 to 15
  CharForm = 7                  // -lx1's CHAR: a code 0 to 255 in a word
};

struct G_Object;

// The standard procedures -lx1 adds (a StdProc's value).
enum StdNumber : int16_t { kInc = 10, kDec, kOdd, kLsl, kAsr, kRor, kAssert, kIncl, kExcl,
                            kOrd, kChr, kLen };

struct G_Type {
  int16_t form = IntForm;
  G_Object* fields = nullptr;  // records: the first field
  G_Type* base = nullptr;      // arrays: the element type
  int16_t size = 0;            // bytes
  int16_t len = 0;             // arrays: number of elements
  bool open = false;           // -lx1: an open array (ARRAY OF T), a VAR parameter's type
};

// A declared identifier.
//   kind       value                              link
//   Var        running size total (this incl.)    -
//   VarParam   running size total                 -
//   Const      the constant                       -
//   RecField   byte offset in the record          -
//   FrameProc/RegProc/IsrProc  size of params and locals (-1 while declared)
//                                                 first parameter (or guard)
//   StdProc    1 Read, 2 Write, 4 WriteLn, 5 Sleep; -lx1: StdNumber
//   ScopeHead  -                                  enclosing scope's header
struct G_Object {
  int16_t kind = ScopeHead;
  int16_t level = 0;
  G_Object* next = nullptr;
  G_Object* link = nullptr;
  G_Type* type = nullptr;
  std::string name;
  int32_t value = 0;
  bool isParam = false;
};

// An operand being compiled; the generator changes it in place.
//   mode      adr                              reg
//   Var       value (module) / frame offset    16 module, 0 frame slot via R0
//   VarParam  as Var (slot holds an address)   0 frame slot, or own register
//   ParReg    as VarParam                      the register holding the value
//   Const     the value                        16
//   InReg     -                                the register holding the value
//   RegI      -                                the register holding the address
//             (an element or field reached through a computed address)
//   CondJump  label still to be placed         -
//   SfrReg    -                                -   (sfrName: register name)
//   StrConst  string number                    -
struct G_Item {
  int16_t mode = Var;
  int16_t level = 0;
  G_Type* type = nullptr;
  int32_t adr = 0;
  int32_t reg = 16;
  std::string sfrName;
  // -lx1: an open array parameter reached through its address (RegI): where
  // its length lies, the frame offset (frame procedure) or the register
  // (register procedure) of the parameter's second word; -1 for any other.
  int32_t openLen = -1;
};

// An SFR alias declared with "=": alias is written as regName.
struct SFREqu {
  std::string alias;
  std::string regName;
  SFREqu* next = nullptr;
};

struct VekEntry {
  std::string name;
  bool used = false;
};

// Target parameters, set from the command line.
extern int32_t ProgStart;
extern int16_t WaitStates;
extern int32_t RamStart;
extern int32_t RamStop;
extern int32_t StackP;
extern int32_t StackSize;
extern int32_t ContextP;
extern int16_t OpLevel;
extern bool Watchdog;
extern bool RamMapped;
// -ck1: run-time checks of indexes, divisors and the register bank depth.
extern bool RunChecks;
// The module declares an SFR (and so may enable an interrupt itself).
extern bool SfrDeclared;
extern std::string ConfFile;

// The generator's context: the procedure being compiled (its level, its
// kind). The parser reads it and tells the generator where procedures and
// FOR headers begin and end.
extern int16_t curlev;
extern bool SmallProc;  // a register (or interrupt) procedure: variables in registers
extern bool IsInt;      // an interrupt procedure

extern std::array<int16_t, 4> DPP;
extern std::array<VekEntry, 72> Vektoren;

extern G_Type* boolType;
extern G_Type* intType;
extern G_Type* SFRType;
extern G_Type* StringType;
extern G_Type* setType;
extern G_Type* charType;
// -lx1: the element type of ARRAY n OF CHAR, a CHAR of one byte.
extern G_Type* charElemType;

void InitUnit();

// Objects and types live until the end of the run.
G_Object* NewObject();
G_Type* NewType();
// Adds an SFR alias (the latest is found first).
SFREqu* NewAlias(const std::string& alias, const std::string& regName);

// Items
void MakeConstItem(G_Item& x, G_Type* type, int32_t value);
void MakeStringItem(G_Item& x, G_Type* type, const std::string& text);
// -lx1: a CHAR constant where a STRING is expected becomes the string of
// that one character (the parser made a one-character literal a CHAR).
void CharToString(G_Item& x, const G_Type* target);
void MakeItem(G_Item& x, const G_Object* obj);
void IncLevel(int16_t n);

// -lx1's function procedures: the module word that carries a result from
// the callee's RETURN to the caller (its item value; 0 while no function is
// declared). An interrupt procedure calls nothing, so nothing else writes
// it between the two.
extern int32_t ResultWord;
void G_Return(G_Item& x, G_Type* type);
void G_FunctionResult(G_Item& x, G_Type* type);

// -lx1's standard procedures
void G_IncDec(bool inc, G_Item& x, G_Item& y);
void G_Odd(G_Item& x);
// x := ORD(x) (a CHAR's code) and x := CHR(x) (the character of x's low byte).
void G_Ord(G_Item& x);
void G_Chr(G_Item& x);
void G_Shift(int16_t fn, G_Item& x, G_Item& y);
void G_Assert(G_Item& x);
// SET: x := x + {e} and x := x + {lo..hi} (x a SET being built); x := the
// condition e IN s; INCL(v, e) and EXCL(v, e).
void G_SetElement(G_Item& x, G_Item& e);
void G_SetRange(G_Item& x, G_Item& lo, G_Item& hi);
void G_In(G_Item& e, G_Item& s);
void G_InclExcl(bool incl, G_Item& v, G_Item& e);

// -lx1's CASE statement: the labels seen so far and the labels of its code.
struct G_CaseRange {
  int32_t lo, hi;  // the values lo..hi
  int32_t arm;     // the label of their arm
};
struct G_Case {
  int32_t reg = -1;        // the register that holds the selector's value
  int16_t form = IntForm;  // the selector's type: INTEGER or CHAR, as the labels
  int32_t dispatch = 0;    // label of the dispatch, behind the arms
  int32_t end = 0;         // label after the statement
  int32_t other = -1;      // label of the ELSE arm (-1: none)
  std::string place;       // "M.mod:12", for the report of a value no label names
  std::vector<G_CaseRange> ranges;
};
void G_CaseBegin(G_Case& c, G_Item& x);
int32_t G_CaseArm();
void G_CaseLabel(G_Case& c, int32_t lo, int32_t hi, int32_t arm);
void G_CaseArmEnd(const G_Case& c);
void G_CaseElse(G_Case& c);
void G_CaseEnd(G_Case& c);

// Registers
void RetReg(G_Item& x);
// Register balance: every statement gives back the registers it took, and
// a procedure ends with none taken. Checked by assertions in builds that
// keep them, where a leak stops the compile at the statement that made it
// (after an error the pool is no longer watched).
using RegCounts = std::array<int16_t, 16>;
RegCounts TakenRegs();
void CheckRegs(const RegCounts& before);
void Load(G_Item& x);

// Fields, indexing, increment
void Field(G_Item& x, const G_Object* f);  // also sets x's type to the field's
void Index(G_Item& x, G_Item& y);
// -lx1: x, a VAR parameter of an array or record type, := the address it
// holds, in a register (RegI).
void G_StructParam(G_Item& x);
// -lx1: x := LEN(x), the length of an array (a constant) or of an open
// array parameter (read from its second word).
void G_Len(G_Item& x);
void G_Inc(G_Item& x);
// At a FOR loop's head the loop variable's register holds its value
// whichever way the head is reached: its cache entry stays valid there.
void G_LoopHead(const G_Item& x);
// The FOR limit, evaluated once: a register the loop keeps (a variable's
// own register, which the body may change, is copied).
void G_ForLimit(G_Item& y);

// Operators
void Op1(int16_t op, G_Item& x);
void Op2(int16_t op, G_Item& x, G_Item& y);

// Conditions
void Relation(int16_t op, G_Item& x, G_Item& y);
void TestTrue(G_Item& x);
void CJump(int32_t L);
// Jumps to L always; the comment goes behind the label's name.
void BJump(int32_t L, const std::string& comment = "");
// Jumps to L when the condition item x is false; a Boolean constant
// jumps always or never instead of testing stale flags.
void FalseJump(G_Item& x, int32_t L);
// Gives back the register of a computed condition value once it is tested.
void Release(G_Item& x);
// -lx1: a condition item (CondJump: a relation, "&" or OR) becomes its
// BOOLEAN value in a register; any other item stays as it is.
void CondValue(G_Item& x);

// Assignment
void Store(G_Item& x, G_Item& y);
void StoreLV(G_Item& x);

// Labels
int32_t GetLabel();
void NewLabel(int32_t L, const std::string& comment);
void SetProcLabel(const std::string& name, bool isInterrupt);

// Procedure declarations
// The context of the enclosing code, given back at the procedure's end.
struct G_ProcOuter {
  int16_t next, last;
  bool small, isInt;
};
// A procedure's heading begins: a register procedure (small), an interrupt
// procedure (isr) or a frame procedure; its declarations are compiled in
// its context from here on.
G_ProcOuter G_BeginProc(bool small, bool isr);
// Its body begins: the label, and the registers that its parameters and
// locals (total bytes) leave to expressions.
void G_ProcBody(const std::string& name, bool isr, int32_t total);
// It ends: the return, and the enclosing code's context again.
void G_EndProc(const G_ProcOuter& outer, const std::string& name);

// FOR headers: from the start value up to the loop test, comparisons keep
// their registers (the loop holds them).
void G_BeginForHead();
void G_EndForHead();

// Procedure calls
// Opens a call: the callee's bank, its frame (normal callee) and, where a
// small caller's register variables cannot be addressed, a copy slot for
// each of the callee's varFormals VAR parameters.
void G_OpenProc(int16_t frameSize, bool small, bool callerSmall, int16_t varFormals);
// Passes the next actual parameter.
void G_Parameter(const G_Item& x, const G_Type* formalType, int16_t formalClass,
                 bool callerSmall);
void Call(const G_Object* obj);
// Ends a call statement (also one that made no call after an error): the
// caller's register pool is as before the call.
void G_EndCall();

// Serial I/O and Sleep
void IOCall(const G_Item& x, G_Item& y);
void OpenWrite();
void PutWrite(G_Item& x, int16_t hex);
void CloseWrite(bool ln);

// Inline assembly
void PutVerb();

// Debug information (-db1): the facts as ";@" comment lines
// (docs/debuginfo.md). Each does nothing without RUKS::DebugInfo.
std::string DebugTypeText(const G_Type* t);
void DebugHead();  // the version and the banks' and stack's start; line marks on
// A procedure's kind and its objects (the list from first up to end).
void DebugProc(const G_Object* proc, const G_Object* first, const G_Object* end);
void DebugEndProc(const std::string& name);
// The module's variables, constants and SFRs, then the main body's start.
void DebugModule(const G_Object* first, const G_Object* end);
void DebugTail();  // the main body's end; line marks off

// Program frame
void Open_Gen();
void Open();
void Init_SProc(int32_t n);
void End_Mod();

}  // namespace RUKG
