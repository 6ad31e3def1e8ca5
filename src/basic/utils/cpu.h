// Which cores are big and which little, and pinning a thread to either.
#pragma once

#include <cstdint>

namespace zolvic {

enum ZolvicAffinity : int { ZOLVIC_AFFINITY_BIG = 64, ZOLVIC_AFFINITY_LITTLE = 128 };

// Also the bytes of the cache file. Unused entries hold -1.
struct ZolvicCpuInfo {
  static constexpr int kListSize = 32;

  int32_t cpu_num;
  int32_t big_num;
  int32_t big[kListSize];
  int32_t little_num;
  int32_t little[kListSize];
};
static_assert(sizeof(ZolvicCpuInfo) == 268);

// In kHz; -1 when the file cannot be opened, 0 when it holds no number.
struct ZolvicCpuFreqInfo {
  int32_t id;
  int32_t max_freq;
  int32_t min_freq;
  int32_t cur_freq;
};

// Takes the topology from the cache file, or else from the system's files below `root` and saves
// it. The library's start calls it before any thread reads the topology. Never fails.
int InitCpuInfo(int print, const char* root = "");

const ZolvicCpuInfo& GetCpuInfo();
int ZolvicGetCpuNum();

// Fills out[0] for `cpu`, or one record for each CPU when `cpu` is negative.
int GetCpuFreqInfo(int cpu, ZolvicCpuFreqInfo* out, const char* root = "");

// Pins the calling thread to the cores of a ZolvicAffinity.
int ZolvicSetCpuAffinity(int mode);

}  // namespace zolvic
