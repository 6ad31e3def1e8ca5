#include "basic/utils/bands.h"

#include <algorithm>
#include <atomic>

#include "basic/utils/saturate.h"
#include "basic/utils/status.h"

namespace zolvic {
namespace {

struct Job {
  void NoteStatus(int task_status) {
    int ok = ZOLVIC_OK;
    status.compare_exchange_strong(ok, task_status);
  }

  void RunNext() {
    NoteStatus(Guarded([this] { return task(next++); }));
  }

  FunctionRef<int(int)> task;
  std::atomic<int> next{0};
  std::atomic<int> status{ZOLVIC_OK};
};

int RunNextOnWorker(ZolvicTask* task) {
  static_cast<Job*>(task->arg)->RunNext();
  return ZolvicTaskTokenAtomicDec(task->token);
}

constexpr auto kIdle = [] { return ZOLVIC_OK; };

int RunJob(int count, FunctionRef<int(int)> task, FunctionRef<int()> meanwhile,
           ZolvicWorkerPool* pool) {
  Job job{task};
  ZolvicTaskToken token;
  // A worker that waited for its own pool could wait for ever.
  if (!pool || IsWorkerOf(pool)) {
    for (int i = 0; i < count; ++i) job.RunNext();
  } else {
    const ZolvicTask entry{RunNextOnWorker, &job, &token};
    for (int i = 0; i < count; ++i) {
      if (ZolvicWorkerPoolAddTask(pool, &entry) == ZOLVIC_OK) continue;
      job.NoteStatus(PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask failed"));
      break;
    }
  }
  job.NoteStatus(Guarded(meanwhile));
  ZolvicTaskTokenSyncWait(&token);
  return job.status == ZOLVIC_OK ? ZOLVIC_OK : PassOn(job.status, "task: error\n");
}

}  // namespace

ZolvicWorkerPool* BigPool() {
  const ZolvicWorkerPoolSet* pools = UtilsGetWorkerPool();
  return pools ? pools->big : nullptr;
}

int RunTasks(int count, FunctionRef<int(int)> task, ZolvicWorkerPool* pool) {
  return RunJob(count, task, kIdle, count == 1 ? nullptr : pool);
}

int RunOnWorker(FunctionRef<int()> task, ZolvicWorkerPool* pool) {
  return RunBeside(task, kIdle, pool);
}

int RunBeside(FunctionRef<int()> task, FunctionRef<int()> meanwhile, ZolvicWorkerPool* pool) {
  const auto only_task = [&](int) { return task(); };
  return RunJob(1, only_task, meanwhile, pool);
}

int RunBands(int rows, int bands, FunctionRef<int(int, int)> band, int granule,
             ZolvicWorkerPool* pool) {
  if (rows < 1) return ZOLVIC_OK;
  const int height = AlignUp(DivideUp(rows, std::max(bands, 1)), granule);
  const auto task = [&](int index) {
    const int begin = index * height;
    return band(begin, begin + std::min(height, rows - begin));
  };
  return RunTasks(DivideUp(rows, height), task, pool);
}

}  // namespace zolvic
