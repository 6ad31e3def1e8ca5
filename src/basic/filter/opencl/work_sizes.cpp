/*
 * Computes the global and local work sizes that the OpenCL filter kernels are enqueued with. The
 * public functions are thin: each passes its own constants to one of a few shared helpers, which
 * check the pointers or fetch the limit m and then write the result through Sizes. Global sizes
 * depend on the matrix dimensions alone, while local sizes come from a tuning record or from
 * shifts of m. No state is kept between calls, so the functions can be called in any order.
 */
#include "basic/filter/opencl/work_sizes.h"

namespace zolvic {
namespace {

// Clamps before the cast, because a negative size would wrap to a huge size_t. A matrix too narrow
// for a kernel therefore gets 0 items in x. The third entry is unused padding, as the dimension
// count is 2.
ZolvicClWorkSize Sizes(int64_t x, int64_t y) {
  return {2,
          {static_cast<size_t>(std::max<int64_t>(x, 0)),
           static_cast<size_t>(std::max<int64_t>(y, 0)), 0}};
}

// From the record, else from m: x is fixed or m >> x_shift, and so is y.
int LocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out, int tune,
              void* tune_param, int x, int x_shift, int y, int y_shift, CallSite site) {
  // Stays 0 unless the call below fills it in, which matters only without a record.
  uint64_t m = 0;
  ZOLVIC_TRY(
      LocalSizeOrLimit(engine, kernel, out, static_cast<uint32_t>(tune), tune_param, m, site));
  // With a record, the call above has already dealt with `out`, and going on would overwrite the
  // tuned size with one made from m.
  if (tune_param) return ZOLVIC_OK;
  // A negative shift selects the fixed size; otherwise the shift divides m by a power of two,
  // rounding down. For the arguments 8, -1, kFromM, 3 and an m of 256, x is 8 and y is 256 >> 3 =
  // 32.
  const auto part = [&](int fixed, int shift) {
    return shift < 0 ? fixed : static_cast<int32_t>(m >> shift);
  };
  *out = Sizes(part(x, x_shift), part(y, y_shift));
  return ZOLVIC_OK;
}

constexpr int kFromM = 0;  // In place of a fixed size.

// The shift of 9 matches the fixed 512 = 2^9, so the product never exceeds m: 1024 gives 512 by 2.
// Change the two together.
int MainLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                  int tune, void* tune_param, CallSite site) {
  return LocalSize(engine, kernel, out, tune, tune_param, 512, -1, kFromM, 9, site);
}

int RemainderLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                       int tune, void* tune_param, CallSite site) {
  return LocalSize(engine, kernel, out, tune, tune_param, 8, -1, kFromM, 3, site);
}

// The width is the source's and the height the destination's. Rows are rounded up so that a
// partial last group still gets an item: a width of 100 and a height of 10 with 4 rows give 12 - 1
// = 11 by 13 / 4 = 3. Widths below 16 give 0 items in x.
int Columns8(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
             const ZolvicMat* dst, ZolvicClWorkSize* out, int rows, CallSite site) {
  if (!engine || !kernel || !src || !dst || !out) return FailNull(site);
  *out = Sizes((src->width() >> 3) - 1, (dst->height() + rows - 1) / rows);
  return ZOLVIC_OK;
}

// Covers the columns from x_rem_start to the right edge, one to an item: a width of 100 and a
// start of 88 give 12. A start at or past the width gives 0 through the clamp in Sizes.
int Remainder(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
              ZolvicClWorkSize* out, int x_rem_start, int rows, CallSite site) {
  if (!engine || !kernel || !dst || !out) return FailNull(site);
  *out = Sizes(dst->width() - x_rem_start, (dst->height() + rows - 1) / rows);
  return ZOLVIC_OK;
}

// The callers differ only in how they round the width, so x arrives already computed and each row
// gets its own items.
int Sobel(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
          ZolvicClWorkSize* out, int64_t x, CallSite site) {
  if (!engine || !kernel || !dst || !out) return FailNull(site);
  *out = Sizes(x, dst->height());
  return ZOLVIC_OK;
}

}  // namespace

// `record` must match the parameter type declared in the header. A different pointer type would
// define a new overload and leave the declared function without a body.
#define MAIN_LOCAL_SIZE(name, record)                                                             \
  int name(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out, int tune, \
           record* tune_param) {                                                                  \
    return MainLocalSize(engine, kernel, out, tune, tune_param, {});                              \
  }
MAIN_LOCAL_SIZE(BoxFilterCols8GetLws, ZolvicClTuneParam)
MAIN_LOCAL_SIZE(GaussianCols8Rows1GetLws, void)
MAIN_LOCAL_SIZE(LaplacianCols8GetLws, void)
MAIN_LOCAL_SIZE(SobelFilter3x3GetLws, void)
#undef MAIN_LOCAL_SIZE

