// The three sizes of Filter2D, each a kernel of its own: every program of the family holds all
// three and runs the one that it names.
#include "common.cl"

#define SRC uchar
#define DST uchar
#define BORDER 2  // Replicate.
#define PIXELS 4  // Of the Store that edges.cl brings; these kernels store their own.
#include "edges.cl"
#undef PIXELS

#define CONVERT(type, mode) JOIN(JOIN(convert_, JOIN(type, PIXELS)), mode)

// The taps have 12 fraction bits; the sums are rounded to the nearest integer, halves up.
int Rounded(float sum) { return add_sat(convert_int_sat(sum), 2048) >> 12; }

#define RADIUS 1
#define PIXELS 4
#define MAIN filter2du8c1_3x3_cl
#define ROW_LEFT_CAL RowLeftCal_3x3
#include "filter2d_size.cl"
#undef RADIUS
#undef PIXELS
#undef MAIN
#undef ROW_LEFT_CAL

#define RADIUS 2
#define PIXELS 4
#define MAIN filter2du8c1_5x5_cl
#define ROW_LEFT_CAL RowLeftCal_5x5
#include "filter2d_size.cl"
#undef RADIUS
#undef PIXELS
#undef MAIN
#undef ROW_LEFT_CAL

#define RADIUS 3
#define PIXELS 2
#define MAIN filter2du8c1_7x7_cl
#define ROW_LEFT_CAL RowLeftCal_7x7
#include "filter2d_size.cl"
