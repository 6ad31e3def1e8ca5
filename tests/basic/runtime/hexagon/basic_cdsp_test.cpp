#include "basic/runtime/hexagon/basic_cdsp.h"

#include <fastrpc/fastrpc.h>
#include <fastrpc/fastrpc_stand_in.h>

#include <thread>

#include "basic/utils/log.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using stand_in::DspCapture;
using testing::ElementsAre;
using testing::HasSubstr;
using Bytes = stand_in::DspCall::Bytes;

// Spells each word lowest byte first, whatever the machine's own order, so that 0x7F2E3D becomes
// 3D 2E 7F 00. Expected messages can thus be written as numbers and still be compared byte for
// byte.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  for (const uint32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(word >> shift & 0xFF);
  }
  return bytes;
}

// A quarter turn of 3 x 2 pixels serves as the operation.
struct Turn {
  // Reports as the test's own, since it stands for a back end.
  int Run() {
    // The name "TestBody" is itself checked: the table of refusals expects the report
    // "BasicCdspHostCall fail" to carry it.
    return RunOnCdsp({src.get()}, {dst.get()}, "rotation", "rotation_u8c1", block, {},
                     {__LINE__, "TestBody", __FILE__});
  }

  TestMat src{cv::Mat_<uint8_t>({2, 3}, {1, 2, 3, 4, 5, 6}), 2, Memory::kIon};
  TestMat dst{cv::Size(2, 3), CV_8U, 5, Memory::kIon};
  // Width, height and pitch of the source, then of the target, then the 90 of the quarter turn.
  // The pitches have to agree with the matrices: 3 pixels and 2 of padding give 5, and 2 pixels
  // and 5 of padding give 7.
  std::array<int32_t, 7> block = {3, 2, 5, 2, 3, 7, 90};
};

using CdspTest = EngineTest;

TEST_F(CdspTest, SendsTheWireFormatAndGetsTheResultInPlace) {
  Turn turn;
  const DspCapture capture;
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  ASSERT_EQ(turn.Run(), ZOLVIC_OK);
  ASSERT_EQ(BasicCdspHostSetClk(0x1122334455667788, 7), ZOLVIC_OK);

  EXPECT_TRUE(MatsNear(turn.dst.cv(), cv::Mat_<uint8_t>({3, 2}, {4, 1, 5, 2, 6, 3})));
  const std::vector<stand_in::DspCall> calls = capture.Calls();
  ASSERT_EQ(calls.size(), 2U);
  const std::string name = "rotation:rotation_u8c1";
  // FastRPC packs the method number into the top byte's low five bits, then a byte for the number
  // of input buffers and one for the outputs. This is method 3 with 7 inputs and 1 output, and the
  // seven inputs are matched one by one below.
  EXPECT_EQ(calls[0].scalars, 0x03070100U);
  // The header gives one input, one output, a name of 22 bytes and 7 * 4 = 28 parameter bytes.
  // Each descriptor holds shape, pitch and length, 2 rows * 5 = 10 bytes and 3 rows * 7 = 21. The
  // empty buffer after each descriptor shows that no pixels travel in the message.
  EXPECT_THAT(calls[0].inputs,
              ElementsAre(Words({1, 1, 0x7F2E3D, 22, 28, 0, 0, 0, 0, 0, 0, 0}),
                          Words({1, 2, 3, 5, 0, 0, 0, 0, 10, 0}), Bytes(),
                          Words({1, 3, 2, 7, 0, 0, 0, 0, 21, 0}), Bytes(),
                          Bytes(name.begin(), name.end()), Words({3, 2, 5, 2, 3, 7, 90})));
  EXPECT_EQ(calls[1].scalars, 0x02010100U);
  // The 64-bit first argument travels as two words, low half first.
  EXPECT_THAT(calls[1].inputs,
              ElementsAre(Words({0x55667788, 0x11223344, 7, 100, 0, 0, 0, 0, 0, 0})));
  EXPECT_THAT(log.Text(), testing::ContainsRegex("domain.rotation:rotation_u8c1.*run_clk.1000mhz"));
}

