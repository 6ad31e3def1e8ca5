#include "basic/utils/worker_pool.h"

#include <pthread.h>

#include "basic/utils/cpu.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

// `debug` is the pool's, read under its mutex.
#define TRACE(debug, ...) ((debug) ? LOG_DEBUG(kBasicTag, __VA_ARGS__) : 0)

namespace zolvic {

struct ZolvicWorker {
  enum State : int32_t { kInvalid, kReady, kWait, kBusy, kExit };

  int32_t id;
  pthread_t thread;
  int32_t state;  // A State.
  ZolvicWorkerPool* pool;
};

struct ZolvicWorkerPool {
  std::mutex mutex;  // Guards the ring and every field below it. Tasks run without it.
  std::condition_variable cond;
  int thread_num = 0;
  uint32_t affinity = 0;
  Block<ZolvicWorker[]> workers;
  Block<ZolvicTask[]> tasks;
  int size = 0;
  int head = 0;
  int tail = 0;
  int num = 0;
  uint32_t shutdown = 0;
  uint32_t debug = 0;
};

namespace {

constexpr int kMaxThreads = 31;
constexpr int kMaxSlots = 1023;

ZolvicWorkerPoolSet g_pools;
thread_local const ZolvicWorkerPool* t_own_pool = nullptr;

int TaskTokenAtomicInc(ZolvicTaskToken* token) {
  if (!token) return RefuseNull();
  const std::lock_guard lock(token->mutex);
  ++token->count;
  return ZOLVIC_OK;
}

// Waits for the oldest task. Returns false once the pool is shut down and drained. `debug` gets the
// pool's as it was then, for the traces outside the mutex.
bool TakeTask(ZolvicWorker& worker, ZolvicTask& task, uint32_t& debug) {
  ZolvicWorkerPool& pool = *worker.pool;
  std::unique_lock lock(pool.mutex);
  worker.state = ZolvicWorker::kReady;
  while (pool.num == 0 && !pool.shutdown) {
    worker.state = ZolvicWorker::kWait;
    TRACE(pool.debug, "thread(%d) : wait for new task\n", worker.id);
    pool.cond.wait(lock);
    TRACE(pool.debug, "thread(%d) : wakeup\n", worker.id);
  }
  debug = pool.debug;
  if (pool.num == 0) {
    worker.state = ZolvicWorker::kExit;
    return false;
  }
  task = pool.tasks[pool.head];
  pool.head = (pool.head + 1) % pool.size;
  --pool.num;
  worker.state = ZolvicWorker::kBusy;
  TRACE(debug, "thread(%d) : get new task, head(%d) tail(%d) num(%d) size(%d)\n", worker.id,
        pool.head, pool.tail, pool.num, pool.size);
  return true;
}

void WorkerThreadProc(ZolvicWorker* worker_slot) {
  ZolvicWorker& worker = *worker_slot;
  ZolvicWorkerPool& pool = *worker.pool;
  t_own_pool = &pool;
  uint32_t debug = 0;
  {
    const std::lock_guard lock(pool.mutex);
    worker.state = ZolvicWorker::kReady;
    debug = pool.debug;
  }
  TRACE(debug, "thread(%d) : ready\n", worker.id);
  if (pool.affinity == ZOLVIC_AFFINITY_BIG || pool.affinity == ZOLVIC_AFFINITY_LITTLE) {
    ZolvicSetCpuAffinity(static_cast<int>(pool.affinity));
  }
  for (ZolvicTask task{}; TakeTask(worker, task, debug);) {
    TRACE(debug, "thread(%d) : start process new task\n", worker.id);
    task.callback(&task);
    TRACE(debug, "thread(%d) : process new task done\n", worker.id);
  }
  TRACE(debug, "thread(%d) : exit\n", worker.id);
  TRACE(debug, "thread(%d) : exit done\n", worker.id);
}

void* RunWorker(void* worker) {
  WorkerThreadProc(static_cast<ZolvicWorker*>(worker));
  return nullptr;
}

int InitWorkerTaskList(ZolvicWorkerPool& pool, int size) {
  pool.size = size;
  pool.tasks = AllocateArray<ZolvicTask>(size);
  return pool.tasks ? ZOLVIC_OK : FailNoMem();
}

// `thread_num` counts the threads that did start.
int InitWorkerThreadList(ZolvicWorkerPool& pool, int threads) {
  pool.workers = AllocateArray<ZolvicWorker>(threads);
  if (!pool.workers) return FailNoMem();
  for (; pool.thread_num < threads; ++pool.thread_num) {
    ZolvicWorker& worker = pool.workers[pool.thread_num];
    worker.id = pool.thread_num;
    worker.pool = &pool;
    if (pthread_create(&worker.thread, nullptr, RunWorker, &worker) != 0) {
      return Fail(ZOLVIC_ERR_UNKNOWN, "pthread_create fail");
    }
  }
  return ZOLVIC_OK;
}

}  // namespace

ZolvicTaskToken* ZolvicInitTaskToken() {
  auto* token = NewRecord<ZolvicTaskToken>();
  if (!token) FailNoMem();
  return token;
}

int ZolvicUnitTaskToken(ZolvicTaskToken* token) {
  DeleteRecord(token);
  return ZOLVIC_OK;
}

int ZolvicTaskTokenSyncWait(ZolvicTaskToken* token) {
  if (!token) return RefuseNull();
  std::unique_lock lock(token->mutex);
  token->done.wait(lock, [&] { return token->count == 0; });
  return ZOLVIC_OK;
}

int ZolvicTaskTokenAtomicDec(ZolvicTaskToken* token) {
  if (!token) return RefuseNull();
  // Notifies under the lock: a waiter may destroy the token as soon as it sees 0.
  const std::lock_guard lock(token->mutex);
  if (token->count > 0) --token->count;
  if (token->count == 0) token->done.notify_all();
  return ZOLVIC_OK;
}

ZolvicWorkerPool* ZolvicInitWorkerPool(int threads, int size, uint32_t affinity, uint32_t debug) {
  if (threads < 1 || threads > kMaxThreads || size < 1 || size > kMaxSlots) {
    return FailWithNull(ZOLVIC_ERR_BAD_ARG, "bad param");
  }
  WorkerPoolPtr pool(NewRecord<ZolvicWorkerPool>());
  if (!pool) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  pool->affinity = affinity;
  pool->debug = debug;
  if (InitWorkerTaskList(*pool, size) != ZOLVIC_OK) {
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "InitWorkerTaskList fail");
  }
  if (InitWorkerThreadList(*pool, threads) != ZOLVIC_OK) {
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "InitWorkerThreadList fail");
  }
  return pool.release();
}

