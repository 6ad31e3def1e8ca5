/*
 * Works out, one axis at a time, which source samples each destination sample reads and what each
 * weighs. For tap tables, Tabulate walks the destination, a sampler turns each centre into a first
 * index and weights that may reach past an edge, and Fold brings them inside before they are
 * stored. The FillTaps specialisations pick the sampler for MakeTapTable. The nearest, area,
 * chroma and three-channel builders fill plain arrays instead.
 */
#include "basic/resize/taps.h"

#include "basic/resize/bilinear_c3.h"

#include <algorithm>
#include <cmath>

#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr int kUnit = 1 << kWeightBits;

double Ratio(int a, int b) { return static_cast<double>(a) / b; }

// Where the centre of a destination sample lies among those of the source.
double Centre(int i, double scale) { return std::fma(i + 0.5, scale, -0.5); }

template <typename Weight, int kTaps>
struct Sample {
  int first;  // May lie outside the source.
  std::array<Weight, kTaps> weights;
};

// Folds the taps that lie outside onto the edge.
template <typename Weight, int kTaps>
Sample<Weight, kTaps> Fold(const Sample<Weight, kTaps>& sample, int from) {
  // Starts where all kTaps taps fit, or at 0 in a source shorter than that. With 8 samples and 4
  // taps, first = -2 becomes 0 with weights {w0 + w1 + w2, w3, 0, 0}, and first = 6 becomes 4 with
  // {0, 0, w0, w1 + w2 + w3}.
  Sample<Weight, kTaps> folded{std::clamp(sample.first, 0, std::max(from - kTaps, 0)), {}};
  for (int tap = 0; tap < kTaps; ++tap) {
    folded.weights[std::clamp(sample.first + tap, 0, from - 1) - folded.first] +=
        sample.weights[tap];
  }
  return folded;
}

// Tabulates sample_at(centre) for each sample of `taps`.
template <typename Weight, int kTaps, typename SampleAt>
void Tabulate(int from, const Taps<Weight, kTaps>& taps, SampleAt sample_at) {
  const double scale = Ratio(from, taps.length);
  for (int i = 0; i < taps.length; ++i) {
    const Sample<Weight, kTaps> folded = Fold(sample_at(Centre(i, scale)), from);
    taps.first[i] = folded.first;
    std::copy_n(folded.weights.begin(), kTaps, taps.weights + static_cast<size_t>(kTaps) * i);
  }
}

template <typename Real>
struct Position {
  // Floor rather than a plain cast, so that -0.25 splits into index -1 and fraction 0.75. `index`
  // must stay declared before `fraction`, whose initialiser reads it.
  explicit Position(Real at) : index(static_cast<int>(std::floor(at))), fraction(at - index) {}

  // Beyond the outer centres the edge pixel stands alone.
  Position Within(int length) const {
    return index >= 0 && index < length - 1 ? *this : Position(index);
  }

  int index;
  Real fraction;
};

// Cubic convolution with a = -0.75, for a distance of at most 1 and for one of 1 to 2.
float CubicNear(float d) { return std::fma(d * d * d, 1.25F, d * d * -2.25F + 1); }
float CubicFar(float d) {
  return std::fma(d * d * d, -0.75F, std::fma(d, -6.0F, 3.0F) + d * d * 3.75F);
}

// The centre lies between the second and third taps, so t runs from 1 up to 2. The fourth weight
// is what the others leave of 1: centre 2.5 gives first = 1, t = 1.5 and weights -0.09375,
// 0.59375, 0.59375, -0.09375.
Sample<float, 4> CubicSample(float centre) {
  const int first = Position(centre).index - 1;
  const float t = centre - first;
  const float w0 = CubicFar(t), w1 = CubicNear(t - 1), w2 = CubicNear(2 - t);
  return {first, {w0, w1, w2, 1 - w0 - w1 - w2}};
}

// From `limit` on, every sample is the last of the source.
int CornerIndexAt(int i, int from, double step, double limit) {
  return i < limit ? static_cast<int>(i * step) : from - 1;
}

