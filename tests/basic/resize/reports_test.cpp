// What the resizes report when they refuse: status, function name and text of each report.
#include "basic/resize/kernels.h"
#include "basic/resize/oracle.h"
#include "support/allocation_seam.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using ResizeReportsTest = EngineTest;

// One refusal to provoke. The types and memory describe the two matrices that ExpectCases builds,
// call runs the resize on them, and the last two fields hold what it must answer. Two destination
// types may differ from the source on purpose, in depth or in channels, since some refusals hang
// on that.
struct Case {
  const char* what;
  int src_type;
  int dst_type;
  Memory memory;
  // A std::function, because lambdas that capture different arguments have different types and
  // could not share one table otherwise.
  std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
  // What the call itself returns. It need not equal the codes inside the reports: a kernel may
  // report -5 while its dispatcher reports and returns -1.
  int status;
  ExpectedReports reports;
};

// Each case resizes 12x9 to 7x5: its status, its reports and a destination left alone.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sizes are width by height. 12/7 and 9/5 are not whole, so no path for a fixed factor
    // fits these cases.
    TestMat src(RandomMat({12, 9}, c.src_type), 0, c.memory), dst({7, 5}, c.dst_type, 0, c.memory);
    // It has to exist before the call, because the comparison at the end of the loop reads from it
    // what the call reported.
    const Reports reports;
    EXPECT_EQ(c.call(src.get(), dst.get()), c.status);
    EXPECT_TRUE(dst.untouched());
    ExpectReported(reports, c.reports);
  }
}

TEST_F(ResizeReportsTest, BackEndsReportUnderTheirOwnNames) {
  // Binds the method and the back end, and leaves the two matrices open as Case::call wants them.
  // The 255 and the null last argument are the same for all four cases.
  const auto norm = [](int method, int impl) {
    // Captures by value: the inner callable is stored in the table and runs after the parameters
    // of norm are gone.
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return ZolvicResizeNormImpl(src, dst, method, 255, impl, nullptr);
    };
  };
  // The first case fails in the entry function itself, on its method, with -5 and before a back
  // end is named. The other three get past that check and fail with -1 in the lookup of a back
  // end, so the reported name tells which one was chosen; the default case expects the NEON name.
  const std::vector<Case> cases = {
      {"normalising bilinear",
       CV_8UC3,
       CV_32FC3,
       Memory::kGuarded,
       norm(ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMPL_NEON),
       -5,
       {{-5, "ZolvicResizeNormImpl", "method not support"}}},
      {"normalising one channel on NEON",
       CV_8U,
       CV_32F,
       Memory::kGuarded,
       norm(ZOLVIC_RESIZE_NEAREST, ZOLVIC_IMPL_NEON),
       -1,
       {{-1, "ZolvicResizeNormNeon", "get func fail"}}},
      {"normalising one channel by default",
       CV_8U,
       CV_32F,
       Memory::kGuarded,
       norm(ZOLVIC_RESIZE_NEAREST, ZOLVIC_IMPL_DEFAULT),
       -1,
       {{-1, "ZolvicResizeNormNeon", "get func fail"}}},
      {"normalising one channel, portable",
       CV_8U,
       CV_32F,
       Memory::kGuarded,
       norm(ZOLVIC_RESIZE_NEAREST, ZOLVIC_IMPL_NONE),
       -1,
       {{-1, "ZolvicResizeNormNone", "get func fail"}}},
  };
  ExpectCases(cases);
}

TEST_F(ResizeReportsTest, OpenclRowFunctionsReportUnderTheirOwnNames) {
  // Stands before the first OpenCL call, since the reports expected below come from the OpenCL row
  // functions and their dispatcher.
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const auto resize = [](int method, int impl) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      return ZolvicResizeImpl(src, dst, method, impl, nullptr);
    };
  };
  // Three ways to fail, told apart by the reports. Bilinear and nearest have a row function, which
  // reports first; the dispatcher then reports the name of that function as its text. Area has no
  // row at all, so the dispatcher alone reports "get func fail". The returned status is -1 in all
  // four, which is why the reports matter here.
  const std::vector<Case> cases = {
      {"bilinear F32 on the GPU",
       CV_32F,
       CV_32F,
       Memory::kIon,
       resize(ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMPL_OPENCL),
       -1,
       {{-1, "ResizeBnOpencl", "resize bn fail"}, {-1, "ZolvicResizeOpencl", "ResizeBnOpencl"}}},
      {"bilinear U16 on the GPU",
       CV_16U,
       CV_16U,
       Memory::kIon,
       resize(ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMPL_OPENCL),
       -1,
       {{-1, "ResizeBnOpencl", "resize bn fail"}, {-1, "ZolvicResizeOpencl", "ResizeBnOpencl"}}},
      {"nearest U16 on the GPU",
       CV_16U,
       CV_16U,
       Memory::kIon,
       resize(ZOLVIC_RESIZE_NEAREST, ZOLVIC_IMPL_OPENCL),
       -1,
       {{-1, "ResizeNnOpencl", "get func fail"}, {-1, "ZolvicResizeOpencl", "ResizeNnOpencl"}}},
      {"area on the GPU",
       CV_8U,
       CV_8U,
       Memory::kIon,
       resize(ZOLVIC_RESIZE_AREA, ZOLVIC_IMPL_OPENCL),
       -1,
       {{-1, "ZolvicResizeOpencl", "get func fail"}}},
  };
  ExpectCases(cases);
}

