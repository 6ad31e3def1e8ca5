// Discs go into two accumulators as vertical differences, a plus at the top of each column and a
// minus under it, and one prefix sum down the columns then fills them all.
#include "algos/bokeh/none/scatter_blur.h"

#include "algos/bokeh/core/plane_checks.h"
#include "basic/mat/fill.h"
#include "basic/utils/saturate.h"
#include "basic/utils/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace zolvic {
namespace {

constexpr int kKernelsPerSize = 8;
constexpr int kLittleReach = 3;

// For 3x3, 5x5 and 7x7: the taps at the distances (0,0), (1,0), (1,1), (2,0), (2,1) and so on.
constexpr float ScatterLittleKernels[kLittleReach][kKernelsPerSize][10] = {
    {{0.7918, 0.052, 0},
     {0.5659, 0.1075, 0.001},
     {0.4157, 0.135, 0.0111},
     {0.3183, 0.1453, 0.0251},
     {0.2515, 0.1476, 0.0395},
     {0.2037, 0.1458, 0.0532},
     {0.1684, 0.1421, 0.0658},
     {0.1415, 0.1375, 0.0772}},
    {{0.1205, 0.1205, 0.0867, 0.0119, 0.0004, 0},
     {0.1039, 0.1039, 0.0884, 0.0235, 0.0041, 0},
     {0.0905, 0.0905, 0.0848, 0.0319, 0.0101, 0},
     {0.0796, 0.0796, 0.0784, 0.0381, 0.017, 0},
     {0.0705, 0.0705, 0.0705, 0.0427, 0.0244, 0},
     {0.0629, 0.0629, 0.0629, 0.046, 0.0308, 0.001},
     {0.0564, 0.0564, 0.0564, 0.0484, 0.0356, 0.0035},
     {0.0509, 0.0509, 0.0509, 0.0501, 0.0392, 0.007}},
    {{0.0462, 0.0462, 0.0462, 0.0462, 0.0413, 0.0111, 0.005, 0.0006, 0, 0},
     {0.0421, 0.0421, 0.0421, 0.0421, 0.0407, 0.0155, 0.0099, 0.0032, 0, 0},
     {0.0385, 0.0385, 0.0385, 0.0385, 0.0384, 0.0203, 0.0139, 0.0069, 0, 0},
     {0.0354, 0.0354, 0.0354, 0.0354, 0.0354, 0.0245, 0.0172, 0.011, 0.0003, 0},
     {0.0326, 0.0326, 0.0326, 0.0326, 0.0326, 0.0268, 0.0199, 0.0145, 0.0016, 0},
     {0.0301, 0.0301, 0.0301, 0.0301, 0.0301, 0.0276, 0.0222, 0.0174, 0.0036, 0},
     {0.0279, 0.0279, 0.0279, 0.0279, 0.0279, 0.0272, 0.0241, 0.0198, 0.0062, 0},
     {0.026, 0.026, 0.026, 0.026, 0.026, 0.026, 0.0257, 0.0218, 0.0091, 0}},
};

// The little kernel that a pixel's kernel map value `asked` chooses: its half size (1 to 3) and
// its index among the kernels of that size; false where none is chosen.
bool ChooseLittleKernel(const ZolvicScatterBlurParam& param, int asked, int& half, int& index) {
  const int64_t step = param.kernel_step;
  const int64_t k = asked >= 1 && asked <= kLittleReach * step ? asked : step;
  if (k > param.little_radius * step) return false;
  half = k <= step ? 1 : k <= 2 * step ? 2 : 3;
  index = static_cast<int>(k - (half - 1) * step - 1);
  return true;
}

// The radius of the core disc of a pixel of radius `r`.
int CoreRadius(const ZolvicScatterBlurParam& param, int r) {
  return static_cast<uint8_t>(param.core_divisor ? r / param.core_divisor : 0);
}

struct Scatterer {
  // The span of column x over rows y - extent to y + extent.
  void AddSpan(int x, int y, int extent, float value, float weight) const {
    values.row(y - extent)[x] += value;
    values.row(y + extent + 1)[x] -= value;
    weights.row(y - extent)[x] += weight;
    weights.row(y + extent + 1)[x] -= weight;
  }

