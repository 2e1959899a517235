// The pipeline: the passes over the held-back code, round after round
// until a round changes nothing, then the passes that run once at the end.
// With RUKC_DUMP_PASSES=1 in the environment, the code goes to standard
// error after each pass (a developer's view; nothing else changes).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "codegen/optim/lines.h"

namespace RUKG {

ModuleFacts Facts;

namespace {

enum PassId {
  kMergeWrites, kMulConst, kJumps, kTrack, kTrackCopies, kIndexDisp, kOffsetDisp, kDeadStores,
  kZeroCompares, kKnownTests, kDeadMoves, kCoalesce, kMemoryOps, kHoistConstants, kBoundChecks,
  kRotateLoops, kPromote, kStrideOffsets, kBitTests, kCarryTests, kCounterCompares, kOutputBanks
};

struct PassRow {
  PassId id;
  const char* name;
  int first, last;  // the rounds it runs in; at the end: last 1, only when the pass before changed the code
};

// A round: every row whose rounds hold it, in this order.
const PassRow kRoundPasses[] = {
    {kMergeWrites, "MergeWrites", 0, 7},
    {kMulConst, "MulConst", 0, 7},
    {kJumps, "Jumps", 0, 7},
    // Copies are read through their partners once the loops have their
    // registers: earlier, it hides the copies Promote reads.
    {kTrack, "Track", 0, 1},
    {kTrackCopies, "Track+copies", 2, 7},
    {kIndexDisp, "IndexDisp", 0, 7},
    {kOffsetDisp, "OffsetDisp", 0, 7},
    {kDeadStores, "DeadStores", 0, 7},
    {kZeroCompares, "ZeroCompares", 0, 7},
    {kKnownTests, "KnownTests", 0, 7},
    {kDeadMoves, "DeadMoves", 0, 7},
    {kCoalesce, "Coalesce", 0, 7},
    {kMemoryOps, "MemoryOps", 0, 7},
    {kHoistConstants, "HoistConstants", 0, 7},
    {kBoundChecks, "BoundChecks", 0, 7},
    {kRotateLoops, "RotateLoops", 0, 0},
    {kPromote, "Promote", 1, 1},
    {kStrideOffsets, "StrideOffsets", 2, 3},
};
const int kRounds = 8;
const int kFirstRounds = 4;  // run in any case (the passes tied to them)

// After the rounds, once each: the rewrites into instructions the other
// passes do not know.
const PassRow kFinalPasses[] = {
    {kBitTests, "BitTests", 0, 0},
    {kDeadMoves, "DeadMoves", 0, 1},  // the copies only the bit's test read
    {kCarryTests, "CarryTests", 0, 0},
    {kCounterCompares, "CounterCompares", 0, 0},
    {kOutputBanks, "OutputBanks", 0, 0},
};

bool Run(PassId id, Code& code) {
  switch (id) {
    case kMergeWrites: return MergeWrites(code);
    case kMulConst: return MulConst(code);
    case kJumps: return Jumps(code);
    case kTrack: return Track(code, false);
    case kTrackCopies: return Track(code, true);
    case kIndexDisp: return IndexDisp(code);
    case kOffsetDisp: return OffsetDisp(code);
    case kDeadStores: return DeadStores(code);
    case kZeroCompares: return ZeroCompares(code);
    case kKnownTests: return KnownTests(code);
    case kDeadMoves: return DeadMoves(code);
    case kCoalesce: return Coalesce(code);
    case kMemoryOps: return MemoryOps(code);
    case kHoistConstants: return HoistConstants(code);
    case kBoundChecks: return BoundChecks(code);
    case kRotateLoops: return RotateLoops(code);
    case kPromote: return Promote(code);
    case kStrideOffsets: return StrideOffsets(code);
    case kBitTests: return BitTests(code);
    case kCarryTests: return CarryTests(code);
    case kCounterCompares: return CounterCompares(code);
    case kOutputBanks: return OutputBanks(code);
  }
  return false;
}

bool dump = false;  // RUKC_DUMP_PASSES=1

// The names the instructions and the VERBATIM lines of the optimised code hold.
std::set<std::string, std::less<>> named;

void NoteNames(const Code& code) {
  named.clear();
  for (const CodeLine& l : code) {
    if (l.gone) continue;
    if (l.kind == Fixed)
      for (std::string& n : Names(l.text)) named.insert(std::move(n));
    if (l.kind == Ins)
      for (const Operand& op : l.ops)
        for (std::string& n : Names(op.text)) named.insert(std::move(n));
  }
}

// A head line (what ran, where), and the code when it changed.
void Dump(const Code& code, const std::string& what, bool changed) {
  if (!dump) return;
  const std::string head = "; ---- " + what + (changed ? "\r\n" : ": no change\r\n");
  std::fputs(head.c_str(), stderr);
  if (changed) std::fputs(Render(code).c_str(), stderr);
}

// round: -1 for the passes at the end.
bool RunPass(const PassRow& p, Code& code, int round) {
  const bool changed = Run(p.id, code);
  if (dump) Dump(code, (round >= 0 ? "round " + std::to_string(round) + ", " : std::string("end, ")) + p.name, changed);
  return changed;
}

}  // namespace

std::string RunPipeline(Code& code, ModuleFacts& f) {
  const char* d = std::getenv("RUKC_DUMP_PASSES");
  dump = d != nullptr && std::strcmp(d, "1") == 0;
  Facts = f;
  LabelsMoved();
  for (const CodeLine& l : code)
    if (l.kind == Fixed) Facts.asyncMemory = true;  // VERBATIM code may install a handler
  Dump(code, "the generator's code", true);
  for (int round = 0; round < kRounds; ++round) {
    bool any = false;
    for (const PassRow& p : kRoundPasses)
      if (p.first <= round && round <= p.last) any = RunPass(p, code, round) || any;
    if (!any && round + 1 >= kFirstRounds) break;
  }
  bool before = false;  // the pass before changed the code
  for (const PassRow& p : kFinalPasses)
    if (p.last == 0 || before) before = RunPass(p, code, -1);
  if (Facts.notes) TrueRanges(code);
  f = Facts;
  NoteNames(code);
  return Render(code);
}

std::string Optimise(std::string_view text, ModuleFacts& f) {
  Code code = Parse(text);
  return RunPipeline(code, f);
}

bool CodeNames(std::string_view name) { return named.find(name) != named.end(); }

}  // namespace RUKG
