// The SM8250 target and the bokeh DSP library, held to the portable target.
#include <fastrpc/fastrpc_stand_in.h>
#include <ion/ion_stand_in.h>

#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/sm8250/cdsp.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using stand_in::DspCall;
using stand_in::DspCapture;
using testing::ElementsAre;

// The one report that a failing case must leave: its code, the function it is filed under and its
// text. The cases below look for it among all reports, so others may stand beside it.
struct Expected {
  int code;
  const char* func;
  const char* info;
};

// Reads count 32-bit words from byte offset on. Indexing the last byte with at() checks the whole
// range at once, and the subtraction steps back to the first: offset 56 and count 2 check byte 63,
// then copy from byte 56. The count must be at least 1, because 4 * count - 1 would wrap for 0.
// The copy goes through memcpy, so the offset need not be aligned.
std::vector<int32_t> Words(const DspCall::Bytes& bytes, size_t offset, size_t count) {
  std::vector<int32_t> words(count);
  std::memcpy(words.data(), &bytes.at(offset + 4 * count - 1) - (4 * count - 1), 4 * count);
  return words;
}

// Height, width and pitch of a call's nth input.
std::vector<int32_t> InputGeometry(const DspCall& call, size_t nth) {
  // The second input buffer holds one 40-byte record for each matrix. Its first word, the
  // channels, is skipped, so nth 4 reads the three words from byte 164.
  return Words(call.inputs[1], 40 * nth + 4, 3);
}

// Function and step of each profiling entry, function by function.
std::vector<std::pair<std::string, std::string>> Recorded(const BokehPtr& handle) {
  // Flattens the nested records in their stored order: functions first, then the threads of each,
  // then the entries of each thread. Steps of one function therefore stay together even if another
  // function ran between them.
  std::vector<std::pair<std::string, std::string>> recorded;
  for (const AlgoProfiling::FunctionRecord& function : handle->prof.functions) {
    for (const AlgoProfiling::ThreadRecord& thread : function.threads) {
      for (const AlgoProfiling::Entry& entry : thread.entries) {
        recorded.emplace_back(function.name, entry.step);
      }
    }
  }
  return recorded;
}

// Texture shifted by five pixels, with a flat patch and noise so that every rule has work.
struct Matching {
  // Builds a stereo pair together with a valid record for it. CV_8U makes a preview, whose side
  // map pointers stay null; CV_16S makes a photo with three side maps. The number given to each
  // matrix is the padding in bytes that follows its rows, and it differs between them so that a
  // mixed-up pitch shows.
  explicit Matching(int type, cv::Size size = {90, 24}, Memory memory = Memory::kIon)
      : left(RandomMat(size, CV_8U, 0, 63), 3, memory),
        right(RandomMat(size, CV_8U, 0, 50, 2), 3, memory),
        disparity(size, type, 4, memory),
        cost(size, CV_32S, 5, memory) {
    const int w = size.width;
    // At 90x24 this covers columns 45 to 59 of rows 0 to 11. It must come before the next step, so
    // that the right image inherits the flat patch too, under its own noise.
    left.cv()({w / 2, 0, w / 6, size.height / 2}) = 31;
    // Column x of the right image gains a third of column x + 5 of the left. The width must exceed
    // 5: at 7, the narrowest used here, two columns are still filled. The sums stay near 70, so
    // nothing saturates in 8 bits.
    right.cv().colRange(0, w - 5) += left.cv().colRange(5, w) / 3;
    for (int i = 0; i < 3; ++i) sides.emplace_back(cv::Mat::zeros(size, CV_8U), 6 + i, memory);
    param = {1, 7, 31, 9, -2, 16, 900, 15, 11, 12, 13, 1, {}, {}, {}, ZOLVIC_IMPL_CDSP, 3};
    // A preview ends here with null side maps, and Run takes the null aux0 as the sign to pass no
    // cost matrix either.
    if (type != CV_16S) return;
    // The pointers are taken only now, after the vector has stopped growing, because an
    // emplace_back may move its elements.
    param.aux0 = sides[0].get();
    param.aux1 = sides[1].get();
    param.aux2 = sides[2].get();
  }

  // Returns the status of the matching call. The work buffer is obtained for the current record on
  // each call, so tests may change param between construction and Run. dy0 and dy1 state the
  // margin rows above and below the images; the default is none.
  int Run(const BokehPtr& handle, int dy0 = 0, int dy1 = 0) {
    return ZolvicFindStereoCorrespondenceBM(handle.get(), left.get(), right.get(), disparity.get(),
                                            param.aux0 ? cost.get() : nullptr, &param,
                                            BMWorkBuffer(param, left.cv().rows), dy0, dy1);
  }

  TestMat left, right, disparity, cost;
  // param borrows pointers to these, so the vector must neither grow nor go away while the record
  // is in use.
  std::vector<TestMat> sides;
  ZolvicStereoBMParam param;
};

// The inputs, table and record of one gather blur, all images in ION memory. The default radius of
// 6 pads the image by 2 * (6 + 1) = 14 in each direction, which the expected geometries below rely
// on.
struct Blur {
  explicit Blur(cv::Size size = {45, 23})
      : src(RandomMat(size, CV_8U), 1, Memory::kIon),
        weight(RandomMat(size, CV_16U, 0, 500), 2, Memory::kIon),
        radius(RandomMat(size, CV_8U, 0, 30, 2), 3, Memory::kIon),
        dst(size, CV_8U, 4, Memory::kIon) {
    // The table has no initializer of its own, so it has to be filled before the first Run.
    FillGatherBlurTable(table);
  }

  int Run(const BokehPtr& handle) {
    return ZolvicBokehGatherBlur(handle.get(), src.get(), weight.get(), &table, radius.get(),
                                 &param, dst.get());
  }

  TestMat src, weight, radius, dst;
  ZolvicGatherBlurTable table;
  // The first four values and the next four travel in separate places of the parameter block,
  // before and after the table, as the byte test below shows. The selector picks the DSP.
  ZolvicGatherBlurParam param = {6, 1, 2, 255, 4, 3, 5, 2, ZOLVIC_IMPL_CDSP, {}, 0};
};

// Starts both targets with the same settings, so that a difference in their results comes from the
// target alone. A start that fails yields a null pointer.
class Sm8250Test : public EngineTest {
 protected:
  static BokehPtr Portable() { return StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 1); }
  static BokehPtr Sm8250() { return StartBokeh(ZOLVIC_BOKEH_TARGET_QCOM_SM8250, 1); }
};