TEST_F(CdspTest, DescribesPlanesFloatsAndCrops) {
  const MatPtr planes = CreateMat({5, 4}, 3, ZOLVIC_MAT_F32, ZOLVIC_LAYOUT_CH_FIRST);
  ZolvicCdspMat desc;
  ASSERT_EQ(ZolvicMat2CdspMat(planes.get(), &desc), ZOLVIC_OK);
  const stand_in::LogCapture log;
  ZolvicSetLogLevel(ZOLVIC_LOG_DEBUG);
  ZolvicPrintCdspMat(&desc, "planes");
  // A row is 5 floats of 4 bytes, so the pitch is 20; 4 rows make a plane of 80 bytes, and 3
  // planes make 240. The shape is listed as channels, height, width, and a float element has no
  // valid type in the descriptor.
  for (const char* line : {"shape : 3x4x5", "pitch : 20", "c_step : 80", "elem_type : invalid",
                           "plane_type : plane", "dataLen : 240"}) {
    EXPECT_THAT(log.Text(), HasSubstr(line));
  }

  const MatPtr whole = CreateMat({100, 10}, 1, ZOLVIC_MAT_U8);
  const MatPtr corner(ZolvicCropMat(whole.get(), 0, {90, 5}, {10, 5}));
  ASSERT_EQ(ZolvicMat2CdspMat(corner.get(), &desc), ZOLVIC_OK);
  // The crop begins at 5 * 100 + 90 = 590. Its five rows of 10 pixels span 4 * 100 + 10 = 410
  // bytes, since the last row needs no full pitch. Five full pitches would end at 1090, past the
  // 1000 bytes of pixels.
  EXPECT_GE(desc.dataLen, 410U);
  EXPECT_LE(590 + desc.dataLen, whole->mem_info.size);
}

