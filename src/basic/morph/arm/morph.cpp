/*
 * Dilates and erodes U8 images with 3, 5, 7 and 9 wide elements, in NEON intrinsics or, for wide
 * enough rows on x86 with AVX2, in 32-byte registers. MorphNeon gives RunMorphPasses a table of
 * two functions, each of which has its own table of kernels by size and shape. A kernel is
 * NeonMorph::Run, which treats the element as a set of boxes and moves one sweep per box along the
 * bordered source. A sweep first folds columns, then neighbouring columns, and the results of the
 * boxes are merged as they are stored. Sweeps carry state, so their blocks must be taken from left
 * to right.
 */
#include <array>
#include <tuple>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/morph/none/kernel.h"
#include "basic/morph/passes.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// The bytes of one NEON register, and so the columns of a block.
constexpr int kBlock = 16;

// A block of each of kRows neighbouring rows.
template <int kRows>
using Blocks = std::array<uint8x16_t, kRows>;

template <ZolvicMorphOp kOp>
uint8x16_t ExtremumOf(uint8x16_t a, uint8x16_t b) {
  // kOp is a template argument, so the choice is made at compile time.
  return kOp == ZOLVIC_MORPH_DILATE ? vmaxq_u8(a, b) : vminq_u8(a, b);
}

// The column extrema of kRows neighbouring windows of kHeight rows, the rows that all of them
// cover folded once: entry y is the extremum of rows y to y + kHeight - 1. `load(y)` gives row y's
// block, `extremum` takes two blocks' extrema and `neutral` is a block of the operation's neutral.
template <int kHeight, int kRows, typename Block, typename Load, typename Extremum>
std::array<Block, kRows> FoldedColumns(const Load& load, const Extremum& extremum, Block neutral) {
  // kRows must not exceed kHeight, or the windows would share no row and the first fold would take
  // in rows outside them.
  std::array<Block, kRows> result;
  result[kRows - 1] = load(kRows - 1);
  // With kHeight = 5 and kRows = 4, this folds the shared rows 3 and 4 into entry 3.
  for (int y = kRows; y < kHeight; ++y) result[kRows - 1] = extremum(result[kRows - 1], load(y));
  // Going upwards, each entry adds one row to the entry below it: entry 2 covers rows 2 to 4 and
  // entry 0 covers rows 0 to 4, which completes entry 0.
  for (int y = kRows - 2; y >= 0; --y) result[y] = extremum(result[y + 1], load(y));
  // The neutral block lets the first step below yield the loaded row itself.
  Block below = neutral;
  // Adds the rows beneath the shared ones. In the same example `below` grows from row 5 to rows 5
  // to 7, so entry 1 ends as rows 1 to 5 and entry 3 as rows 3 to 7. That makes 8 loads for four
  // windows, where folding each alone would take 20.
  for (int y = 1; y < kRows; ++y) {
    below = extremum(below, load(kHeight - 1 + y));
    result[y] = extremum(result[y], below);
  }
  return result;
}

// The extrema of one box along kRows output rows. The column extrema of a block are carried over
// from the block before it, so each source byte is loaded once.
template <ZolvicMorphOp kOp, int kWidth, int kHeight, int kRows>
class BoxSweep {
 public:
  explicit BoxSweep(PlaneView<const uint8_t> src) : src_(src), carried_(Columns(0)) {}

  // For x = 0, 16, 32 and so on, while another whole block follows.
  Blocks<kRows> Next(int x) {
    // `left` receives the columns at x that the previous call, or the constructor, computed. The
    // value of x is used only for the block after it, so a skipped or repeated x would pair the
    // wrong blocks.
    const Blocks<kRows> left = std::exchange(carried_, Columns(x + kBlock));
    return Across(left, carried_);
  }

  // For any block. It reads no further than its last window.
  Blocks<kRows> At(int x) const {
    // Loading at x + 16 could run past the row, so the load ends at the last column needed. For
    // kWidth = 5 it covers columns x + 4 to x + 19.
    Blocks<kRows> right = Columns(x + kWidth - 1);
    // Turning by 12 in that example brings columns x + 16 to x + 19 to the front, where Shifts
    // expects them. The remainder keeps the index below 16 when kWidth is 1.
    for (uint8x16_t& row : right) row = vextq_u8(row, row, (kBlock + 1 - kWidth) % kBlock);
    return Across(Columns(x), right);
  }

