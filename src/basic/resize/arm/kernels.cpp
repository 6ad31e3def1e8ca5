// The named kernels of the NEON tables.
#include "basic/resize/kernels.h"

#include "basic/resize/area.h"
#include "basic/resize/arm/area_rows.h"
#include "basic/resize/arm/area_sums.h"
#include "basic/resize/arm/cubic_rows.h"
#include "basic/resize/arm/eighth_rows.h"
#include "basic/resize/arm/enlarge_rows.h"
#include "basic/resize/arm/mean_rows.h"
#include "basic/resize/arm/tap_rows.h"
#include "basic/resize/bicubic.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/bilinear_c3.h"
#include "basic/resize/yuv.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {
namespace {

constexpr int kNeon = ZOLVIC_IMPL_NEON;

template <typename T>
using Downscale = int(const T*, T*, int, int, int, int, int, int);

// The steps, each named for its reports.
#define AREA_STEP(name, T, ...) \
  int name(PlaneView<const T> src, PlaneView<T> dst) { return __VA_ARGS__(src, dst); }
#define AREA_UPSCALE(name, T, text)                                                \
  int name(PlaneView<const T> src, PlaneView<T> dst) {                             \
    return ResizeAreaUpscale<kNeon, T>(src, dst, {text, ZOLVIC_ERR_NULL_PTR, {}}); \
  }
AREA_UPSCALE(ResizeAreaU8C1NeonUpscale, uint8_t, kHeapFailDots)
AREA_UPSCALE(ResizeAreaU16C1NeonUpscale, uint16_t, kHeapFailDots)
AREA_UPSCALE(ResizeAreaS16C1NeonUpscale, int16_t, kHeapFail)
#undef AREA_UPSCALE
AREA_STEP(ResizeU8C1FastAreaDownscaleNeonX4Y4, uint8_t, ShrinkByMeans<kNeon, 4, 4, 1, uint8_t>)
#undef AREA_STEP

// The reduction by 8 keeps the partial sums of each destination row in a row of its own.
template <typename T>
int ShrinkBy8(PlaneView<const T> src, PlaneView<T> dst, const char* heap_text, CallSite site) {
  const Block<typename EighthSums<T>::Sum[]> buffer =
      AllocateArray<typename EighthSums<T>::Sum>(dst.width, site);
  if (!buffer) return FailHeap(ZOLVIC_ERR_NULL_PTR, site, heap_text);
  ShrinkByEighths(src, dst, buffer.get());
  return ZOLVIC_OK;
}

int ResizeU8C1FastAreaDownscaleNeonX8Y8(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  return ShrinkBy8(src, dst, kHeapFailDots, {});
}

int ResizeU16C1FastAreaDownscaleNeonX8Y8(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst) {
  return ShrinkBy8(src, dst, kHeapFailDots, {});
}

int ResizeS16C1FastAreaDownscaleNeonX8Y8(PlaneView<const int16_t> src, PlaneView<int16_t> dst) {
  return ShrinkBy8(src, dst, kHeapFail, {});
}

// Its blocks are 8 destination pixels or more.
int ResizeU8C1FastAreaDownscaleNeonX2Y2(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  if (dst.width < 8) {
    Fail(ZOLVIC_ERR_UNKNOWN, "not support dst width smaller than 8");
    return ZOLVIC_ERR_BAD_ARG;
  }
  return ShrinkByMeans<kNeon, 2, 2, 1, uint8_t>(src, dst);
}

// The tables in one block and the lanes, then the sums. The builders report counts that do not fit
// under `site` with the texts given.
template <typename T, typename Column, typename Row, typename ColumnTab, typename RowTab>
int DecimateByArea(PlaneView<const T> src, PlaneView<T> dst, ColumnTab* column_tab,
                   const char* column_text, RowTab* row_tab, const char* row_text, CallSite site) {
  using S = NeonAreaSums<T>;
  using Weight = typename S::Weight;
  const int dw = dst.width, dh = dst.height;
  const size_t slots = size_t{kAreaSlots} * dw, room = AreaEntryRoom(src.height, dh);
  AreaTabBlock block;
  const size_t columns = block.Add<Column>(slots), column_weights = block.Add<Weight>(slots);
  const size_t rows = block.Add<Row>(room), row_weights = block.Add<Weight>(room);
  const size_t ranges = block.Add<Row>(2 * size_t(dh));
  const bool tabled = block.Allocate(site);
  // Bytes sum down first, into a row of the source's width; the others in four lanes a column.
  constexpr bool kBytes = std::is_same_v<T, uint8_t>;
  const size_t sums = kBytes ? size_t(src.width) + kAreaSlots : 4 * size_t(dw);
  const Block<typename S::Sum[]> lanes = AllocateArray<typename S::Sum>(sums, site);
  if (!tabled || !lanes) return FailHeap(ZOLVIC_ERR_NULL_PTR, site);
  std::fill_n(lanes.get(), sums, typename S::Sum{0});

  const NeonAreaTabs<T, Column, Row> tabs{block.At<Column>(columns),
                                          block.At<Weight>(column_weights), block.At<Row>(rows),
                                          block.At<Weight>(row_weights), block.At<Row>(ranges)};
  if (column_tab(src.width, dw, tabs.columns, tabs.column_weights,
                 static_cast<double>(src.width) / dw) != static_cast<int>(slots)) {
    return Fail(ZOLVIC_ERR_UNKNOWN, column_text, site);
  }
  if (row_tab(src.height, dh, tabs.rows, tabs.row_weights, tabs.ranges,
              static_cast<double>(src.height) / dh) != 2 * dh) {
    return Fail(ZOLVIC_ERR_UNKNOWN, row_text, site);
  }
  if constexpr (kBytes) {
    SumAreaRowsDownFirst(src, dst, tabs, lanes.get());
  } else {
    SumAreaRows(src, dst, tabs, lanes.get());
  }
  return ZOLVIC_OK;
}

// Hands a horizontal factor above 7 to the portable decimation: a column would need more than its
// eight slots.
template <typename T>
int NeonDownscale(PlaneView<const T> src, PlaneView<T> dst, Downscale<T>* portable,
                  CallSite site = {}) {
  // An empty destination has no factors, and nothing to write.
  if (dst.width < 1 || dst.height < 1) return ZOLVIC_OK;
  if (static_cast<double>(src.width) / dst.width > 7.0) {
    const int unit = static_cast<int>(sizeof(T));
    return portable(src.data, dst.data, src.width, src.height, src.pitch / unit, dst.width,
                    dst.height, dst.pitch / unit);
  }
  if constexpr (std::is_same_v<T, uint8_t>) {
    // The 16-bit fields hold every index and entry count below these; past them the same tables
    // take 32-bit indices.
    if (src.width < 65536 && int64_t{src.height} + dst.height < 65536) {
      return DecimateByArea<T, uint16_t, uint16_t>(
          src, dst, ComputeAreaXTabNeon, "ComputeAreaXTabNeon fail...", ComputeAreaYTabNeon,
          "ComputeAreaYTabNeon fail...", site);
    }
    return DecimateByArea<T, int32_t, uint32_t>(
        src, dst, ComputeAreaXTabWideNeon, "ComputeAreaXTabNeon fail...", ComputeAreaYTabWideNeon,
        "ComputeAreaYTabNeon fail...", site);
  } else {
    return DecimateByArea<T, int32_t, uint32_t>(
        src, dst, ComputeAreaXTabU16Neon, "ComputeAreaXTabU16Neon fail...", ComputeAreaYTabU16Neon,
        "ComputeAreaYTabU16Neon fail...", site);
  }
}

int ResizeAreaU8C1NeonDownscale(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  return NeonDownscale(src, dst, ResizeAreaU8C1Downscale);
}

int ResizeAreaU16C1NeonDownscale(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst) {
  return NeonDownscale(src, dst, ResizeAreaU16C1Downscale);
}

int ResizeAreaS16C1NeonDownscale(PlaneView<const int16_t> src, PlaneView<int16_t> dst) {
  return NeonDownscale(src, dst, ResizeAreaS16C1Downscale);
}

template <typename T>
struct AreaSteps {
  int (*upscale)(PlaneView<const T>, PlaneView<T>);
  int (*by_4)(PlaneView<const T>, PlaneView<T>);
  int (*by_2)(PlaneView<const T>, PlaneView<T>);
  int (*by_8)(PlaneView<const T>, PlaneView<T>);
  int (*downscale)(PlaneView<const T>, PlaneView<T>);
};

template <typename T>
int AreaComm(const ZolvicMat& src_mat, const ZolvicMat& dst_mat, const AreaSteps<T>& steps,
             const char* type_text, CallSite site = {}) {
  ZOLVIC_TRY(CheckAreaOperands(src_mat, dst_mat, kElemTypeOf<T>, type_text, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst_mat, 1, site));
  const auto src = PlaneOf<const T>(src_mat);
  const auto dst = PlaneOf<T>(dst_mat);
  const ZolvicSize from = src.size(), to = dst.size();
  if (AreaGrows(from, to)) return steps.upscale(src, dst);
  if (IsMultiple(from, to, 4)) return steps.by_4(src, dst);
  if (IsMultiple(from, to, 2)) return steps.by_2(src, dst);
  if (IsMultiple(from, to, 8)) return steps.by_8(src, dst);
  return steps.downscale(src, dst);
}

// The named paths and generic kernels of bilinear and bicubic resize: each reports under its own
// name when its memory runs out, and then returns -1.
#define RESIZE_PATH(name, T, text, ...)                           \
  int name(PlaneView<const T> src, PlaneView<T> dst) {            \
    return __VA_ARGS__(src, dst, {text, ZOLVIC_ERR_UNKNOWN, {}}); \
  }
RESIZE_PATH(ResizeBilinearUpscaleX2U8C1Neon, uint8_t, kHeapFail, EnlargeBilinear<kNeon, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4U8C1Neon, uint8_t, kHeapFail, EnlargeBilinear<kNeon, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX2U16C1Neon, uint16_t, kHeapFail, EnlargeBilinear<kNeon, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4U16C1Neon, uint16_t, kHeapFail, EnlargeBilinear<kNeon, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX2S16C1Neon, int16_t, kHeapFail, EnlargeBilinear<kNeon, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4S16C1Neon, int16_t, kHeapFail, EnlargeBilinear<kNeon, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX2F32C1Neon, float, kHeapFail, EnlargeBilinear<kNeon, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4F32C1Neon, float, kHeapFail, EnlargeBilinear<kNeon, 4>)
RESIZE_PATH(ResizeBilinearU8C1Neon, uint8_t, kHeapFail, ResizeBilinearByTaps<kNeon, uint8_t, 1>)
RESIZE_PATH(ResizeBilinearU16C1Neon, uint16_t, kHeapFail, ResizeBilinearByTaps<kNeon, uint16_t, 1>)
RESIZE_PATH(ResizeBilinearS16C1Neon, int16_t, kHeapFail, ResizeBilinearByTaps<kNeon, int16_t, 1>)
RESIZE_PATH(ResizeBilinearF32C1Neon, float, kHeapFail, ResizeBilinearByTaps<kNeon, float, 1>)
RESIZE_PATH(ResizeBilinearF32C4Neon, float, kHeapFail, ResizeBilinearByTaps<kNeon, float, 4>)
RESIZE_PATH(ResizeBicubicDownscaleX2U8C1Neon, uint8_t, kHeapFail, HalveBicubic<kNeon>)
RESIZE_PATH(ResizeBicubicDownscaleX2F32C1Neon, float, kHeapFail, HalveBicubic<kNeon>)
RESIZE_PATH(ResizeBicubicU8C1Neon, uint8_t, kHeapFailDots, ResizeBicubicByTaps<kNeon, uint8_t>)
RESIZE_PATH(ResizeBicubicF32C1Neon, float, kHeapFail, ResizeBicubicByTaps<kNeon, float>)
#undef RESIZE_PATH

template <typename T, int kChannels = 1>
int BilinearComm(const ZolvicMat& src, const ZolvicMat& dst, const BilinearPaths<T>& paths,
                 CallSite site = {}) {
  ZOLVIC_TRY(RefuseChannelsFirst(src, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst, kChannels, site));
  return ChooseBilinear<kNeon, T, kChannels>(PlaneOf<const T>(src), PlaneOf<T>(dst), paths);
}

template <typename T>
int BicubicComm(const ZolvicMat& src, const ZolvicMat& dst, PlaneKernel<T>* halve,
                PlaneKernel<T>* generic, CallSite site = {}) {
  ZOLVIC_TRY(RefuseChannelsFirst(src, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst, 1, site));
  return ChooseBicubic<kNeon>(PlaneOf<const T>(src), PlaneOf<T>(dst), halve, generic);
}

}  // namespace

