#include "preview/rectify/sampling/warp.h"

#include <cmath>
#include <cstring>

#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/utils/memory.h"
#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/matrix_ops.h"
#include "preview/rectify/sampling/taps.h"

namespace zolvic::rectify {
namespace {

struct Sources {
  alignas(32) int16_t xy[2 * Taps::kCapacity];
  alignas(32) float a[Taps::kCapacity];  // The fractions of x,
  alignas(32) float b[Taps::kCapacity];  // and of y.
};

#if defined(__aarch64__) || defined(__AVX2__)
// Columns a pass of Locate: a vector of the processor's.
#if defined(__aarch64__)
constexpr int kLocateLanes = 4;
#else
constexpr int kLocateLanes = 8;
#endif
using Floats = float __attribute__((vector_size(4 * kLocateLanes)));
using Ints = int32_t __attribute__((vector_size(4 * kLocateLanes)));

// a * b + c rounded once, lane by lane, as std::fma does it.
Floats Fma(Floats a, Floats b, Floats c) {
#if defined(__aarch64__)
  return reinterpret_cast<Floats>(vfmaq_f32(reinterpret_cast<float32x4_t>(c),
                                            reinterpret_cast<float32x4_t>(a),
                                            reinterpret_cast<float32x4_t>(b)));
#else
  return reinterpret_cast<Floats>(_mm256_fmadd_ps(
      reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), reinterpret_cast<__m256>(c)));
#endif
}
#endif

// `g` is the inverse homography, and `end` the first source position that is too far.
void Locate(const std::array<float, 9> g, Point end, int x, int y, int count, Sources& sources) {
  constexpr float kOutside = -2;  // Where all four taps read as 0.
  const float row_u = std::fma(g[1], static_cast<float>(y), g[2]);
  const float row_v = std::fma(g[4], static_cast<float>(y), g[5]);
  const float row_w = std::fma(g[7], static_cast<float>(y), g[8]);
  int done = 0;
#if defined(__aarch64__) || defined(__AVX2__)
  // A vector of columns a pass, their fractions and taps split off as they are found: the same
  // operations, without the arrays' second pass.
  const Floats inverse_x = Floats{} + g[0], inverse_y = Floats{} + g[3],
               inverse_w = Floats{} + g[6];
  const Floats rows_u = Floats{} + row_u, rows_v = Floats{} + row_v, rows_w = Floats{} + row_w;
  const Floats outside = Floats{} + kOutside;
  Ints columns{};
  for (int i = 0; i < kLocateLanes; ++i) columns[i] = x + i;
  for (; done + kLocateLanes <= count; done += kLocateLanes, columns += kLocateLanes) {
    const Floats column = __builtin_convertvector(columns, Floats);
    const Floats q = 1 / Fma(inverse_w, column, rows_w);
    const Floats u = Fma(inverse_x, column, rows_u) * q;
    const Floats v = Fma(inverse_y, column, rows_v) * q;
    const Ints inside = (u >= 0) & (v >= 0) & (u < end.x) & (v < end.y);
    const Floats a = inside ? u : outside, b = inside ? v : outside;
    const Ints whole_u = __builtin_convertvector(a, Ints),
               whole_v = __builtin_convertvector(b, Ints);
    const Floats fraction_a = a - __builtin_convertvector(whole_u, Floats);
    const Floats fraction_b = b - __builtin_convertvector(whole_v, Floats);
    const Ints pairs = (whole_v << 16) | (whole_u & 0xffff);
    std::memcpy(sources.a + done, &fraction_a, sizeof fraction_a);
    std::memcpy(sources.b + done, &fraction_b, sizeof fraction_b);
    std::memcpy(sources.xy + 2 * done, &pairs, sizeof pairs);
  }
#endif
  for (int i = done; i < count; ++i) {
    const auto column = static_cast<float>(x + i);
    const float q = 1 / std::fma(g[6], column, row_w);
    const float u = std::fma(g[0], column, row_u) * q;
    const float v = std::fma(g[3], column, row_v) * q;
    const bool inside = (u >= 0) & (v >= 0) & (u < end.x) & (v < end.y);
    sources.a[i] = inside ? u : kOutside;
    sources.b[i] = inside ? v : kOutside;
  }
  // A loop of its own, or the selection above becomes a branch and neither is vectorised.
  for (int i = done; i < count; ++i) {
    const int whole_u = static_cast<int>(sources.a[i]);
    const int whole_v = static_cast<int>(sources.b[i]);
    sources.a[i] -= static_cast<float>(whole_u);
    sources.b[i] -= static_cast<float>(whole_v);
    const uint32_t pair = static_cast<uint32_t>(whole_v) << 16 | (whole_u & 0xffff);
    std::memcpy(&sources.xy[2 * i], &pair, sizeof pair);
  }
}

float BlendPair(int pair, float a) {
  return std::fma(1 - a, static_cast<float>(pair & 255), a * static_cast<float>(pair >> 8));
}

void Blend(const Taps& taps, const Sources& sources, int count, uint8_t* __restrict out) {
  for (int i = 0; i < count; ++i) {
    const float top = BlendPair(taps.upper[i], sources.a[i]);
    const float bottom = BlendPair(taps.lower[i], sources.a[i]);
    const float b = sources.b[i];
    out[i] = static_cast<uint8_t>(static_cast<int>(std::fma(b, bottom, std::fma(-b, top, top))));
  }
}

// The pixel at (x, y) as the arithmetic reads literally, for images too large for 16-bit taps.
uint8_t WarpedPixel(const std::array<float, 9>& g, GrayView src, int x, int y) {
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float q = 1 / std::fma(g[6], fx, std::fma(g[7], fy, g[8]));
  const float u = std::fma(g[0], fx, std::fma(g[1], fy, g[2])) * q;
  if (!(u >= 0)) return 0;
  const float v = std::fma(g[3], fx, std::fma(g[4], fy, g[5])) * q;
  if (v >= static_cast<float>(src.height - 1) || u >= static_cast<float>(src.width - 1) ||
      !(v >= 0)) {
    return 0;
  }
  const int iu = static_cast<int>(u), iv = static_cast<int>(v);
  const uint8_t* upper = src.row(iv) + iu;
  const uint8_t* lower = src.row(iv + 1) + iu;
  const int pair_up = upper[0] | upper[1] << 8, pair_down = lower[0] | lower[1] << 8;
  const float a = u - static_cast<float>(iu), b = v - static_cast<float>(iv);
  const float top = BlendPair(pair_up, a), bottom = BlendPair(pair_down, a);
  return static_cast<uint8_t>(static_cast<int>(std::fma(b, bottom, std::fma(-b, top, top))));
}

}  // namespace

Block<uint8_t[]> qxWarpImage(const float H[9], const uint8_t* src, int width, int height,
                             bool bVerbose) {
  const TimeSpent timer(__func__, bVerbose);
  Block<uint8_t[]> out = AllocateArray<uint8_t>(static_cast<uint32_t>(width * height));
  if (!out || width < 1 || height < 1) return out;
  std::array<float, 9> forward;
  std::array<float, 9> inverse;
  std::copy_n(H, 9, forward.begin());
  matrixLib::GaussJordan(forward.data(), inverse.data(), 3);

  const GrayView source = TightPlane(src, width, height);
  const PlaneView<uint8_t> dst = TightPlane(out.get(), width, height);
  if (std::max(width, height) > INT16_MAX) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) dst.row(y)[x] = WarpedPixel(inverse, source, x, y);
    }
    return out;
  }
  const Point end = {static_cast<float>(width - 1), static_cast<float>(height - 1)};
  Sources sources{};
  ForEachSpan(dst.size(), [&](int x, int y, int count) {
    Taps taps;
    Locate(inverse, end, x, y, count, sources);
    GatherTaps(source, sources.xy, count, taps);
    Blend(taps, sources, count, dst.row(y) + x);
  });
  return out;
}

}  // namespace zolvic::rectify
