// The second difference along each axis, smoothed along the other: one text for the signed
// results and their saturated magnitudes, each a pair of kernels of its own.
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

// The sums of eight windows and of one.
JOIN(SUM, 8) EightSums(global const uchar* src, int step) {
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
  return sums;
}

int OneSum(global const uchar* src, int step) {
  int sum = 0;
  for (int j = 0; j < SIZE; ++j) {
    for (int i = 0; i < SIZE; ++i) {
      sum += (kSmooth[j] * kCurve[i] + kCurve[j] * kSmooth[i]) * src[j * step + i];
    }
  }
  return sum;
}

// The signed pair, of the type SIGNED.
#define DST SIGNED
#define MAIN SIGNED_MAIN
#define REMAINDER SIGNED_REMAINDER
#define Eight(src, step) JOIN(convert_, JOIN(SIGNED, 8_sat))(EightSums(src, step))
#define One(src, step) JOIN(convert_, JOIN(SIGNED, _sat))(OneSum(src, step))
#include "pair.cl"
#undef DST
#undef MAIN
#undef REMAINDER
#undef Eight
#undef One

// The pair of the saturated magnitudes.
#define DST uchar
#define MAIN SCALE_MAIN
#define REMAINDER SCALE_REMAINDER
#define Eight(src, step) convert_uchar8_sat(abs(EightSums(src, step)))
#define One(src, step) convert_uchar_sat(abs(OneSum(src, step)))
#include "pair.cl"
