// A started library for the length of a test.
#pragma once

#include <android/log_stand_in.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "basic/utils/start/basic_lib.h"

namespace zolvic {

// There is no OpenCL device under qemu, and ThreadSanitizer cannot follow PoCL. Everywhere else a
// missing device fails the tests.
#if defined(__aarch64__) || defined(__SANITIZE_THREAD__)
#define ZOLVIC_TEST_OPENCL 0
#else
#define ZOLVIC_TEST_OPENCL 1
#endif

// A fresh folder that is removed with all that it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Makes the folders on the way, and returns the file's path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  // Puts a FIFO, which nobody writes, in place of a file. Returns its path.
  std::string MakeFifo(const std::string& name) const;

 private:
  std::string path_;
};

// Whether `body` ends without waiting at the other end of `fifo`. If it waits, the test comes to
// that end after some seconds, again and again, so that it ends all the same.
bool EndsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& body);

// The bytes that the memory manager has handed out.
uint64_t MemoryInUse();

// Starts the library with three workers, the DSP and a GPU whose shared virtual memory is
// coarse-grained, and fails a test that leaks.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDir cache_dir_;
};

}  // namespace zolvic
