// The engine's table of programs. Each is built once, from a cached binary when there is one.
#pragma once

#include "basic/runtime/opencl/engine.h"

namespace zolvic {

enum ZolvicClBuildMode : uint32_t { ZOLVIC_CL_BUILD_SOURCE = 1, ZOLVIC_CL_BUILD_CACHED };

struct ZolvicClProgramDesc {
  const char* name;  // Up to 63 characters. It alone is the key: other options need another name.
  const char* source;
  const char* options = nullptr;
  uint32_t build_mode = ZOLVIC_CL_BUILD_CACHED;
};

// The built entry, which the engine owns until it stops, or null. Any thread may call it.
ZolvicClProgram* ZolvicGetClProgram(ZolvicClEngine* engine, const ZolvicClProgramDesc* desc);

int ZolvicGetClProgramInfo(const ZolvicClProgram* entry, uint32_t param_name, void* value,
                           uint32_t size);

// The rest is for times when no kernel runs.

// Init reads the cache file and the precompiled file. Unit writes the cache file and empties the
// table; Clean and UnitAllProgram only empty it.
int ZolvicInitClProgram(ZolvicClEngine* engine);
int ZolvicUnitClProgram(ZolvicClEngine* engine);
int ZolvicCleanClProgram(ZolvicClEngine* engine);
int UnitAllProgram(ZolvicClEngine* engine);
int PrintAllClProgram(const ZolvicClEngine* engine);

}  // namespace zolvic