TEST_F(Sm8250Test, MatchingOnTheDspEqualsThePortable) {
  const BokehPtr portable = Portable(), sm8250 = Sm8250();
  const DspCapture capture;
  // The output type selects the variant: 8-bit disparities for a preview, 16-bit ones with cost
  // and side maps for a photo.
  for (const int type : {CV_8U, CV_16S}) {
    for (const int ratio : {0, 1, 15}) {
      // The last needs more work memory on the DSP than the calls before it have left there.
      for (const cv::Size size : {cv::Size(90, 24), {7, 3}, {300, 40}}) {
        // Each target gets a full set of its own, since both write their outputs. The comparison
        // only means something if the two sets start from equal pixels.
        Matching actual(type, size), expected(type, size);
        actual.param.uniqueness_ratio = expected.param.uniqueness_ratio = ratio;
        // Keeping rejected pixels is turned on for the ratio of 1 alone, so both settings are met
        // without another loop.
        actual.param.keep_rejected = expected.param.keep_rejected = ratio == 1;
        ASSERT_EQ(actual.Run(sm8250), ZOLVIC_OK);
        ASSERT_EQ(expected.Run(portable), ZOLVIC_OK);
        EXPECT_TRUE(MatsNear(actual.disparity.cv(), expected.disparity.cv()));
        // For a preview neither target is given the cost matrix or the side maps. The comparison
        // then shows that both sets still hold what they began with.
        EXPECT_TRUE(MatsNear(actual.cost.cv(), expected.cost.cv()));
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(MatsNear(actual.sides[i].cv(), expected.sides[i].cv()));
        }
      }
    }
  }
  // Two types, three ratios and three sizes make 18 calls. It proves that no size fell back to the
  // CPU, where the results would agree without testing the DSP at all.
  EXPECT_EQ(capture.Count("bokeh_bm"), 18);
}

TEST_F(Sm8250Test, BlurOnTheDspEqualsThePortable) {
  const BokehPtr portable = Portable(), sm8250 = Sm8250();
  // Mode 257 does not fit in a byte, so the block has to carry the mode at its full width to match
  // the portable result.
  for (const int mode : {1, 2, 257}) {
    Blur actual, expected;
    actual.param.mode = expected.param.mode = mode;
    ASSERT_EQ(actual.Run(sm8250), ZOLVIC_OK);
    ASSERT_EQ(expected.Run(portable), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(actual.dst.cv(), expected.dst.cv()));
  }
}

TEST_F(Sm8250Test, SendsTheStatedBytes) {
  const BokehPtr handle = Sm8250();
  // Capturing starts after the handle is made, so the calls are numbered from the first operation.
  const DspCapture capture;
  // The order of these three runs fixes the indices used below. Their images are temporaries and
  // are gone when the calls are read, so the checks rest only on the bytes that the capture kept.
  ASSERT_EQ(Matching(CV_8U).Run(handle), ZOLVIC_OK);
  ASSERT_EQ(Matching(CV_16S).Run(handle), ZOLVIC_OK);
  ASSERT_EQ(Blur().Run(handle), ZOLVIC_OK);
  const std::vector<DspCall> calls = capture.Calls();
  const DspCall &preview = calls.at(0), &photo = calls.at(1), &blur = calls.at(2);

  // In the FastRPC scalars word the method index is 2, the input buffers are 0x0B = 11 and the
  // output buffers are 1.
  EXPECT_EQ(preview.scalars, 0x020B0100U);
  // The header opens with the number of input and output matrices and ends with the size of the
  // parameter block in bytes: 68 is the 17 words checked next.
  EXPECT_THAT(Words(preview.inputs[0], 0, 5), ElementsAre(5, 1, 0x7F2E3D, 256, 68));
  // The block is not a plain copy of the record: the ratio of 15 arrives as 614, and the word at
  // index 11, byte 44, is computed with a division by num_disp.
  EXPECT_THAT(Words(preview.Params(), 0, 17),
              ElementsAre(1, 7, 31, 9, -2, 16, 900, 614, 11, 12, 13, 16, 0, 0, 0, 0, 3));
  // The window of 9 pads the 90x24 image by 8 columns and 10 rows, giving 98x34. The pitch is not
  // that of the image but of the scratch matrix it is cropped from, 2000 + 8.
  EXPECT_THAT(InputGeometry(preview, 1), ElementsAre(34, 98, 2008));
  // The work memory is a single row of three planes. Its width is the image's 90 columns rounded
  // up to 128, times 24 rows; its pitch is the scratch's full size, 2048 * 1500 * 3 = 9216000.
  EXPECT_THAT(InputGeometry(preview, 2), ElementsAre(1, 128 * 24 * 3, 9216000));
  // A photo has the same five inputs but five outputs: the disparity, the cost and the three side
  // maps.
  EXPECT_THAT(Words(photo.inputs[0], 0, 2), ElementsAre(5, 5));
  // Bytes 56 and 60 are the words at index 14 and 15, both zero in the preview's block above.
  EXPECT_THAT(Words(photo.Params(), 56, 2), ElementsAre(-768, 1));

  // The block of 7132 bytes ends right after the five words checked at offset 7112, since 7112 + 5
  // * 4 = 7132.
  EXPECT_THAT(Words(blur.inputs[0], 0, 5), ElementsAre(5, 1, 0x7F2E3D, 256, 7132));
  EXPECT_THAT(Words(blur.Params(), 0, 4), ElementsAre(6, 1, 2, 255));
  EXPECT_EQ(blur.Params()[17 + 41 * 3], 3);                       // The middle row of disc 3.
  // A disc of radius 0 has its centre alone, and radius 1 adds the four neighbours, hence 1 and 5.
  EXPECT_THAT(Words(blur.Params(), 6784, 2), ElementsAre(1, 5));  // The first discs' pixels.
  EXPECT_THAT(Words(blur.Params(), 7112, 5), ElementsAre(4, 3, 5, 2, 4));
  // Radius 6 pads 45x23 to 59x37. The pitch belongs to the scratch, made for 2000 columns at
  // radius 40: 4 * (2000 + 82) = 8328, rounded up to a multiple of 128, is 8448.
  EXPECT_THAT(InputGeometry(blur, 4), ElementsAre(37, 59, 8448));
}

