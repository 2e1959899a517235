// The compiler's driver, compiled once more for the runner: its main becomes
// an ordinary function, so that the runner's own main can call RIDO::Main.
#define main RukcProcessMain
#include "driver/RIDO.cpp"
