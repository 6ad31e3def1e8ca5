/*
 * Checks the files that the input dump writes, byte by byte. Some tests run a whole Host for seven
 * frames and collect the files after Destroy; others call PreviewDumpOpen, PreviewDumpFrame and
 * PreviewDumpClose directly, in that order, with small planes of their own. All files land in one
 * shared directory, so TakeDumps removes what it reads, and tests call it to clear leftovers as
 * well as to fetch results.
 */
#include <filesystem>
#include <fstream>

#include "basic/utils/file.h"
#include "host.h"
#include "preview/pipeline/input_dump.h"

namespace zolvic {
namespace {

namespace fs = std::filesystem;
using Dumps = std::map<std::string, std::string>;

// Reads and removes the dump files. The keys are their names from the kind on.
Dumps TakeDumps() {
  const std::string mark = "_1.0.5.0_input_";
  Dumps dumps;
  for (const auto& file :
       fs::directory_iterator(DeviceRoot() + std::string("/data/vendor/camera"))) {
    const std::string name = file.path().filename();
    const size_t at = name.find(mark);
    if (at == std::string::npos) continue;
    std::ostringstream bytes;
    // An empty file still gets an entry, with an empty string, so a test can tell it from a
    // missing one by counting keys.
    bytes << std::ifstream(file.path(), std::ios::binary).rdbuf();
    dumps[name.substr(at + mark.size())] = bytes.str();
    fs::remove(file.path());
  }
  return dumps;
}

Dumps DumpsOfSevenFrames(const char* mode, uint32_t enabled) {
  // Files left by an earlier run could share a key with the new ones and replace them in the map.
  TakeDumps();
  Host host(ParamEdits{{"/StructS/paramDR", "4"}, {"/StructS/paramD", mode}});
  host.launch.debugDump = enabled;
  host.frame.ctrlValue = 77;
  EXPECT_EQ(host.Launch(), 0);
  for (int i = 0; i < 7; ++i) host.Send();
  // The files are read only after the engine has closed them; before that, buffered bytes could be
  // missing.
  host.Destroy();
  return TakeDumps();
}

// The stride is 384: a width of 320 plus the Host's 64 bytes of row padding. Dumps hold whole
// strides, so the padding counts.
constexpr size_t kLumaBytes = 384 * 280;
constexpr size_t kFrameBytes = kLumaBytes * 3 / 2;
constexpr size_t kRingBytes = 384 * 4;

TEST(InputDumpTest, PeriodicDumpsHoldEveryThirdFrameAndARecordOfEachAfterTheFirst) {
  Dumps dumps = DumpsOfSevenFrames("0", 1);
  const std::string& main = dumps["Main_384x280.NV12"];
  // Of seven frames, the second and the fifth are dumped, one after the other, each as luma
  // followed by chroma.
  ASSERT_EQ(main.size(), 2 * kFrameBytes);
  EXPECT_EQ(main[kLumaBytes], 2 * 8);  // The chroma carries the frame's number.
  EXPECT_EQ(main[kFrameBytes + kLumaBytes], 5 * 8);
  EXPECT_EQ(dumps["Aux_326x280.NV12"].size(), 2U * 326 * 280);  // The host has no aux chroma.
  EXPECT_EQ(dumps.count("Mask_512x512.GRAY"), 1U);

  const std::string& rings = dumps["Param_384x4.NV12"];
  ASSERT_EQ(rings.size(), 6 * kRingBytes);
  int32_t record[13];
  // The whole ring of four rows is written for each frame from the second on, so ring 3 is the one
  // of frame 5, and its third row holds that frame's record. Among the 13 values are the frame
  // number 5, the touch at (160, 140) and the ctrlValue 77.
  std::memcpy(record, &rings[3 * kRingBytes + 2 * 384], sizeof record);
  EXPECT_THAT(record, testing::ElementsAre(5, 0, 0, 0, 0, 0, 160, 140, 77, 0, 0, 0, 3));
}

TEST(InputDumpTest, TheOtherModeDumpsCalibrationFramesAndNothingIsDumpedUnasked) {
  Dumps dumps = DumpsOfSevenFrames("1", 1);
  EXPECT_EQ(dumps["Main_384x280.NV12"].size(), kFrameBytes);
  EXPECT_EQ(dumps["Param_384x4.NV12"].size(), 7 * kRingBytes);
  // The lookup creates an empty entry if the key is absent, so this passes with an empty file and
  // with none.
  EXPECT_EQ(dumps["Mask_512x512.GRAY"].size(), 0U);
  EXPECT_THAT(DumpsOfSevenFrames("0", 0), testing::IsEmpty());
}

// A row of the parameter ring holds mainStride / 4 values; one too short for the 13 of a record
// would be overrun, so such a stride dumps nothing.
TEST(InputDumpTest, AStrideTooShortForARecordDumpsNothing) {
  // 48 / 4 gives 12 values, one too few; 52 / 4 gives exactly 13.
  for (const int stride : {48, 52}) {
    stInputDump dump{};
    dump.enabled = 1;
    dump.paramDR = 4;
    PreviewDumpOpen(&dump, 8, stride, 8, stride);
    EXPECT_EQ(dump.allOpen != 0, stride / 4 >= 13) << stride;
    EXPECT_EQ(dump.paramImg != nullptr, stride / 4 >= 13) << stride;
    const int32_t face[5] = {};
    std::vector<uint8_t> plane(8 * stride, 1);
    tag_PlaneDesc y = {stride, 8, stride, plane.data(), 0},
                  uv = {stride, 4, stride, plane.data(), 0};
    // The frames are sent even when the open was refused, which must then write nothing.
    for (int i = 0; i < 4; ++i) {
      PreviewDumpFrame(&dump, 1, face, 0, 0, 0, 0, 0, 0, &y, &uv, &y, &uv, false);
    }
    PreviewDumpClose(&dump);
  }
  TakeDumps();
}

// A host plane need not reach past its last row's pixels: each plane is dumped with whole
// strides, but zeros stand for that row's padding, which is never read.
TEST(InputDumpTest, APlaneIsReadNoFurtherThanItsLastPixel) {
  TakeDumps();
  // Nonzero content sets the pixels apart from the zeros expected in the padding.
  const cv::Mat content(6, 40, CV_8UC1, cv::Scalar(9));
  const TestMat luma(content, 24);
  const TestMat chroma(content(cv::Rect(0, 0, 40, 3)), 24);
  const int stride = static_cast<int>(luma.cv().step);
  ASSERT_EQ(stride, 64);
  stInputDump dump{};
  dump.enabled = 1;
  dump.paramDR = 1;
  PreviewDumpOpen(&dump, 6, stride, 6, stride);
  ASSERT_TRUE(dump.allOpen);
  tag_PlaneDesc y = {40, 6, stride, luma.cv().data, 0};
  tag_PlaneDesc uv = {40, 3, stride, chroma.cv().data, 0};
  const int32_t face[5] = {};
  PreviewDumpFrame(&dump, 1, face, 0, 0, 0, 0, 0, 0, &y, &uv, &y, &uv, false);
  PreviewDumpClose(&dump);

  Dumps dumps = TakeDumps();
  const std::string& main = dumps["Main_64x6.NV12"];
  ASSERT_EQ(main.size(), 9U * stride);
  // Six luma rows and three chroma rows make nine, so rows 5 and 8 are the last of their planes.
  // In each, bytes 0 to 39 are pixels and 40 to 63 the padding.
  for (const size_t last_row : {5U, 8U}) {
    EXPECT_EQ(main.substr(last_row * stride, 40), std::string(40, 9)) << last_row;
    EXPECT_EQ(main.substr(last_row * stride + 40, 24), std::string(24, 0)) << last_row;
  }
  EXPECT_EQ(dumps["Aux_64x6.NV12"], main);
}

TEST(InputDumpTest, CloseReleasesTheFilesAndTheRingWhenEnabled) {
  for (const bool enabled : {false, true}) {
    stInputDump dump{};
    // Close acts only on an enabled dump; for a disabled one the files and the ring must still be
    // there afterwards.
    dump.enabled = enabled;
    dump.mainFile.reset(std::tmpfile());
    dump.maskFile.reset(std::tmpfile());
    dump.paramImg.reset(CreateGrayImg({8, 4}));
    ASSERT_TRUE(dump.mainFile && dump.maskFile && dump.paramImg);
    PreviewDumpClose(&dump);
    EXPECT_EQ(dump.mainFile == nullptr, enabled);
    EXPECT_EQ(dump.maskFile == nullptr, enabled);
    EXPECT_EQ(dump.paramImg == nullptr, enabled);
  }
}

}  // namespace
}  // namespace zolvic
