// The calibration block's cipher: the helpers' byte stream cipher, under the names by which the
// calibration code knows it. Scrambling twice with one key gives back the block.
#pragma once

#include <cstdint>

namespace zolvic::rectify {

void calibBlobUnscramble(uint8_t* block, int len, const char* key, int keyLen);
void calibBlobScramble(uint8_t* block, int len, const char* key, int keyLen);

// Its four steps.
void calibInitState(uint8_t* state);
void calibKeyTable(uint8_t* keyTable, const char* key, int keyLen);
void calibKeySchedule(uint8_t* state, const uint8_t* keyTable);
void calibKeystreamXor(uint8_t* state, uint8_t* data, int len);

}  // namespace zolvic::rectify
