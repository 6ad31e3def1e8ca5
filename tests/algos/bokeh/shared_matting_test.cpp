/*
 * Holds the shared matting of the back ends to a scalar reading of its steps, to the known alpha
 * of a drawn scene, and to the reports and statuses of its refusals. Composite draws the scene,
 * MattingReading computes the matte and the confidence that the CPU must reproduce to the byte,
 * and RunMatting sends the same input through the public entry. The later tests call single steps,
 * drivers and runners directly, with one argument, allocation or kernel run made to fail. They
 * then compare the reports and, for most failures, check that outputs are untouched.
 */
#include <array>
#include <cfloat>

#include "algos/bokeh/none/matting_steps.h"
#include "algos/bokeh/none/matting_tasks.h"
#include "algos/bokeh/none/shared_matting.h"
#include "algos/bokeh/opencl/shared_matting.h"
#include "algos/bokeh/refused_blocks.h"
#include "bokeh_test.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using SharedMattingTest = EngineTest;

const Impls kImpls = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL};

// A disc with a soft edge, of one colour over another.
struct Composite {
  explicit Composite(int noise = 0) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const double radius = std::hypot(x - 33, y - 30);
        const double a = std::clamp((20 - radius) / 6, 0.0, 1.0);
        image(y, x) = a * cv::Vec3d(220, 60, 40) + (1 - a) * cv::Vec3d(20, 120, 200);
        alpha(y, x) = cvRound(255 * a);
        // Radii from 12 to 22 are unknown. The soft edge runs from 14 to 20, so it fits in with 2
        // pixels to spare on both sides, and no pixel marked as known has a mixed colour.
        trimap(y, x) = radius < 12 ? 255 : (radius > 22 ? 0 : 128);
      }
    }
    image += RandomMat(size, CV_8UC3, 0, noise + 1);
  }

  cv::Size size = {67, 61};
  cv::Mat3b image{size};
  cv::Mat1b alpha{size}, trimap{size};
};

// Shared matting as its steps read, one pixel at a time, in the precisions they give.
class MattingReading {
 public:
  // The labels are cloned because the expansion and the gathering write to them; the image is only
  // read, so its header can share the caller's pixels.
  MattingReading(const cv::Mat3b& image, const cv::Mat1b& trimap, int ki, int kg, float kc)
      : image_(image),
        labels_(trimap.clone()),
        ki_(ki),
        kg_(kg),
        kc_(kc),
        h_(trimap.rows),
        w_(trimap.cols) {}

  // The matte and the confidence.
  std::pair<cv::Mat1b, cv::Mat1b> Run() {
    // The order is fixed. Expand grows the labels and lists the unknown pixels, Gather gives those
    // a tuple and a first alpha, Refine turns the tuples into estimates for each pixel, and Smooth
    // reads the estimates with delta_ and writes the final matte and trust_.
    Expand();
    Gather();
    Refine();
    cv::Mat1b matte = matte_.clone();
    Smooth(matte);
    cv::Mat1b confidence(h_, w_);
    for (int r = 0; r < h_; ++r) {
      for (int c = 0; c < w_; ++c) {
        // Known is asked of the labels as Gather left them, so an unknown pixel whose first alpha
        // came out as 0 or 255 also gets 255, whatever trust_ holds. Elsewhere the product is cut
        // off: 0.5 gives 127.
        confidence(r, c) = Known(labels_(r, c)) ? 255 : static_cast<uint8_t>(255 * trust_(r, c));
      }
    }
    return {matte, confidence};
  }

 private:
  using Color = std::array<float, 3>;
  using Position = cv::Point;  // x the column, y the row.
  // The best pair of samples of one unknown pixel: its foreground and background colours, with the
  // colour variance around each sample. flag stays -1 where no pair was found, and Refine passes
  // over such a tuple.
  struct Tuple {
    Color f{}, b{};
    float sf = 0, sb = 0;
    int flag = -1;
  };
  struct Ftuple {
    Color f{}, b{};
    float alpha = 0, confidence = 0;
  };
  // The smallest normal float. Added to an ordinary sum it is lost in rounding, so it matters only
  // where a divisor would be 0; 0 / kEpsilon then gives 0.
  static constexpr float kEpsilon = 1.1754944e-38F;

