#include <benchmark/benchmark.h>

#include <vector>

#include "basic/utils/log.h"
#include "basic/utils/start/basic_lib.h"
#include "bench.h"

namespace zolvic {
namespace {

std::vector<void (*)()>& RowAdders() {
  static std::vector<void (*)()> adders;
  return adders;
}

void Register(const std::string& name, const std::function<int()>& run) {
  const auto measure = [run](benchmark::State& state) {
    while (state.KeepRunning()) {
      if (run() != ZOLVIC_OK) state.SkipWithError("the call failed");
    }
  };
  benchmark::RegisterBenchmark(name.c_str(), measure)
      ->MeasureProcessCPUTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

BenchRows::BenchRows(void (*add_rows)()) { RowAdders().push_back(add_rows); }

void AddRow(const std::string& name, const std::function<int()>& ours,
            const std::function<void()>& opencv) {
  Register(name + "/zolvic", ours);
  if (opencv) Register(name + "/opencv", [opencv] { return opencv(), ZOLVIC_OK; });
}

}  // namespace zolvic

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  cv::setNumThreads(1);
  zolvic::ZolvicBasicLibParam param{};
  param.log_level = zolvic::ZOLVIC_LOG_ERROR;
  if (zolvic::ZolvicBasicLibInit(&param) != ZOLVIC_OK) return 1;

  for (const auto add_rows : zolvic::RowAdders()) add_rows();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::ClearRegisteredBenchmarks();
  return zolvic::ZolvicBasicLibUnit();
}
