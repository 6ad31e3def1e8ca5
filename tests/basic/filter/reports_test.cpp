// What the CPU filters report when they refuse: status, function name and text of each report.
#include "basic/filter/arm/filter2d_block.h"
#include "basic/filter/back_ends.h"
#include "filter_cases.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using FilterReportsTest = EngineTest;

// One refused call. The types are OpenCV element types for the two matrices the loop builds,
// status is what the call returns, and reports lists the expected reports in order. An empty list
// means that the call has to fail without reporting anything.
struct Case {
  const char* what;
  int src_type;
  int dst_type;
  std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
  int status;
  ExpectedReports reports;
};

// Has room for a 7x7 kernel, the rest of the taps being zero. The size 9 case passes it too and
// relies on being refused before the taps are read, since 81 taps would run past the end.
constexpr float kTaps[49] = {0.5F};

TEST_F(FilterReportsTest, KernelsAndBackEndsReportUnderTheirOwnNames) {
  const auto median = [](int impl, int ksize) {
    // The closures capture by value because they are stored in the table and run after the
    // helper's own parameters are gone.
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return ZolvicMedianFilterImpl(src, dst, ksize, impl, nullptr);
    };
  };
  const auto filter2d = [](int impl, int ksize, const float* taps) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return ZolvicFilter2DImpl(src, dst, ksize, taps, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                impl, nullptr);
    };
  };
  const auto gaussian = [](int impl, int ksize) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      // The sigmas 1 and 2 differ on purpose: the kernels reached through this helper must refuse
      // unequal sigmas.
      return ZolvicGaussianBlurImpl(src, dst, ksize, 1, 2, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                    impl, nullptr);
    };
  };
  const auto yuv_median = [](int impl, int ksize) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return ZolvicMedianFilterYUVImpl(src, dst, ksize, ZOLVIC_IMG_NV21, impl, nullptr);
    };
  };
  // The same call on matrices whose channels come first.
  const auto planar = [](std::function<int(ZolvicMat*, ZolvicMat*)> call) {
    // Clears the two low bits of the flag in the caller's own matrices. That does not leak into
    // other cases, because the loop builds new matrices for each one. Both pointers are
    // dereferenced, so this wrapper cannot serve a case with a missing matrix.
    return [call](ZolvicMat* src, ZolvicMat* dst) {
      src->flag &= ~3u;
      dst->flag &= ~3u;
      return call(src, dst);
    };
  };
  // Where a list has two reports, the inner function comes first and the back end that called it
  // second. The returned status need not be the inner one: a kernel that reports -5 for its
  // element type leads to a back end report and a return value of -1.
  const Case cases[] = {
      {"Filter2D without taps",
       CV_8U,
       CV_8U,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // Both matrices are valid here, so the null pointer report can only be about the taps.
         return Filter2DNeon(src, dst, 3, nullptr, ZOLVIC_BORDER_REPLICATE, {});
       },
       -4,
       {{-4, "Filter2DNeon", "null ptr"}}},
      {"NEON Gaussian without a destination",
       CV_8U,
       CV_8U,
       [](ZolvicMat* src, ZolvicMat*) {
         // The back end is called directly with a null destination. The dst of the loop is not
         // passed on and merely stays untouched.
         return ZolvicGaussianBlurNeon(src, nullptr, 3, 0, 0, ZOLVIC_BORDER_REPLICATE, {}, nullptr);
       },
       -4,
       {{-4, "ZolvicGaussianBlurNeon", "null ptr"}}},
      {"NEON median without a source",
       CV_8U,
       CV_8U,
       [](ZolvicMat*, ZolvicMat* dst) { return ZolvicMedianFilterNeon(nullptr, dst, 3); },
       -4,
       {{-4, "ZolvicMedianFilterNeon", "null ptr"}}},
      {"NEON Sobel without a source",
       CV_8U,
       CV_16S,
       [](ZolvicMat*, ZolvicMat* dst) {
         return ZolvicSobelFilterNeon(nullptr, dst, 1, 0, 3, ZOLVIC_BORDER_REPLICATE, 1, {});
       },
       -4,
       {{-4, "ZolvicSobelFilterNeon", "null ptr"}}},
      {"portable Filter2D without taps",
       CV_8U,
       CV_8U,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return Filter2DNone(src, dst, 3, nullptr, ZOLVIC_BORDER_REPLICATE, no_border_value);
       },
       -4,
       {{-4, "Filter2DNone", "null ptr"}}},
      {"Filter2D into S32",
       CV_8U,
       CV_32S,
       filter2d(kNeon, 7, kTaps),
       -1,
       {{-5, "Filter2D7x7NeonU8C1", "unsupport elemtype"},
        {-1, "Filter2DNeon", "filter2d 7x7 neon impl"}}},
      {"Filter2D into S32 without a border type",
       CV_8U,
       CV_32S,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // Both the destination type and the border are unusable, and the kernel must complain
         // about the type. Checking the border first would change the reports.
         return Filter2DNeon(src, dst, 3, kTaps, ZolvicBorderType{}, {});
       },
       -1,
       {{-5, "Filter2D3x3NeonU8C1", "unsupport elemtype"},
        {-1, "Filter2DNeon", "filter2d 3x3 neon impl"}}},
      {"Filter2D of size 9",
       CV_8U,
       CV_8U,
       filter2d(kNeon, 9, kTaps),
       -1,
       {{-1, "Filter2DNeon", "get func fail"}}},
      {"median of three channels",
       CV_8UC3,
       CV_8UC3,
       median(kNeon, 3),
       -1,
       {{-5, "MedianFilter3x3NeonU8", "not support channel"},
        {-1, "ZolvicMedianFilterNeon", "Medianfilter 3x3 Neon impl"}}},
      {"portable median of three channels",
       CV_8UC3,
       CV_8UC3,
       median(ZOLVIC_IMPL_NONE, 7),
       -1,
       {{-5, "MedianFilter7x7NoneU8", "not support channel"},
        {-1, "ZolvicMedianFilterNone", "Medianfilter 7x7 impl"}}},
      {"median of two types",
       CV_8U,
       CV_32F,
       median(kNeon, 3),
       -5,
       {{-5, "ZolvicMedianFilterNeon", "bad mat param"}}},
      {"NEON Gaussian of two sigmas",
       CV_8U,
       CV_8U,
       gaussian(kNeon, 5),
       -1,
       {{-5, "Gaussian5x5NeonU8C1", "not support sigma"},
        {-1, "ZolvicGaussianBlurNeon", "Gaussian5x5 neon impl"}}},
      {"portable Gaussian of two sigmas",
       CV_8U,
       CV_8U,
       gaussian(ZOLVIC_IMPL_NONE, 13),
       -1,
       {{-5, "Gaussian13x13NoneU8C1", "not support sigma"},
        {-1, "ZolvicGaussianBlurNone", "Gaussian13x13 impl"}}},
      {"NEON Laplacian into F32",
       CV_8U,
       CV_32F,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // The 0 after the size asks for the plain Laplacian, which writes S16 from 8-bit pixels,
         // so F32 is refused.
         return ZolvicLaplacianImpl(src, dst, 3, 0, ZOLVIC_BORDER_REPLICATE, no_border_value, kNeon,
                                    nullptr);
       },
       -1,
       {{-5, "Laplacian3x3NeonU8C1", "dst ZolvicMat should be 'ZOLVIC_MAT_S16' elem type"},
        {-1, "ZolvicLaplacianNeon", "Laplacian3x3 neon impl"}}},
      {"portable Laplacian into S16",
       CV_8U,
       CV_16S,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // With 1 in that place the scale-and-abs kernel is chosen. It wants a U8 destination, so
         // the S16 that suits the plain Laplacian is refused here.
         return ZolvicLaplacianImpl(src, dst, 7, 1, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                    ZOLVIC_IMPL_NONE, nullptr);
       },
       -1,
       {{-5, "Laplacian7x7NoneU8C1ScaleAbs", "dst ZolvicMat should be 'ZOLVIC_MAT_U8' elem type"},
        {-1, "ZolvicLaplacianNone", "Laplacian7x7 scale&abs none impl"}}},
      {"portable Filter2D into U16",
       CV_8U,
       CV_16U,
       filter2d(ZOLVIC_IMPL_NONE, 5, kTaps),
       -1,
       {{-5, "Filter2D5x5NoneU8C1", "unsupport elemtype"},
        {-1, "Filter2DNone", "filter2d 5x5 none impl"}}},
      {"NEON Gaussian of size 9",
       CV_8U,
       CV_8U,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // This refusal is silent: with a valid border, size 9 gives only the status -1. The next
         // case has the same size but an empty border, and there the back end does report that it
         // found no function.
         return ZolvicGaussianBlurImpl(src, dst, 9, 0, 0, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                       kNeon, nullptr);
       },
       -1,
       {}},
      {"NEON Gaussian of size 9 without a border",
       CV_8U,
       CV_8U,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicGaussianBlurImpl(src, dst, 9, 0, 0, {}, no_border_value, kNeon, nullptr);
       },
       -1,
       {{-1, "ZolvicGaussianBlurNeon", "get func fail"}}},
      {"NEON Sobel of size 1 without a border",
       CV_8U,
       CV_16S,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // The derivative orders 1 and 0 select the Gx kernel, and even at size 1 it refuses an
         // empty border. Its text is "nullptr" in one word, unlike the "null ptr" of the 3x3
         // portable kernel.
         return ZolvicSobelFilterImpl(src, dst, 1, 0, 1, {}, 1, no_border_value, kNeon, nullptr);
       },
       -1,
       {{-4, "SobelFilter1X1NeonU8C1S16Gx", "nullptr"},
        {-1, "ZolvicSobelFilterNeon", "SobelFilter1x1_u8s16GX neon impl"}}},
      {"portable Sobel without a border",
       CV_8U,
       CV_32F,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // Orders 0 and 1 select the Gy kernel. It reports -4 for the missing border, but the call
         // returns the -1 of the back end.
         return ZolvicSobelFilterImpl(src, dst, 0, 1, 3, {}, 1, no_border_value, ZOLVIC_IMPL_NONE,
                                      nullptr);
       },
       -1,
       {{-4, "SobelFilter3x3NoneU8C1F32Gy", "null ptr"},
        {-1, "ZolvicSobelFilterNone", "SobelFilter3x3_u8GY none impl"}}},
      {"NEON box without a border",
       CV_8U,
       CV_8U,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // Unlike the Sobel cases, no kernel reports the missing border here; the only report
         // comes from the back end.
         return ZolvicBoxFilterImpl(src, dst, 5, {}, no_border_value, kNeon, nullptr);
       },
       -1,
       {{-1, "ZolvicBoxFilterNeon", "BoxFilter5x5 neon impl"}}},
      {"portable F32 Sobel into S16",
       CV_32F,
       CV_16S,
       [](ZolvicMat* src, ZolvicMat* dst) {
         // No kernel exists for this pair of types, so the lookup itself fails and there is a
         // single report, with no kernel name before it.
         return ZolvicSobelFilterImpl(src, dst, 1, 0, 3, ZOLVIC_BORDER_REPLICATE, 1,
                                      no_border_value, ZOLVIC_IMPL_NONE, nullptr);
       },
       -1,
       {{-1, "ZolvicSobelFilterNone", "get func fail"}}},
      {"planar NEON box",
       CV_8U,
       CV_8U,
       planar([](ZolvicMat* src, ZolvicMat* dst) {
         // The back end reports -3, yet the call returns -1, so the status alone does not tell
         // that the border step failed.
         return ZolvicBoxFilterImpl(src, dst, 3, ZOLVIC_BORDER_REPLICATE, no_border_value, kNeon,
                                    nullptr);
       }),
       -1,
       {{-1, "MatMakeBorderNone", "get func fail"},
        {-3, "ZolvicBoxFilterNeon", "ZolvicMakeBorder fail..."}}},
      // Filter2D reports a failed border with -1 where the box filter reports it with -3.
      {"planar NEON Filter2D",
       CV_8U,
       CV_8U,
       planar(filter2d(kNeon, 5, kTaps)),
       -1,
       {{-1, "MatMakeBorderNone", "get func fail"},
        {-1, "Filter2DNeon", "ZolvicMakeBorder fail..."}}},
      {"planar NEON Gaussian",
       CV_8U,
       CV_8U,
       planar([](ZolvicMat* src, ZolvicMat* dst) {
         // The border is made before the kernel runs, so the failure is reported by the border
         // function and no Gaussian kernel appears in the list.
         return ZolvicGaussianBlurImpl(src, dst, 3, 0, 0, ZOLVIC_BORDER_REPLICATE, no_border_value,
                                       kNeon, nullptr);
       }),
       -1,
       {{-1, "MatMakeBorderNone", "get func fail"},
        {-1, "ZolvicGaussianBlurNeon", "ZolvicMakeBorder fail"}}},
      {"portable YUV median of an odd width",
       CV_8U,
       CV_8U,
       yuv_median(ZOLVIC_IMPL_NONE, 5),
       -1,
       {{-5, "MedianFilterYUV5x5NoneU8", "width & height must align to 2"},
        {-1, "ZolvicMedianFilterYUVNone", "Medianfilter YUV 5x5 impl"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Width 9 and height 12 suit the YUV case as well: 12 rows split into 8 of luma and 4 of
    // chroma, which leaves the odd width as the reason to refuse.
    TestMat src(RandomMat({9, 12}, c.src_type)), dst({9, 12}, c.dst_type);
    // Cases without reports check only the status and the silence, not whether the destination was
    // left alone.
    if (c.reports.empty()) {
      const Reports reports;
      EXPECT_EQ(c.call(src.get(), dst.get()), c.status);
      EXPECT_TRUE(reports.All().empty()) << reports.Describe();
      continue;
    }
    // Created just before the call, so that what is collected belongs to this call and not to the
    // setup.
    const Reports reports;
    EXPECT_EQ(c.call(src.get(), dst.get()), c.status);
    // A refusal has to come before the first write to the destination.
    EXPECT_TRUE(dst.untouched());
    ExpectReported(reports, c.reports);
  }
}

TEST_F(FilterReportsTest, PortableBackEndsRefuseAMissingMatrixUnderTheirOwnNames) {
  using Call = std::function<int(const ZolvicMat*, ZolvicMat*)>;
  // The name serves both as the trace label and as the function name expected in the report, so it
  // must match what the back end reports exactly.
  const std::pair<const char*, Call> back_ends[] = {
      {"ZolvicGaussianBlurNone",
       [](const ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicGaussianBlurNone(src, dst, 3, 0, 0, ZOLVIC_BORDER_REPLICATE, no_border_value);
       }},
      {"ZolvicMedianFilterNone",
       [](const ZolvicMat* src, ZolvicMat* dst) { return ZolvicMedianFilterNone(src, dst, 3); }},
      {"ZolvicMedianFilterYUVNone",
       [](const ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicMedianFilterYUVNone(src, dst, 3, ZOLVIC_IMG_NV12);
       }},
      {"ZolvicSobelFilterNone",
       [](const ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicSobelFilterNone(src, dst, 1, 0, 3, ZOLVIC_BORDER_REPLICATE, 1,
                                      no_border_value);
       }},
      {"ZolvicBoxFilterNone",
       [](const ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicBoxFilterNone(src, dst, 3, ZOLVIC_BORDER_REPLICATE, no_border_value);
       }},
      {"ZolvicLaplacianNone",
       [](const ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicLaplacianNone(src, dst, 3, 0, ZOLVIC_BORDER_REPLICATE, no_border_value);
       }},
      {"Filter2DNone",
       [](const ZolvicMat* src, ZolvicMat* dst) {
         // Real taps are passed because null taps give the same status and text, which would hide
         // whether the matrix was checked.
         return Filter2DNone(src, dst, 3, kTaps, ZOLVIC_BORDER_REPLICATE, no_border_value);
       }},
  };
  for (const auto& [name, call] : back_ends) {
    SCOPED_TRACE(name);
    TestMat src(RandomMat({9, 12}, CV_8U)), dst({9, 12}, CV_8U);
    for (const bool missing_src : {true, false}) {
      // A new collector for each round keeps the report about the missing source out of the check
      // for the missing destination.
      const Reports reports;
      // Exactly one matrix is null in each round: first the source, then the destination.
      EXPECT_EQ(call(missing_src ? nullptr : src.get(), missing_src ? dst.get() : nullptr),
                ZOLVIC_ERR_NULL_PTR);
      EXPECT_TRUE(dst.untouched());
      ExpectReported(reports, {{-4, name, "null ptr"}});
    }
  }
}

// Against the fused chain of the taps in row-major order.
TEST(Filter2DBlockTest, TwoRowsOfFourAreTheFusedChainOfTheirWindows) {
  // The size is just what the block needs: four 5-wide windows side by side span 4 + 5 - 1 = 8
  // columns, which fill one 8-byte vector, and two 5-high windows span 2 + 5 - 1 = 6 rows.
  const cv::Mat pixels = RandomMat({8, 6}, CV_8U);
  const cv::Mat_<float> taps = RandomMat({5, 5}, CV_32F, -3, 6);
  uint8x8_t rows[6];
  for (int j = 0; j < 6; ++j) rows[j] = vld1_u8(pixels.ptr<uint8_t>(j));
  float out[2][4];
  Filter2D5x5NeonF32Block2x4(out[0], out[1], taps[0], rows[0], rows[1], rows[2], rows[3], rows[4],
                             rows[5]);
  for (int row = 0; row < 2; ++row) {
    for (int c = 0; c < 4; ++c) {
      // The chain starts with a plain product, not with a fused step onto zero, and goes on in tap
      // order. Float sums depend on order and rounding, so the exact comparison below holds only
      // if the kernel accumulates in the same way.
      float sum = taps(0) * pixels.at<uint8_t>(row, c);
      for (int n = 1; n < 25; ++n) {
        // Tap n belongs to row n / 5 and column n % 5 of the window: n = 7 multiplies the pixel
        // one row down and two columns to the right. std::fma rounds once per step, where a
        // separate multiply and add would round twice.
        sum = std::fma(taps(n), pixels.at<uint8_t>(row + n / 5, c + n % 5), sum);
      }
      EXPECT_EQ(out[row][c], sum) << row << " " << c;
    }
  }
}

}  // namespace
}  // namespace zolvic
