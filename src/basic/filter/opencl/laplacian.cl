// The second difference along each axis, smoothed along the other. A DST of uchar takes the
// saturated magnitude.
#include "common.cl"

#if APERTURE == 1
constant short kSmooth[] = {0, 1, 0}, kCurve[] = {1, -2, 1};
#elif APERTURE == 3
constant short kSmooth[] = {1, 2, 1}, kCurve[] = {1, -2, 1};
#elif APERTURE == 5
constant short kSmooth[] = {1, 4, 6, 4, 1}, kCurve[] = {1, 0, -2, 0, 1};
#else
constant short kSmooth[] = {1, 6, 15, 20, 15, 6, 1}, kCurve[] = {1, 2, -1, -4, -1, 2, 1};
#endif

// Sums down a column always fit 16 bits.
#if APERTURE == 7
#define SUM int
#else
#define SUM short
#endif

#define RESULT(sum, to_dst) (sizeof(DST) == 1 ? to_dst(abs(sum)) : to_dst(sum))

JOIN(DST, 8) Eight(global const uchar* src, int step) {
  short16 smoothed_down = 0, curved_down = 0;
#pragma unroll
  for (int j = 0; j < SIZE; ++j) {
    const short16 row = convert_short16(vload16(0, src + j * step));
    smoothed_down += kSmooth[j] * row;
    curved_down += kCurve[j] * row;
  }
  // Widened in halves: 16 ints that cross a built-in's boundary are refused without 512-bit
  // registers.
  SUM smoothed[16], curved[16];
#define WIDEN(half) JOIN(convert_, JOIN(SUM, 8))(half)
  vstore8(WIDEN(smoothed_down.lo), 0, smoothed);
  vstore8(WIDEN(smoothed_down.hi), 1, smoothed);
  vstore8(WIDEN(curved_down.lo), 0, curved);
  vstore8(WIDEN(curved_down.hi), 1, curved);

  JOIN(SUM, 8) sums = 0;
#pragma unroll
  for (int i = 0; i < SIZE; ++i) {
    sums += (SUM)kCurve[i] * vload8(0, smoothed + i) + (SUM)kSmooth[i] * vload8(0, curved + i);
  }
  return RESULT(sums, JOIN(convert_, JOIN(DST, 8_sat)));
}

DST One(global const uchar* src, int step) {
  int sum = 0;
  for (int j = 0; j < SIZE; ++j) {
    for (int i = 0; i < SIZE; ++i) {
      sum += (kSmooth[j] * kCurve[i] + kCurve[j] * kSmooth[i]) * src[j * step + i];
    }
  }
  return RESULT(sum, JOIN(convert_, JOIN(DST, _sat)));
}

#include "pair.cl"
