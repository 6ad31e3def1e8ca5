#include <array>

#include "basic/features2d/features2d.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr ZolvicPoint kCircle16[] = {{0, 3},  {1, 3},  {2, 2},  {3, 1},   {3, 0},   {3, -1},
                                     {2, -2}, {1, -3}, {0, -3}, {-1, -3}, {-2, -2}, {-3, -1},
                                     {-3, 0}, {-3, 1}, {-2, 2}, {-1, 3}};
constexpr ZolvicPoint kCircle12[] = {{0, 2},  {1, 2},   {2, 1},   {2, 0},  {2, -1}, {1, -2},
                                     {0, -2}, {-1, -2}, {-2, -1}, {-2, 0}, {-2, 1}, {-1, 2}};
constexpr ZolvicPoint kCircle8[] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                    {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

constexpr int kMargin = 3;  // Of the largest circle; the others keep it too.

int FailAllocation(CallSite site = {}) {
  return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate failed", site);
}

// Each step takes the two arcs that share all their pixels but one.
template <int kPattern>
int Score(const uint8_t* centre, const int* ring, int threshold) {
  constexpr int kHalf = kPattern / 2;
  int d[kPattern + kHalf];
  for (int k = 0; k < kPattern + kHalf; ++k) d[k] = *centre - centre[ring[k]];

  int best = threshold;
  for (int k = 0; k < kPattern; k += 2) {
    int least = d[k + 1], most = least;
    for (int i = 2; i <= kHalf; ++i) {
      least = std::min(least, d[k + i]);
      most = std::max(most, d[k + i]);
    }
    best = std::max(best, std::min(least, std::max(d[k], d[k + kHalf + 1])));
    best = std::max(best, -std::max(most, std::min(d[k], d[k + kHalf + 1])));
  }
  return best - 1;
}

class SegmentTest {
 public:
  SegmentTest(int stride, int threshold, int pattern_size)
      : threshold_(threshold), pattern_size_(pattern_size) {
    MakeFastRing(ring_, stride, pattern_size);
    for (int step = -255; step <= 255; ++step) {
      shades_[step + 255] = -step > threshold ? kDarker : step > threshold ? kBrighter : 0;
    }
  }

  bool IsCorner(const uint8_t* centre) const {
    const uint8_t* shades = &shades_[255 - *centre];
    // An arc of more than half the circle holds one of any two opposite pixels.
    const auto pair = [&](int k) {
      return shades[centre[ring_[k]]] | shades[centre[ring_[k + 8]]];
    };
    int possible = pair(0);
    if (!possible) return false;
    possible &= pair(2) & pair(4) & pair(6);
    if (!possible) return false;
    possible &= pair(1) & pair(3) & pair(5) & pair(7);
    return ((possible & kDarker) && HasArc(centre, -1)) ||
           ((possible & kBrighter) && HasArc(centre, 1));
  }

  uint8_t ScoreOf(const uint8_t* centre) const {
    // Kept as a byte, low bits only, as the score rows hold it.
    return static_cast<uint8_t>(CornerScore(centre, ring_, threshold_, pattern_size_) & 0xFF);
  }

 private:
  static constexpr int kDarker = 1, kBrighter = 2;

  bool HasArc(const uint8_t* centre, int sign) const {
    const int half = pattern_size_ / 2;
    for (int k = 0, run = 0; k <= pattern_size_ + half; ++k) {
      run = sign * (centre[ring_[k]] - *centre) > threshold_ ? run + 1 : 0;
      if (run > half) return true;
    }
    return false;
  }

  int threshold_;
  int pattern_size_;
  int ring_[kFastRingLength];
  std::array<uint8_t, 511> shades_;  // By a pixel's difference from the centre.
};

struct CornerRow {
  uint8_t* scores;  // For each column; 0 where there is no corner.
  int* list;        // The number of corners, then their columns.

  int count() const { return list[0]; }
  int column(int i) const { return list[1 + i]; }
  void Add(int x) { list[1 + list[0]++] = x; }
};

bool IsLocalMaximum(const CornerRow (&rows)[3], int x) {
  const uint8_t *above = rows[0].scores + x, *own = rows[1].scores + x, *below = rows[2].scores + x;
  return *own >
         std::max({above[-1], above[0], above[1], own[-1], own[1], below[-1], below[0], below[1]});
}

// Appends the corners of the middle one of three rows, which is row `y` of the image.
int EmitRow(const CornerRow (&rows)[3], int y, bool nonmax, ZolvicKeyPointArray*& out,
            CallSite site) {
  const CornerRow& row = rows[1];
  if (!MakeRoomForKeyPoints(out, row.count())) return FailAllocation(site);
  for (int i = 0; i < row.count(); ++i) {
    const int x = row.column(i);
    if (nonmax && !IsLocalMaximum(rows, x)) continue;
    out->points[out->count++] = {static_cast<float>(x),
                                 static_cast<float>(y),
                                 7,
                                 -1,
                                 static_cast<float>(row.scores[x]),
                                 0,
                                 -1};
  }
  return ZOLVIC_OK;
}

// The three score rows of a cycle, then their three lists of corner columns.
uint64_t WorkBytes(int width) { return (3 * static_cast<uint64_t>(width) + 48) * 5 + 128; }

int FindCorners(PlaneView<const uint8_t> src, uint8_t* work, const SegmentTest& test, bool nonmax,
                ZolvicKeyPointArray*& out, CallSite site) {
  const size_t width = src.width;
  int* const lists = reinterpret_cast<int*>(work + AlignUp<size_t>(3 * width, sizeof(int)));
  CornerRow rows[3];
  for (size_t i = 0; i < 3; ++i) rows[i] = {&work[i * width], &lists[i * (width + 1)]};

  // A row is emitted once the one below it is known, so the first turn emits nothing and the last
  // searches nothing.
  for (int y = kMargin; y <= src.height - kMargin; ++y) {
    std::rotate(rows, rows + 1, rows + 3);
    CornerRow& row = rows[2];
    std::fill_n(row.scores, width, 0);
    row.list[0] = 0;
    const uint8_t* pixels = src.row(y);
    const int end = y < src.height - kMargin ? src.width - kMargin : 0;
    for (int x = kMargin; x < end; ++x) {
      if (!test.IsCorner(pixels + x)) continue;
      row.Add(x);
      if (nonmax) row.scores[x] = test.ScoreOf(pixels + x);
    }
    if (y > kMargin) ZOLVIC_TRY(EmitRow(rows, y - 1, nonmax, out, site));
  }
  return ZOLVIC_OK;
}

}  // namespace