  static bool Known(int v) { return v == 0 || v == 255; }
  Color I(Position p) const {
    const cv::Vec3b v = image_(p);
    return {float(v[0]), float(v[1]), float(v[2])};
  }
  static float Dot(const Color& a, const Color& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
  static Color Minus(const Color& a, const Color& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  }
  static float Square(const Color& a) { return Dot(a, a); }
  // Projects c onto the line from b to f. For greys c = 150, f = 200 and b = 100 this is 15000 /
  // 30000 = 0.5. Where f equals b, the small term keeps the divisor from 0 and the result is 0.
  static float Alpha(const Color& c, const Color& f, const Color& b) {
    const Color fb = Minus(f, b);
    return std::clamp(Dot(Minus(c, b), fb) / (Square(fb) + 1e-7F), 0.0F, 1.0F);
  }
  static int SquaredDistance(Position a, Position b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
  }
  bool Inside(Position p) const { return p.x >= 0 && p.x < w_ && p.y >= 0 && p.y < h_; }

  // How far the pixel's colour lies from the nearest mix of f and b, scaled so that a distance of
  // 255 is about 1. A colour on the segment between them gives 0, apart from rounding.
  float Mp(Position p, const Color& f, const Color& b) const {
    const Color c = I(p);
    const float a = Alpha(c, f, b);
    Color d;
    for (int i = 0; i < 3; ++i) d[i] = c[i] - a * f[i] - (1 - a) * b[i];
    return std::sqrt(Square(d)) * 0.003921569F;
  }
  float Ep(Position from, Position to) const {
    const int dr = to.y - from.y, dc = to.x - from.x;
    const float length = std::sqrt(static_cast<float>(dr * dr + dc * dc));
    const auto er = static_cast<float>(dr / (length + 1e-7)),
               ec = static_cast<float>(dc / (length + 1e-7));
    // Only the first neighbour on the way is looked at, not the rest of the path. Adding 0.5 and
    // cutting off rounds to the nearest pixel. From (3, 3) toward (6, 5), in x and y, the
    // direction is about (0.83, 0.55), and the step lands on (4, 4).
    const Position step(static_cast<int>((from.x + ec) + 0.5),
                        static_cast<int>((from.y + er) + 0.5));
    const float z = (from.y > step.y && from.x == step.x)   ? std::abs(ec)
                    : (from.y == step.y && from.x > step.x) ? std::abs(er)
                                                            : 1.0F;
    return z * Square(Minus(I(step), I(from)));
  }
  // How likely p is foreground, from the least cost toward either side: with 30 for the foreground
  // and 10 for the background it is 10 / 40 = 0.25. A side without samples costs FLT_MAX.
  float Pfp(Position p, const std::vector<Position>& fs, const std::vector<Position>& bs) const {
    float f = FLT_MAX, b = FLT_MAX;
    for (const Position s : fs) f = std::min(f, Ep(p, s));
    // Keeps the division below from 0 / 0 where both least costs are 0; the result is then 0,
    // which means background.
    if (!fs.empty()) f += kEpsilon;
    for (const Position s : bs) b = std::min(b, Ep(p, s));
    return b / (f + b);
  }
  // The cost of explaining p by one pair, of which Gather keeps the lowest. It multiplies ta
  // squared, the cubed misfit np, the distance to the foreground and the fourth power of the
  // distance to the background, so a single factor of 0 makes the whole cost 0.
  float Gp(Position p, Position fp, Position bp, float dpf, float pfp) const {
    const Color f = I(fp), b = I(bp);
    float np = 0;
    for (int r = std::max(p.y - 1, 0); r <= std::min(p.y + 1, h_ - 1); ++r) {
      for (int c = std::max(p.x - 1, 0); c <= std::min(p.x + 1, w_ - 1); ++c) {
        const float m = Mp({c, r}, f, b);
        np += m * m;
      }
    }
    // Equals alpha where pfp is 0 and 1 - alpha where pfp is 1, which makes a pair dear when its
    // alpha contradicts the likely side. For pfp = 0.25 and alpha = 1, ta is 0.25 + 0.5 = 0.75.
    const float ta = pfp + (1 - 2 * pfp) * Alpha(I(p), f, b);
    const float db = std::sqrt(static_cast<float>(SquaredDistance(p, bp)));
    const auto np3 = static_cast<float>(std::pow(double{np}, 3));
    const auto db4 = static_cast<float>(std::pow(double{db}, 4));
    // The grouping is part of the result: float products round differently in another order, and
    // the comparison is to the byte.
    return ta * (ta * (np3 * dpf)) * db4;
  }
  // The mean is taken over the pixels inside the image: 25 in the interior, 9 at a corner.
  float Sigma2(Position s) const {
    float sum = 0;
    int count = 0;
    for (int r = std::max(s.y - 2, 0); r <= std::min(s.y + 2, h_ - 1); ++r) {
      for (int c = std::max(s.x - 2, 0); c <= std::min(s.x + 2, w_ - 1); ++c, ++count) {
        sum += Square(Minus(I(s), I({c, r})));
      }
    }
    return sum / static_cast<float>(count);
  }

  // Gives an unknown pixel the label of a known one that is near and alike in colour. The search
  // goes outward in square rings and ends with the first match, so the order of the tests within a
  // ring decides between two labels.
  void Expand() {
    const auto spatial = static_cast<float>(ki_ * ki_);
    // Cut to a whole number before the comparison: kc = 9.5 gives 90.25 and so 90, and kc = 1.5
    // gives 2.
    const float colour = std::trunc(kc_ * kc_);
    std::vector<std::pair<Position, int>> found;
    for (int r = 0; r < h_; ++r) {
      for (int c = 0; c < w_; ++c) {
        const Position p(c, r);
        if (Known(labels_(p))) continue;
        const auto far = [&](Position q) {
          return static_cast<float>(SquaredDistance(p, q)) > spatial;
        };
        const auto matches = [&](Position q) {
          return Known(labels_(q)) && !far(q) && Square(Minus(I(p), I(q))) <= colour;
        };
        int label = -1;
        // Ring 0 is the pixel itself, which is unknown and cannot match, so ki = 0 expands
        // nothing. A label of 0 is valid, which is why -1 stands for none.
        for (int k = 0; k <= ki_ && label < 0; ++k) {
          const int t = std::max(r - k, 0), b = std::min(r + k, h_ - 1);
          const int l = std::max(c - k, 0), e = std::min(c + k, w_ - 1);
          for (int y = t; y <= b && label < 0; ++y) {
            if (Known(labels_(y, l)) && far({l, y})) continue;
            if (matches({l, y}))
              label = labels_(y, l);
            else if (matches({e, y}))
              label = labels_(y, e);
          }
          for (int x = l; x <= e && label < 0; ++x) {
            if (Known(labels_(t, x)) && far({x, t})) continue;
            if (matches({x, t})) label = labels_(t, x);
            // Not an else: where the top and the bottom pixel of a column both match, the bottom
            // one's label stands. In the row loop above, the left end goes before the right one.
            if (matches({x, b})) label = labels_(b, x);
          }
        }
        if (label >= 0)
          found.push_back({p, label});
        else
          unknown_.push_back(p);
      }
    }
    // Written after the whole scan, so that an expanded pixel cannot pass its label on to the next
    // one and the reach stays within ki pixels.
    for (const auto& [p, label] : found) labels_(p) = label;
  }

  // Finds samples for the unknown pixels by straight walks, then keeps the cheapest pair of a
  // foreground and a background sample for each. All walks are done before the first alpha is
  // written, because an alpha of 0 or 255 in labels_ would look like a known pixel to a later
  // walk.
  void Gather() {
    static constexpr int kSteps[6][2] = {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}};
    static constexpr int kSigns[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    std::vector<std::vector<Position>> fs(unknown_.size()), bs(unknown_.size());
    for (size_t i = 0; i < unknown_.size(); ++i) {
      const Position p = unknown_[i];
      const int* ab = kSteps[(p.y + p.x) % 6];
      for (int d = 0; d < kg_; ++d) {
        const int* q = kSigns[d];
        // Odd directions swap the two parts of the step, which turns it by a quarter: {3, 1} gives
        // (3, 1), (-1, 3), (-3, -1) and (1, -3) in rows and columns. kSigns has four rows, so kg_
        // must not exceed 4.
        const int dr = d % 2 == 0 ? ab[0] * q[0] : ab[1] * q[1];
        const int dc = d % 2 == 0 ? ab[1] * q[1] : ab[0] * q[0];
        bool f = false, b = false;
        // A walk takes the first known pixel of each side that it lands on, and ends with both or
        // at the edge of the image. Pixels between two stops are not seen.
        for (Position at(p.x + dc, p.y + dr); Inside(at) && !(f && b); at += Position(dc, dr)) {
          if (labels_(at) == 0 && !b)
            bs[i].push_back(at), b = true;
          else if (labels_(at) == 255 && !f)
            fs[i].push_back(at), f = true;
        }
      }
    }
    tuples_.assign(unknown_.size(), {});
    index_ = cv::Mat1i(h_, w_, -1);
    for (size_t i = 0; i < unknown_.size(); ++i) {
      const Position p = unknown_[i];
      const float pfp = Pfp(p, fs[i], bs[i]);
      float best = FLT_MAX;
      Position bf, bb;
      bool paired = false;
      for (const Position f : fs[i]) {
        const float dpf = std::sqrt(static_cast<float>(SquaredDistance(p, f)));
        for (const Position b : bs[i]) {
          const float g = Gp(p, f, b, dpf, pfp);
          // Strictly less, so the first of several pairs of equal cost is kept. Unless both sides
          // have samples, paired stays false and the tuple keeps its flag of -1.
          if (g < best) best = g, bf = f, bb = b, paired = true;
        }
      }
      if (paired) {
        const Color f = I(bf), b = I(bb);
        tuples_[i] = {f, b, Sigma2(bf), Sigma2(bb), 1};
        // From here on the label holds an alpha. One of 0 or 255 makes the pixel count as known in
        // Refine and Run, although it stays in unknown_ and is refined and smoothed like the rest.
        labels_(p) = static_cast<uint8_t>(255 * Alpha(I(p), f, b));
      }
      index_(p) = static_cast<int>(i);
    }
  }

  // Known pixels get their own colour with full confidence. For an unknown one, up to three tuples
  // from its 7 by 7 neighbourhood, those that explain its colour best, are averaged into one
  // estimate.
  void Refine() {
    ftuples_.assign(size_t(h_) * w_, {});
    matte_ = cv::Mat1b(h_, w_, uint8_t{0});
    delta_ = cv::Mat1b(h_, w_, uint8_t{0});
    trust_ = cv::Mat1f(h_, w_, 0.0F);
    for (int r = 0; r < h_; ++r) {
      for (int c = 0; c < w_; ++c) {
        const int v = labels_(r, c);
        if (!Known(v)) continue;
        const Color color = I({c, r});
        ftuples_[r * w_ + c] = {color, color, v == 255 ? 1.0F : 0.0F, 1};
        matte_(r, c) = v;
        delta_(r, c) = 1;
      }
    }
    for (const Position p : unknown_) {
      float least[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
      int which[3] = {-1, -1, -1};
      int count = 0;
      for (int r = std::max(p.y - 3, 0); r <= std::min(p.y + 3, h_ - 1); ++r) {
        for (int c = std::max(p.x - 3, 0); c <= std::min(p.x + 3, w_ - 1); ++c) {
          // delta_ must be asked first: a pixel known from the start has index_ -1, which must not
          // reach tuples_. A pixel whose delta_ is 0 is in unknown_ and has a valid index.
          if (delta_(r, c) || tuples_[index_(r, c)].flag != 1) continue;
          const Tuple& t = tuples_[index_(r, c)];
          const float m = Mp(p, t.f, t.b);
          if (m > least[2]) continue;
          // Keeps the three least misfits in rising order, along with their tuples: 5, 3, 4 end as
          // 3, 4, 5. A misfit equal to the third is dropped.
          if (m < least[0]) {
            least[2] = least[1], which[2] = which[1];
            least[1] = least[0], which[1] = which[0];
            least[0] = m, which[0] = index_(r, c);
          } else if (m < least[1]) {
            least[2] = least[1], which[2] = which[1];
            least[1] = m, which[1] = index_(r, c);
          } else if (m < least[2]) {
            least[2] = m, which[2] = index_(r, c);
          } else {
            continue;
          }
          ++count;
        }
      }
      // count also rises when a better tuple pushes another out, so it can pass 3; the first n
      // slots are filled.
      const int n = std::min(count, 3);
      Color f{}, b{};
      float sf = 0, sb = 0;
      for (int k = 0; k < n; ++k) {
        const Tuple& t = tuples_[which[k]];
        for (int ch = 0; ch < 3; ++ch) f[ch] += t.f[ch], b[ch] += t.b[ch];
        sf += t.sf;
        sb += t.sb;
      }
      // With n = 0 the sums are 0, so both colours become black, with alpha 0 and a confidence of
      // 1e-8. With n = 3 the divisor is exactly 3.
      const float divisor = static_cast<float>(n) + kEpsilon;
      for (int ch = 0; ch < 3; ++ch) f[ch] /= divisor, b[ch] /= divisor;
      sf /= divisor;
      sb /= divisor;
      const Color color = I(p);
      const Color fp = Square(Minus(color, f)) < sf ? color : f;
      const Color bp = Square(Minus(color, b)) < sb ? color : b;
      // The misfit is measured with the averages f and b, not with fp and bp: 0.1 gives exp(-1),
      // about 0.37. Equal colours get a tiny confidence instead of 0, so that the pixel still has
      // some weight in Smooth.
      const float confidence = fp != bp ? std::exp(-10 * Mp(p, f, b)) : 1e-8F;
      // Replaces the entry made above for a pixel that Gather had taken to 0 or 255; its delta_
      // stays 1.
      ftuples_[p.y * w_ + p.x] = {fp, bp, Alpha(color, fp, bp), confidence};
      trust_(p) = confidence;
    }
  }

  // Rebuilds each unknown pixel from the estimates within 5 pixels. ftuples_ and delta_ are read
  // and not changed here, so the order of the pixels does not matter.
  void Smooth(cv::Mat1b& matte) {
    // reach is about 31.8 in squared pixels: the offset (5, 2), with 29, lies inside and (4, 4),
    // with 32, outside. The centre has weight 0 in both tables, since the pixel itself is added
    // after the loop.
    const double sigma2 = 100 / (9 * CV_PI), reach = 100 / CV_PI;
    float g[11][11], disc[11][11];
    for (int dr = -5; dr <= 5; ++dr) {
      for (int dc = -5; dc <= 5; ++dc) {
        const int d2 = dr * dr + dc * dc;
        const bool in = d2 > 0 && d2 <= reach;
        g[dr + 5][dc + 5] = in ? static_cast<float>(std::exp(-d2 / sigma2)) : 0.0F;
        disc[dr + 5][dc + 5] = in ? 1.0F : 0.0F;
      }
    }
    for (const Position p : unknown_) {
      const Ftuple& own = ftuples_[p.y * w_ + p.x];
      Color sf{}, sb{};
      float wf = 0, wb = 0, sfb = 0, wfb = 0, sa = 0, wa = 0;
      for (int r = std::max(p.y - 5, 0); r <= std::min(p.y + 5, h_ - 1); ++r) {
        for (int c = std::max(p.x - 5, 0); c <= std::min(p.x + 5, w_ - 1); ++c) {
          const Ftuple& q = ftuples_[r * w_ + c];
          const float gq = g[r - p.y + 5][c - p.x + 5], dq = disc[r - p.y + 5][c - p.x + 5];
          // A neighbour of the same alpha has weight 0 here, so the colours come from pixels that
          // differ from this one in alpha.
          const float wc = gq * q.confidence * std::abs(q.alpha - own.alpha);
          for (int ch = 0; ch < 3; ++ch) {
            sf[ch] += wc * q.alpha * q.f[ch];
            sb[ch] += wc * (1 - q.alpha) * q.b[ch];
          }
          wf += wc * q.alpha;
          wb += wc * (1 - q.alpha);
          const float wfbq = dq * q.confidence * q.alpha * (1 - q.alpha);
          sfb += wfbq * std::sqrt(Square(Minus(q.f, q.b)));
          wfb += wfbq;
          // A known pixel adds 1 on top of its distance weight, and so prevails over uncertain
          // ones in the smoothed alpha.
          const float waq = dq * (q.confidence * gq + delta_(r, c));
          sa += waq * q.alpha;
          wa += waq;
        }
      }
      // The pixel's own share is weighted by its confidence alone: the formula of the loop would
      // give it no colour weight, as its alpha does not differ from itself.
      const float cp = own.confidence, ap = own.alpha;
      for (int ch = 0; ch < 3; ++ch) {
        sf[ch] += cp * ap * own.f[ch];
        sb[ch] += cp * (1 - ap) * own.b[ch];
      }
      wf += cp * ap;
      wb += cp * (1 - ap);
      sfb += cp * ap * (1 - ap) * std::sqrt(Square(Minus(own.f, own.b)));
      wfb += cp * ap * (1 - ap);
      sa += (cp + delta_(p)) * ap;
      wa += cp + delta_(p);
      Color f, b;
      for (int ch = 0; ch < 3; ++ch) {
        f[ch] = static_cast<float>(std::clamp(double{sf[ch] / (wf + kEpsilon)}, 0.0, 255.0));
        b[ch] = static_cast<float>(std::clamp(double{sb[ch] / (wb + kEpsilon)}, 0.0, 255.0));
      }
      // Compares the distance between the new colours with the weighted mean distance around the
      // pixel: 50 with wfb = 2 and sfb = 200 gives 0.5, which halves the confidence. Where sfb is
      // 0 the quotient is not used.
      const double ratio =
          double{std::sqrt(Square(Minus(f, b)))} * double{wfb + kEpsilon} / double{sfb};
      const double first = sfb == 0 ? 1.0 : std::min(1.0, ratio);
      const auto confidence = static_cast<float>(first * std::exp(-10 * Mp(p, f, b)));
      const float alpha_s = std::clamp(sa / (wa + kEpsilon), 0.0F, 1.0F);
      const float alpha_f = Alpha(I(p), f, b);
      // Takes the colour fit as far as the confidence goes and the neighbours' alpha for the rest:
      // 0.75 * 1 + 0.25 * 0.5 = 0.875, stored as 223.
      const float alpha = confidence * alpha_f + (1 - confidence) * alpha_s;
      matte(p) = static_cast<uint8_t>(255 * alpha);
      trust_(p) = confidence;
    }
  }

  cv::Mat3b image_;
  cv::Mat1b labels_;
  int ki_, kg_;
  float kc_;
  int h_, w_;
  // In row order. tuples_ runs parallel to it, and index_ leads from a pixel to its place in both,
  // or holds -1.
  std::vector<Position> unknown_;
  std::vector<Tuple> tuples_;
  cv::Mat1i index_;
  std::vector<Ftuple> ftuples_;
  cv::Mat1b matte_, delta_;
  // Set for the pixels of unknown_ alone; the others keep 0, and Run gives them 255.
  cv::Mat1f trust_;
};

struct Result {
  cv::Mat matte, confidence;
};

Result RunMatting(int impl, const cv::Mat& image, const cv::Mat& trimap, int ki, int kg, float kc,
                  uint32_t threads = 4) {
  const Memory memory = impl == ZOLVIC_IMPL_OPENCL ? Memory::kIon : Memory::kGuarded;
  TestMat colors(image, 1, memory), labels(trimap, 2, memory);
  TestMat matte(trimap.size(), CV_8U, 3, memory), confidence(trimap.size(), CV_8U, 4, memory);
  ZolvicMat view = *colors.get();
  if (image.channels() == 1) {  // Three planes, one under the other.
    // Changes the copy of the header and leaves the pixels as they are. A plane has as many rows
    // as the trimap, so with 61 rows the second plane starts 61 pitches after the first.
    view.flag &= ~ZOLVIC_LAYOUT_CH_LAST;
    view.shape = {{3, trimap.rows, trimap.cols}};
    view.c_step = view.pitch * trimap.rows;
  }
  const ZolvicSharedMattingParam param = {trimap.cols, trimap.rows, ki, kg, kc, impl};
  EXPECT_EQ(ZolvicSharedMatting(StartBokehFor(impl, threads).get(), &view, labels.get(), &param,
                                matte.get(), confidence.get()),
            0);
  return {matte.cv().clone(), confidence.cv().clone()};
}

// Every step of the CPU's matting, the refinement and the smoothing included, to the byte.
TEST_F(SharedMattingTest, EqualsAReadingOfItsSteps) {
  // ki = 0 leaves out the expansion, and kg = 0 the samples, so that the refinement has no tuples
  // to average; kc = 9.5 has a square that is not whole.
  const struct {
    int noise, ki, kg;
    float kc;
  } cases[] = {{0, 5, 4, 2}, {12, 5, 4, 5}, {30, 3, 2, 9.5F}, {12, 0, 4, 5}, {12, 5, 0, 5}};
  for (const auto& c : cases) {
    const Composite scene(c.noise);
    const auto [matte, confidence] =
        MattingReading(scene.image, scene.trimap, c.ki, c.kg, c.kc).Run();
    for (const int impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON}) {
      const Result got = RunMatting(impl, scene.image, scene.trimap, c.ki, c.kg, c.kc);
      EXPECT_TRUE(MatsNear(got.matte, matte, 0)) << "impl " << impl << " noise " << c.noise;
      EXPECT_TRUE(MatsNear(got.confidence, confidence, 0))
          << "impl " << impl << " noise " << c.noise;
    }
  }
}

TEST_F(SharedMattingTest, RecoversTheAlphaOfAComposite) {
  const Composite scene;
  const cv::Mat certain(scene.size, CV_8U, 255);
  const auto run = [](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
    const ZolvicSharedMattingParam param = {67, 61, 5, 4, 2, impl};
    return ZolvicSharedMatting(StartBokehFor(impl).get(), in[0], in[1], &param, out[0], out[1]);
  };
  // The GPU's method sums a sample's energy over the whole path to it, so that it is held to the
  // composite's alpha: nearly pure pixels snap to their side, by less than half of the edge's
  // step of 42 a pixel.
  ExpectBackEnds({ZOLVIC_IMPL_OPENCL}, {scene.image, scene.trimap}, {scene.alpha, certain}, run,
                 21);
  // With nothing unknown, the matte must be the trimap itself and the confidence 255 throughout.
  const cv::Mat all_known = scene.alpha > 127;
  ExpectBackEnds(kImpls, {scene.image, all_known}, {all_known, certain}, run);
}

TEST_F(SharedMattingTest, LayoutAndThreadsChangeNothing) {
  const Composite scene(/*noise=*/12);
  std::vector<cv::Mat> planes;
  cv::split(scene.image, planes);
  cv::Mat planar;
  cv::vconcat(planes, planar);
  for (const int impl : kImpls) {
    if (impl == ZOLVIC_IMPL_OPENCL && !OpenClRuns()) continue;
    const Result one = RunMatting(impl, scene.image, scene.trimap, 5, 4, 5, 1);
    const Result four = RunMatting(impl, planar, scene.trimap, 5, 4, 5, 4);
    EXPECT_TRUE(MatsNear(four.matte, one.matte));
    EXPECT_TRUE(MatsNear(four.confidence, one.confidence));
    EXPECT_LT(cv::norm(one.matte, scene.alpha, cv::NORM_L1) / cv::countNonZero(scene.trimap == 128),
              4);
  }
}

// Without samples, foreground spreads only by the expansion and then by the smoothing's 5 pixels.
TEST_F(SharedMattingTest, ExpandsOnlyToNearPixelsOfLikeColor) {
  cv::Mat1b trimap(1, 20, 128);
  trimap(0, 0) = 255;
  for (const int impl : kImpls) {
    if (impl == ZOLVIC_IMPL_OPENCL && !OpenClRuns()) continue;
    const auto spread = [&](const cv::Vec3b& others) {
      cv::Mat3b image(1, 20, others);
      image(0, 0) = {200, 200, 200};
      return cv::countNonZero(RunMatting(impl, image, trimap, 4, 0, 1.5F).matte > 127);
    };
    // kc = 1.5 allows a squared difference of 2. The colour (201, 201, 200) differs by 2 and is
    // expanded over ki = 4 pixels; (201, 201, 201) differs by 3, so that the smoothing alone
    // spreads the one known pixel.
    EXPECT_EQ(spread({201, 201, 200}), 1 + 4 + 5) << impl;
    EXPECT_EQ(spread({201, 201, 201}), 1 + 5) << impl;
  }
}

// The GPU refuses only what it would read or write out of bounds: a size other than the record's,
// a fifth direction and an image of fewer channels; it takes a negative radius or threshold.
TEST_F(SharedMattingTest, RefusesBadOperandsBeforeWriting) {
  const struct {
    ZolvicSharedMattingParam param;
    int image_type = CV_8UC3;
    bool gpu_takes = false;
  } cases[] = {{{9, 6, 1, 4, 1, 0}},
               {{8, 6, -1, 4, 1, 0}, CV_8UC3, true},
               {{8, 6, 1, 5, 1, 0}},
               {{8, 6, 1, 4, NAN, 0}, CV_8UC3, true},
               {{8, 6, 1, 4, 1, 0}, CV_8U}};
  for (const int impl : kImpls) {
    const BokehPtr handle = StartBokehFor(impl);
    const Memory memory = impl == ZOLVIC_IMPL_OPENCL ? Memory::kIon : Memory::kGuarded;
    for (const auto& c : cases) {
      const bool taken = impl == ZOLVIC_IMPL_OPENCL && c.gpu_takes;
      // Refusals are checked without an OpenCL device as well; only a case that the GPU would
      // really run needs one.
      if (taken && !OpenClRuns()) continue;
      TestMat image({8, 6}, c.image_type, 5, memory), trimap({8, 6}, CV_8U, 5, memory);
      TestMat out({8, 6}, CV_8U, 5, memory);
      // Only the SM8250 target passes a kernel's status on.
      EXPECT_EQ(ZolvicSharedMatting(handle.get(), image.get(), trimap.get(), &c.param, out.get(),
                                    out.get()),
                taken                        ? 0
                : impl == ZOLVIC_IMPL_OPENCL ? -4
                                             : -1)
          << impl << " kg " << c.param.kg;
      EXPECT_EQ(out.untouched(), !taken);
    }
  }
}

// The CPU drivers check the outputs' and the trimap's size and channels, not their element type:
// each is read or written a byte a pixel, at the start of its row.
TEST_F(SharedMattingTest, OutputsOfAnyElementTypeTakeTheMatteAByteAPixel) {
  const Composite scene;
  for (const int impl : kCpuImpls) {
    const Result bytes = RunMatting(impl, scene.image, scene.trimap, 5, 4, 5);
    // A view and no copy: the first cols bytes of each row, with the row step of the wider matrix.
    // Writing through it fills the matrix itself.
    const auto first_bytes = [](const cv::Mat& m) {
      return cv::Mat1b(m.rows, m.cols, m.data, m.step);
    };
    cv::Mat1w wide_trimap(scene.size, uint16_t{0});
    scene.trimap.copyTo(first_bytes(wide_trimap));
    TestMat colors(scene.image), wide_labels(wide_trimap);
    TestMat matte(scene.size, CV_16U), confidence(scene.size, CV_32F);
    const ZolvicSharedMattingParam param = {scene.size.width, scene.size.height, 5, 4, 5, impl};
    ASSERT_EQ(ZolvicSharedMatting(StartBokehFor(impl).get(), colors.get(), wide_labels.get(),
                                  &param, matte.get(), confidence.get()),
              0)
        << impl;
    EXPECT_TRUE(MatsNear(first_bytes(matte.cv()), bytes.matte)) << impl;
    EXPECT_TRUE(MatsNear(first_bytes(confidence.cv()), bytes.confidence)) << impl;
  }
}

// Where a pixel has the colour of both its background samples and its neighbour toward them, it
// is surely background, and every pair costs 0: the CPU's gathering keeps the first foreground
// sample of its walks (downward), the NEON one the last (upward), with its pool or without.
TEST_F(SharedMattingTest, AmongPairsOfNoCostTheNeonGatheringKeepsTheLast) {
  // The centre equals its background samples, so its alpha is 0; the step toward them costs 0, so
  // pfp is 0 too. ta is then 0, and with it the cost of each pair. The two foreground colours
  // differ, to tell which sample was kept.
  const cv::Vec3b grey(50, 50, 50), down(200, 10, 10), up(10, 200, 10);
  cv::Mat3b colours(7, 7, grey);
  colours(6, 3) = down;
  colours(0, 3) = up;
  colours(4, 3) = colours(2, 3) = {100, 100, 100};  // The first steps toward the foreground.
  cv::Mat1b labels(7, 7, uint8_t{128});
  labels(6, 3) = labels(0, 3) = 255;
  labels(3, 6) = labels(3, 0) = 0;
  const auto gathered = [&](uint32_t threads) {
    TestMat image{cv::Mat(colours)}, trimap(labels), matte({7, 7}, CV_8U), index({7, 7}, CV_32S);
    ZolvicSharedMattingCtx ctx{7, 7, 0, 4, 0};
    ctx.unknown = {{3, 3}};  // (3, 3) walks down, right, up and left by 3.
    ctx.index = index.get();
    // 0 asks for the portable step, and a larger n for the NEON one with n - 1 threads.
    if (threads == 0) {
      EXPECT_EQ(matting::GathringNone(image.get(), trimap.get(), &ctx, matte.get()), ZOLVIC_OK);
    } else {
      const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_NEON, threads - 1);
      testing::internal::CaptureStdout();
      EXPECT_EQ(matting::Gathring(handle.get(), image.get(), trimap.get(), &ctx, matte.get()),
                ZOLVIC_OK);
      testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(trimap.cv().at<uint8_t>(3, 3), 0);  // The first alpha.
    return ctx.tuples.at(0);
  };
  const auto colour = [](const matting::Color& c) { return cv::Vec3b(c.c0, c.c1, c.c2); };
  const matting::ZolvicTuple portable = gathered(0);
  EXPECT_EQ(colour(portable.f_val), down);
  EXPECT_EQ(colour(portable.b_val), grey);
  for (const uint32_t threads : {1, 2}) {
    const matting::ZolvicTuple neon = gathered(threads);
    EXPECT_EQ(colour(neon.f_val), up) << threads - 1 << " threads";
    EXPECT_EQ(colour(neon.b_val), grey) << threads - 1 << " threads";
  }
}

// The refinement and the smoothing refuse a null argument, and the NEON steps also a null handle,
// whose pool they would otherwise read, each under its own name before touching anything.
TEST_F(SharedMattingTest, StepsRefuseNullArgumentsUnderTheirNames) {
  using namespace matting;
  TestMat image(RandomMat({4, 4}, CV_8UC3)), trimap({4, 4}, CV_8U), matte({4, 4}, CV_8U),
      delta({4, 4}, CV_8U);
  ZolvicSharedMattingCtx ctx{4, 4, 0, 4, 0};
  SampleList fg, bg;
  ZolvicMat *colours = image.get(), *labels = trimap.get(), *alpha = matte.get(),
            *known = delta.get();
  const ReportCase cases[] = {
      {"refinement without delta",
       [&] { return RefineSampleNone(colours, labels, &ctx, alpha, nullptr); }, -4,
       "RefineSampleNone", "null ptr"},
      {"smoothing without trimap",
       [&] { return LocalSmoothNone(colours, nullptr, &ctx, known, alpha); }, -4, "LocalSmoothNone",
       "null ptr"},
      {"sampling", [&] { return Sample(nullptr, &fg, &bg, labels, &ctx); }, -4, "Sample",
       "null ptr"},
      {"gathering", [&] { return Gathring(nullptr, colours, labels, &ctx, alpha); }, -4, "Gathring",
       "null ptr"},
      {"refinement", [&] { return RefineSample(nullptr, colours, labels, &ctx, alpha, known); }, -4,
       "RefineSample", "null ptr"},
      {"smoothing", [&] { return LocalSmooth(nullptr, colours, labels, &ctx, known, alpha); }, -4,
       "LocalSmooth", "null ptr"},
  };
  ExpectReports(cases, [&](const ReportCase& c) {
    EXPECT_TRUE(ctx.ftuples.empty() && ctx.tuples.empty() && fg.empty()) << c.what;
    EXPECT_TRUE(trimap.untouched() && matte.untouched() && delta.untouched()) << c.what;
  });
}

// An image of no rows goes through every step like any other, and succeeds: the refinement sizes
// the estimates for its one spare entry, which the smoothing empties, and the NEON sampling says
// that it runs on the calling thread.
TEST_F(SharedMattingTest, AnImageOfNoRowsRunsEveryStep) {
  TestMat image({8, 6}, CV_8UC3), trimap({8, 6}, CV_8U), matte({8, 6}, CV_8U);
  TestMat confidence({8, 6}, CV_8U);
  // A header over the same pixels, with height 0 and no reference count; the TestMat owns the
  // memory and must outlive it.
  const auto no_rows = [](ZolvicMat* mat) {
    ZolvicMat view = *mat;
    view.shape.img.h = 0;
    view.ref_count = nullptr;
    return view;
  };
  const ZolvicMat colors = no_rows(image.get()), labels = no_rows(trimap.get());
  ZolvicMat alpha = no_rows(matte.get()), trust = no_rows(confidence.get());
  const struct {
    SharedMattingDriver* kernel;
    const char* printed;
  } cases[] = {{SharedMattingNone, ""}, {SharedMattingNeon, "Sample:single thread\n"}};
  for (const auto& c : cases) {
    const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_NEON, 0);
    ZolvicSharedMattingCtx ctx{8, 0, 1, 4, 1};
    const Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.kernel(handle.get(), &colors, &labels, &ctx, &alpha, &trust), ZOLVIC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    ExpectReported(reports, {});
    EXPECT_TRUE(ctx.ftuples.empty());
    // Emptying a vector leaves its capacity, so this shows that the refinement had sized the list
    // before.
    EXPECT_GE(ctx.ftuples.capacity(), 1u);
    EXPECT_TRUE(matte.untouched());
    EXPECT_TRUE(confidence.untouched());
  }
}

