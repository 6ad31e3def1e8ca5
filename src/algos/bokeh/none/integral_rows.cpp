/*
 * Works row by row on matrices whose shapes have been checked first, either multiplying two of
 * them element by element or turning a row into its running sums. The two sum functions differ
 * just in the input's element type and share one template. Each passes in its own call site, so
 * that a failure is reported under the name that was called.
 */
#include "algos/bokeh/none/integral_rows.h"

namespace zolvic {
namespace {

bool SameShape(const ZolvicMat& a, const ZolvicMat& b) {
  return a.height() == b.height() && a.width() == b.width() && a.channels() == b.channels();
}

template <typename In>
int IntegrateRows(const ZolvicMat* in, const ZolvicMat* out, CallSite site) {
  // Without an input its shape could not be read.
  if (!in || !out) return Fail(ZOLVIC_ERR_NULL_PTR, "null ptr", site);
  if (in->channels() != 1 || !SameShape(*in, *out)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "bad size", site);
  }
  const PlaneView<const In> from = PlaneOf<const In>(*in);
  const PlaneView<uint32_t> to = PlaneOf<uint32_t>(*out);
  for (int y = 0; y < from.height; ++y) {
    const In* values = from.row(y);
    uint32_t* sums = to.row(y);
    // Restarts on each row, so no sum carries over from the row above: 3, 1, 4 become 3, 4, 8. The
    // difference of two sums stays right across a wrap, as long as the span's true sum fits in 32
    // bits.
    uint32_t sum = 0;
    for (int x = 0; x < from.width; ++x) sums[x] = sum += values[x];
  }
  return ZOLVIC_OK;
}

}  // namespace

int MatMulMatU8U16U32C(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* out) {
  if (!a || !b || !out) return Fail(ZOLVIC_ERR_NULL_PTR, "null ptr");
  if (!SameShape(*a, *b) || !SameShape(*a, *out)) return Fail(ZOLVIC_ERR_NULL_PTR, "bad size");
  const PlaneView<const uint8_t> left = PlaneOf<const uint8_t>(*a);
  const PlaneView<const uint16_t> right = PlaneOf<const uint16_t>(*b);
  const PlaneView<uint32_t> product = PlaneOf<uint32_t>(*out);
  // Interleaved channels are multiplied as one run: 4 pixels of 3 channels are 12 products.
  const int count = left.width * left.channels;
  for (int y = 0; y < left.height; ++y) {
    const uint8_t* first = left.row(y);
    const uint16_t* second = right.row(y);
    uint32_t* to = product.row(y);
    // The largest product, 255 x 65535 = 16711425, fits in 32 bits.
    for (int x = 0; x < count; ++x) to[x] = uint32_t{first[x]} * second[x];
  }
  return ZOLVIC_OK;
}

int IntergralRowU16U32C(const ZolvicMat* in, const ZolvicMat* out) {
  return IntegrateRows<uint16_t>(in, out, CallSite(__LINE__, __func__));
}

int IntergralRowU32U32C(const ZolvicMat* in, const ZolvicMat* out) {
  return IntegrateRows<uint32_t>(in, out, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
