// Open files, and the phone's folders.
#pragma once

#include <cstdio>
#include <memory>

namespace zolvic {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File OpenFile(const char* path, const char* mode) { return File(std::fopen(path, mode)); }

// The same for a file that another process may have swapped: it opens a regular file alone, and
// never waits for a FIFO's other end. Null for a FIFO, a device or a folder in its place.
File OpenRegularFile(const char* path, const char* mode);

// The bytes of an open regular file, or -1.
long long FileSize(std::FILE* file);

// What stands before a path of the phone such as "/data/vendor/camera". Empty on a phone.
const char* DeviceRoot();

// The folder of the cache files: that of the library's start, else "/data/vendor/camera".
const char* ZolvicGetCacheDir();

// Keeps up to 127 characters; null restores the default. For the library's start and stop alone.
void SetCacheDir(const char* path);

}  // namespace zolvic