// The sampling starts every pixel's samples afresh, so that lists given to it twice hold the
// same samples, one at most for each direction; a fifth direction, which the sign table has no
// row for, is refused before any walk.
TEST_F(SharedMattingTest, SamplingStartsAfreshAndRefusesAFifthDirection) {
  cv::Mat1b labels(9, 9, uint8_t{128});
  labels.rowRange(0, 3) = 255;
  labels.rowRange(6, 9) = 0;
  TestMat trimap(labels);
  ZolvicSharedMattingCtx ctx{9, 9, 0, 4, 0};
  // Set by hand in place of the expansion; the unknown band is rows 3 to 5, with foreground above
  // and background below, but (3, 1) and (5, 8) start at its borders.
  ctx.unknown = {{4, 4}, {3, 1}, {5, 8}};
  matting::SampleList fs, bs;
  ASSERT_EQ(matting::SampleNone(&fs, &bs, trimap.get(), &ctx), ZOLVIC_OK);
  const auto listed = [](const matting::SampleList& lists) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (const matting::Samples& samples : lists) {
      out.emplace_back();
      for (const matting::Position p : samples) out.back().emplace_back(p.row, p.col);
    }
    return out;
  };
  const auto first_f = listed(fs), first_b = listed(bs);
  ASSERT_EQ(first_f.size(), 3u);
  // (4, 4) walks by (3, 2) down and right, (-2, 3), (-3, -2) and (2, -3), in rows and columns.
  EXPECT_EQ(first_f[0], (std::vector<std::pair<int, int>>{{2, 7}, {1, 2}}));
  // The walk by (3, 2) lands on (7, 6), and its next stop, in row 10, is outside; the walk by (2,
  // -3) lands on (6, 1).
  EXPECT_EQ(first_b[0], (std::vector<std::pair<int, int>>{{7, 6}, {6, 1}}));
  ASSERT_EQ(matting::SampleNone(&fs, &bs, trimap.get(), &ctx), ZOLVIC_OK);
  EXPECT_EQ(listed(fs), first_f);
  EXPECT_EQ(listed(bs), first_b);

  ctx.kg = 5;
  matting::SampleList more_f, more_b;
  const Reports reports;
  EXPECT_EQ(matting::SampleNone(&more_f, &more_b, trimap.get(), &ctx), ZOLVIC_ERR_NULL_PTR);
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_NEON, 0);
  EXPECT_EQ(matting::Sample(handle.get(), &more_f, &more_b, trimap.get(), &ctx),
            ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "SampleNone", "input arguments check fail"},
                           {ZOLVIC_ERR_NULL_PTR, "Sample", "input arguments check fail"}});
  EXPECT_TRUE(more_f.empty());
}

