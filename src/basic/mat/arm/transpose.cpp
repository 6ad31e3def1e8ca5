#include "basic/mat/arm/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/transpose.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

using Block = int (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t);

template <typename T>
void Singles(const ZolvicMat& src, const ZolvicMat& dst, int y0, int y1, int x0) {
  const PlaneView<const T> in = PlaneOf<const T>(src);
  const PlaneView<T> out = PlaneOf<T>(dst);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < in.width; ++x) out.row(x)[y] = in.row(y)[x];
  }
}

// Strips of kBig rows in kBig-square blocks (kSquare) and one block of half the columns (kTall),
// then at most one strip of kHalf rows in blocks of kBig columns (kWide) and one of kHalf (kSmall);
// single elements only for the last columns and rows.
template <typename T, int kBig, Block kSquare, Block kTall, Block kWide, Block kSmall>
int TransposeRows(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end) {
  constexpr int kHalf = kBig / 2;
  const uint8_t* in = src.data;
  uint8_t* out = dst.data;
  const uint32_t ps = src.pitch, pd = dst.pitch;
  const int w = src.width();
  int y = row_start;
  for (; y + kBig <= row_end; y += kBig) {
    int x = 0;
    for (; x + kBig <= w; x += kBig) kSquare(in, out, ps, pd, x, y);
    if (x + kHalf <= w) {
      kTall(in, out, ps, pd, x, y);
      x += kHalf;
    }
    Singles<T>(src, dst, y, y + kBig, x);
  }
  if (y + kHalf <= row_end) {
    int x = 0;
    for (; x + kBig <= w; x += kBig) kWide(in, out, ps, pd, x, y);
    if (x + kHalf <= w) {
      kSmall(in, out, ps, pd, x, y);
      x += kHalf;
    }
    Singles<T>(src, dst, y, y + kHalf, x);
    y += kHalf;
  }
  Singles<T>(src, dst, y, row_end, 0);
  return ZOLVIC_OK;
}

using BandKernel = int(const ZolvicMat&, const ZolvicMat&, int, int);

int TransposeBandFrame(const ZolvicMat& src, const ZolvicMat& dst, int thread_num,
                       BandKernel* kernel, int granule, CallSite site) {
  ZOLVIC_TRY(CheckTransposeShapes(src, dst, site));
  const auto band = [&](int begin, int end) { return kernel(src, dst, begin, end); };
  return RunBands(src.height(), thread_num, band, granule);
}

constexpr ZolvicKernelRow<2, int(const ZolvicMat&, const ZolvicMat&, int)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeU8Neon, "TransposeU8Neon"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, TransposeS16Neon, "TransposeS16Neon"},
};

}  // namespace

int TransposeU8NeonKernel(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end) {
  return TransposeRows<uint8_t, 16, TransposeU8Neon16x16, TransposeU8Neon16x8, TransposeU8Neon8x16,
                       TransposeU8Neon8x8>(src, dst, row_start, row_end);
}

int TransposeS16NeonKernel(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end) {
  return TransposeRows<int16_t, 8, TransposeS16Neon8x8, TransposeS16Neon8x4, TransposeS16Neon4x8,
                       TransposeS16Neon4x4>(src, dst, row_start, row_end);
}

int TransposeU8Neon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num) {
  return TransposeBandFrame(src, dst, thread_num, TransposeU8NeonKernel, Neon<uint8_t>::kLanes,
                            {__LINE__, "TransposeU8Neon"});
}

int TransposeS16Neon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num) {
  return TransposeBandFrame(src, dst, thread_num, TransposeS16NeonKernel, Neon<int16_t>::kLanes,
                            {__LINE__, "TransposeS16Neon"});
}

int TransposeNeon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  const auto* row = FindTransposeRow(kRows, src, dst);
  if (row && !row->kernel) return Fail(ZOLVIC_ERR_UNKNOWN, "the null func got");
  return RunKernel(row, "failed to get func", src, dst, thread_num);
}

}  // namespace zolvic
