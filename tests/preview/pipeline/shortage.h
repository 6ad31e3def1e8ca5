// Refuses a request for memory or for a thread, and measures what the process holds.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "basic/utils/function_ref.h"

namespace zolvic {

// Runs `body` while the nth request of any thread, counted from 1, is refused: malloc, calloc,
// operator new, an ION buffer or a thread. Returns whether there were that many.
//
// The linker redirects these calls, and only those of the code linked into the test: the OpenCL
// driver, which would not survive a refusal, and the sanitizers' allocators are left alone.
bool RefusingRequest(int nth, FunctionRef<void()> body);

// Runs `body` while, of each `period` requests from now on, the last `burst` are refused: the
// period-th, and those before it in a burst. Returns how many were refused.
int RefusingPeriodically(int period, int burst, FunctionRef<void()> body);

// Runs `body` while the nth start of a thread, counted from 1, is refused, and returns how many
// starts it attempted. Other requests are granted.
int RefusingThreadStart(int nth, FunctionRef<void()> body);

// Runs `body` while each lock and unlock of `mutex` is done but returns EPERM, as a failed one
// would.
void MisreportingMutex(pthread_mutex_t* mutex, FunctionRef<void()> body);

struct Holdings {
  static Holdings Now();

  int descriptors;
  int threads;
  int64_t heap_kb;  // In use; 0 under the sanitizers, which look for leaks themselves.
  int64_t resident_kb;
};

// Fails the test if the process has more descriptors or threads than it had.
void ExpectNoMoreHandlesThan(const Holdings& before);

}  // namespace zolvic