// Each CPU driver refuses any missing argument under its own name, before it writes.
TEST_F(SharedMattingTest, TheDriversRefuseAMissingArgument) {
  TestMat image({8, 6}, CV_8UC3), trimap({8, 6}, CV_8U), matte({8, 6}, CV_8U);
  TestMat confidence({8, 6}, CV_8U);
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_NEON, 0);
  const struct {
    SharedMattingDriver* driver;
    const char* func;
  } drivers[] = {{SharedMattingNone, "SharedMattingNone"},
                 {SharedMattingNeon, "SharedMattingNeon"}};
  for (const auto& d : drivers) {
    for (int missing = 0; missing < 6; ++missing) {
      SCOPED_TRACE(testing::Message() << d.func << " argument " << missing);
      ZolvicSharedMattingCtx ctx{8, 6, 1, 4, 1};
      // Takes pointers of different types and turns the one at the missing place into null, so
      // that each round leaves out exactly one argument.
      const auto given = [&](auto* pointer, int nth) { return nth == missing ? nullptr : pointer; };
      const Reports reports;
      EXPECT_EQ(d.driver(given(handle.get(), 0), given(image.get(), 1), given(trimap.get(), 2),
                         given(&ctx, 3), given(matte.get(), 4), given(confidence.get(), 5)),
                ZOLVIC_ERR_NULL_PTR);
      ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, d.func, "null ptr"}});
      EXPECT_TRUE(matte.untouched());
      EXPECT_TRUE(confidence.untouched());
    }
  }
}

