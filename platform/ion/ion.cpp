// An ION buffer is a memory file: it can be mapped, and shared by its descriptor.
#include <fcntl.h>
#include <ion/ion.h>
#include <ion/ion_stand_in.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

constexpr unsigned kSystemHeap = 1U << 25;

std::atomic<int> g_allocations{0};
std::atomic<int> g_failing_allocation{0};
std::atomic<bool> g_refuse_device{false};
std::mutex g_hold_mutex;
std::function<void()> g_hold;  // Guarded by the mutex.

}  // namespace

void stand_in::FailIonAllocation(int nth) { g_failing_allocation = nth ? g_allocations + nth : 0; }

void stand_in::RefuseIonDevice(bool refuse) { g_refuse_device = refuse; }

int stand_in::IonAllocationCount() { return g_allocations; }

void stand_in::HoldNextIonOpen(std::function<void()> hold) {
  const std::lock_guard lock(g_hold_mutex);
  g_hold = std::move(hold);
}

int ion_open() {
  std::function<void()> hold;
  {
    const std::lock_guard lock(g_hold_mutex);
    hold.swap(g_hold);
  }
  if (hold) hold();
  return g_refuse_device ? -ENODEV : open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int ion_close(int device) { return close(device) == 0 ? 0 : -errno; }

int ion_alloc_fd(int device, size_t length, size_t /*align*/, unsigned heap_mask,
                 unsigned /*flags*/, int* buffer) {
  if (fcntl(device, F_GETFD) < 0) return -EBADF;
  if (!buffer || length == 0) return -EINVAL;
  if (!(heap_mask & kSystemHeap)) return -ENODEV;
  if (++g_allocations == g_failing_allocation) return -ENOMEM;

  const int file = memfd_create("ion", MFD_CLOEXEC);
  if (file < 0) return -errno;
  if (ftruncate(file, static_cast<off_t>(length)) != 0) {
    close(file);
    return -ENOMEM;
  }
  *buffer = file;
  return 0;
}
