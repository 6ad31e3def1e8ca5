// What each operator sends to the basic DSP library, and how it fails. Both ends of the wire share
// the blocks' definitions, so only bytes written out by hand can show that a field has moved.
#include <fastrpc/fastrpc_stand_in.h>

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/filter/filter.h"
#include "basic/mat/rotation.h"
#include "basic/morph/morph.h"
#include "basic/pyramids/integral.h"
#include "basic/pyramids/pyramid.h"
#include "basic/pyramids/pyramid_steps.h"
#include "basic/resize/resize.h"
#include "basic/video_bokeh/video_bokeh.h"
#include "support/back_ends.h"
#include "support/faults.h"

namespace zolvic {
namespace {

constexpr int kDsp = ZOLVIC_IMPL_CDSP;
constexpr ZolvicBorderType kReplicate = ZOLVIC_BORDER_REPLICATE;
constexpr ZolvicBorderType kReflect = ZOLVIC_BORDER_REFLECT_101;
// The filters take their border values as a plain array, which they only read.
float no_border_value[4] = {};

struct Shape {
  int width, height;
  int pitch;  // In bytes.
  int cv_type = CV_8U;
};

using Mats = const std::vector<ZolvicMat*>&;

// `call` takes the operands in the order listed, and `block` is compared byte for byte with the
// parameters of the one DSP call it makes. Operands of the same size have different pitches, so a
// block that carried the wrong operand's pitch would not match.
struct Row {
  std::string name;
  std::vector<Shape> operands;
  int (*call)(Mats);
  stand_in::DspCall::Bytes block;
};

// GoogleTest finds this overload by itself and labels a failing case with the row's name; without
// it, the raw bytes of the Row would be printed.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Of 9 x 6, 5 x 3 and 3 x 2 pixels, each with a pitch of 128.
PyramidPtr ThreeLevels() {
  // Height comes before width. Each further level halves both and rounds up: 9 to 5 to 3, and 6 to
  // 3 to 2.
  const int shape[] = {1, 6, 9};
  return PyramidPtr(ZolvicCreatePyramidMat(shape, ZOLVIC_MAT_U8, 1, 2, 4, 2));
}

// clang-format off
const Row kRows[] = {
    {"rotation:rotation_u8c1", {{131, 128, 133}, {128, 131, 260}},
     [](Mats m) { return ZolvicRotationImpl(m[0], m[1], 270, kDsp); },
     {131,0,0,0, 128,0,0,0, 133,0,0,0, 128,0,0,0, 131,0,0,0, 4,1,0,0, 14,1,0,0}},

    {"resize:bilinear_u8c1", {{264, 6, 267}, {100, 4, 137}},
     [](Mats m) { return ZolvicResizeImpl(m[0], m[1], ZOLVIC_RESIZE_BILINEAR, kDsp, nullptr); },
     {8,1,0,0, 6,0,0,0, 100,0,0,0, 4,0,0,0, 11,1,0,0, 137,0,0,0}},

    {"resize:area_u8c1", {{264, 6, 267}, {132, 3, 137}},
     [](Mats m) { return ZolvicResizeImpl(m[0], m[1], ZOLVIC_RESIZE_AREA, kDsp, nullptr); },
     {8,1,0,0, 6,0,0,0, 132,0,0,0, 3,0,0,0, 11,1,0,0, 137,0,0,0}},

    {"boxfilter:boxfilter9x9", {{20, 3, 21}, {20, 3, 22}},
     [](Mats m) { return ZolvicBoxFilterImpl(m[0], m[1], 9, kReplicate, no_border_value, kDsp, nullptr); },
     {20,0,0,0, 3,0,0,0, 22,0,0,0, 21,0,0,0}},

    {"gaussianblur:gaussianblur13x13", {{20, 3, 21}, {20, 3, 22}},
     [](Mats m) {
       // The two sigmas are distinct floats, about 21 steps apart just above 2, and the call must
       // still succeed on the DSP.
       return ZolvicGaussianBlurImpl(m[0], m[1], 13, 2, 2.000005F, kReplicate, no_border_value, kDsp, nullptr);
     },
     {20,0,0,0, 3,0,0,0, 21,0,0,0, 22,0,0,0, 13,0,0,0, 0,0,0,0x40}},

    {"laplacian:laplacian5x5", {{20, 3, 21}, {20, 3, 22}},
     [](Mats m) { return ZolvicLaplacianImpl(m[0], m[1], 5, 7, kReplicate, no_border_value, kDsp, nullptr); },
     {20,0,0,0, 3,0,0,0, 22,0,0,0, 21,0,0,0, 7,0,0,0}},

    {"sobel:sobel3x3", {{20, 3, 21}, {20, 3, 42, CV_16S}},
     [](Mats m) {
       // The 16-bit output needs 20 * 2 = 40 bytes a row, so its pitch of 42 leaves one element of
       // padding. The arguments 0 and 1 differ, so changing places would show in the block.
       return ZolvicSobelFilterImpl(m[0], m[1], 0, 1, 3, kReplicate, 1, no_border_value, kDsp, nullptr);
     },
     {20,0,0,0, 3,0,0,0, 21,0,0,0, 42,0,0,0, 0,0,0,0, 1,0,0,0}},

    {"morph:erode7x7", {{20, 3, 21}, {20, 3, 22}},
     [](Mats m) {
       // The size, 7, is also part of the expected name, erode7x7, so the two change together.
       return ZolvicMorphImpl(m[0], m[1], ZOLVIC_MORPH_ERODE, 7, ZOLVIC_RECT, {-1, -1}, 1,
                              kReplicate, kDsp, {});
     },
     {22,0,0,0, 21,0,0,0, 20,0,0,0, 3,0,0,0, 7,0,0,0}},

    {"bokeh_imgfusion:imgfusion", {{20, 3, 21}, {20, 3, 22}, {20, 3, 23}, {20, 3, 24}},
     [](Mats m) { return ZolvicVideoBokehImgFusionImpl(m[0], m[1], m[2], m[3], kDsp); },
     {20,0,0,0, 3,0,0,0, 21,0,0,0, 24,0,0,0}},

    {"bokeh_mask_binary:mask_binary", {{20, 3, 21}, {20, 3, 22}, {20, 3, 23}, {20, 3, 24}},
     [](Mats m) { return ZolvicVideoBokehMaskBinarImpl(m[0], m[1], m[2], m[3], kDsp); },
     {20,0,0,0, 3,0,0,0, 21,0,0,0, 24,0,0,0}},

    {"bokeh_divid_and_imgfusion:divid_and_imgfusion",
     {{20, 3, 21}, {20, 3, 22}, {20, 3, 23}, {20, 3, 24}, {20, 3, 25}},
     [](Mats m) {
       return ZolvicVideoBokehDivideAndImgFusionImpl(m[0], m[1], m[2], m[3], m[4], kDsp);
     },
     {20,0,0,0, 3,0,0,0, 21,0,0,0, 25,0,0,0}},

    {"cvtcolor:nv212bgr_601", {{54, 10, 128}, {54, 5, 128}, {54, 10, 384, CV_8UC3}},
     [](Mats m) {
       // The second plane has half the rows, 5 for 10, at the same byte width, as it holds
       // interleaved chroma pairs, 27 to a row. A BGR row takes 54 * 3 = 162 of its 384 bytes.
       return ZolvicCvtcolorYUVToRGBImpl(m[0], m[1], m[2], ZOLVIC_CVT_NV212BGR_601, kDsp, nullptr);
     },
     {54,0,0,0, 10,0,0,0, 128,0,0,0, 128,1,0,0}},

    {"cvtcolor:rgb2nv12_601", {{54, 10, 384, CV_8UC3}, {54, 10, 128}, {54, 5, 128}},
     [](Mats m) {
       return ZolvicCvtcolorRGBToYUVImpl(m[0], m[1], m[2], ZOLVIC_CVT_RGB2NV12_601, kDsp, nullptr);
     },
     {54,0,0,0, 10,0,0,0, 128,1,0,0, 128,0,0,0}},

    {"integral:IntegralU8U32", {{9, 6, 11}, {9, 6, 40, CV_32S}},
     [](Mats m) {
       // The operand was built as CV_32S; relabelling it leaves the layout as it is, since both
       // types take four bytes.
       m[1]->elem_type = ZOLVIC_MAT_U32;
       return ZolvicIntegralImpl(m[0], m[1], ZOLVIC_INTEGRAL_SUM, kDsp);
     },
     {9,0,0,0, 6,0,0,0, 11,0,0,0, 40,0,0,0}},

    {"pyramid:pyramid_down5x5u8", {{13, 6, 15}, {7, 3, 8}},
     [](Mats m) { return ZolvicPyramidDownImpl(m[0], m[1], kReplicate, 5, kDsp, nullptr, {}); },
     {8,0,0,0, 15,0,0,0, 13,0,0,0, 6,0,0,0, 7,0,0,0, 3,0,0,0, 5,0,0,0, 2,0,0,0, 0,0,0,0}},

    {"pyramid:pyramid_up5x5u8", {{7, 4, 9}, {14, 8, 15}},
     [](Mats m) { return ZolvicPyramidUpImpl(m[0], m[1], kReflect, 5, kDsp, nullptr, {}); },
     {15,0,0,0, 9,0,0,0, 7,0,0,0, 4,0,0,0, 14,0,0,0, 8,0,0,0, 5,0,0,0, 3,0,0,0, 0,0,0,0}},

    {"build_pyramid:build_pyramid_5x5_u8", {{9, 6, 11}},
     [](Mats m) {
       float border_value[4] = {7.5F};
       // The pyramid is a temporary: it lives until the operator has returned and is gone before
       // Call compares the memory in use.
       return ZolvicBuildGaussPyramid(m[0], ThreeLevels().get(), 5, ZOLVIC_BORDER_CONSTANT, 1,
                                      border_value);
     },
     {128,0,0,0, 11,0,0,0, 9,0,0,0, 6,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0x80,0x3E, 0,0,0,0x3F,
      3,0,0,0, 1,0,0,0, 7,0,0,0, 5,0,0,0, 0,0,0x80,0x3F}},

    {"build_lpyramid:build_lpyramid5x5u8", {{9, 6, 11}},
     [](Mats m) {
       float border_value[4] = {7.5F};
       return ZolvicBuildLaplacianPyramid(m[0], ThreeLevels().get(), 5, kReflect, 1, border_value);
     },
     {128,0,0,0, 11,0,0,0, 9,0,0,0, 6,0,0,0, 5,0,0,0, 3,0,0,0, 0,0,0x80,0x3E, 0,0,0,0x3F,
      3,0,0,0, 3,0,0,0, 0,0,0,0, 5,0,0,0, 0,0,0x80,0x3F}},
};
// clang-format on

class BasicDspTest : public EngineTest, public testing::WithParamInterface<Row> {
 protected:
  static constexpr size_t kNone = SIZE_MAX;

