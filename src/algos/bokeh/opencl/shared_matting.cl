// Shared matting. A work item is a pixel, or an entry of the list of unknown pixels. `labels` is
// the expanded trimap, and after the gathering holds the first alphas. Working maps are tight.
#include "matting_costs.cl"

#define BACKGROUND ZOLVIC_BOKEH_SM_BACKGROUND_TRI_VALUE
#define FOREGROUND ZOLVIC_BOKEH_SM_FOREGROUND_TRI_VALUE
#define DIRECTIONS 4
#define AT(p) ((p).y * size.x + (p).x)

#define TAKE_PIXEL(p)                                        \
  const int2 p = (int2)(get_global_id(0), get_global_id(1)); \
  if (any(p >= size)) return

#define TAKE_UNKNOWN(i, p)                        \
  const int i = get_global_id(0);                 \
  if (i >= count || get_global_id(1) > 0) return; \
  const int2 p = list[i]

// The best pair of samples, and the colour variance around each.
typedef struct {
  uchar4 f_val, b_val;
  float sigmaf, sigmab;
  int flag;  // 1 when there is a pair, else -1.
} ZolvicTupleCl;

// A pixel's refined estimate.
typedef struct {
  float f_val[3], b_val[3];
  float alphar, confidence;
} ZolvicFtupleCl;