void MakeFastRing(int ring[kFastRingLength], int stride, int pattern_size) {
  const int size = pattern_size == 16 || pattern_size == 12 ? pattern_size : 8;
  const ZolvicPoint* circle = size == 16 ? kCircle16 : size == 12 ? kCircle12 : kCircle8;
  for (int k = 0; k < kFastRingLength; ++k) {
    ring[k] = circle[k % size].x + circle[k % size].y * stride;
  }
}

int CornerScore(const uint8_t* centre, const int ring[kFastRingLength], int threshold,
                int pattern_size) {
  if (pattern_size == 16) return Score<16>(centre, ring, threshold);
  if (pattern_size == 12) return Score<12>(centre, ring, threshold);
  if (pattern_size == 8) return Score<8>(centre, ring, threshold);
  Fail(ZOLVIC_ERR_BAD_ARG, "unknown pattern_size");
  return 0;
}

int FASTComm(const ZolvicMat* src, ZolvicKeyPointArray** out, int threshold, uint32_t nonmax,
             int type) {
  // Only missing pointers and pixels are refused, as none can be followed. Any matrix is read as
  // one channel of bytes, `width` of them a row, which stays inside its rows.
  if (!src || !out || !src->data) return FailNull();
  if (!ReserveKeyPoints(*out, kKeyPointGrowth)) return FailAllocation();

  const SegmentTest test(src->pitch, threshold, type == 2 ? 16 : type == 1 ? 12 : 8);
  // Zeroed, as the score rows of the first turns are read before they are written.
  const Block<uint8_t[]> work(static_cast<uint8_t*>(ZolvicAllocate(WorkBytes(src->width()))));
  if (!work) {
    FailAllocation();
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (src->height() < 2 * kMargin) return ZOLVIC_OK;

  const PlaneView<const uint8_t> bytes = {src->data, src->width(), src->height(), 1, src->pitch};
  return FindCorners(bytes, work.get(), test, (nonmax & 0xFF) != 0, *out, {__LINE__, "FASTComm"});
}

}  // namespace zolvic
