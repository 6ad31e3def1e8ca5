// A step converts 16 pixels of an 8-bit source or 8 of any other: its elements are loaded in
// full registers, widened to 32-bit lanes, converted, and narrowed back. Three channels are split
// by the de-interleaving loads and joined by the interleaving stores.
#include "basic/mat/none/convert.h"

#include "basic/mat/convert.h"
#include "basic/utils/bands.h"
#include "basic/utils/neon.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {
namespace {

template <typename T, typename U>
constexpr bool kIs = std::is_same_v<T, U>;

// The pixels of one step, by source type.
template <typename From>
constexpr int kStep = sizeof(From) == 1 ? 16 : 8;

// The elements of a step as 32-bit lanes, four to a register: the values of the narrower types,
// the bits of the 32-bit ones.
template <typename From>
struct Lanes {
  int32x4_t v[kStep<From> / 4];
};

template <typename From>
Lanes<From> Widen16(int16x8_t low, int16x8_t high) {
  return {{vmovl_s16(vget_low_s16(low)), vmovl_high_s16(low), vmovl_s16(vget_low_s16(high)),
           vmovl_high_s16(high)}};
}

Lanes<uint8_t> Widen(uint8x16_t v) {
  return Widen16<uint8_t>(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(v))),
                          vreinterpretq_s16_u16(vmovl_high_u8(v)));
}
Lanes<int8_t> Widen(int8x16_t v) {
  return Widen16<int8_t>(vmovl_s8(vget_low_s8(v)), vmovl_high_s8(v));
}
Lanes<uint16_t> Widen(uint16x8_t v) {
  return {{vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v))),
           vreinterpretq_s32_u32(vmovl_high_u16(v))}};
}
Lanes<int16_t> Widen(int16x8_t v) { return {{vmovl_s16(vget_low_s16(v)), vmovl_high_s16(v)}}; }

template <typename From>
Lanes<From> Load(const From* from) {
  if constexpr (kIs<From, uint8_t>) {
    return Widen(vld1q_u8(from));
  } else if constexpr (kIs<From, int8_t>) {
    return Widen(vld1q_s8(from));
  } else if constexpr (kIs<From, uint16_t>) {
    return Widen(vld1q_u16(from));
  } else if constexpr (kIs<From, int16_t>) {
    return Widen(vld1q_s16(from));
  } else {
    const auto* words = reinterpret_cast<const int32_t*>(from);
    return {{vld1q_s32(words), vld1q_s32(words + 4)}};
  }
}

// The three channels of a step of pixels.
template <typename From>
void Load3(const From* from, Lanes<From> (&channels)[3]) {
  const auto split = [&](auto planes) {
    for (int c = 0; c < 3; ++c) channels[c] = Widen(planes.val[c]);
  };
  if constexpr (kIs<From, uint8_t>) {
    split(vld3q_u8(from));
  } else if constexpr (kIs<From, int8_t>) {
    split(vld3q_s8(from));
  } else if constexpr (kIs<From, uint16_t>) {
    split(vld3q_u16(from));
  } else if constexpr (kIs<From, int16_t>) {
    split(vld3q_s16(from));
  } else {
    const auto* words = reinterpret_cast<const int32_t*>(from);
    const int32x4x3_t first = vld3q_s32(words), second = vld3q_s32(words + 12);
    for (int c = 0; c < 3; ++c) channels[c] = {{first.val[c], second.val[c]}};
  }
}

// 32-bit lanes to 16 bits with saturation, signed or not.
template <typename To>
auto Narrow32(int32x4_t low, int32x4_t high) {
  if constexpr (std::is_signed_v<To>) {
    return vcombine_s16(vqmovn_s32(low), vqmovn_s32(high));
  } else {
    return vcombine_u16(vqmovun_s32(low), vqmovun_s32(high));
  }
}

