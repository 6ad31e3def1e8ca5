#include "basic/filter/median_select.h"

namespace zolvic {
namespace {

template <typename T>
void OrderPair(T& low, T& high) {
  if (low > high) std::swap(low, high);
}

// The Order of a compare-exchange, for which a NaN stays where it is.
template <typename T>
struct ExchangeOrder {
  using Value = T;
  static T Min(T low, T high) { return low > high ? high : low; }
  static T Max(T low, T high) { return low > high ? low : high; }
};

// Quickselect around the median of three.
template <typename T>
T MedianSelect(T* values, int n) {
  const int rank = (n - 1) / 2;
  int low = 0;
  int high = n - 1;
  while (high > low + 1) {
    const int middle = low + (high - low) / 2;
    OrderPair(values[middle], values[high]);
    OrderPair(values[low], values[high]);
    OrderPair(values[middle], values[low]);
    std::swap(values[middle], values[low + 1]);

    // The pivot is at `low`. The values at low + 1 and at `high` end the two scans.
    int up = low + 1;
    int down = high;
    while (true) {
      while (values[low] > values[++up]) continue;
      while (values[--down] > values[low]) continue;
      if (down < up) break;
      std::swap(values[up], values[down]);
    }
    std::swap(values[low], values[down]);
    if (down <= rank) low = up;
    if (down >= rank) high = down - 1;
  }
  if (high == low + 1) OrderPair(values[low], values[high]);
  return values[rank];
}

template <typename T>
T Median25(T* values) {
  RunNetwork<ExchangeOrder<T>, kMedian25Network>(values);
  return values[12];
}

}  // namespace

uint8_t MedianSelectU8(uint8_t* values, int n) { return MedianSelect(values, n); }
float MedianSelectF32(float* values, int n) { return MedianSelect(values, n); }

uint8_t Median25U8(uint8_t* values) { return Median25(values); }
float Median25F32(float* values) { return Median25(values); }

void Sort49U8(uint8_t* values) { RunNetwork<ExchangeOrder<uint8_t>, kSort49Network>(values); }
void Sort49F32(float* values) { RunNetwork<ExchangeOrder<float>, kSort49Network>(values); }

}  // namespace zolvic