int ResizeBilinearU8C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<uint8_t>(
      *src, *dst,
      {ResizeBilinearU8C1Neon, ResizeBilinearUpscaleX2U8C1Neon, ResizeBilinearUpscaleX4U8C1Neon});
}

int ResizeBilinearU16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<uint16_t>(*src, *dst,
                                {ResizeBilinearU16C1Neon, ResizeBilinearUpscaleX2U16C1Neon,
                                 ResizeBilinearUpscaleX4U16C1Neon});
}

int ResizeBilinearS16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<int16_t>(*src, *dst,
                               {ResizeBilinearS16C1Neon, ResizeBilinearUpscaleX2S16C1Neon,
                                ResizeBilinearUpscaleX4S16C1Neon});
}

int ResizeBilinearF32C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<float>(*src, *dst,
                             {ResizeBilinearF32C1Neon, ResizeBilinearUpscaleX2F32C1Neon,
                              ResizeBilinearUpscaleX4F32C1Neon});
}

int ResizeBilinearF32C4NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  BilinearPaths<float> paths{ResizeBilinearF32C4Neon};
  paths.halves = false;
  return BilinearComm<float, 4>(*src, *dst, paths);
}

// Out of line, so that its own counts and frames show in profiles and coverage.
[[gnu::noinline]] int ResizeBilinearU8C3NeonComm(const ZolvicMat& src) {
  return RefuseChannelsFirst(src);
}