// The destination registers of a step: one or two of 8- or 16-bit lanes, or the 32-bit lanes.
template <typename To, typename From>
auto Narrow(const Lanes<From>& lanes) {
  constexpr int kGroups = kStep<From> / 4;
  if constexpr (sizeof(To) == 1) {
    const auto narrow = [](auto wide) {
      if constexpr (kIs<To, int8_t>) {
        return vqmovn_s16(wide);
      } else {
        return vqmovn_u16(wide);
      }
    };
    const auto low = narrow(Narrow32<To>(lanes.v[0], lanes.v[1]));
    if constexpr (kGroups == 4) {
      const auto high = narrow(Narrow32<To>(lanes.v[2], lanes.v[3]));
      if constexpr (kIs<To, int8_t>) {
        return vcombine_s8(low, high);
      } else {
        return vcombine_u8(low, high);
      }
    } else {
      return low;
    }
  } else if constexpr (sizeof(To) == 2) {
    using Wide = decltype(Narrow32<To>(lanes.v[0], lanes.v[1]));
    std::array<Wide, kGroups / 2> halves;
    for (int i = 0; i < kGroups / 2; ++i)
      halves[i] = Narrow32<To>(lanes.v[2 * i], lanes.v[2 * i + 1]);
    return halves;
  } else {
    return lanes;
  }
}

template <typename To, typename From>
void Store(To* to, const Lanes<From>& lanes) {
  const auto narrow = Narrow<To>(lanes);
  if constexpr (sizeof(To) == 1 && kStep<From> == 16) {
    if constexpr (kIs<To, int8_t>) vst1q_s8(to, narrow);
    if constexpr (kIs<To, uint8_t>) vst1q_u8(to, narrow);
  } else if constexpr (sizeof(To) == 1) {
    if constexpr (kIs<To, int8_t>) vst1_s8(to, narrow);
    if constexpr (kIs<To, uint8_t>) vst1_u8(to, narrow);
  } else if constexpr (sizeof(To) == 2) {
    for (size_t i = 0; i < narrow.size(); ++i) {
      if constexpr (kIs<To, int16_t>) vst1q_s16(to + 8 * i, narrow[i]);
      if constexpr (kIs<To, uint16_t>) vst1q_u16(to + 8 * i, narrow[i]);
    }
  } else {
    auto* words = reinterpret_cast<int32_t*>(to);
    for (size_t i = 0; i < std::size(narrow.v); ++i) vst1q_s32(words + 4 * i, narrow.v[i]);
  }
}

template <typename To, typename From>
void Store3(To* to, const Lanes<From> (&channels)[3]) {
  const auto n0 = Narrow<To>(channels[0]), n1 = Narrow<To>(channels[1]),
             n2 = Narrow<To>(channels[2]);
  if constexpr (sizeof(To) == 1 && kStep<From> == 16) {
    if constexpr (kIs<To, int8_t>) vst3q_s8(to, (int8x16x3_t{{n0, n1, n2}}));
    if constexpr (kIs<To, uint8_t>) vst3q_u8(to, (uint8x16x3_t{{n0, n1, n2}}));
  } else if constexpr (sizeof(To) == 1) {
    if constexpr (kIs<To, int8_t>) vst3_s8(to, (int8x8x3_t{{n0, n1, n2}}));
    if constexpr (kIs<To, uint8_t>) vst3_u8(to, (uint8x8x3_t{{n0, n1, n2}}));
  } else if constexpr (sizeof(To) == 2) {
    for (size_t i = 0; i < n0.size(); ++i) {
      if constexpr (kIs<To, int16_t>) vst3q_s16(to + 24 * i, (int16x8x3_t{{n0[i], n1[i], n2[i]}}));
      if constexpr (kIs<To, uint16_t>) {
        vst3q_u16(to + 24 * i, (uint16x8x3_t{{n0[i], n1[i], n2[i]}}));
      }
    }
  } else {
    auto* words = reinterpret_cast<int32_t*>(to);
    for (size_t i = 0; i < std::size(n0.v); ++i) {
      vst3q_s32(words + 12 * i, (int32x4x3_t{{n0.v[i], n1.v[i], n2.v[i]}}));
    }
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

#if defined(__AVX2__)
// Where NEON is translated, Scale's step from bytes to bytes in 32-byte registers: the same fused
// multiply-add, rounded to nearest even and saturated, NaN giving 0. x86's conversion gives the
// least integer for NaN and for what 32 bits cannot hold, so a value is first held to at most 255
// (NaN passes): what is left of those, NaN and values below the least integer, narrows to 0.
void ScaleBytes(const uint8_t* from, uint8_t* to, const Scale<uint8_t, uint8_t>& scale) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const auto scaled = [&](__m128i eight) {
    const __m256 value = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight)),
                                         _mm256_set1_ps(scale.alpha), _mm256_set1_ps(scale.beta));
    return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_set1_ps(255), value));
  };
  const __m256i words = _mm256_permute4x64_epi64(
      _mm256_packus_epi32(scaled(bytes), scaled(_mm_srli_si128(bytes, 8))), 0xD8);
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(to),
      _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}
