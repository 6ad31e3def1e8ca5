/*
 * Makes chosen requests for memory, ION buffers or threads fail while a test's body runs, and
 * measures what the process holds. The public functions arm a set of atomics, run the body and
 * disarm them. The __wrap_ functions at the end consult those atomics on whichever thread makes a
 * request, then refuse it or hand it to its __real_ counterpart. The atomics are shared by the
 * whole process, so two calls of the same function must not overlap.
 */
#include "shortage.h"

#include <gtest/gtest.h>
#include <ion/ion.h>
#include <ion/ion_stand_in.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "zolvic/types.h"

namespace zolvic {
namespace {

// Relaxed, so that ThreadSanitizer does not take each allocation for a synchronisation.
std::atomic<int> g_requests_to_go{0};

std::atomic<int> g_period{0};
std::atomic<int> g_burst{0};
std::atomic<int> g_requests_seen{0};
std::atomic<int> g_refused{0};

// A period of 0 means off. With a period of 5 and a burst of 2, places 0 to 2 are granted and
// places 3 and 4 refused, then the round starts again.
bool RefusePeriodically() {
  const int period = g_period.load(std::memory_order_relaxed);
  if (period == 0) return false;
  const int place = g_requests_seen.fetch_add(1, std::memory_order_relaxed) % period;
  if (place < period - g_burst.load(std::memory_order_relaxed)) return false;
  g_refused.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Counts down to the nth request: from 3, two requests are granted and the third, which takes the
// count from 1 to 0, is refused. Threads that pass the first check together may push the count
// below 0, but just one of them sees the 1.
bool Refuse() {
  return (g_requests_to_go.load(std::memory_order_relaxed) > 0 &&
          g_requests_to_go.fetch_sub(1, std::memory_order_relaxed) == 1) ||
         RefusePeriodically();
}

std::atomic<int> g_thread_starts{0};
std::atomic<int> g_thread_start_to_refuse{0};

// Starts are numbered from 1, so a g_thread_start_to_refuse of 0 matches none.
bool RefuseThreadStart() {
  const int nth = g_thread_starts.fetch_add(1, std::memory_order_relaxed) + 1;
  return nth == g_thread_start_to_refuse.load(std::memory_order_relaxed);
}

// Its locks and unlocks are done, and reported as failed.
std::atomic<pthread_mutex_t*> g_misreported{nullptr};

// For /proc/self/fd the count includes the descriptor opened to read the folder; it is in each
// count alike, so comparisons hold.
int CountEntries(const char* folder) {
  return std::distance(std::filesystem::directory_iterator(folder), {});
}

}  // namespace

bool RefusingRequest(int nth, FunctionRef<void()> body) {
  g_requests_to_go = nth;
  body();
  // A remainder above 0 means the body made fewer than nth requests. An nth of 0 refuses nothing
  // and returns true. The exchange also disarms the countdown.
  return g_requests_to_go.exchange(0) <= 0;
}

int RefusingPeriodically(int period, int burst, FunctionRef<void()> body) {
  g_requests_seen = 0;
  g_refused = 0;
  g_burst = burst;
  // Set last, because a nonzero period switches the refusals on and the burst and counters must be
  // ready by then.
  g_period = period;
  body();
  g_period = 0;
  return g_refused.exchange(0);
}

int RefusingThreadStart(int nth, FunctionRef<void()> body) {
  // Starts are counted outside this function too, so the count is cleared first.
  g_thread_starts = 0;
  g_thread_start_to_refuse = nth;
  body();
  g_thread_start_to_refuse = 0;
  return g_thread_starts.exchange(0);
}

void MisreportingMutex(pthread_mutex_t* mutex, FunctionRef<void()> body) {
  g_misreported = mutex;
  body();
  g_misreported = nullptr;
}

Holdings Holdings::Now() {
  int64_t mapped_pages = 0;
  int64_t resident_pages = 0;
  std::ifstream("/proc/self/statm") >> mapped_pages >> resident_pages;
  // The uordblks field leaves out large blocks that malloc maps separately; hblkhd adds them.
  const struct mallinfo2 heap = mallinfo2();
  // The ION allocator's own descriptors stand for the kernel's hold on its buffers.
  return {CountEntries("/proc/self/fd") - stand_in::IonPoolDescriptors(),
          CountEntries("/proc/self/task"), static_cast<int64_t>(heap.uordblks + heap.hblkhd) / 1024,
          resident_pages * getpagesize() / 1024};
}

void ExpectNoMoreHandlesThan(const Holdings& before) {
  // The kernel lists a thread for a moment after it has been joined.
  for (int naps = 0; naps < 1000 && Holdings::Now().threads > before.threads; ++naps) {
    // Waits at most about 10 seconds in all; a thread still listed then fails the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Holdings now = Holdings::Now();
  EXPECT_LE(now.descriptors, before.descriptors);
  EXPECT_LE(now.threads, before.threads);
}

}  // namespace zolvic

// Each symbol here is also in the list of tests/CMakeLists.txt.
#define WRAP(Result, symbol, parameters, arguments, refusal, also) \
  extern "C" Result __real_##symbol parameters;                    \
  extern "C" ZOLVIC_API Result __wrap_##symbol parameters {        \
    if (zolvic::Refuse() || (also)) refusal;                       \
    return __real_##symbol arguments;                              \
  }

// clang-format off
WRAP(void*, malloc, (size_t size), (size), return nullptr, false)
WRAP(void*, calloc, (size_t count, size_t size), (count, size), return nullptr, false)
WRAP(void*, _Znwm, (size_t size), (size), throw std::bad_alloc(), false)
WRAP(void*, _Znam, (size_t size), (size), throw std::bad_alloc(), false)
WRAP(void*, _ZnwmRKSt9nothrow_t, (size_t size, const void* tag), (size, tag), return nullptr, false)
WRAP(void*, _ZnamRKSt9nothrow_t, (size_t size, const void* tag), (size, tag), return nullptr, false)
WRAP(int, ion_alloc_fd,
     (int device, size_t length, size_t align, unsigned heaps, unsigned flags, int* buffer),
     (device, length, align, heaps, flags, buffer), stand_in::FailIonAllocation(1), false)
WRAP(int, pthread_create,
     (pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument),
     (thread, attributes, run, argument), return EAGAIN, zolvic::RefuseThreadStart())
// The owner of the state is passed by its address.
WRAP(void, _ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE,
     (std::thread* thread, void* state, void (*depend)()), (thread, state, depend),
     throw std::system_error(EAGAIN, std::generic_category()), zolvic::RefuseThreadStart())
// clang-format on

// Not refused as the others are: a lock or unlock that is not done would hang the process.
#define MISREPORT(symbol)                                                                    \
  extern "C" int __real_##symbol(pthread_mutex_t* mutex);                                    \
  extern "C" ZOLVIC_API int __wrap_##symbol(pthread_mutex_t* mutex) {                        \
    const int status = __real_##symbol(mutex);                                               \
    const bool misreported = mutex == zolvic::g_misreported.load(std::memory_order_relaxed); \
    return status == 0 && misreported ? EPERM : status;                                      \
  }

MISREPORT(pthread_mutex_lock)
MISREPORT(pthread_mutex_unlock)
