// The units' start-up sequence, shared by the driver's main and every
// program that compiles several times in one process.
#include "codegen/RUKG.h"
#include "driver/RIDO.h"
#include "parser/RUKP.h"
#include "scanner/RUKS.h"
#include "sprocs/SProcs.h"

namespace RIDO {

void StartUnits() {
  RUKS::InitUnit();
  SProcs::InitUnit();
  RUKG::InitUnit();
  RUKP::InitUnit();
}

}  // namespace RIDO