// In 1/2048, the second weight rounded from single precision.
Sample<uint32_t, 2> LinearSampleFixed(double centre) {
  const Position at(centre);
  const auto weight = RoundEven<uint32_t>(static_cast<float>(at.fraction * kUnit));
  // The first weight is the remainder, so the pair totals 2048 however the second was rounded: a
  // fraction of 0.25 gives {1536, 512}.
  return {at.index, {kUnit - weight, weight}};
}

}  // namespace

void Yuv420NearestIndex(int src_size, int dst_size, double scale, int* index) {
  const double limit = (src_size - 1) / scale;
  for (int i = 0; i < dst_size; ++i) index[i] = CornerIndexAt(i, src_size, scale, limit);
}

template <>
void FillTaps(int from, const Taps<uint32_t, 2>& taps) {
  Tabulate(from, taps, LinearSampleFixed);
}

void Yuv420BilinearUVTable(int sw, int sh, int src_pitch, int dw, int dh, double scale_x,
                           double scale_y, uint16_t* weights, int32_t* offsets) {
  const int pairs = sw / 2;
  for (int k = 0; k < dw / 2; ++k) {
    const auto [left, taps] = Fold(LinearSampleFixed(Centre(k, scale_x)), pairs);
    // Differs from left + 1 only for a source of one pair, where Fold has put all the weight on
    // `left`; the offset then still points into the row.
    const int right = std::min(left + 1, pairs - 1);
    for (int c = 0; c < 2; ++c) {
      offsets[4 * k + 2 * c] = 2 * left + c;
      offsets[4 * k + 2 * c + 1] = 2 * right + c;
      weights[4 * k + 2 * c] = static_cast<uint16_t>(taps[0]);
      weights[4 * k + 2 * c + 1] = static_cast<uint16_t>(taps[1]);
    }
  }
  for (int r = 0; r < dh; ++r) {
    const auto [top, taps] = Fold(LinearSampleFixed(Centre(r, scale_y)), sh);
    offsets[2 * dw + 2 * r] = top * src_pitch;
    offsets[2 * dw + 2 * r + 1] = std::min(top + 1, sh - 1) * src_pitch;
    weights[2 * dw + r] = static_cast<uint16_t>(taps[1]);
  }
}

template <>
void FillTaps(int from, const Taps<float, 2>& taps) {
  Tabulate(from, taps, [=](float centre) -> Sample<float, 2> {
    // Within drops the fraction at either edge, so the edge pixel weighs exactly 1. An index of -1
    // is left for Fold to move.
    const Position at = Position(centre).Within(from);
    return {at.index, {1 - at.fraction, at.fraction}};
  });
}

void ResizeBilinearU8C3Coef(uint32_t* col_offsets, uint16_t* col_weights, int32_t* row_taps,
                            uint16_t* row_weights, int32_t* xmax, int ws, int hs, int wd, int hd) {
  // 2048 - 2048 a in one fused step, and 2048 a, both truncated.
  const auto pair = [](float a, uint16_t* weights) {
    constexpr float kOne = kUnit;
    // Truncating both can leave the pair one short of 2048: a = 1/3 gives 1365 and 682.
    weights[0] = static_cast<uint16_t>(std::fma(-kOne, a, kOne));
    weights[1] = static_cast<uint16_t>(kUnit * a);
  };
  const double scale_x = Ratio(ws, wd);
  for (int x = 0; x < wd; ++x) {
    const float fx = static_cast<float>(Centre(x, scale_x));
    int sx = static_cast<int>(std::floor(fx));
    float a = 0;
    if (sx < 0) {
      sx = 0;
    } else {
      a = fx - sx;
    }
    // `xmax` is only ever lowered, so it needs a start value on entry. It drops to the first
    // column whose right neighbour is outside: from 4 to 8 pixels, column 7.
    if (sx + 1 >= ws) {
      *xmax = std::min(*xmax, x);
      if (sx >= ws - 1) {
        a = 0;
        sx = ws - 1;
      }
    }
    for (int c = 0; c < 3; ++c) {
      col_offsets[3 * x + c] = static_cast<uint32_t>(3 * sx + c);
      pair(a, col_weights + 2 * (3 * x + c));
    }
  }
  const double scale_y = Ratio(hs, hd);
  for (int y = 0; y < hd; ++y) {
    const float fy = static_cast<float>(Centre(y, scale_y));
    const int sy = static_cast<int>(std::floor(fy));
    // Rows are not clamped as columns are. From 4 to 8 rows, row 0 has fy = -0.25 and stores -1
    // with weights 512 and 1536, so whoever reads this must clamp.
    row_taps[y] = sy;
    pair(fy - sy, row_weights + 2 * y);
  }
}