  void AddDisc(int x, int y, int r, float value, float weight) const {
    AddSpan(x, y, table.half_height[r][0], value, weight);
    for (int k = 1; k <= r; ++k) {
      AddSpan(x - k, y, table.half_height[r][k], value, weight);
      AddSpan(x + k, y, table.half_height[r][k], value, weight);
    }
  }

  // The accumulator starts as the source, so a pixel first takes out its own value.
  void Spread(int x, int y) const {
    const int v = src.row(y)[x], wt = weight_map.row(y)[x], r = radii.row(y)[x];
    const float own = static_cast<float>(v);
    float *here = values.row(y) + x, *below = values.row(y + 1) + x;
    if (wt == 0) {
      const float z = param.zero_weight;
      *here += z * own - own;
      *below += own - z * own;
      weights.row(y)[x] += z;
      weights.row(y + 1)[x] -= z;
      return;
    }
    const float product = static_cast<float>(v * wt), weight = static_cast<float>(wt);
    if (r == 0) {
      *here += product - own;
      *below += own - product;
      weights.row(y)[x] += weight;
      weights.row(y + 1)[x] -= weight;
      return;
    }
    *here -= own;
    *below += own;
    if (r <= param.little_radius) return;

    const float value_share = table.inv_count[r] * product;
    const float weight_share = table.inv_count[r] * weight;
    AddDisc(x, y, r, value_share, weight_share);
    if (r > param.core_threshold && wt < param.core_weight_limit) {
      AddDisc(x, y, CoreRadius(param, r), value_share * param.core_gain,
              weight_share * param.core_gain);
    }
  }

  void SpreadLittle(int x, int y) const {
    const int wt = weight_map.row(y)[x], r = radii.row(y)[x];
    int half = 0, index = 0;
    if (wt == 0 || r < 1 || r > param.little_radius ||
        !ChooseLittleKernel(param, kernel_map.row(y)[x], half, index)) {
      return;
    }
    const float* taps = ScatterLittleKernels[half - 1][index];
    const float value = static_cast<float>(src.row(y)[x] * wt), weight = static_cast<float>(wt);
    for (int i = -half; i <= half; ++i) {
      for (int j = -half; j <= half; ++j) {
        const int far = std::max(std::abs(i), std::abs(j)),
                  near = std::min(std::abs(i), std::abs(j));
        const float tap = taps[far * (far + 1) / 2 + near];
        values.row(y + i)[x + j] = std::fma(value, tap, values.row(y + i)[x + j]);
        weights.row(y + i)[x + j] += weight * tap;
      }
    }
  }