#define REMAINDER_LOCAL_SIZE(name, record)                                                        \
  int name(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out, int tune, \
           record* tune_param) {                                                                  \
    return RemainderLocalSize(engine, kernel, out, tune, tune_param, {});                         \
  }
REMAINDER_LOCAL_SIZE(BoxFilterRemGetLws, ZolvicClTuneParam)
REMAINDER_LOCAL_SIZE(GaussianRemGetLws, void)
REMAINDER_LOCAL_SIZE(LaplacianRemGetLws, void)
#undef REMAINDER_LOCAL_SIZE

int Filter2d_3x3_ClGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          ZolvicClWorkSize* out, int tune, ZolvicClTuneParam* tune_param) {
  // Here x varies with m and y is fixed: an m of 256 gives 32 by 4, half of the limit.
  return LocalSize(engine, kernel, out, tune, tune_param, kFromM, 3, 4, -1, {});
}

int Filter2d_5x5_ClGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          ZolvicClWorkSize* out, int tune, ZolvicClTuneParam* tune_param) {
  return LocalSize(engine, kernel, out, tune, tune_param, kFromM, 5, 32, -1, {});
}

int Filter2d_7x7_ClGetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          ZolvicClWorkSize* out, int tune, ZolvicClTuneParam* tune_param) {
  return LocalSize(engine, kernel, out, tune, tune_param, 8, -1, kFromM, 3, {});
}

// Always from m, even with a record.
int SobelFilter1x1GetLws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                         ZolvicClWorkSize* out, int tune, void* /*tune_param*/) {
  // Passing null instead of the record keeps LocalSize from returning early.
  return LocalSize(engine, kernel, out, tune, nullptr, 512, -1, kFromM, 9, {});
}

int GaussianCols8Rows1GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                             const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out) {
  return Columns8(engine, kernel, src, dst, out, 1, {});
}

int GaussianRemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                      ZolvicClWorkSize* out, int x_rem_start) {
  return Remainder(engine, kernel, dst, out, x_rem_start, 1, {});
}

int LaplacianRemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                       ZolvicClWorkSize* out, int x_rem_start) {
  return Remainder(engine, kernel, dst, out, x_rem_start, 1, {});
}

int FilterClGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out) {
  if (!engine || !kernel || !mat || !out) return FailNull();
  *out = Sizes(mat->width(), mat->height());
  return ZOLVIC_OK;
}

// `rows` is the divisor for the height: a height of 10 gives 3 items for 4 rows, 5 for 2 and 10
// for 1.
#define COLUMNS_8(name, rows)                                                          \
  int name(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src, \
           const ZolvicMat* dst, ZolvicClWorkSize* out) {                              \
    return Columns8(engine, kernel, src, dst, out, rows, {});                          \
  }
COLUMNS_8(BoxFilter3x3Cols8Rows4GetGws, 4)
COLUMNS_8(BoxFilter5x5Cols8Rows2GetGws, 2)
COLUMNS_8(BoxFilter7x7Cols8Rows2GetGws, 2)
COLUMNS_8(Laplacian3x3Cols8Rows2GetGws, 4)
COLUMNS_8(Laplacian5X5Cols8Rows2GetGws, 2)
COLUMNS_8(Laplacian7x7Cols8Rows2GetGws, 1)
#undef COLUMNS_8

#define REMAINDER(name, rows)                                                          \
  int name(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst, \
           ZolvicClWorkSize* out, int x_rem_start) {                                   \
    return Remainder(engine, kernel, dst, out, x_rem_start, rows, {});                 \
  }
REMAINDER(BoxFilter3x3RemGetGws, 1)
REMAINDER(BoxFilter5x5RemGetGws, 1)
REMAINDER(BoxFilter7x7RemGetGws, 2)
#undef REMAINDER

int SobelFilter1x1GetGwsGx(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                           const ZolvicMat* dst, ZolvicClWorkSize* out) {
  // The argument is evaluated before Sobel checks for null, so `dst` has to be tested here too;
  // the 0 is never used. Adding 3 rounds up, so a width of 10 gives 3 items, and the 64-bit sum
  // cannot overflow.
  return Sobel(engine, kernel, dst, out, dst ? (int64_t{dst->width()} + 3) >> 2 : 0, {});
}

int SobelFilter1x1GetGwsGy(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                           const ZolvicMat* dst, ZolvicClWorkSize* out) {
  return Sobel(engine, kernel, dst, out, dst ? (int64_t{dst->width()} + 7) >> 3 : 0, {});
}

int SobelFilter3x3GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                         ZolvicClWorkSize* out) {
  // Adds one after rounding down, so a multiple of 4 also gets an extra item: widths of 8 and 10
  // both give 3.
  return Sobel(engine, kernel, dst, out, dst ? (int64_t{dst->width()} >> 2) + 1 : 0, {});
}

}  // namespace zolvic