#endif

template <typename From, typename Operation>
Lanes<From> Apply(const Operation& operation, Lanes<From> lanes) {
  for (int32x4_t& v : lanes.v) v = operation.Vector(v);
  return lanes;
}

// Rows of one or three channels; other counts go as rows of single elements.
template <typename From, typename To, typename Operation>
void ConvertRows(PlaneView<const From> src, PlaneView<To> dst, Operation operation) {
  constexpr int kPixels = kStep<From>;
  const bool one_run = static_cast<size_t>(src.pitch) == src.row_bytes() &&
                       static_cast<size_t>(dst.pitch) == dst.row_bytes();
  const int channels = src.channels == 3 ? 3 : 1;
  const int pixels = (one_run ? src.width * src.height : src.width) * src.channels / channels;
  const int vector_end = pixels / kPixels * kPixels * channels;
  const int end = pixels * channels;
  for (int y = 0; y < (one_run ? 1 : src.height); ++y) {
    const From* from = src.row(y);
    To* to = dst.row(y);
    for (int i = 0; i < vector_end; i += kPixels * channels) {
      if (channels == 3) {
        Lanes<From> planes[3];
        Load3(from + i, planes);
        for (Lanes<From>& plane : planes) plane = Apply(operation, plane);
        Store3(to + i, planes);
      } else {
#if defined(__AVX2__)
        if constexpr (std::is_same_v<Operation, Scale<uint8_t, uint8_t>>) {
          ScaleBytes(from + i, to + i, operation);
          continue;
        }
#endif
        Store(to + i, Apply(operation, Load(from + i)));
      }
    }
    for (int i = vector_end; i < end; ++i) to[i] = operation.Scalar(from[i]);
  }
}

// The body of every NEON kernel; `site` is the kernel's.
template <typename From, typename To>
int ConvertNeon(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta, CallSite site = {}) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckConvertShapes(*src, *dst, /*portable=*/false, site));
  const PlaneView<const From> in = PlaneOf<const From>(*src);
  const PlaneView<To> out = PlaneOf<To>(*dst);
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

#define KERNEL(kernel, S, From, D, To)                                        \
  int kernel(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta) { \
    return ConvertNeon<From, To>(src, dst, alpha, beta);                      \
  }
ZOLVIC_NEON_CONVERSIONS(KERNEL)
#undef KERNEL

void ReleaseBand(ZolvicConvertBandTask& band) {
  ZolvicDeleteMat(&band.src);
  ZolvicDeleteMat(&band.dst);
}

int ConvertToNeonTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& band = *static_cast<ZolvicConvertBandTask*>(task->arg);
  // A band whose crop could not be made is refused by its kernel.
  return FinishBand(*task, band, band.kernel(band.src, band.dst, band.alpha, band.beta));
}

int ConvertToNeon(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta, int thread_num) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckConvertKinds(*src, *dst));
  const ConvertRow* row = FindRow(kRows, {src->type(), dst->type()});
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "failed to get func");
  if (!row->kernel) return FailNull();
  const CallSite site;  // A failing kernel is passed on under this back end's name.
  const auto alone = [&] {
    return RunKernel(row, {"failed to get func", site}, src, dst, alpha, beta);
  };
  if (thread_num < 1 || !UtilsGetWorkerPool()) return alone();
  // Bands are crops of the source's width, so the shapes are compared first, as the kernel would
  // on the whole matrices.
  if (CheckConvertShapes(*src, *dst, /*portable=*/false, {__LINE__, row->name}) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, row->name);
  }
  const auto band = [&](int start, int end) {
    const ZolvicSize size = {src->width(), end - start};
    return ZolvicConvertBandTask{ZolvicCropMat(src, 0, {0, start}, size),
                                 ZolvicCropMat(dst, 0, {0, start}, size),
                                 alpha,
                                 beta,
                                 ZOLVIC_OK,
                                 row->kernel};
  };
  return RunBands<ZolvicConvertBandTask>(kConvertBands, src->height(), thread_num,
                                         ConvertToNeonTaskCallBack, band, alone);
}

}  // namespace zolvic
