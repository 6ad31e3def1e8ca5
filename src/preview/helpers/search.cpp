// Point orders and the pattern search.
#include <tuple>

#include "search.h"
#include "zolvic/helpers.h"

namespace {

constexpr int kPatternLength = 16;

}  // namespace

void kmpPrefixTable(const char* pattern, int* next) {
  next[0] = -1;
  for (int i = 0, k = -1; i < kPatternLength - 1;) {
    if (k == -1 || pattern[i] == pattern[k]) {
      next[++i] = ++k;
    } else {
      // Tries the next shorter prefix for the same i. With "aab", k falls from 1 to 0 to -1 at i =
      // 2, which makes next[3] 0.
      k = next[k];
    }
  }
}

// Ties in x are broken by y; no other field counts.
bool compX(const ZolvicPoint3D& a, const ZolvicPoint3D& b) {
  return std::tie(a.x, a.y) < std::tie(b.x, b.y);
}

bool compY(const ZolvicPoint3D& a, const ZolvicPoint3D& b) {
  return std::tie(a.y, a.x) < std::tie(b.y, b.x);
}

// Gives the index of the first match, or -1. A zero byte ends neither buffer, so `pattern` must
// hold 16 bytes.
int calKMP(const char* text, int text_len, const char* pattern) {
  // A missing buffer would be read; it holds no match.
  if (!text || !pattern) return -1;
  int next[kPatternLength];
  next[0] = -1;
  for (int i = 0, k = -1; i < kPatternLength - 1;) {
    if (k == -1 || pattern[i] == pattern[k]) {
      next[++i] = ++k;
    } else {
      k = next[k];
    }
  }
  if (text_len < 1) return -1;
  int i = 0, j = 0;
  while (i < text_len && j < kPatternLength) {
    if (j == -1 || text[i] == pattern[j]) {
      ++i;
      ++j;
    } else {
      // Only j falls back; i never does, so the text is read once.
      j = next[j];
    }
  }
  return j == kPatternLength ? i - kPatternLength : -1;
}
