/*
 * Makes and compares matrices for tests, and surrounds operands with a byte pattern that shows
 * stray writes. TestMat fills a whole block with the pattern, lays the pixels inside it and checks
 * the rest on destruction. A guarded block also ends against an inaccessible page, so an access
 * just past its end faults at once. AsCv and AsMat copy no pixels, so the data must outlive the
 * header.
 */
#include "support/test_mat.h"

#include <sys/mman.h>
#include <unistd.h>

#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr uint8_t kPattern = 0xa5;
constexpr size_t kGuardBytes = 512;

// By element type.
constexpr int kCvDepths[] = {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32S, -1, -1, CV_32F, CV_64F};
// By OpenCV depth.
constexpr int kElemTypes[] = {ZOLVIC_MAT_U8,  ZOLVIC_MAT_S8,  ZOLVIC_MAT_U16, ZOLVIC_MAT_S16,
                              ZOLVIC_MAT_S32, ZOLVIC_MAT_F32, ZOLVIC_MAT_F64};

bool HoldsPattern(const uint8_t* begin, const uint8_t* end) {
  return std::all_of(begin, end, [](uint8_t byte) { return byte == kPattern; });
}

// The block is pushed to the end of its pages: 1000 bytes with pages of 4096 start at base + 3096.
// The deleter keeps `base`, because munmap needs the start of the mapping and not the pointer
// handed out.
std::shared_ptr<uint8_t> MapBeforeGuardPage(size_t bytes) {
  const size_t page = sysconf(_SC_PAGESIZE);
  const size_t usable = AlignUp(bytes, page);
  auto* base = static_cast<uint8_t*>(
      mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  CV_Assert(base != MAP_FAILED && mprotect(base + usable, page, PROT_NONE) == 0);
  return {base + usable - bytes, [=](uint8_t*) { munmap(base, usable + page); }};
}

std::shared_ptr<uint8_t> AllocateShared(uint32_t type, size_t bytes) {
  const CallSite site;
  auto* block = static_cast<uint8_t*>(ZolvicAllocInternal(&site, AllocKind(type), 0, bytes));
  CV_Assert(block);
  return {block, BlockDeleter()};
}

}  // namespace

cv::Mat RandomMat(cv::Size size, int cv_type, double low, double high, int seed) {
  cv::Mat mat(size, cv_type);
  cv::RNG(seed * 7919 + size.area()).fill(mat.reshape(1), cv::RNG::UNIFORM, low, high);
  return mat;
}

cv::Mat RandomMat(cv::Size size, int cv_type, int seed) {
  // Indexed by OpenCV depth. The upper bound is exclusive for integers, so 256 lets 255 occur.
  static constexpr double kRanges[][2] = {{0, 256},    {-128, 128}, {0, 65536}, {-32768, 32768},
                                          {-2e9, 2e9}, {-100, 100}, {-100, 100}};
  const double* range = kRanges[CV_MAT_DEPTH(cv_type)];
  return RandomMat(size, cv_type, range[0], range[1], seed);
}

testing::AssertionResult MatsNear(const cv::Mat& actual, const cv::Mat& expected,
                                  double tolerance) {
  if (actual.size() != expected.size() || actual.type() != expected.type()) {
    return testing::AssertionFailure() << actual.size() << " of type " << actual.type() << ", not "
                                       << expected.size() << " of type " << expected.type();
  }
  cv::Mat got, wanted;
  actual.convertTo(got, CV_64F);
  expected.convertTo(wanted, CV_64F);
  const int channels = actual.channels();
  for (int y = 0; y < got.rows; ++y) {
    for (int i = 0; i < got.cols * channels; ++i) {
      const double a = got.ptr<double>(y)[i];
      const double b = wanted.ptr<double>(y)[i];
      // Equal infinities need the first test, as their difference is NaN. `i` counts channel
      // values: with 3 channels, 7 is x 2, channel 1.
      if (a == b || std::abs(a - b) <= tolerance || (std::isnan(a) && std::isnan(b))) continue;
      return testing::AssertionFailure()
             << a << ", not " << b << ", at x " << i / channels << " y " << y << " channel "
             << i % channels << " of " << got.size();
    }
  }
  return testing::AssertionSuccess();
}

