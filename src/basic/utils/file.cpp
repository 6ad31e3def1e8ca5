#include "basic/utils/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zolvic {
namespace {

constexpr char kDefaultCacheDir[] = ZOLVIC_DEVICE_ROOT "/data/vendor/camera";

// Set by the library's first start, cleared by its last stop.
uint32_t g_cache_dir_set = 0;
char g_cache_dir[128];

int OpenFlags(const char* mode) {
  const bool both = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      return both ? O_RDWR : O_RDONLY;
    case 'w':
      return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
      return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
      return -1;
  }
}

}  // namespace

File OpenRegularFile(const char* path, const char* mode) {
  const int flags = path && mode ? OpenFlags(mode) : -1;
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  // Without a writer at its other end, opening a FIFO would wait; with O_NONBLOCK it does not.
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info = {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::FILE* file =
      regular && fcntl(fd, F_SETFL, flags & O_APPEND) == 0 ? fdopen(fd, mode) : nullptr;
  if (!file) {
    const int cause = regular ? errno : EINVAL;
    close(fd);
    errno = cause;
  }
  return File(file);
}

long long FileSize(std::FILE* file) {
  struct stat info = {};
  return file && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

const char* DeviceRoot() { return ZOLVIC_DEVICE_ROOT; }

const char* ZolvicGetCacheDir() { return g_cache_dir_set ? g_cache_dir : kDefaultCacheDir; }

void SetCacheDir(const char* path) {
  if (path) std::snprintf(g_cache_dir, sizeof g_cache_dir, "%s", path);
  g_cache_dir_set = path ? 1 : 0;
}

}  // namespace zolvic