TEST_F(Sm8250Test, LookUpOnTheDspNeedsAlignedRows) {
  const BokehPtr handle = Sm8250();
  const DspCapture capture;
  // The padding sets the pitch: 100 + 28 = 128 here and 100 + 156 = 256 for dst, both multiples of
  // 128. The tight matrix keeps a pitch of 100 and is refused.
  TestMat src(RandomMat({100, 5}, CV_8U), 28, Memory::kIon);
  TestMat lut(RandomMat({256, 1}, CV_8U), 0, Memory::kIon);
  TestMat dst({100, 5}, CV_8U, 156, Memory::kIon), tight({100, 5}, CV_8U, 0, Memory::kIon);
  cv::Mat expected;
  cv::LUT(src.cv(), lut.cv(), expected);

  ASSERT_EQ(ZolvicLUT(handle.get(), src.get(), lut.get(), dst.get(), nullptr), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(dst.cv(), expected));
  EXPECT_EQ(ZolvicLUT(handle.get(), src.get(), lut.get(), tight.get(), nullptr),
            ZOLVIC_ERR_BAD_ARG);
  // The tight result was refused on the host, so the first call is the only one sent.
  ASSERT_EQ(capture.Calls().size(), 1U);
  EXPECT_EQ(capture.Count("bokeh_lut"), 1);
  // Width, height, source pitch and result pitch. The two pitches differ, so swapped ones would
  // show.
  EXPECT_THAT(Words(capture.Calls()[0].Params(), 0, 4), ElementsAre(100, 5, 128, 256));

  // The library takes the table and refuses sizes as the portable kernel does: 256 bytes from the
  // table's start, whatever its rows' pitch, and a result of the source's size alone.
  const BokehPtr portable = Portable();
  // Rows of 10 pixels at a pitch of 10 + 22 = 32 bytes. The 256 table bytes then span the first
  // eight rows with their padding, so both targets must be given this same matrix to see the same
  // table. cv::LUT could not give the expected result here, because it wants a table of 256
  // elements.
  TestMat rows(RandomMat({10, 16}, CV_8U), 22, Memory::kIon);
  TestMat from_rows({100, 5}, CV_8U, 28, Memory::kIon), expected_rows({100, 5}, CV_8U, 28);
  ASSERT_EQ(ZolvicLUT(portable.get(), src.get(), rows.get(), expected_rows.get(), nullptr),
            ZOLVIC_OK);
  EXPECT_EQ(ZolvicLUT(handle.get(), src.get(), rows.get(), from_rows.get(), nullptr), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(from_rows.cv(), expected_rows.cv()));
  TestMat shorter({100, 4}, CV_8U, 28, Memory::kIon);
  EXPECT_NE(ZolvicLUT(portable.get(), src.get(), lut.get(), shorter.get(), nullptr), ZOLVIC_OK);
  // The size is refused inside the library's call, not by the host, which is why the status is the
  // general one for a failed call.
  EXPECT_EQ(ZolvicLUT(handle.get(), src.get(), lut.get(), shorter.get(), nullptr),
            ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(shorter.untouched());
  // The first look-up, the table with a pitch and the shorter result were sent; the tight one
  // never was.
  EXPECT_EQ(capture.Count("bokeh_lut"), 3);
}

TEST_F(Sm8250Test, CellsOnTheDspEqualThePortable) {
  // The outputs of one run. The keys may be passed as bytes: 280 columns of CV_8U hold the same 70
  // words per row as 70 columns of CV_32S.
  struct Cells {
    explicit Cells(cv::Size keys_size = {70, 40}, int keys_type = CV_32S)
        : keys(keys_size, keys_type, 0, Memory::kIon) {}
    TestMat keys, numbers{{70, 40}, CV_32S, 0, Memory::kIon};
    uint32_t count = 0;
  };
  const BokehPtr portable = Portable(), sm8250 = Sm8250();
  TestMat src(RandomMat({70, 40}, CV_8U), 3, Memory::kIon);
  // Passes one source image and one value shift. The operation takes an array of each, so
  // addresses of single variables serve here.
  const auto run = [&](const BokehPtr& handle, uint32_t block_shift, uint32_t value_shift,
                       Cells& out) {
    const void* image = src.get();
    return ZolvicBokehHashOrderedCoord(handle.get(), &image, block_shift, &value_shift,
                                       out.keys.get(), &out.count, out.numbers.get(), nullptr);
  };
  // Shifts of values past 8 leave one bin, and keys of bytes count by their words, in both.
  const struct {
    // The order of the cases matters, because the parameter checks after the loop pick captured
    // calls by index.
    uint32_t block_shift, value_shift;
    cv::Size keys_size;
    int keys_type;
  } cases[] = {{3, 2, {70, 40}, CV_32S},
               {4, 2, {70, 40}, CV_32S},
               {5, 2, {70, 40}, CV_32S},
               {4, 12, {70, 40}, CV_32S},
               {5, 2, {280, 40}, CV_8U}};
  const DspCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.block_shift << " " << c.value_shift);
    // Fresh outputs for each case, so that nothing left by an earlier case can make the two agree.
    Cells actual(c.keys_size, c.keys_type), expected(c.keys_size, c.keys_type);
    ASSERT_EQ(run(sm8250, c.block_shift, c.value_shift, actual), ZOLVIC_OK);
    ASSERT_EQ(run(portable, c.block_shift, c.value_shift, expected), ZOLVIC_OK);
    EXPECT_EQ(actual.count, expected.count);
    EXPECT_TRUE(MatsNear(actual.keys.cv(), expected.keys.cv()));
    EXPECT_TRUE(MatsNear(actual.numbers.cv(), expected.numbers.cv()));
  }
  // Five cases but four calls: with a block shift of 3 the work stays on the CPU.
  ASSERT_EQ(capture.Count("bokeh_hashorderedcoord"), 4);
  // Since the first case was not sent, call 1 is the third case, with value shift 2 and block
  // shift 5, and call 2 is the fourth, with 12 and 4.
  EXPECT_THAT(Words(capture.Calls()[1].Params(), 0, 5), ElementsAre(2, 0, 0, 0, 5));
  EXPECT_THAT(Words(capture.Calls()[2].Params(), 0, 5), ElementsAre(12, 0, 0, 0, 4));

  Cells failed;
  // A value that is neither zero nor freshly computed shows that a failed call leaves the caller's
  // count alone.
  failed.count = 7;
  FaultGuard faults;
  faults.FailDspCall(1);
  EXPECT_EQ(run(sm8250, 4, 2, failed), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(failed.count, 7U);
}

