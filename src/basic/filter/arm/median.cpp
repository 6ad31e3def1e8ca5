#include "basic/filter/none/median.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/filter/back_ends.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

template <typename T>
struct VectorOrder : Neon<T> {
  using Value = typename Neon<T>::Vector;
};

// As ScalarOrder<float>, so that a NaN drops out in every column.
template <>
struct VectorOrder<float> {
  using Value = float32x4_t;
  static Value Min(Value a, Value b) { return vminnmq_f32(a, b); }
  static Value Max(Value a, Value b) { return vmaxnmq_f32(a, b); }
};

// Eight byte lanes, in 64-bit vectors.
struct HalfOrder {
  using Value = uint8x8_t;
  static Value Min(Value a, Value b) { return vmin_u8(a, b); }
  static Value Max(Value a, Value b) { return vmax_u8(a, b); }
};

// The kSize column views of one window row from element `left` on: two loads, one at `left` and
// one kSize - 1 elements on, both inside the window, and the views taken from their lanes.
template <typename T, int kSize>
std::array<typename Neon<T>::Vector, kSize> RowViews(const T* left) {
  using V = Neon<T>;
  constexpr int kSpan = kSize - 1;
  const auto first = V::Load(left);
  const auto last = V::Load(left + kSpan);
  const auto next = V::template Extract<V::kLanes - kSpan>(last, last);  // Lanes past `first`.
  std::array<typename V::Vector, kSize> views;
  Unrolled<kSize>([&](auto d) { views[d] = V::template Extract<d>(first, next); });
  return views;
}

// The same in 64-bit vectors of bytes; `first` and `last` as above.
template <int kSize>
std::array<uint8x8_t, kSize> HalfViews(uint8x8_t first, uint8x8_t last) {
  constexpr int kSpan = kSize - 1;
  const uint8x8_t next = vext_u8(last, last, 8 - kSpan);
  std::array<uint8x8_t, kSize> views;
  Unrolled<kSize>([&](auto d) {
    if constexpr (d == 0) {
      views[d] = first;
    } else {
      views[d] = vext_u8(first, next, d);
    }
  });
  return views;
}

// A step gives one vector of kLanes medians for each of kRows output rows. Its windows begin at
// element i of `rows`, whose pixels have one channel.
template <typename T, int kSize>
struct MedianStep {
  static constexpr int kRows = 1;
  static constexpr int kLanes = Neon<T>::kLanes;

  static void Run(const T* const* rows, int i, int /*stride*/, T* const* out) {
    typename Neon<T>::Vector wires[kSize * kSize];
    for (int j = 0; j < kSize; ++j) {
      const auto views = RowViews<T, kSize>(rows[j] + i);
      for (int d = 0; d < kSize; ++d) wires[j * kSize + d] = views[d];
    }
    if constexpr (kSize == 5) {
      RunNetwork<VectorOrder<T>, kMedian25Network>(wires);
    } else {
      RunNetwork<VectorOrder<T>, kSort49Network>(wires);
    }
    Neon<T>::Store(out[0] + i, wires[kSize * kSize / 2]);
  }
};

template <typename T>
struct MedianStep<T, 3> {
  static constexpr int kRows = 2;
  static constexpr int kLanes = Neon<T>::kLanes;

  static void Run(const T* const* rows, int i, int /*stride*/, T* const* out) {
    const auto sorted = [&](int j) {
      const auto views = RowViews<T, 3>(rows[j] + i);
      return SortedTriple<VectorOrder<T>>(views[0], views[1], views[2]);
    };
    const auto upper = sorted(1);
    const auto lower = sorted(2);
    // The upper row is stored last: at the end of an odd height it stands for both.
    Neon<T>::Store(out[1] + i, Median9(sorted(3), upper, lower));
    Neon<T>::Store(out[0] + i, Median9(sorted(0), upper, lower));
  }
};

#if defined(__AVX2__)
// The 5x5 window of a plane of bytes on x86, where NEON is translated: the same network on 32
// pixels a step, each window row's five views loaded where they begin.
struct MedianStep5x5Wide {
  static constexpr int kRows = 1;
  static constexpr int kLanes = 32;

  struct Order {
    using Value = __m256i;
    static Value Min(Value a, Value b) { return _mm256_min_epu8(a, b); }
    static Value Max(Value a, Value b) { return _mm256_max_epu8(a, b); }
  };

