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

// What stands before a path of the phone such as "/data/vendor/camera". Empty on a phone.
const char* DeviceRoot();

// The folder of the cache files: that of the library's start, else "/data/vendor/camera".
const char* ZolvicGetCacheDir();

// Keeps up to 127 characters; null restores the default. For the library's start and stop alone.
void SetCacheDir(const char* path);

}  // namespace zolvic