TEST_F(Sm8250Test, MaskedBlurOnTheDspEqualsThePortable) {
  // Runs the masked blur on one handle with matrices built anew, so both targets start alike.
  // Images 6, 8, 9 and 10 are 50x36 and the rest 25x18. The checks inside are EXPECT, since an
  // ASSERT cannot be used in a function that returns a value.
  const auto blur = [](const BokehPtr& handle) {
    std::vector<TestMat> m;
    for (int i = 0; i < 11; ++i) {
      const cv::Size size = i == 6 || i > 7 ? cv::Size(50, 36) : cv::Size(25, 18);
      // Image i has i + 1 padding bytes per row, so each pitch can be told from the others of its
      // size.
      m.emplace_back(RandomMat(size, CV_8U, i), i + 1, Memory::kIon);
    }
    EXPECT_EQ(ZolvicPreviewBlurWithMask(handle.get(), m[0].get(), m[1].get(), m[2].get(),
                                        m[3].get(), m[4].get(), m[5].get(), m[6].get(), m[7].get(),
                                        m[8].get(), m[9].get(), m[10].get(), 5, nullptr, 2.0F),
              ZOLVIC_OK);
    // The result is cloned because its matrix is destroyed when the lambda returns.
    return m[10].cv().clone();
  };
  const DspCapture capture;
  EXPECT_TRUE(MatsNear(blur(Sm8250()), blur(Portable())));
  ASSERT_EQ(capture.Count("bokeh_preview"), 1);
  // Both sizes, then the pitches of the first image, 25 + 1 = 26, and of the result, 50 + 11 = 61.
  // The last word is the bit pattern of the float 2.0.
  EXPECT_THAT(Words(capture.Calls()[0].Params(), 0, 8),
              ElementsAre(25, 18, 50, 36, 26, 61, 5, 0x40000000));
}

// Each of the three refuses under its own name, before it registers anything, and a call that
// fails leaves nothing registered. A null handle is refused too, for the call would go through its
// session.
TEST_F(Sm8250Test, TheOtherDspOperationsRefuseUnderTheirOwnNames) {
  const BokehPtr bokeh = Sm8250();
  ZolvicBokehHandle* const handle = bokeh.get();
  // The flag stays set, and this runs while the table of cases is being built, before any case is
  // called. It is therefore applied only to matrices kept for it, the odd ones; on a shared matrix
  // it would spoil the other cases.
  const auto numeric = [](TestMat& mat) {
    mat->flag |= ZOLVIC_MAT_KIND_NUMERIC;
    return mat.get();
  };
  // The session reports the failed call first.
  const auto call_fails = [](const char* what, std::function<int()> call, const char* func) {
    // The fault is armed when the case runs, not when it is listed, and it ends with the guard, so
    // the cases before and after are not affected.
    const auto failing = [call] {
      FaultGuard faults;
      faults.FailDspCall(1);
      return call();
    };
    // Expects two reports in order: one from the session with its own code, then one under the
    // operation's name with the code that is also returned.
    return ReportCase{what,
                      failing,
                      ZOLVIC_ERR_UNKNOWN,
                      "AlgoCdspHostCall",
                      "zolvic_basic_cdsp_call fail",
                      ZOLVIC_ERR_NULL_PTR,
                      {{ZOLVIC_ERR_UNKNOWN, func, "BasicCdspHostCall fail"}}};
  };

  TestMat src(RandomMat({100, 5}, CV_8U), 28, Memory::kIon), dst({100, 5}, CV_8U, 28, Memory::kIon);
  TestMat lut(RandomMat({256, 1}, CV_8U), 0, Memory::kIon);
  TestMat odd_lut(RandomMat({256, 1}, CV_8U), 0, Memory::kIon);
  TestMat tight_src(RandomMat({100, 5}, CV_8U), 0, Memory::kIon);
  TestMat heap_dst({100, 5}, CV_8U, 28, Memory::kGuarded);
  const auto look_up = [&](ZolvicBokehHandle* h, ZolvicMat* in, ZolvicMat* table, ZolvicMat* out) {
    // Copies the plain pointers, so the matrices must outlive the table of cases. The other two
    // builders below work the same way.
    return [=] { return LUTCdsp(h, in, table, out); };
  };

  TestMat image(RandomMat({40, 30}, CV_8U), 3, Memory::kIon);
  TestMat keys({40, 30}, CV_32S, 0, Memory::kIon), cells({40, 30}, CV_32S, 0, Memory::kIon);
  TestMat odd_cells({40, 30}, CV_32S, 0, Memory::kIon);
  ZolvicMat* source = image.get();
  ZolvicMat* no_source = nullptr;
  const uint32_t value_shift = 2;
  uint32_t count = 7;
  ZolvicMat* const cell_keys = keys.get();
  const auto cells_of = [&](ZolvicBokehHandle* h, ZolvicMat** in, const uint32_t* shift,
                            uint32_t* out_count, ZolvicMat* out_cells) {
    return [=] { return HashOrderedCoordCdsp(h, in, 4, shift, cell_keys, out_count, out_cells); };
  };

  std::vector<TestMat> m;
  for (int i = 0; i < 10; ++i) {
    const cv::Size size = i == 6 || i > 7 ? cv::Size(50, 36) : cv::Size(25, 18);
    m.emplace_back(RandomMat(size, CV_8U, i), i + 1, Memory::kIon);
  }
  // The result is made without random pixels, so that untouched() can tell at the end whether a
  // case wrote to it.
  m.emplace_back(cv::Size(50, 36), CV_8U, 11, Memory::kIon);
  TestMat odd_composite({25, 18}, CV_8U, 8, Memory::kIon);
  const auto blur = [&](ZolvicBokehHandle* h, ZolvicMat* composite, ZolvicMat* blend_mask) {
    // The vector is captured by reference, as the calls need pointers to the matrices themselves,
    // not to copies.
    return [=, &m] {
      return PreviewBlurWithMaskCdsp(h, m[0].get(), m[1].get(), m[2].get(), m[3].get(), m[4].get(),
                                     m[5].get(), m[6].get(), composite, m[8].get(), blend_mask,
                                     m[10].get(), 5, 2.0F);
    };
  };
  ZolvicMat* const composite = m[7].get();
  ZolvicMat* const blend_mask = m[9].get();

  constexpr int kNull = ZOLVIC_ERR_NULL_PTR, kBadArg = ZOLVIC_ERR_BAD_ARG;
  constexpr int kUnknown = ZOLVIC_ERR_UNKNOWN;
  const char* const kLut = "LUTCdsp";
  const char* const kCells = "HashOrderedCoordCdsp";
  const char* const kBlur = "PreviewBlurWithMaskCdsp";
  // Cases that give only a status, a function and a text expect a refusal by the operation itself.
  // The longer ones also name the code of the first report and the reports that follow it. Where a
  // case has two faults, as the numeric table with narrow rows has, it fixes which check comes
  // first.
  const ReportCase cases[] = {
      {"lut without a handle", look_up(nullptr, src.get(), lut.get(), dst.get()), kNull, kLut,
       "null ptr"},
      {"lut without a table", look_up(handle, src.get(), nullptr, dst.get()), kNull, kLut,
       "null ptr"},
      {"numeric table before narrow rows",
       look_up(handle, tight_src.get(), numeric(odd_lut), dst.get()), kBadArg, kLut, "not img mat"},
      {"source rows of 100 bytes", look_up(handle, tight_src.get(), lut.get(), dst.get()), kBadArg,
       kLut, "the stride of src or dst should be aligned to 128 bytes"},
      {"lut into the heap",
       look_up(handle, src.get(), lut.get(), heap_dst.get()),
       kUnknown,
       "ZolvicRegCdspMem",
       "mem is not ion",
       kBadArg,
       {{kUnknown, kLut, "ZolvicMatList2HvxMatList fail"},
        {kBadArg, "ZolvicRegCdspMem", "mem is not ion"}}},
      call_fails("lut call fails", look_up(handle, src.get(), lut.get(), dst.get()), kLut),
      {"cells without a handle", cells_of(nullptr, &source, &value_shift, &count, cells.get()),
       kNull, kCells, "null ptr"},
      {"cells without a source", cells_of(handle, &no_source, &value_shift, &count, cells.get()),
       kNull, kCells, "null ptr"},
      {"cells without a value shift", cells_of(handle, &source, nullptr, &count, cells.get()),
       kNull, kCells, "null ptr"},
      {"cells without a count", cells_of(handle, &source, &value_shift, nullptr, cells.get()),
       kNull, kCells, "null ptr"},
      {"numeric cells", cells_of(handle, &source, &value_shift, &count, numeric(odd_cells)),
       kBadArg, kCells, "not img mat"},
      call_fails("cells call fails", cells_of(handle, &source, &value_shift, &count, cells.get()),
                 kCells),
      {"blur without a handle", blur(nullptr, composite, blend_mask), kNull, kBlur, "null ptr"},
      {"blur without a blend mask", blur(handle, composite, nullptr), kNull, kBlur, "null ptr"},
      {"numeric composite", blur(handle, numeric(odd_composite), blend_mask), kBadArg, kBlur,
       "not img mat"},
      call_fails("blur call fails", blur(handle, composite, blend_mask), kBlur),
  };
  // Runs after each case, so a buffer left registered is blamed on the case that left it.
  ExpectReports(
      cases, [](const ReportCase& c) { EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0) << c.what; });
  // Holds over all the cases, including those whose DSP call failed after the count and the
  // outputs had been passed.
  EXPECT_EQ(count, 7U);
  EXPECT_TRUE(dst.untouched() && heap_dst.untouched() && cells.untouched());
  EXPECT_TRUE(m[10].untouched());
}