constant int e_xystep[6][2] = {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}};
constant int quadrant[DIRECTIONS][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

bool IsKnown(uchar label) { return label == BACKGROUND || label == FOREGROUND; }

void SetEstimate(global ZolvicFtupleCl* estimate, float3 f, float3 b, float alpha,
                 float confidence) {
  vstore3(f, 0, estimate->f_val);
  vstore3(b, 0, estimate->b_val);
  estimate->alphar = alpha;
  estimate->confidence = confidence;
}

// The label of the first known pixel of like colour in square rings of growing size, else its own.
uchar NearLabel(Image image, global const uchar* trimap, int pitch, int2 p, int ki, float kc) {
#define TRY(at_x, at_y)                                                            \
  {                                                                                \
    const int2 q = (int2)(at_x, at_y);                                             \
    const long2 way = convert_long2(q - p);                                        \
    const uchar label = trimap[q.y * pitch + q.x];                                 \
    if (IsKnown(label) && way.x * way.x + way.y * way.y <= (long)ki * ki &&        \
        SquaredDistance(ColorAt(image, p), ColorAt(image, q)) <= trunc(kc * kc)) { \
      return label;                                                                \
    }                                                                              \
  }
  for (int k = 1; k <= min(ki, max(image.size.x, image.size.y)); ++k) {
    const int2 first = max(p - k, (int2)(0)), last = min(p + k, image.size - 1);
    for (int y = first.y; y <= last.y; ++y) {
      TRY(first.x, y)
      TRY(last.x, y)
    }
    for (int x = first.x; x <= last.x; ++x) {
      TRY(x, first.y)
      TRY(x, last.y)
    }
  }
  return trimap[p.y * pitch + p.x];
}

kernel void expandknown_kernel(global const uchar* colors, int4 steps, int2 size,
                               global const uchar* trimap, int pitch, int ki, float kc,
                               global uchar* labels, global int2* list, global int* count) {
  TAKE_PIXEL(p);
  const Image image = {colors, steps, size};
  uchar label = trimap[p.y * pitch + p.x];
  if (!IsKnown(label)) label = NearLabel(image, trimap, pitch, p, ki, kc);
  labels[AT(p)] = label;
  if (!IsKnown(label)) list[atomic_inc(count)] = p;
}

// The first pixel with `label` on the walk from `p`, or (-1, -1).
int2 Walk(global const uchar* labels, int2 size, int2 p, int2 stride, uchar label) {
  for (p += stride; all(p >= 0) && all(p < size); p += stride) {
    if (labels[AT(p)] == label) return p;
  }
  return (int2)(-1);
}

kernel void sample_kernel(int2 size, global const uchar* labels, global const int2* list, int count,
                          int kg, global int2* f_samples, global int2* b_samples) {
  TAKE_UNKNOWN(i, p);
  for (int d = 0; d < kg; ++d) {
    const int2 odd_stride = vload2((p.x + p.y) % 6, e_xystep[0]) * vload2(d, quadrant[0]);
    const int2 stride = d % 2 == 0 ? odd_stride.yx : odd_stride;
    f_samples[DIRECTIONS * i + d] = Walk(labels, size, p, stride, FOREGROUND);
    b_samples[DIRECTIONS * i + d] = Walk(labels, size, p, stride, BACKGROUND);
  }
}

kernel void gathring_kernel(global const uchar* colors, int4 steps, int2 size, global uchar* labels,
                            global const int2* list, int count, int kg,
                            global const int2* f_samples, global const int2* b_samples,
                            global ZolvicTupleCl* tuples, global int* index) {
  TAKE_UNKNOWN(i, p);
  const Image image = {colors, steps, size};
  global const int2* fs = f_samples + DIRECTIONS * i;
  global const int2* bs = b_samples + DIRECTIONS * i;
  const float to_background = LeastEnergy(image, p, bs, kg);
  const float pfp = to_background / (LeastEnergy(image, p, fs, kg) + to_background + 1e-20f);

  float least = 1e25f;
  int2 best_f = (int2)(-1), best_b = (int2)(-1);
  for (int f = 0; f < kg; ++f) {
    for (int b = 0; b < kg; ++b) {
      if (fs[f].x < 0 || bs[b].x < 0) continue;
      const float cost = PairCost(image, p, fs[f], bs[b], pfp);
      if (cost < least) {
        least = cost;
        best_f = fs[f];
        best_b = bs[b];
      }
    }
  }

  index[AT(p)] = i;
  tuples[i].flag = best_f.x < 0 ? -1 : 1;
  if (best_f.x < 0) return;
  const float3 f_color = ColorAt(image, best_f), b_color = ColorAt(image, best_b);
  tuples[i].f_val = convert_uchar4((float4)(f_color, 0));
  tuples[i].b_val = convert_uchar4((float4)(b_color, 0));
  tuples[i].sigmaf = Sigma2(image, best_f);
  tuples[i].sigmab = Sigma2(image, best_b);
  labels[AT(p)] = convert_uchar_sat(255 * Alpha(ColorAt(image, p), f_color, b_color));
}

kernel void RefineSampleKnownMatteKernel(global const uchar* colors, int4 steps, int2 size,
                                         global const uchar* labels, global uchar* delta,
                                         global ZolvicFtupleCl* estimates, global uchar* matte,
                                         int matte_pitch) {
  TAKE_PIXEL(p);
  const uchar label = labels[AT(p)];
  delta[AT(p)] = IsKnown(label);
  if (!IsKnown(label)) return;
  const Image image = {colors, steps, size};
  SetEstimate(estimates + AT(p), ColorAt(image, p), ColorAt(image, p), label == FOREGROUND, 1);
  matte[p.y * matte_pitch + p.x] = label;
}

kernel void RefineSampleUnknownMatteKernel(global const uchar* colors, int4 steps, int2 size,
                                           global const uchar* delta, global const int2* list,
                                           int count, global const ZolvicTupleCl* tuples,
                                           global const int* index,
                                           global ZolvicFtupleCl* estimates, global float* trust) {
  TAKE_UNKNOWN(i, p);
  const Image image = {colors, steps, size};
  const float3 color = ColorAt(image, p);

  // The three neighbours' pairs that explain the pixel best; the last entry takes what drops out.
  float least[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  int best[4] = {-1, -1, -1, -1};
  FOR_EACH_AROUND(q, p, ZOLVIC_BOKEH_SM_SAMPLE_REFINE_RADIUS, size) {
    if (delta[AT(q)] || tuples[index[AT(q)]].flag != 1) continue;
    const int other = index[AT(q)];
    const float distortion = Distortion(color, convert_float4(tuples[other].f_val).xyz,
                                        convert_float4(tuples[other].b_val).xyz);
    for (int rank = 2; rank >= 0 && distortion < least[rank]; --rank) {
      least[rank + 1] = least[rank];
      best[rank + 1] = best[rank];
      least[rank] = distortion;
      best[rank] = other;
    }
  }

  // A colour, and the variance around it.
  float4 f_mean = 0, b_mean = 0;
  int used = 0;
  for (; used < 3 && best[used] >= 0; ++used) {
    const ZolvicTupleCl pair = tuples[best[used]];
    f_mean += (float4)(convert_float4(pair.f_val).xyz, pair.sigmaf);
    b_mean += (float4)(convert_float4(pair.b_val).xyz, pair.sigmab);
  }
  f_mean /= (float)max(used, 1);
  b_mean /= (float)max(used, 1);

  const float3 f = SquaredDistance(color, f_mean.xyz) < f_mean.w ? color : f_mean.xyz;
  const float3 b = SquaredDistance(color, b_mean.xyz) < b_mean.w ? color : b_mean.xyz;
  const float confidence = all(f == b) ? 1e-8f : Trust(color, f_mean.xyz, b_mean.xyz);
  SetEstimate(estimates + AT(p), f, b, Alpha(color, f, b), confidence);
  trust[AT(p)] = confidence;
}

// Of a weighted sum whose last component is the weight.
float3 Mean(float4 sum) { return clamp(sum.xyz / (sum.w + 1e-20f), 0.0f, 255.0f); }

// The smoothing's weights by the offset (dx, dy) from the pixel, at [dy + 5][dx + 5]: the disc of
// radius 3 sigma without its centre, sigma squared being LOCAL_SMOOTH_NUM / (9 pi), and the
// Gaussian exp(-(dx * dx + dy * dy) / sigma squared) on it.
#define SMOOTH_REACH 5
constant float kDisc[11][11] = {
    {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0},
    {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0},
};
constant float kGaussian[11][11] = {
    {0, 0, 0, 0.000274775317f, 0.000641740335f, 0.000851438323f, 0.000641740335f, 0.000274775317f, 0, 0, 0},
    {0, 0, 0.000851438323f, 0.00350043946f, 0.00817530882f, 0.0108467108f, 0.00817530882f, 0.00350043946f, 0.000851438323f, 0, 0},
    {0, 0.000851438323f, 0.0061618383f, 0.0253325943f, 0.0591645129f, 0.07849738f, 0.0591645129f, 0.0253325943f, 0.0061618383f, 0.000851438323f, 0},
    {0.000274775317f, 0.00350043946f, 0.0253325943f, 0.104147539f, 0.243237555f, 0.322718978f, 0.243237555f, 0.104147539f, 0.0253325943f, 0.00350043946f, 0.000274775317f},
    {0.000641740335f, 0.00817530882f, 0.0591645129f, 0.243237555f, 0.568083584f, 0.753713191f, 0.568083584f, 0.243237555f, 0.0591645129f, 0.00817530882f, 0.000641740335f},
    {0.000851438323f, 0.0108467108f, 0.07849738f, 0.322718978f, 0.753713191f, 0, 0.753713191f, 0.322718978f, 0.07849738f, 0.0108467108f, 0.000851438323f},
    {0.000641740335f, 0.00817530882f, 0.0591645129f, 0.243237555f, 0.568083584f, 0.753713191f, 0.568083584f, 0.243237555f, 0.0591645129f, 0.00817530882f, 0.000641740335f},
    {0.000274775317f, 0.00350043946f, 0.0253325943f, 0.104147539f, 0.243237555f, 0.322718978f, 0.243237555f, 0.104147539f, 0.0253325943f, 0.00350043946f, 0.000274775317f},
    {0, 0.000851438323f, 0.0061618383f, 0.0253325943f, 0.0591645129f, 0.07849738f, 0.0591645129f, 0.0253325943f, 0.0061618383f, 0.000851438323f, 0},
    {0, 0, 0.000851438323f, 0.00350043946f, 0.00817530882f, 0.0108467108f, 0.00817530882f, 0.00350043946f, 0.000851438323f, 0, 0},
    {0, 0, 0, 0.000274775317f, 0.000641740335f, 0.000851438323f, 0.000641740335f, 0.000274775317f, 0, 0, 0},
};

kernel void LocalSmoothKernel(global const uchar* colors, int4 steps, int2 size,
                              global const uchar* delta, global const int2* list, int count,
                              global const ZolvicFtupleCl* estimates, global uchar* matte,
                              int matte_pitch, global float* trust) {
  TAKE_UNKNOWN(i, p);
  global const ZolvicFtupleCl* own = estimates + AT(p);
  float4 f_sum = 0, b_sum = 0, contrast_sum = 0, alpha_sum = 0;
  FOR_EACH_AROUND(q, p, SMOOTH_REACH, size) {
    const int2 at = q - p + SMOOTH_REACH;
    const float gaussian = kGaussian[at.y][at.x], disc = kDisc[at.y][at.x];
    global const ZolvicFtupleCl* other = estimates + AT(q);
    const float3 f = vload3(0, other->f_val), b = vload3(0, other->b_val);
    const float alpha = other->alphar, trusted = other->confidence;
    const float color_weight = gaussian * trusted * fabs(alpha - own->alphar);
    f_sum += color_weight * alpha * (float4)(f, 1);
    b_sum += color_weight * (1 - alpha) * (float4)(b, 1);
    const float contrast_weight = disc * trusted * alpha * (1 - alpha);
    contrast_sum += contrast_weight * (float4)(distance(f, b), 0, 0, 1);
    const float alpha_weight = disc * (trusted * gaussian + delta[AT(q)]);
    alpha_sum += alpha_weight * (float4)(alpha, 0, 0, 1);
  }
  // The pixel's own terms, with its confidence for the Gaussian's weight.
  {
    const float3 f = vload3(0, own->f_val), b = vload3(0, own->b_val);
    const float alpha = own->alphar, trusted = own->confidence;
    f_sum += trusted * alpha * (float4)(f, 1);
    b_sum += trusted * (1 - alpha) * (float4)(b, 1);
    contrast_sum += trusted * alpha * (1 - alpha) * (float4)(distance(f, b), 0, 0, 1);
    alpha_sum += (trusted + delta[AT(p)]) * (float4)(alpha, 0, 0, 1);
  }

  const Image image = {colors, steps, size};
  const float3 color = ColorAt(image, p), f = Mean(f_sum), b = Mean(b_sum);
  const float usual = Mean(contrast_sum).x, alpha_mean = Mean(alpha_sum).x;
  const float confidence = fmin(1.0f, distance(f, b) / usual) * Trust(color, f, b);
  const float alpha =
      confidence * Alpha(color, f, b) + (1 - confidence) * clamp(alpha_mean, 0.0f, 1.0f);
  matte[p.y * matte_pitch + p.x] = convert_uchar_sat(255 * alpha);
  trust[AT(p)] = confidence;
}

kernel void ConvertConfidenceKernel(int2 size, global const uchar* labels,
                                    global const float* trust, global uchar* confidence, int pitch) {
  TAKE_PIXEL(p);
  confidence[p.y * pitch + p.x] = IsKnown(labels[AT(p)]) ? ZOLVIC_BOKEH_SM_GREATEST_CONFIDENCE
                                                         : convert_uchar_sat(255 * trust[AT(p)]);
}