// One pixel's three sums in a vector step, from an 8-byte load at its left tap that stays inside
// the row; the rest as the portable kernel does it.
struct LinearC3Neon {
  static void Across(const uint8_t* row, const LinearC3Coef& coef, int32_t* sums, int pixels) {
    // The last source column whose 8-byte load ends inside a row of `ws` pixels.
    const uint32_t last_load = coef.source_width >= 3 ? 3 * (coef.source_width - 3) : 0;
    const int vector_end = std::min(coef.xmax, pixels);
    int x = 0;
    for (; x < vector_end; ++x) {
      const uint32_t o = coef.col_offsets[3 * x];
      if (coef.source_width < 3 || o > last_load) break;
      const uint8x8_t bytes = vld1_u8(row + o);
      const int32x4_t left = vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(vmovl_u8(bytes))));
      const int32x4_t right =
          vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(vmovl_u8(vext_u8(bytes, bytes, 3)))));
      const uint16_t* w = coef.col_weights + 6 * x;
      const int32x4_t sum = vmlaq_n_s32(vmulq_n_s32(left, w[0]), right, w[1]);
      vst1_s32(sums + 3 * x, vget_low_s32(sum));
      vst1q_lane_s32(sums + 3 * x + 2, sum, 2);
    }
    for (int j = 3 * x; j < 3 * pixels; ++j) sums[j] = LinearC3Portable::Across(row, coef, j);
  }

  // Eight bytes a step; the last group of fewer through a zero-padded temporary.
  static void Down(const int32_t* upper, const int32_t* lower, int b0, int b1, uint8_t* out,
                   int length) {
    const auto eight = [=](const int32_t* u, const int32_t* d) {
      const auto quad = [=](int i) {
        const int32x4_t sum = vmlaq_n_s32(vmulq_n_s32(vld1q_s32(u + i), b0), vld1q_s32(d + i), b1);
        return vqmovun_s32(RoundingShiftQuad<2 * kWeightBits>(sum));
      };
      return vqmovn_u16(vcombine_u16(quad(0), quad(4)));
    };
    int j = 0;
    for (; j + 8 <= length; j += 8) vst1_u8(out + j, eight(upper + j, lower + j));
    if (j == length) return;
    int32_t u[8] = {}, d[8] = {};
    uint8_t bytes[8];
    std::copy(upper + j, upper + length, u);
    std::copy(lower + j, lower + length, d);
    vst1_u8(bytes, eight(u, d));
    std::copy_n(bytes, length - j, out + j);
  }
};

