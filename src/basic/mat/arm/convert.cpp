// Each step widens eight elements to 32-bit lanes, works on those, and narrows them again.
#include "basic/mat/none/convert.h"

#include "basic/mat/convert.h"
#include "basic/utils/bands.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

template <typename T, typename U>
constexpr bool kIs = std::is_same_v<T, U>;

// The values of the narrower types, the bits of the 32-bit ones.
template <typename T>
int32x4x2_t LoadLanes(const T* from) {
  const auto widen = [](int16x8_t v) {
    return int32x4x2_t{{vmovl_s16(vget_low_s16(v)), vmovl_high_s16(v)}};
  };
  if constexpr (kIs<T, uint8_t>) {
    return widen(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(from))));
  } else if constexpr (kIs<T, int8_t>) {
    return widen(vmovl_s8(vld1_s8(from)));
  } else if constexpr (kIs<T, int16_t>) {
    return widen(vld1q_s16(from));
  } else if constexpr (kIs<T, uint16_t>) {
    const uint16x8_t v = vld1q_u16(from);
    return {{vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v))),
             vreinterpretq_s32_u32(vmovl_high_u16(v))}};
  } else {
    const auto* bytes = reinterpret_cast<const int8_t*>(from);
    return {{vreinterpretq_s32_s8(vld1q_s8(bytes)), vreinterpretq_s32_s8(vld1q_s8(bytes + 16))}};
  }
}

// Saturates to the narrower types; stores the bits of the 32-bit ones.
template <typename T>
void StoreLanes(T* to, int32x4_t low, int32x4_t high) {
  if constexpr (kIs<T, uint16_t>) {
    vst1q_u16(to, vcombine_u16(vqmovun_s32(low), vqmovun_s32(high)));
  } else if constexpr (sizeof(T) < 4) {
    const int16x8_t narrow = vcombine_s16(vqmovn_s32(low), vqmovn_s32(high));
    if constexpr (kIs<T, int16_t>) vst1q_s16(to, narrow);
    if constexpr (kIs<T, int8_t>) vst1_s8(to, vqmovn_s16(narrow));
    if constexpr (kIs<T, uint8_t>) vst1_u8(to, vqmovun_s16(narrow));
  } else {
    vst1q_s8(reinterpret_cast<int8_t*>(to), vreinterpretq_s8_s32(low));
    vst1q_s8(reinterpret_cast<int8_t*>(to + 4), vreinterpretq_s8_s32(high));
  }
}

template <typename From>
float32x4_t ToFloat(int32x4_t lanes) {
  if constexpr (kIs<From, float>) return vreinterpretq_f32_s32(lanes);
  if constexpr (kIs<From, uint32_t>) return vcvtq_f32_u32(vreinterpretq_u32_s32(lanes));
  return vcvtq_f32_s32(lanes);
}

// Unlike the scalar rule, this gives 0 for NaN whatever the type.
template <typename To>
int32x4_t FromFloat(float32x4_t value) {
  if constexpr (kIs<To, float>) return vreinterpretq_s32_f32(value);
  if constexpr (kIs<To, uint32_t>) return vmaxq_s32(vcvtnq_s32_f32(value), vdupq_n_s32(0));
  return vcvtnq_s32_f32(value);
}

template <typename From, typename To>
struct Scale {
  To Scalar(From x) const {
    return ConvertElement<To>(std::fma(static_cast<float>(x), alpha, beta));
  }
  int32x4_t Vector(int32x4_t x) const {
    return FromFloat<To>(vfmaq_f32(vdupq_n_f32(beta), ToFloat<From>(x), vdupq_n_f32(alpha)));
  }

  float alpha;
  float beta;
};

// For alpha 1 and beta 0. Between integers the vector form is exact beyond 2^24; the scalar is not.
template <typename From, typename To>
struct Identity {
  To Scalar(From x) const { return ConvertElement<To>(static_cast<float>(x)); }
  int32x4_t Vector(int32x4_t x) const {
    if constexpr (kIs<From, To>) {
      return x;
    } else if constexpr (kIs<From, float> || kIs<To, float>) {
      return FromFloat<To>(ToFloat<From>(x));
    } else if constexpr (kIs<From, uint32_t>) {
      return vreinterpretq_s32_u32(vminq_u32(vreinterpretq_u32_s32(x), vdupq_n_u32(INT32_MAX)));
    } else {
      return kIs<To, uint32_t> ? vmaxq_s32(x, vdupq_n_s32(0)) : x;
    }
  }
};

