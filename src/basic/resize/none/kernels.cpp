// The named kernels of the portable tables, and those that the NEON tables share.
#include "basic/resize/kernels.h"

#include "basic/resize/area.h"
#include "basic/resize/bicubic.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/bilinear_c3.h"
#include "basic/resize/none/nearest.h"
#include "basic/resize/none/rows.h"
#include "basic/resize/yuv.h"

namespace zolvic {
namespace {

// The pitch must already be in bytes, so callers that hold a pitch in elements multiply it first,
// as AreaDownscale does.
template <typename T>
PlaneView<const T> ConstPlane(const T* data, int width, int height, int pitch_bytes) {
  return {data, width, height, 1, pitch_bytes};
}

constexpr int kNone = ZOLVIC_IMPL_NONE;

// Common body of the area entry kernels: the operands are checked before any plane is formed, then
// growing sizes are interpolated here and the rest goes to `downscale`, which takes bare pointers
// and sizes.
template <typename T>
int AreaComm(const ZolvicMat& src, const ZolvicMat& dst,
             int (*downscale)(const T*, T*, int, int, int, int, int, int), const char* type_text,
             CallSite site = {}) {
  ZOLVIC_TRY(CheckAreaOperands(src, dst, kElemTypeOf<T>, type_text, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst, 1, site));
  const auto in = PlaneOf<const T>(src);
  const auto out = PlaneOf<T>(dst);
  // The interpolation allocates nothing.
  if (AreaGrows(in.size(), out.size())) {
    return ResizeAreaUpscale<kNone>(in, out, {nullptr, ZOLVIC_OK, site});
  }
  // `downscale` counts 16-bit pitches in elements and AreaDownscale turns them back into bytes. A
  // U16 pitch of 1280 bytes is handed over as 640, so the two conversions must change together.
  const int unit = sizeof(T) == 1 ? 1 : static_cast<int>(sizeof(T));
  return downscale(in.data, out.data, in.width, in.height, in.pitch / unit, out.width, out.height,
                   out.pitch / unit);
}

// The general decimation of bytes. Each destination row sums its source rows down, weighted by
// their entries, into one row of the source's width, which its column entries then weigh across;
// down first, the pixels are summed side by side, and a source row is read once a row entry.
// Weights and sums are integers in 1/4096 each way.
int AreaSumsU8(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, CallSite site) {
  const int sw = src.width, dw = dst.width, dh = dst.height;
  // The tables get the room that AreaEntryRoom gives for the two sizes; the numbers of entries
  // really written come back as nx and ny, and the loops below stop at those.
  const Block<AreaTabEntry[]> x_tab = AllocateArray<AreaTabEntry>(AreaEntryRoom(sw, dw), site);
  const Block<AreaTabEntry[]> y_tab =
      AllocateArray<AreaTabEntry>(AreaEntryRoom(src.height, dh), site);
  const Block<uint32_t[]> down = AllocateArray<uint32_t>(sw, site);
  const Block<uint32_t[]> sums = AllocateArray<uint32_t>(dw, site);
  // One test covers the four blocks, before any of them is written. Those that were obtained are
  // released on return.
  if (!x_tab || !y_tab || !down || !sums) return FailHeap(ZOLVIC_ERR_NULL_PTR, site);
  constexpr double kOne = 1 << kAreaWeightBits;
  const int nx = ComputeAreaTab(sw, dw, 1, x_tab.get(), static_cast<double>(sw) / dw, kOne);
  const int ny =
      ComputeAreaTab(src.height, dh, 1, y_tab.get(), static_cast<double>(src.height) / dh, kOne);

  // A destination row that no source row reaches (a footprint of 0.001 row or less) is 0.
  int e = 0;
  // `e` runs through the row table once for the whole image, so the entries must be in rising
  // order of destination row. For a row without entries the inner loop does not advance, and
  // `down` stays at zero.
  for (int dy = 0; dy < dh; ++dy) {
    std::fill_n(down.get(), sw, 0U);
    for (; e < ny && y_tab[e].dst_offset == dy; ++e) {
      const uint8_t* row = src.row(y_tab[e].src_offset);
      // Unsigned 32-bit sums are just wide enough. With weights that add up to 4096 each way, a
      // white pixel gives 255 * 4096 = 1044480 down and 4278190080 across, which fits uint32_t but
      // not int32_t.
      const auto weight = static_cast<uint32_t>(y_tab[e].weight);
      for (int x = 0; x < sw; ++x) down[x] += row[x] * weight;
    }
    // The column table is walked in full for each destination row, and a destination pixel gathers
    // its sum over several entries, so the row of sums has to start from zero each time.
    std::fill_n(sums.get(), dw, 0U);
    for (int i = 0; i < nx; ++i) {
      const AreaTabEntry& x_entry = x_tab[i];
      sums[x_entry.dst_offset] += down[x_entry.src_offset] * static_cast<uint32_t>(x_entry.weight);
    }
    uint8_t* out = dst.row(dy);
    for (int x = 0; x < dw; ++x) out[x] = AreaPixelOfSum(sums[x]);
  }
  return ZOLVIC_OK;
}

// The general decimation of 16-bit pixels: each destination pixel sums, in single precision, the
// products of its row and column entries with their source pixel. The tables share one block; a
// y entry's source offset is its row times the row's stride in elements.
template <typename T>
int AreaSums16(PlaneView<const T> src, PlaneView<T> dst, CallSite site) {
  const int dw = dst.width, dh = dst.height;
  const size_t x_room = AreaEntryRoom(src.width, dw), y_room = AreaEntryRoom(src.height, dh);
  // The arrays are first announced with Add, which gives a handle for each; Allocate then makes
  // the one block, and At turns the handles into pointers. The order matters, as there is no
  // memory to point into before Allocate.
  AreaTabBlock block;
  // One offset more than there are columns: the entries of column d are those from x_offset[d] up
  // to, but not including, x_offset[d + 1], and the last column needs an end as well. The rows are
  // laid out alike.
  const size_t x_offsets = block.Add<uint32_t>(dw + size_t{1});
  const size_t x_sources = block.Add<uint32_t>(x_room);
  const size_t x_weights = block.Add<float>(x_room);
  const size_t y_offsets = block.Add<uint32_t>(dh + size_t{1});
  const size_t y_sources = block.Add<uint32_t>(y_room);
  const size_t y_weights = block.Add<float>(y_room);
  if (!block.Allocate(site)) return FailHeap(ZOLVIC_ERR_NULL_PTR, site);
  uint32_t* x_offset = block.At<uint32_t>(x_offsets);
  uint32_t* x_source = block.At<uint32_t>(x_sources);
  float* x_weight = block.At<float>(x_weights);
  uint32_t* y_offset = block.At<uint32_t>(y_offsets);
  uint32_t* y_source = block.At<uint32_t>(y_sources);
  float* y_weight = block.At<float>(y_weights);
  const double scale_x = static_cast<double>(src.width) / dw;
  if constexpr (std::is_same_v<T, uint16_t>) {
    // The columns by the same rule, here: offsets are source indices.
    uint32_t written = 0;
    // The first callback notes where the entries of column d begin, the second appends one entry
    // and advances `written`. With two entries for each of two columns, the offsets become 0, 2
    // and, by the closing store below, 4.
    ForEachAreaEntry(
        src.width, dw, scale_x, 1.0, [&](int d, int) { x_offset[d] = written; },
        [&](int, int s, double weight) {
          x_source[written] = static_cast<uint32_t>(s);
          x_weight[written++] = static_cast<float>(weight);
        });
    x_offset[dw] = written;
  } else {
    // A stride of 1 makes the source offsets plain column indices, which is how the pixel loop
    // uses them.
    ComputeAreaTabU16(src.width, 1, dw, x_offset, x_source, x_weight, scale_x);
  }
  // Here the stride is the pitch in elements. With a pitch of 128 bytes it is 64, and source row 3
  // has the offset 192, so that adding the offset to src.data gives the start of the row with no
  // further multiplication.
  ComputeAreaTabU16(src.height, src.pitch / static_cast<int>(sizeof(T)), dh, y_offset, y_source,
                    y_weight, static_cast<double>(src.height) / dh);

  for (int dy = 0; dy < dh; ++dy) {
    T* out = dst.row(dy);
    const uint32_t y_begin = y_offset[dy], y_end = y_offset[dy + 1];
    // A row that no source row reaches is written as zeros, as in the byte version; leaving it out
    // would keep the old contents of the destination.
    if (y_begin == y_end) {
      std::fill_n(out, dw, T{0});
      continue;
    }
    for (int dx = 0; dx < dw; ++dx) {
      const uint32_t x_begin = x_offset[dx], x_end = x_offset[dx + 1];
      float total = 0;
      // A column without entries skips the rows altogether, and its total stays 0.
      for (uint32_t ey = y_begin; x_begin != x_end && ey < y_end; ++ey) {
        const T* pixels = src.data + y_source[ey];
        for (uint32_t ex = x_begin; ex < x_end; ++ex) {
          // The row weight times the pixel is rounded first; its product with the column weight is
          // then fused into the total. Another grouping, or summing columns before rows, can
          // change the last bits and with them the pixel.
          total = std::fma(y_weight[ey] * static_cast<float>(pixels[x_source[ex]]), x_weight[ex],
                           total);
        }
      }
      out[dx] = FromFloat<T>(total);
    }
  }
  return ZOLVIC_OK;
}

// The shortcuts, else the tables. Pitches in bytes for U8, in elements for the others.
template <typename T>
int AreaDownscale(const T* src, T* dst, int sw, int sh, int src_pitch, int dw, int dh,
                  int dst_pitch, CallSite site = {}) {
  // PlaneView takes its pitch in bytes, whereas the arguments count elements; for U8 the two are
  // the same and the factor is 1.
  const int unit = static_cast<int>(sizeof(T));
  const PlaneView<const T> in = ConstPlane(src, sw, sh, src_pitch * unit);
  const PlaneView<T> out{dst, dw, dh, 1, dst_pitch * unit};
  bool taken = false;
  // `taken` tells whether a shortcut handled the sizes, and the status has a meaning for this
  // function only then. A shortcut that was taken and failed therefore returns its error and does
  // not fall through to the tables.
  const int status = AreaShortcut<kNone>(in, out, &taken);
  if (taken) return status;
  // An empty destination has no footprints to tabulate: nothing is written, as by the shortcuts.
  if (dw < 1 || dh < 1) return ZOLVIC_OK;
  // The integer sums suit bytes alone: a 16-bit pixel of 65535 weighed by 4096 twice would
  // overflow 32 bits, so the wider types are summed in float.
  if constexpr (std::is_same_v<T, uint8_t>) {
    return AreaSumsU8(in, out, site);
  } else {
    return AreaSums16(in, out, site);
  }
}

// The named paths and generic kernels of bilinear and bicubic resize: each reports under its own
// name with its own text when its memory runs out, and then returns -1.
#define RESIZE_PATH(name, T, text, ...)                           \
  int name(PlaneView<const T> src, PlaneView<T> dst) {            \
    return __VA_ARGS__(src, dst, {text, ZOLVIC_ERR_UNKNOWN, {}}); \
  }
// Each line makes a plain function of the type PlaneKernel<T>, so that it can be stored in
// BilinearPaths or passed to ChooseBicubic. The template comes last and through the variadic part
// because the comma inside its angle brackets would otherwise split it into two macro arguments.
// The float paths by 2 and 4 end up in EnlargeBilinearF32, since kNone is not the NEON back end.
RESIZE_PATH(ResizeBilinearUpscaleX2U8C1C, uint8_t, kHeapFailDots, EnlargeBilinear<kNone, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4U8C1C, uint8_t, kHeapFailDots, EnlargeBilinear<kNone, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX2U16C1C, uint16_t, kHeapFailDots, EnlargeBilinear<kNone, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4U16C1C, uint16_t, kHeapFailDots, EnlargeBilinear<kNone, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX2S16C1C, int16_t, kHeapFail, EnlargeBilinear<kNone, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4S16C1C, int16_t, kHeapFail, EnlargeBilinear<kNone, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX2U32C1C, uint32_t, kHeapFailDots, EnlargeBilinear<kNone, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4U32C1C, uint32_t, kHeapFailDots, EnlargeBilinear<kNone, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX8U32C1C, uint32_t, kHeapFailDots, EnlargeBilinear<kNone, 8>)
RESIZE_PATH(ResizeBilinearUpscaleX2S32C1C, int32_t, kHeapFailDots, EnlargeBilinear<kNone, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4S32C1C, int32_t, kHeapFailDots, EnlargeBilinear<kNone, 4>)
RESIZE_PATH(ResizeBilinearUpscaleX8S32C1C, int32_t, kHeapFailDots, EnlargeBilinear<kNone, 8>)
RESIZE_PATH(ResizeBilinearUpscaleX16S32C1C, int32_t, kHeapFailDots, EnlargeBilinear<kNone, 16>)
RESIZE_PATH(ResizeBilinearUpscaleX2F32C1C, float, kHeapFail, EnlargeBilinear<kNone, 2>)
RESIZE_PATH(ResizeBilinearUpscaleX4F32C1C, float, kHeapFail, EnlargeBilinear<kNone, 4>)
RESIZE_PATH(ResizeBilinearU8C1C, uint8_t, kHeapFail, ResizeBilinearByTaps<kNone, uint8_t, 1>)
RESIZE_PATH(ResizeBilinearU16C1C, uint16_t, kHeapFailDots, ResizeBilinearByTaps<kNone, uint16_t, 1>)
RESIZE_PATH(ResizeBilinearS16C1C, int16_t, kHeapFail, ResizeBilinearByTaps<kNone, int16_t, 1>)
RESIZE_PATH(ResizeBilinearU32C1C, uint32_t, kHeapFailDots, ResizeBilinearByTaps<kNone, uint32_t, 1>)
RESIZE_PATH(ResizeBilinearS32C1C, int32_t, kHeapFailDots, ResizeBilinearByTaps<kNone, int32_t, 1>)
RESIZE_PATH(ResizeBilinearF32C1C, float, kHeapFail, ResizeBilinearByTaps<kNone, float, 1>)
RESIZE_PATH(ResizeBilinearF32C4C, float, kHeapFail, ResizeBilinearByTaps<kNone, float, 4>)
RESIZE_PATH(ResizeBicubicDownscaleX2U8C1C, uint8_t, kHeapFailDots, HalveBicubic<kNone>)
RESIZE_PATH(ResizeBicubicDownscaleX2F32C1C, float, kHeapFail, HalveBicubic<kNone>)
RESIZE_PATH(ResizeBicubicU8C1C, uint8_t, kHeapFailDots, ResizeBicubicByTaps<kNone, uint8_t>)
RESIZE_PATH(ResizeBicubicF32C1C, float, kHeapFail, ResizeBicubicByTaps<kNone, float>)
#undef RESIZE_PATH

// The row step of the three-channel kernel, which reports nothing of its own.
int ImgResizeGenericLinearC3(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst,
                             const LinearC3Coef& coef) {
  // Widening to size_t before the multiplication keeps the product out of int. A width of 100
  // gives 300 sums a row and one block of 600, the first half for the upper row and the second for
  // the lower.
  const size_t length = size_t{3} * dst.width;
  const Block<int32_t[]> rows = AllocateArray<int32_t>(2 * length);
  if (!rows) return ZOLVIC_ERR_NULL_PTR;
  // The block needs no initial values: ResizeLinearC3Rows starts with row numbers of -1, which no
  // clamped source row equals, so both halves are filled before Down first reads them.
  ResizeLinearC3Rows<LinearC3Portable>(src, dst, coef, rows.get(), rows.get() + length);
  return ZOLVIC_OK;
}

// Common body of the bilinear entry kernels. Both refusals come before the planes are formed, and
// ChooseBilinear then picks a path from the sizes. kChannels has to agree with the channels that
// the functions in `paths` were made for.
template <typename T, int kChannels = 1>
int BilinearComm(const ZolvicMat& src, const ZolvicMat& dst, const BilinearPaths<T>& paths,
                 CallSite site = {}) {
  ZOLVIC_TRY(RefuseChannelsFirst(src, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst, kChannels, site));
  return ChooseBilinear<kNone, T, kChannels>(PlaneOf<const T>(src), PlaneOf<T>(dst), paths);
}

// The bicubic counterpart, for one channel. It takes two functions instead of a table of paths,
// because ChooseBicubic does the reduction by 4 itself.
template <typename T>
int BicubicComm(const ZolvicMat& src, const ZolvicMat& dst, PlaneKernel<T>* halve,
                PlaneKernel<T>* generic, CallSite site = {}) {
  ZOLVIC_TRY(RefuseChannelsFirst(src, site));
  ZOLVIC_TRY(RefuseNarrowRows(dst, 1, site));
  return ChooseBicubic<kNone>(PlaneOf<const T>(src), PlaneOf<T>(dst), halve, generic);
}

// A sample of one axis of a frame's plane: two indices, and the second's weight in 1/2048.
struct PlaneTap {
  int first;
  int second;
  // From 0 to 2048 inclusive; `first` gets the remainder, 2048 - weight.
  uint32_t weight;
};

// Pixel centres are aligned: sample i lies at (i + 0.5) * scale - 0.5. For n = 2 and scale 0.5,
// samples 0 to 3 lie at -0.25, 0.25, 0.75 and 1.25 and give the weights 0, 512, 1536 and 2048 on
// the pair 0, 1.
PlaneTap PlaneTapAt(int i, int n, double scale) {
  const double f = std::fma(i + 0.5, scale, -0.5);
  const int q = static_cast<int>(std::floor(f));
  // Keeps both indices in the plane when it has a single pixel: 1 and n - 2 = -1 both become 0,
  // and the sample is that pixel whatever the weight. n must be at least 1.
  const auto inside = [n](int index) { return std::clamp(index, 0, n - 1); };
  if (q < 0) return {0, inside(1), 0};
  // At or beyond the last pixel the whole weight goes to it, which repeats the edge. Without this
  // case q + 1 would point past the plane.
  if (q >= n - 1) return {inside(n - 2), n - 1, 1 << kWeightBits};
  // A fraction close to 1 may round up to 2048. That is still valid, as `first` then weighs 0.
  return {q, q + 1, RoundEven<uint32_t>(static_cast<float>((f - q) * (1 << kWeightBits)))};
}

// The portable luma routine works out each pixel's taps as it goes, and allocates nothing.
void ScalePlaneByPixels(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                        int dh, int dst_pitch, double scale_x, double scale_y) {
  // The two weighings multiply to a scale of 2048 * 2048 = 2^22, so half a unit is 2^21 = 2097152,
  // and adding it before the shift rounds to nearest.
  constexpr uint32_t kUnit = 1 << kWeightBits, kHalf = 1 << (2 * kWeightBits - 1);
  for (int y = 0; y < dh; ++y) {
    const PlaneTap row = PlaneTapAt(y, sh, scale_y);
    // The row number is widened before it is multiplied by the pitch, so that the offset into a
    // large plane is not computed in int.
    const uint8_t* upper = src + static_cast<ptrdiff_t>(row.first) * src_pitch;
    const uint8_t* lower = src + static_cast<ptrdiff_t>(row.second) * src_pitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_pitch;
    for (int x = 0; x < dw; ++x) {
      const PlaneTap column = PlaneTapAt(x, sw, scale_x);
      const auto across = [&](const uint8_t* line) {
        return (kUnit - column.weight) * line[column.first] + column.weight * line[column.second];
      };
      // Each pair of weights adds up to exactly 2048, so a flat area keeps its value: 200 becomes
      // 200 * 2^22 + 2^21, and the shift gives 200 again. The largest sum, from 255, is near 2^30
      // and fits.
      const uint32_t sum =
          across(upper) * (kUnit - row.weight) + across(lower) * row.weight + kHalf;
      out[x] = static_cast<uint8_t>(std::min<uint32_t>(sum >> (2 * kWeightBits), 255));
    }
  }
}

}  // namespace

// Both pointers must be valid, since they are dereferenced at once; the same holds for the other
// nearest, bilinear and bicubic entry kernels here.
int ResizeNearestU8C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return ResizeNearest<uint8_t, 1>(*src, *dst, kHeapFailDots);
}

