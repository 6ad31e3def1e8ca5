#include "algos/bokeh/none/noise.h"

#include "algos/bokeh/core/plane_checks.h"
#include "basic/mat/convert.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// No two coefficients differ by half of this, and twice it fits 16 bits.
constexpr int kMaxThreshold = 8192;

// `count` even and as many odd samples, each `length` elements long and `step` after the last.
struct Samples {
  int16_t *even, *odd;
  int count, length, step;
};

struct Lifter {
  // Each odd sample by the mean of the even ones beside it; the last has only one.
  void Predict(const Samples& s, int sign, int floor) const {
    const LiftingStep step = {sign, 0, 1, floor};
    Run(s, step, s.even, s.even + s.step, s.odd);
    const ptrdiff_t last = static_cast<ptrdiff_t>(s.count - 1) * s.step;
    loops.lift(step, s.even + last, s.even + last, s.length, s.odd + last);
  }

  // Each even sample by a quarter of the odd ones beside it; the first has only one.
  void Update(const Samples& s, int sign, int floor) const {
    Run(s, {sign, 2, 2, floor}, s.odd, s.odd + s.step, s.even + s.step);
    loops.lift({sign, 0, 3, floor}, s.odd, s.odd, s.length, s.even);
  }

  // Over all samples but one.
  void Run(const Samples& s, LiftingStep step, const int16_t* a, const int16_t* b,
           int16_t* x) const {
    if (s.step == 1) return loops.lift(step, a, b, s.count - 1, x);
    for (ptrdiff_t i = 0; i < s.count - 1; ++i) {
      loops.lift(step, a + i * s.step, b + i * s.step, s.length, x + i * s.step);
    }
  }

  const NoiseRowLoops& loops;
};

Samples AlongRow(PlaneView<int16_t> plane, int y) {
  return {plane.row(y), plane.row(y) + plane.width / 2, plane.width / 2, 1, 1};
}

// The plane's rows are tight.
Samples DownColumns(PlaneView<int16_t> plane) {
  return {plane.row(0), plane.row(1), plane.height / 2, plane.width, 2 * plane.width};
}

DetailRows DetailAt(PlaneView<int16_t> plane, int y) {
  return {{AlongRow(plane, y).odd, AlongRow(plane, y + 1).even, AlongRow(plane, y + 1).odd}};
}

constexpr NoiseRowLoops kPortableLoops = {
    [](LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x) {
      for (int i = 0; i < count; ++i) x[i] = step.Apply(x[i], a[i], b[i]);
    },
    [](DetailRows own, DetailRows donor, int count, int threshold, int portion) {
      for (int i = 0; i < count; ++i) CombineDetail(own, donor, i, threshold, portion);
    },
    ForwardWaveletTrans53None,
    InverseWaveletTrans53None,
};

}  // namespace

int ForwardWaveletTrans53(const NoiseRowLoops& loops, PlaneView<int16_t> plane) {
  const auto samples = AllocateArray<int16_t>(plane.width);
  if (!samples) return FailNoMem();
  const Lifter lifter{loops};
  const auto forward = [&](const Samples& line) {
    lifter.Predict(line, -1, INT16_MIN);
    lifter.Update(line, +1, INT16_MIN);
  };
  for (int y = 0; y < plane.height; ++y) {
    const Samples row = AlongRow(plane, y);
    std::copy_n(plane.row(y), plane.width, samples.get());
    for (int i = 0; i < row.count; ++i) {
      row.even[i] = samples[2 * i];
      row.odd[i] = samples[2 * i + 1];
    }
    forward(row);
  }
  forward(DownColumns(plane));
  return ZOLVIC_OK;
}

int InverseWaveletTrans53(const NoiseRowLoops& loops, PlaneView<int16_t> plane) {
  const auto samples = AllocateArray<int16_t>(plane.width);
  if (!samples) return FailNoMem();
  const Lifter lifter{loops};
  const auto inverse = [&](const Samples& line, int floor) {
    lifter.Update(line, -1, floor);
    lifter.Predict(line, +1, floor);
  };
  inverse(DownColumns(plane), INT16_MIN);
  for (int y = 0; y < plane.height; ++y) {
    const Samples row = AlongRow(plane, y);
    inverse(row, 0);
    for (int i = 0; i < row.count; ++i) {
      samples[2 * i] = row.even[i];
      samples[2 * i + 1] = row.odd[i];
    }
    std::copy_n(samples.get(), plane.width, plane.row(y));
  }
  return ZOLVIC_OK;
}

