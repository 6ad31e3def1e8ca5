// The CPU topology's cache file: whatever it holds, the lists are safe to pin a thread by.

#include <algorithm>
#include <thread>

#include "basic/utils/cpu.h"
#include "basic/utils/memory.h"
#include "fuzzer.h"

namespace zolvic {

std::vector<std::string> Seeds() {
  const ZolvicCpuInfo info = {8, 4, {4, 5, 6, 7}, 4, {0, 1, 2, 3}};
  return {std::string(reinterpret_cast<const char*>(&info), sizeof info)};
}

void Fuzz(const std::string& input) {
  WriteBytes(CachePath("zolvic_basic_cpuinfo.cache"), input);
  UtilsMemInit();
  InitCpuInfo(/*print=*/1);

  const ZolvicCpuInfo& info = GetCpuInfo();
  const auto exists = [&](int id) { return id >= 0 && id < info.cpu_num; };
  Require(info.cpu_num >= 1 && std::all_of(info.big, info.big + info.big_num, exists) &&
              std::all_of(info.little, info.little + info.little_num, exists),
          "the lists name CPUs that exist");
  std::thread([] {
    ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_BIG);
    ZolvicSetCpuAffinity(ZOLVIC_AFFINITY_LITTLE);
  }).join();
  UtilsMemUnit();
}

}  // namespace zolvic
