// The calibration block's cipher against the cipher written out from its definition.
#include "preview/rectify/calibration/blob_cipher.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace zolvic::rectify {
namespace {

// The key schedule and 256 bytes of keystream of the stream cipher, the stream applied cyclically.
std::vector<uint8_t> LiteralScramble(std::vector<uint8_t> data, const std::string& key) {
  uint8_t s[256];
  std::iota(s, s + 256, 0);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<uint8_t>(key[i % key.size()])) % 256;
    std::swap(s[i], s[j]);
  }
  uint8_t stream[256];
  for (int k = 0, i = 0, j = 0; k < 256; ++k) {
    i = (i + 1) % 256;
    j = (j + s[i]) % 256;
    std::swap(s[i], s[j]);
    stream[k] = s[(s[i] + s[j]) % 256];
  }
  for (size_t n = 0; n < data.size(); ++n) data[n] ^= stream[n % 256];
  return data;
}

TEST(BlobCipherTest, ScrambleIsTheStreamCipherAndItsOwnInverse) {
  const std::string key = "0123456789abcdefghijklmnopqrstuv";
  std::vector<uint8_t> plain(700);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 + 11);
  const std::vector<uint8_t> expected = LiteralScramble(plain, key);

  std::vector<uint8_t> block = plain;
  calibBlobScramble(block.data(), static_cast<int>(block.size()), key.data(), 32);
  EXPECT_EQ(block, expected);
  calibBlobUnscramble(block.data(), static_cast<int>(block.size()), key.data(), 32);
  EXPECT_EQ(block, plain);

  // The four steps, one after the other.
  uint8_t state[256], table[256];
  calibInitState(state);
  calibKeyTable(table, key.data(), 32);
  calibKeySchedule(state, table);
  block = plain;
  calibKeystreamXor(state, block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(block, expected);
  EXPECT_EQ(block[0] ^ plain[0], block[256] ^ plain[256]);
}

}  // namespace
}  // namespace zolvic::rectify