int ResizeNearestU8C3Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return ResizeNearest<uint8_t, 3>(*src, *dst, kHeapFail);
}

int ResizeNearestU16C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return ResizeNearest<uint16_t, 1>(*src, *dst, kHeapFailDots);
}

int ResizeNearestS16C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return ResizeNearest<int16_t, 1>(*src, *dst, kHeapFail);
}

// The functions go into BilinearPaths by position: generic, then by 2, by 4, by 8 and by 16. The
// last two stay null here, so an enlargement by 8 goes to the generic kernel.
int ResizeBilinearU8C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<uint8_t>(
      *src, *dst,
      {ResizeBilinearU8C1C, ResizeBilinearUpscaleX2U8C1C, ResizeBilinearUpscaleX4U8C1C});
}

int ResizeBilinearU16C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<uint16_t>(
      *src, *dst,
      {ResizeBilinearU16C1C, ResizeBilinearUpscaleX2U16C1C, ResizeBilinearUpscaleX4U16C1C});
}

int ResizeBilinearS16C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<int16_t>(
      *src, *dst,
      {ResizeBilinearS16C1C, ResizeBilinearUpscaleX2S16C1C, ResizeBilinearUpscaleX4S16C1C});
}

// Has a path by 8 as well; an enlargement by 16 is left to the generic kernel.
int ResizeBilinearU32C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<uint32_t>(*src, *dst,
                                {ResizeBilinearU32C1C, ResizeBilinearUpscaleX2U32C1C,
                                 ResizeBilinearUpscaleX4U32C1C, ResizeBilinearUpscaleX8U32C1C});
}