 private:
  // The source rows that all kRows windows cover are folded once.
  Blocks<kRows> Columns(int x) const {
    const auto load = [&](int y) { return vld1q_u8(src_.row(y) + x); };
    return FoldedColumns<kHeight, kRows>(load, ExtremumOf<kOp>, vdupq_n_u8(Neutral(kOp)));
  }

  template <int kShift>
  static uint8x16_t Shifts(uint8x16_t left, uint8x16_t right) {
    // Each level adds the block shifted by one more column. For kWidth = 5 the shifts 0 to 4 are
    // folded, so lane 15 combines its own column with the first four lanes of `right`.
    if constexpr (kShift == 0) {
      return left;
    } else {
      return ExtremumOf<kOp>(Shifts<kShift - 1>(left, right), vextq_u8(left, right, kShift));
    }
  }

  // `left` is a copy that is overwritten row by row and returned.
  static Blocks<kRows> Across(Blocks<kRows> left, const Blocks<kRows>& right) {
    for (int y = 0; y < kRows; ++y) left[y] = Shifts<kWidth - 1>(left[y], right[y]);
    return left;
  }

  // Must stay declared before carried_, whose initialiser calls Columns(0) and reads this view.
  PlaneView<const uint8_t> src_;
  Blocks<kRows> carried_;
};

#if defined(__AVX2__)
// BoxSweep on x86, where NEON is translated: the same sweep in 32-byte registers, 32 columns a
// block. A shift along two blocks is one lane swap shared by every shift and a byte alignment in
// each half.
template <ZolvicMorphOp kOp, int kWidth, int kHeight, int kRows>
class WideBoxSweep {
 public:
  static constexpr int kWide = 32;
  using Wide = std::array<__m256i, kRows>;
  // _mm256_alignr_epi8 shifts within 16-byte halves, so a larger shift would need bytes beyond the
  // neighbouring half.
  static_assert(kWidth <= kWide / 2, "a shift stays within the half that follows");

  explicit WideBoxSweep(PlaneView<const uint8_t> src) : src_(src), carried_(Columns(0)) {}

  // For x = 0, 32, 64 and so on, while another whole block follows.
  Wide Next(int x) {
    // The same hand-over as in BoxSweep::Next, with the same need for consecutive blocks.
    const Wide left = std::exchange(carried_, Columns(x + kWide));
    return Across(left, carried_);
  }

  // For any block. It reads no further than its last window: the block after it is taken from
  // the columns that end there, turned so that its first kWidth - 1 columns come first.
  Wide At(int x) const {
    // For kWidth = 5 this covers columns x + 4 to x + 35, of which x + 32 to x + 35 are wanted
    // from the following block.
    Wide right = Columns(x + kWidth - 1);
    for (__m256i& row : right) {
      const __m128i high = _mm256_extracti128_si256(row, 1);
      // Only the high half holds the wanted columns; turning it by 12 puts them first. The upper
      // half of the result is undefined, which does no harm because Across reads only the low half
      // of `right`.
      row = _mm256_castsi128_si256(_mm_alignr_epi8(high, high, (kWide / 2 + 1 - kWidth) % 16));
    }
    return Across(Columns(x), right);
  }

  static __m256i Extremum(__m256i a, __m256i b) {
    // The comparison is unsigned, as bytes above 127 must count as large.
    return kOp == ZOLVIC_MORPH_DILATE ? _mm256_max_epu8(a, b) : _mm256_min_epu8(a, b);
  }

 private:
  Wide Columns(int x) const {
    const auto load = [&](int y) {
      // The unaligned load is needed because x and the row start can have any alignment.
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src_.row(y) + x));
    };
    // The cast only changes the type to the one the intrinsic takes; a neutral of 255 keeps its
    // bits.
    return FoldedColumns<kHeight, kRows>(load, Extremum,
                                         _mm256_set1_epi8(static_cast<char>(Neutral(kOp))));
  }

  template <int kShift>
  static __m256i Shifts(__m256i left, __m256i middle) {
    if constexpr (kShift == 0) {
      return left;
    } else {
      return Extremum(Shifts<kShift - 1>(left, middle), _mm256_alignr_epi8(middle, left, kShift));
    }
  }

  static Wide Across(Wide left, const Wide& right) {
    for (int y = 0; y < kRows; ++y) {
      // The selector 0x21 builds a register from the high half of `left` and the low half of
      // `right`. Each half of `left` then has its following 16 bytes in the same half of that
      // register, which is what the byte alignment needs.
      left[y] = Shifts<kWidth - 1>(left[y], _mm256_permute2x128_si256(left[y], right[y], 0x21));
    }
    return left;
  }

  // Initialised before carried_, which is computed from it.
  PlaneView<const uint8_t> src_;
  Wide carried_;
};
#endif

