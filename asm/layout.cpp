// The layout model: settles the sizes of the generic jumps of one pass in
// memory. A jump that grows moves everything behind it in its section by the
// bytes it grew; the targets of the jumps before it move with it, which may
// push one of them out of the short form's reach in turn. Reading the whole
// text once for each such step made chains of jumps cost the square of their
// number; here a step costs a few tree updates.
//
// Jumps only grow, so the sizes reached are the same the passes alone would
// reach; the pass after this one checks them against the text.
#include "asm/encode.h"
#include "asm/reader.h"

namespace c167sim {
namespace {

// Sums of the bytes grown by jumps [0, i) (a Fenwick tree).
struct Growth {
  std::vector<int64_t> tree;
};

void Add(Growth& g, size_t i, int64_t v) {
  for (++i; i < g.tree.size(); i += i & (~i + 1)) g.tree[i] += v;
}

int64_t Before(const Growth& g, size_t i) {
  int64_t s = 0;
  for (; i > 0; i -= i & (~i + 1)) s += g.tree[i];
  return s;
}

struct Model {
  Layout& l;
  Growth g;
  std::vector<const LabelSeen*> target;  // of each jump
};

int64_t Shift(const Model& m, size_t jumpsBefore, int section) {
  return Before(m.g, jumpsBefore) - Before(m.g, m.l.sectionStart[size_t(section)]);
}

// Grows jump i if its target is out of its reach now; true if it grew.
bool Check(Model& m, size_t i) {
  JumpSeen& j = m.l.jumps[i];
  const LabelSeen& t = *m.target[i];
  int64_t at = int64_t(j.addr) + Shift(m, i, j.section);
  int64_t to = int64_t(t.addr) + Shift(m, t.jumpsBefore, t.section);
  if (at > 0xFFFFFF || to > 0xFFFFFF) return false;  // the pass reports it
  int size = GenericJumpSize(j.op, j.cond, uint32_t(at), uint32_t(to));
  if (size <= j.size) return false;
  Add(m.g, i, size - j.size);
  j.size = size;
  return true;
}

}  // namespace

void NewSection(Layout& l) { l.sectionStart.push_back(l.jumps.size()); }

void Relax(Layout& l, std::map<std::string, uint32_t>& labels) {
  if (!l.modelled || l.jumps.empty()) return;
  Model m{l, Growth{std::vector<int64_t>(l.jumps.size() + 1, 0)}, {}};
  for (const JumpSeen& j : l.jumps) {
    auto it = l.seen.find(j.target);
    if (it == l.seen.end()) return;  // an undefined target: the pass reports it
    m.target.push_back(&it->second);
  }
  // Sweeps in both directions, so that a chain settles in a few sweeps
  // whichever way its jumps point.
  bool grew = false;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < l.jumps.size(); ++i) changed |= Check(m, i);
    for (size_t i = l.jumps.size(); i-- > 0;) changed |= Check(m, i);
    grew |= changed;
  }
  if (!grew) return;
  for (const JumpSeen& j : l.jumps) {
    int& size = l.jumpSize[j.key];
    if (j.size > size) size = j.size;
  }
  for (auto& [name, addr] : labels)
    if (auto it = l.seen.find(name); it != l.seen.end())
      addr = uint32_t(int64_t(it->second.addr) + Shift(m, it->second.jumpsBefore, it->second.section));
}

}  // namespace c167sim
