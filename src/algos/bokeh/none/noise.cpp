#include "algos/bokeh/none/noise.h"

#include <array>

#include "basic/mat/convert.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// No two coefficients differ by half of this, and twice it fits 16 bits.
constexpr int kMaxThreshold = 8192;

// `count` even rows and as many odd ones, each `length` elements long and `step` after the last.
struct Samples {
  int16_t *even, *odd;
  int count, length, step;
};

struct Lifter {
  // Each odd sample by the mean of the even ones beside it; the last has only one.
  // A line of fewer than two samples has no pair to lift, and is left as it is.
  void Predict(const Samples& s, int sign, int floor) const {
    if (s.count < 1) return;
    const LiftingStep step = {sign, 0, 1, floor};
    for (ptrdiff_t i = 0; i + 1 < s.count; ++i) {
      loops.lift(step, s.even + i * s.step, s.even + (i + 1) * s.step, s.length,
                 s.odd + i * s.step);
    }
    const ptrdiff_t last = static_cast<ptrdiff_t>(s.count - 1) * s.step;
    loops.lift(step, s.even + last, s.even + last, s.length, s.odd + last);
  }

  // Each even sample by a quarter of the odd ones beside it; the first has only one.
  void Update(const Samples& s, int sign, int floor) const {
    if (s.count < 1) return;
    for (ptrdiff_t i = 1; i < s.count; ++i) {
      loops.lift({sign, 2, 2, floor}, s.odd + (i - 1) * s.step, s.odd + i * s.step, s.length,
                 s.even + i * s.step);
    }
    loops.lift({sign, 0, 3, floor}, s.odd, s.odd, s.length, s.even);
  }

  // The same steps along a row of `width` samples, interleaved as they are.
  void PredictRow(int16_t* row, int width, int sign, int floor) const {
    if (width < 2) return;
    const LiftingStep step = {sign, 0, 1, floor};
    loops.lift_alternate(step, width / 2 - 1, row + 1);
    row[width - 1] = step.Apply(row[width - 1], row[width - 2], row[width - 2]);
  }

  void UpdateRow(int16_t* row, int width, int sign, int floor) const {
    if (width < 2) return;
    loops.lift_alternate({sign, 2, 2, floor}, width / 2 - 1, row + 2);
    row[0] = LiftingStep{sign, 0, 3, floor}.Apply(row[0], row[1], row[1]);
  }

  const NoiseRowLoops& loops;
};

Samples DownColumns(PlaneView<int16_t> plane) {
  const auto stride = static_cast<int>(plane.row(1) - plane.row(0));
  return {plane.row(0), plane.row(1), plane.height / 2, plane.width, 2 * stride};
}

constexpr NoiseRowLoops kPortableLoops = {
    [](LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x) {
      for (int i = 0; i < count; ++i) x[i] = step.Apply(x[i], a[i], b[i]);
    },
    [](LiftingStep step, int count, int16_t* x) {
      for (int i = 0; i < 2 * count; i += 2) x[i] = step.Apply(x[i], x[i - 1], x[i + 1]);
    },
    [](DetailRows own, DetailRows donor, int count, int threshold, int portion) {
      for (int i = 0; i < count; ++i) CombineDetail(own, donor, i, threshold, portion);
    },
    ForwardWaveletTrans53None,
    InverseWaveletTrans53None,
};

// The inverse transform's own name, for its reports.
constexpr CallSite kInverseSite(__LINE__, "InverseWaveletTrans53None");

}  // namespace

int ForwardWaveletTrans53(const NoiseRowLoops& loops, ZolvicMat* mat, CallSite site) {
  if (!mat) return FailNull(site);
  const auto plane = PlaneOf<int16_t>(*mat);
  const Lifter lifter{loops};
  for (int y = 0; y < plane.height; ++y) {
    lifter.PredictRow(plane.row(y), plane.width, -1, INT16_MIN);
    lifter.UpdateRow(plane.row(y), plane.width, +1, INT16_MIN);
  }
  const Samples columns = DownColumns(plane);
  lifter.Predict(columns, -1, INT16_MIN);
  lifter.Update(columns, +1, INT16_MIN);
  return ZOLVIC_OK;
}

// The rows' results are raised to 0, which no intermediate of a valid image is below.
int InverseWaveletTrans53(const NoiseRowLoops& loops, ZolvicMat* mat, CallSite site) {
  if (!mat) return FailNull(site);
  const auto plane = PlaneOf<int16_t>(*mat);
  const Lifter lifter{loops};
  const Samples columns = DownColumns(plane);
  lifter.Update(columns, -1, INT16_MIN);
  lifter.Predict(columns, +1, INT16_MIN);
  for (int y = 0; y < plane.height; ++y) {
    lifter.UpdateRow(plane.row(y), plane.width, -1, 0);
    lifter.PredictRow(plane.row(y), plane.width, +1, 0);
  }
  return ZOLVIC_OK;
}

