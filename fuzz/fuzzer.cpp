/*
 * Connects libFuzzer's entry points to a target's Seeds and Fuzz. Initialization points the cache
 * at a temporary folder and writes the seeds when asked to. After that, each input goes through
 * Fuzz with the log captured, and must leave the count of leaked blocks as it was before. A broken
 * promise ends the process through Require.
 */
#include "fuzzer.h"

#include <android/log_stand_in.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "basic/utils/file.h"
#include "basic/utils/memory.h"
#include "zolvic/types.h"

namespace zolvic {
namespace {

namespace fs = std::filesystem;

// mkdtemp overwrites the X's of `path` in place, so `path` then holds the real name. An abort runs
// no destructors and leaves the folder behind.
struct CacheFolder {
  CacheFolder() { Require(mkdtemp(path.data()), "there is a temporary folder"); }
  ~CacheFolder() { fs::remove_all(path); }

  std::string path = fs::temp_directory_path() / "zolvic-XXXXXX";
};
const CacheFolder kCacheFolder;

void WriteSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  int number = 0;
  for (const std::string& seed : Seeds()) {
    WriteBytes(folder / ("seed-" + std::to_string(++number)), seed);
  }
}

}  // namespace

void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "not true: %s\n", promise);
  std::abort();
}

std::string CachePath(const char* name) { return kCacheFolder.path + "/" + name; }

std::string ReadBytes(const std::string& path) {
  std::ostringstream bytes;
  // A missing file reads as an empty string.
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is closed before this returns and can be read at once.
  Require(!!(std::ofstream(path, std::ios::binary) << bytes), "the file can be written");
}

}  // namespace zolvic

using namespace zolvic;

extern "C" ZOLVIC_API const char* __lsan_default_suppressions() {
  return "leak:libpocl\nleak:libLLVM\nleak:libclang-cpp\n";
}

// libFuzzer passes over arguments that begin with two dashes.
extern "C" ZOLVIC_API int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetCacheDir(kCacheFolder.path.c_str());
  const std::string flag = "--seeds=";
  for (const std::string argument : std::vector(*argv, *argv + *argc)) {
    // Matches at position 0 alone: `--seeds=corpus` writes corpus/seed-1 and so on.
    if (argument.rfind(flag, 0) == 0) WriteSeeds(argument.substr(flag.size()));
  }
  return 0;
}

extern "C" ZOLVIC_API int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const stand_in::LogCapture log;
  SetCacheDir(kCacheFolder.path.c_str());
  // Not from the log, which carries text of the input.
  const uint64_t leaked = UtilsLeakedBlockCount();
  Fuzz({data, data + size});
  Require(UtilsLeakedBlockCount() == leaked, "all blocks are freed");
  return 0;
}
