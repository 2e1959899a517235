// Running the compiler's driver many times in one process (the random
// differential tester's runner and the fuzz target).
//
// The driver compiles on a thread of its own with a large stack; creating
// one per compile would cost more than many compiles. A program runs every
// compile on one worker thread started by StartWorker, which has that stack,
// and there the driver compiles without a thread of its own.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

namespace in_process {

// Runs the driver as `rukc params...` would, every unit initialised afresh
// in the order the driver's main uses; returns the driver's status.
int RunDriver(const std::vector<std::string>& params);

// Starts fn(nullptr) on a worker thread with a 512 MB stack, on which the
// driver compiles in place. False when no thread can be had.
bool StartWorker(void* (*fn)(void*), pthread_t& thread);

}  // namespace in_process
