// The OpenCL program cache: whatever the file holds, the stop leaves one that the next start reads
// whole. No binary is built, since judging those is the driver's work.

#include <cstring>

#include "basic/runtime/opencl/program.h"
#include "basic/runtime/opencl/program_file.h"
#include "fuzzer.h"

namespace zolvic {
namespace {

struct EngineWithoutGpu : ZolvicClEngine {
  EngineWithoutGpu() : ZolvicClEngine{} {
    UtilsMemInit();
    std::strcpy(name, "fuzz");
    std::strcpy(version, "1");
    std::strcpy(device.device_string, "driver");
  }
  ~EngineWithoutGpu() { UtilsMemUnit(); }
};

}  // namespace

std::vector<std::string> Seeds() {
  EngineWithoutGpu engine;
  for (const char* name : {"first", "second"}) {
    ZolvicClProgram& entry = *engine.programs.emplace_back(NewRecord<ZolvicClProgram>());
    std::strcpy(entry.name, name);
    entry.bin_bytes = std::strlen(name);
    entry.bin_data = AllocateArray<uint8_t>(entry.bin_bytes);
  }
  engine.cache_state = ZOLVIC_CL_CACHE_REWRITE;
  ZolvicUnitClProgram(&engine);
  return {ReadBytes(CacheFilePath(engine))};
}

void Fuzz(const std::string& input) {
  EngineWithoutGpu engine;
  WriteBytes(CacheFilePath(engine), input);
  ZolvicInitClProgram(&engine);
  const size_t kept = engine.programs.size();
  ZolvicUnitClProgram(&engine);

  ZolvicInitClProgram(&engine);
  Require(engine.cache_state == ZOLVIC_CL_CACHE_KEEP && engine.programs.size() == kept,
          "the file is mended, and its whole records are kept");

  // Precompiled programs come in the same format.
  ZolvicLoadClProgramFromString(&engine, reinterpret_cast<const uint8_t*>(input.data()),
                                static_cast<int>(input.size()));
  ZolvicUnitClProgram(&engine);
}

}  // namespace zolvic
