// The layout model: runs the passes over the generic jumps in memory. A pass
// reads the text, places each line behind the one before and sizes each
// generic jump from where it stands now and where its target stood in the
// pass before; a jump that grows moves everything behind it in its section
// (up to the next org) by the bytes it grew. Nothing else in a modelled pass
// depends on the layout, so a pass over the jumps alone gives the sizes and
// the labels the pass over the text would give, at the cost of one step per
// jump instead of one per line, with its operands parsed and encoded.
// Reading the text once for each step of a chain of growing jumps cost a
// minute for 6,400 of them.
#include "asm/encode.h"
#include "asm/reader.h"

namespace c167sim {
namespace {

struct Model {
  Layout& l;
  std::vector<const LabelSeen*> labels;  // every label, in the order of l.seen
  std::vector<size_t> target;            // index in `labels` of each jump's target
  std::vector<int> size;                 // each jump's size now
  std::vector<int64_t> before;           // bytes grown by jumps [0, i) since the pass read
  std::vector<int64_t> where;            // each label's address in the pass before
};

// The bytes the jumps in front of index i in section s have grown by.
int64_t Shift(const Model& m, size_t i, int section) {
  return m.before[i] - m.before[m.l.sectionStart[size_t(section)]];
}

// One pass; true if a jump grew.
bool Pass(Model& m) {
  const auto& jumps = m.l.jumps;
  bool grew = false;
  for (size_t i = 0; i < jumps.size(); ++i) {
    const JumpSeen& j = jumps[i];
    int64_t at = int64_t(j.addr) + Shift(m, i, j.section);
    int64_t to = m.where[m.target[i]];
    if (at <= 0xFFFFFF && to >= 0 && to <= 0xFFFFFF) {
      int need = GenericJumpSize(j.op, j.cond, uint32_t(at), uint32_t(to));
      if (need > m.size[i]) {
        m.size[i] = need;
        grew = true;
      }
    }
    m.before[i + 1] = m.before[i] + (m.size[i] - j.size);
  }
  for (size_t k = 0; k < m.labels.size(); ++k) {
    const LabelSeen& s = *m.labels[k];
    m.where[k] = int64_t(s.addr) + Shift(m, s.jumpsBefore, s.section);
  }
  return grew;
}

}  // namespace

void NewSection(Layout& l) { l.sectionStart.push_back(l.jumps.size()); }

void Relax(Layout& l, std::map<std::string, uint32_t>& labels) {
  if (!l.modelled || l.jumps.empty()) return;
  Model m{l, {}, {}, {}, std::vector<int64_t>(l.jumps.size() + 1, 0), {}};
  std::map<std::string, size_t> index;
  for (const auto& [name, s] : l.seen) {
    index[name] = m.labels.size();
    m.labels.push_back(&s);
    m.where.push_back(int64_t(s.addr));
  }
  for (const JumpSeen& j : l.jumps) {
    auto it = index.find(j.target);
    if (it == index.end()) return;  // an undefined target: the pass reports it
    m.target.push_back(it->second);
    m.size.push_back(j.size);
  }
  // Jumps never shrink, so at most one pass per jump grows one.
  bool grew = false;
  for (size_t pass = 0; pass <= l.jumps.size() && Pass(m); ++pass) grew = true;
  if (!grew) return;
  for (size_t i = 0; i < l.jumps.size(); ++i) {
    int& size = l.jumpSize[l.jumps[i].key];
    if (m.size[i] > size) size = m.size[i];
  }
  for (auto& [name, addr] : labels)
    if (auto it = index.find(name); it != index.end()) addr = uint32_t(m.where[it->second]);
}

}  // namespace c167sim
