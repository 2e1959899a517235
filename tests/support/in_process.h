// Running the compiler's driver many times in one process (the random
// differential tester's runner and the fuzz target).
//
// The compiler ends a compile that meets an unexpected end of its module
// with exit(), and the driver compiles on a thread of its own with a large
// stack. A program that links this file with -Wl,--wrap=exit and
// -Wl,--wrap=pthread_create gets both under control: CatchExit turns an
// exit() into a return, and on a worker thread started by StartWorker the
// driver's thread creation is refused, so it compiles on the worker, which
// has the stack the driver asks for.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

namespace in_process {

// Runs the driver as `rukc params...` would, every unit initialised afresh
// in the order the driver's main uses; returns the driver's status (an
// exit() of the compiler is not caught here: see CatchExit).
int RunDriver(const std::vector<std::string>& params);

// Calls fn(arg) on this thread; an exit() called meanwhile ends fn there.
// Returns what exit() was given, or 0 when fn returned.
int CatchExit(void (*fn)(void*), void* arg);

// Starts fn(nullptr) on a worker thread with a 512 MB stack. False when no
// thread can be had.
bool StartWorker(void* (*fn)(void*), pthread_t& thread);

}  // namespace in_process