// Its coefficients and rows are one block, whose failure it does not report.
int ResizeBilinearU8C3Neon(const ZolvicMat* src_mat, ZolvicMat* dst_mat) {
  ZOLVIC_TRY(ResizeBilinearU8C3NeonComm(*src_mat));
  ZOLVIC_TRY(RefuseNarrowRows(*dst_mat, 3));
  const auto src = PlaneOf<const uint8_t>(*src_mat);
  const auto dst = PlaneOf<uint8_t>(*dst_mat);
  const size_t words = LinearC3Coef::Words(dst.width, dst.height);
  const size_t length = size_t{3} * dst.width;
  const Block<uint32_t[]> block = AllocateArray<uint32_t>(words + 2 * length);
  if (!block) return ZOLVIC_ERR_NULL_PTR;
  const LinearC3Coef coef(block.get(), src.width, src.height, dst.width, dst.height);
  int32_t* rows = reinterpret_cast<int32_t*>(block.get() + words);
  ResizeLinearC3Rows<LinearC3Neon>(src, dst, coef, rows, rows + length);
  return ZOLVIC_OK;
}

int ResizeBicubicU8C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  return BicubicComm<uint8_t>(*src, *dst, ResizeBicubicDownscaleX2U8C1Neon, ResizeBicubicU8C1Neon);
}