// With profiling on, each of the three is timed by its wrapper alone, under the wrapper's name
// and its own.
TEST_F(Sm8250Test, TheOtherDspOperationsAreTimedByTheirWrappers) {
  const BokehPtr handle = Sm8250();
  // Profiling has to be switched on before the operations, since the records compared below are
  // the ones made after it.
  ASSERT_EQ(ZolvicBokehSetProfiling(handle.get(), 1), ZOLVIC_OK);
  const DspCapture capture;

  TestMat src(RandomMat({100, 5}, CV_8U), 28, Memory::kIon), dst({100, 5}, CV_8U, 28, Memory::kIon);
  TestMat lut(RandomMat({256, 1}, CV_8U), 0, Memory::kIon);
  EXPECT_EQ(ZolvicLUT(handle.get(), src.get(), lut.get(), dst.get(), nullptr), ZOLVIC_OK);

  TestMat image(RandomMat({40, 30}, CV_8U), 3, Memory::kIon);
  TestMat keys({40, 30}, CV_32S, 0, Memory::kIon), cells({40, 30}, CV_32S, 0, Memory::kIon);
  const void* source = image.get();
  const uint32_t value_shift = 2;
  uint32_t count = 0;
  // A block shift of 4 is sent to the DSP, which the count of three calls below depends on.
  EXPECT_EQ(ZolvicBokehHashOrderedCoord(handle.get(), &source, 4, &value_shift, keys.get(), &count,
                                        cells.get(), nullptr),
            ZOLVIC_OK);

  std::vector<TestMat> m;
  for (int i = 0; i < 11; ++i) {
    const cv::Size size = i == 6 || i > 7 ? cv::Size(50, 36) : cv::Size(25, 18);
    m.emplace_back(RandomMat(size, CV_8U, i), i + 1, Memory::kIon);
  }
  EXPECT_EQ(ZolvicPreviewBlurWithMask(handle.get(), m[0].get(), m[1].get(), m[2].get(), m[3].get(),
                                      m[4].get(), m[5].get(), m[6].get(), m[7].get(), m[8].get(),
                                      m[9].get(), m[10].get(), 5, nullptr, 2.0F),
            ZOLVIC_OK);
  EXPECT_EQ(capture.Calls().size(), 3U);

  using testing::Pair;
  // The comparison is exact, so an additional step timed inside one of the operations would fail
  // it too.
  EXPECT_THAT(
      Recorded(handle),
      ElementsAre(Pair("BokehTargetQcomSM8250LUT", "LUTCdsp"),
                  Pair("BokehTargetQcomSM8250HashOrderedCoord", "HashOrderedCoordCdsp"),
                  Pair("BokehTargetQcomSM8250PreviewBlurWithMask", "PreviewBlurWithMaskCdsp")));
}

// Matching and the blur time each step of their call under their own names, and their wrappers
// the whole.
TEST_F(Sm8250Test, MatchingAndTheBlurTimeTheirStepsUnderTheirOwnNames) {
  const BokehPtr handle = Sm8250();
  ASSERT_EQ(ZolvicBokehSetProfiling(handle.get(), 1), ZOLVIC_OK);
  ASSERT_EQ(Matching(CV_8U).Run(handle), ZOLVIC_OK);
  ASSERT_EQ(Blur().Run(handle), ZOLVIC_OK);
  using testing::Pair;
  const char* const kMatch = "FindStereoCorrespondenceBMCdsp";
  const char* const kBlur = "GatherBlurCdsp";
  const char* const kBlurWrapper = "BokehTargetQcomSM8250GatherBlur";
  // The steps of an operation come before its wrapper in the list. The blur's wrapper uses its own
  // name as the step, unlike that of matching. The blur also times ZolvicDeleteMat here, although
  // an image of this size fits the scratch.
  EXPECT_THAT(Recorded(handle),
              ElementsAre(Pair(kMatch, "CreateMat"), Pair(kMatch, "ZolvicRegCdspMem"),
                          Pair(kMatch, "AlgoCdspHostCall"),
                          Pair("BokehTargetQcomSM8250BM", "FindStereoCorrespondenceBMCdsp"),
                          Pair(kBlur, "Init Param and CropMat"), Pair(kBlur, "ZolvicRegCdspMem"),
                          Pair(kBlur, "AlgoCdspHostCall"), Pair(kBlur, "ZolvicDeleteMat"),
                          Pair(kBlurWrapper, kBlurWrapper)));
}

