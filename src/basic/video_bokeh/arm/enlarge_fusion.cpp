#include <algorithm>
#include <cstdint>

#include "basic/mat/core/operands.h"
#include "basic/resize/arm/enlarge_rows.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/resize.h"
#include "basic/video_bokeh/arm/blend.h"
#include "basic/video_bokeh/none/pixels.h"
#include "basic/video_bokeh/video_bokeh.h"

namespace zolvic {
namespace {

using In = PlaneView<const uint8_t>;
using Out = PlaneView<uint8_t>;

// Which of the blend's two inputs the enlarged plane is.
enum class Order { kEnlargedFirst, kSharpFirst };

struct Planes {
  In small, sharp, mask;
  Out dst;
  Out kept;  // Empty unless the enlarged rows are stored too.
#if defined(__aarch64__)
  // Whether two rows may be blended at once: the output overlaps neither the sharp plane nor
  // the mask.
  bool pairs = false;
#elif defined(__AVX2__)
  // Whether the output's whole cache lines go around the caches: its rows start on 32 bytes, and
  // it outgrows a core's L2 and is read next, after the frame, on another core, so that its
  // lines would be read in only to be written over.
  bool stream = false;
#endif
};

#if defined(__AVX2__)
constexpr int64_t kStreamFrom = 512 * 1024;

bool Streams(Out dst) {
  return int64_t{dst.width} * dst.height >= kStreamFrom && dst.width >= 4 * 64 &&
         reinterpret_cast<uintptr_t>(dst.data) % 32 == 0 && dst.pitch % 32 == 0;
}
#endif

// Each enlarged row is blended as soon as it is made, so that it never has to be read back.
template <int kFactor, Order kOrder>
int EnlargeAndFuse(const Planes& p, CallSite site) {
  using Enlarge [[maybe_unused]] = EnlargeRows<ZOLVIC_IMPL_NEON, uint8_t, kFactor>;
  using Portable = EnlargeRows<ZOLVIC_IMPL_NONE, uint8_t, kFactor>;
  constexpr bool kFirst = kOrder == Order::kEnlargedFirst;
  const bool keep = p.kept.data != nullptr;
  [[maybe_unused]] constexpr int kBits = 2 * Log2(2 * kFactor);
#if defined(__aarch64__)
  int made = -1;  // The last row made ahead of its turn.
#endif
  const auto finish = [&](Rows<uint16_t, 2> rows, int part, int y) {
    const uint8_t* sharp = p.sharp.row(y);
    const uint8_t* mask = p.mask.row(y);
    uint8_t* out = p.dst.row(y);
    uint8_t* kept = keep ? p.kept.row(y) : nullptr;
    const auto scalar = [&](int x) {
      uint8_t blurred;
      Portable::Down({rows[0] + x, rows[1] + x}, part, &blurred, 1);
      if (keep) kept[x] = blurred;
      out[x] =
          kFirst ? FusePixel(blurred, sharp[x], mask[x]) : FusePixel(sharp[x], blurred, mask[x]);
    };
#if defined(__aarch64__)
    // On arm64 the blurred pixels narrow to bytes as they are rounded, and the blend multiplies
    // bytes into words.
    const auto fused = [&](uint8x16_t blurred, int row, int x) {
      const uint8x16_t image = vld1q_u8(p.sharp.row(row) + x);
      const uint8x16_t weight = vld1q_u8(p.mask.row(row) + x);
      if (keep) vst1q_u8(p.kept.row(row) + x, blurred);
      return kFirst ? FuseVector(blurred, image, weight) : FuseVector(image, blurred, weight);
    };
    // A row of part 1 and the kFactor - 1 rows after it, which have the same rows of sums and
    // the parts after it, are made together.
    if (y <= made) return;
    if (p.pairs && part == 1 && y + kFactor <= p.dst.height) {
      made = y + kFactor - 1;
      ForEachStep<16>(
          p.dst.width,
          [&](int x) {
            Enlarge::GroupOfRows(rows, x, [&](int i, uint8x16_t blurred) {
              vst1q_u8(p.dst.row(y + i) + x, fused(blurred, y + i, x));
            });
          },
          [&](int x) {
            for (int i = 0; i < kFactor; ++i) {
              const int row = y + i;
              const uint8_t image = p.sharp.row(row)[x], weight = p.mask.row(row)[x];
              uint8_t blurred;
              Portable::Down({rows[0] + x, rows[1] + x}, 2 * i + 1, &blurred, 1);
              if (keep) p.kept.row(row)[x] = blurred;
              p.dst.row(row)[x] =
                  kFirst ? FusePixel(blurred, image, weight) : FusePixel(image, blurred, weight);
            }
          });
      return;
    }
    ForEachStep<16>(
        p.dst.width,
        [&](int x) {
          const uint16x8x2_t a = vld1q_u16_x2(rows[0] + x), b = vld1q_u16_x2(rows[1] + x);
          const auto sums = [&](int half) {
            return Enlarge::MixLanes(a.val[half], b.val[half], part);
          };
          vst1q_u8(out + x,
                   fused(vrshrn_high_n_u16(vrshrn_n_u16(sums(0), kBits), sums(1), kBits), y, x));
        },
        scalar);
#elif defined(__AVX2__)
    // On x86, 32 pixels a step in 16-bit lanes, the blurred ones staying wide.
    using Wide = WideByteEnlarge<kFactor>;
    const auto pixels = [&](int x) {
      const __m256i blurred[] = {Wide::Pixels(rows, part, x), Wide::Pixels(rows, part, x + 16)};
      if (keep) Wide::Store(kept + x, Wide::Narrow(blurred[0], blurred[1]));
      const auto fused = [&](int half) {
        const __m256i image = Wide::Widen(sharp + x + 16 * half);
        const __m256i weight = Wide::Widen(mask + x + 16 * half);
        const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), weight);
        const __m256i a = kFirst ? blurred[half] : image, b = kFirst ? image : blurred[half];
        const __m256i sum =
            _mm256_add_epi16(_mm256_mullo_epi16(a, weight), _mm256_mullo_epi16(b, rest));
        // DivideBy255, (257 sum + 32768) >> 16, as the high half of 514 sum rounded by the
        // mean with 0.
        return _mm256_avg_epu16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(514)),
                                _mm256_setzero_si256());
      };
      return Wide::Narrow(fused(0), fused(1));
    };
    const auto step = [&](int x) { Wide::Store(out + x, pixels(x)); };
    if (!p.stream) return ForEachStep<32>(p.dst.width, step, scalar);
    // Each whole line by two stores in a row, so that none leaves the write buffers half made;
    // the part lines at the row's ends, which the rows beside it share, are stored as usual.
    int x = 0;
    if (reinterpret_cast<uintptr_t>(out) % 64 != 0) {
      step(0);
      x = 32;
    }
    for (; x + 64 <= p.dst.width; x += 64) {
      const __m256i first = pixels(x), second = pixels(x + 32);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), first);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x + 32), second);
    }
    for (; x + 32 <= p.dst.width; x += 32) step(x);
    for (; x < p.dst.width; ++x) scalar(x);
