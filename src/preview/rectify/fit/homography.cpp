/*
 * Frames a fit: RunFit turns the point lists into matrices, starts H from Hin, lets the variant's
 * callback refine it, then maps the auxiliary points through H to score it and copies H back to
 * the record. The other functions supply the mapping, the measures across the baseline, and the
 * shear and shift corrections. A correction multiplies H from the left, so it acts on points
 * already mapped.
 */
#include "preview/rectify/fit/homography.h"

#include <numeric>

#include "basic/utils/saturate.h"
#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/rotation.h"

namespace zolvic::rectify {
namespace {

PointMatrix ToMatrix(const Points& points) {
  PointMatrix matrix(static_cast<int>(points.size()), 3);
  for (int i = 0; i < matrix.rows(); ++i) matrix.row(i) << points[i].x, points[i].y, 1;
  return matrix;
}

void PrintResult(const Fit& fit, bool print_angles, CallSite site) {
  const TeleWideParam& param = fit.param;
  DiagnosticsAt(site) << std::endl;
  Diagnostics() << "correspondence points = " << fit.main.rows() << ", iter # = " << fit.steps
                << std::endl;
  Diagnostics() << "FGR Hr =" << fit.H << std::endl;
  Diagnostics() << "\n[ Rectified VDisparity error ] = " << param.score << " pixel" << std::endl;
  Diagnostics() << "PAP1 = " << param.PAP1 << ", PAP2 = " << param.PAP2 << ", PAP3 = " << param.PAP3
                << std::endl;
  if (!print_angles) return;
  float a, b, c;
  rotationToEulerDeg(fit.H, &a, &b, &c);
  Diagnostics() << "Estimate degree =[" << a << ", " << b << ", " << c << "]\n";
}

}  // namespace

TeleWideParam TeleWideParamOf(RectifyParams& params, const float Hin[9], int width, int height) {
  TeleWideParam fit;
  fit.orientation = params.orientation;
  fit.shearReuseState = params.shearReuseState;
  fit.shearStateB = params.shearStateB;
  fit.shearStateC = params.shearStateC;
  fit.shearReuseMode = params.shearReuseMode;
  // Shares the caller's floats, so `params` must outlive the record; the integer shear states
  // beside it are copies, and changes to them stay in the record.
  fit.storedShear = params.storedShear;
  fit.affineFirstStage = params.affineFirstStage;
  std::copy_n(Hin, 9, fit.Hin);
  fit.dispRankRatio = params.dispRankRatio;
  fit.bSwap = params.bSwap;
  fit.width = width;
  fit.height = height;
  fit.bVerbose = params.bVerbose;
  fit.algType = params.algType;
  fit.paramMI = params.paramMI;
  fit.paramDT = params.paramDT;
  fit.paramDE = params.paramDE;
  fit.paramBE = params.paramBE;
  fit.paramCE = params.paramCE;
  return fit;
}

void applyHomographyToPoints(PointMatrix& points, const Matrix3& H) {
  float* const end = points.data() + points.numel();
  for (float* row = points.data(); row != end; row += 3) {
    auto [x, y, w] = matrixLib::TimesColumn(H.data(), {row[0], row[1], row[2]});
    // Brings (10, 6, 2) to (5, 3, 1). With w = 1, as an affine H gives, the division is skipped; w
    // = 0 leaves infinities or NaNs. The reset to 1 lets the row be mapped again.
    if (w != 1) {
      x /= w;
      y /= w;
    }
    row[0] = x;
    row[1] = y;
    row[2] = 1;
  }
}

// Takes its points by value, so the caller's matrix keeps its coordinates.
PointMatrix Mapped(PointMatrix points, const Matrix3& H) {
  applyHomographyToPoints(points, H);
  return points;
}

// Measures y for a baseline along x, else x: residuals of 1 and -3 give (1 + 9) / 2 = 5.
double acrossBaselineMse(int orientation, const PointMatrix& a, const PointMatrix& b) {
  const int across = BaselineAlongX(orientation) ? 1 : 0;
  const auto residuals = a.col(across) - b.col(across);
  const auto squares = elementwiseProduct(residuals, residuals);
  return std::accumulate(squares.data(), squares.data() + a.rows(), 0.0F) / a.rows();
}

double evaluateHomography(const int* orientation, const Matrix3& H, const PointMatrix& reference,
                          PointMatrix& points) {
  applyHomographyToPoints(points, H);
  return acrossBaselineMse(*orientation, points, reference);
}

int CountWithin(int orientation, const PointMatrix& a, const PointMatrix& b, float limit) {
  int count = 0;
  for (int i = 0; i < a.rows(); ++i) {
    // A residual that is not a number fails the comparison with the limit, so it counts as near.
    count += !(std::abs(AcrossBaseline(orientation, PointAt(a, i), PointAt(b, i))) >= limit);
  }
  return count;
}

void pointAccuracyFractions(TeleWideParam& param, const PointMatrix& a, const PointMatrix& b) {
  const float each = 1.0F / a.rows();
  // The shares nest: residuals of 0.5, 1.5, 2.5 and 4 give 0.25, 0.5 and 0.75.
  param.PAP1 = each * CountWithin(param.orientation, a, b, 1);
  param.PAP2 = each * CountWithin(param.orientation, a, b, 2);
  param.PAP3 = each * CountWithin(param.orientation, a, b, 3);
}

Matrix3 ShearOf(int width, int height, const Matrix3& H, bool of_x) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const float cx = (w - 1) * 0.5F;
  const float cy = (h - 1) * 0.5F;
  // The middles of the top, right, bottom and left edges.
  const PointMatrix edges = Mapped({4, 3, {cx, 0, 1, w - 1, cy, 1, cx, h - 1, 1, 0, cy, 1}}, H);
  // A difference of mapped points drops H's shift. For the identity at 640 x 480, u is (639, 0)
  // and v is (0, -479), so the scale is 640 * 479 / (480 * 639), about 0.9995, and b is 0.
  const Point u = PointAt(edges.row(1) - edges.row(3), 0);
  const Point v = PointAt(edges.row(0) - edges.row(2), 0);