TEST_F(Sm8250Test, AllocatesOnlyForImagesBeyondTheScratch) {
  const BokehPtr handle = Sm8250();
  // Counts the ION allocations of Run alone: the operation is built as the argument, so its own
  // matrices exist before the first reading is taken.
  const auto allocations = [&](auto&& operation) {
    const int before = stand_in::IonAllocationCount();
    EXPECT_EQ(operation.Run(handle), ZOLVIC_OK);
    return stand_in::IonAllocationCount() - before;
  };
  // The matching scratch has 2008 columns: 2000 + 8 just fits, and 2001 + 8 makes the call
  // allocate three matrices of its own.
  EXPECT_EQ(allocations(Matching(CV_8U, {2000, 2})), 0);
  EXPECT_EQ(allocations(Matching(CV_8U, {2001, 2})), 3);
  // The blur scratch has 2082 columns: 2068 + 14 just fits, and 2069 + 14 makes the call allocate
  // two.
  EXPECT_EQ(allocations(Blur({2068, 1})), 0);
  EXPECT_EQ(allocations(Blur({2069, 1})), 2);

  // Padded images of their own take the left image's channels.
  const DspCapture capture;
  Matching colour(CV_8U, {2001, 2});
  TestMat left(RandomMat({2001, 2}, CV_8UC3), 3, Memory::kIon);
  // The status is not checked; what matters is the record sent for the left image: 3 channels, 2 +
  // 10 rows, 2001 + 8 columns and a pitch without padding.
  ZolvicFindStereoCorrespondenceBM(handle.get(), left.get(), colour.right.get(),
                                   colour.disparity.get(), nullptr, &colour.param,
                                   BMWorkBuffer(colour.param, 2), 0, 0);
  ASSERT_EQ(capture.Calls().size(), 1U);
  EXPECT_THAT(Words(capture.Calls()[0].inputs[1], 0, 4),
              ElementsAre(3, 2 + 10, 2001 + 8, 3 * (2001 + 8)));
}

TEST_F(Sm8250Test, TheSelectorKeepsWorkOnTheCpu) {
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_QCOM_SM8250, 2);
  for (const uint32_t impl : {0, 1, 2, 3}) {
    const DspCapture capture;
    Matching matching(CV_8U);
    Blur blur;
    matching.param.impl = blur.param.impl = impl;
    EXPECT_EQ(matching.Run(handle), ZOLVIC_OK);
    EXPECT_EQ(blur.Run(handle), ZOLVIC_OK);
    // Selectors 1 and 2 send nothing, while 0 and 3 send one call for matching and one for the
    // blur. The status is OK either way, so only the capture can tell them apart.
    EXPECT_EQ(capture.Calls().size(), impl == 1 || impl == 2 ? 0U : 2U);
  }
}