// Fills every slot of BilinearPaths, so the four fixed enlargements each have their own path.
int ResizeBilinearS32C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<int32_t>(
      *src, *dst,
      {ResizeBilinearS32C1C, ResizeBilinearUpscaleX2S32C1C, ResizeBilinearUpscaleX4S32C1C,
       ResizeBilinearUpscaleX8S32C1C, ResizeBilinearUpscaleX16S32C1C});
}

int ResizeBilinearF32C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BilinearComm<float>(
      *src, *dst,
      {ResizeBilinearF32C1C, ResizeBilinearUpscaleX2F32C1C, ResizeBilinearUpscaleX4F32C1C});
}

int ResizeBilinearF32C4Comm(const ZolvicMat* src, ZolvicMat* dst) {
  // Without enlarging paths, every enlargement is generic. Clearing `halves` sends a reduction by
  // 2 there too, while a reduction by 4 still takes ShrinkByMeans.
  BilinearPaths<float> paths{ResizeBilinearF32C4C};
  paths.halves = false;
  return BilinearComm<float, 4>(*src, *dst, paths);
}

// Out of line, so that its own counts and frames show in profiles and coverage.
[[gnu::noinline]] int ResizeBilinearU8C3Comm(const ZolvicMat& src) {
  return RefuseChannelsFirst(src);
}