// A list that cannot grow fails its step, which the driver reports by the step's text; the NEON
// driver too, with and without its pool, and it goes no further.
TEST_F(SharedMattingTest, AStepWhoseListCannotGrowFailsTheMatting) {
  const cv::Size size(8, 6);
  cv::Mat1b labels(size, uint8_t{0});
  labels(cv::Rect(4, 0, 4, 6)) = 255;
  labels.col(3) = 128;
  TestMat image(RandomMat(size, CV_8UC3)), trimap(labels), matte(size, CV_8U);
  // ki = 0 keeps column 3 unknown, between known background and foreground, so that the steps
  // before the refinement have pixels to work on.
  const ZolvicSharedMattingParam param = {8, 6, 0, 4, 0, 0};
  const struct {
    int impl;
    uint32_t threads;
    const char* func;
  } cases[] = {{ZOLVIC_IMPL_NONE, 0, "SharedMattingNone"},
               {ZOLVIC_IMPL_NEON, 0, "SharedMattingNeon"},
               {ZOLVIC_IMPL_NEON, 2, "SharedMattingNeon"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.func << " threads " << c.threads);
    const BokehPtr handle = StartBokehFor(c.impl, c.threads);
    TestMat confidence(size, CV_8U);
    const Reports reports;
    // The refinement's list has one spare entry, so the block to refuse holds 8 * 6 + 1 = 49
    // estimates; blocks of other sizes still succeed. The guard is made last, so that it cannot
    // hit the handle or the operands.
    const RefusedBlock refused((size.area() + 1) * sizeof(matting::ZolvicFtuple));
    const int status = ZolvicSharedMatting(handle.get(), image.get(), trimap.get(), &param,
                                           matte.get(), confidence.get());
    EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
    EXPECT_TRUE(reports.Has(ZOLVIC_ERR_NULL_PTR, c.func, "RefineSample fail"))
        << reports.Describe();
    EXPECT_TRUE(confidence.untouched());
  }
}