// The host keeps only the DSP library's own limits, and what the library cannot do it refuses in
// its call.
TEST_F(Sm8250Test, RefusesWhatTheDspCannotDoAndSurvivesAFailedCall) {
  const BokehPtr handle = Sm8250();
  {
    const DspCapture capture;
    // Each breaks one limit that the host checks: no disparities, one more than 128, and a photo
    // window other than 9. The fourth has valid values but images that are not in ION memory.
    Matching none(CV_8U), too_many(CV_8U), narrow_photo(CV_16S);
    Matching on_the_heap(CV_8U, {90, 24}, Memory::kGuarded);
    none.param.num_disp = 0;  // The block's word 44 divides by it.
    too_many.param.num_disp = 129;
    narrow_photo.param.sad_win_size = 7;
    for (Matching* matching : {&none, &too_many, &narrow_photo, &on_the_heap}) {
      EXPECT_EQ(matching->Run(handle), ZOLVIC_ERR_BAD_ARG);
      EXPECT_TRUE(matching->disparity.untouched());
    }
    EXPECT_THAT(capture.Calls(), testing::IsEmpty());
  }
  {
    // A photo without side maps goes with the disparity as its only output.
    const DspCapture capture;
    Matching photo(CV_16S);
    // Clearing aux0 also makes Run drop the cost matrix, so the disparity is left as the only
    // output.
    photo.param.aux0 = photo.param.aux1 = photo.param.aux2 = nullptr;
    EXPECT_EQ(photo.Run(handle), ZOLVIC_ERR_BAD_ARG);
    ASSERT_EQ(capture.Calls().size(), 1U);
    EXPECT_EQ(capture.Calls()[0].Name(), "bokeh_bm");
    // The input buffers are counted in bits 16 to 23: one for each of the five inputs and the
    // single output, and five more.
    EXPECT_EQ((capture.Calls()[0].scalars >> 16) & 0xFF, 5U + 1 + 5);
  }
  {
    // The library receives the images' own rows alone: margins above or below them it refuses in
    // the call rather than read outside its buffers.
    const DspCapture capture;
    for (const auto& [dy0, dy1] : {std::pair{3, 0}, std::pair{0, 3}}) {
      Matching banded(CV_8U);
      EXPECT_EQ(banded.Run(handle, dy0, dy1), ZOLVIC_ERR_BAD_ARG);
      EXPECT_TRUE(banded.disparity.untouched());
    }
    // Both were sent although both were refused, so the refusal came from the library and not from
    // the host.
    EXPECT_EQ(capture.Count("bokeh_bm"), 2);
  }
  {
    // Radius 41 on the largest preview outgrows the scratch: the call makes temporaries of its
    // own and is sent, and the library, whose discs end at 40, refuses it.
    const DspCapture capture;
    Blur blur({2000, 1500});
    blur.param.radius = 41;
    EXPECT_EQ(blur.Run(handle), ZOLVIC_ERR_UNKNOWN);
    ASSERT_EQ(capture.Calls().size(), 1U);
    // Each side is padded by the radius and one more pixel: 2 * (41 + 1) = 84. At radius 40 the
    // padding is 82, the most the scratch holds at this size.
    const int padded_width = 2000 + 84, padded_height = 1500 + 84;
    for (const size_t nth : {3, 4}) {
      EXPECT_THAT(InputGeometry(capture.Calls()[0], nth),
                  ElementsAre(padded_height, padded_width, (4 * padded_width + 127) & ~127));
    }
  }

  {
    // A small negative radius still leaves a padded size: the call is sent, and the library
    // refuses it.
    const DspCapture capture;
    Blur blur;
    // The padding is 2 * (-2 + 1) = -2, which leaves 43x21, still a valid size.
    blur.param.radius = -2;
    EXPECT_EQ(blur.Run(handle), ZOLVIC_ERR_UNKNOWN);
    EXPECT_EQ(capture.Count("bokeh_gather_blur"), 1);
    EXPECT_TRUE(blur.dst.untouched());
  }

  FaultGuard faults;
  // The first two calls fail and the third goes through. The same failure gives a different status
  // for matching than for the blur, and the last run shows that the handle still works.
  faults.FailDspCall(1, 2);
  EXPECT_EQ(Matching(CV_8U).Run(handle), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(Blur().Run(handle), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(Blur().Run(handle), ZOLVIC_OK);
}

TEST_F(Sm8250Test, AFailedStartLeavesNothing) {
  // Taken before the first start, so the comparison at the end covers every failed start in the
  // test.
  const uint64_t before = MemoryInUse();
  {
    FaultGuard faults;
    faults.RefuseDsp();
    EXPECT_EQ(Sm8250(), nullptr);
  }
  // Failing each allocation in turn makes the start unwind from each point, with nth - 1 matrices
  // already made.
  for (int nth = 1; nth <= 8; ++nth) {  // Each of the eight scratch matrices.
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    EXPECT_EQ(Sm8250(), nullptr);
  }
  EXPECT_EQ(StartBokeh(ZOLVIC_BOKEH_TARGET_QCOM_SM8250, 32), nullptr);
  EXPECT_EQ(MemoryInUse(), before);
  EXPECT_EQ(stand_in::OpenDspHandles(), 0);
}

TEST_F(Sm8250Test, CallsAndHandlesOverlap) {
  const BokehPtr handle = Sm8250();
  // Lives outside the thread and is declared before it, so that it outlasts the work that uses it.
  Matching matching(CV_8U);
  std::thread depth([&] { EXPECT_EQ(matching.Run(handle), ZOLVIC_OK); });
  // The checks up to join() are EXPECT on purpose of control flow: an ASSERT would return early,
  // and destroying a thread that was not joined ends the program.
  EXPECT_EQ(Blur().Run(handle), ZOLVIC_OK);
  // A second handle is opened, used and closed while the first may still be busy, and the first
  // must go on working afterwards.
  EXPECT_EQ(Blur().Run(Sm8250()), ZOLVIC_OK);
  depth.join();
  EXPECT_EQ(Blur().Run(handle), ZOLVIC_OK);
}

// The DSP operations refuse a missing argument before anything else, and each block-matching
// variant only the map of its own type.
TEST_F(Sm8250Test, TheDspOperationsRefuseWhatTheyCannotTake) {
  const BokehPtr bokeh = Sm8250();
  ZolvicBokehHandle* const handle = bokeh.get();
  Matching preview(CV_8U), photo(CV_16S);
  Blur blur;
  ZolvicMat *const left = preview.left.get(), *const right = preview.right.get();
  ZolvicMat* const map = preview.disparity.get();
  const ZolvicStereoBMParam* const param = &preview.param;
  // One buffer serves all the matching cases, since none of them gets as far as using it.
  void* const buffer = BMWorkBuffer(preview.param, preview.left.cv().rows);
  const char* const kMatch = "FindStereoCorrespondenceBMCdsp";
  const char* const kRestrictions =
      "the param restrictions: num_disp <= 128 && sad_win_size == 9 && preview pattern";
  // Calls the DSP operation directly instead of through the public function, so the refusal seen
  // is its own. Each case replaces one argument by null and keeps the others valid.
  const auto match = [&](ZolvicBokehHandle* h, ZolvicMat* l, ZolvicMat* r, ZolvicMat* d,
                         const ZolvicStereoBMParam* p, void* b) {
    return [=] { return FindStereoCorrespondenceBMCdsp(h, l, r, d, nullptr, p, b, 0, 0); };
  };
  // Weight and radius are the same in each case; only the arguments that the cases vary are
  // parameters.
  const auto gather = [&](ZolvicBokehHandle* h, ZolvicMat* src, const ZolvicGatherBlurTable* t,
                          const ZolvicGatherBlurParam* p, ZolvicMat* dst) {
    return [=, &blur] {
      return GatherBlurCdsp(h, src, blur.weight.get(), t, blur.radius.get(), p, dst);
    };
  };
  const auto null_in = [](const char* func) {
    return ExpectedReports{{ZOLVIC_ERR_NULL_PTR, func, "null ptr"}};
  };
  const ReportListCase cases[] = {
      {"no handle", match(nullptr, left, right, map, param, buffer), ZOLVIC_ERR_NULL_PTR,
       null_in(kMatch)},
      {"no left", match(handle, nullptr, right, map, param, buffer), ZOLVIC_ERR_NULL_PTR,
       null_in(kMatch)},
      {"no right", match(handle, left, nullptr, map, param, buffer), ZOLVIC_ERR_NULL_PTR,
       null_in(kMatch)},
      {"no map", match(handle, left, right, nullptr, param, buffer), ZOLVIC_ERR_NULL_PTR,
       null_in(kMatch)},
      {"no record", match(handle, left, right, map, nullptr, buffer), ZOLVIC_ERR_NULL_PTR,
       null_in(kMatch)},
      {"no buffer", match(handle, left, right, map, param, nullptr), ZOLVIC_ERR_NULL_PTR,
       null_in(kMatch)},
      {"photo map to the preview variant",
       [&] {
         // The photo's record has a window of 9 and 16 disparities and so meets the numeric
         // limits. Only the type of the map is left to refuse, here and in the next case.
         return FindStereoCorrespondenceBMCdspU8(handle, left, right, photo.disparity.get(),
                                                 nullptr, &photo.param, buffer, 0, 0);
       },
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "FindStereoCorrespondenceBMCdspU8", kRestrictions}}},
      {"preview map to the photo variant",
       [&] {
         return FindStereoCorrespondenceBMCdspS16(handle, left, right, map, nullptr, &photo.param,
                                                  buffer, 0, 0);
       },
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "FindStereoCorrespondenceBMCdspS16", kRestrictions}}},
      {"blur without handle",
       gather(nullptr, blur.src.get(), &blur.table, &blur.param, blur.dst.get()),
       ZOLVIC_ERR_NULL_PTR, null_in("GatherBlurCdsp")},
      {"blur without source", gather(handle, nullptr, &blur.table, &blur.param, blur.dst.get()),
       ZOLVIC_ERR_NULL_PTR, null_in("GatherBlurCdsp")},
      {"blur without table", gather(handle, blur.src.get(), nullptr, &blur.param, blur.dst.get()),
       ZOLVIC_ERR_NULL_PTR, null_in("GatherBlurCdsp")},
      {"blur without record", gather(handle, blur.src.get(), &blur.table, nullptr, blur.dst.get()),
       ZOLVIC_ERR_NULL_PTR, null_in("GatherBlurCdsp")},
      {"blur without result", gather(handle, blur.src.get(), &blur.table, &blur.param, nullptr),
       ZOLVIC_ERR_NULL_PTR, null_in("GatherBlurCdsp")},
  };
  for (const auto& c : cases) {
    const DspCapture capture;
    ExpectReportList(c);
    // A refusal must come before anything is sent and before any output is written.
    EXPECT_THAT(capture.Calls(), testing::IsEmpty()) << c.what;
    EXPECT_TRUE(preview.disparity.untouched() && photo.disparity.untouched()) << c.what;
    EXPECT_TRUE(blur.dst.untouched()) << c.what;
  }
}

