// The colour arithmetic of shared matting, and the terms that score a pair of samples.

typedef struct {
  global const uchar* data;
  int4 steps;  // Bytes to the next pixel, row and channel.
  int2 size;
} Image;

// Loops `q`, row by row, over the pixels within `radius` of `p` on both axes.
#define FOR_EACH_AROUND(q, p, radius, size)                                              \
  for (int2 q = max(p - radius, (int2)(0)); q.y <= min(p.y + radius, size.y - 1); ++q.y) \
    for (q.x = max(p.x - radius, 0); q.x <= min(p.x + radius, size.x - 1); ++q.x)

float3 ColorAt(Image image, int2 p) {
  global const uchar* pixel = image.data + p.x * image.steps.x + p.y * image.steps.y;
  return (float3)(pixel[0], pixel[image.steps.z], pixel[2 * image.steps.z]);
}

float SquaredDistance(float3 a, float3 b) { return dot(a - b, a - b); }

float Alpha(float3 color, float3 f, float3 b) {
  return clamp(dot(color - b, f - b) / (SquaredDistance(f, b) + 1e-7f), 0.0f, 1.0f);
}

// How far `color` is from the nearest mix of the two, in units of 255.
float Distortion(float3 color, float3 f, float3 b) {
  return sqrt(SquaredDistance(color, mix(b, f, Alpha(color, f, b)))) / 255;
}

float Trust(float3 color, float3 f, float3 b) { return exp(-10 * Distortion(color, f, b)); }

// The squared colour steps along the line between two pixels.
float PathEnergy(Image image, int2 from, int2 to) {
  const int steps = max(abs(to.x - from.x), abs(to.y - from.y));
  float energy = 0;
  float3 previous = ColorAt(image, from);
  for (int i = 1; i <= steps; ++i) {
    const int2 way = convert_int2_rte(convert_float2(to - from) * i / steps);
    const float3 color = ColorAt(image, from + way);
    energy += SquaredDistance(color, previous);
    previous = color;
  }
  return energy;
}

float LeastEnergy(Image image, int2 p, global const int2* samples, int count) {
  float least = 1e25f;
  for (int i = 0; i < count; ++i) {
    if (samples[i].x >= 0) least = fmin(least, PathEnergy(image, p, samples[i]));
  }
  return least;
}

// The cost of explaining `p` by the samples at `f` and `b`; `pfp` is the probability of foreground.
float PairCost(Image image, int2 p, int2 f, int2 b, float pfp) {
  const float3 f_color = ColorAt(image, f), b_color = ColorAt(image, b);
  float np = 0;
  // The window keeps to rows and columns 0 to size - radius: a size of size - radius + 1.
  const int2 bounds = image.size - ZOLVIC_BOKEH_SM_NP_RADIUS + 1;
  FOR_EACH_AROUND(q, p, ZOLVIC_BOKEH_SM_NP_RADIUS, bounds) {
    const float distortion = Distortion(ColorAt(image, q), f_color, b_color);
    np += distortion * distortion;
  }
  const float ap = pfp + (1 - 2 * pfp) * Alpha(ColorAt(image, p), f_color, b_color);
  return pown(np, ZOLVIC_BOKEH_SM_POW_NP) * pown(ap, ZOLVIC_BOKEH_SM_POW_AP) *
         pown(length(convert_float2(p - f)), ZOLVIC_BOKEH_SM_POW_DPF) *
         pown(length(convert_float2(p - b)), ZOLVIC_BOKEH_SM_POW_DPB);
}

// The mean squared difference between a sample and its window.
float Sigma2(Image image, int2 sample) {
  float sum = 0, count = 0;
  FOR_EACH_AROUND(q, sample, ZOLVIC_BOKEH_SM_SIGMA_RADIUS, image.size) {
    sum += SquaredDistance(ColorAt(image, sample), ColorAt(image, q));
    count += 1;
  }
  return sum / count;
}
