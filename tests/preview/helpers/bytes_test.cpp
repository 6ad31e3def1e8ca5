/*
 * Holds a byte cipher, a search for 16-byte patterns and two point orderings against known or
 * independently computed answers. The cipher runs both through its whole-buffer calls, which start
 * afresh from the key each time, and through its steps: fill a table, spread the key over 256
 * bytes, mix the two, then process data, in that order. The search is compared with
 * std::string::find, its table with a brute-force count.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "preview/helpers/search.h"
#include "zolvic/helpers.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CipherTest, GivesTheRc4Vector) {
  const std::string plain = "Plaintext";
  Bytes data(plain.begin(), plain.end());
  ZolvicEnCodeData(data.data(), 9, "Key", 3);
  EXPECT_EQ(data, (Bytes{0xbb, 0xf3, 0x16, 0xe8, 0xd9, 0x40, 0xaf, 0x0a, 0xd3}));
  // Decoding applies the same keystream again, which XOR undoes: 'P' is 0x50, 0x50 ^ 0xeb = 0xbb,
  // and 0xbb ^ 0xeb = 0x50.
  ZolvicDeCodeData(data.data(), 9, "Key", 3);
  EXPECT_EQ(data, Bytes(plain.begin(), plain.end()));
}

TEST(CipherTest, RepeatsAfter256BytesAndNeedsAKey) {
  Bytes data(600);
  ZolvicEnCodeData(data.data(), 600, "Key", 0);
  EXPECT_EQ(data, Bytes(600));
  ZolvicEnCodeData(data.data(), 600, "Key", 3);
  EXPECT_NE(data, Bytes(600));
  // Zeros come out as the keystream itself, so this compares bytes 256 to 599 with bytes 0 to 343.
  // RC4 proper keeps changing its state and would not repeat here.
  EXPECT_TRUE(std::equal(data.begin() + 256, data.end(), data.begin()));
}

TEST(CipherTest, TakesTheKeyRepeatedOrCutTo256Bytes) {
  std::string key(300, 0);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i * 37 + 11);
  std::string repeated;
  while (repeated.size() < 256) repeated += key.substr(0, 32);
  const struct {
    std::string key, same;
  } cases[] = {{key.substr(0, 32), repeated}, {key, key.substr(0, 256)}};
  for (const auto& c : cases) {
    Bytes a(300, 0x5a), b(300, 0x5a);
    ZolvicEnCodeData(a.data(), 300, c.key.data(), static_cast<int>(c.key.size()));
    ZolvicEnCodeData(b.data(), 300, c.same.data(), static_cast<int>(c.same.size()));
    EXPECT_EQ(a, b) << c.key.size();
    EXPECT_EQ(a[0], a[256]);
  }
}

TEST(CipherTest, ItsStepsMoveTheStateWithOrWithoutData) {
  uint8_t keys[256], before[256], with_data[256], without_data[256];
  ZolvicInitSbox(before);
  ZolvicKeyExpansion(keys, "Key", 3);
  ZolvicUpsetSbox(before, keys);
  std::copy(before, before + 256, with_data);
  std::copy(before, before + 256, without_data);
  uint8_t byte = 0;
  ZolvicDataProcess(with_data, &byte, 1);
  ZolvicDataProcess(without_data, nullptr, 0);
  EXPECT_FALSE(std::equal(before, before + 256, with_data));
  // One byte of data or none leaves the same table, so its movement does not follow the length.
  EXPECT_TRUE(std::equal(with_data, with_data + 256, without_data));
  EXPECT_EQ(byte, 0xeb);  // The first byte of the keystream for "Key".
}

// Missing tables, data or text are passed over, where the steps would write or read through null.
TEST(CipherTest, PassesOverWhatIsMissing) {
  uint8_t table[256] = {}, data[4] = {1, 2, 3, 4};
  ZolvicInitSbox(nullptr);
  ZolvicKeyExpansion(nullptr, "Key", 3);
  ZolvicKeyExpansion(table, nullptr, 3);
  ZolvicKeyExpansion(table, "Key", 0);  // No key to repeat: it would divide by zero.
  ZolvicUpsetSbox(nullptr, table);
  ZolvicUpsetSbox(table, nullptr);
  ZolvicDataProcess(nullptr, data, 4);
  ZolvicEnCodeData(nullptr, 4, "Key", 3);
  ZolvicEnCodeData(data, 4, nullptr, 3);
  EXPECT_EQ(Bytes(data, data + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Bytes(table, table + 256), Bytes(256));
  EXPECT_EQ(calKMP(nullptr, 20, "0123456789abcdef"), -1);
  EXPECT_EQ(calKMP("0123456789abcdef", 16, nullptr), -1);
}

TEST(SearchTest, FindsWhatStringFindDoes) {
  std::mt19937 random(1);
  for (int round = 0; round < 300; ++round) {
    std::string text(80, 'a');
    for (char& letter : text) letter += random() % 5 == 0;
    // Starts run from 0 to 64, so 16 of the 80 bytes always remain. Cutting the text afterwards
    // can remove the match, and find's npos then becomes -1 as an int.
    const std::string pattern = text.substr(random() % 65, 16);
    text.resize(random() % 81);
    EXPECT_EQ(calKMP(text.data(), text.size(), pattern.data()), int(text.find(pattern)));
  }
}

// next[i] is the length of the longest proper border of the pattern's first i bytes, -1 at 0.
TEST(SearchTest, TableBuilderGivesEachPrefixItsLongestBorder) {
  for (const char* pattern : {"aaaaaaaaaaaaaaaa", "abababababababab", "abcdabcdabxabcda",
                              "0123456789abcdef", "aabaabaaabaabaab"}) {
    int next[16];
    kmpPrefixTable(pattern, next);
    EXPECT_EQ(next[0], -1);
    for (int i = 1; i < 16; ++i) {
      // Tries the longest proper length first and stops at 0 at the latest, where both strings are
      // empty. For "abab" (i = 4), 3 fails as "aba" is not "bab", and 2 holds.
      int border = i - 1;
      while (std::string(pattern, border) != std::string(pattern + i - border, border)) --border;
      EXPECT_EQ(next[i], border) << pattern << " at " << i;
    }
  }
}

TEST(SearchTest, OrdersPointsByOneAxisThenTheOther) {
  EXPECT_TRUE(compX({1, 9, 0}, {2, 0, 0}) && compX({1, 5, 0}, {1, 7, 0}));
  EXPECT_TRUE(compY({9, 1, 0}, {0, 2, 0}) && compY({5, 1, 0}, {7, 1, 0}));
  // The third field takes no part, and points equal in the other two must give false, as a strict
  // ordering requires.
  EXPECT_FALSE(compX({1, 5, 0}, {1, 5, 1}) || compY({1, 5, 0}, {1, 5, 1}));
}

}  // namespace