// A temporary that cannot be made is reported under the operation that needs it, and a call that
// ends early deregisters every matrix it has, also those it had not registered.
TEST_F(Sm8250Test, ReportsUnderTheOperationAndDeregistersTheWholeCall) {
  const BokehPtr handle = Sm8250();
  // A window of 9 already pads 2000 columns to the full 2008 of the scratch, so a window of 11
  // cannot be cropped from it. The width of 2001 instead makes the call create temporaries, which
  // lets an allocation fail.
  Matching window_11(CV_8U, {2000, 1500}), wide(CV_8U, {2001, 2});
  Matching on_the_heap(CV_8U, {90, 24}, Memory::kGuarded);
  window_11.param.sad_win_size = 11;
  Blur wide_blur({2069, 1}), heap_blur, inside_out, boundless;
  // For a width of 45 the padded size is 45 + 2 * (-30 + 1) = -13.
  inside_out.param.radius = -30;  // Leaves a negative padded size.
  boundless.param.radius = INT32_MAX;
  TestMat heap_src(RandomMat({45, 23}, CV_8U), 1, Memory::kGuarded);
  constexpr int kBadArg = ZOLVIC_ERR_BAD_ARG, kUnknown = ZOLVIC_ERR_UNKNOWN;
  const char* const kBm = "FindStereoCorrespondenceBMCdspU8";
  const auto window = [&] { return window_11.Run(handle); };
  const auto matching = [&] { return wide.Run(handle); };
  const auto blur = [&] { return wide_blur.Run(handle); };
  const auto on_heap = [&] { return on_the_heap.Run(handle); };
  // A window of 11 beyond the scratch; the second temporary failing, after the first is made;
  // matching on the heap.
  const struct {
    const char* what;
    std::function<int()> call;
    // The number of the ION allocation that is to fail, counted from the start of the call; 0
    // means none.
    int ion_fault;
    // The returned status can differ from the reported code: matching reports an unknown error but
    // returns a bad argument.
    int status;
    Expected report;
  } cases[] = {
      {"window of 11", window, 0, kBadArg, {kUnknown, kBm, "ZolvicCropMat failed"}},
      {"matching temporary", matching, 2, kBadArg, {kUnknown, kBm, "ZolvicCreateMat failed"}},
      {"blur temporary", blur, 2, kUnknown, {kUnknown, "GatherBlurCdsp", "ZolvicCreateMat failed"}},
      {"on the heap", on_heap, 0, kBadArg, {kUnknown, kBm, "ZolvicMatList2HvxMatList fail"}},
      {"blur of a negative size",
       [&] { return inside_out.Run(handle); },
       0,
       kUnknown,
       {kUnknown, "GatherBlurCdsp", "ZolvicCropMat failed"}},
      {"blur beyond 32 bits",
       [&] { return boundless.Run(handle); },
       0,
       kUnknown,
       {kUnknown, "GatherBlurCdsp", "ZolvicCreateMat failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DspCapture capture;
    const Reports reports;
    {
      // The guard covers the call alone and is gone before the checks.
      FaultGuard faults;
      if (c.ion_fault) faults.FailIonAllocation(c.ion_fault);
      EXPECT_EQ(c.call(), c.status);
    }
    EXPECT_TRUE(reports.Has(c.report.code, c.report.func, c.report.info)) << reports.Describe();
    for (const Report& report : reports.All()) {
      // The helpers that crop and allocate must leave the report to the operation, so that their
      // names never show up as its source.
      EXPECT_NE(report.func, "Crop");
      EXPECT_NE(report.func, "BokehAllocateMat");
    }
    EXPECT_THAT(capture.Calls(), testing::IsEmpty());
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
  }

  // Without its count matrix the call still deregisters what it has.
  {
    // The source is deliberately outside ION memory: its deregistration then leaves a report,
    // which is how the test sees that it took place.
    TestMat src(RandomMat({70, 40}, CV_8U), 3, Memory::kGuarded);
    TestMat keys({70, 40}, CV_32S, 0, Memory::kIon), numbers({70, 40}, CV_32S, 0, Memory::kIon);
    const void* image = src.get();
    const uint32_t value_shift = 2;
    uint32_t count = 7;
    FaultGuard faults;
    // The three matrices above exist already, so the first allocation counted is the one made
    // inside the call.
    faults.FailIonAllocation(1);
    const Reports reports;
    EXPECT_EQ(ZolvicBokehHashOrderedCoord(handle.get(), &image, 4, &value_shift, keys.get(), &count,
                                          numbers.get(), nullptr),
              ZOLVIC_ERR_UNKNOWN);
    const std::vector<Report> all = reports.All();
    // Guards the index below, which would wrap with fewer than two reports.
    ASSERT_GE(all.size(), 2U);
    EXPECT_EQ(all[all.size() - 2].info, "ZolvicInitMat fail");
    EXPECT_EQ(all.back().info, "mem is not ion");
    EXPECT_EQ(count, 7U);
  }

  // The source fails its registration and, with the rest of the call, its deregistration.
  const Reports reports;
  EXPECT_EQ(
      ZolvicBokehGatherBlur(handle.get(), heap_src.get(), heap_blur.weight.get(), &heap_blur.table,
                            heap_blur.radius.get(), &heap_blur.param, heap_blur.dst.get()),
      ZOLVIC_ERR_UNKNOWN);
  // Three reports in order: the source fails to register, the operation gives up, and the clean-up
  // tries the same source again. The other matrices are in ION memory and add none.
  ExpectReported(reports, {{ZOLVIC_ERR_BAD_ARG, "ZolvicRegCdspMem", "mem is not ion"},
                           {ZOLVIC_ERR_UNKNOWN, "GatherBlurCdsp", "ZolvicMatList2HvxMatList fail"},
                           {ZOLVIC_ERR_BAD_ARG, "ZolvicRegCdspMem", "mem is not ion"}});
}

}  // namespace
}  // namespace zolvic