  const ZolvicScatterTable& table;
  const ZolvicScatterBlurParam& param;
  PlaneView<const uint8_t> src, radii, kernel_map;
  PlaneView<const uint16_t> weight_map;
  // The accumulators' border: this many rows above the image and two more below it, one more
  // column on either side.
  int margin;
  PlaneView<float> values, weights;  // Their pixels of the image.
};

// -5 where a pixel would spread a disc past the accumulators' `margin` or the table's radii, or
// choose a little kernel that is not in the table; nothing else reaches outside them.
int CheckSpreads(const Scatterer& s, CallSite site) {
  const ZolvicScatterBlurParam& param = s.param;
  const int largest = std::min(s.margin, kDiscSteps - 1);
  for (int y = 0; y < s.src.height; ++y) {
    for (int x = 0; x < s.src.width; ++x) {
      const int wt = s.weight_map.row(y)[x], r = s.radii.row(y)[x];
      if (wt == 0 || r == 0) continue;
      int half = 0, index = 0;
      const bool fits =
          r > param.little_radius
              ? r <= largest && (r <= param.core_threshold || wt >= param.core_weight_limit ||
                                 CoreRadius(param, r) <= largest)
              : !ChooseLittleKernel(param, s.kernel_map.row(y)[x], half, index) ||
                    (index >= 0 && index < kKernelsPerSize);
      ZOLVIC_TRY(Require(fits, "bad param", site));
    }
  }
  return ZOLVIC_OK;
}

// One stripe of rows, floor(i h / n) to floor((i + 1) h / n) - 1, through views of its own rows
// of the images and of the accumulators from the first row that it adds to. A pixel adds to up to
// `margin` rows above its own and `margin` + 1 below, so the rows within `margin` of a boundary can
// be reached from both sides of it: each row's additions that reach them are made under that
// boundary's mutex, taken in boundary order.
struct ScatterTask {
  int status;
  Scatterer stripe;   // Its rows from 0.
  int begin, height;  // Of the stripe's first row and of the whole image.
  int index, count;
  std::mutex* boundaries;  // count - 1 of them, the first between stripes 0 and 1.
  MatPtr crops[6];         // src, weight, radius, kernel map, values and weights, while it runs.
};

int StripeBegin(int index, int count, int height) {
  return static_cast<int>(int64_t{index} * height / count);
}

template <void (Scatterer::*kStep)(int x, int y) const>
void ScatterStripe(const ScatterTask& task) {
  const Scatterer& s = task.stripe;
  const int reach = s.margin;
  for (int y = 0; y < s.src.height; ++y) {
    const int row = task.begin + y;
    int first = task.count, last = -1;  // The boundaries whose shared rows this row reaches.
    for (int k = 0; k + 1 < task.count; ++k) {
      const int boundary = StripeBegin(k + 1, task.count, task.height);
      if (boundary - reach <= row + reach + 1 && boundary + reach >= row - reach) {
        first = std::min(first, k);
        last = k;
      }
    }
    for (int k = first; k <= last; ++k) task.boundaries[k].lock();
    for (int x = 0; x < s.src.width; ++x) (s.*kStep)(x, y);
    for (int k = last; k >= first; --k) task.boundaries[k].unlock();
  }
}

template <void (Scatterer::*kStep)(int x, int y) const>
int ScatterStripeTask(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& stripe = *static_cast<ScatterTask*>(task->arg);
  stripe.status = Guarded([&] {
    ScatterStripe<kStep>(stripe);
    return ZOLVIC_OK;
  });
  ZolvicTaskTokenAtomicDec(task->token);
  return ZOLVIC_OK;
}

// All rows on the calling thread.
template <void (Scatterer::*kStep)(int x, int y) const>
void ScatterAllRows(const Scatterer& s) {
  ScatterStripe<kStep>({ZOLVIC_OK, s, 0, s.src.height, 0, 1, nullptr, {}});
}

// What both phases of the NEON target's stripes crop.
struct ScatterPlanes {
  const ZolvicMat *src, *weight, *radius, *kernel_map, *values, *weights;
};

// The n task records of the NEON target's stripes and the n - 1 mutexes of their boundaries, for
// both phases.
class ScatterStripes {
 public:
  ScatterStripes(const Scatterer& s, int count)
      : count_(count),
        records_(static_cast<ScatterTask*>(ZolvicAllocateHeap(sizeof(ScatterTask) * count))),
        boundaries_(count > 1 ? static_cast<std::mutex*>(
                                    ZolvicAllocateHeap(sizeof(std::mutex) * (count - 1)))
                              : nullptr) {
    if (!made()) return;
    for (int k = 0; k + 1 < count; ++k) new (&boundaries_[k]) std::mutex;
    for (int i = 0; i < count; ++i) {
      new (&records_[i]) ScatterTask{ZOLVIC_OK, s, 0, s.src.height, i, count, boundaries_, {}};
    }
  }

  ~ScatterStripes() {
    if (made()) {
      for (int k = 0; k + 1 < count_; ++k) boundaries_[k].~mutex();
      for (int i = 0; i < count_; ++i) records_[i].~ScatterTask();
    }
    ZolvicFree(boundaries_);
    ZolvicFree(records_);
  }

  ScatterStripes(const ScatterStripes&) = delete;
  ScatterStripes& operator=(const ScatterStripes&) = delete;

  bool made() const { return records_ && (boundaries_ || count_ == 1); }

