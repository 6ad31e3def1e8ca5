/*
 * Collects benchmark rows from the other benches and runs them under Google Benchmark. BenchRows
 * objects only record a function during static initialisation; main calls those functions once the
 * library is up, and they register rows through AddRow and AddColdRow.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "basic/utils/log.h"
#include "basic/utils/start/basic_lib.h"
#include "bench.h"

namespace zolvic {
namespace {

std::vector<void (*)()>& RowAdders() {
  // A function-local static exists from its first use, so BenchRows constructors in other source
  // files can push to it whatever order they run in.
  static std::vector<void (*)()> adders;
  return adders;
}

// Reads and writes a buffer larger than the last cache, untimed.
void EvictCaches(benchmark::State& state) {
  state.PauseTiming();
  static std::vector<uint8_t> buffer(64 << 20);
  // One write every 64 bytes, 1048576 in all, touches the whole 64 MiB.
  for (size_t i = 0; i < buffer.size(); i += 64) ++buffer[i];
  benchmark::ClobberMemory();
  state.ResumeTiming();
}

void Register(const std::string& name, const std::function<int()>& run, bool cold = false) {
  const auto measure = [run, cold](benchmark::State& state) {
    while (state.KeepRunning()) {
      if (cold) EvictCaches(state);
      // After an error KeepRunning returns false, which ends the row.
      if (run() != ZOLVIC_OK) state.SkipWithError("the call failed");
    }
  };
  benchmark::internal::Benchmark* row = benchmark::RegisterBenchmark(name.c_str(), measure);
  row->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
  // The eviction takes far longer than the call.
  if (cold) row->Iterations(200);
}

}  // namespace

BenchRows::BenchRows(void (*add_rows)()) { RowAdders().push_back(add_rows); }

void AddRow(const std::string& name, const std::function<int()>& ours,
            const std::function<void()>& opencv) {
  Register(name + "/zolvic", ours);
  if (opencv) Register(name + "/opencv", [opencv] { return opencv(), ZOLVIC_OK; });
}

void AddColdRow(const std::string& name, const std::function<int()>& ours) {
  Register(name + "/zolvic", ours, /*cold=*/true);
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
  // Drops the registered closures, and the buffers they captured, before the library shuts down.
  benchmark::ClearRegisteredBenchmarks();
  return zolvic::ZolvicBasicLibUnit();
}