  // Makes the row's call, with one operand outside ION if asked. Whatever its status, nothing may
  // stay allocated or registered, and a failure may write to no operand.
  static int Call(size_t heap_operand = kNone) {
    std::vector<TestMat> operands;
    for (const Shape& shape : GetParam().operands) {
      // TestMat takes padding in channel values, so the pitch is turned back into them: (42 - 20 *
      // 2) / 2 = 1 for the Sobel output. The pitch must therefore leave a whole number of them.
      const int padding =
          (shape.pitch - shape.width * CV_ELEM_SIZE(shape.cv_type)) / CV_ELEM_SIZE1(shape.cv_type);
      // The size before the append is this operand's index; kNone matches no index, which leaves
      // them all in ION.
      const Memory memory = operands.size() == heap_operand ? Memory::kGuarded : Memory::kIon;
      operands.emplace_back(cv::Size(shape.width, shape.height), shape.cv_type, padding, memory);
    }
    std::vector<ZolvicMat*> mats;
    // Taken once the vector is complete, since growing it moves the elements and would leave these
    // pointers dangling.
    for (TestMat& operand : operands) mats.push_back(operand.get());

    // Counted after the operands are allocated, so a difference is what the call itself leaves
    // behind.
    const uint64_t memory_before = MemoryInUse();
    const int status = GetParam().call(mats);
    EXPECT_EQ(MemoryInUse(), memory_before);
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
    // The operands were made without content, so untouched() covers their pixels as well as their
    // padding, inputs included.
    for (const TestMat& operand : operands) EXPECT_TRUE(status == ZOLVIC_OK || operand.untouched());
    return status;
  }
};

TEST_P(BasicDspTest, SendsItsBlock) {
  const stand_in::DspCapture capture;
  ASSERT_EQ(Call(), ZOLVIC_OK);
  const std::vector<stand_in::DspCall> calls = capture.Calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].Name(), GetParam().name);
  EXPECT_EQ(calls[0].Params(), GetParam().block);
}

