// Inside RUKG: program frame helpers shared between its files.
#pragma once

#include <string>

#include "codegen/RUKG.h"

namespace RUKG {
void InitVectors();  // fills Vektoren with the chip's vector names
void ResetCalls();   // no call open
void ResetForHead(); // no FOR header open
}  // namespace RUKG
