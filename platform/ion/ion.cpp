// An ION buffer is a memory file: it can be mapped, and shared by its descriptor.
//
// Like the phone's system heap, the stand-in keeps the pages of freed buffers in a pool and hands
// them out again, zeroed, instead of taking new pages from the kernel for every buffer. A buffer is
// free once its holder has closed it and unmapped it: the open file that the holder gets carries a
// lock, and the kernel drops that lock with the last of those references. The kernel also tells of
// that last reference through a watch on the buffer, so that only the buffers it names have their
// lock asked for, not every lent one on every allocation.
#include <fcntl.h>
#include <ion/ion.h>
#include <ion/ion_stand_in.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr unsigned kSystemHeap = 1U << 25;
// Pages of freed buffers beyond this go back to the kernel, and so do the buffers beyond the
// count, as each holds open files of the process.
constexpr size_t kPoolBytes = size_t{64} << 20;
constexpr size_t kPoolBuffers = 64;

std::atomic<int> g_allocations{0};
std::atomic<int> g_failing_allocation{0};
std::atomic<bool> g_refuse_device{false};
std::mutex g_hold_mutex;
std::function<void()> g_hold;  // Guarded by the mutex.

struct Buffer {
  int own;    // The pool's own open file of the memory, which keeps its pages.
  int watch;  // Of the last closing of an open file that writes to it; negative when none.
  size_t length;
  bool lent;
  bool asked;  // Lent, and its lock is asked for at each collection.
  bool whole;  // It holds a page for each of its first `length` bytes, as it does from then on.
};

std::mutex g_pool_mutex;
// Guarded by the pool's mutex.
std::vector<Buffer> g_buffers;  // Oldest first.
int g_closings = -2;  // The watches' descriptor; -1 when there is none, -2 before the first try.

// A lock over the whole file, held by the holder's open file.
struct flock WholeFile() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return lock;
}

