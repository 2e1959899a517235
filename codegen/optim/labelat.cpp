// An analysis: where each label stands, kept until lines move or a label goes.
#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

LabelMap labelAt;
bool labelsValid = false;

}  // namespace

const LabelMap& LabelAt(const Code& code) {
  if (!labelsValid) {
    labelAt.clear();
    for (size_t i = 0; i < code.size(); ++i)
      if (!code[i].gone && code[i].kind == Label) labelAt[code[i].label] = i;
    labelsValid = true;
  }
  return labelAt;
}

void LabelsMoved() { labelsValid = false; }

}  // namespace RUKG
