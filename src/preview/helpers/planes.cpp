// The helpers on bare planes that every frame passes through, and the chroma pair for images.
#include <algorithm>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/mat/core/img.h"
#include "basic/utils/log.h"
#include "basic/utils/plane_view.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

namespace {

template <typename Pairs, typename Samples>
bool SizesAgree(PlaneView<Pairs> uv, PlaneView<Samples> u, PlaneView<Samples> v) {
  const ZolvicSize pairs = {uv.width >> 1, uv.height};
  return u.size() == pairs && v.size() == pairs;
}

bool SpanFits(int start, int length, int limit) {
  return start >= 0 && length >= 0 && int64_t{start} + length <= limit;
}

#if defined(__AVX2__)
void MergePairs(const uint8_t* u, const uint8_t* v, uint8_t* pairs, int x, int end) {
  for (; x < end; ++x) {
    pairs[2 * x] = u[x];
    pairs[2 * x + 1] = v[x];
  }
}

// The 32 pairs from column x, stored as usual or, where kStream, around the caches (the 64 bytes
// from pairs + 2 x are then one whole cache line).
template <bool kStream>
void MergeStep(const uint8_t* u, const uint8_t* v, uint8_t* pairs, int x) {
  const __m256i us = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
  const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x));
  const __m256i low = _mm256_unpacklo_epi8(us, vs), high = _mm256_unpackhi_epi8(us, vs);
  const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
  const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
  auto* const to = reinterpret_cast<__m256i*>(pairs + 2 * x);
  if constexpr (kStream) {
    _mm256_stream_si256(to, first);
    _mm256_stream_si256(to + 1, second);
  } else {
    _mm256_storeu_si256(to, first);
    _mm256_storeu_si256(to + 1, second);
  }
}

// On x86, `count` pairs of a row from the rows of u and of v, 32 pairs a step. The output rows
// come from memory: each step asks for the part of the plane 1 KB ahead.
void MergeRow(const uint8_t* u, const uint8_t* v, uint8_t* pairs, int count) {
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    __builtin_prefetch(pairs + 2 * x + 1024, 1, 3);
    MergeStep<false>(u, v, pairs, x);
  }
  MergePairs(u, v, pairs, x, count);
}

// A plane of this many bytes or more goes around the caches: it outgrows a core's L2 and is the
// host's to read after the frame, so its lines would be read in only to be written over.
constexpr int64_t kStreamFrom = 512 * 1024;

// The same with the whole cache lines of the row stored around the caches, where its pairs start
// at even addresses; the part lines at its ends, which the neighbouring bytes may share, are
// stored as usual.
void StreamMergeRow(const uint8_t* u, const uint8_t* v, uint8_t* pairs, int count) {
  if (reinterpret_cast<uintptr_t>(pairs) & 1) return MergeRow(u, v, pairs, count);
  int x = std::min(count, static_cast<int>((-reinterpret_cast<uintptr_t>(pairs) & 63) / 2));
  MergePairs(u, v, pairs, 0, x);
  for (; x + 32 <= count; x += 32) MergeStep<true>(u, v, pairs, x);
  MergePairs(u, v, pairs, x, count);
}
#endif

}  // namespace

int ImgCrop(uint8_t* src, uint8_t* dst, int rows, int row_bytes, int src_pitch, int dst_pitch) {
  // A missing plane is only logged: the copy is skipped and the result stays 0.
  if (!src) LOG_ERROR_HERE(kProcTag, "ImgCrop 1.1 at line %d file %s!\n", __LINE__, __FILE__);
  if (!dst) LOG_ERROR_HERE(kProcTag, "ImgCrop 1.2 at line %d file %s!\n", __LINE__, __FILE__);
  if (!src || !dst || rows < 1) return 0;
  if (src_pitch == dst_pitch) {
    // One block of whole rows, the padding of the last row included.
    if (src_pitch > 0) std::memmove(dst, src, size_t{1} * src_pitch * rows);
    return 0;
  }
  if (row_bytes < 1) return 0;
  CopyPlane(PlaneView<const uint8_t>{src, row_bytes, rows, 1, src_pitch},
            PlaneView<uint8_t>{dst, row_bytes, rows, 1, dst_pitch});
  return 0;
}

int QxGetStrideAlign(int value, int log2_align) {
  const uint32_t alignment = 1U << (log2_align & 31);
  if (value <= static_cast<int>(alignment)) return static_cast<int>(alignment);
  return static_cast<int>((value + (alignment - 1)) & ~(alignment - 1));
}

int ParseTpAndFaceRect(int touch_x, int touch_y, int face_x, int face_y, int face_w, int face_h,
                       int width, int height, ZolvicPoint& focus) {
  if (SpanFits(touch_x, 0, width) && SpanFits(touch_y, 0, height)) {
    focus = {touch_x, touch_y};
    return 0;
  }
  if (SpanFits(face_x, face_w, width) && SpanFits(face_y, face_h, height)) {
    focus = {face_x + (face_w >> 1), face_y + (face_h >> 1)};
    return 0;
  }
  focus = {width >> 1, height >> 1};
  return LOG_FAIL(-1, kFocusTag, "Bokeh input face rect and touch point coordinates error\n");
}

