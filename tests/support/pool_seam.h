// Watches and refuses the tasks submitted to worker pools. The test binaries link with
// ZolvicWorkerPoolAddTask wrapped, so each call passes through here on its way to the pool.
#pragma once

#include <functional>
#include <set>

#include "basic/utils/worker_pool.h"

namespace zolvic {

// While it lives, `watch` sees each task that any thread submits, before the pool takes it, and
// the submissions numbered in `refused` (counted from 1) are refused as a full ring refuses them.
// One lives at a time.
class PoolSeam {
 public:
  explicit PoolSeam(std::set<int> refused = {},
                    std::function<void(const ZolvicTask& task)> watch = {});
  ~PoolSeam();
  PoolSeam(const PoolSeam&) = delete;
  PoolSeam& operator=(const PoolSeam&) = delete;

  // So far, refused ones included.
  int submissions() const;

  // Whether the seam refuses the next submission; counts it.
  bool Refuses(const ZolvicTask& task);

 private:
  std::set<int> refused_;
  std::function<void(const ZolvicTask&)> watch_;
  int submissions_ = 0;
};

}  // namespace zolvic