  static void Run(const uint8_t* const* rows, int i, int /*stride*/, uint8_t* const* out) {
    __m256i wires[25];
    for (int j = 0; j < 5; ++j) {
      for (int d = 0; d < 5; ++d) {
        wires[j * 5 + d] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[j] + i + d));
      }
    }
    RunNetwork<Order, kMedian25Network>(wires);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[0] + i), wires[12]);
  }
};
#endif

// The 7x7 window of a plane of bytes: eight pixels a step.
struct MedianStep7x7Bytes {
  static constexpr int kRows = 1;
  static constexpr int kLanes = 8;

  static void Run(const uint8_t* const* rows, int i, int /*stride*/, uint8_t* const* out) {
    uint8x8_t wires[49];
    for (int j = 0; j < 7; ++j) {
      const uint8_t* left = rows[j] + i;
      const auto views = HalfViews<7>(vld1_u8(left), vld1_u8(left + 6));
      for (int d = 0; d < 7; ++d) wires[j * 7 + d] = views[d];
    }
    RunNetwork<HalfOrder, kSort49Network>(wires);
    vst1_u8(out[0] + i, wires[24]);
  }
};

// The chroma of a frame: pairs of bytes, which the loads split so that each component has lanes
// of its own. A 3x3 step takes 16 pairs into two vectors, the others 8 pairs into one, the first
// components in its low half and the second in its high half.
template <int kSize>
struct ChromaStep {
  static constexpr int kRows = kSize == 3 ? 2 : 1;
  static constexpr int kLanes = kSize == 3 ? 32 : 16;  // Bytes of a step.
  using Order = VectorOrder<uint8_t>;

  static void Run(const uint8_t* const* rows, int i, int /*stride*/, uint8_t* const* out) {
    if constexpr (kSize == 3) {
      // Sixteen pairs from `left`, and sixteen two pairs on.
      using Triple = SortedTriple<Order>;
      const auto sorted = [&](int j) {
        const uint8_t* left = rows[j] + i;
        const uint8x16x2_t first = vld2q_u8(left), last = vld2q_u8(left + 4);
        const auto triple = [&](int c) {
          const uint8x16_t next = vextq_u8(last.val[c], last.val[c], 14);
          return Triple(first.val[c], vextq_u8(first.val[c], next, 1),
                        vextq_u8(first.val[c], next, 2));
        };
        return std::pair<Triple, Triple>(triple(0), triple(1));
      };
      const auto upper = sorted(1);
      const auto lower = sorted(2);
      const auto top = sorted(0);
      const auto bottom = sorted(3);
      uint8x16x2_t medians[2];
      medians[1].val[0] = Median9(bottom.first, upper.first, lower.first);
      medians[1].val[1] = Median9(bottom.second, upper.second, lower.second);
      medians[0].val[0] = Median9(top.first, upper.first, lower.first);
      medians[0].val[1] = Median9(top.second, upper.second, lower.second);
      // The upper row is stored last: at the end of an odd height it stands for both.
      vst2q_u8(out[1] + i, medians[1]);
      vst2q_u8(out[0] + i, medians[0]);
    } else {
      // Eight pairs from `left`, and eight kSize - 1 pairs on.
      uint8x16_t wires[kSize * kSize];
      for (int j = 0; j < kSize; ++j) {
        const uint8_t* left = rows[j] + i;
        const uint8x8x2_t first = vld2_u8(left), last = vld2_u8(left + 2 * (kSize - 1));
        const auto views0 = HalfViews<kSize>(first.val[0], last.val[0]);
        const auto views1 = HalfViews<kSize>(first.val[1], last.val[1]);
        for (int d = 0; d < kSize; ++d) wires[j * kSize + d] = vcombine_u8(views0[d], views1[d]);
      }
      if constexpr (kSize == 5) {
        RunNetwork<Order, kMedian25Network>(wires);
      } else {
        RunNetwork<Order, kSort49Network>(wires);
      }
      const uint8x16_t median = wires[kSize * kSize / 2];
      const uint8x8x2_t halves = {{vget_low_u8(median), vget_high_u8(median)}};
      vst2_u8(out[0] + i, halves);
    }
  }
};