TEST_P(BasicDspTest, FailsCleanlyAndRecovers) {
  // First, while the library is not open yet.
  FaultGuard faults;
  faults.RefuseDsp();
  EXPECT_EQ(Call(), ZOLVIC_ERR_UNKNOWN) << "a missing library";
  // Lifted so that the next failure comes from the call itself and not from the missing library.
  faults.Disarm();

  faults.FailDspCall(1);
  EXPECT_EQ(Call(), ZOLVIC_ERR_UNKNOWN) << "a failing call";

  // Starts after the failing call, so it holds only what the heap runs send, which must be
  // nothing. The check on it has to come before the last Call, which does send.
  const stand_in::DspCapture capture;
  for (size_t i = 0; i < GetParam().operands.size(); ++i) {
    EXPECT_EQ(Call(i), ZOLVIC_ERR_UNKNOWN) << "operand " << i << " on the heap";
  }
  EXPECT_THAT(capture.Calls(), testing::IsEmpty());

  // The guard is still in scope, but its one failure was spent above, so the operator must work
  // again.
  EXPECT_EQ(Call(), ZOLVIC_OK);
}

// With no name generator, the cases are numbered by their place in kRows, so inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Operators, BasicDspTest, testing::ValuesIn(kRows));

}  // namespace
}  // namespace zolvic