int SepUV(uint8_t* uv, int uv_rows, int uv_row_bytes, int uv_pitch, uint8_t* u, int u_rows,
          int u_cols, int u_pitch, uint8_t* v, int v_rows, int v_cols, int v_pitch) {
  if (!uv || !u || !v) return STAGE_FAIL(-1, kCommTag, "input NULL image in line%d of %s.\n");
  const PlaneView<const uint8_t> pairs{uv, uv_row_bytes, uv_rows, 1, uv_pitch};
  const PlaneView<uint8_t> us{u, u_cols, u_rows, 1, u_pitch}, vs{v, v_cols, v_rows, 1, v_pitch};
  if (!SizesAgree(pairs, us, vs)) {
    return STAGE_FAIL(-1, kCommTag, "input image size erroe in line%d of %s.\n");
  }
  for (int y = 0; y < uv_rows; ++y) {
    for (int x = 0; x < u_cols; ++x) {
      us.row(y)[x] = pairs.row(y)[2 * x];
      vs.row(y)[x] = pairs.row(y)[2 * x + 1];
    }
  }
  return 0;
}

int MergeUV(uint8_t* u, int u_rows, int u_cols, int u_pitch, uint8_t* v, int v_rows, int v_cols,
            int v_pitch, uint8_t* uv, int uv_rows, int uv_row_bytes, int uv_pitch) {
  if (!u || !v || !uv) return STAGE_FAIL(-1, kCommTag, "input NULL image in line%d of %s.\n");
  const PlaneView<const uint8_t> us{u, u_cols, u_rows, 1, u_pitch};
  const PlaneView<const uint8_t> vs{v, v_cols, v_rows, 1, v_pitch};
  const PlaneView<uint8_t> pairs{uv, uv_row_bytes, uv_rows, 1, uv_pitch};
  if (!SizesAgree(pairs, us, vs)) {
    return STAGE_FAIL(-1, kCommTag, "input image size erroe in line%d of %s.\n");
  }
#if defined(__AVX2__)
  if (int64_t{uv_row_bytes} * uv_rows >= kStreamFrom) {
    for (int y = 0; y < uv_rows; ++y) StreamMergeRow(us.row(y), vs.row(y), pairs.row(y), u_cols);
    _mm_sfence();
  } else {
    for (int y = 0; y < uv_rows; ++y) MergeRow(us.row(y), vs.row(y), pairs.row(y), u_cols);
  }
#else
  for (int y = 0; y < uv_rows; ++y) {
    for (int x = 0; x < u_cols; ++x) {
      pairs.row(y)[2 * x] = us.row(y)[x];
      pairs.row(y)[2 * x + 1] = vs.row(y)[x];
    }
  }
#endif
  return 0;
}

int ZolvicSepUV(ZolvicImg* uv, ZolvicImg* u, ZolvicImg* v) {
  if (!uv || !u || !v) return STAGE_FAIL(-1, kCommTag, "input NULL image in line%d of %s.\n");
  if (!SizesAgree(PlaneOf(*uv), PlaneOf(*u), PlaneOf(*v))) {
    return STAGE_FAIL(-1, kCommTag, "input image size erroe in line%d of %s.\n");
  }
  if (uv->height < 1 || uv->width < 2) return 0;
  // A header without its plane is refused here, as a missing image, and not by the planes' split.
  if (!uv->data[0] || !u->data[0] || !v->data[0]) {
    return STAGE_FAIL(-1, kCommTag, "input NULL image in line%d of %s.\n");
  }
  return SepUV(uv->data[0], uv->height, uv->width, uv->pitch[0], u->data[0], u->height, u->width,
               u->pitch[0], v->data[0], v->height, v->width, v->pitch[0]);
}

int ZolvicMergeUV(ZolvicImg* u, ZolvicImg* v, ZolvicImg* uv) {
  if (!u || !v || !uv) return STAGE_FAIL(-1, kCommTag, "input NULL image in line%d of %s.\n");
  if (!SizesAgree(PlaneOf(*uv), PlaneOf(*u), PlaneOf(*v))) {
    return STAGE_FAIL(-1, kCommTag, "input image size erroe in line%d of %s.\n");
  }
  if (uv->height < 1 || uv->width < 2) return 0;
  if (!u->data[0] || !v->data[0] || !uv->data[0]) {
    return STAGE_FAIL(-1, kCommTag, "input NULL image in line%d of %s.\n");
  }
  return MergeUV(u->data[0], u->height, u->width, u->pitch[0], v->data[0], v->height, v->width,
                 v->pitch[0], uv->data[0], uv->height, uv->width, uv->pitch[0]);
}
