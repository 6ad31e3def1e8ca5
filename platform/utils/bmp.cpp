/*
 * Writes uncompressed bitmaps by hand: headers, a gray palette when there is one channel, then the
 * rows. Both exported writers share one routine and differ in the channel count, which sets pixel
 * depth and palette.
 */
#include "zolvic_utils/bmp.h"

#include <cstdio>

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;

void PutLittleEndian(std::FILE* file, uint64_t value, size_t bytes) {
  for (; bytes > 0; --bytes, value >>= 8) std::fputc(static_cast<uint8_t>(value), file);
}

int Save(const char* path, const uint8_t* pixels, int width, int height, size_t channels) {
  if (!path || !pixels || width < 1 || height < 1) return -1;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return -1;

  const size_t row_bytes = channels * width;
  // Rows in the file end on a multiple of 4 bytes. The unsigned negation wraps, so 5 BGR pixels,
  // 15 bytes, get 1 byte of padding and 16 bytes get none.
  const size_t padding = -row_bytes % 4;
  const size_t colors = channels == 1 ? 256 : 0;
  const size_t offset = kFileHeaderBytes + kInfoHeaderBytes + 4 * colors;

  std::fputs("BM", file);
  PutLittleEndian(file, offset + (row_bytes + padding) * height, 4);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, offset, 4);

  PutLittleEndian(file, kInfoHeaderBytes, 4);
  PutLittleEndian(file, width, 4);
  PutLittleEndian(file, height, 4);
  PutLittleEndian(file, 1, 2);  // Planes.
  PutLittleEndian(file, 8 * channels, 2);
  PutLittleEndian(file, 0, 24);  // No compression; the other fields take their defaults.

  // Equal blue, green and red with a zero fourth byte: gray 2 becomes 0x020202.
  for (size_t gray = 0; gray < colors; ++gray) PutLittleEndian(file, gray * 0x010101, 4);
  // A positive height means bottom row first.
  for (int y = height - 1; y >= 0; --y) {
    std::fwrite(pixels + y * row_bytes, 1, row_bytes, file);
    PutLittleEndian(file, 0, padding);
  }
  // Asked before fclose, which ends the stream's life.
  const bool failed = std::ferror(file) != 0;
  return std::fclose(file) != 0 || failed ? -1 : 0;
}

}  // namespace

int SaveBmp(const char* path, const uint8_t* bgr, int width, int height) {
  return Save(path, bgr, width, height, 3);
}

int SaveBmp8BitDefPal(const char* path, const uint8_t* gray, int width, int height) {
  return Save(path, gray, width, height, 1);
}
