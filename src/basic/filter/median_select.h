// Selecting a median. The networks run on an Order, which has a Value with its Min and Max: one
// sample, or a vector of them.
#pragma once

#include <cmath>

#include "basic/filter/stencil.h"

namespace zolvic {

// Each reorders `values`. Floats are compared with >, so a NaN is never exchanged.

// The value of rank (n - 1) / 2, which ends up there with nothing greater before it and nothing
// smaller behind it.
uint8_t MedianSelectU8(uint8_t* values, int n);
float MedianSelectF32(float* values, int n);
uint8_t Median25U8(uint8_t* values);
float Median25F32(float* values);
void Sort49U8(uint8_t* values);
void Sort49F32(float* values);

// The smaller value goes to `low`.
struct Exchange {
  uint8_t low;
  uint8_t high;
};

// Leaves the median on wire 12, and the other wires only partly ordered.
inline constexpr std::array<Exchange, 99> kMedian25Network = {{
    {0, 1},   {3, 4},   {2, 4},   {2, 3},   {6, 7},   {5, 7},   {5, 6},   {9, 10},  {8, 10},
    {8, 9},   {12, 13}, {11, 13}, {11, 12}, {15, 16}, {14, 16}, {14, 15}, {18, 19}, {17, 19},
    {17, 18}, {21, 22}, {20, 22}, {20, 21}, {23, 24}, {2, 5},   {3, 6},   {0, 6},   {0, 3},
    {4, 7},   {1, 7},   {1, 4},   {11, 14}, {8, 14},  {8, 11},  {12, 15}, {9, 15},  {9, 12},
    {13, 16}, {10, 16}, {10, 13}, {20, 23}, {17, 23}, {17, 20}, {21, 24}, {18, 24}, {18, 21},
    {19, 22}, {8, 17},  {9, 18},  {0, 18},  {0, 9},   {10, 19}, {1, 19},  {1, 10},  {11, 20},
    {2, 20},  {2, 11},  {12, 21}, {3, 21},  {3, 12},  {13, 22}, {4, 22},  {4, 13},  {14, 23},
    {5, 23},  {5, 14},  {15, 24}, {6, 24},  {6, 15},  {7, 16},  {7, 19},  {13, 21}, {15, 23},
    {7, 13},  {7, 15},  {1, 9},   {3, 11},  {5, 17},  {11, 17}, {9, 17},  {4, 10},  {6, 12},
    {7, 14},  {4, 6},   {4, 7},   {12, 14}, {10, 14}, {6, 7},   {10, 12}, {6, 10},  {6, 17},
    {12, 17}, {7, 17},  {7, 10},  {12, 18}, {7, 12},  {10, 18}, {12, 20}, {10, 20}, {10, 12},
}};

// Bose and Nelson's sorting network.
template <int kInputs, int kExchanges>
class SortingNetwork {
 public:
  constexpr SortingNetwork() { Sort(0, kInputs); }

  std::array<Exchange, kExchanges> exchanges = {};

 private:
  constexpr void Add(int low, int high) {
    exchanges[count_++] = {static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
  }

  constexpr void Sort(int first, int count) {
    if (count < 2) return;
    const int half = count / 2;
    Sort(first, half);
    Sort(first + half, count - half);
    Merge(first, half, first + half, count - half);
  }

  // Of the sorted runs of x wires from i and of y wires from j.
  constexpr void Merge(int i, int x, int j, int y) {
    if (x + y <= 3) {
      if (y == 2) Add(i, j + 1);
      Add(i, j);
      if (x == 2) Add(i + 1, j);
      return;
    }
    const int a = x / 2;
    const int b = x % 2 == 1 ? y / 2 : (y + 1) / 2;
    Merge(i, a, j, b);
    Merge(i + a, x - a, j + b, y - b);
    Merge(i + a, x - a, j, b);
  }

  int count_ = 0;
};

inline constexpr auto kSort49Network = SortingNetwork<49, 470>().exchanges;

template <typename T>
struct ScalarOrder {
  using Value = T;
  static T Min(T a, T b) { return std::min(a, b); }
  static T Max(T a, T b) { return std::max(a, b); }
};

// IEEE 754 minNum and maxNum: a NaN drops out, and -0 is below +0.
template <>
struct ScalarOrder<float> {
  using Value = float;
  static bool Below(float a, float b) { return a < b || (a == b && std::signbit(a)); }
  static float Min(float a, float b) { return Below(a, b) || std::isnan(b) ? a : b; }
  static float Max(float a, float b) { return Below(b, a) || std::isnan(b) ? a : b; }
};

// Unrolled, so that the compiler drops whatever the caller's one result does not depend on.
template <typename Order, const auto& kNetwork>
void RunNetwork(typename Order::Value* wires) {
#pragma GCC unroll 512
  for (const Exchange exchange : kNetwork) {
    const auto a = wires[exchange.low];
    const auto b = wires[exchange.high];
    wires[exchange.low] = Order::Min(a, b);
    wires[exchange.high] = Order::Max(a, b);
  }
}

// One row of a 3x3 window, sorted. Windows that lie above each other share these.
template <typename Order>
struct SortedTriple {
  using Value = typename Order::Value;

  SortedTriple(Value left, Value centre, Value right) {
    const Value smaller = Order::Min(centre, right);
    const Value larger = Order::Max(centre, right);
    const Value rest = Order::Max(left, smaller);
    low = Order::Min(left, smaller);
    middle = Order::Min(rest, larger);
    high = Order::Max(rest, larger);
  }

  Value low, middle, high;
};

template <typename Order, typename Value = typename Order::Value>
Value Median3(Value a, Value b, Value c) {
  return Order::Min(Order::Max(a, Order::Min(b, c)), Order::Max(b, c));
}

template <typename Order>
auto Median9(const SortedTriple<Order>& a, const SortedTriple<Order>& b,
             const SortedTriple<Order>& c) {
  return Median3<Order>(Order::Max(Order::Max(a.low, b.low), c.low),
                        Median3<Order>(a.middle, b.middle, c.middle),
                        Order::Min(a.high, Order::Min(b.high, c.high)));
}

}  // namespace zolvic