template <>
void FillTaps(int from, const Taps<int32_t, 4>& taps) {
  Tabulate(from, taps, [](float centre) {
    const Sample<float, 4> exact = CubicSample(centre);
    Sample<int32_t, 4> rounded{exact.first, {}};
    // Each weight is rounded by itself, before Fold adds up those at an edge, so the four need not
    // total exactly 2048.
    for (int t = 0; t < 4; ++t) rounded.weights[t] = RoundEven<int32_t>(exact.weights[t] * kUnit);
    return rounded;
  });
}

template <>
void FillTaps(int from, const Taps<float, 4>& taps) {
  Tabulate(from, taps, [=](float centre) {
    Sample<float, 4> sample = CubicSample(centre);
    // The last pixel takes all that the taps before it leave of 1.
    float rest = 1;
    // With 8 samples and first = 5, tap 2 is on the last one and takes 1 - w0 - w1. That leaves
    // `rest` at 0, which tap 3, beyond the edge, receives.
    for (int t = 0; t < 4; ++t) {
      if (sample.first + t >= from - 1) sample.weights[t] = rest;
      rest -= sample.weights[t];
    }
    return sample;
  });
}

AreaBlends ComputeAreaBlends(int from, int to, CallSite site) {
  AreaBlends blends{AllocateArray<int>(to, site), AllocateArray<int>(to, site),
                    AllocateArray<float>(to, site)};
  if (!blends) return blends;
  const double growth = Ratio(to, from);
  const double step = 1 / growth;
  for (int i = 0; i < to; ++i) {
    const AreaBlend blend = AreaBlendAt(i, from, growth, step);
    blends.first[i] = blend.first;
    blends.second[i] = blend.second;
    blends.fraction[i] = blend.fraction;
  }
  return blends;
}

AreaBlend AreaBlendAt(int i, int from, double growth, double step) {
  const int first = std::min(static_cast<int>(i * step), from - 1);
  // How far, in destination pixels, sample i runs past the end of source pixel `first`. From 2 to
  // 3, growth is 1.5: sample 1 has first = 0 and 2 - 1.5 = 0.5, so half of it lies in pixel 1.
  const auto beyond = static_cast<float>(std::fma(-(first + 1.0), growth, i + 1.0));
  const bool straddles = beyond > 0 && first < from - 1;
  return {first, std::min(first + 1, from - 1), straddles ? Position(beyond).fraction : 0};
}

void ResizeNearestIndex(int* table, int n, int m, double s) {
  const double limit = std::min<double>(m, std::ceil((n - 1) / s));
  for (int x = 0; x < m; ++x) table[x] = CornerIndexAt(x, n, s, limit);
}

void NearestNromIndex(int* table, int from, int to, double s) {
  // From here on the centre has reached from - 1. Below it no lower clamp is needed, as centres
  // stay above -0.5. Halves go to even: 8 to 4 has centres 0.5, 2.5, 4.5, 6.5 and gives 0, 2, 4,
  // 6.
  const double limit = std::min<double>(to, std::ceil((from - 0.5) / s - 0.5));
  for (int i = 0; i < to; ++i) {
    table[i] = i < limit ? RoundEven<int>(static_cast<float>(Centre(i, s))) : from - 1;
  }
}

}  // namespace zolvic