  // Gives each stripe sharing crops of `planes` (the kernel map where it is given), queues a task
  // a stripe on the handle's pool and waits for them on its token, then deletes the crops; the OR
  // of the statuses, with -1 for a task that could not be queued. Without every crop no task runs
  // and `cropped` is false.
  int Run(ZolvicBokehHandle& handle, int (*callback)(ZolvicTask* task), const ScatterPlanes& planes,
          CallSite site, bool& cropped) {
    cropped = true;
    for (int i = 0; cropped && i < count_; ++i) cropped = Crop(records_[i], planes);
    int status = ZOLVIC_OK;
    if (!cropped) status = FailNull(site);
    for (int i = 0; cropped && i < count_; ++i) {
      records_[i].status = ZOLVIC_OK;
      const ZolvicTask task = {callback, &records_[i], handle.token};
      if (ZolvicWorkerPoolAddTask(handle.pool.get(), &task) != ZOLVIC_OK) {
        status = PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask failed", site);
      }
    }
    if (cropped) ZolvicTaskTokenSyncWait(handle.token);
    for (int i = 0; i < count_; ++i) {
      if (cropped) status |= records_[i].status;
      for (MatPtr& crop : records_[i].crops) crop.reset();
    }
    return status;
  }

 private:
  // The stripe's rows of the images, and of the accumulators from the first row that it reaches;
  // a stripe without rows has none.
  static bool Crop(ScatterTask& task, const ScatterPlanes& planes) {
    Scatterer& s = task.stripe;
    const int height = task.height, margin = s.margin, width = s.src.width;
    const int begin = StripeBegin(task.index, task.count, height);
    const int rows = StripeBegin(task.index + 1, task.count, height) - begin;
    task.begin = begin;
    s.src.height = rows;
    if (rows == 0) return true;
    const auto crop = [&](int k, const ZolvicMat* mat, ZolvicSize size) {
      task.crops[k].reset(ZolvicCropMat(mat, 0, {0, begin}, size));
      return task.crops[k] != nullptr;
    };
    const ZolvicSize image = {width, rows};
    const ZolvicSize accumulated = {planes.values->width(), rows + 2 * margin + 1};  // Reached.
    if (!crop(0, planes.src, image) || !crop(1, planes.weight, image) ||
        !crop(2, planes.radius, image) ||
        (planes.kernel_map && !crop(3, planes.kernel_map, image)) ||
        !crop(4, planes.values, accumulated) || !crop(5, planes.weights, accumulated)) {
      return false;
    }
    const auto inner = [&](const MatPtr& mat) {
      return PlaneOf<float>(*mat).window(margin + 1, margin, width, rows);
    };
    s.src = PlaneOf<const uint8_t>(*task.crops[0]);
    s.weight_map = PlaneOf<const uint16_t>(*task.crops[1]);
    s.radii = PlaneOf<const uint8_t>(*task.crops[2]);
    if (planes.kernel_map) s.kernel_map = PlaneOf<const uint8_t>(*task.crops[3]);
    s.values = inner(task.crops[4]);
    s.weights = inner(task.crops[5]);
    return true;
  }

  const int count_;
  ScatterTask* const records_;
  std::mutex* const boundaries_;
};

// The vertical prefix sums that turn the spans' differences into discs, from the accumulators'
// second row to the second below the image, and to the column after the image's last.
void ScatterBlurDownWPNeon(const ScatterRowLoops& loops, const Scatterer& s) {
  for (int y = 1 - s.margin; y <= s.src.height + 1; ++y) {
    loops.accumulate(s.values.row(y - 1), s.src.width + 1, s.values.row(y));
    loops.accumulate(s.weights.row(y - 1), s.src.width + 1, s.weights.row(y));
  }
}

void ScatterBlurNormalizeNeon(const ScatterRowLoops& loops, const Scatterer& s, MatRef dst) {
  for (int y = 0; y < s.src.height; ++y) {
    loops.normalize(s.values.row(y), s.weights.row(y), s.src.row(y), s.src.width,
                    PlaneOf<uint8_t>(dst).row(y));
  }
}

constexpr ScatterRowLoops kPortableLoops = {
    [](const uint8_t* row, const uint8_t* above, int count, float* difference) {
      for (int x = 0; x < count; ++x) difference[x] = static_cast<float>(row[x] - above[x]);
    },
    [](const float* above, int count, float* row) {
      for (int x = 0; x < count; ++x) row[x] += above[x];
    },
    [](const float* values, const float* weights, const uint8_t* src, int count, uint8_t* dst) {
      for (int x = 0; x < count; ++x) dst[x] = NormalizeScattered(values[x], weights[x], src[x]);
    },
};

}  // namespace