int ResizeBicubicF32C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  return BicubicComm<float>(*src, *dst, ResizeBicubicDownscaleX2F32C1Neon, ResizeBicubicF32C1Neon);
}

int ResizeAreaU8C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "ResizeAreaU8C1NeonComm null ptr");
  return AreaComm<uint8_t>(*src, *dst,
                           {ResizeAreaU8C1NeonUpscale, ResizeU8C1FastAreaDownscaleNeonX4Y4,
                            ResizeU8C1FastAreaDownscaleNeonX2Y2,
                            ResizeU8C1FastAreaDownscaleNeonX8Y8, ResizeAreaU8C1NeonDownscale},
                           "only support u8 elem type");
}

int ResizeAreaU16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "ResizeAreaU16C1NeonComm null ptr");
  return AreaComm<uint16_t>(*src, *dst,
                            {ResizeAreaU16C1NeonUpscale, ShrinkByMeans<kNeon, 4, 4, 1, uint16_t>,
                             ShrinkByMeans<kNeon, 2, 2, 1, uint16_t>,
                             ResizeU16C1FastAreaDownscaleNeonX8Y8, ResizeAreaU16C1NeonDownscale},
                            "only support u16 elem type");
}

int ResizeAreaS16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "ResizeAreaS16C1NeonComm null ptr");
  return AreaComm<int16_t>(*src, *dst,
                           {ResizeAreaS16C1NeonUpscale, ShrinkByMeans<kNeon, 4, 4, 1, int16_t>,
                            ShrinkByMeans<kNeon, 2, 2, 1, int16_t>,
                            ResizeS16C1FastAreaDownscaleNeonX8Y8, ResizeAreaS16C1NeonDownscale},
                           "only support s16 elem type");
}

