// The "DSP" is the calling thread: a library is loaded into this process, from the folder of this
// one, and gets the caller's buffers as they are.
#include <dlfcn.h>
#include <fastrpc/fastrpc.h>
#include <fastrpc/fastrpc_stand_in.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Entry = int(remote_handle64 handle, uint32_t scalars, remote_arg* args);

struct State {
  std::mutex mutex;  // Guards the members below; not held while a library works.
  // Each open adds an entry, even when the library is already loaded.
  std::map<remote_handle64, Entry*> handles;
  // Raised before use, so real handles start at 1 and never equal the 0 of `without_handle`.
  remote_handle64 last_handle = 0;
  // Start address to length. A multimap, because one start may be registered several times.
  std::multimap<uintptr_t, size_t> registered;
  // The list of the innermost `DspCapture`, or null while nobody records.
  std::vector<stand_in::DspCall>* capture = nullptr;
  int calls_before_failure = 0;
  int failures_left = 0;
  int calls_before_stall = 0;
  int stalls_left = 0;
  int stall_ms = 0;
  bool refuse = false;
  bool without_handle = false;  // An open succeeds and gives the handle 0.
};

State g_state;

Entry* LoadEntry(const char* uri) {
  char library[128];
  char entry[128];
  if (std::sscanf(uri, "file:///%127[^?]?%127[^&]", library, entry) != 2) return nullptr;
  if (!std::strstr(uri, "&_dom=cdsp")) return nullptr;

  Dl_info self;
  // The address of a variable of this library reveals the library's own path.
  if (!dladdr(&g_state, &self)) return nullptr;
  std::string path = self.dli_fname;
  // Keeps the folder and swaps the file name. Without a slash `rfind` gives `npos`, which wraps to
  // 0, and the whole path is replaced.
  path.replace(path.rfind('/') + 1, std::string::npos, library);
  void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // It stays for the next session.
  return loaded ? reinterpret_cast<Entry*>(dlsym(loaded, entry)) : nullptr;
}

// These three need the mutex.
bool Covered(const void* data, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  return std::any_of(g_state.registered.begin(), g_state.registered.end(), [&](const auto& range) {
    // One range must hold all of the data; neighbouring ranges are not joined. A range of 0x100
    // bytes at 0x1000 covers 0x10 bytes at 0x10F0, but not 0x11.
    return begin >= range.first && begin + bytes <= range.first + range.second;
  });
}

void Record(uint32_t scalars, const remote_arg* args) {
  stand_in::DspCall& call = g_state.capture->emplace_back();
  call.scalars = scalars;
  for (int i = 0; i < RemoteInputs(scalars); ++i) {
    const auto* data = static_cast<const uint8_t*>(args[i].buffer.data);
    const size_t bytes = args[i].buffer.bytes;
    // Registered data is recorded as an empty entry, which spares copying images yet keeps the
    // positions that `Name` relies on. Other arguments are copied, since the caller may reuse
    // them.
    call.inputs.emplace_back(data, Covered(data, bytes) ? data : data + bytes);
  }
}

bool FailsNow() {
  // After `FailDspCall(3, 2)` two calls pass while the first counter falls from 2 to 0, calls 3
  // and 4 fail, and call 5 passes because no failures are left.
  if (g_state.failures_left == 0 || g_state.calls_before_failure-- > 0) return false;
  // The test above has just taken it to -1; back at 0, the next call fails too.
  g_state.calls_before_failure = 0;
  --g_state.failures_left;
  return true;
}

// How long this call is to wait before it runs, in milliseconds.
int StallNow() {
  // Counts as `FailsNow` does, with counters of its own, so one call can both stall and fail.
  if (g_state.stalls_left == 0 || g_state.calls_before_stall-- > 0) return 0;
  g_state.calls_before_stall = 0;
  --g_state.stalls_left;
  return g_state.stall_ms;
}

int Notify(Entry* entry, remote_handle64 handle, int method) {
  return entry(handle, REMOTE_SCALARS_MAKEX(0, method, 0, 0, 0, 0), nullptr);
}

}  // namespace

namespace stand_in {

std::string DspCall::Name() const {
  // The name is the last input but one, before the parameters. Calls too short to have it get an
  // empty name.
  if (inputs.size() < 2) return "";
  const Bytes& field = inputs[inputs.size() - 2];
  return {field.begin(), std::find(field.begin(), field.end(), 0)};
}

DspCapture::DspCapture() {
  const std::lock_guard lock(g_state.mutex);
  // Captures nest: the newest takes over the recording, and its destructor gives it back. They
  // must therefore end in the reverse order of their creation.
  outer_ = std::exchange(g_state.capture, &calls_);
}

DspCapture::~DspCapture() {
  const std::lock_guard lock(g_state.mutex);
  g_state.capture = outer_;
}

std::vector<DspCall> DspCapture::Calls() const {
  const std::lock_guard lock(g_state.mutex);
  // A copy, because calls on other threads may still add to the list.
  return calls_;
}

int DspCapture::Count(const std::string& name) const {
  const std::lock_guard lock(g_state.mutex);
  // Reads `calls_` directly: `Calls` would lock the same mutex again.
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const DspCall& call) { return call.Name() == name; }));
}