cv::Mat AsCv(const ZolvicMat& mat) {
  // Planes are stacked: 3 planes of height 10 become 30 rows.
  const int type = CV_MAKETYPE(kCvDepths[mat.type()], mat.channels() / PlaneCount(mat));
  return {mat.height() * PlaneCount(mat), mat.width(), type, mat.data,
          static_cast<size_t>(mat.pitch)};
}

cv::Mat AsCv(const ZolvicImg& img) {
  ZolvicMat view;
  CV_Assert(ZolvicGetMat(&img, &view));
  return AsCv(view);
}

ZolvicMat AsMat(const cv::Mat& mat) {
  ZolvicMat view = MatOver(PlaneView<uint8_t>{mat.data, mat.cols, mat.rows, mat.channels(),
                                              static_cast<int>(mat.step[0])});
  view.elem_type = kElemTypes[mat.depth()];
  return view;
}

TestMat::TestMat(cv::Size size, int cv_type, int padding, Memory memory) {
  const size_t row_bytes = size.width * CV_ELEM_SIZE(cv_type);
  const size_t pitch = row_bytes + padding * CV_ELEM_SIZE1(cv_type);
  size_t offset = 0;
  if (memory == Memory::kGuarded) {
    offset = kGuardBytes;
    // The last row goes without padding, so its final pixel touches the guard page: 4 x 2 in U8
    // with padding 5 has a pitch of 9 and takes 512 + 9 + 4 = 525 bytes.
    block_bytes_ = offset + (size.empty() ? 0 : pitch * (size.height - 1) + row_bytes);
    block_ = MapBeforeGuardPage(block_bytes_);
  } else {
    block_bytes_ = pitch * (size.height + 16) + kGuardBytes;
    block_ = AllocateShared(memory == Memory::kIon ? ZOLVIC_MEM_ION : ZOLVIC_MEM_CL, block_bytes_);
  }
  std::memset(block_.get(), kPattern, block_bytes_);
  pixels_ = cv::Mat(size, cv_type, block_.get() + offset, pitch);
  mat_ = AsMat(pixels_);
  mat_.pitch = static_cast<int>(pitch);
  mat_.data_bytes = pitch * size.height;
  if (memory == Memory::kSvm) mat_.flag |= ZOLVIC_MAT_MEM_CL;
  if (memory != Memory::kGuarded) ZolvicGetMemInfo(block_.get(), &mat_.mem_info);
}

TestMat::TestMat(const cv::Mat& content, int padding, Memory memory)
    : TestMat(content.size(), content.type(), padding, memory) {
  // Size and type already match, so this fills the block in place and leaves the padding's pattern
  // alone.
  content.copyTo(pixels_);
}

// Checks the gaps around the rows. For guarded 4 x 2 pixels in U8 with a pitch of 9 they are bytes
// 0 to 511, 516 to 520, and an empty one at the end. An empty matrix has its whole block checked;
// a moved-from one has no block and is skipped.
TestMat::~TestMat() {
  if (!block_) return;
  const uint8_t* gap = block_.get();
  bool intact = true;
  for (int y = 0; y < pixels_.rows && pixels_.cols > 0; ++y) {
    intact = intact && HoldsPattern(gap, pixels_.ptr(y));
    gap = pixels_.ptr(y) + pixels_.cols * pixels_.elemSize();
  }
  EXPECT_TRUE(intact && HoldsPattern(gap, block_.get() + block_bytes_))
      << "written outside the pixels of a matrix of " << pixels_.size();
}

ZolvicImg TestMat::img(uint32_t code) const {
  ZolvicImg view{};
  EXPECT_TRUE(ZolvicGetImg(&mat_, &view, code));
  return view;
}

// Pixels count too, so this suits a matrix made without content.
bool TestMat::untouched() const { return HoldsPattern(block_.get(), block_.get() + block_bytes_); }

}  // namespace zolvic
