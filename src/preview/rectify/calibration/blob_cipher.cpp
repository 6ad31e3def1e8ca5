/*
 * Hands each call to one helper of the zolvic library with its arguments unchanged. Nothing is
 * kept here between calls: the block, the state and the key table are buffers of the caller, who
 * carries them from step to step.
 */
#include "preview/rectify/calibration/blob_cipher.h"

#include "zolvic/helpers.h"

namespace zolvic::rectify {

void calibBlobUnscramble(uint8_t* block, int len, const char* key, int keyLen) {
  ZolvicDeCodeData(block, len, key, keyLen);
}

void calibBlobScramble(uint8_t* block, int len, const char* key, int keyLen) {
  ZolvicEnCodeData(block, len, key, keyLen);
}

void calibInitState(uint8_t* state) { ZolvicInitSbox(state); }

void calibKeyTable(uint8_t* keyTable, const char* key, int keyLen) {
  ZolvicKeyExpansion(keyTable, key, keyLen);
}

void calibKeySchedule(uint8_t* state, const uint8_t* keyTable) { ZolvicUpsetSbox(state, keyTable); }

void calibKeystreamXor(uint8_t* state, uint8_t* data, int len) {
  ZolvicDataProcess(state, data, len);
}

}  // namespace zolvic::rectify