void FailDspCall(int nth, int count) {
  const std::lock_guard lock(g_state.mutex);
  g_state.calls_before_failure = nth - 1;
  // `nth` counts from 1, starting with the next call; zero or less switches the failures off.
  g_state.failures_left = nth > 0 ? count : 0;
}

void StallDspCall(int nth, int count, int milliseconds) {
  const std::lock_guard lock(g_state.mutex);
  g_state.calls_before_stall = nth - 1;
  g_state.stalls_left = nth > 0 ? count : 0;
  g_state.stall_ms = milliseconds;
}

void RefuseDsp(bool refuse) {
  const std::lock_guard lock(g_state.mutex);
  // Affects opening and session control; calls on open handles go on.
  g_state.refuse = refuse;
}

void OpenDspWithoutHandle(bool without) {
  const std::lock_guard lock(g_state.mutex);
  g_state.without_handle = without;
}

int OpenDspHandles() {
  const std::lock_guard lock(g_state.mutex);
  return static_cast<int>(g_state.handles.size());
}

int RegisteredDspBuffers() {
  const std::lock_guard lock(g_state.mutex);
  return static_cast<int>(g_state.registered.size());
}

bool IsRegistered(const void* data, size_t bytes) {
  const std::lock_guard lock(g_state.mutex);
  return Covered(data, bytes);
}

}  // namespace stand_in

int remote_handle64_open(const char* uri, remote_handle64* handle) {
  if (!uri || !handle) return kRemoteBadParameter;
  // Before the lock, because loading runs the library's static constructors.
  Entry* entry = LoadEntry(uri);
  std::unique_lock lock(g_state.mutex);
  if (!entry || g_state.refuse) return kRemoteFailed;
  // The library is not told of this open, and no handle is stored.
  if (g_state.without_handle) {
    *handle = 0;
    return 0;
  }
  *handle = ++g_state.last_handle;
  g_state.handles[*handle] = entry;
  // `Notify` runs library code, which must not find the mutex held.
  lock.unlock();
  return Notify(entry, *handle, stand_in::kDspOpenMethod);
}

int remote_handle64_invoke(remote_handle64 handle, uint32_t scalars, remote_arg* args) {
  std::unique_lock lock(g_state.mutex);
  const auto found = g_state.handles.find(handle);
  if (found == g_state.handles.end()) return kRemoteBadParameter;
  // Recorded before the stall and the failure, so a call that is made to fail is captured too.
  if (g_state.capture) Record(scalars, args);
  const int stall_ms = StallNow();
  if (stall_ms > 0) {
    // Other threads can use the DSP during the wait.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
    lock.lock();
  }
  if (FailsNow()) return kRemoteFailed;
  Entry* entry = found->second;
  // The library calls `IsRegistered`, which takes this mutex, so holding it here would deadlock.
  lock.unlock();
  return entry(handle, scalars, args);
}

int remote_handle64_close(remote_handle64 handle) {
  std::unique_lock lock(g_state.mutex);
  // Finds and removes in one step, so of two closes of one handle only the first reaches the
  // library.
  const auto closed = g_state.handles.extract(handle);
  lock.unlock();
  return closed ? Notify(closed.mapped(), handle, stand_in::kDspCloseMethod) : kRemoteBadParameter;
}

void remote_register_buf_attr(void* buffer, int bytes, int fd, int /*attributes*/) {
  const std::pair<const uintptr_t, size_t> range(reinterpret_cast<uintptr_t>(buffer), bytes);
  const std::lock_guard lock(g_state.mutex);
  auto& registered = g_state.registered;
  // A descriptor of -1 takes back one registration, which must match in both start and length;
  // otherwise nothing happens.
  if (fd == -1) {
    const auto [first, last] = registered.equal_range(range.first);
    // A new range counts only if the descriptor is valid and its file is at least as long as the
    // range.
    if (const auto found = std::find(first, last, range); found != last) registered.erase(found);
  } else if (struct stat file; fstat(fd, &file) == 0 && bytes > 0 && bytes <= file.st_size) {
    registered.insert(range);
  }
}

int remote_session_control(uint32_t request, void* data, uint32_t bytes) {
  const auto* control = static_cast<const remote_rpc_control_unsigned_module*>(data);
  if (request != DSPRPC_CONTROL_UNSIGNED_MODULE || !control || bytes != sizeof *control ||
      control->domain != CDSP_DOMAIN_ID) {
    return kRemoteBadParameter;
  }
  const std::lock_guard lock(g_state.mutex);
  return g_state.refuse ? kRemoteFailed : 0;
}