int ZolvicUnitWorkerPool(ZolvicWorkerPool* pool) {
  if (!pool) return ZOLVIC_OK;
  uint32_t debug = 0;
  {
    const std::lock_guard lock(pool->mutex);
    if (pool->shutdown) return ZOLVIC_OK;
    pool->shutdown = 1;
    debug = pool->debug;
  }
  pool->cond.notify_all();
  for (int id = 0; id < pool->thread_num; ++id) {
    pthread_join(pool->workers[id].thread, nullptr);
    TRACE(debug, "thread(%d) : unit done\n", id);
  }
  DeleteRecord(pool);
  return ZOLVIC_OK;
}

int ZolvicWorkerPoolAddTask(ZolvicWorkerPool* pool, const ZolvicTask* task) {
  if (!pool || !task || !task->callback) return RefuseNull();
  const std::lock_guard lock(pool->mutex);
  if (pool->num >= pool->size) {
    Fail(ZOLVIC_ERR_NULL_PTR, "task list full");
    return ZOLVIC_ERR_UNKNOWN;
  }
  TaskTokenAtomicInc(task->token);
  pool->tasks[pool->tail] = *task;
  pool->tail = (pool->tail + 1) % pool->size;
  ++pool->num;
  TRACE(pool->debug, "add new task : head(%d) tail(%d) num(%d) size(%d)\n", pool->head, pool->tail,
        pool->num, pool->size);
  pool->cond.notify_one();
  return ZOLVIC_OK;
}