// A runner reports its failed step under its own name, and the matting then names the kernel.
TEST_F(SharedMattingTest, ReportsAFailedRunByItsRunnerAndKernel) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const Composite scene;
  TestMat image(scene.image, 0, Memory::kIon), trimap(scene.trimap, 0, Memory::kIon);
  TestMat matte(scene.size, CV_8U, 0, Memory::kIon), confidence(scene.size, CV_8U, 0, Memory::kIon);
  const ZolvicSharedMattingParam param = {67, 61, 5, 4, 2, ZOLVIC_IMPL_OPENCL};
  // Without workers, whose start reports on threads of their own.
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_OPENCL, 1);
  // nth counts the kernels enqueued by one matting: the first is the expansion, the second the
  // sampling and the seventh the conversion of the confidence.
  const struct {
    int nth;
    const char* runner;
    const char* kernel;
  } cases[] = {{1, "ExpandknownClKernelRun", "expandknown_kernel"},
               {2, "SampleClKernelRun", "sample_kernel"},
               {7, "ConvertConfiClKernelRun", "ConvertConfidenceKernel"}};
  for (const auto& c : cases) {
    FaultGuard faults;
    faults.FailClCall(c.nth, "clEnqueueNDRangeKernel");
    const Reports reports;
    EXPECT_EQ(ZolvicSharedMatting(handle.get(), image.get(), trimap.get(), &param, matte.get(),
                                  confidence.get()),
              ZOLVIC_ERR_UNKNOWN);
    ExpectReported(reports,
                   {{ZOLVIC_ERR_UNKNOWN, "ZolvicRunClKernel", "clEnqueueNDRangeKernel fail"},
                    {ZOLVIC_ERR_UNKNOWN, c.runner, "ZolvicRunClKernel fail"},
                    {ZOLVIC_ERR_UNKNOWN, "SharedMattingOpencl", c.kernel}},
                   c.kernel);
  }
}

