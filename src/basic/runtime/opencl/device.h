// Finding the platform and its GPU. Only an Adreno with OpenCL 2.0 and the ION extensions passes.
#pragma once

#include "basic/runtime/opencl/engine.h"

namespace zolvic {

int ZolvicInitClPlatform(ZolvicClEngine* engine);
int ZolvicUnitClPlatform(ZolvicClEngine* engine);
int ZolvicPrintClPlatformInfo(const ZolvicClEngine* engine);
int ZolvicGetClPlatformInfo(const ZolvicClPlatform* platform, uint32_t param_name, void* value,
                            uint32_t size);

int ZolvicInitClDevice(ZolvicClEngine* engine);
int ZolvicUnitClDevice(ZolvicClEngine* engine);
int ZolvicInitClDeviceInfo(ZolvicClEngine* engine);
int ZolvicCheckClDeviceExtensions(const ZolvicClEngine* engine);
int ZolvicPrintClDeviceInfo(const ZolvicClEngine* engine);
int ZolvicGetClDeviceInfo(const ZolvicClDevice* device, uint32_t param_name, void* value,
                          uint32_t size);

// These models run a global size that is no multiple of the local size.
uint32_t ZolvicClIsAdreno6xx(const ZolvicClEngine* engine);

}  // namespace zolvic
