// What the library reports when it refuses, under whose name, and with what status.
#include <functional>
#include <vector>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/comm/algo_utils.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using BokehReportsTest = EngineTest;

// One report as the library should make it. A case lists its reports in the order they are made,
// from the function that failed outward to its callers.
struct Expected {
  int code;
  const char* func;
  const char* info;
};

// Operands that the cases share by reference. A case that changes one must put it back, since the
// cases run one after the other on the same object.
struct Operands {
  TestMat left{RandomMat({40, 12}, CV_8U)}, right{RandomMat({40, 12}, CV_8U, 2)};
  TestMat codes{{40, 12}, CV_8U}, sixteenths{{40, 12}, CV_16S}, words{{40, 12}, CV_32S};
  TestMat side{{40, 12}, CV_8U}, weight{RandomMat({40, 12}, CV_16U)}, two{{40, 12}, CV_8UC2};
  ZolvicStereoBMParam match = {0, 0, 31, 5, 0, 8, 10, 15, 0, 0, 0, 0, {}, {}, {}, 0, 0};
  ZolvicGatherBlurParam blur = {4, 1, 0, 255, 4, 1, 2, 2, 1, {}, 0};
  ZolvicGatherBlurTable table;
  ZolvicDiskBlurParam disc = {4};
  // Readable memory whose zeros describe neither an image nor a matrix, so that it is refused for
  // its content and not as a null pointer.
  int not_an_image[64] = {};

  Operands() { FillGatherBlurTable(table); }

  // Matches left against right, or against other where a case needs a second picture of another
  // type. The disparity goes to map, whose element type selects the kernel.
  int Match(ZolvicBokehHandle* handle, TestMat& map, TestMat* other = nullptr) {
    return ZolvicFindStereoCorrespondenceBM(handle, left.get(), (other ? *other : right).get(),
                                            map.get(), nullptr, &match, BMWorkBuffer(match, 12), 0,
                                            0);
  }
  // The source is a bare pointer, so that a case can pass null, a matrix without data or memory
  // that is no image.
  int Blur(ZolvicBokehHandle* handle, const void* src) {
    return ZolvicBokehGatherBlur(handle, src, weight.get(), &table, codes.get(), &blur,
                                 right.get());
  }
  // The first plane has two channels where the disc kernels of both targets take one.
  int Disc(ZolvicBokehHandle* handle) {
    return ZolvicBokehDiskBlur(handle, two.get(), side.get(), codes.get(), right.get(), &disc);
  }
};

// A portable matching kernel's refusal, as its dispatcher and its target's wrapper pass it on.
std::vector<Expected> PortableKernelFailed(Expected kernel) {
  // The reports run from the inside out: the typed kernel's own, then the dispatcher's and the
  // wrapper's, which no longer tell the cause. The caller gets ZOLVIC_ERR_UNKNOWN, whatever code
  // the kernel gave.
  return {kernel,
          {ZOLVIC_ERR_UNKNOWN, "FindStereoCorrespondenceBMNone", "impl return error"},
          {ZOLVIC_ERR_UNKNOWN, "BokehTargetNoneBM", "FindStereoCorrespondenceBMNone fail"}};
}