// The GPU matting and each of its runners refuse a missing argument under their own names, before
// they make or run anything.
TEST_F(SharedMattingTest, TheGpuMattingAndItsRunnersRefuseAMissingArgument) {
  TestMat image({8, 6}, CV_8UC3), trimap({8, 6}, CV_8U), matte({8, 6}, CV_8U);
  TestMat confidence({8, 6}, CV_8U);
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_NEON, 0);
  ZolvicSharedMattingCtx ctx{8, 6, 1, 4, 1};
  for (int missing = 0; missing < 6; ++missing) {
    SCOPED_TRACE(testing::Message() << "argument " << missing);
    const auto given = [&](auto* pointer, int nth) { return nth == missing ? nullptr : pointer; };
    const Reports reports;
    EXPECT_EQ(SharedMattingOpencl(given(handle.get(), 0), given(image.get(), 1),
                                  given(trimap.get(), 2), given(&ctx, 3), given(matte.get(), 4),
                                  given(confidence.get(), 5), 0, nullptr),
              ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "SharedMattingOpencl", "null ptr"}});
  }
  EXPECT_TRUE(matte.untouched() && confidence.untouched());

  // Buffers that are not null, for runners without a row.
  const auto some = reinterpret_cast<cl_mem>(&ctx);
  // These handles point to no real buffer and must not reach OpenCL: the null second argument
  // alone has to stop each runner.
  const MattingClBuffer plane = {some, {{1, 8, 1, 0}}};
  ZolvicBokehHandle* h = handle.get();
  const ReportCase cases[] = {
      {"expansion",
       [&] {
         return ExpandknownClKernelRun(h, nullptr, plane, plane, some, some, some, &ctx, 0,
                                       nullptr);
       },
       -4, "ExpandknownClKernelRun", "null ptr"},
      {"sampling",
       [&] { return SampleClKernelRun(h, nullptr, some, some, some, some, &ctx, 1, 0, nullptr); },
       -4, "SampleClKernelRun", "null ptr"},
      {"gathering",
       [&] {
         return GathringClKernelRun(h, nullptr, plane, some, some, some, some, some, some, &ctx, 1,
                                    0, nullptr);
       },
       -4, "GathringClKernelRun", "null ptr"},
      {"known refinement",
       [&] {
         return RefineSampleClKernelRun(h, nullptr, plane, some, some, some, plane, &ctx, 0,
                                        nullptr);
       },
       -4, "RefineSampleClKernelRun", "null ptr"},
      {"unknown refinement",
       [&] {
         return RefineSampleUnClKernelRun(h, nullptr, plane, some, some, some, some, some, some,
                                          &ctx, 1, 0, nullptr);
       },
       -4, "RefineSampleUnClKernelRun", "null ptr"},
      {"smoothing",
       [&] {
         return LocalSmoothClKernelRun(h, nullptr, plane, some, some, some, plane, some, &ctx, 1, 0,
                                       nullptr);
       },
       -4, "LocalSmoothClKernelRun", "null ptr"},
      {"confidence",
       [&] { return ConvertConfiClKernelRun(h, nullptr, some, some, plane, &ctx, 0, nullptr); }, -4,
       "ConvertConfiClKernelRun", "null ptr"},
  };
  ExpectReports(cases);
}

