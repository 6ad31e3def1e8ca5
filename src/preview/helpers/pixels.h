// Working images and per-pixel loops for the stages.
#pragma once

#include <array>
#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/mat/core/img.h"
#include "basic/utils/memory.h"
#include "basic/utils/neon.h"
#include "basic/utils/saturate.h"
#include "zolvic/helpers.h"

namespace zolvic {

// With the rows of 128 bytes that the NEON and DSP code prefers.
inline ZolvicImg* CreateAlignedImg(ZolvicSize size, ZolvicImgFormat format = {ZOLVIC_IMG_GRAY}) {
  const int sample_bytes = format.code == ZOLVIC_IMG_NUMERIC ? ElemBytes(format.elem_type) : 1;
  return ZolvicCreateImg(size, 1, format, 0, QxGetStrideAlign(size.w * sample_bytes, 7));
}

inline void CopyFirstPlane(const ZolvicImg& src, const ZolvicImg& dst) {
  CopyPlane(PlaneOf(src), PlaneOf(dst));
}

using Histogram = std::array<uint32_t, 256>;

// A step's one-channel working image where the step creates an engine image: numeric, zeroed,
// with rows of exactly its width, in the memory manager's default kind.
template <typename T = uint8_t>
class EngineImg {
 public:
  explicit EngineImg(ZolvicSize size) : img_(CreateNumericImg(size, kElemTypeOf<T>)) {}

  explicit operator bool() const { return img_ != nullptr; }
  ZolvicImg* get() { return img_.get(); }
  PlaneView<T> plane() const { return PlaneOf<T>(*img_); }

 private:
  ImgPtr img_;
};

// A job's one-channel working image: zeroed, tight, and on the heap, where it is cheap to make.
template <typename T = uint8_t>
class WorkImg {
 public:
  explicit WorkImg(ZolvicSize size, CallSite site = {})
      : pixels_(AllocateArray<T>(static_cast<size_t>(size.w) * size.h, site)) {
    const ZolvicImgFormat format = {ZOLVIC_IMG_NUMERIC, kElemTypeOf<T>};
    if (pixels_ && ZolvicInitImg(&img_, size, 1, format, 0, pixels_.get(), 0) != ZOLVIC_OK) {
      pixels_.reset();
    }
  }

  explicit operator bool() const { return pixels_ != nullptr; }
  ZolvicImg* get() { return &img_; }
  PlaneView<T> plane() const { return PlaneOf<T>(img_); }

 private:
  Block<T[]> pixels_;
  ZolvicImg img_{};
};

// Calls visit() with the elements of all the planes at each position of the first.
template <typename Visit, typename First, typename... Others>
void ForEachPixel(Visit visit, PlaneView<First> first, PlaneView<Others>... others) {
  const auto visit_row = [&visit, width = first.width](auto*... rows) {
    for (int x = 0; x < width; ++x) visit(rows[x]...);
  };
  for (int y = 0; y < first.height; ++y) visit_row(first.row(y), others.row(y)...);
}

inline Histogram CountValues(PlaneView<const uint8_t> plane) {
  Histogram counts{};
  // In a run of one value each count waits for the one before it to be stored. Over more than a
  // few rows, four tables take the pixels in turn and are added up at the end.
  constexpr int64_t kSplitFrom = 4096;
  if (int64_t{plane.width} * plane.height < kSplitFrom) {
    ForEachPixel([&](uint8_t value) { ++counts[value]; }, plane);
    return counts;
  }
  std::array<Histogram, 3> others{};
  for (int y = 0; y < plane.height; ++y) {
    const uint8_t* values = plane.row(y);
    int x = 0;
    for (; x + 4 <= plane.width; x += 4) {
      ++counts[values[x]];
      ++others[0][values[x + 1]];
      ++others[1][values[x + 2]];
      ++others[2][values[x + 3]];
    }
    for (; x < plane.width; ++x) ++counts[values[x]];
  }
  for (int value = 0; value < 256; ++value) {
    counts[value] += others[0][value] + others[1][value] + others[2][value];
  }
  return counts;
}

// About 640 samples a row, and as far apart between rows.
inline int SampleStep(int width) { return std::max(width / 640, 1); }

// The sum of `count` bytes from `row` on, every `step`-th one.
inline int SampledRowSum(const uint8_t* row, int count, int step) {
  int sum = 0;
  ptrdiff_t i = 0;
#if defined(__AVX2__)
  // Every byte of a row, 32 a step, summed by sums of absolute differences from 0 in 64-bit lanes.
  if (step == 1) {
    __m256i sums = _mm256_setzero_si256();
    for (; i + 32 <= count; i += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
      sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    }
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    sum = static_cast<int>(
        _mm_cvtsi128_si64(_mm_add_epi64(halves, _mm_unpackhi_epi64(halves, halves))));
  }
#endif
  for (; i < count; ++i) sum += row[i * step];
  return sum;
}

// A little low: the divisor is one more than the count.
inline int sampledMean(PlaneView<const uint8_t> plane) {
  if (plane.width < 1 || plane.height < 1) return 0;
  const int step = SampleStep(plane.width);
  const int columns = DivideUp(plane.width, step);
  int64_t sum = 0;
  for (int y = 0; y < plane.height; y += step) sum += SampledRowSum(plane.row(y), columns, step);
  return static_cast<int>(sum / (int64_t{columns} * DivideUp(plane.height, step) + 1));
}

using ByteTable = std::array<uint8_t, 256>;

// `dst` may be `src`. Sixteen pixels a step.
inline void MapPlane(PlaneView<const uint8_t> src, const ByteTable& table, PlaneView<uint8_t> dst) {
  const ByteLookUp look_up(table.data());
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* in = src.row(y);
    uint8_t* out = dst.row(y);
    ForEachStep<16>(
        src.width, [&](int x) { vst1q_u8(out + x, look_up(vld1q_u8(in + x))); },
        [&](int x) { out[x] = table[in[x]]; });
  }
}

template <typename Function>
ByteTable Tabulate(Function function) {
  ByteTable table;
  for (int value = 0; value < 256; ++value) table[value] = function(value);
  return table;
}

// The part of `plane` within `reach` of `centre` on both axes. It may be empty.
template <typename T>
PlaneView<T> WindowAround(PlaneView<T> plane, ZolvicPoint centre, int64_t reach) {
  const auto clip = [](int64_t at, int size) {
    return static_cast<int>(std::clamp<int64_t>(at, 0, size));
  };
  const int left = clip(centre.x - reach, plane.width);
  const int top = clip(centre.y - reach, plane.height);
  return plane.window(left, top, clip(centre.x + reach + 1, plane.width) - left,
                      clip(centre.y + reach + 1, plane.height) - top);
}

}  // namespace zolvic