#else
    ForEachStep<16>(
        p.dst.width,
        [&](int x) {
          // The blurred pixels stay wide, unlike those of Enlarge::Pixels.
          const auto blurred_from = [&](int at) {
            return vrshrq_n_u16(
                Enlarge::MixLanes(vld1q_u16(rows[0] + at), vld1q_u16(rows[1] + at), part), kBits);
          };
          const uint16x8x2_t blurred = {{blurred_from(x), blurred_from(x + 8)}};
          const uint16x8x2_t image = LoadWide(sharp + x), weight = LoadWide(mask + x);
          if (keep) {
            vst1q_u8(kept + x, vuzp1q_u8(vreinterpretq_u8_u16(blurred.val[0]),
                                         vreinterpretq_u8_u16(blurred.val[1])));
          }
          vst1q_u8(out + x,
                   kFirst ? FuseWide(blurred, image, weight) : FuseWide(image, blurred, weight));
        },
        scalar);
#endif
  };
  return EnlargeBilinear<ZOLVIC_IMPL_NEON, kFactor>(p.small, p.dst.size(), finish, site);
}

bool IsGrayPlane(const ZolvicMat& mat) {
  return mat.kind() == ZOLVIC_MAT_KIND_IMG && mat.type() == ZOLVIC_MAT_U8 && mat.channels() == 1 &&
         !mat.planar();
}

// The factor by which `dst` is larger than `small`, or 0.
int FactorOf(const ZolvicMat& small, const ZolvicMat& dst) {
  for (const int factor : {2, 4}) {
    if (IsMultiple(dst.size(), small.size(), factor)) return factor;
  }
  return 0;
}

bool Apart(const ZolvicMat& a, std::initializer_list<const ZolvicMat*> others) {
  return std::none_of(others.begin(), others.end(),
                      [&](const ZolvicMat* other) { return Overlap(a, *other); });
}