// Fixed factors get no path of their own here: whatever the sizes, the coefficients are tabulated
// first and the rows made from them.
int ResizeBilinearU8C3None(const ZolvicMat* src_mat, ZolvicMat* dst_mat) {
  ZOLVIC_TRY(ResizeBilinearU8C3Comm(*src_mat));
  ZOLVIC_TRY(RefuseNarrowRows(*dst_mat, 3));
  const auto src = PlaneOf<const uint8_t>(*src_mat);
  const auto dst = PlaneOf<uint8_t>(*dst_mat);
  // For 4 x 2 destination pixels this is 2 * (12 + 2) = 28 words, or 112 bytes: 48 for the column
  // offsets, 8 for the row taps, 48 for the column weights and 8 for the row weights.
  const Block<uint32_t[]> block =
      AllocateArray<uint32_t>(LinearC3Coef::Words(dst.width, dst.height));
  if (!block) return ZOLVIC_ERR_NULL_PTR;
  // The constructor fills the block, and `coef` merely points into it, so `block` has to live
  // until the rows are done.
  const LinearC3Coef coef(block.get(), src.width, src.height, dst.width, dst.height);
  return ImgResizeGenericLinearC3(src, dst, coef);
}

int ResizeBicubicU8C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BicubicComm<uint8_t>(*src, *dst, ResizeBicubicDownscaleX2U8C1C, ResizeBicubicU8C1C);
}