// Out of line, so that its own counts and frames show in profiles and coverage.
[[gnu::noinline]] int Yuv420BilinearScaleYNeon(const uint8_t* src, uint8_t* dst, int sw, int sh,
                                               int src_pitch, int dw, int dh, int dst_pitch,
                                               double /*scale_x*/, double /*scale_y*/) {
  return ScaleFramePlane<kNeon, 1>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch, {});
}

// Out of line, so that its own counts and frames show in profiles and coverage.
[[gnu::noinline]] int Yuv444BilinearScaleYNeon(const uint8_t* src, uint8_t* dst, int sw, int sh,
                                               int src_pitch, int dw, int dh, int dst_pitch,
                                               double /*scale_x*/, double /*scale_y*/) {
  return ScaleFramePlane<kNeon, 1>(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch, {});
}

#if defined(__AVX2__)
// On x86 a chroma row is made eight pairs (16 bytes) a step: each pair's four source bytes of a
// row in one 32-bit lane of a gather, where the pair's right sample is the one after its left,
// put in the order of the weights' table (U left, U right, V left, V right) and summed by
// multiply-adds of 16 bits; the two rows' sums weighed in 32-bit lanes. The same integer sums
// and rounding as the vector step below. Returns the bytes done, a multiple of 16.
class ChromaPairSteps {
 public:
  static constexpr int kMaxPairs = 1024;

  // The leading steps whose pairs all have their right sample just after the left one.
  ChromaPairSteps(const uint16_t* weights, const int32_t* offsets, int dw) : weights_(weights) {
    const int pairs = dw / 2 <= kMaxPairs ? dw / 2 : 0;
    int k = 0;
    for (; k < pairs && offsets[4 * k + 1] == offsets[4 * k] + 2; ++k) lefts_[k] = offsets[4 * k];
    steps_ = k / 8;
  }

  int Row(const uint8_t* top, const uint8_t* bottom, uint32_t up, uint32_t down,
          uint8_t* out) const {
    const __m256i order = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0,
                                           2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
    const __m256i up_weight = _mm256_set1_epi32(static_cast<int>(up));
    const __m256i down_weight = _mm256_set1_epi32(static_cast<int>(down));
    const __m256i half = _mm256_set1_epi32(1 << (2 * kWeightBits - 1));
    for (int step = 0; step < steps_; ++step) {
      const int k = 8 * step;
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lefts_ + k));
      const __m256i w_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights_ + 4 * k));
      const __m256i w_high =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights_ + 4 * k + 16));
      // The sums across of the row's 16 bytes, the first eight and the next eight.
      const auto across = [&](const uint8_t* row, __m256i& low, __m256i& high) {
        const __m256i quads = _mm256_shuffle_epi8(
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 1), order);
        low = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(quads)), w_low);
        high = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(quads, 1)), w_high);
      };
      __m256i upper_low, upper_high, lower_low, lower_high;
      across(top, upper_low, upper_high);
      across(bottom, lower_low, lower_high);
      const auto down_of = [&](__m256i upper, __m256i lower) {
        const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(upper, up_weight),
                                             _mm256_mullo_epi32(lower, down_weight));
        return _mm256_srli_epi32(_mm256_add_epi32(sum, half), 2 * kWeightBits);
      };
      // Words 0-3 and 8-11 of the low eight, 4-7 and 12-15 of the high eight, then bytes.
      const __m256i words = _mm256_permute4x64_epi64(
          _mm256_packus_epi32(down_of(upper_low, lower_low), down_of(upper_high, lower_high)),
          0xD8);
      const __m256i bytes = _mm256_packus_epi16(words, words);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k),
                       _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
    }
    return 16 * steps_;
  }

 private:
  const uint16_t* weights_;
  int steps_;
  int32_t lefts_[kMaxPairs];
};
#endif

