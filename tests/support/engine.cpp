#include "support/engine.h"

#include <fastrpc/fastrpc_stand_in.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "basic/utils/log.h"
#include "basic/utils/memory.h"

namespace zolvic {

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
  param.cdsp_on = 1;
  const stand_in::LogCapture log;
  ASSERT_EQ(ZolvicBasicLibInit(&param), ZOLVIC_OK) << log.Text();
}

void EngineTest::TearDown() {
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  ZolvicBasicLibUnit();
  EXPECT_THAT(log.Text(), testing::HasSubstr("without memory leak"));
  EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
  EXPECT_EQ(stand_in::OpenDspHandles(), 0);
}

}  // namespace zolvic
