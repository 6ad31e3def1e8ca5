#include "basic/utils/cpu.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

constexpr int kMaxCpus = 1024;  // The bits of an affinity mask.

ZolvicCpuInfo g_info;

// The file carries no check of its own and is taken as it is, stale or not; only lists longer than
// their arrays are refused, as every reader of the lists would run past their end.
bool HasBoundedLists(const ZolvicCpuInfo& info) {
  return info.big_num <= ZolvicCpuInfo::kListSize && info.little_num <= ZolvicCpuInfo::kListSize;
}

bool InitCpuInfoFromCache(const char* path) {
  const File file = OpenRegularFile(path, "rb");
  if (!file) return LOG_FAIL(false, kBasicTag, "open file(%s) fail\n", path);
  if (std::fread(&g_info, sizeof g_info, 1, file.get()) != 1 || !HasBoundedLists(g_info)) {
    return LOG_FAIL(false, kBasicTag, "read %s fail\n", path);
  }
  return true;
}

void SaveCpuInfoToCache(const char* path) {
  const File file = OpenRegularFile(path, "wb");
  if (!file) {
    LOG_ERROR_HERE(kBasicTag, "open file(%s) fail\n", path);
  } else if (std::fwrite(&g_info, sizeof g_info, 1, file.get()) != 1 ||
             std::fflush(file.get()) != 0) {
    LOG_ERROR_HERE(kBasicTag, "write %s fail\n", path);
  }
}

int CountProcessors(const char* root) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, "%s/proc/cpuinfo", root);
  const File file = OpenFile(path, "r");
  if (!file) return 1;
  int count = 0;
  for (char line[1024]; std::fgets(line, sizeof line, file.get());) {
    if (std::strncmp(line, "processor", 9) == 0) ++count;
  }
  return std::min(count, kMaxCpus);
}

// `format` names one of a CPU's clock files below the root.
int ReadFrequency(const char* root, int cpu, const char* format) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, format, root, cpu);
  const File file = OpenFile(path, "r");
  if (!file) return -1;
  int khz = 0;
  return std::fscanf(file.get(), "%d", &khz) == 1 ? khz : 0;
}

// The cores with the lowest maximum clock are the little ones. If all are, all are big as well.
void SplitCores(const ZolvicCpuFreqInfo* cpus) {
  const ZolvicCpuFreqInfo* end = cpus + g_info.cpu_num;
  int threshold = 10000000;
  for (const ZolvicCpuFreqInfo* cpu = cpus; cpu != end; ++cpu) {
    if (cpu->max_freq > 0) threshold = std::min(threshold, cpu->max_freq);
  }
  for (const ZolvicCpuFreqInfo* cpu = cpus; cpu != end; ++cpu) {
    const bool big = cpu->max_freq > threshold;
    int32_t& count = big ? g_info.big_num : g_info.little_num;
    if (cpu->max_freq < 1 || count == ZolvicCpuInfo::kListSize) continue;
    (big ? g_info.big : g_info.little)[count++] = cpu->id;
  }
  if (g_info.big_num == 0) {
    g_info.big_num = g_info.little_num;
    std::copy_n(g_info.little, g_info.little_num, g_info.big);
  }
}

// Without a CPU count, or without memory for the clocks (which the manager reports), the lists stay
// empty, and are saved so like any others.
void InitCpuInfoFromSystem(const char* root) {
  g_info = {};
  std::fill_n(g_info.big, ZolvicCpuInfo::kListSize, -1);
  std::fill_n(g_info.little, ZolvicCpuInfo::kListSize, -1);
  g_info.cpu_num = CountProcessors(root);
  if (g_info.cpu_num == 0) {
    Fail(ZOLVIC_ERR_UNKNOWN, "invalid cup num");
    return;
  }
  const auto cpus = AllocateArray<ZolvicCpuFreqInfo>(g_info.cpu_num);
  if (!cpus) return;
  GetCpuFreqInfo(-1, cpus.get(), root);
  SplitCores(cpus.get());
}

void PrintList(const char* title, const int32_t* ids, int count) {
  LOG_DEBUG(kBasicTag, "%s", title);
  for (int i = 0; i < count; ++i) LOG_DEBUG(kBasicTag, "%4d\n", ids[i]);
}

}  // namespace

int InitCpuInfo(int print, const char* root) {
  char path[256];  // A longer path is cut short.
  std::snprintf(path, sizeof path, "%s/%s", ZolvicGetCacheDir(), "zolvic_basic_cpuinfo.cache");
  if (!InitCpuInfoFromCache(path)) {
    InitCpuInfoFromSystem(root);
    SaveCpuInfoToCache(path);
  }
  if (print) {
    PrintList("big cpu : \n", g_info.big, g_info.big_num);
    PrintList("little cpu : \n", g_info.little, g_info.little_num);
  }
  return ZOLVIC_OK;
}

const ZolvicCpuInfo& GetCpuInfo() { return g_info; }

int ZolvicGetCpuNum() { return g_info.cpu_num; }

int GetCpuFreqInfo(int cpu, ZolvicCpuFreqInfo* out, const char* root) {
  if (!out) return FailNull();
  if (cpu >= g_info.cpu_num) return ZOLVIC_ERR_UNKNOWN;
  const int end = cpu < 0 ? g_info.cpu_num : cpu + 1;
  for (int id = std::max(cpu, 0); id < end; ++id) {
    *out++ = {id,
              ReadFrequency(root, id, "%s/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_max_freq"),
              ReadFrequency(root, id, "%s/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_min_freq"),
              ReadFrequency(root, id, "%s/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_cur_freq")};
  }
  return ZOLVIC_OK;
}

int ZolvicSetCpuAffinity(int mode) {
  if (mode != ZOLVIC_AFFINITY_BIG && mode != ZOLVIC_AFFINITY_LITTLE) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "invalid mode");
  }
  const bool big = mode == ZOLVIC_AFFINITY_BIG;
  LOG_DEBUG(kBasicTag, big ? "set affinity : big cpu\n" : "set affinity : little cpu\n");
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int i = 0; i < (big ? g_info.big_num : g_info.little_num); ++i) {
    CPU_SET((big ? g_info.big : g_info.little)[i], &mask);
  }
  if (sched_setaffinity(gettid(), sizeof mask, &mask) == 0) return ZOLVIC_OK;
  return Fail(ZOLVIC_ERR_BAD_ARG, "syscall fail");
}

}  // namespace zolvic
