// Steps are in elements. The kernels reflect the image about its edge pixels, but where the
// dilate says otherwise.

// Exact one place outside; further out it gives some valid index.
int Mirror(int index, int size) {
  const int mirrored = abs(index);
  return mirrored < size ? mirrored : max(2 * size - 2 - mirrored, 0);
}

// Eight columns from x - 1, of which four pixels need the first six.
uchar8 LoadBytes(global const uchar* row, int x, int width) {
  if (x >= 1 && x + 7 <= width) return vload8(0, row + x - 1);
  uchar columns[8];
  for (int k = 0; k < 8; ++k) columns[k] = row[Mirror(x - 1 + k, width)];
  return vload8(0, columns);
}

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
  float4 xx = fx * fx * (scale * scale);
  float4 xy = fx * fy * (scale * scale);
  float4 yy = fy * fy * (scale * scale);
  // The last column, and the last two rows of a row's final partial group, scale each derivative
  // before the products.
  const int4 lane = (int4)(0, 1, 2, 3) + x;
  const int partial = x + 4 > width && y >= height - 2;
  const int4 apart = lane == width - 1 || (int4)(-partial);
  const float4 dx = fx * scale;
  const float4 dy = fy * scale;
  xx = select(xx, dx * dx, apart);
  xy = select(xy, dx * dy, apart);
  yy = select(yy, dy * dy, apart);

  global float* out = dst + y * dst_step + 3 * x;
  vstore3((float3)(xx.s0, xy.s0, yy.s0), 0, out);
  if (x + 1 < width) vstore3((float3)(xx.s1, xy.s1, yy.s1), 1, out);
  if (x + 2 < width) vstore3((float3)(xx.s2, xy.s2, yy.s2), 2, out);
  if (x + 3 < width) vstore3((float3)(xx.s3, xy.s3, yy.s3), 3, out);
}

// The smaller eigenvalue for the sums (xx, xy, yy).
float Eigenvalue(float3 sums) {
  const float a = sums.x * 0.5f;
  const float b = sums.z * 0.5f;
  return (a + b) - sqrt(mad(a - b, a - b, sums.y * sums.y));
}

// One pixel at column x, summed row by row, reflecting about the edges.
float CalDelta(global const float* src, int src_step, int width, int height, int x, int y) {
  float3 sums = (float3)(0.0f);
  for (int r = -1; r <= 1; ++r) {
    global const float* row = src + Mirror(y + r, height) * src_step;
    sums += vload3(Mirror(x - 1, width), row) + vload3(x, row) + vload3(Mirror(x + 1, width), row);
  }
  return Eigenvalue(sums);
}

// Three pixels from the vertical sums of columns x - 1 to x + 3 (with one float to spare), which
// are `low` and `high` in turn.
float3 CalDeltaVector(float8 low, float8 high) {
  return (float3)(Eigenvalue(low.s012 + low.s345 + (float3)(low.s67, high.s0)),
                  Eigenvalue(low.s345 + (float3)(low.s67, high.s0) + high.s123),
                  Eigenvalue((float3)(low.s67, high.s0) + high.s123 + high.s456));
}

// The floats of columns x - 1 on, as two halves, of which the pixels of the group need the first
// fifteen.
void LoadColumns(global const float* row, int x, int width, float8* low, float8* high) {
  if (x >= 1 && x + 4 < width) {
    *low += vload8(0, row + 3 * (x - 1));
    *high += vload8(1, row + 3 * (x - 1));
    return;
  }
  float columns[16];
  for (int k = 0; k < 5; ++k) vstore3(vload3(Mirror(x - 1 + k, width), row), k, columns);
  columns[15] = 0.0f;
  *low += vload8(0, columns);
  *high += vload8(1, columns);
}

// One work item sums the products around three pixels, and writes their corner measures.
kernel void TomasiBoxFilter3x3F32C3(global const float* src, int src_step, int dst_step, int width,
                                    int height, global float* dst) {
  const int x = get_global_id(0) * 3;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  global float* out = dst + y * dst_step;
  const int last = width - 1;
  if (x + 3 > width && y >= height - 2) {
    for (int k = 0; k < 3 && x + k < width; ++k)
      out[x + k] = CalDelta(src, src_step, width, height, x + k, y);
    return;
  }
  float8 low = (float8)(0.0f), high = (float8)(0.0f);
  LoadColumns(src + Mirror(y - 1, height) * src_step, x, width, &low, &high);
  LoadColumns(src + y * src_step, x, width, &low, &high);
  LoadColumns(src + Mirror(y + 1, height) * src_step, x, width, &low, &high);
  float measures[3];
  vstore3(CalDeltaVector(low, high), 0, measures);
  for (int k = 0; k < 3 && x + k < last; ++k) out[x + k] = measures[k];
  if (x <= last && last < x + 3) out[last] = CalDelta(src, src_step, width, height, last, y);
}

// Four maxima of the 3x3 neighbourhoods of columns x to x + 3 from three rows of columns x - 1 on.
float4 DilateVecter(float8 above, float8 centre, float8 below) {
  const float8 columns = fmax(fmax(above, centre), below);
  return fmax(fmax(columns.s0123, columns.s1234), columns.s2345);
}

// Eight floats of a row from column x - 1; columns outside give 0, or reflect.
float8 LoadRow(global const float* row, int x, int width, int zero_outside) {
  if (x >= 1 && x + 7 <= width) return vload8(0, row + x - 1);
  float columns[8];
  for (int k = 0; k < 8; ++k) {
    const int at = x - 1 + k;
    const int inside = at >= 0 && at < width;
    columns[k] = inside ? row[at] : zero_outside ? 0.0f : row[Mirror(at, width)];
  }
  return vload8(0, columns);
}

// One work item writes the 3x3 maxima of four pixels. The first group of a row and the last
// column take 0 beyond the image; the other groups reflect the row above the first and repeat the
// last row.
kernel void TomasiDilateF32C1(global const float* src, int src_step, int dst_step, int width,
                              int height, global float* dst) {
  const int x = get_global_id(0) * 4;
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;

  const int zero = x == 0;
  const float8 zeros = (float8)(0.0f);
  const float8 above = y > 0  ? LoadRow(src + (y - 1) * src_step, x, width, zero)
                       : zero ? zeros
                              : LoadRow(src + src_step, x, width, 0);
  const float8 centre = LoadRow(src + y * src_step, x, width, zero);
  const float8 below = y + 1 < height ? LoadRow(src + (y + 1) * src_step, x, width, zero)
                       : zero         ? zeros
                                      : centre;
  float maxima[4];
  vstore4(DilateVecter(above, centre, below), 0, maxima);

  global float* out = dst + y * dst_step + x;
  const int last = width - 1;
  for (int k = 0; k < 4 && x + k < last; ++k) out[k] = maxima[k];
  if (last < x || last >= x + 4) return;
  // The last column on its own, with 0 beyond the image.
  float largest = 0.0f;
  for (int r = y - 1; r <= y + 1; ++r) {
    if (r < 0 || r >= height) continue;
    for (int c = last - 1; c <= last; ++c) {
      if (c >= 0) largest = fmax(largest, src[r * src_step + c]);
    }
  }
  out[last - x] = largest;
}