bool Released(const Buffer& buffer) {
  struct flock lock = WholeFile();
  return fcntl(buffer.own, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

std::string PathOf(int file) { return "/proc/self/fd/" + std::to_string(file); }

int Closings() {
  if (g_closings == -2) g_closings = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return g_closings;
}

// Marks the buffers whose last closing the kernel has told of for their lock to be asked. The
// kernel may tell before it drops the lock, and of an open file other than the holder's: such a
// buffer's lock is asked until it is dropped.
void ReadClosings() {
  if (g_closings < 0) return;
  alignas(inotify_event) std::array<char, 4096> events;
  for (ssize_t length; (length = read(g_closings, events.data(), events.size())) > 0;) {
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // When the kernel's queue overflowed, closings were lost: every lent buffer is asked.
      const bool lost = event->mask & IN_Q_OVERFLOW;
      for (Buffer& buffer : g_buffers) {
        if (lost || buffer.watch == event->wd) buffer.asked = buffer.lent;
      }
    }
    if (static_cast<size_t>(length) + sizeof(inotify_event) + NAME_MAX + 1 <= events.size()) break;
  }
}

// Marks the buffers whose holders have let go, and gives the oldest pages beyond the pool's
// share back to the kernel.
void Collect() {
  ReadClosings();
  size_t pooled = 0;
  size_t count = 0;
  for (auto buffer = g_buffers.rbegin(); buffer != g_buffers.rend(); ++buffer) {
    if (buffer->lent && (buffer->asked || buffer->watch < 0) && Released(*buffer)) {
      buffer->lent = buffer->asked = false;
    }
    if (buffer->lent) continue;
    pooled += buffer->length;
    if (pooled > kPoolBytes || ++count > kPoolBuffers) {
      close(buffer->own);
      buffer->own = -1;
    }
  }
  g_buffers.erase(std::remove_if(g_buffers.begin(), g_buffers.end(),
                                 [](const Buffer& buffer) { return buffer.own < 0; }),
                  g_buffers.end());
}

// The free buffer that fits best: one of the length, else the smallest longer one, whose tail is
// cut off; null when no free buffer is long enough. Handing a long buffer to a short request, or
// growing a short one, would free or take pages for nothing.
Buffer* Pooled(size_t length) {
  Buffer* best = nullptr;
  for (Buffer& buffer : g_buffers) {
    if (buffer.lent || buffer.length < length) continue;
    if (buffer.length == length) return &buffer;
    if (!best || buffer.length < best->length) best = &buffer;
  }
  return best;
}

// Writes zeros over the pages that the file holds in its first `length` bytes, which is all of
// it, in writes of up to as many spans as one call takes. Every span points at the same page of
// zeros, which stays in the processor's nearest cache. The holes are looked for only when the file
// lacks pages, as that takes a walk over them; once it holds them all, it keeps them, so `whole`
// spares asking again.
bool Zero(int file, off_t length, bool& whole) {
  alignas(4096) static const std::array<char, 4096> kZeros{};
  static const off_t kPage = getpagesize();
  struct stat status {};
  if (!whole) {
    if (fstat(file, &status) != 0) return false;
    if (status.st_blocks == 0) return true;
    whole = status.st_blocks * 512 >= (length + kPage - 1) / kPage * kPage;
  }
  std::array<iovec, IOV_MAX> spans;
  for (off_t at = 0; at < length;) {
    const off_t data = whole ? at : lseek(file, at, SEEK_DATA);
    if (data < 0 || data >= length) break;
    const off_t hole = whole ? length : std::min(lseek(file, data, SEEK_HOLE), length);
    for (at = data; at < hole;) {
      size_t count = 0;
      for (off_t end = at; count < spans.size() && end < hole; ++count) {
        spans[count] = {const_cast<char*>(kZeros.data()),
                        std::min(static_cast<size_t>(hole - end), kZeros.size())};
        end += static_cast<off_t>(spans[count].iov_len);
      }
      const ssize_t written = pwritev(file, spans.data(), static_cast<int>(count), at);
      if (written <= 0) return false;
      at += written;
    }
  }
  return true;
}

// The heap cannot lend more than the machine's memory; a memory file of any size would be made, and
// fail only when touched.
bool BeyondMemory(size_t length) {
  static const auto kBytes =
      static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(getpagesize());
  return length > kBytes;
}

int Reopen(int file) { return open(PathOf(file).c_str(), O_RDWR | O_CLOEXEC); }

// A new open file of a free buffer of the pool, `length` bytes of zeros; negative when none is
// free or the pages cannot be reused.
int Reuse(size_t length) {
  Buffer* buffer = Pooled(length);
  if (!buffer) return -1;
  const int file = Reopen(buffer->own);
  if (file < 0) return -1;
  const bool cut = buffer->length != length;
  if ((cut && ftruncate(file, static_cast<off_t>(length)) != 0) ||
      !Zero(file, static_cast<off_t>(length), buffer->whole)) {
    close(file);
    return -1;
  }
  buffer->length = length;
  buffer->lent = true;
  return file;
}

// A new buffer, watched when the kernel can, and the holder's open file of it; negative errno on
// failure. The holder's file is opened anew, as the kernel tells nothing of a memory file itself.
int Create(size_t length) {
  const int own = memfd_create("ion", MFD_CLOEXEC);
  if (own < 0) return -errno;
  const int file = ftruncate(own, static_cast<off_t>(length)) == 0 ? Reopen(own) : -1;
  if (file < 0) {
    close(own);
    return -ENOMEM;
  }
  const int closings = Closings();
  const int watch =
      closings < 0 ? -1 : inotify_add_watch(closings, PathOf(own).c_str(), IN_CLOSE_WRITE);
  g_buffers.push_back({own, watch, length, true, false, false});
  return file;
}

}  // namespace

void stand_in::FailIonAllocation(int nth) { g_failing_allocation = nth ? g_allocations + nth : 0; }

void stand_in::RefuseIonDevice(bool refuse) { g_refuse_device = refuse; }

int stand_in::IonAllocationCount() { return g_allocations; }

int stand_in::IonPoolDescriptors() {
  const std::lock_guard lock(g_pool_mutex);
  return static_cast<int>(g_buffers.size()) + (g_closings >= 0 ? 1 : 0);
}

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
  if (++g_allocations == g_failing_allocation || BeyondMemory(length)) return -ENOMEM;

  const std::lock_guard lock(g_pool_mutex);
  Collect();
  int file = Reuse(length);
  if (file < 0) file = Create(length);
  if (file < 0) return file;
  struct flock held = WholeFile();
  if (fcntl(file, F_OFD_SETLK, &held) != 0) {
    const int error = -errno;
    close(file);
    return error;
  }
  *buffer = file;
  return 0;
}