// From the portable chroma tables, with the vertical step in vectors of eight bytes.
int Yuv420BilinearScaleUVNeon(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch,
                              int dw, int dh, int dst_pitch, double scale_x, double scale_y) {
  const Block<uint16_t[]> weights = AllocateEntries<uint16_t>(2 * dw + dh);
  const Block<int32_t[]> offsets = AllocateEntries<int32_t>(2 * dw + 2 * dh);
  const Block<uint32_t[]> sums = AllocateEntries<uint32_t>(2 * dw);
  if (!weights || !offsets || !sums) return FailHeap(ZOLVIC_ERR_UNKNOWN);
  Yuv420BilinearUVTable(sw, sh, src_pitch, dw, dh, scale_x, scale_y, weights.get(), offsets.get());
  constexpr uint32_t kUnit = 1 << kWeightBits;
  uint32_t* upper = sums.get();
  uint32_t* lower = upper + dw;
#if defined(__AVX2__)
  const ChromaPairSteps steps(weights.get(), offsets.get(), dw);
#endif
  for (int r = 0; r < dh; ++r) {
    const uint8_t* top = src + offsets[2 * dw + 2 * r];
    const uint8_t* bottom = src + offsets[2 * dw + 2 * r + 1];
    const uint32_t down = weights[2 * dw + r], up = kUnit - down;
#if defined(__AVX2__)
    // The steps' bytes, then the rest one by one with the same sums.
    uint8_t* row_out = dst + static_cast<ptrdiff_t>(r) * dst_pitch;
    for (int i = steps.Row(top, bottom, up, down, row_out); i < dw; ++i) {
      const int left = 2 * i, right = left + 1;
      const uint32_t above = weights[left] * uint32_t{top[offsets[left]]} +
                             weights[right] * uint32_t{top[offsets[right]]};
      const uint32_t below = weights[left] * uint32_t{bottom[offsets[left]]} +
                             weights[right] * uint32_t{bottom[offsets[right]]};
      const uint32_t sum = above * up + below * down + (1U << (2 * kWeightBits - 1));
      row_out[i] = static_cast<uint8_t>(std::min<uint32_t>(sum >> (2 * kWeightBits), 255));
    }
    continue;
#endif
    // Each byte of a pair has its own two slots of the tables.
    for (int i = 0; i < dw; ++i) {
      const int left = 2 * i, right = left + 1;
      upper[i] = weights[left] * uint32_t{top[offsets[left]]} +
                 weights[right] * uint32_t{top[offsets[right]]};
      lower[i] = weights[left] * uint32_t{bottom[offsets[left]]} +
                 weights[right] * uint32_t{bottom[offsets[right]]};
    }
    uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dst_pitch;
    int i = 0;
    for (; i + 8 <= dw; i += 8) {
      const auto half = [&](int at) {
        const uint32x4_t sum =
            vmlaq_n_u32(vmulq_n_u32(vld1q_u32(upper + at), up), vld1q_u32(lower + at), down);
        return vqmovn_u32(vrshrq_n_u32(sum, 2 * kWeightBits));
      };
      vst1_u8(out + i, vqmovn_u16(vcombine_u16(half(i), half(i + 4))));
    }
    for (; i < dw; ++i) {
      const uint32_t sum = upper[i] * up + lower[i] * down + (1U << (2 * kWeightBits - 1));
      out[i] = static_cast<uint8_t>(std::min<uint32_t>(sum >> (2 * kWeightBits), 255));
    }
  }
  return ZOLVIC_OK;
}

int Yuv420BilinearScaleU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "nullptr");
  return Yuv420Scale<Yuv420Bilinear<Yuv420BilinearScaleYNeon, Yuv420BilinearScaleUVNeon>>(*src,
                                                                                          *dst);
}

int Yuv420BilinearScaleRoiU8Neon(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                                 ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "nullptr");
  return Yuv420ScaleRoi<Yuv420Bilinear<Yuv420BilinearScaleYNeon, Yuv420BilinearScaleUVNeon>>(
      *src, origin, size, *dst);
}

int Yuv444BilinearScaleU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "nullptr");
  return Yuv444Bilinear<Yuv444BilinearScaleYNeon>(*src, *dst);
}

}  // namespace zolvic