template <ZolvicMorphOp kOp, int kSize, ZolvicMorphShape kShape>
class NeonMorph {
 public:
  static void Run(PlaneView<const uint8_t> bordered, PlaneView<uint8_t> dst, ZolvicPoint anchor) {
    // The last block starts at dst.width - kBlock, which would be negative for a narrower row.
    if (dst.width < kBlock) {
      return PortableMorph<kOp, kSize, kShape>::WithoutTemporaries(bordered, dst, anchor);
    }
    // One index per box, so that Rows and WideRows can expand a sweep for each.
    constexpr auto kEachBox = std::make_index_sequence<kBoxes.size()>();
    int y = 0;
#if defined(__AVX2__)
    // Rows of 16 to 31 columns are too narrow for a 32-byte block and go on to the NEON loops
    // below.
    if (dst.width >= 2 * kBlock) {
      if constexpr (kShape == ZOLVIC_RECT && kSize >= 5) {
        // Four output rows share most of their source rows. A height of 10 takes rows 0 to 7 in
        // two groups and leaves rows 8 and 9 to the single-row loop. Size 3 is left out because
        // four rows would exceed the window height that FoldedColumns needs.
        for (; y + 4 <= dst.height; y += 4) WideRows<4>(bordered, dst, anchor, y, kEachBox);
      }
      for (; y < dst.height; ++y) WideRows<1>(bordered, dst, anchor, y, kEachBox);
      return;
    }
#endif
    if constexpr (kShape == ZOLVIC_RECT && kSize >= 5) {
      for (; y + 4 <= dst.height; y += 4) Rows<4>(bordered, dst, anchor, y, kEachBox);
    }
    for (; y < dst.height; ++y) Rows<1>(bordered, dst, anchor, y, kEachBox);
  }

 private:
  // The extremum over the element is the extremum of its boxes' extrema. Boxes may overlap, since
  // counting a byte twice changes neither a maximum nor a minimum.
  static constexpr auto kBoxes = ElementBoxes<kSize, kShape>();

