// Bilinear sampling with aligned pixel centres, for one column or a vector of N columns.

// `weight` belongs to the second tap. Beyond the outer centres the edge pixel stands alone.
#define DEFINE_TAPS(N)                                                             \
  typedef struct {                                                                 \
    int##N first, second;                                                          \
    float##N weight;                                                               \
  } Taps##N;                                                                       \
                                                                                   \
  float##N Centre##N(int##N at, float scale) {                                     \
    return (convert_float##N(at) + 0.5f) * scale - 0.5f;                           \
  }                                                                                \
                                                                                   \
  Taps##N ClampTaps##N(float##N left, float##N fraction, int size) {               \
    const int##N index = convert_int##N(left);                                     \
    Taps##N taps;                                                                  \
    taps.first = clamp(index, (int##N)(0), (int##N)(max(size - 2, 0)));            \
    taps.second = min(taps.first + 1, (int##N)(size - 1));                         \
    taps.weight = index < 0 ? (float##N)(0.0f) : fraction;                         \
    taps.weight = index >= size - 1 ? (float##N)(1.0f) : taps.weight;              \
    return taps;                                                                   \
  }                                                                                \
                                                                                   \
  Taps##N TapsAt##N(int##N at, float scale, int size) {                            \
    const float##N centre = Centre##N(at, scale);                                  \
    return ClampTaps##N(floor(centre), centre - floor(centre), size);              \
  }

DEFINE_TAPS()
DEFINE_TAPS(2)
DEFINE_TAPS(4)
DEFINE_TAPS(8)

#define GATHER(row, at) (float)(row[at])
#define GATHER2(row, at) (float2)(row[at.s0], row[at.s1])
#define GATHER4(row, at) (float4)(GATHER2(row, at.lo), GATHER2(row, at.hi))
#define GATHER8(row, at) (float8)(GATHER4(row, at.lo), GATHER4(row, at.hi))
#define BLEND(a, b, weight) ((a) * (1.0f - (weight)) + (b) * (weight))

// Defines SampleN for a source of Pixel, whose pitch is in elements.
#define DEFINE_SAMPLE(N, Pixel)                                                             \
  float##N Sample##N(global const Pixel* src, int pitch, Taps##N x, Taps y) {               \
    global const Pixel* top = src + mul24(y.first, pitch);                                  \
    global const Pixel* bottom = src + mul24(y.second, pitch);                              \
    return BLEND(BLEND(GATHER##N(top, x.first), GATHER##N(top, x.second), x.weight),        \
                 BLEND(GATHER##N(bottom, x.first), GATHER##N(bottom, x.second), x.weight),  \
                 y.weight);                                                                 \
  }

// From pixels to elements.
Taps Interleaved(Taps taps, int channels) {
  taps.first *= channels;
  taps.second *= channels;
  return taps;
}