// `blocks` steps of whole vectors from column kSize / 2 on, and one more from element `extra` on
// unless it is negative: every window lies inside the row.
template <typename Step, int kSize, typename T>
[[gnu::flatten]] void InnerColumns(PlaneView<const T> src, PlaneView<T> dst, int blocks,
                                   int extra) {
  for (int y = 0; y < dst.height; y += Step::kRows) {
    const auto rows = ClampedRows<kSize + Step::kRows - 1>(src, y - kSize / 2);
    T* const out[] = {dst.pixel(kSize / 2, y),
                      dst.pixel(kSize / 2, std::min(y + 1, dst.height - 1))};
    for (int b = 0; b < blocks; ++b) Step::Run(rows.data(), b * Step::kLanes, src.channels, out);
    if (extra >= 0) Step::Run(rows.data(), extra, src.channels, out);
  }
}

#if defined(__AVX2__)
constexpr int kEdgeLanes = MedianStep5x5Wide::kLanes / 2;

// The first two columns of a plane of bytes and those from `end` on (at most kEdgeLanes), whose
// windows reach past the row, by one step of the vector network: each row's windows laid out with
// the row's end pixels repeated, the left edge's in the low lanes and the right edge's in the high
// ones. The median of a window does not hang on the order of its pixels.
void EdgeColumns5x5(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, int end) {
  constexpr int kRadius = 2;
  constexpr int kLanes = MedianStep5x5Wide::kLanes;
  alignas(32) uint8_t laid[5][kLanes + 2 * kRadius] = {};
  alignas(32) uint8_t medians[kLanes];
  const uint8_t* const laid_rows[] = {laid[0], laid[1], laid[2], laid[3], laid[4]};
  uint8_t* const out[] = {medians};
  const int last = src.width - 1;
  for (int y = 0; y < dst.height; ++y) {
    const auto rows = ClampedRows<5>(src, y - kRadius);
    for (int j = 0; j < 5; ++j) {
      for (int k = 0; k < kRadius + 2 * kRadius; ++k) {
        laid[j][k] = rows[j][std::min(std::max(k - kRadius, 0), last)];
      }
      for (int k = 0; k < dst.width - end + 2 * kRadius; ++k) {
        laid[j][kEdgeLanes + k] = rows[j][std::min(std::max(end + k - kRadius, 0), last)];
      }
    }
    MedianStep5x5Wide::Run(laid_rows, 0, 1, out);
    uint8_t* const row = dst.row(y);
    for (int x = 0; x < kRadius; ++x) row[x] = medians[x];
    for (int x = end; x < dst.width; ++x) row[x] = medians[kEdgeLanes + x - end];
  }
}
#endif

// A scalar head of kSize / 2 columns, whole vector steps, and a scalar tail to the end of the row.
template <typename Step, typename T, int kSize>
void MedianPlaneBy(PlaneView<const T> src, PlaneView<T> dst) {
  constexpr int kRadius = kSize / 2;
  const int pixels = Step::kLanes / dst.channels;  // Of a step.
  const int blocks = std::max(dst.width - 2 * kRadius, 0) / pixels;
  if (blocks == 0) return MedianColumns<T, kSize>(src, dst, 0, dst.width);
  // For bytes a last step, overlapping the one before, ends where the windows leave the row: its
  // medians are those of the scalar code, and only the last kRadius columns are left to it.
  int end = kRadius + blocks * pixels, extra = -1;
  if constexpr (std::is_same_v<T, uint8_t>) {
    const int last = dst.width - 2 * kRadius - pixels;
    if (last > (blocks - 1) * pixels) extra = last * dst.channels, end = dst.width - kRadius;
  }
  InnerColumns<Step, kSize>(src, dst, blocks, extra);
#if defined(__AVX2__)
  if constexpr (std::is_same_v<Step, MedianStep5x5Wide>) {
    if (dst.width - end <= kEdgeLanes) return EdgeColumns5x5(src, dst, end);
  }
#endif
  MedianColumns<T, kSize>(src, dst, 0, kRadius);
  MedianColumns<T, kSize>(src, dst, end, dst.width);
}

template <typename T, int kSize>
void MedianPlane(PlaneView<const T> src, PlaneView<T> dst) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (dst.channels == 2) return MedianPlaneBy<ChromaStep<kSize>, T, kSize>(src, dst);
    if constexpr (kSize == 7) return MedianPlaneBy<MedianStep7x7Bytes, T, kSize>(src, dst);
