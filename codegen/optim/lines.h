// Inside RUKG, the -op3 optimiser: the code as a list of parsed lines, the
// analyses the passes share (each in a file of its own here) and the passes
// (codegen/optim/passes/, one file each, named after the pass).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/labelname.h"
#include "codegen/optim/optim.h"

namespace RUKG {

enum Kind { Ins, Label, Note, Fixed };  // Note: comment or blank; Fixed: never touched

// What an operand is; the rest of its syntax is in its text.
enum OpKind : uint8_t {
  kOpReg,       // Rn
  kOpByteReg,   // RLn, RHn
  kOpIndirect,  // [Rn]
  kOpDisp,      // [Rn+#d]
  kOpPostInc,   // [Rn+]
  kOpPreDec,    // [-Rn]
  kOpImm,       // #n, #0nnnnh, #name, #SOF name, ...
  kOpMem,       // a hexadecimal address: 0E0C8h
  kOpBit,       // a bit: R4.3, PSW.6
  kOpName       // anything else: an SFR, a label, a condition code
};

// An operand, read once when it is made (from the generator's text or by a
// pass); the text is what the line shows.
struct Operand {
  std::string text;
  OpKind kind = kOpName;
  int reg = -1;        // the register (Rn, RLn/RHn), the base ([Rn..]), the bit's register
  long value = 0;      // [Rn+#d]: d; #n: n; an address; a bit's number
  bool number = false;  // #n, [Rn+#d]: n, d a number from 0 to 0FFFFh (value)
  uint16_t regs = 0;   // the registers it names, in any way (bit r for Rr)
  Operand() = default;
  // A literal ("CP", "#1") reads as an operand where one is wanted; a text
  // computed at run time is made into one explicitly.
  explicit Operand(std::string_view t);
  Operand(const char* t) : Operand(std::string_view(t)) {}
  explicit Operand(const std::string& t) : Operand(std::string_view(t)) {}
  // Operands compare by what they show (found only with an operand on one side).
  friend bool operator==(const Operand& a, std::string_view t) { return std::string_view(a.text) == t; }
  friend bool operator==(const Operand& a, const char* t) { return std::string_view(a.text) == std::string_view(t); }
  friend bool operator==(const Operand& a, const std::string& t) { return a.text == t; }
  friend bool operator==(const Operand& a, const Operand& b) { return a.text == b.text; }
};

struct CodeLine {
  Kind kind = Note;
  std::string text;        // as written (kept when the line is not changed)
  std::string mn;          // instruction: mnemonic
  std::vector<Operand> ops;
  std::string tail;        // instruction: the comment behind it, with its tabs
  std::string label;       // label: its name
  bool frozen = false;     // under a page override: neither moved nor changed
  bool gone = false;       // deleted
  bool changed = false;    // mn/ops rewritten
};

using Code = std::vector<CodeLine>;

// lines.cpp: the code's lines, read and written back, and the way round them.
Code Parse(std::string_view text);
// An instruction under a page override (ext*, atomic: override counts the
// instructions it still holds) is frozen; one that opens an override sets
// the count.
void Freeze(CodeLine& l, int& override);
std::string Render(const Code& code);
void SetIns(CodeLine& l, std::string mn, std::vector<Operand> ops);
// An instruction no page override holds, not deleted.
bool Plain(const CodeLine& l);
// Is mn one of the set?
bool In(std::string_view mn, std::initializer_list<std::string_view> set);
// The compiler's own labels (L and five digits or more); a procedure's or a
// vector's name stays, whoever may name it.
bool OwnLabel(const std::string& name);
// The names (letters, digits, _ ; starting with a letter) in a text.
std::vector<std::string> Names(std::string_view text);
// Puts the labels in front of their lines and the extra lines behind
// theirs (line numbers of the code as it is).
void Insert(Code& code, const std::map<size_t, std::string>& labels,
            std::map<size_t, std::vector<CodeLine>>& after);
// Does the procedure from line from (its label) switch to a register bank
// of its own first (add CP, an interrupt procedure's entry)?
bool OwnBankFirst(const Code& code, size_t from, size_t to);
// The next line at or after i that is no note nor deleted; code.size() if none.
size_t NextReal(const Code& code, size_t i);
// The last line before i that is no note nor deleted (a label, perhaps);
// code.size() if none.
size_t Before(const Code& code, size_t i);
// Does the label named target stand among the labels right after line i
// (a jump there goes to the next instruction)?
bool LabelFollows(const Code& code, size_t i, const std::string& target);

// optimise.cpp: the pipeline over the code; its text afterwards.
std::string RunPipeline(Code& code, ModuleFacts& facts);

// The facts of the module being optimised: the one copy the passes read
// and change (Optimise takes them in, marks what the code itself shows,
// and hands them back).
extern ModuleFacts Facts;

// operands.cpp: what an operand is.
// R5 -> 5; anything else -> -1.
int RegOf(const Operand& op);
// The operand names register r (as itself, as a base, as its byte halves).
bool Mentions(const Operand& op, int r);
bool IsImm(const Operand& op);
// A module variable's word: a hexadecimal address below the on-chip RAM
// of the register banks, the system stack and the SFRs.
bool ModuleWord(const Operand& op);
// A frame slot [R0+#d]: d; anything else: -1.
long FrameSlot(const Operand& op);
// The value of an immediate #n or #0nnnnh from 0 to 0FFFFh.
bool ImmNumber(const Operand& imm, long& v);
bool IsAbsolute(const Operand& op);  // a hexadecimal address such as 0E0C8h
bool IsIndirect(const Operand& op);  // [Rn] or [Rn+#d]
bool Moves(const Operand& op);       // [Rn+] or [-Rn]: the access moves the pointer
bool IsPointer(const Operand& op);   // an access through a register: [Rn], [Rn+#d], [Rn+], [-Rn]
// [Rn+#d] with d a number from 0 to 0FFFFh: d.
bool DispNumber(const Operand& op, long& d);
Operand RegOp(int r);           // Rr
Operand DispOp(int r, long d);  // [Rr+#d]
Operand BitOp(int r, int bit);  // Rr.bit
Operand ImmOp(long n);          // #n
// Is op Rr, or [Rr], [Rr+#d], [Rr+] (r as a whole word register)?
bool WordRegister(const Operand& op, int r);
// op (a WordRegister) with its register replaced by Rs.
Operand WithRegister(const Operand& op, int s);
// A jump's target label, or "" (not a jump to a label).
std::string JumpTarget(const CodeLine& l);
bool IsUncondJump(const CodeLine& l);
bool IsCondJump(const CodeLine& l);
// The condition code that holds when cc does not ("" when none is known).
std::string InverseCondition(const std::string& cc);

// instructions.cpp: what the passes know of each instruction. The facts
// (byte or word, flags, what it does with its first operand) are the chip's
// (chip/instructions.h); the grouping is the passes' own.
enum InsUse : uint8_t { kNoUse, kRead, kWrite, kReadWrite };
enum InsGroup : uint8_t { kMove, kArith, kCarry, kMulDiv, kStep, kStack, kBit, kNop, kJump, kCall, kReturn };
struct InsInfo {
  const char* mn;
  InsGroup group;
  bool byte;              // its data is bytes (movbz and movbs: the source)
  uint8_t writes, reads;  // PSW flags, as the chip's table counts them
  InsUse first;           // what it does with its first operand
  bool wordFirst;         // its first operand is a word
};
// The row of mn; nullptr for an instruction the passes do not know.
const InsInfo* Instruction(std::string_view mn);
// A byte instruction (its memory operand is one byte).
bool ByteOp(std::string_view mn);
// Writes every flag and reads none: arithmetic, logic, shifts, compares,
// multiplications and divisions. (Rotates are not in the table; the bit
// instructions write every flag too, but the passes look past them.)
bool SetsAllFlags(std::string_view mn);
// The moves: E, Z and N written, C and V left.
bool MovesFlags(std::string_view mn);
// Reads no flag; the passes look past the flags it writes (push, and the
// bit instructions: the careful side) or leaves them (nop).
bool LooksPastFlags(std::string_view mn);
// Gives its first operand a new word without reading it (mov, movbz, movbs, pop).
bool WritesWholeFirst(std::string_view mn);
// The registers it reads and writes are its operands (and no other bank's).
bool RegistersKnown(std::string_view mn);
// May stand in a loop the passes take whole.
bool LoopInstruction(std::string_view mn);
// Only reads its first operand (cmp, jb, jnb).
bool ReadsFirstOnly(std::string_view mn);
// Computes a word into its first operand, setting Z by it.
bool WordResultInFirst(std::string_view mn);
// Writes MDL and MDH.
bool IsMulDiv(std::string_view mn);
// Changes none of its operands (compares, push, multiplications, jumps).
bool LeavesOperands(std::string_view mn);
// Moves, arithmetic and pop: the first operand gets a new value.
bool WritesFirst(std::string_view mn);
// Reaches memory only through its operands (and the stack).
bool MemoryThroughOperands(std::string_view mn);
// A word move or word arithmetic (compares too).
bool WordMoveOrArith(std::string_view mn);
// A call of one of the serial routines (writestr, writeval, writehex, writeln).
bool SerialCall(const CodeLine& l);

// labelat.cpp: where each label stands.
// Where each label stands: the line of every label that is still there.
// An analysis kept from one call to the next: Insert, and a pass that
// deletes a label, say so (LabelsMoved); other rewrites leave it valid.
using LabelMap = std::map<std::string, size_t>;
const LabelMap& LabelAt(const Code& code);
// The labels of the code have moved, gone or come: LabelAt computes them anew.
void LabelsMoved();

// liveness.cpp: what the lines after a line read.
// Line l stands between a base load into Ra and its use: a plain move,
// shift, add or sub that reads no flag and neither reads nor writes Ra.
bool Between(const CodeLine& l, int ra);
// Are the flags that line i writes never read afterwards? `all`: the line
// writes every flag (not only E, Z and N, as mov does).
bool FlagsDead(const Code& code, size_t i, bool all);
// Is register r's value after line i never read?
bool RegDead(const Code& code, size_t i, int r);
// The same over every path from line i, through jumps (at: LabelAt).
bool RegDeadOnPaths(const Code& code, size_t i, int r, const std::map<std::string, size_t>& at);
// Does every path from line i read at most the zero flag (jmp EQ/NE/Z/NZ)
// before all flags are written anew?
bool FlagsZeroOnly(const Code& code, size_t i, const std::map<std::string, size_t>& at);
// Are E, Z and N after line i never read (a move there would change them)?
bool FlagsUnread(const Code& code, size_t i, const std::map<std::string, size_t>& at);
// Is no flag after line i read (an arithmetic line there would change them)?
bool AllFlagsUnread(const Code& code, size_t i, const std::map<std::string, size_t>& at);

// ranges.cpp: what a loop's pointers reach.
// The bytes (from lo to hi) an access through a pointer may reach.
struct Span {
  long lo = 0, hi = 0xFFFF;
};
// One span for each operand through a pointer (other than a frame slot)
// in the loop from the head label at line head to its jump back.
std::vector<Span> PointerSpans(const Code& code, size_t head, size_t back);
// The values register reg may hold at the loop's head (at line head, its
// jump back at or before line back), from the tests on both ways in; false
// when they bound nothing.
bool HeadRange(const Code& code, size_t head, size_t back, int reg, long& lo, long& hi);

// debugranges.cpp (-db1): the word a ";@inreg" note open at line i puts in
// register r ("" when none), and the notes' ranges cut to where the
// register's value is still read.
std::string PromotedWord(const Code& code, size_t i, int r);
void TrueRanges(Code& code);

// The passes (passes/, one file each); each returns true when it changed something.
bool MergeWrites(Code& code);
bool Jumps(Code& code);
// copies: reads of a register copy become reads of its partner (once the
// loops have their registers: earlier, it hides the copies Promote reads).
bool Track(Code& code, bool copies);
bool IndexDisp(Code& code);
// add/sub Ra, #c right before an access through [Ra]: [Ra+#c].
bool OffsetDisp(Code& code);
// Stores into a frame slot that no path reads again.
bool DeadStores(Code& code);
bool ZeroCompares(Code& code);
bool KnownTests(Code& code);
bool DeadMoves(Code& code);
bool RotateLoops(Code& code);
// Multiplication by a constant with two or three 1 bits: shifts and adds.
bool MulConst(Code& code);
// mov Rt, Rs / arithmetic on Rt / mov Rs, Rt: the arithmetic on Rs.
bool Coalesce(Code& code);
// mov Rt, mem / op Rt, y / mov mem, Rt: op mem, y (through Rt for a constant).
bool MemoryOps(Code& code);
// Variables a loop keeps in memory: in a free register for the loop's length.
bool Promote(Code& code);
// Element offsets computed from a loop's index on every pass: stepped
// along with the index in a register of their own.
bool StrideOffsets(Code& code);
// Constants a loop loads into a register on every pass: loaded once, in
// front of the loop.
bool HoistConstants(Code& code);
// A counter's step and its compare with a constant: one cmpi or cmpd (run
// last: the other passes do not know these instructions).
bool CounterCompares(Code& code);
// and Rn, #2^k / jmp EQ|NE: jnb|jb Rn.k (run last, as CounterCompares).
bool BitTests(Code& code);
// jnb Rn.15, L / shl Rn, #1 / .. / L: shl Rn, #1: shl Rn, #1 / jmp NC, L / .. / L:
// (the carry of one shift in front tells the two ways apart).
bool CarryTests(Code& code);
// -ck1: index and divisor checks that every value reaching them passes.
bool BoundChecks(Code& code);
// An output statement that needs nothing of another bank runs in its own
// (run last: the other passes take serial calls to be in the output bank).
bool OutputBanks(Code& code);

}  // namespace RUKG
