// Inside RUKG: program frame helpers shared between its files.
#pragma once

#include <string>

#include "codegen/RUKG.h"

namespace RUKG {
void InitVectors();  // fills Vektoren with the chip's vector names
}  // namespace RUKG