// One descriptor for each entry, in the list's order; an empty list gives none and no report.
TEST_F(CdspTest, DescribesAListInItsOrder) {
  TestMat a(cv::Size(2, 3), CV_8U), b(cv::Size(5, 4), CV_16U);
  const struct {
    const char* what;
    std::vector<ZolvicMat*> list;
    std::vector<int32_t> widths;  // Of the descriptors; none for a null result.
    uint32_t count_after;
    ExpectedReports reports;
  } cases[] = {
      {"one matrix twice", {b.get(), a.get(), b.get()}, {5, 2, 5}, 3, {}},
      {"an empty list", {}, {}, 0, {}},
      {"a null matrix",
       {a.get(), nullptr},
       {},
       0,
       {{-4, "ZolvicMat2CdspMat", "null ptr"},
        {-4, "ZolvicMatList2CdspMatList", "ZolvicMat2HvxMat fail"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reports reports;
    // Starts at a value that no case expects, so a path that leaves the count unwritten shows up.
    // Both the empty list and the failed one must set it to 0.
    uint32_t count = 99;
    ZolvicCdspMat* descs = ZolvicMatList2CdspMatList(c.list, &count);
    ExpectReported(reports, c.reports);
    EXPECT_EQ(count, c.count_after);
    ASSERT_EQ(descs == nullptr, c.widths.empty());
    for (size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_EQ(descs[i].shape[2], c.widths[i]) << i;
      EXPECT_EQ(descs[i].data, reinterpret_cast<uintptr_t>(c.list[i]->data)) << i;
    }
    // Also runs for the null results, where deleting a null list of 0 entries has to succeed.
    EXPECT_EQ(ZolvicDeleteCdspMatList(descs, count), ZOLVIC_OK);
  }
  const Reports reports;
  EXPECT_EQ(ZolvicMatList2CdspMatList({a.get()}, nullptr), nullptr);
  ExpectReported(reports, {{-4, "ZolvicMatList2CdspMatList", "null ptr"}});
}

TEST_F(CdspTest, SendsNothingForABadCall) {
  Turn turn;
  TestMat heap(cv::Size(2, 3), CV_8U);
  ZolvicMat* src = turn.src.get();
  // These fill the limit on their own, so the one output added below takes the call past it.
  const std::vector<ZolvicMat*> many(kCdspMaxMats, src);
  const DspCapture capture;

  // The same heap matrix gives two codes: the run answers with the general error, while
  // registering it directly tells that the argument was bad.
  EXPECT_EQ(RunOnCdsp({src}, {heap.get()}, "g", "f", 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicRegCdspMem(heap.get(), 1), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(RunOnCdsp({src}, {}, "g", "f", 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(RunOnCdsp(many, {src}, "g", "f", 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(BasicCdspHostCall({src, nullptr}, {src}, "g", "f", src, 4), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(BasicCdspHostCall({src}, {src}, "g", "f", src, 0), ZOLVIC_ERR_NULL_PTR);
  // Stopping the host comes last, because from here on even a well-formed turn is refused, which
  // would hide the reasons tested above.
  BasicCdspHostUnit();
  EXPECT_EQ(turn.Run(), ZOLVIC_ERR_UNKNOWN);
  EXPECT_THAT(capture.Calls(), testing::IsEmpty());
}

TEST_F(CdspTest, TheLibraryRefusesWhatDoesNotFit) {
  Turn turn;
  ZolvicMat *src = turn.src.get(), *dst = turn.dst.get();
  // Only the target pitch differs from the good block, 10 for 7. The last of three rows would then
  // end at 2 * 10 + 2 = 22, beyond the 21 bytes that the descriptor declares.
  const std::array<int32_t, 7> past_the_end = {3, 2, 5, 2, 3, 10, 90};
  const char* function = "rotation_u8c1";

  EXPECT_EQ(RunOnCdsp({src}, {dst}, "rotation", function, past_the_end), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(RunOnCdsp({src}, {dst}, "rotation", function, 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(RunOnCdsp({src, src}, {dst}, "rotation", function, turn.block), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(RunOnCdsp({src}, {dst}, "rotation", "unknown", turn.block), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(BasicCdspHostCall({src}, {dst}, "rotation", function, &turn.block, 28),
            ZOLVIC_ERR_UNKNOWN);  // Not registered.
  // Stands in the place of the real call and changes only the magic number, on a copy because the
  // parameters arrive as const. Everything else is as the host sends it, so the refusal can only
  // come from the magic number.
  const auto with_bad_magic = [](uint64_t handle, const ZolvicCdspMat* in, int in_count,
                                 const ZolvicCdspMat* out, int out_count,
                                 const ZolvicCdspRpcParam* rpc, ZolvicCdspCallResult* result) {
    ZolvicCdspRpcParam bad = *rpc;
    ++bad.magic;
    return zolvic_basic_cdsp_call(handle, in, in_count, out, out_count, &bad, result);
  };
  // The altered call bypasses the host's own handle, so the test opens one for it and has to close
  // it again.
  const uint64_t handle = OpenCdspHandle(
      remote_handle64_open,
      "file:///libzolvic_basic_cdsp_skel.so?zolvic_basic_cdsp_skel_handle_invoke&_modver=1.0");
  ASSERT_NE(handle, 0U);
  // As the host call sends it, whose name the failure carries.
  const auto send = [&] {
    ZolvicCdspCallResult result;
    return SendCdspCall(with_bad_magic, handle, {src}, {dst}, "rotation:rotation_u8c1", &turn.block,
                        28, result, CallSite(__LINE__, "BasicCdspHostCall"));
  };
  EXPECT_EQ(WithCdspMem({src}, {dst}, send), ZOLVIC_ERR_UNKNOWN);
  remote_handle64_close(handle);
  // Covers every refusal above at once: no good turn runs in this test, so any written byte would
  // come from a refused call.
  EXPECT_TRUE(turn.dst.untouched());
}

TEST_F(CdspTest, RecoversFromAMissingLibraryAndAFailedCall) {
  Turn turn;
  const uint32_t unsigned_domain[] = {1, 1};
  FaultGuard faults;
  faults.RefuseDsp();
  EXPECT_EQ(turn.Run(), ZOLVIC_ERR_UNKNOWN);
  BasicCdspHostUnit();
  // Asking for the unsigned domain already needs the DSP, so the start itself fails while the DSP
  // refuses. The same start succeeds once the fault is gone, without another stop in between.
  EXPECT_EQ(BasicCdspHostInit(unsigned_domain), ZOLVIC_ERR_UNKNOWN);
  faults.Disarm();
  EXPECT_EQ(BasicCdspHostInit(unsigned_domain), ZOLVIC_OK);

  faults.FailDspCall(1);
  // One failed call must not spoil the host: the next run works without a restart.
  EXPECT_EQ(turn.Run(), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(turn.Run(), ZOLVIC_OK);
}

TEST_F(CdspTest, RefusesWithTheTextsOfItsTable) {
  Turn turn;
  ZolvicMat *src = turn.src.get(), *dst = turn.dst.get();
  TestMat heap(cv::Size(2, 3), CV_8U);
  static constexpr uint32_t kSigned[] = {1, 0}, kUnsigned[] = {1, 1};
  const auto call = [&] { return BasicCdspHostCall({src}, {dst}, "g", "f", &turn.block, 28); };
  // Runs the body on a stopped host and starts it again afterwards, so the next row finds it
  // running. The closure copies the body, since the function passed in is a temporary that is gone
  // when the row is run.
  const auto stopped = [](const std::function<int()>& body) {
    return [=] {
      BasicCdspHostUnit();
      const int status = body();
      BasicCdspHostInit(kSigned);
      return status;
    };
  };
  // The guard lives only inside the inner closure. In a row that nests this in the stopped host,
  // the fault's scope has ended before the host is started again.
  const auto with = [](void (FaultGuard::*arm)(), const std::function<int()>& body) {
    return [=] {
      FaultGuard faults;
      (faults.*arm)();
      return body();
    };
  };
  // Separate from the helper above because this fault takes a number, which does not fit its
  // pointer to a member without arguments.
  const auto failing_call = [](const std::function<int()>& body) {
    return [=] {
      FaultGuard faults;
      faults.FailDspCall(1);
      return body();
    };
  };
  // The returned status and the reported code can differ: a start without switches returns -1 but
  // reports -4. Where a failure passes through several functions, the innermost report comes
  // first.
  const ReportsCase cases[] = {
      {"no parameter bytes",
       [&] { return BasicCdspHostCall({src}, {dst}, "g", "f", &turn.block, 0); },
       -4,
       {{-4, 0, "BasicCdspHostCall", "null ptr", 1}}},
      {"a call before the start",
       stopped(call),
       -1,
       {{-1, 0, "BasicCdspHostCall", "cdsp has not init", 1}}},
      {"a clock before the start",
       stopped([] { return BasicCdspHostSetClk(0, 1); }),
       -1,
       {{-1, 0, "BasicCdspHostSetClk", "cdsp has not init", 1}}},
      {"no switches",
       stopped([] { return BasicCdspHostInit(nullptr); }),
       -1,
       {{-4, 0, "BasicCdspHostInit", "null ptr", 1}}},
      {"an unsigned domain refused",
       stopped(with(&FaultGuard::RefuseDsp, [&] { return BasicCdspHostInit(kUnsigned); })),
       -1,
       {{-4, 0, "BasicCdspHostInit", "cdsp unsigned pd signer fail", 1}}},
      {"a library that does not open",
       stopped([&] {
         // Starting the signed domain does not open the library. The first call does, so the fault
         // is set after the start and still hits the opening.
         BasicCdspHostInit(kSigned);
         return with(&FaultGuard::RefuseDsp, call)();
       }),
       -1,
       {{kAnyCode, 0, "InitCdspHandle", "open cdsp handle fail", 1},
        {-1, 0, "BasicCdspHostCall", "InitHvxHandle fail", 0}}},
      {"a library that opens without a handle",
       stopped([&] {
         BasicCdspHostInit(kSigned);
         stand_in::OpenDspWithoutHandle(true);
         const int status = call();
         stand_in::OpenDspWithoutHandle(false);
         return status;
       }),
       -1,
       {{0, 0, "InitCdspHandle", "open cdsp handle fail", 1},
        {-4, 0, "BasicCdspHostCall", "zolvic_basic_cdsp_call fail", 1}}},
      {"no outputs",
       [&] { return BasicCdspHostCall({src}, {}, "g", "f", &turn.block, 28); },
       -1,
       {{-1, 0, "BasicCdspHostCall", "ZolvicMatList2HvxMatList fail", 0}}},
      {"a null matrix",
       [&] {
         return BasicCdspHostCall({src, nullptr}, {dst}, "g", "f", &turn.block, 28);
       },
       -1,
       {{-4, 0, "ZolvicMat2CdspMat", "null ptr", 1},
        {-4, 0, "ZolvicMatList2CdspMatList", "ZolvicMat2HvxMat fail", 0},
        {-1, 0, "BasicCdspHostCall", "ZolvicMatList2HvxMatList fail", 0}}},
      {"a call that fails",
       failing_call([&] { return turn.Run(); }),
       -1,
       {{-4, 0, "BasicCdspHostCall", "zolvic_basic_cdsp_call fail", 1},
        {-1, 0, "TestBody", "BasicCdspHostCall fail", 0}}},
      {"a clock that fails",
       failing_call([] { return BasicCdspHostSetClk(0, 1); }),
       -1,
       {{-4, 0, "BasicCdspHostSetClk", "zolvic_basic_cdsp_set_clk fail", 1}}},
      {"a heap matrix",
       [&] { return ZolvicRegCdspMem(heap.get(), 1); },
       -5,
       {{-5, 0, "ZolvicRegCdspMem", "mem is not ion", 1}}},
  };
  ExpectAllReports(cases);
  // Shows that the rows left the host started and no fault behind.
  EXPECT_EQ(turn.Run(), ZOLVIC_OK);
}

TEST_F(CdspTest, ThreadsShareOneHandle) {
  // Each thread has matrices of its own, so the host and its handle are all that the runs share.
  // The handles are counted after the joins, when no run can still be opening one.
  Turn turns[4];
  std::vector<std::thread> threads;
  for (Turn& turn : turns) threads.emplace_back([&turn] { EXPECT_EQ(turn.Run(), ZOLVIC_OK); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stand_in::OpenDspHandles(), 1);
}

}  // namespace
}  // namespace zolvic
