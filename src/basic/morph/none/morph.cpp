/*
 * The portable back end for the maximum and minimum over a structuring element. MorphNone hands
 * its tables and error reporters to RunMorphPasses, which makes the bordered copy and loops over
 * the iterations. Each pass goes through two lookups: kPassRows picks the function for the
 * operation, and that function picks a kernel by size and shape from its own table. The kernels
 * are thin named wrappers around PortableMorph::Run.
 */
#include "basic/morph/none/kernel.h"
#include "basic/morph/passes.h"

namespace zolvic {
namespace {

// A kernel of the tables, under its own name.
#define ZOLVIC_PORTABLE_MORPH(name, op, size, shape)                                         \
  int name(const ZolvicMat& bordered, const ZolvicMat& dst, ZolvicPoint anchor) {            \
    return PortableMorph<op, size, shape>::Run(bordered, dst, anchor, {__LINE__, __func__}); \
  }

// Each line defines one function with the MorphKernel signature, so that the tables can hold plain
// pointers to template instances. __LINE__ expands to the line of the macro's use and __func__ to
// the generated name, so a failure inside Run is reported against the exact kernel.
ZOLVIC_PORTABLE_MORPH(Dilate3x3RectNoneU8C1, ZOLVIC_MORPH_DILATE, 3, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Dilate3x3EllipseNoneU8C1, ZOLVIC_MORPH_DILATE, 3, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Dilate3x3CrossNoneU8C1, ZOLVIC_MORPH_DILATE, 3, ZOLVIC_CROSS)
ZOLVIC_PORTABLE_MORPH(Dilate5x5RectNoneU8C1, ZOLVIC_MORPH_DILATE, 5, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Dilate5x5EllipseNoneU8C1, ZOLVIC_MORPH_DILATE, 5, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Dilate5x5CrossNoneU8C1, ZOLVIC_MORPH_DILATE, 5, ZOLVIC_CROSS)
ZOLVIC_PORTABLE_MORPH(Dilate7x7RectNoneU8C1, ZOLVIC_MORPH_DILATE, 7, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Dilate7x7EllipseNoneU8C1, ZOLVIC_MORPH_DILATE, 7, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Dilate7x7CrossNoneU8C1, ZOLVIC_MORPH_DILATE, 7, ZOLVIC_CROSS)
ZOLVIC_PORTABLE_MORPH(Dilate9x9RectNoneU8C1, ZOLVIC_MORPH_DILATE, 9, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Dilate9x9EllipseNoneU8C1, ZOLVIC_MORPH_DILATE, 9, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Dilate9x9CrossNoneU8C1, ZOLVIC_MORPH_DILATE, 9, ZOLVIC_CROSS)

ZOLVIC_PORTABLE_MORPH(Erode3x3RectNoneU8C1, ZOLVIC_MORPH_ERODE, 3, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Erode3x3EllipseNoneU8C1, ZOLVIC_MORPH_ERODE, 3, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Erode3x3CrossNoneU8C1, ZOLVIC_MORPH_ERODE, 3, ZOLVIC_CROSS)
ZOLVIC_PORTABLE_MORPH(Erode5x5RectNoneU8C1, ZOLVIC_MORPH_ERODE, 5, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Erode5x5EllipseNoneU8C1, ZOLVIC_MORPH_ERODE, 5, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Erode5x5CrossNoneU8C1, ZOLVIC_MORPH_ERODE, 5, ZOLVIC_CROSS)
ZOLVIC_PORTABLE_MORPH(Erode7x7RectNoneU8C1, ZOLVIC_MORPH_ERODE, 7, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Erode7x7EllipseNoneU8C1, ZOLVIC_MORPH_ERODE, 7, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Erode7x7CrossNoneU8C1, ZOLVIC_MORPH_ERODE, 7, ZOLVIC_CROSS)
ZOLVIC_PORTABLE_MORPH(Erode9x9RectNoneU8C1, ZOLVIC_MORPH_ERODE, 9, ZOLVIC_RECT)
ZOLVIC_PORTABLE_MORPH(Erode9x9EllipseNoneU8C1, ZOLVIC_MORPH_ERODE, 9, ZOLVIC_ELLIPSE)
ZOLVIC_PORTABLE_MORPH(Erode9x9CrossNoneU8C1, ZOLVIC_MORPH_ERODE, 9, ZOLVIC_CROSS)

#undef ZOLVIC_PORTABLE_MORPH

constexpr MorphRow kDilateRows[] = {
    {{3, ZOLVIC_RECT}, Dilate3x3RectNoneU8C1, "dilate 3x3 rect"},
    {{3, ZOLVIC_ELLIPSE}, Dilate3x3EllipseNoneU8C1, "dilate 3x3 ellipse"},
    {{3, ZOLVIC_CROSS}, Dilate3x3CrossNoneU8C1, "dilate 3x3 cross"},
    {{5, ZOLVIC_RECT}, Dilate5x5RectNoneU8C1, "dilate 5x5 rect"},
    {{5, ZOLVIC_ELLIPSE}, Dilate5x5EllipseNoneU8C1, "dilate 5x5 ellipse"},
    {{5, ZOLVIC_CROSS}, Dilate5x5CrossNoneU8C1, "dilate 5x5 cross"},
    {{7, ZOLVIC_RECT}, Dilate7x7RectNoneU8C1, "dilate 7x7 rect"},
    {{7, ZOLVIC_ELLIPSE}, Dilate7x7EllipseNoneU8C1, "dilate 7x7 ellipse"},
    {{7, ZOLVIC_CROSS}, Dilate7x7CrossNoneU8C1, "dilate 7x7 cross"},
    {{9, ZOLVIC_RECT}, Dilate9x9RectNoneU8C1, "dilate 9x9 rect"},
    {{9, ZOLVIC_ELLIPSE}, Dilate9x9EllipseNoneU8C1, "dilate 9x9 ellipse"},
    {{9, ZOLVIC_CROSS}, Dilate9x9CrossNoneU8C1, "dilate 9x9 cross"},
};

// The keys repeat those of kDilateRows, because the operation was settled one level up in
// kPassRows. All kernels share one pointer type, so a row paired with the wrong size, shape or
// operation would still compile.
constexpr MorphRow kErodeRows[] = {
    {{3, ZOLVIC_RECT}, Erode3x3RectNoneU8C1, "erode 3x3 rect"},
    {{3, ZOLVIC_ELLIPSE}, Erode3x3EllipseNoneU8C1, "erode 3x3 ellipse"},
    {{3, ZOLVIC_CROSS}, Erode3x3CrossNoneU8C1, "erode 3x3 cross"},
    {{5, ZOLVIC_RECT}, Erode5x5RectNoneU8C1, "erode 5x5 rect"},
    {{5, ZOLVIC_ELLIPSE}, Erode5x5EllipseNoneU8C1, "erode 5x5 ellipse"},
    {{5, ZOLVIC_CROSS}, Erode5x5CrossNoneU8C1, "erode 5x5 cross"},
    {{7, ZOLVIC_RECT}, Erode7x7RectNoneU8C1, "erode 7x7 rect"},
    {{7, ZOLVIC_ELLIPSE}, Erode7x7EllipseNoneU8C1, "erode 7x7 ellipse"},
    {{7, ZOLVIC_CROSS}, Erode7x7CrossNoneU8C1, "erode 7x7 cross"},
    {{9, ZOLVIC_RECT}, Erode9x9RectNoneU8C1, "erode 9x9 rect"},
    {{9, ZOLVIC_ELLIPSE}, Erode9x9EllipseNoneU8C1, "erode 9x9 ellipse"},
    {{9, ZOLVIC_CROSS}, Erode9x9CrossNoneU8C1, "erode 9x9 cross"},
};
// The kernel for the maximum at (ksize, shape). The anchor is not part of the key: it goes on to
// the kernel, where only the arms of a cross use it.
int DilateNoneU8C1(const ZolvicMat* bordered, ZolvicMat* dst, int ksize, int shape,
                   ZolvicPoint anchor) {
  return RunMorphRow(kDilateRows, bordered, dst, ksize, shape, anchor, {__LINE__, __func__});
}

// As DilateNoneU8C1, but from the table of minimum kernels.
int ErodeNoneU8C1(const ZolvicMat* bordered, ZolvicMat* dst, int ksize, int shape,
                  ZolvicPoint anchor) {
  return RunMorphRow(kErodeRows, bordered, dst, ksize, shape, anchor, {__LINE__, __func__});
}

// Records ZOLVIC_ERR_NO_MEM but returns ZOLVIC_ERR_NULL_PTR, the same pair that PortableMorph::Run
// gives when a temporary cannot be made.
int CopyFailed(CallSite site) {
  Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail...\n", site);
  return ZOLVIC_ERR_NULL_PTR;
}

// RunMorphPasses also comes here when it never made a bordered copy: a ksize of 4 or a border type
// of 0, with at least one iteration, ends in this error and not in a failed table lookup.
int BorderFailed(CallSite site) {
  Fail(ZOLVIC_ERR_NO_MEM, "ZolvicMakeBorder fail...\n", site);
  return ZOLVIC_ERR_UNKNOWN;
}

// CpuMorphBackEnd points to an array of exactly two rows, so adding a row here means changing that
// type and the NEON table with it.
constexpr MorphPassRow kPassRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_MORPH_DILATE, 0}, DilateNoneU8C1, "dilate impl"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, ZOLVIC_MORPH_ERODE, 0}, ErodeNoneU8C1, "erode impl"},
};

}  // namespace

// The border value is left unnamed because RunMorphPasses fills a constant border with the
// operation's neutral value: 0 for the maximum, 255 for the minimum. For ksize 5, a 640x480 source
// gets a 644x484 bordered copy, two pixels on each side.
int MorphNone(const ZolvicMat* src, ZolvicMat* dst, ZolvicMorphOp op, int ksize,
              ZolvicMorphShape shape, ZolvicPoint anchor, int iterations,
              ZolvicBorderType border_type, ZolvicBorderValue /*border_value*/) {
  return RunMorphPasses({&kPassRows, CopyFailed, BorderFailed, {__LINE__, "MorphNone"}}, src, dst,
                        op, ksize, shape, anchor, iterations, border_type);
}

}  // namespace zolvic
