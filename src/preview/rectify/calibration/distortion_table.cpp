#include "preview/rectify/calibration/distortion_table.h"

#include "preview/rectify/sampling/remap.h"

namespace zolvic::rectify {
namespace {

using Knots = std::array<float, kTableSize>;

constexpr Knots kDistortedKnots = {0, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 1};

Knots UndistortedKnots(const float* table, float corner) {
  Knots knots{};
  for (int k = 1; k < kTableSize - 1; ++k) {
    knots[k] = 0.1F * k * corner / (corner + 0.01F * table[k] * corner);
  }
  knots.back() = 1 / (1 + 0.01F * table[kTableSize - 1]);
  return knots;
}

TableSegments Connect(const Knots& knots, const float* table) {
  TableSegments segments{};
  for (int k = 0; k < kTableSize - 1; ++k) {
    segments.slope[k] = (table[k + 1] - table[k]) / (knots[k + 1] - knots[k]);
    segments.intercept[k] = table[k] - knots[k] * segments.slope[k];
  }
  return segments;
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

float CornerRadius(const RadialLens& lens, Point centre) {
  return Length(centre.x + lens.offset.x, centre.y + lens.offset.y);
}

bool InReach(float tenths) { return tenths >= 0 && tenths < 11; }

// `from_centre` lies at the distorted `radius`, within reach. The last segment reaches on to 1.1.
Point Undistort(const TableSegments& segments, Point centre, Point from_centre, float radius) {
  const float tenths = 10 * radius;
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
    if (x == fraction.width / 2 && y == fraction.height / 2) return centre;
    const Point d = {x - centre.x, y - centre.y};
    return source(d, Length(d.x, d.y) * per_pixel * lens.scale);
  });
}

bool CanFill(const RadialLens& lens, const ZolvicImg* xy, const ZolvicImg* fraction) {
  return lens.table && fraction && MapPairFits(xy, fraction, SizeOf(*fraction));
}

}  // namespace

RadialLens LensOf(const stCalibRemapInfo& info, Camera camera) {
  return camera == kMainCamera ? RadialLens{info.mainDistTable, info.paramM, info.mainCentreOffset}
                               : RadialLens{info.auxDistTable, info.paramS, info.auxCentreOffset};
}

void qxDistorTableinitUndistortRectifyMapForVEZedav(const RadialLens& lens, ZolvicImg* mapXY,
                                                    ZolvicImg* mapFrac) {
  if (!CanFill(lens, mapXY, mapFrac)) {
    LOG_ERROR_HERE(kTag, "Input null ptr in line%d  of %s.\n", __LINE__, __FILE__);
    return;
  }
  const Point centre = {mapFrac->width * 0.5F, mapFrac->height * 0.5F};
  const float corner = CornerRadius(lens, centre);
  const Knots knots = UndistortedKnots(lens.table, corner);
  const TableSegments segments = Connect(knots, lens.table);
  FillRadialMap(lens, centre, corner, *mapXY, *mapFrac, [&](Point d, float radius) {
    if (!(radius > 0 && radius <= knots.back())) return kNoSource;
    int segment = 0;
    while (knots[segment + 1] < radius) ++segment;
    const float stretch = segments.Factor(segment, radius);
    return Point{centre.x + d.x * stretch, centre.y + d.y * stretch};
  });
}

void qxDistorTableInitUndistortRectifyMap_invForVEZedav(const RadialLens& lens, ZolvicImg* mapXY,
                                                        ZolvicImg* mapFrac) {
  if (!CanFill(lens, mapXY, mapFrac)) {
    LOG_ERROR_HERE(kTag, "Input null ptr in line%d  of %s.\n", __LINE__, __FILE__);
    return;
  }
  const Point centre = {std::floor(mapFrac->width * 0.5F), std::floor(mapFrac->height * 0.5F)};
  // This normalisation equals the corner distance of the forward map only where cx + ox and
  // cy + oy are equal; on other sizes the two maps read the table at different radii.
  const float across = centre.x + lens.offset.x, down = centre.y + lens.offset.y;
  const float corner = std::sqrt((across + down) * down);
  const TableSegments segments = Connect(kDistortedKnots, lens.table);
  FillRadialMap(lens, centre, corner, *mapXY, *mapFrac, [&](Point d, float radius) {
    return InReach(10 * radius) ? Undistort(segments, centre, d, radius) : kNoSource;
  });
}

int QxSaveLineKandLineBOrgToBarWithdistortion(TableSegments& segments, const float* table) {
  if (!table) return LOG_FAIL(ZOLVIC_ERR_NULL_PTR, kTag, "distortion null ptr err!\n");
  // The first entry counts as 0, and a table of nothing but traces as all zeros.
  float from_zero[kTableSize] = {};
  if (!std::all_of(table, table + kTableSize, [](float t) { return std::abs(t) < 1e-6F; })) {
    std::copy(table + 1, table + kTableSize, from_zero + 1);
  }
  segments = Connect(kDistortedKnots, from_zero);
  return ZOLVIC_OK;
}

Point undistortPointByTable(const TableSegments& segments, const RadialLens& lens, Point point,
                            Point centre) {
  const Point d = {point.x - centre.x, point.y - centre.y};
  const float distance = Length(d.x, d.y);
  const float radius = distance / CornerRadius(lens, centre) * lens.scale;
  const float tenths = 10 * radius;
  if (tenths < 0 || tenths >= 11) return kNoSource;
  if (distance <= 1e-6F) return {centre.x + lens.offset.x, centre.y + lens.offset.y};
  // A radius that is not a number has no segment.
  return InReach(tenths) ? Undistort(segments, centre, d, radius) : kNoSource;
}

int QxGetPointsWithDistrotionTableOrgToBar(const TableSegments& segments, const RadialLens& lens,
                                           Points& points, Point centre) {
  for (Point& point : points) point = undistortPointByTable(segments, lens, point, centre);
  return ZOLVIC_OK;
}

int addDistortionTablePoint(const stCalibRemapInfo* info, Points& points, Camera camera, int w,
                            int h) {
  const RadialLens lens = LensOf(*info, camera);
  TableSegments segments{};
  if (const int status = QxSaveLineKandLineBOrgToBarWithdistortion(segments, lens.table)) {
    // From here on the log shows errors alone, under every tag.
    ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
    LOG_ERROR_HERE("qx read distortion err", "saveLineKandLineBbarToOrgWithdistortion err!\n");
    ZolvicSetLogTag(nullptr);
    return status;
  }
  if (const int status =
          QxGetPointsWithDistrotionTableOrgToBar(segments, lens, points, {w * 0.5F, h * 0.5F})) {
    ZolvicSetLogLevel(ZOLVIC_LOG_ERROR);
    LOG_ERROR_HERE("qx read distortion err", "QxGetPointsWithDistrotionTableOrgToBar err!\n");
    ZolvicSetLogTag(nullptr);
    return status;
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic::rectify