TEST_F(BokehReportsTest, EachRefusalCarriesItsStatusNameAndText) {
  Operands o;
  const BokehPtr none = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  // Without workers, whose start on this machine reports on a thread of its own.
  const BokehPtr arm = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  // Zeroed and not started, so its word does not mark it as a handle; it is refused in the same
  // way as a null handle.
  ZolvicBokehHandle foreign{};
  int status = 0;
  // The first field is the number of threads and the second the target: 3 names no target, and 32
  // threads are more than the pool takes.
  const ZolvicBokehInitParam unknown_target = {1, 3, 0}, too_many_threads = {32, 1, 0};
  ZolvicImg grey = {};
  ZolvicGetImg(o.codes.get(), &grey, ZOLVIC_IMG_GRAY);
  ZolvicDynSpotImages spots = {&grey, &grey, &grey, 0};
  ZolvicDynSpotParam spot = {0, &spots, 60, 2, 1, 100, 100, -1, -1, 0};
  const int shape[] = {1, 2, 2};
  // A copy of the header, so that left keeps its own data pointer for the other cases.
  ZolvicMat no_data = *o.left.get();
  no_data.data = nullptr;
  // no_mask still has a grey first image, yet a null pointer is expected and not a wrong format:
  // the null checks come before the look at the format.
  ZolvicDynSpotParam no_images = spot, no_mask = spot;
  no_images.images = nullptr;
  ZolvicDynSpotImages spots_without_mask = {&grey, nullptr, &grey, 0};
  no_mask.images = &spots_without_mask;
  AlgoProfiling prof;

  // The lambdas hold references to the locals above, which must therefore outlive the loop below.
  // The expected status is what the call returns, and it can differ from the code in the first
  // report.
  const struct {
    const char* what;
    std::function<int()> call;
    int status;
    std::vector<Expected> reports;
  } cases[] = {
      {"unknown target",
       [&] { return ZolvicBokehInit(&unknown_target, &status) ? 0 : status; },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_BAD_ARG, "InitAlgoTarget", "unsupport target type"},
        {ZOLVIC_ERR_UNKNOWN, "ZolvicBokehInit", "init target fail"}}},
      {"pool too large",
       [&] { return ZolvicBokehInit(&too_many_threads, &status) ? 0 : status; },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_BAD_ARG, "ZolvicInitWorkerPool", "bad param"},
        {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmInit", "ZolvicInitWorkerPool fail"},
        {ZOLVIC_ERR_UNKNOWN, "ZolvicBokehInit", "target init_func fail"}}},
      {"no version of nothing",
       [&] { return ZolvicBokehGetVer(nullptr) ? 0 : ZOLVIC_ERR_BAD_ARG; },
       ZOLVIC_ERR_BAD_ARG,
       {{ZOLVIC_ERR_BAD_ARG, "ZolvicBokehGetVer", "bad param"}}},
      // Missing operands come first, then the handle's word, and only then the operands' views.
      {"null operand",
       [&] { return o.Blur(&foreign, nullptr); },
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "ZolvicBokehGatherBlur", "null ptr"}}},
      {"foreign handle",
       [&] { return o.Blur(&foreign, o.not_an_image); },
       ZOLVIC_ERR_BAD_ARG,
       {{ZOLVIC_ERR_BAD_ARG, "ZolvicBokehGatherBlur", "bad param"}}},
      {"no handle",
       [&] { return o.Blur(nullptr, o.not_an_image); },
       ZOLVIC_ERR_BAD_ARG,
       {{ZOLVIC_ERR_BAD_ARG, "ZolvicBokehGatherBlur", "bad param"}}},
      {"neither image nor matrix",
       [&] { return o.Blur(none.get(), o.not_an_image); },
       ZOLVIC_ERR_BAD_ARG,
       {{ZOLVIC_ERR_BAD_ARG, "ZolvicBokehGatherBlur", "mat format error"}}},
      // A kernel would read its pixels through null.
      {"matrix without data",
       [&] { return o.Blur(none.get(), &no_data); },
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "ZolvicBokehGatherBlur", "null ptr"}}},
      {"disparity of words",
       [&] { return o.Match(none.get(), o.words); },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_UNKNOWN, "FindStereoCorrespondenceBMNone", "wrong disp elem type"},
        {ZOLVIC_ERR_UNKNOWN, "BokehTargetNoneBM", "FindStereoCorrespondenceBMNone fail"}}},
      {"photo without its second side map",
       [&] {
         // One side map without the other is refused by the entry point as a format error. With
         // neither, the call gets as far as the kernel, which reports a null pointer, so aux0 must
         // be null again before the later photo cases.
         o.match.aux0 = o.side.get();
         const int result = o.Match(none.get(), o.sixteenths);
         o.match.aux0 = nullptr;
         return result;
       },
       ZOLVIC_ERR_BAD_ARG,
       {{ZOLVIC_ERR_BAD_ARG, "ZolvicFindStereoCorrespondenceBM", "mat format error"}}},
      // Every plane's channels are looked at before any plane's type.
      {"two channels after a wrong type", [&] { return o.Match(none.get(), o.two, &o.weight); },
       ZOLVIC_ERR_UNKNOWN,
       PortableKernelFailed(
           {ZOLVIC_ERR_BAD_ARG, "FindStereoCorrespondenceBMNoneU8", "the channel should be 1!\n"})},
      {"photo without side maps", [&] { return o.Match(none.get(), o.sixteenths); },
       ZOLVIC_ERR_UNKNOWN,
       PortableKernelFailed(
           {ZOLVIC_ERR_NULL_PTR, "FindStereoCorrespondenceBMNoneS16", "null ptr"})},
      {"NEON photo without side maps",
       [&] { return o.Match(arm.get(), o.sixteenths); },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_NULL_PTR, "FindStereoCorrespondenceBMNeonS16", "null ptr"},
        {ZOLVIC_ERR_UNKNOWN, "FindStereoCorrespondenceBMNeon", "impl return error"},
        {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmBM", "FindStereoCorrespondenceBMWPNeon fail"}}},
      {"disc blur of two channels",
       [&] { return o.Disc(none.get()); },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_BAD_ARG, "DiskBlurNone", "the channel should be 1!\n"},
        {ZOLVIC_ERR_UNKNOWN, "BokehTargetNoneDiskBlur", "DiskBlurNone fail"}}},
      {"NEON disc blur of two channels",
       [&] { return o.Disc(arm.get()); },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_BAD_ARG, "DiskBlurNeon", "the channel should be 1!\n"},
        {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmDiskBlur", "DiskBlurarm(none) fail"}}},
      {"light spots on grey",
       [&] { return ZolvicDynSpot(none.get(), &spot); },
       ZOLVIC_ERR_BAD_ARG,
       {{ZOLVIC_ERR_BAD_ARG, "BokehTargetNoneDynSpot",
         "DynSpot only support ZOLVIC_IMG_NV21/ZOLVIC_IMG_NV12"}}},
      // Without its images there is no first image whose format could be read.
      {"light spots without images",
       [&] { return ZolvicDynSpot(none.get(), &no_images); },
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "BokehTargetNoneDynSpot", "null ptr"}}},
      {"light spots without a mask, which gives their size",
       [&] { return ZolvicDynSpot(none.get(), &no_mask); },
       ZOLVIC_ERR_NULL_PTR,
       {{ZOLVIC_ERR_NULL_PTR, "BokehTargetNoneDynSpot", "null ptr"}}},
      {"profiling without a name",
       [&] { return AlgoInitProfiling(&prof, nullptr); },
       ZOLVIC_ERR_UNKNOWN,
       {{ZOLVIC_ERR_NULL_PTR, "AlgoInitProfiling", "null ptr"}}},
      {"no file",
       [&] {
         // The function returns no status, so a null result is turned into the one the case
         // expects.
         return AlgoReadCreateMat("/nonexistent/x.bin", shape, ZOLVIC_MAT_U8, 1) ? 0
                                                                                 : ZOLVIC_ERR_IO;
       },
       ZOLVIC_ERR_IO,
       {{ZOLVIC_ERR_IO, "AlgoReadCreateMat", "open file fail"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case and before its call, so that reports of an earlier case do not
    // count.
    const Reports reports;
    EXPECT_EQ(c.call(), c.status);
    ExpectedReports expected;
    for (const Expected& e : c.reports) expected.emplace_back(e.code, e.func, e.info);
    ExpectReported(reports, expected, c.what);
  }
  // Checked once after the loop: a write to these by one of the refused calls would still show
  // here.
  EXPECT_TRUE(o.codes.untouched() && o.sixteenths.untouched() && o.words.untouched());
  // No refused call left a handle running.
  EXPECT_EQ(none->status->state, ALGO_STATUS_READY);
  EXPECT_EQ(arm->status->state, ALGO_STATUS_READY);
}

}  // namespace
}  // namespace zolvic