// The area kernels check what the tables have matched already, and NEON refuses what its blocks and
// 16-bit tables cannot hold.
TEST_F(ResizeReportsTest, AreaKernelsReportTheirRefusals) {
  // Goes through the dispatcher, so a refusal leaves two reports: the kernel's, then one of
  // ZolvicResizeNeon that names the table row.
  const auto area = [](ZolvicMat* src, ZolvicMat* dst) {
    return ZolvicResizeImpl(src, dst, ZOLVIC_RESIZE_AREA, ZOLVIC_IMPL_NEON, nullptr);
  };
  // Calls a kernel directly with a source marked as channels first. The dispatcher would find no
  // row for such a source, and the kernel's own check would not be reached.
  const auto planar = [](int (*kernel)(const ZolvicMat*, ZolvicMat*)) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      // Clears the two lowest bits of the flag and keeps the others. The kernels take a source
      // without them for channels first, as their text says.
      src->flag &= ~3U;
      return kernel(src, dst);
    };
  };
  // Also bypasses the dispatcher, this time to hand a kernel an element type that the lookup by
  // type would not have matched to it, such as U8 pixels to the U16 kernel.
  const auto direct = [](int (*kernel)(const ZolvicMat*, ZolvicMat*)) {
    return [=](ZolvicMat* src, ZolvicMat* dst) { return kernel(src, dst); };
  };
  constexpr const char* kChannelFirst = "not support channel_first data format, need TBD";
  // Unlike Case, a row here gives its own sizes and a single type for both matrices, because these
  // refusals depend on the shape.
  const struct {
    const char* what;
    int type;
    // Width, then height. {8, 4} to {4, 2} halves each way but leaves 4 columns, fewer than the
    // block of 8. {1, 98304} to {1, 32768} is a factor of 3, which has no shortcut like 2, 4 or 8,
    // so the general decimation builds its row table; 32768 is one more than a signed 16-bit field
    // can hold.
    cv::Size from, to;
    std::function<int(ZolvicMat* src, ZolvicMat* dst)> call;
    // Kept apart from the code in the report: the channels first cases return -5 but report -1,
    // and the portable U8 kernel returns -4 for a missing destination without any report.
    int status;
    ExpectedReports reports;
  } cases[] = {
      {"U8 halving to fewer than 8 columns",
       CV_8U,
       {8, 4},
       {4, 2},
       area,
       -1,
       {{-1, "ResizeU8C1FastAreaDownscaleNeonX2Y2", "not support dst width smaller than 8"},
        {-1, "ZolvicResizeNeon", "ResizeAreaU8C1Neon"}}},
      {"U8 decimation to 32768 rows",
       CV_8U,
       {1, 98304},
       {1, 32768},
       area,
       -1,
       {{-1, "ResizeAreaU8C1NeonDownscale", "ComputeAreaYTabNeon fail..."},
        {-1, "ZolvicResizeNeon", "ResizeAreaU8C1Neon"}}},
      {"U16 decimation to 32768 rows",
       CV_16U,
       {1, 98304},
       {1, 32768},
       area,
       -1,
       {{-1, "ResizeAreaU16C1NeonDownscale", "ComputeAreaYTabU16Neon fail..."},
        {-1, "ZolvicResizeNeon", "ResizeAreaU16C1Neon"}}},
      {"portable U8 channels first",
       CV_8U,
       {6, 4},
       {3, 2},
       planar(ResizeAreaU8C1Comm),
       -5,
       {{-1, "ResizeAreaU8C1Comm", kChannelFirst}}},
      {"NEON S16 channels first",
       CV_16S,
       {6, 4},
       {3, 2},
       planar(ResizeAreaS16C1NeonComm),
       -5,
       {{-1, "ResizeAreaS16C1NeonComm", kChannelFirst}}},
      {"portable U16 kernel on U8",
       CV_8U,
       {6, 4},
       {3, 2},
       direct(ResizeAreaU16C1Comm),
       -5,
       {{-1, "ResizeAreaU16C1Comm", "only support u16 elem type"}}},
      {"NEON U8 kernel on S16",
       CV_16S,
       {6, 4},
       {3, 2},
       direct(ResizeAreaU8C1NeonComm),
       -5,
       {{-1, "ResizeAreaU8C1NeonComm", "only support u8 elem type"}}},
      {"NEON S16 kernel on U16",
       CV_16U,
       {6, 4},
       {3, 2},
       direct(ResizeAreaS16C1NeonComm),
       -5,
       {{-1, "ResizeAreaS16C1NeonComm", "only support s16 elem type"}}},
      {"portable U8 kernel without a destination",
       CV_8U,
       {6, 4},
       {3, 2},
       [](ZolvicMat* src, ZolvicMat*) { return ResizeAreaU8C1Comm(src, nullptr); },
       -4,
       {}},
      {"NEON U16 kernel without a source",
       CV_16U,
       {6, 4},
       {3, 2},
       [](ZolvicMat*, ZolvicMat* dst) { return ResizeAreaU16C1NeonComm(nullptr, dst); },
       -4,
       {{-4, "ResizeAreaU16C1NeonComm", "ResizeAreaU16C1NeonComm null ptr"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMat src(RandomMat(c.from, c.type)), dst(c.to, c.type);
    const Reports reports;
    EXPECT_EQ(c.call(src.get(), dst.get()), c.status);
    // Checked as well where the lambda passes null in place of the destination; the matrix is then
    // simply never handed over.
    EXPECT_TRUE(dst.untouched());
    ExpectReported(reports, c.reports);
  }
}

// The name and text that a kernel reports, and the row that its dispatcher reports after it.
struct KernelPath {
  // The function that asks for the memory, which may be a special path inside a kernel, such as
  // ResizeU8C1FastAreaDownscaleNeonX8Y8.
  const char* name;
  const char* text;
  // The table row that led to that path, here ResizeAreaU8C1Neon for the example above. Several
  // paths share one row, so this text alone does not say which of them failed.
  const char* row;
};

// Resizing `from` to `to` asks for `blocks`, in order; refused any one of them, the kernel reports
// under its path's name and its dispatcher after it, and nothing is written.
void ExpectRefusedBlocks(int type, cv::Size from, cv::Size to, int method, int impl,
                         const std::vector<uint64_t>& blocks, const KernelPath& path) {
  SCOPED_TRACE(path.name);
  TestMat src(RandomMat(from, type)), dst(to, type);
  // Wraps the resize without running it, since SizesAskedFor and WhileCounting run it themselves.
  // The destination is an argument so that the same resize can be aimed at a new matrix for each
  // refusal.
  const auto resize = [&](TestMat& into) {
    return [&] { return ZolvicResizeImpl(src.get(), into.get(), method, impl, nullptr); };
  };
  // This comparison also carries the loop below: the loop counts over the expected blocks, so it
  // covers every request of the resize just when the two lists agree.
  EXPECT_EQ(SizesAskedFor(resize(dst)), blocks);
  // Any back end other than the portable one is taken for NEON, so the helper suits these two
  // alone.
  const char* dispatcher = impl == ZOLVIC_IMPL_NONE ? "ZolvicResizeNone" : "ZolvicResizeNeon";
  // Requests are numbered from 1. With four blocks the resize runs four more times, and the later
  // refusals come after earlier requests have been granted.
  for (int refused = 1; refused <= static_cast<int>(blocks.size()); ++refused) {
    SCOPED_TRACE(refused);
    // A new matrix for each round, because dst has already been given to the complete resize above
    // and can no longer show that nothing was written.
    TestMat untouched(to, type);
    const Reports reports;
    // The caller sees the -1 of the dispatcher; the -4 of the kernel appears in the reports alone.
    EXPECT_EQ(WhileCounting(resize(untouched), refused), ZOLVIC_ERR_UNKNOWN);
    EXPECT_TRUE(untouched.untouched());
    ExpectReported(reports, {{-4, path.name, path.text}, {-1, dispatcher, path.row}});
  }
}

// The two texts differ in their dots alone, and the kernels do not agree on one. The reports are
// compared with the text of the given kernel, so the two constants are not interchangeable.
constexpr const char* kDots = "ZolvicAllocateHeap fail...";
constexpr const char* kPlain = "ZolvicAllocateHeap fail";

// The NEON reductions by 8 keep the partial sums of a row in one block, a sum for each destination
// column, and pass on its refusal without writing.
TEST_F(ResizeReportsTest, NeonReductionsBy8AskForARowOfSums) {
  const struct {
    int type;
    // Bytes of one partial sum. A footprint of 8 by 8 adds up to at most 64 * 255 = 16320 for U8,
    // which fits 16 bits, but to 64 * 65535 = 4194240 for U16, which needs 32.
    uint64_t sum_bytes;
    KernelPath path;
  } cases[] = {
      {CV_8U, 2, {"ResizeU8C1FastAreaDownscaleNeonX8Y8", kDots, "ResizeAreaU8C1Neon"}},
      {CV_16U, 4, {"ResizeU16C1FastAreaDownscaleNeonX8Y8", kDots, "ResizeAreaU16C1Neon"}},
      {CV_16S, 4, {"ResizeS16C1FastAreaDownscaleNeonX8Y8", kPlain, "ResizeAreaS16C1Neon"}},
  };
  for (const auto& c : cases) {
    // 104 / 13 and 16 / 2 are both 8, which selects the path. The block is 13 * 2 = 26 bytes for
    // U8 and 13 * 4 = 52 for the others, and it is asked for once although there are two
    // destination rows.
    ExpectRefusedBlocks(c.type, {104, 16}, {13, 2}, ZOLVIC_RESIZE_AREA, ZOLVIC_IMPL_NEON,
                        {13 * c.sum_bytes}, c.path);
  }
}

// The general area decimations ask for their tables and rows of sums: the portable U8 one for two
// tables of entries and two rows, the portable 16-bit one for one block of both tables, NEON for a
// block of both tables and the lanes of each column. Refused any of them, each reports under its
// own name and writes nothing.
TEST_F(ResizeReportsTest, AreaDecimationsAskForTheirTablesAndSums) {
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeon = ZOLVIC_IMPL_NEON;
  const struct {
    int type;
    int impl;
    // One element is one request, and a sum inside an element lists the parts of a single block.
    // The portable U8 kernel thus makes four requests, of 720, 216, 120 and 80 bytes, and the
    // portable 16-bit ones a single one of 768. In the NEON rows the leading parts are the slots:
    // 20 columns of 8 slots take 320 bytes at 2 bytes a slot for U8, and 640 at 4 bytes for 16-bit
    // pixels.
    std::vector<uint64_t> blocks;
    KernelPath path;
  } cases[] = {
      {CV_8U,
       kNone,
       {60 * 12, 18 * 12, 30 * 4, 20 * 4},
       {"ResizeAreaU8C1Downscale", kDots, "ResizeAreaU8C1"}},
      {CV_16U,
       kNone,
       {96 + 240 + 240 + 32 + 80 + 80},
       {"ResizeAreaU16C1Downscale", kDots, "ResizeAreaU16C1"}},
      {CV_16S,
       kNone,
       {96 + 240 + 240 + 32 + 80 + 80},
       {"ResizeAreaS16C1Downscale", kDots, "ResizeAreaS16C1"}},
      {CV_8U,
       kNeon,
       {320 + 320 + 48 + 48 + 32, 38 * 4},
       {"ResizeAreaU8C1NeonDownscale", kDots, "ResizeAreaU8C1Neon"}},
      {CV_16U,
       kNeon,
       {640 + 640 + 80 + 80 + 48, 80 * 4},
       {"ResizeAreaU16C1NeonDownscale", kDots, "ResizeAreaU16C1Neon"}},
      {CV_16S,
       kNeon,
       {640 + 640 + 80 + 80 + 48, 80 * 4},
       {"ResizeAreaS16C1NeonDownscale", kDots, "ResizeAreaS16C1Neon"}},
  };
  // By 3/2 each way: no shortcut, eight slots a column.
  for (const auto& c : cases) {
    ExpectRefusedBlocks(c.type, {30, 9}, {20, 6}, ZOLVIC_RESIZE_AREA, c.impl, c.blocks, c.path);
  }
}

// The bilinear and bicubic kernels ask for the blocks of their sizes alone: a table of the taps of
// both axes, 4 (taps + 1) (wd + hd) bytes, then the rows of horizontal sums, each the
// destination's width; the fixed paths the rows alone. Refusing any one of them is reported under
// the kernel's or path's name, and nothing is written.
TEST_F(ResizeReportsTest, BilinearAndBicubicAskForExactTablesAndRows) {
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeon = ZOLVIC_IMPL_NEON;
  constexpr int kBilinear = ZOLVIC_RESIZE_BILINEAR, kBicubic = ZOLVIC_RESIZE_BICUBIC;
  // What varies between kernels that ask for the same blocks: the pixel type, the back end and the
  // names they report.
  struct Kernel {
    int type;
    int impl;
    KernelPath path;
  };
  // A table of 7 columns and 5 rows, or rows of 7 sums, and the blocks they ask for; the fixed
  // paths the rows alone.
  struct Way {
    int method;
    cv::Size from, to;
    std::vector<uint64_t> blocks;
  };
  // The table takes 4 * (2 + 1) * (7 + 5) = 144 bytes for two taps. Then come two rows of 7 sums
  // of 4 bytes, 56 bytes in one block.
  const Way kBilinearOne = {kBilinear, {13, 9}, {7, 5}, {12 * 12, 2 * 7 * 4}};
  // Same table, as the taps do not depend on the channels, but a sum is now four floats, 16 bytes
  // for each column.
  const Way kBilinearFour = {kBilinear, {13, 9}, {7, 5}, {12 * 12, 2 * 7 * 16}};
  // Fixed factor 2, so no table. A horizontal sum weighs two U8 pixels by 1 and 3, at most 4 * 255
  // = 1020, and 2 bytes hold it.
  const Way kBilinearTwice = {kBilinear, {7, 5}, {14, 10}, {2 * 14 * 2}};
  // 3 * 16 = 48 and 2 * 16 = 32. The sums of 32-bit pixels take 8 bytes each here, so the two rows
  // need 2 * 48 * 8 = 768 bytes.
  const Way kBilinearBy16 = {kBilinear, {3, 2}, {48, 32}, {2 * 48 * 8}};
  // Four taps make the table 4 * (4 + 1) * (7 + 5) = 240 bytes, and four rows of sums are kept
  // instead of two.
  const Way kBicubicAny = {kBicubic, {13, 9}, {7, 5}, {20 * 12, 4 * 7 * 4}};
  // An exact halving takes the fixed path: the same 112 bytes of rows as above, without the table.
  const Way kBicubicHalf = {kBicubic, {14, 10}, {7, 5}, {4 * 7 * 4}};
  const struct {
    // A reference to one of the constants above, which must stay alive as long as the groups do.
    const Way& way;
    std::vector<Kernel> kernels;
  } groups[] = {
      {kBilinearOne,
       {{CV_8U, kNone, {"ResizeBilinearU8C1C", kPlain, "ResizeBilinearU8C1"}},
        {CV_16U, kNone, {"ResizeBilinearU16C1C", kDots, "ResizeBilinearU16C1"}},
        {CV_32S, kNone, {"ResizeBilinearS32C1C", kDots, "ResizeBilinearS32C1"}},
        {CV_8U, kNeon, {"ResizeBilinearU8C1Neon", kPlain, "ResizeBilinearU8C1Neon"}},
        {CV_16S, kNeon, {"ResizeBilinearS16C1Neon", kPlain, "ResizeBilinearS16C1Neon"}}}},
      {kBilinearFour,
       {{CV_32FC4, kNone, {"ResizeBilinearF32C4C", kPlain, "ResizeBilinearF32C4"}},
        {CV_32FC4, kNeon, {"ResizeBilinearF32C4Neon", kPlain, "ResizeBilinearF32C4Neon"}}}},
      {kBilinearTwice,
       {{CV_8U, kNeon, {"ResizeBilinearUpscaleX2U8C1Neon", kPlain, "ResizeBilinearU8C1Neon"}}}},
      {kBilinearBy16,
       {{CV_32S, kNone, {"ResizeBilinearUpscaleX16S32C1C", kDots, "ResizeBilinearS32C1"}}}},
      {kBicubicAny,
       {{CV_8U, kNone, {"ResizeBicubicU8C1C", kDots, "ResizeBicubicU8C1"}},
        {CV_32F, kNone, {"ResizeBicubicF32C1C", kPlain, "ResizeBicubicF32C1"}},
        {CV_8U, kNeon, {"ResizeBicubicU8C1Neon", kDots, "ResizeBicubicU8C1Neon"}},
        {CV_32F, kNeon, {"ResizeBicubicF32C1Neon", kPlain, "ResizeBicubicF32C1Neon"}}}},
      {kBicubicHalf,
       {{CV_8U, kNone, {"ResizeBicubicDownscaleX2U8C1C", kDots, "ResizeBicubicU8C1"}},
        {CV_8U, kNeon, {"ResizeBicubicDownscaleX2U8C1Neon", kPlain, "ResizeBicubicU8C1Neon"}},
        {CV_32F, kNone, {"ResizeBicubicDownscaleX2F32C1C", kPlain, "ResizeBicubicF32C1"}},
        {CV_32F, kNeon, {"ResizeBicubicDownscaleX2F32C1Neon", kPlain, "ResizeBicubicF32C1Neon"}}}},
  };
  for (const auto& group : groups) {
    for (const Kernel& kernel : group.kernels) {
      const Way& w = group.way;
      // A failure is traced by the kernel's name, set inside the helper, and by the number of the
      // refused request.
      ExpectRefusedBlocks(kernel.type, w.from, w.to, w.method, kernel.impl, w.blocks, kernel.path);
    }
  }
}

// The entry kernels refuse channels first under their own names, the three-channel bilinear
// kernels under the names of their layout checks; the dispatchers find no row for such a source.
TEST_F(ResizeReportsTest, EntryKernelsRefuseChannelsFirst) {
  using Kernel = int (*)(const ZolvicMat*, ZolvicMat*);
  const struct {
    Kernel kernel;
    int type;
    // The name expected in the report, written out because it is not the function's own in two
    // rows: ResizeBilinearU8C3None and ResizeBilinearU8C3Neon leave the report to their Comm
    // checks.
    const char* name;
  } cases[] = {
      {ResizeNearestU8C1Comm, CV_8U, "ResizeNearestU8C1Comm"},
      {ResizeNearestU8C3Comm, CV_8UC3, "ResizeNearestU8C3Comm"},
      {ResizeNearestU16C1Comm, CV_16U, "ResizeNearestU16C1Comm"},
      {ResizeNearestS16C1Comm, CV_16S, "ResizeNearestS16C1Comm"},
      {ResizeBilinearU8C1Comm, CV_8U, "ResizeBilinearU8C1Comm"},
      {ResizeBilinearU8C3None, CV_8UC3, "ResizeBilinearU8C3Comm"},
      {ResizeBilinearU16C1Comm, CV_16U, "ResizeBilinearU16C1Comm"},
      {ResizeBilinearS16C1Comm, CV_16S, "ResizeBilinearS16C1Comm"},
      {ResizeBilinearU32C1Comm, CV_32S, "ResizeBilinearU32C1Comm"},
      {ResizeBilinearS32C1Comm, CV_32S, "ResizeBilinearS32C1Comm"},
      {ResizeBilinearF32C1Comm, CV_32F, "ResizeBilinearF32C1Comm"},
      {ResizeBilinearF32C4Comm, CV_32FC4, "ResizeBilinearF32C4Comm"},
      {ResizeBicubicU8C1Comm, CV_8U, "ResizeBicubicU8C1Comm"},
      {ResizeBicubicF32C1Comm, CV_32F, "ResizeBicubicF32C1Comm"},
      {ResizeBilinearU8C1NeonComm, CV_8U, "ResizeBilinearU8C1NeonComm"},
      {ResizeBilinearU8C3Neon, CV_8UC3, "ResizeBilinearU8C3NeonComm"},
      {ResizeBilinearU16C1NeonComm, CV_16U, "ResizeBilinearU16C1NeonComm"},
      {ResizeBilinearS16C1NeonComm, CV_16S, "ResizeBilinearS16C1NeonComm"},
      {ResizeBilinearF32C1NeonComm, CV_32F, "ResizeBilinearF32C1NeonComm"},
      {ResizeBilinearF32C4NeonComm, CV_32FC4, "ResizeBilinearF32C4NeonComm"},
      {ResizeBicubicU8C1NeonComm, CV_8U, "ResizeBicubicU8C1NeonComm"},
      {ResizeBicubicF32C1NeonComm, CV_32F, "ResizeBicubicF32C1NeonComm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMat src(RandomMat({12, 9}, c.type)), dst({7, 5}, c.type);
    // Marks the source alone; the destination keeps its layout, so the refusal can come from
    // nothing but the source.
    src.get()->flag &= ~3U;
    const Reports reports;
    // The status is the one for null pointers while the report carries -1. The area kernels report
    // the same text and -1 too, but return -5.
    EXPECT_EQ(c.kernel(src.get(), dst.get()), ZOLVIC_ERR_NULL_PTR);
    EXPECT_TRUE(dst.untouched());
    ExpectReported(reports, {{-1, c.name, "not support channel_first data format, need TBD"}});
  }
  // The same kind of source, now through the dispatchers. The lookup fails before a kernel is
  // called, so there is one report, and it bears the dispatcher's name instead of a kernel's.
  TestMat src(RandomMat({12, 9}, CV_8U)), dst({7, 5}, CV_8U);
  src.get()->flag &= ~3U;
  for (const auto& [impl, dispatcher] :
       {std::pair{ZOLVIC_IMPL_NONE, "ZolvicResizeNone"}, {ZOLVIC_IMPL_NEON, "ZolvicResizeNeon"}}) {
    const Reports reports;
    EXPECT_EQ(ZolvicResizeImpl(src.get(), dst.get(), ZOLVIC_RESIZE_BILINEAR, impl, nullptr), -1);
    ExpectReported(reports, {{-1, dispatcher, "get func fail"}});
  }
}

// The frame kernels refuse a missing matrix under their own names, the NEON and region kernels
// with a text of their own.
TEST_F(ResizeReportsTest, FrameKernelsRefuseAMissingMatrix) {
  using Whole = int (*)(const ZolvicMat*, ZolvicMat*);
  using Region = int (*)(const ZolvicMat*, ZolvicPoint, ZolvicSize, ZolvicMat*);
  // Each row sets exactly one of the two pointers, whole or region, and leaves the other null. The
  // call below picks by whole, so a row with neither would call through a null region.
  const struct {
    Whole whole;
    Region region;
    const char* name;
    const char* text;
  } cases[] = {
      {Yuv420NearestScaleU8, nullptr, "Yuv420NearestScaleU8", "null ptr"},
      {Yuv420BilinearScaleU8, nullptr, "Yuv420BilinearScaleU8", "null ptr"},
      {Yuv444BilinearScaleU8, nullptr, "Yuv444BilinearScaleU8", "null ptr"},
      {Yuv420BilinearScaleU8Neon, nullptr, "Yuv420BilinearScaleU8Neon", "nullptr"},
      {Yuv444BilinearScaleU8Neon, nullptr, "Yuv444BilinearScaleU8Neon", "nullptr"},
      {nullptr, Yuv420NearestScaleRoiU8, "Yuv420NearestScaleRoiU8", "nullptr"},
      {nullptr, Yuv420BilinearScaleRoiU8, "Yuv420BilinearScaleRoiU8", "nullptr"},
      {nullptr, Yuv420BilinearScaleRoiU8Neon, "Yuv420BilinearScaleRoiU8Neon", "nullptr"},
  };
  // A real destination, so that the source is the one thing missing. One matrix serves all the
  // rows because none of them may write to it.
  TestMat dst({8, 12}, CV_8U);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reports reports;
    EXPECT_EQ(c.whole ? c.whole(nullptr, dst.get()) : c.region(nullptr, {0, 0}, {4, 4}, dst.get()),
              ZOLVIC_ERR_NULL_PTR);
    EXPECT_TRUE(dst.untouched());
    // One report and no second one from a dispatcher, as the kernels are called directly.
    ExpectReported(reports, {{-4, c.name, c.text}});
  }
}

// A kernel refuses a destination whose rows hold fewer elements than it writes, before it writes
// them: one of fewer channels, or with its channels first. The dispatchers only pass it on.
TEST_F(ResizeReportsTest, KernelsRefuseDestinationsOfShorterRows) {
  const auto resize = [](int method, int impl, bool planar = false) {
    return [=](ZolvicMat* src, ZolvicMat* dst) {
      // Done inside the call because ExpectCases builds the matrices itself and offers no other
      // place to change them. A row of planes holds one channel: 7 elements at width 7, where a
      // kernel for three interleaved channels writes 21.
      if (planar) dst->flag &= ~3U;
      return ZolvicResizeImpl(src, dst, method, impl, nullptr);
    };
  };
  constexpr auto kGuarded = Memory::kGuarded;
  constexpr int kNone = ZOLVIC_IMPL_NONE, kNeon = ZOLVIC_IMPL_NEON;
  // Builds the pair that every case here expects: -5 from the kernel, then -1 from the dispatcher
  // with the row's name. The return type is spelled out because a braced list gives the compiler
  // none to deduce.
  const auto refused = [](const char* kernel, const char* dispatcher,
                          const char* row) -> ExpectedReports {
    return {{-5, kernel, "bad mat param"}, {-1, dispatcher, row}};
  };
  // At width 7 the three-channel kernels write 21 elements a row, against 7 in one channel and 14
  // in two; four channels need 28 against 21 in three. Methods 1 and 2 are nearest and bilinear,
  // as the row names show. For nearest on three channels both back ends end in the same kernel, so
  // only the dispatcher's name differs.
  ExpectCases({
      {"nearest three channels into one", CV_8UC3, CV_8U, kGuarded, resize(1, kNone), -1,
       refused("ResizeNearestU8C3Comm", "ZolvicResizeNone", "ResizeNearestU8C3")},
      {"NEON nearest three channels into one", CV_8UC3, CV_8U, kGuarded, resize(1, kNeon), -1,
       refused("ResizeNearestU8C3Comm", "ZolvicResizeNeon", "ResizeNearestU8C3")},
      {"nearest three channels into planes", CV_8UC3, CV_8UC3, kGuarded, resize(1, kNone, true), -1,
       refused("ResizeNearestU8C3Comm", "ZolvicResizeNone", "ResizeNearestU8C3")},
      {"bilinear three channels into two", CV_8UC3, CV_8UC2, kGuarded, resize(2, kNone), -1,
       refused("ResizeBilinearU8C3None", "ZolvicResizeNone", "ResizeBilinearU8C3")},
      {"NEON bilinear three channels into one", CV_8UC3, CV_8U, kGuarded, resize(2, kNeon), -1,
       refused("ResizeBilinearU8C3Neon", "ZolvicResizeNeon", "ResizeBilinearU8C3Neon")},
      {"NEON bilinear three channels into planes", CV_8UC3, CV_8UC3, kGuarded,
       resize(2, kNeon, true), -1,
       refused("ResizeBilinearU8C3Neon", "ZolvicResizeNeon", "ResizeBilinearU8C3Neon")},
      {"bilinear four channels into three", CV_32FC4, CV_32FC3, kGuarded, resize(2, kNone), -1,
       refused("ResizeBilinearF32C4Comm", "ZolvicResizeNone", "ResizeBilinearF32C4")},
      {"NEON bilinear four channels into one", CV_32FC4, CV_32F, kGuarded, resize(2, kNeon), -1,
       refused("ResizeBilinearF32C4NeonComm", "ZolvicResizeNeon", "ResizeBilinearF32C4Neon")},
  });
}

// The dispatchers check image matrices and element types, under their own names.
TEST_F(ResizeReportsTest, DispatchersReportTheirChecks) {
  TestMat src(RandomMat({12, 9}, CV_8U)), dst({7, 5}, CV_8U), wide({7, 5}, CV_16U);
  TestMat frame(RandomMat({12, 9}, CV_8U));
  TestMat numeric({7, 5}, CV_8U);
  // Adds the numeric kind to an otherwise fitting matrix, so that the kind is the reason for its
  // refusal.
  numeric.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
  // The names show how far each call gets. An unknown back end stops in the entry function; back
  // ends 0 and 2 arrive at the NEON dispatcher and 1 at the portable one, where types and methods
  // are checked. The null case calls ZolvicResize but is reported by ZolvicResizeImpl, to which it
  // passes its arguments on.
  const ReportCase cases[] = {
      {"impl 7", [&] { return ZolvicResizeImpl(src.get(), dst.get(), 2, 7, nullptr); }, -5,
       "ZolvicResizeImpl", "impl type error"},
      {"method 9", [&] { return ZolvicResizeImpl(src.get(), dst.get(), 9, 1, nullptr); }, -1,
       "ZolvicResizeNone", "get func fail"},
      {"U16 destination", [&] { return ZolvicResizeImpl(src.get(), wide.get(), 2, 2, nullptr); },
       -5, "ZolvicResizeNeon", "bad mat param"},
      {"numeric destination",
       [&] { return ZolvicResizeImpl(src.get(), numeric.get(), 2, 0, nullptr); }, -5,
       "ZolvicResizeNeon", "not img mat"},
      {"frame by impl 4",
       [&] { return ZolvicResizeYUVImpl(frame.get(), dst.get(), 2, ZOLVIC_IMG_NV12, 4, nullptr); },
       -5, "ZolvicResizeYUVImpl", "impl type error"},
      {"I420 frame",
       [&] { return ZolvicResizeYUVImpl(frame.get(), dst.get(), 2, ZOLVIC_IMG_I420, 1, nullptr); },
       -1, "ZolvicResizeYUVNone", "get func fail"},
      {"frame to U16",
       [&] { return ZolvicResizeYUVImpl(frame.get(), wide.get(), 2, ZOLVIC_IMG_NV12, 2, nullptr); },
       -5, "ZolvicResizeYUVNeon", "bad mat param"},
      {"region by OpenCL",
       [&] {
         // The region of 4 by 4 at the corner lies within the frame; the refusal is for back end
         // 3, which the region resize does not take.
         return ZolvicResizeYUVRoiImpl(frame.get(), dst.get(), 2, ZOLVIC_IMG_NV12, {0, 0}, {4, 4},
                                       3, nullptr);
       },
       -5, "ZolvicResizeYUVRoiImpl", "impl type error"},
      {"null", [&] { return ZolvicResize(nullptr, dst.get(), 2); }, -4, "ZolvicResizeImpl",
       "null ptr"},
  };
  // The lambdas refer to the matrices above and run in here, so those must still be alive at this
  // point.
  ExpectReports(cases);
  // Checked once after all the cases, since they share these destinations: a write by any one of
  // them would still show, though not which case made it.
  EXPECT_TRUE(dst.untouched() && wide.untouched() && numeric.untouched());
}

}  // namespace
}  // namespace zolvic
