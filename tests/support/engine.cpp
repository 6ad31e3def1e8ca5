#include "support/engine.h"

#include <adreno/adreno_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "basic/runtime/opencl/program.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

extern "C" ZOLVIC_API const char* __lsan_default_suppressions() {
  return "leak:libpocl\nleak:libLLVM\nleak:libclang-cpp\n";
}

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