// `enlarged` is the resize's output: `dst` itself, or a plane of its own.
bool Covers(const ZolvicMat& small, const ZolvicMat& sharp, const ZolvicMat& mask,
            const ZolvicMat& enlarged, const ZolvicMat& dst) {
  for (const ZolvicMat* mat : {&small, &sharp, &mask, &enlarged, &dst}) {
    if (!IsGrayPlane(*mat)) return false;
  }
  // The resize would write over an input that the blend reads after it.
  if (!Apart(enlarged, {&small, &sharp, &mask}) || !Apart(dst, {&small})) return false;
  if (&enlarged != &dst && Overlap(enlarged, dst)) return false;
  for (const ZolvicMat* mat : {&sharp, &mask, &enlarged}) {
    if (mat->size() != dst.size()) return false;
  }
  return !small.empty() && small.layout() == enlarged.layout() && FactorOf(small, dst) != 0;
}

// The matrices of the operands, or false for what is not there.
template <size_t kCount>
bool ViewsOf(const void* const (&operands)[kCount], ZolvicMat (&views)[kCount]) {
  for (size_t i = 0; i < kCount; ++i) {
    const ZolvicMat* mat = operands[i] ? ZolvicGetMat(operands[i], &views[i]) : nullptr;
    if (!mat || !mat->data) return false;
    views[i] = *mat;
  }
  return true;
}

template <Order kOrder>
int Run(const ZolvicMat& small, const ZolvicMat& sharp, const ZolvicMat& mask, Out kept,
        const ZolvicMat& dst, CallSite site) {
  Planes planes = {PlaneOf<const uint8_t>(small), PlaneOf<const uint8_t>(sharp),
                   PlaneOf<const uint8_t>(mask), PlaneOf<uint8_t>(dst), kept};
#if defined(__aarch64__)
  planes.pairs = Apart(dst, {&sharp, &mask});
#elif defined(__AVX2__)
  planes.stream = Streams(planes.dst);
#endif
  const int status = FactorOf(small, dst) == 2 ? EnlargeAndFuse<2, kOrder>(planes, site)
                                               : EnlargeAndFuse<4, kOrder>(planes, site);
#if defined(__AVX2__)
  // The lines stored around the caches reach memory before another thread can read the output.
  if (planes.stream) _mm_sfence();
#endif
  return status;
}

// The resize's kernel, under whose name the pass reports rows that it cannot allocate.
constexpr char kResizeKernel[] = "ResizeBilinearU8C1Neon";

}  // namespace

bool CoversEnlargeFusion(const void* small, const void* sharp, const void* mask, const void* dst) {
  ZolvicMat v[4];
  return ViewsOf({small, sharp, mask, dst}, v) && Covers(v[0], v[1], v[2], v[3], v[3]);
}

// What the one pass cannot take goes through the two steps that it stands for, which report as
// they always do. Rows that the pass cannot allocate fail it as they would fail the resize, which
// has reported them.
int ZolvicVideoBokehEnlargeFusion(const void* small, const void* sharp, const void* mask,
                                  void* dst) {
  if (CoversEnlargeFusion(small, sharp, mask, dst)) {
    ZolvicMat v[4];
    ViewsOf({small, sharp, mask, dst}, v);
    return Run<Order::kEnlargedFirst>(v[0], v[1], v[2], {}, v[3],
                                      CallSite(__LINE__, kResizeKernel));
  }
  ZOLVIC_TRY(ZolvicResize(small, dst, ZOLVIC_RESIZE_BILINEAR));
  return ZolvicVideoBokehImgFusion(dst, sharp, mask, dst);
}

bool CoversFusionOfEnlarged(const void* sharp, const void* small, const void* mask,
                            const void* enlarged, const void* dst) {
  ZolvicMat v[5];
  return ViewsOf({sharp, small, mask, enlarged, dst}, v) && Covers(v[1], v[0], v[2], v[3], v[4]);
}

int ZolvicVideoBokehFusionOfEnlarged(const void* sharp, const void* small, const void* mask,
                                     void* enlarged, void* dst) {
  if (CoversFusionOfEnlarged(sharp, small, mask, enlarged, dst)) {
    ZolvicMat v[5];
    ViewsOf({sharp, small, mask, enlarged, dst}, v);
    return Run<Order::kSharpFirst>(v[1], v[0], v[2], PlaneOf<uint8_t>(v[3]), v[4],
                                   CallSite(__LINE__, kResizeKernel));
  }
  ZOLVIC_TRY(ZolvicResize(small, enlarged, ZOLVIC_RESIZE_BILINEAR));
  return ZolvicVideoBokehImgFusion(sharp, enlarged, mask, dst);
}

}  // namespace zolvic