  const float area = (v.x * u.y - v.y * u.x) * (w * h);
  // Its own difference, not -area: where the midlines are parallel, the two zeros differ in sign.
  const float b = (w * w * v.y * v.x + h * h * u.y * u.x) / ((v.y * u.x - v.x * u.y) * (w * h));
  if (of_x) return {3, 3, {(w * w * v.y * v.y + h * h * u.y * u.y) / area, b, 0, 0, 1, 0, 0, 0, 1}};
  return {3, 3, {1, 0, 0, b, (h * h * u.x * u.x + w * w * v.x * v.x) / area, 0, 0, 0, 1}};
}

void distortionShear(int width, int height, Matrix3& H) {
  H = ShearOf(width, height, H, /*of_x=*/true) * H;
}

// Needs at least one pair, which RunFit makes sure of before it calls a variant.
void disparityOffsetCorrection(const PointMatrix& main, const PointMatrix& aux, bool bSwap,
                               Matrix3& H, bool bVerbose, int orientation, float dispRankRatio) {
  const int along = BaselineAlongX(orientation) ? 0 : 1;
  const auto disparities = main.col(along) - Mapped(aux, H).col(along);
  const int count = main.rows();
  // A ratio outside [0, 1) would put a rank outside the list; it is held to the list's ends.
  const int min_index =
      std::clamp(Saturate<int>(static_cast<float>(count) * dispRankRatio), 0, count - 1);
  // Ten disparities of 1 to 10 at a ratio of 0.1 give ranks 1 and 8. With bSwap the 9 is chosen,
  // which leaves only the 10 above zero after the shift; without it the 2 is, which leaves only
  // the 1 below.
  const int max_index = count - 1 - min_index;
  if (bVerbose)
    Diagnostics() << "minIdx = " << min_index << std::endl << "maxIdx = " << max_index << std::endl;
  // Ascending; disparities that are not numbers, which have no place in that order, go last.
  float* const begin = disparities.data();
  float* const chosen = begin + (bSwap ? max_index : min_index);
  std::nth_element(begin, chosen, begin + count,
                   [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); });

  const Matrix3 shift = Matrix3::Identity(3);
  // The product adds this offset times w to H's row, so after the division by w each point moves
  // by the offset itself, even under perspective.
  shift(along, 2) = *chosen;
  H = shift * H;
}

void RunFit(TeleWideParam& param, const Points& main, const Points& aux, bool print_angles,
            const FitSites& sites, FunctionRef<bool(Fit&)> estimate) {
  // Declared first, so it also times the early return and prints after the result block.
  const TimeSpent timer(sites.result.func, param.bVerbose);
  // These extremes remain when the lists are refused or `estimate` returns false, so they mark a
  // fit without a score.
  param.score = -DBL_MAX;
  param.PAP1 = param.PAP2 = param.PAP3 = -FLT_MAX;
  std::copy_n(param.Hin, 9, param.H);
  // Must come before the matrices are built, since a matrix of 0 rows throws std::bad_alloc.
  if (main.empty() || main.size() != aux.size()) {
    if (param.bVerbose)
      DiagnosticsAt(sites.unequal_lists) << " :: points size not match" << std::endl;
    return;
  }

  Fit fit{param, ToMatrix(main), ToMatrix(aux), homographyFromArray(param.Hin)};
  if (estimate(fit)) {
    const PointMatrix aligned = Mapped(fit.aux, fit.H);
    param.score = acrossBaselineMse(param.orientation, aligned, fit.main);
    pointAccuracyFractions(param, aligned, fit.main);
  }
  if (param.bVerbose) PrintResult(fit, print_angles, sites.result);
  // Also runs after a false `estimate`, so the record then carries whatever H the variant left.
  std::copy_n(fit.H.data(), 9, param.H);
}

}  // namespace zolvic::rectify
