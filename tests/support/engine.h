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
#if defined(__aarch64__)
#define ZOLVIC_TEST_OPENCL 0
#define ZOLVIC_NO_OPENCL_BECAUSE "the arm64 run under qemu has no OpenCL device"
#elif defined(__SANITIZE_THREAD__)
#define ZOLVIC_TEST_OPENCL 0
#define ZOLVIC_NO_OPENCL_BECAUSE "ThreadSanitizer cannot follow PoCL"
#else
#define ZOLVIC_TEST_OPENCL 1
#define ZOLVIC_NO_OPENCL_BECAUSE ""
#endif

// Whether this build runs OpenCL cases. Where it does not, the running test is reported as skipped,
// with the reason, and the caller goes on with its other cases.
bool OpenClRuns();

// Leaves a test that holds only OpenCL cases, skipped with the reason, where they do not run.
#define ZOLVIC_SKIP_WITHOUT_OPENCL()                                                            \
  do {                                                                                          \
    if (!ZOLVIC_TEST_OPENCL) GTEST_SKIP() << "OpenCL cases skipped: " ZOLVIC_NO_OPENCL_BECAUSE; \
  } while (false)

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

// For tests that hold only OpenCL cases.
class GpuEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ZOLVIC_SKIP_WITHOUT_OPENCL();
  }
};

}  // namespace zolvic
