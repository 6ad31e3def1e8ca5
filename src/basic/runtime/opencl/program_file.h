// Program binaries as bytes: the format of the cache file and of precompiled programs.
//
//   header   u32 0x008212A3, char driver[64], char version[256]
//   records  char name[64], i32 size, the binary; to the end, little-endian and unpadded
#pragma once

#include <cstdio>
#include <string>

#include "basic/runtime/opencl/engine.h"

namespace zolvic {

std::string CacheFilePath(const ZolvicClEngine& engine);

// Adds the file's records to the table. A damaged file fails, but the whole records before the
// damage stay.
int ReadProgramBinFile(ZolvicClEngine* engine, const char* path, uint32_t bin_type);

// Appends to the cache file or rewrites it, as the engine's `cache_state` says.
int SaveCacheBinFile(ZolvicClEngine& engine);

// One cached entry's record, with its binary fetched from the driver when the entry has none.
// Precompiled entries are passed over.
int SaveProgramBin(ZolvicClEngine* engine, ZolvicClProgram* entry, std::FILE* file);

// Writes what the stop would save as "<prefix>_<driver>.bin", and as the C array g_cl_string in
// "<prefix>_<driver>_cl_string.h".
int ZolvicSaveClProgram(ZolvicClEngine* engine, const char* dir, const char* prefix);

// Adds the records of such an array as precompiled programs. Bytes that do not fit are ignored.
int ZolvicLoadClProgramFromString(ZolvicClEngine* engine, const uint8_t* data, int length);

}  // namespace zolvic