void CombineDetail(DetailRows own, DetailRows donor, int i, int threshold, int portion) {
  const auto difference = [&](int band) {
    return std::abs(own.band[band][i] - donor.band[band][i]);
  };
  const int straight = std::max(difference(0), difference(1)), diagonal = difference(2);
  const bool strong = straight > threshold || diagonal > 2 * threshold;
  const bool moderate = straight > threshold >> 1 || diagonal > threshold;
  for (int band = 0; band < 3; ++band) {
    const int a = own.band[band][i], b = donor.band[band][i], sign = b < 0 ? -1 : 1;
    const int clipped = std::abs(b) <= 2 * threshold ? b : sign * threshold;
    own.band[band][i] = strong     ? (portion * a + (8 - portion) * clipped) >> 3
                        : moderate ? a + b - sign * (threshold >> 1)
                                   : b;
  }
}

int BokehNoiseProc(const NoiseRowLoops& loops, MatRef first, MatRef second,
                   const ZolvicBokehNoiseParam& param, CallSite site) {
  ZOLVIC_TRY(Require(first.size() == second.size(), "noise size mismatch", site));
  ZOLVIC_TRY(Require(param.threshold >= 0 && param.threshold <= param.max_threshold,
                     "noise threshold invalid", site));
  ZOLVIC_TRY(Require(param.portion <= 8, "noise portion invalid", site));
  ZOLVIC_TRY(CheckPlanes({{first, ZOLVIC_MAT_U8}, {second, ZOLVIC_MAT_U8}}, "type isn't U8", site));
  const ZolvicSize luma = {first.width(), static_cast<int>(int64_t{2} * first.height() / 3)};
  ZOLVIC_TRY(Require(luma.w > 0 && luma.h > 0 && luma.w % 2 == 0 && luma.h % 2 == 0,
                     "width of inverse wavelet not even", site));

  const MatPtr own_mat = CreateScratchMat(luma, 1, ZOLVIC_MAT_S16);
  const MatPtr donor_mat = CreateScratchMat(luma, 1, ZOLVIC_MAT_S16);
  if (!own_mat || !donor_mat) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed", site);
  // The luma rows of both images, sharing their data.
  const MatPtr own_luma(ZolvicCropMat(&first, 0, {0, 0}, luma));
  const MatPtr donor_luma(ZolvicCropMat(&second, 0, {0, 0}, luma));
  if (!own_luma || !donor_luma) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCropMat failed", site);
  if (ZolvicConvertTo(own_luma.get(), own_mat.get(), 1, 0) != ZOLVIC_OK ||
      ZolvicConvertTo(donor_luma.get(), donor_mat.get(), 1, 0) != ZOLVIC_OK) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicConvertTo failed", site);
  }
  const auto own = PlaneOf<int16_t>(*own_mat), donor = PlaneOf<int16_t>(*donor_mat);
  const int transformed = loops.forward(own) | loops.forward(donor);
  if (transformed != ZOLVIC_OK) return transformed;
  for (int y = 0; y < luma.h; y += 2) {
    loops.combine(DetailAt(own, y), DetailAt(donor, y), luma.w / 2,
                  std::min(param.threshold, kMaxThreshold), static_cast<int>(param.portion));
  }
  ZOLVIC_TRY(loops.inverse(own));
  if (ZolvicConvertTo(own_mat.get(), own_luma.get(), 1, 0) != ZOLVIC_OK) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicConvertTo failed", site);
  }
  return transformed;
}

int ForwardWaveletTrans53None(PlaneView<int16_t> plane) {
  return ForwardWaveletTrans53(kPortableLoops, plane);
}

int InverseWaveletTrans53None(PlaneView<int16_t> plane) {
  return InverseWaveletTrans53(kPortableLoops, plane);
}

int BokehNoiseProcNone(ZolvicBokehHandle& /*handle*/, MatRef first, MatRef second,
                       const ZolvicBokehNoiseParam& param) {
  return BokehNoiseProc(kPortableLoops, first, second, param, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
