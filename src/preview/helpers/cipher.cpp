#include <numeric>
#include <utility>

#include "zolvic/helpers.h"

namespace {

constexpr int kTableSize = 256;

}  // namespace

void ZolvicInitSbox(uint8_t* state) {
  if (state) std::iota(state, state + kTableSize, 0);
}

void ZolvicKeyExpansion(uint8_t* key_table, const char* key, int key_len) {
  if (!key_table || !key || key_len < 1) return;
  for (int i = 0; i < kTableSize; ++i) key_table[i] = key[i % key_len];
}

void ZolvicUpsetSbox(uint8_t* state, const uint8_t* key_table) {
  if (!state || !key_table) return;
  uint8_t j = 0;
  for (int i = 0; i < kTableSize; ++i) {
    j += state[i] + key_table[i];
    std::swap(state[i], state[j]);
  }
}

// The state moves on by the 256 keystream bytes also when there is no data to take them.
void ZolvicDataProcess(uint8_t* state, uint8_t* data, int len) {
  if (!state) return;
  uint8_t stream[kTableSize];
  uint8_t i = 0, j = 0;
  for (uint8_t& byte : stream) {
    j += state[++i];
    std::swap(state[i], state[j]);
    byte = state[(state[i] + state[j]) % kTableSize];
  }
  for (int n = 0; data && n < len; ++n) data[n] ^= stream[n % kTableSize];
}

void ZolvicEnCodeData(uint8_t* data, int len, const char* key, int key_len) {
  if (!key || key_len < 1) return;
  uint8_t state[kTableSize], key_table[kTableSize];
  ZolvicInitSbox(state);
  ZolvicKeyExpansion(key_table, key, key_len);
  ZolvicUpsetSbox(state, key_table);
  ZolvicDataProcess(state, data, len);
}

void ZolvicDeCodeData(uint8_t* data, int len, const char* key, int key_len) {
  ZolvicEnCodeData(data, len, key, key_len);
}
