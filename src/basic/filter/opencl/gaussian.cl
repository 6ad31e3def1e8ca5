// The taps are whole numbers, and so is every sum. Floats hold them exactly up to where the result
// saturates.
#include "common.cl"

#define DST uchar

// The kernels of each size, and their taps from the outermost to the centre.
#if RADIUS == 1
#define MAIN Gaussian3x3SigmaXU8C1Align8
#define REMAINDER Gaussian3x3SigmaXU8C1Rem
#define EXTRA_PARAMETER , float conv_filter0, float conv_filter1
#define TAPS (float8)(conv_filter0, conv_filter1, 0, 0, 0, 0, 0, 0)
#elif RADIUS == 2
#define MAIN Gaussian5x5SigmaXU8C1Align8
#define REMAINDER Gaussian5x5SigmaXU8C1Rem
#define EXTRA_PARAMETER , float conv_filter0, float conv_filter1, float conv_filter2
#define TAPS (float8)(conv_filter0, conv_filter1, conv_filter2, 0, 0, 0, 0, 0)
#elif RADIUS == 3
#define MAIN Gaussian7x7SigmaXU8C1Align8
#define REMAINDER Gaussian7x7SigmaXU8C1Rem
#define EXTRA_PARAMETER \
  , float conv_filter0, float conv_filter1, float conv_filter2, float conv_filter3
#define TAPS (float8)(conv_filter0, conv_filter1, conv_filter2, conv_filter3, 0, 0, 0, 0)
#elif RADIUS == 4
#define MAIN Gaussian9x9SigmaXU8C1Align8
#define REMAINDER Gaussian9x9SigmaXU8C1Rem
#define EXTRA_PARAMETER \
  , float conv_filter0, float conv_filter1, float conv_filter2, float conv_filter3, \
      float conv_filter4
#define TAPS \
  (float8)(conv_filter0, conv_filter1, conv_filter2, conv_filter3, conv_filter4, 0, 0, 0)
#else
#define MAIN Gaussian11x11SigmaXU8C1Align8
#define REMAINDER Gaussian11x11SigmaXU8C1Rem
#define EXTRA_PARAMETER \
  , float conv_filter0, float conv_filter1, float conv_filter2, float conv_filter3, \
      float conv_filter4, float conv_filter5
#define TAPS                                                                             \
  (float8)(conv_filter0, conv_filter1, conv_filter2, conv_filter3, conv_filter4, conv_filter5, \
           0, 0)
#endif
#define EXTRA , TAPS

// The largest sizes read the image itself, and leave its frame to the CPU: they are given the
// whole image's height and widths.
#if RADIUS > 3
#define INSET RADIUS
#endif
#define SPAN (RADIUS > 4 ? 18 : 16)

// `taps` run from the outermost to the centre.
float Tap(float8 taps, int i) {
  float all[8];
  vstore8(taps, 0, all);
  return all[i];
}

// Sets `sum` to the weighted sum of TERM(0) to TERM(SIZE - 1).
#define WEIGH(sum, TERM)                  \
  sum = Tap(taps, RADIUS) * TERM(RADIUS); \
  for (int d = 0; d < RADIUS; ++d) sum += Tap(taps, d) * (TERM(d) + TERM(SIZE - 1 - d))

float Column(global const uchar* src, int step, float8 taps) {
#define PIXEL(j) (float)src[(j) * step]
  float WEIGH(sum, PIXEL);
  return sum;
}

// The sums down the first 16 columns go in two halves: a 16-wide vector of floats that crosses a
// built-in's boundary is refused on a processor without 512-bit registers.
uchar8 Eight(global const uchar* src, int step, float8 taps) {
#define LEFT(j) convert_float8(vload8(0, src + (j) * step))
#define RIGHT(j) convert_float8(vload8(1, src + (j) * step))
  float8 WEIGH(left, LEFT);
  float8 WEIGH(right, RIGHT);
  float columns[SPAN];
  vstore8(left, 0, columns);
  vstore8(right, 1, columns);
  for (int i = 16; i < SPAN; ++i) columns[i] = Column(src + i, step, taps);

#define COLUMNS(i) vload8(0, columns + (i))
  float8 WEIGH(sums, COLUMNS);
  return convert_uchar8(min((convert_uint8_sat(sums) + 32768) >> 16, (uint8)255));
}

uchar One(global const uchar* src, int step, float8 taps) {
#define COLUMN(i) Column(src + (i), step, taps)
  float WEIGH(sum, COLUMN);
  return convert_uchar(min((convert_uint_sat(sum) + 32768) >> 16, 255u));
}

#include "pair.cl"