void CombineDetail(DetailRows own, DetailRows donor, int i, int threshold, int portion) {
  // The horizontal, vertical and diagonal coefficients of block i.
  const auto bands = [i](DetailRows rows) {
    return std::array<int16_t*, 3>{rows.top + 2 * i + 1, rows.bottom + 2 * i,
                                   rows.bottom + 2 * i + 1};
  };
  const auto a = bands(own), b = bands(donor);
  const auto difference = [&](int band) { return std::abs(*a[band] - *b[band]); };
  const int straight = std::max(difference(0), difference(1)), diagonal = difference(2);
  const bool strong = straight > threshold || diagonal > 2 * threshold;
  const bool moderate = straight > threshold >> 1 || diagonal > threshold;
  for (int band = 0; band < 3; ++band) {
    const int mine = *a[band], given = *b[band], sign = given < 0 ? -1 : 1;
    const int clipped = std::abs(given) <= 2 * threshold ? given : sign * threshold;
    *a[band] = static_cast<int16_t>(strong     ? (portion * mine + (8 - portion) * clipped) >> 3
                                    : moderate ? mine + given - sign * (threshold >> 1)
                                               : given);
  }
}

int BokehNoiseProc(const NoiseRowLoops& loops, ZolvicBokehHandle* handle, ZolvicMat* first,
                   ZolvicMat* second, const ZolvicBokehNoiseParam* param, NoiseProcSites sites) {
  const CallSite site = sites.proc;
  if (!handle || !first || !second || !param) return FailNull(site);
  ZOLVIC_TRY(Require(first->size() == second->size(), "noise size mismatch", site));
  ZOLVIC_TRY(Require(param->threshold >= 0 && param->threshold <= param->max_threshold,
                     "noise threshold invalid", site));
  ZOLVIC_TRY(Require(param->portion < 9, "noise portion invalid", site));
  // Wider samples would be clipped to 16 bits, and their coefficients overflow the lanes.
  ZOLVIC_TRY(Require(first->type() == ZOLVIC_MAT_U8 && second->type() == ZOLVIC_MAT_U8,
                     "type isn't U8", site));
  const ZolvicSize luma = {first->width(), static_cast<int>(int64_t{2} * first->height() / 3)};
  // The transform pairs rows and columns: a plane of odd height, or of none, is read past its end.
  ZOLVIC_TRY(Require(luma.w > 0 && luma.h > 0 && luma.w % 2 == 0 && luma.h % 2 == 0,
                     "width of inverse wavelet not even", sites.odd_size));

  const MatPtr own_mat = CreateScratchMat(luma, 1, ZOLVIC_MAT_S16);
  const MatPtr donor_mat = CreateScratchMat(luma, 1, ZOLVIC_MAT_S16);
  if (!own_mat || !donor_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed", site);
  // The luma rows of both images, sharing their data.
  const MatPtr own_luma(ZolvicCropMat(first, 0, {0, 0}, luma));
  const MatPtr donor_luma(ZolvicCropMat(second, 0, {0, 0}, luma));
  if (!own_luma || !donor_luma) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCropMat failed", site);
  if (ZolvicConvertTo(own_luma.get(), own_mat.get(), 1, 0) != ZOLVIC_OK ||
      ZolvicConvertTo(donor_luma.get(), donor_mat.get(), 1, 0) != ZOLVIC_OK) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicConvertTo failed", site);
  }
  const int transformed = loops.forward(own_mat.get()) | loops.forward(donor_mat.get());
  const auto own = PlaneOf<int16_t>(*own_mat), donor = PlaneOf<int16_t>(*donor_mat);
  for (int y = 0; y < luma.h; y += 2) {
    loops.combine({own.row(y), own.row(y + 1)}, {donor.row(y), donor.row(y + 1)}, luma.w / 2,
                  std::min(param->threshold, kMaxThreshold), static_cast<int>(param->portion));
  }
  loops.inverse(own_mat.get());
  if (ZolvicConvertTo(own_mat.get(), own_luma.get(), 1, 0) != ZOLVIC_OK) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicConvertTo failed", site);
  }
  return sites.returns_forward ? transformed : ZOLVIC_OK;
}

int ForwardWaveletTrans53None(ZolvicMat* mat) {
  return ForwardWaveletTrans53(kPortableLoops, mat, CallSite(__LINE__, __func__));
}

int InverseWaveletTrans53None(ZolvicMat* mat) {
  return InverseWaveletTrans53(kPortableLoops, mat, kInverseSite);
}

// Only the NEON inverse carries a report of a plane it cannot pair; here the operation reports it.
int BokehNoiseProcNone(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                       const ZolvicBokehNoiseParam* param) {
  const CallSite site(__LINE__, __func__);
  return BokehNoiseProc(kPortableLoops, handle, first, second, param, {site, site, true});
}

}  // namespace zolvic
