/*
 * Turns a table of distortion percentages into straight segments over the radius, then uses them
 * to fill remapping maps for whole images or to move single points. The forward map starts from an
 * undistorted pixel, so its segments run over undistorted radii and have to be searched. The
 * inverse map and the points start from a distorted radius, where the knots are evenly spaced and
 * the segment follows by arithmetic. For points, a camera's slot in the SegmentStore must be
 * filled before it is read; addDistortionTablePoint does both in that order.
 */
#include "preview/rectify/calibration/distortion_table.h"

#include "preview/rectify/sampling/remap.h"

namespace zolvic::rectify {
namespace {

using Knots = std::array<float, kTableSize>;

constexpr Knots kDistortedKnots = {0, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 1};

// Divides each entry's distorted radius by 1 plus its percentage: an entry of 25 at k = 5 gives
// 0.5 / 1.25 = 0.4. Apart from rounding, `corner` cancels out. Knot 0 stays at 0.
Knots UndistortedKnots(const float* table, float corner) {
  Knots knots{};
  for (int k = 1; k < kTableSize - 1; ++k) {
    knots[k] = 0.1F * k * corner / (corner + 0.01F * table[k] * corner);
  }
  knots.back() = 1 / (1 + 0.01F * table[kTableSize - 1]);
  return knots;
}

// Each line passes through the entries at its two ends. With 2 at knot 0.4 and 5 at knot 0.5, the
// slope is 30 and the intercept 2 - 0.4 * 30 = -10, so radius 0.45 reads 3.5 percent. Neighbouring
// knots must differ, as their distance is the divisor.
TableSegments Connect(const Knots& knots, const float* table) {
  TableSegments segments{};
  for (int k = 0; k < kTableSize - 1; ++k) {
    segments.slope[k] = (table[k + 1] - table[k]) / (knots[k + 1] - knots[k]);
    segments.intercept[k] = table[k] - knots[k] * segments.slope[k];
  }
  return segments;
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Half the sensor's diagonal in image pixels, the length that counts as radius 1. Centre (320,
// 240) with offset (80, 60) gives 500, while the image's own corner lies at 400.
float CornerRadius(const RadialLens& lens, Point centre) {
  return Length(centre.x + lens.offset.x, centre.y + lens.offset.y);
}

// Both comparisons fail for a value that is not a number, so such a radius is turned away before
// it is cast to a segment index.
bool InReach(float tenths) { return tenths >= 0 && tenths < 11; }

// `from_centre` lies at the distorted `radius`, within reach. The last segment reaches on to 1.1.
Point Undistort(const TableSegments& segments, Point centre, Point from_centre, float radius) {
  const float tenths = 10 * radius;
  // Radius 0.35 gives 3.5, rounded up to 4, hence segment 3 from 0.3 to 0.4. The clamp serves both
  // ends: radius 0 would give -1, and 1.05 would give 10, one past the last segment.
  const int segment = std::clamp(static_cast<int>(std::ceil(tenths)) - 1, 0, kTableSize - 2);
  const float shrink = 1 / segments.Factor(segment, radius);
  return {centre.x + from_centre.x * shrink, centre.y + from_centre.y * shrink};
}

// Stores source(from_centre, radius) for each pixel but the middle one, which stays; radii are
// normalised by `corner`.
template <typename Source>
void FillRadialMap(const RadialLens& lens, Point centre, float corner, ZolvicImg& xy,
                   ZolvicImg& fraction, Source source) {
  const float per_pixel = 1 / corner;
  FillMapPair(xy, fraction, [&](int x, int y) {
    // With even sizes this pixel has radius 0, which the forward source refuses; without the test
    // the middle would have no source.
    if (x == fraction.width / 2 && y == fraction.height / 2) return centre;
    const Point d = {x - centre.x, y - centre.y};
    // `scale` changes only where the table is read; the distance passed on in `d` stays in plain
    // pixels.
    return source(d, Length(d.x, d.y) * per_pixel * lens.scale);
  });
}

// The maps must hold a w x h image, or the fill would write past them.
bool CanFill(const float* table, int w, int h, const ZolvicImg* xy, const ZolvicImg* fraction) {
  return table && MapPairFits(xy, fraction, {w, h});
}

void FillForward(const RadialLens& lens, ZolvicImg& mapXY, ZolvicImg& mapFrac) {
  const Point centre = {mapFrac.width * 0.5F, mapFrac.height * 0.5F};
  const float corner = CornerRadius(lens, centre);
  const Knots knots = UndistortedKnots(lens.table, corner);
  const TableSegments segments = Connect(knots, lens.table);
  FillRadialMap(lens, centre, corner, mapXY, mapFrac, [&](Point d, float radius) {
    // The last knot is the undistorted radius of the last entry, and no segment lies past it. This
    // bound also ends the search below, which does not check its index. The negated form refuses a
    // radius that is not a number.
    if (!(radius > 0 && radius <= knots.back())) return kNoSource;
    // With entries 20 and 25 at k = 4 and 5, the knots are 0.333 and 0.4. Radius 0.4 then stops at
    // segment 4 with a factor of 1.25, so a pixel 100 away from the centre takes its value from
    // 125 away.
    int segment = 0;
    while (knots[segment + 1] < radius) ++segment;
    const float stretch = segments.Factor(segment, radius);
    return Point{centre.x + d.x * stretch, centre.y + d.y * stretch};
  });
}

bool IsCamera(int camera) { return camera == kMainCamera || camera == kAuxCamera; }

}  // namespace

void qxDistorTableinitUndistortRectifyMapForVEZedav(const float* table, int w, int h, int /*spare*/,
                                                    int camera, ZolvicImg* mapXY,
                                                    ZolvicImg* mapFrac, float scaleMain,
                                                    float scaleAux, float mainOffX, float mainOffY,
                                                    float auxOffX, float auxOffY) {
  // Comes before the choice of camera because each branch below writes to the maps; a refused call
  // logs and leaves them as they were.
  if (!CanFill(table, w, h, mapXY, mapFrac)) {
    LOG_ERROR_HERE(kTag, "Input null ptr in line%d  of %s.\n", __LINE__, __FILE__);
    return;
  }
  if (!IsCamera(camera)) {
    const Point centre = {w * 0.5F, h * 0.5F};
    return FillMapPair(*mapXY, *mapFrac,
                       [&](int x, int y) { return x == w / 2 && y == h / 2 ? centre : kNoSource; });
  }
  const RadialLens lens = camera == kMainCamera ? RadialLens{table, scaleMain, {mainOffX, mainOffY}}
                                                : RadialLens{table, scaleAux, {auxOffX, auxOffY}};
  FillForward(lens, *mapXY, *mapFrac);
}

void qxDistorTableInitUndistortRectifyMap_invForVEZedav(const float* table, int w, int h,
                                                        int /*spare*/, int camera, ZolvicImg* mapXY,
                                                        ZolvicImg* mapFrac, float scale, float offX,
                                                        float offY, float /*auxOffX*/,
                                                        float /*auxOffY*/) {
  if (!CanFill(table, w, h, mapXY, mapFrac)) {
    LOG_ERROR_HERE(kTag, "Input null ptr in line%d  of %s.\n", __LINE__, __FILE__);
    return;
  }
  const RadialLens lens = {table, scale,
                           camera == kMainCamera ? RectifyOffset{offX, offY} : RectifyOffset{}};
  // Whole-number halves put the centre exactly on the pixel that FillRadialMap keeps in place:
  // width 5 gives 2, where the forward map uses 2.5.
  const Point centre = {static_cast<float>(w / 2), static_cast<float>(h / 2)};
  // This normalisation equals the corner distance of the forward map only where cx + ox and
  // cy + oy are equal; on other sizes the two maps read the table at different radii.
  const float across = centre.x + lens.offset.x, down = centre.y + lens.offset.y;
  const float corner = std::sqrt((across + down) * down);
  const TableSegments segments = Connect(kDistortedKnots, lens.table);
  // Here the pixel is the distorted point and its source the undistorted one, so the offset from
  // the centre is divided by the factor that the forward map multiplies by.
  FillRadialMap(lens, centre, corner, *mapXY, *mapFrac, [&](Point d, float radius) {
    return InReach(10 * radius) ? Undistort(segments, centre, d, radius) : kNoSource;
  });
}

// `camera` indexes the store unchecked, and `n` must not exceed kTableSize, the room in
// `from_zero`.
int QxSaveLineKandLineBOrgToBarWithdistortion(SegmentStore& store, const float* table, int n,
                                              int camera) {
  if (!table) return LOG_FAIL(ZOLVIC_ERR_NULL_PTR, kTag, "distortion null ptr err!\n");
  // The first entry counts as 0, and a table of nothing but traces as all zeros.
  float from_zero[kTableSize] = {};
  // A single entry of 1e-6 or more in magnitude keeps the whole table, its tiny entries included.
  if (!std::all_of(table, table + n, [](float t) { return std::abs(t) < 1e-6F; })) {
    std::copy(table + 1, table + n, from_zero + 1);
  }
  store.cameras[camera] = Connect(kDistortedKnots, from_zero);
  return ZOLVIC_OK;
}

void undistortPointByTable(const SegmentStore& store, float* outX, float* outY, int camera,
                           float scaleMain, float scaleAux, float offX, float offY, float x,
                           float y, float cx, float cy) {
  const float scale = camera == kMainCamera ? scaleMain : camera == kAuxCamera ? scaleAux : 0;
  // The lens needs no table here: CornerRadius reads only the offset, and the factors come from
  // the segments in the store.
  const RadialLens lens = {nullptr, scale, {offX, offY}};
  const Point centre = {cx, cy};
  const Point d = {x - cx, y - cy};
  const float distance = Length(d.x, d.y);
  const float radius = distance / CornerRadius(lens, centre) * lens.scale;
  const float tenths = 10 * radius;
  Point result = kNoSource;  // Also where the radius is not a number, and so has no segment.
  if (tenths < 0 || tenths >= 11) {
  } else if (distance <= 1e-6F) {
    result = {cx + offX, cy + offY};
  } else if (InReach(tenths)) {
    // With centre (320, 240), no offset, scale 1 and an entry of 25 at k = 5, point (520, 240)
    // lies 200 out of 400, at radius 0.5. Its distance shrinks by 1 / 1.25 to 160, giving (480,
    // 240).
    result = Undistort(store.cameras[camera], centre, d, radius);
  }
  *outX = result.x;
  *outY = result.y;
}

// Each input point yields one output at the same index, even when it is out of reach, so lists
// paired by index stay paired. `in` and `out` must be different lists, because `out` is emptied
// before `in` is read.
int QxGetPointsWithDistrotionTableOrgToBar(int divisor, const SegmentStore& store, Points& in,
                                           Points& out, int camera, float scaleMain, float scaleAux,
                                           float mainOffX, float mainOffY, float auxOffX,
                                           float auxOffY, float cx, float cy) {
  out.clear();
  const bool main = camera == kMainCamera;
  const float offX = (main ? mainOffX : auxOffX) / divisor;
  const float offY = (main ? mainOffY : auxOffY) / divisor;
  for (const Point& point : in) {
    Point& result = out.emplace_back();
    undistortPointByTable(store, &result.x, &result.y, camera, scaleMain, scaleAux, offX, offY,
                          point.x, point.y, cx, cy);
  }
  in.clear();
  return ZOLVIC_OK;
}

int addDistortionTablePoint(const stCalibRemapInfo* info, Points& in, Points& out, int camera,
                            int w, int h) {
  if (!IsCamera(camera)) return ZOLVIC_OK;
  const float* table = camera == kMainCamera ? info->mainDistTable : info->auxDistTable;
  // Built anew for each call; only this camera's slot is filled, and only that slot is read below.
  SegmentStore store{};
  const bool main = camera == kMainCamera;
  if (const int status =
          QxSaveLineKandLineBOrgToBarWithdistortion(store, table, kTableSize, camera)) {
    // From here on the log shows errors alone, under every tag. Each camera reports from a line
    // of its own.
    ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
    if (main) {
      LOG_ERROR_HERE("qx read distortion err", "saveLineKandLineBbarToOrgWithdistortion err!\n");
    } else {
      LOG_ERROR_HERE("qx read distortion err", "saveLineKandLineBbarToOrgWithdistortion err!\n");
    }
    ZolvicSetLogTag(nullptr);
    return status;
  }
  const RectifyOffset m = info->mainCentreOffset, a = info->auxCentreOffset;
  // A divisor of 1 takes the offsets as they are, in the pixels of the w x h image.
  if (const int status = QxGetPointsWithDistrotionTableOrgToBar(
          1, store, in, out, camera, info->paramM, info->paramS, m.x, m.y, a.x, a.y, w * 0.5F,
          h * 0.5F)) {
    ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
    if (main) {
      LOG_ERROR_HERE("qx read distortion err", "QxGetPointsWithDistrotionTableOrgToBar err!\n");
    } else {
      LOG_ERROR_HERE("qx read distortion err", "QxGetPointsWithDistrotionTableOrgToBar err!\n");
    }
    ZolvicSetLogTag(nullptr);
    return status;
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic::rectify