int ScatterBlurUpCallback(ZolvicTask* task) { return ScatterStripeTask<&Scatterer::Spread>(task); }

int ScatterBlurLittleRadiusCallback(ZolvicTask* task) {
  return ScatterStripeTask<&Scatterer::SpreadLittle>(task);
}

uint8_t NormalizeScattered(float value, float weight, uint8_t src) {
  return weight > kLeastScatterWeight ? RoundEven<uint8_t>(value / weight) : src;
}

int MakeBorderAndGradY(const ScatterRowLoops& loops, MatRef src, MatRef values, int margin) {
  const CallSite site(__LINE__, __func__);
  ZOLVIC_TRY(Require(src.type() == ZOLVIC_MAT_U8 && values.type() == ZOLVIC_MAT_F32,
                     "wrong elem_type", site));
  const ZolvicSize padded = {src.width() + 2 * (margin + 1), src.height() + 2 * (margin + 1)};
  ZOLVIC_TRY(Require(margin >= 0 && values.size() == padded, "wrong size", site));
  const auto all = PlaneOf<float>(values);
  for (int y = 0; y < all.height; ++y) std::fill_n(all.row(y), all.width, 0.0F);
  const auto image = PlaneOf<const uint8_t>(src);
  const auto inner = all.window(margin + 1, margin, image.width, image.height + 1);
  for (int y = 0; y <= image.height; ++y) {
    float* difference = inner.row(y);
    if (y > 0 && y < image.height) {
      loops.gradient(image.row(y), image.row(y - 1), image.width, difference);
      continue;
    }
    // Rows -1 and h of src count as 0.
    for (int x = 0; x < image.width; ++x) {
      const float lower = y < image.height ? image.row(y)[x] : 0;
      const float upper = y > 0 ? image.row(y - 1)[x] : 0;
      difference[x] = lower - upper;
    }
  }
  return ZOLVIC_OK;
}

