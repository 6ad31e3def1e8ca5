// The steps of shared matting, on the driver's matrices and its working record. Those that take an
// index handle one pixel of the unknown list, and may run for all of them at once; each needs the
// step before it to be complete.
#pragma once

#include "algos/bokeh/core/params.h"
#include "algos/bokeh/none/matting_costs.h"

#include <vector>

namespace zolvic::matting {

inline constexpr uint8_t kBackground = 0;
inline constexpr uint8_t kForeground = 255;
inline constexpr int kMaxDirections = 4;

constexpr bool IsKnown(uint8_t label) { return label == kBackground || label == kForeground; }

template <typename T>
T& At(PlaneView<T> plane, ZolvicPoint p) {
  return plane.row(p.y)[p.x];
}

// At most one for each direction.
struct Samples {
  const Position* begin() const { return points; }
  const Position* end() const { return points + count; }

  Position points[kMaxDirections];
  int count;
};

// A pixel's samples of one side for each pixel of the unknown list, in its order.
using SampleList = std::vector<Samples>;

// The best pair of samples, and the colour variance around each.
struct ZolvicTuple {
  Color f_val, b_val;
  float sigmaf, sigmab;
  int32_t flag;  // 1 with a pair, -1 without one; all else is then 0.
};

// A pixel's refined estimate.
struct ZolvicFtuple {
  Color f_val, b_val;
  float alphar, confidence;
};

}  // namespace zolvic::matting

namespace zolvic {

// The working record of one call, which the target's wrapper makes: the sizes and parameters of
// the caller's record, the lists that the steps fill, and the sampling tables, whose step sizes
// and signs are the ten pairs of one table.
struct ZolvicSharedMattingCtx {
  int32_t width, height, ki, kg;
  float kc;
  std::vector<matting::Position> unknown = {};  // Left unknown by the expansion, in row order.
  ZolvicMat* confidence = nullptr;              // A float for each of (1, height, width).
  ZolvicMat* index = nullptr;  // S32 of the same shape: an unknown pixel's in the list.
  std::vector<matting::ZolvicTuple> tuples = {};
  std::vector<matting::ZolvicFtuple> ftuples = {};
  int32_t e_xystep[6][2] = {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}};
  int32_t quadrant[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
};

}  // namespace zolvic

namespace zolvic::matting {

// Views of one call's operands and working memory.
struct MattingCall {
  ZolvicSharedMattingParam param;
  bool last_free_pair_wins;  // Among pairs of cost 0; otherwise the first.
  ColorImage image;
  PlaneView<uint8_t> matte, confidence;

  PlaneView<uint8_t> labels{};  // The expanded trimap, and after the gathering its first alphas.
  PlaneView<int> index{};       // Of an unknown pixel in the two lists.
  PlaneView<ZolvicFtuple> estimates{};
  PlaneView<uint8_t> delta{};  // 1 where the labels are known after the gathering, else 0.
  PlaneView<float> trust{};    // The confidence of the unknown pixels.
  Position* unknown = nullptr;
  int unknown_count = 0;
  Samples* foreground = nullptr;  // By the index of a pixel of the unknown list, as below.
  Samples* background = nullptr;
  ZolvicTuple* tuples = nullptr;
  const ZolvicSharedMattingCtx* record = nullptr;  // Its tables steer the sampling.
};

// The views of a step's operands and of the record's maps and lists as they are sized now; the
// operands not given stay empty.
MattingCall StepCall(ZolvicSharedMattingCtx& record, const ZolvicMat* image, ZolvicMat* trimap,
                     ZolvicMat* matte, ZolvicMat* delta, bool last_free_pair_wins = false);

// Gives the unknown pixels of `trimap` the label of a near known pixel of like colour, and appends
// the others to the record's unknown list. Every test reads the trimap as it came. -4 for a
// negative radius or colour threshold, or when a list cannot grow.
int ExpandKnownNone(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx);
// The same with the distance, not its square, held to the radius. No step calls it.
int ExpandKnownNone2(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx);

// The probability that `p` is foreground: high when its colour changes less toward that side. A
// missing image is reported, and gives 0.
float PfPNone(Position p, const Samples& foreground, const Samples& background,
              const ColorImage* image);
// The NEON target's copy.
float PfP(Position p, const Samples& foreground, const Samples& background,
          const ColorImage* image);

// One pixel of the unknown list, by its index, for the NEON target's tasks.
void SampleAt(const MattingCall& ctx, int index);
void GathringAt(const MattingCall& ctx, int index);
// The same with the NEON target's copies of the terms.
void GathringNeonAt(const MattingCall& ctx, int index);

// The estimates and the outputs of the known pixels.
void SettleKnown(const MattingCall& ctx);

void RefineSampleAt(const MattingCall& ctx, int index);
void LocalSmoothAt(const MattingCall& ctx, int index);
// The same with the NEON target's copy of the distortion.
void RefineSampleNeonAt(const MattingCall& ctx, int index);
void LocalSmoothNeonAt(const MattingCall& ctx, int index);

// The portable steps, each over the whole unknown list; -4 for a null argument. The sampling
// starts both lists afresh at the unknown list's size, and refuses more than four directions. The
// gathering samples into lists of its own first, and fails with -1 after "SampleNone fail" when
// that fails, or with -4 for a negative `kg`; it checks the matte for null only. The refinement
// settles the known pixels first and empties the tuple list, the smoothing the ftuple list; the
// smoothing checks the trimap copy for null only.
int SampleNone(SampleList* foreground, SampleList* background, ZolvicMat* trimap,
               ZolvicSharedMattingCtx* ctx);
int GathringNone(const ZolvicMat* image, ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                 ZolvicMat* matte);
int RefineSampleNone(const ZolvicMat* image, ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                     ZolvicMat* matte, ZolvicMat* delta);
int LocalSmoothNone(const ZolvicMat* image, ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                    ZolvicMat* delta, ZolvicMat* matte);

// What the steps do before their loops, on the calling thread: -4 after "no mem" when a list
// cannot grow.
int SizeSampleLists(SampleList& foreground, SampleList& background,
                    const ZolvicSharedMattingCtx& ctx, CallSite site);
int SizeTuples(ZolvicSharedMattingCtx& ctx, CallSite site);
int SizeFtuples(ZolvicSharedMattingCtx& ctx, CallSite site);

}  // namespace zolvic::matting