// A matrix that the GPU cannot take in place fails the buffers of the matting, under its own name.
TEST_F(SharedMattingTest, TheGpuMattingNamesABufferItCannotMake) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat image({8, 6}, CV_8UC3, 0, Memory::kIon), trimap({8, 6}, CV_8U, 0, Memory::kIon);
  TestMat matte({8, 6}, CV_8U), confidence({8, 6}, CV_8U, 0, Memory::kIon);
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_OPENCL, 1);
  ZolvicSharedMattingCtx ctx{8, 6, 1, 4, 1};
  const Reports reports;
  EXPECT_EQ(SharedMattingOpencl(handle.get(), image.get(), trimap.get(), &ctx, matte.get(),
                                confidence.get(), 0, nullptr),
            ZOLVIC_ERR_UNKNOWN);
  ExpectReported(reports, {{ZOLVIC_ERR_UNKNOWN, "ZolvicInitClBuffer", "only support ion mem"},
                           {ZOLVIC_ERR_UNKNOWN, "SharedMattingOpencl", "ZolvicInitClBuffer fail"}});
  EXPECT_TRUE(matte.untouched() && confidence.untouched());
}

// Each working matrix that cannot be made fails the GPU matting with its own text, the lists of
// the unknown pixels too, which are made after the expansion.
TEST_F(SharedMattingTest, TheGpuMattingNamesAWorkingMatrixItCannotMake) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const Composite scene;
  TestMat image(scene.image, 0, Memory::kIon), trimap(scene.trimap, 0, Memory::kIon);
  TestMat matte(scene.size, CV_8U, 0, Memory::kIon), confidence(scene.size, CV_8U, 0, Memory::kIon);
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_OPENCL, 1);
  // nth counts the ION allocations of the matting itself, since the operands and the handle exist
  // before the fault is set: the first is the clone, and the tenth belongs to the lists made after
  // the expansion.
  const struct {
    int nth;
    const char* info;
  } cases[] = {{1, "ZolvicCloneMat error"},
               {2, "ZolvicCreateMat fail"},
               {3, "ZolvicCreateMat fail for delta_image"},
               {4, "ZolvicCreateMat fail"},
               {5, "ZolvicCreateMat fail"},
               {10, "ZolvicCreateMat fail"}};
  for (const auto& c : cases) {
    ZolvicSharedMattingCtx ctx{67, 61, 5, 4, 2};
    FaultGuard faults;
    faults.FailIonAllocation(c.nth);
    const Reports reports;
    EXPECT_EQ(SharedMattingOpencl(handle.get(), image.get(), trimap.get(), &ctx, matte.get(),
                                  confidence.get(), 0, nullptr),
              ZOLVIC_ERR_NULL_PTR)
        << c.nth;
    EXPECT_TRUE(reports.Has(ZOLVIC_ERR_NULL_PTR, "SharedMattingOpencl", c.info))
        << c.nth << reports.Describe();
  }
  EXPECT_TRUE(matte.untouched() && confidence.untouched());
}

}  // namespace
}  // namespace zolvic