  template <int kRows, size_t... kBox>
  [[gnu::flatten]] static void Rows(PlaneView<const uint8_t> bordered, PlaneView<uint8_t> dst,
                                    ZolvicPoint anchor, int y, std::index_sequence<kBox...>) {
    // Four output rows of a 5 x 5 element need 4 + 5 - 1 = 8 source rows.
    const auto windows = bordered.rows(y, y + kRows + kSize - 1);
    // The sweeps are made afresh for each group of rows, as their constructors load the columns at
    // x = 0.
    std::tuple sweeps{BoxSweep<kOp, kBoxes[kBox].w, kBoxes[kBox].h, kRows>(
        SweptBy<kSize, kShape>(kBoxes[kBox], anchor, windows))...};
    // `others` is empty when the element is a single box, and the fold then does nothing.
    const auto store = [&](int x, Blocks<kRows> first, auto... others) {
      for (int i = 0; i < kRows; ++i) {
        ((first[i] = ExtremumOf<kOp>(first[i], others[i])), ...);
        vst1q_u8(dst.row(y + i) + x, first[i]);
      }
    };

    int x = 0;
    // Next also reads the block at x + 16, so two whole blocks must remain. Each argument advances
    // a different sweep, so their order of evaluation does not matter.
    for (; x + 2 * kBlock <= dst.width; x += kBlock) store(x, std::get<kBox>(sweeps).Next(x)...);
    // The last block overlaps the one before it.
    for (; x < dst.width; x += kBlock) {
      // For a width of 40, Next handles x = 0 and At handles 16 and then 24 instead of 32. Columns
      // 24 to 31 are written twice with the same bytes, as both come from the untouched source.
      const int start = std::min(x, dst.width - kBlock);
      store(start, std::get<kBox>(sweeps).At(start)...);
    }
  }

#if defined(__AVX2__)
  // Rows on x86, 32 columns a block, for rows of 32 columns or more.
  template <int kRows, size_t... kBox>
  [[gnu::flatten]] static void WideRows(PlaneView<const uint8_t> bordered, PlaneView<uint8_t> dst,
                                        ZolvicPoint anchor, int y, std::index_sequence<kBox...>) {
    constexpr int kWide = 2 * kBlock;
    const auto windows = bordered.rows(y, y + kRows + kSize - 1);
    std::tuple sweeps{WideBoxSweep<kOp, kBoxes[kBox].w, kBoxes[kBox].h, kRows>(
        SweptBy<kSize, kShape>(kBoxes[kBox], anchor, windows))...};
    using First = std::tuple_element_t<0, decltype(sweeps)>;
    // Any sweep's Extremum would do here, since it depends on kOp alone.
    const auto store = [&](int x, std::array<__m256i, kRows> first, auto... others) {
      for (int i = 0; i < kRows; ++i) {
        ((first[i] = First::Extremum(first[i], others[i])), ...);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst.row(y + i) + x), first[i]);
      }
    };

    int x = 0;
    // For a width of 100, Next takes x = 0 and 32, and At takes 64 and then 68 instead of 96.
    for (; x + 2 * kWide <= dst.width; x += kWide) store(x, std::get<kBox>(sweeps).Next(x)...);
    // The last block overlaps the one before it.
    for (; x < dst.width; x += kWide) {
      const int start = std::min(x, dst.width - kWide);
      store(start, std::get<kBox>(sweeps).At(start)...);
    }
  }
#endif
};

// Operation, size and shape are template arguments, so each of these constants points to a kernel
// compiled for its own case.
constexpr MorphKernel* Dilate3x3RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 3, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Dilate3x3EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 3, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Dilate3x3CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 3, ZOLVIC_CROSS>::Run>;
constexpr MorphKernel* Dilate5x5RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 5, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Dilate5x5EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 5, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Dilate5x5CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 5, ZOLVIC_CROSS>::Run>;
constexpr MorphKernel* Dilate7x7RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 7, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Dilate7x7EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 7, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Dilate7x7CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 7, ZOLVIC_CROSS>::Run>;
constexpr MorphKernel* Dilate9x9RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 9, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Dilate9x9EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 9, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Dilate9x9CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_DILATE, 9, ZOLVIC_CROSS>::Run>;

constexpr MorphKernel* Erode3x3RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 3, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Erode3x3EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 3, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Erode3x3CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 3, ZOLVIC_CROSS>::Run>;
constexpr MorphKernel* Erode5x5RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 5, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Erode5x5EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 5, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Erode5x5CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 5, ZOLVIC_CROSS>::Run>;
constexpr MorphKernel* Erode7x7RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 7, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Erode7x7EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 7, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Erode7x7CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 7, ZOLVIC_CROSS>::Run>;
constexpr MorphKernel* Erode9x9RectNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 9, ZOLVIC_RECT>::Run>;
constexpr MorphKernel* Erode9x9EllipseNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 9, ZOLVIC_ELLIPSE>::Run>;
constexpr MorphKernel* Erode9x9CrossNeonU8C1 =
    kOnMats<NeonMorph<ZOLVIC_MORPH_ERODE, 9, ZOLVIC_CROSS>::Run>;

