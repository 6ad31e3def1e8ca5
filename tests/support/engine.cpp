#include "support/engine.h"

#include <adreno/adreno_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "basic/runtime/opencl/program.h"
#include "basic/utils/bands.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

extern "C" ZOLVIC_API const char* __lsan_default_suppressions() {
  return "leak:libpocl\nleak:libLLVM\nleak:libclang-cpp\n";
}

// Some tests ask for more memory than any machine has, to see the library refuse it: the
// allocator must say no rather than end the process. While PoCL compiles kernels, the record of
// dynamic TLS blocks that the sanitizer keeps by intercepting `__tls_get_addr` can hold a range
// that is no block, and the leak check faults reading it at exit. Without that record the check
// still reaches those blocks through glibc's own tables.
extern "C" ZOLVIC_API const char* __asan_default_options() {
  return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}
extern "C" ZOLVIC_API const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace zolvic {
namespace {

// PoCL would compile a kernel again for each local size, and keep the results in the home folder.
[[maybe_unused]] const bool kPoclIsSetUp = setenv("POCL_CACHE_DIR", ZOLVIC_POCL_CACHE, 0) == 0 &&
                                           setenv("POCL_WORK_GROUP_SPECIALIZATION", "0", 0) == 0;

}  // namespace

namespace fs = std::filesystem;

TempDir::TempDir() : path_(fs::temp_directory_path() / "zolvic-XXXXXX") {
  EXPECT_NE(mkdtemp(path_.data()), nullptr);
}

TempDir::~TempDir() { fs::remove_all(path_); }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const fs::path file = fs::path(path_) / name;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string TempDir::Read(const std::string& name) const {
  std::ostringstream bytes;
  bytes << std::ifstream(fs::path(path_) / name, std::ios::binary).rdbuf();
  return bytes.str();
}

std::string TempDir::MakeFifo(const std::string& name) const {
  const fs::path file = fs::path(path_) / name;
  fs::create_directories(file.parent_path());
  fs::remove(file);
  EXPECT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
  return file;
}

bool EndsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& body) {
  using namespace std::chrono_literals;
  // Far more than a start of the library needs, even under a sanitizer.
  constexpr auto kPatience = 10s;
  std::future<void> run = std::async(std::launch::async, body);
  if (run.wait_for(kPatience) == std::future_status::ready) return run.get(), true;
  while (run.wait_for(100ms) != std::future_status::ready) {
    for (const int mode : {O_WRONLY, O_RDONLY}) {
      const int end = open(fifo.c_str(), mode | O_NONBLOCK);
      if (end < 0) continue;
      std::this_thread::sleep_for(10ms);
      close(end);
    }
  }
  run.get();
  return false;
}

bool OpenClRuns() {
  if (ZOLVIC_TEST_OPENCL) return true;
  // Once for each test, though it may have many OpenCL cases.
  if (!testing::Test::IsSkipped()) [] { ZOLVIC_SKIP_WITHOUT_OPENCL(); }();
  return false;
}

uint64_t MemoryInUse() {
  uint64_t totals[2] = {};
  ZolvicGetMemSysInfo(totals);
  return totals[1];
}

void EngineTest::SetUp() {
  ZolvicBasicLibParam param{};
  param.log_level = ZOLVIC_LOG_ERROR;
  param.cache_dir = cache_dir_.path().c_str();
  param.worker_pool_on = 1;
  param.worker_threads = 3;
  param.opencl_on = ZOLVIC_TEST_OPENCL;
  param.cl_profiling = 1;
  param.cdsp_on = 1;
  stand_in::Gpu gpu;
  gpu.svm = CL_DEVICE_SVM_COARSE_GRAIN_BUFFER;
  stand_in::SetGpu(gpu);
  const stand_in::LogCapture log;
  ASSERT_EQ(ZolvicBasicLibInit(&param), ZOLVIC_OK) << log.Text();
  // A worker pins itself when it starts, which may fail and be reported. That happens here, not
  // in the test: each worker holds one of these tasks until all of them have one.
  std::atomic<int> started = 0;
  ASSERT_EQ(RunTasks(param.worker_threads,
                     [&](int) {
                       for (++started; started < param.worker_threads;) std::this_thread::yield();
                       return ZOLVIC_OK;
                     }),
            ZOLVIC_OK);
}

void EngineTest::TearDown() {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  ZolvicCleanClProgram(ZolvicGetClEngine());  // Saving them would compile every kernel.
  ZolvicBasicLibUnit();
  EXPECT_THAT(log.Text(), testing::HasSubstr("without memory leak"));
  EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
  EXPECT_EQ(stand_in::OpenDspHandles(), 0);
  EXPECT_EQ(stand_in::LiveClObjects(), 0);
  stand_in::SetGpu({});
}

}  // namespace zolvic