int ZolvicWorkerPoolSetDebug(ZolvicWorkerPool* pool, uint32_t debug) {
  if (!pool) return RefuseNull();
  const std::lock_guard lock(pool->mutex);
  pool->debug = debug;
  return ZOLVIC_OK;
}

int UtilsPrintWorkerPool(ZolvicWorkerPool* pool, const char* name) {
  static constexpr const char* kStateNames[] = {"invalid", "ready", "wait", "busy", "exit"};
  const auto state_name = [](int32_t state) {
    return state >= 0 && state < 5 ? kStateNames[state] : "unknown";
  };
  if (!pool || !name) return RefuseNull();
  const std::lock_guard lock(pool->mutex);
  LOG_DEBUG(kBasicTag, "worker pool info : %s\n", name);
  LOG_DEBUG(kBasicTag, "  shutdown : %d\n", pool->shutdown);
  LOG_DEBUG(kBasicTag, "  debug : %d\n", pool->debug);
  LOG_DEBUG(kBasicTag, "  task list : \n");
  LOG_DEBUG(kBasicTag, "    size : %d\n", pool->size);
  LOG_DEBUG(kBasicTag, "    head : %d\n", pool->head);
  LOG_DEBUG(kBasicTag, "    tail : %d\n", pool->tail);
  LOG_DEBUG(kBasicTag, "    num : %d\n", pool->num);
  LOG_DEBUG(kBasicTag, "  worker list : \n");
  LOG_DEBUG(kBasicTag, "    num : %d\n", pool->thread_num);
  LOG_DEBUG(kBasicTag, "    affinity : 0x%x\n", pool->affinity);
  for (int id = 0; id < pool->thread_num; ++id) {
    LOG_DEBUG(kBasicTag, "    worker(%d) : status(%s)\n", id, state_name(pool->workers[id].state));
  }
  LOG_DEBUG(kBasicTag, "\n");
  return ZOLVIC_OK;
}

bool IsWorkerOf(const ZolvicWorkerPool* pool) { return t_own_pool == pool; }

namespace {

void UnitPoolSet() {
  ZolvicUnitWorkerPool(g_pools.big);
  ZolvicUnitWorkerPool(g_pools.little);
  g_pools = {};
}

}  // namespace

int UtilsInitWorkerPool(int big_threads, int little_threads) {
  if (g_pools.inited) return ZOLVIC_OK;
  g_pools = {};
  if (big_threads >= 1) {
    g_pools.big_threads = big_threads;
    g_pools.big_size = 512;
    g_pools.big = ZolvicInitWorkerPool(big_threads, g_pools.big_size, ZOLVIC_AFFINITY_BIG, 0);
    if (!g_pools.big) {
      PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitWorkerPool fail");
      UnitPoolSet();
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  if (little_threads >= 1) {
    g_pools.little_threads = 4;  // However many were asked for.
    g_pools.little_size = 64;
    g_pools.little = ZolvicInitWorkerPool(g_pools.little_threads, g_pools.little_size,
                                          ZOLVIC_AFFINITY_LITTLE, 0);
    if (!g_pools.little) {
      PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitWorkerPool fail");
      UnitPoolSet();
      return ZOLVIC_ERR_UNKNOWN;
    }
  }
  g_pools.inited = 1;
  return ZOLVIC_OK;
}

int UtilsUnitWorkerPool() {
  if (g_pools.inited) UnitPoolSet();
  return ZOLVIC_OK;
}

ZolvicWorkerPoolSet* UtilsGetWorkerPool() { return g_pools.inited ? &g_pools : nullptr; }

}  // namespace zolvic