// Looked up by size and shape; a new kernel becomes reachable only through a row here.
constexpr MorphRow kDilateRows[] = {
    {{3, ZOLVIC_RECT}, Dilate3x3RectNeonU8C1, "dilate 3x3 rect"},
    {{3, ZOLVIC_ELLIPSE}, Dilate3x3EllipseNeonU8C1, "dilate 3x3 ellipse"},
    {{3, ZOLVIC_CROSS}, Dilate3x3CrossNeonU8C1, "dilate 3x3 cross"},
    {{5, ZOLVIC_RECT}, Dilate5x5RectNeonU8C1, "dilate 5x5 rect"},
    {{5, ZOLVIC_ELLIPSE}, Dilate5x5EllipseNeonU8C1, "dilate 5x5 ellipse"},
    {{5, ZOLVIC_CROSS}, Dilate5x5CrossNeonU8C1, "dilate 5x5 cross"},
    {{7, ZOLVIC_RECT}, Dilate7x7RectNeonU8C1, "dilate 7x7 rect"},
    {{7, ZOLVIC_ELLIPSE}, Dilate7x7EllipseNeonU8C1, "dilate 7x7 ellipse"},
    {{7, ZOLVIC_CROSS}, Dilate7x7CrossNeonU8C1, "dilate 7x7 cross"},
    {{9, ZOLVIC_RECT}, Dilate9x9RectNeonU8C1, "dilate 9x9 rect"},
    {{9, ZOLVIC_ELLIPSE}, Dilate9x9EllipseNeonU8C1, "dilate 9x9 ellipse"},
    {{9, ZOLVIC_CROSS}, Dilate9x9CrossNeonU8C1, "dilate 9x9 cross"},
};

// Holds the same sizes and shapes as the dilation table, so both operations accept the same
// elements.
constexpr MorphRow kErodeRows[] = {
    {{3, ZOLVIC_RECT}, Erode3x3RectNeonU8C1, "erode 3x3 rect"},
    {{3, ZOLVIC_ELLIPSE}, Erode3x3EllipseNeonU8C1, "erode 3x3 ellipse"},
    {{3, ZOLVIC_CROSS}, Erode3x3CrossNeonU8C1, "erode 3x3 cross"},
    {{5, ZOLVIC_RECT}, Erode5x5RectNeonU8C1, "erode 5x5 rect"},
    {{5, ZOLVIC_ELLIPSE}, Erode5x5EllipseNeonU8C1, "erode 5x5 ellipse"},
    {{5, ZOLVIC_CROSS}, Erode5x5CrossNeonU8C1, "erode 5x5 cross"},
    {{7, ZOLVIC_RECT}, Erode7x7RectNeonU8C1, "erode 7x7 rect"},
    {{7, ZOLVIC_ELLIPSE}, Erode7x7EllipseNeonU8C1, "erode 7x7 ellipse"},
    {{7, ZOLVIC_CROSS}, Erode7x7CrossNeonU8C1, "erode 7x7 cross"},
    {{9, ZOLVIC_RECT}, Erode9x9RectNeonU8C1, "erode 9x9 rect"},
    {{9, ZOLVIC_ELLIPSE}, Erode9x9EllipseNeonU8C1, "erode 9x9 ellipse"},
    {{9, ZOLVIC_CROSS}, Erode9x9CrossNeonU8C1, "erode 9x9 cross"},
};
int DilateNeonU8C1(const ZolvicMat* bordered, ZolvicMat* dst, int ksize, int shape,
                   ZolvicPoint anchor) {
  return RunMorphRow(kDilateRows, bordered, dst, ksize, shape, anchor, {__LINE__, __func__});
}

int ErodeNeonU8C1(const ZolvicMat* bordered, ZolvicMat* dst, int ksize, int shape,
                  ZolvicPoint anchor) {
  return RunMorphRow(kErodeRows, bordered, dst, ksize, shape, anchor, {__LINE__, __func__});
}

// The NEON back end reports a copy that it cannot make or fill as a missing function.
int NothingRan(CallSite site) { return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site); }

// The operation picks the function here; size and shape are resolved later, in that function's own
// table.
constexpr MorphPassRow kPassRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_MORPH_DILATE, 0}, DilateNeonU8C1, "dilate impl"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_MORPH_ERODE, 0}, ErodeNeonU8C1, "erode impl"},
};

}  // namespace

// The border value is ignored, while the border type is passed on to RunMorphPasses.
int MorphNeon(const ZolvicMat* src, ZolvicMat* dst, ZolvicMorphOp op, int ksize,
              ZolvicMorphShape shape, ZolvicPoint anchor, int iterations,
              ZolvicBorderType border_type, ZolvicBorderValue /*border_value*/) {
  return RunMorphPasses({&kPassRows, NothingRan, NothingRan, {__LINE__, "MorphNeon"}}, src, dst, op,
                        ksize, shape, anchor, iterations, border_type);
}

}  // namespace zolvic