#if defined(__AVX2__)
    if constexpr (kSize == 5) return MedianPlaneBy<MedianStep5x5Wide, T, kSize>(src, dst);
#endif
  }
  MedianPlaneBy<MedianStep<T, kSize>, T, kSize>(src, dst);
}

// The kernels walk the source's rows and columns; of the destination they take only its data and
// pitch.
template <auto kPlane, typename T>
int MedianOfSource(const ZolvicMat* src, ZolvicMat* dst, CallSite site) {
  ZolvicMat out = *src;
  out.data = dst->data;
  out.pitch = dst->pitch;
  return OneChannelMedian<kPlane, T>(*src, out, site);
}

int MedianFilter3x3NeonU8(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfSource<MedianPlane<uint8_t, 3>, uint8_t>(src, dst, {});
}

int MedianFilter5x5NeonU8(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfSource<MedianPlane<uint8_t, 5>, uint8_t>(src, dst, {});
}

int MedianFilter7x7NeonU8(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfSource<MedianPlane<uint8_t, 7>, uint8_t>(src, dst, {});
}

int MedianFilter3x3NeonF32(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfSource<MedianPlane<float, 3>, float>(src, dst, {});
}

// The luma plane, then the chroma plane. Any width will do: an odd one leaves the last chroma
// byte, which has no partner, as it is.
template <int kSize>
int MedianOfNeonFrame(const ZolvicMat* src, ZolvicMat* dst, CallSite site) {
  if (!src || !dst) return FailNull(site);
  const auto source = PlaneOf<const uint8_t>(*src);
  const auto target = PlaneOf<uint8_t>(*dst);
  MedianPlane<uint8_t, kSize>(LumaOfFrame(source), LumaOfFrame(target));
  MedianPlane<uint8_t, kSize>(ChromaOfFrame(source), ChromaOfFrame(target));
  return ZOLVIC_OK;
}

int MedianFilterYUV3x3NeonU8(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfNeonFrame<3>(src, dst, {});
}

int MedianFilterYUV5x5NeonU8(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfNeonFrame<5>(src, dst, {});
}

int MedianFilterYUV7x7NeonU8(const ZolvicMat* src, ZolvicMat* dst) {
  return MedianOfNeonFrame<7>(src, dst, {});
}

constexpr FilterPointerRow<> kRows[] = {
    {FilterKeys<uint8_t>(3), MedianFilter3x3NeonU8, "Medianfilter 3x3 Neon impl"},
    {FilterKeys<uint8_t>(5), MedianFilter5x5NeonU8, "Medianfilter 5x5 Neon impl"},
    {FilterKeys<uint8_t>(7), MedianFilter7x7NeonU8, "Medianfilter 7x7 Neon impl"},
    {FilterKeys<float>(3), MedianFilter3x3NeonF32, "Medianfilter 3x3 Neon impl"},
};

// By element type, layout, format and size.
constexpr FilterPointerRow<> kYuvRows[] = {
    {YuvMedianKeys(ZOLVIC_IMG_NV12, 3), MedianFilterYUV3x3NeonU8, "Medianfilteryuv 3x3 Neon impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV12, 5), MedianFilterYUV5x5NeonU8, "Medianfilteryuv 5x5 Neon impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV12, 7), MedianFilterYUV7x7NeonU8, "Medianfilteryuv 7x7 Neon impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV21, 3), MedianFilterYUV3x3NeonU8, "Medianfilteryuv 3x3 Neon impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV21, 5), MedianFilterYUV5x5NeonU8, "Medianfilteryuv 5x5 Neon impl"},
    {YuvMedianKeys(ZOLVIC_IMG_NV21, 7), MedianFilterYUV7x7NeonU8, "Medianfilteryuv 7x7 Neon impl"},
};

}  // namespace

int ZolvicMedianFilterNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize) {
  if (!src || !dst) return FailNull();
  return RunFilterOn({kNeonMedianRules, *src, *dst}, FindRow(kRows, FilterKeys(*src, ksize)), dst);
}

int ZolvicMedianFilterYUVNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint32_t format) {
  if (!src || !dst) return FailNull();
  return RunFilterOn({kSmoothingRules, *src, *dst},
                     FindRow(kYuvRows, YuvMedianKeys(*src, format, ksize)), dst);
}

}  // namespace zolvic
