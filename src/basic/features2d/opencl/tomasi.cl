// Steps are in elements. Every kernel reflects the image about its edge pixels.

// Exact one place outside; further out it gives some valid index.
int Mirror(int index, int size) {
  const int mirrored = abs(index);
  return mirrored < size ? mirrored : max(2 * size - 2 - mirrored, 0);
}

// Eight columns from x - 1, of which four pixels need the first six.
#define DEFINE_LOAD(Name, Type)                                              \
  Type##8 Name(global const Type* row, int x, int width) {                   \
    if (x >= 1 && x + 7 <= width) return vload8(0, row + x - 1);             \
    Type columns[8];                                                         \
    for (int k = 0; k < 8; ++k) columns[k] = row[Mirror(x - 1 + k, width)];  \
    return vload8(0, columns);                                               \
  }
DEFINE_LOAD(LoadBytes, uchar)
DEFINE_LOAD(LoadFloats, float)

// One work item writes the gradient products (xx, xy, yy) of four pixels.
kernel void TomasiSobelFilterCovU8C1(global const uchar* src, int src_step, int dst_step, int width,
                                     int height, float scale, global float* dst) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  short8 r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = convert_short8(LoadBytes(src + Mirror(y - 1 + k, height) * src_step, x, width));
  }
  const short8 smooth = r[0] + r[1] + r[1] + r[2];
  const short8 slope = r[2] - r[0];
  const float4 fx = convert_float4(smooth.s2345 - smooth.s0123);
  const float4 fy = convert_float4(slope.s0123 + slope.s1234 + slope.s1234 + slope.s2345);
  const float4 xx = fx * fx * (scale * scale);
  const float4 xy = fx * fy * (scale * scale);
  const float4 yy = fy * fy * (scale * scale);

  global float* out = dst + y * dst_step + 3 * x;
  vstore3((float3)(xx.s0, xy.s0, yy.s0), 0, out);
  if (x + 1 < width) vstore3((float3)(xx.s1, xy.s1, yy.s1), 1, out);
  if (x + 2 < width) vstore3((float3)(xx.s2, xy.s2, yy.s2), 2, out);
  if (x + 3 < width) vstore3((float3)(xx.s3, xy.s3, yy.s3), 3, out);
}

// The smaller eigenvalue for the sums (xx, xy, yy).
float CalDelta(float3 sums) {
  const float a = sums.x * 0.5f;
  const float b = sums.z * 0.5f;
  return (a + b) - sqrt(mad(a - b, a - b, sums.y * sums.y));
}

// One work item sums the products around three pixels, and writes their corner measures.
kernel void TomasiBoxFilter3x3F32C3(global const float* src, int src_step, int dst_step, int width,
                                    int height, global float* dst) {
  const int x = get_global_id(0) * 3;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  global const float* above = src + Mirror(y - 1, height) * src_step;
  global const float* centre = src + y * src_step;
  global const float* below = src + Mirror(y + 1, height) * src_step;
  float3 columns[5];
  for (int k = 0; k < 5; ++k) {
    const int at = Mirror(x - 1 + k, width);
    columns[k] = vload3(at, above) + vload3(at, centre) + vload3(at, below);
  }
  for (int k = 0; k < 3 && x + k < width; ++k) {
    dst[y * dst_step + x + k] = CalDelta(columns[k] + columns[k + 1] + columns[k + 2]);
  }
}

// One work item writes the 3x3 maxima of four pixels.
kernel void TomasiDilateF32C1(global const float* src, int src_step, int dst_step, int width,
                              int height, global float* dst) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  float8 r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = LoadFloats(src + Mirror(y - 1 + k, height) * src_step, x, width);
  }
  const float8 columns = fmax(fmax(r[0], r[1]), r[2]);
  const float4 maxima = fmax(fmax(columns.s0123, columns.s1234), columns.s2345);

  global float* out = dst + y * dst_step + x;
  if (x + 4 <= width) {
    vstore4(maxima, 0, out);
    return;
  }
  out[0] = maxima.s0;
  if (x + 1 < width) out[1] = maxima.s1;
  if (x + 2 < width) out[2] = maxima.s2;
}