int ResizeBicubicF32C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  return BicubicComm<float>(*src, *dst, ResizeBicubicDownscaleX2F32C1C, ResizeBicubicF32C1C);
}

// Has the signature that AreaComm expects of its `downscale`, with no CallSite, so that a failure
// below is reported with the default one.
int ResizeAreaU8C1Downscale(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                            int dh, int dst_pitch) {
  return AreaDownscale(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int ResizeAreaU16C1Downscale(const uint16_t* src, uint16_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch) {
  return AreaDownscale(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

int ResizeAreaS16C1Downscale(const int16_t* src, int16_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch) {
  return AreaDownscale(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch);
}

// Null gives the bare code with no report, unlike the frame functions further down, which report
// it through FailNull or Fail.
int ResizeAreaU8C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return ZOLVIC_ERR_NULL_PTR;
  return AreaComm<uint8_t>(*src, *dst, ResizeAreaU8C1Downscale, "only support u8 elem type");
}

int ResizeAreaU16C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return ZOLVIC_ERR_NULL_PTR;
  return AreaComm<uint16_t>(*src, *dst, ResizeAreaU16C1Downscale, "only support u16 elem type");
}

int ResizeAreaS16C1Comm(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return ZOLVIC_ERR_NULL_PTR;
  return AreaComm<int16_t>(*src, *dst, ResizeAreaS16C1Downscale, "only support s16 elem type");
}

// Out of line, so that its own counts and frames show in profiles and coverage.
[[gnu::noinline]] void Yuv420BilinearScaleY(const uint8_t* src, uint8_t* dst, int sw, int sh,
                                            int src_pitch, int dw, int dh, int dst_pitch,
                                            double scale_x, double scale_y) {
  ScalePlaneByPixels(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch, scale_x, scale_y);
}

// Out of line, so that its own counts and frames show in profiles and coverage.
[[gnu::noinline]] void Yuv444BilinearScaleY(const uint8_t* src, uint8_t* dst, int sw, int sh,
                                            int src_pitch, int dw, int dh, int dst_pitch,
                                            double scale_x, double scale_y) {
  // The arithmetic is that of the 4:2:0 luma; what differs is the symbol, which Yuv444Bilinear
  // takes as its template argument.
  ScalePlaneByPixels(src, dst, sw, sh, src_pitch, dw, dh, dst_pitch, scale_x, scale_y);
}

int Yuv420BilinearScaleUV(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                          int dh, int dst_pitch, double scale_x, double scale_y) {
  // `weights` holds a pair for each destination byte, then one weight for each row; `offsets`
  // holds a pair for each byte, then a pair for each row. With dw = 4 and dh = 2 that makes 10
  // weights and 12 offsets, and row 1 uses offsets 10 and 11 and weight 9.
  const Block<uint16_t[]> weights = AllocateEntries<uint16_t>(2 * dw + dh);
  const Block<int32_t[]> offsets = AllocateEntries<int32_t>(2 * dw + 2 * dh);
  if (!weights || !offsets) return FailHeap(ZOLVIC_ERR_UNKNOWN);
  Yuv420BilinearUVTable(sw, sh, src_pitch, dw, dh, scale_x, scale_y, weights.get(), offsets.get());
  constexpr uint32_t kUnit = 1 << kWeightBits, kHalf = 1 << (2 * kWeightBits - 1);
  for (int r = 0; r < dh; ++r) {
    // Row offsets already include the pitch, as src_pitch went into the table, so they are added
    // to `src` directly.
    const uint8_t* top = src + offsets[2 * dw + 2 * r];
    const uint8_t* bottom = src + offsets[2 * dw + 2 * r + 1];
    // Rows store the weight of the bottom row alone, and the top row gets 2048 minus it; columns
    // store both weights.
    const uint32_t down = weights[2 * dw + r];
    uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dst_pitch;
    for (int i = 0; i < dw; ++i) {
      const int left = 2 * i, right = left + 1;  // The slots of this byte of its pair.
      const auto across = [&](const uint8_t* row) {
        return weights[left] * uint32_t{row[offsets[left]]} +
               weights[right] * uint32_t{row[offsets[right]]};
      };
      // The same fixed point as for luma: two weighings by 2048, half a unit for rounding, and a
      // shift by 22 bits.
      const uint32_t sum = across(top) * (kUnit - down) + across(bottom) * down + kHalf;
      out[i] = static_cast<uint8_t>(std::min<uint32_t>(sum >> (2 * kWeightBits), 255));
    }
  }
  return ZOLVIC_OK;
}

int Yuv420NearestScaleU8(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  return Yuv420Scale<Yuv420Nearest>(*src, *dst);
}

int Yuv420NearestScaleRoiU8(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                            ZolvicMat* dst) {
  // A null operand of the region variants is reported with a text of its own, not through FailNull
  // as for whole frames.
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "nullptr");
  return Yuv420ScaleRoi<Yuv420Nearest>(*src, origin, size, *dst);
}

int Yuv420BilinearScaleU8(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  // The plane routines are template arguments, so the choice of back end is made at compile time;
  // the region variant below must name the same pair to scale by the same arithmetic.
  return Yuv420Scale<Yuv420Bilinear<Yuv420BilinearScaleY, Yuv420BilinearScaleUV>>(*src, *dst);
}

int Yuv420BilinearScaleRoiU8(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                             ZolvicMat* dst) {
  if (!src || !dst) return Fail(ZOLVIC_ERR_NULL_PTR, "nullptr");
  return Yuv420ScaleRoi<Yuv420Bilinear<Yuv420BilinearScaleY, Yuv420BilinearScaleUV>>(*src, origin,
                                                                                     size, *dst);
}

int Yuv444BilinearScaleU8(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  return Yuv444Bilinear<Yuv444BilinearScaleY>(*src, *dst);
}

}  // namespace zolvic