template <typename From, typename To, typename Operation>
void ConvertRows(PlaneView<const From> src, PlaneView<To> dst, Operation operation) {
  constexpr int kStepPixels = sizeof(From) == 1 ? 16 : 8;
  const bool one_run = static_cast<size_t>(src.pitch) == src.row_bytes() &&
                       static_cast<size_t>(dst.pitch) == dst.row_bytes();
  const int pixels = one_run ? src.width * src.height : src.width;
  const int vector_end = pixels / kStepPixels * kStepPixels * src.channels;
  const int end = pixels * src.channels;
  for (int y = 0; y < (one_run ? 1 : src.height); ++y) {
    const From* from = src.row(y);
    To* to = dst.row(y);
    for (int i = 0; i < vector_end; i += 8) {
      const int32x4x2_t lanes = LoadLanes(from + i);
      StoreLanes(to + i, operation.Vector(lanes.val[0]), operation.Vector(lanes.val[1]));
    }
    for (int i = vector_end; i < end; ++i) to[i] = operation.Scalar(from[i]);
  }
}

// The body of every NEON kernel; `site` is the kernel's.
template <typename From, typename To>
int ConvertNeon(const ZolvicMat& src, const ZolvicMat& dst, float alpha, float beta,
                CallSite site = {}) {
  ZOLVIC_TRY(CheckConvertShapes(src, dst, /*portable=*/false, site));
  const PlaneView<const From> in = PlaneOf<const From>(src);
  const PlaneView<To> out = PlaneOf<To>(dst);
  if (alpha == 1 && beta == 0) {
    ConvertRows(in, out, Identity<From, To>{});
  } else {
    ConvertRows(in, out, Scale<From, To>{alpha, beta});
  }
  return ZOLVIC_OK;
}

#define ROW(kernel, S, From, D, To) {{ZOLVIC_MAT_##S, ZOLVIC_MAT_##D}, kernel, #kernel},
constexpr ConvertRow kRows[] = {ZOLVIC_NEON_CONVERSIONS(ROW)};
#undef ROW

// Bands of ceil(h / n) rows, all of them on the pool; a refused band is left unconverted.
constexpr BandRule kConvertBands = {
    "ConvertToNeon",
    {BandSplit::kEqual, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
    {BandCombine::kOr},
};

}  // namespace

#define KERNEL(kernel, S, From, D, To)                                              \
  int kernel(const ZolvicMat& src, const ZolvicMat& dst, float alpha, float beta) { \
    return ConvertNeon<From, To>(src, dst, alpha, beta);                            \
  }
ZOLVIC_NEON_CONVERSIONS(KERNEL)
#undef KERNEL

int ConvertToNeonTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& band = *static_cast<ZolvicConvertBandTask*>(task->arg);
  return FinishBand(*task, band, band.kernel(band.src, band.dst, band.alpha, band.beta));
}

int ConvertToNeon(const ZolvicMat& src, const ZolvicMat& dst, float alpha, float beta,
                  int thread_num) {
  ZOLVIC_TRY(CheckConvertKinds(src, dst));
  const ConvertRow* row = FindRow(kRows, {src.type(), dst.type()});
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "failed to get func");
  if (!row->kernel) return FailNull();
  const auto alone = [&] { return RunKernel(row, "failed to get func", src, dst, alpha, beta); };
  if (thread_num < 1 || !UtilsGetWorkerPool()) return alone();
  // Bands are crops of the source's width, so the shapes are compared first, as the kernel would
  // on the whole matrices.
  if (CheckConvertShapes(src, dst, /*portable=*/false, {__LINE__, row->name}) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, row->name);
  }
  const auto band = [&](int start, int end) {
    const ZolvicSize size = {src.width(), end - start};
    return ZolvicConvertBandTask{MatWindow(src, {0, start}, size),
                                 MatWindow(dst, {0, start}, size),
                                 alpha,
                                 beta,
                                 ZOLVIC_OK,
                                 row->kernel};
  };
  return RunBands<ZolvicConvertBandTask>(kConvertBands, src.height(), thread_num,
                                         ConvertToNeonTaskCallBack, band, alone);
}

}  // namespace zolvic