int ScatterBlur(ZolvicBokehHandle* handle, CallSite site, const ScatterRowLoops& loops,
                bool striped, const ZolvicScatterTable* table, ZolvicMat* src, ZolvicMat* weight,
                ZolvicMat* radius, ZolvicMat* kernel_map, const ZolvicScatterBlurParam* param,
                ZolvicMat* dst) {
  // The kernel map is read as well.
  if (!handle || !table || !src || !weight || !radius || !kernel_map || !param || !dst) {
    return FailNull(site);
  }
  ZOLVIC_TRY(CheckPlanes({{*src, ZOLVIC_MAT_U8},
                          {*weight, ZOLVIC_MAT_U16},
                          {*radius, ZOLVIC_MAT_U8},
                          {*kernel_map, ZOLVIC_MAT_U8},
                          {*dst, ZOLVIC_MAT_U8}},
                         "type wrong", site));
  // R, or the half size of the largest little kernel in use where that is more.
  const int margin = std::max(param->radius, std::clamp(param->little_radius, 0, kLittleReach));
  const int width = src->width(), height = src->height();
  Scatterer s = {*table,
                 *param,
                 PlaneOf<const uint8_t>(*src),
                 PlaneOf<const uint8_t>(*radius),
                 PlaneOf<const uint8_t>(*kernel_map),
                 PlaneOf<const uint16_t>(*weight),
                 margin,
                 {},
                 {}};
  ZOLVIC_TRY(CheckSpreads(s, site));

  StepTimer timer(handle->prof, site.func);
  const ZolvicSize padded = {width + 2 * (margin + 1), height + 2 * (margin + 1)};
  const MatPtr values = CreateMat(padded, 1, ZOLVIC_MAT_F32);
  if (!values) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed", site);
  const MatPtr weights = CreateMat(padded, 1, ZOLVIC_MAT_F32);
  if (!weights) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed", site);
  s.values = PlaneOf<float>(*values).window(margin + 1, margin, width, height);
  s.weights = PlaneOf<float>(*weights).window(margin + 1, margin, width, height);
  timer.Lap("ZolvicCreateMat");

  int status = MakeBorderAndGradY(loops, *src, *values, margin);
  if (!striped && status != ZOLVIC_OK) return status;
  timer.Lap("MakeBorderAndGradYNeon");
  const float zero = 0;
  status |= ZolvicFillMat(weights.get(), &zero);
  timer.Lap("ZolvicFillMat");
  // The NEON target's stripes run on the handle's pool; without one it takes the portable path.
  const int n = handle->thread_num;
  if (striped && (n < 1 || !handle->pool || !handle->token)) {
    return status | ScatterBlurNone(handle, table, src, weight, radius, kernel_map, param, dst);
  }
  if (!striped) {
    ScatterAllRows<&Scatterer::Spread>(s);
    timer.Lap("ScatterBlurUpCallback");
    ScatterBlurDownWPNeon(loops, s);
    timer.Lap("ScatterBlurDownWPNeon integral");
    ScatterAllRows<&Scatterer::SpreadLittle>(s);
    timer.Lap("ScatterBlurLittleRadiusCallback");
    ScatterBlurNormalizeNeon(loops, s, *dst);
    timer.Lap("ScatterBlurNormalizeNeon");
    return ZOLVIC_OK;
  }

  // Without the records, the mutexes or the first phase's crops nothing is spread, and dst ends
  // as src.
  ScatterStripes stripes(s, n);
  bool spread = stripes.made();
  if (!spread) status |= FailNull(site);
  ScatterPlanes planes = {src, weight, radius, nullptr, values.get(), weights.get()};
  if (spread) status |= stripes.Run(*handle, ScatterBlurUpCallback, planes, site, spread);
  timer.Lap("ScatterBlurUpCallback");
  ScatterBlurDownWPNeon(loops, s);
  timer.Lap("ScatterBlurDownWPNeon integral");
  planes.kernel_map = kernel_map;
  if (spread) status |= stripes.Run(*handle, ScatterBlurLittleRadiusCallback, planes, site, spread);
  timer.Lap("ScatterBlurLittleRadiusCallback");
  ScatterBlurNormalizeNeon(loops, s, *dst);
  timer.Lap("ScatterBlurNormalizeNeon");
  return status;
}

int GenScatterTableNone(ZolvicBokehHandle* handle, ZolvicScatterTable* table) {
  if (!handle || !table)
    return Fail(ZOLVIC_ERR_NULL_PTR, "null ptr\n", CallSite(__LINE__, __func__));
  *table = {};
  for (int r = 0; r < kDiscSteps; ++r) {
    int count = 0;
    for (int k = 0; k <= r; ++k) {
      const double d = std::sqrt(static_cast<double>((r + 1) * (r + 1) - (k + 1) * (k + 1))) - 1;
      const uint8_t half = d >= 255 ? 255 : d <= 0 ? 0 : RoundEven<uint8_t>(static_cast<float>(d));
      table->half_height[r][k] = half;
      count += 2 * half + 1;
    }
    table->inv_count[r] = 1.0F / static_cast<float>(2 * (count - r) - 1);
  }
  return ZOLVIC_OK;
}

int ScatterBlurNone(ZolvicBokehHandle* handle, const ZolvicScatterTable* table, ZolvicMat* src,
                    ZolvicMat* weight, ZolvicMat* radius, ZolvicMat* kernel_map,
                    const ZolvicScatterBlurParam* param, ZolvicMat* dst) {
  return ScatterBlur(handle, CallSite(__LINE__, __func__), kPortableLoops, false, table, src,
                     weight, radius, kernel_map, param, dst);
}

}  // namespace zolvic
