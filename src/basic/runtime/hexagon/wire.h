// What travels to a DSP library, little-endian. The input buffers of an operation are, in order:
//
//   header, input records, each input's data, output records, each output's data, name, parameters
//
// Outputs travel as inputs because the DSP writes registered memory in place. The one output
// buffer is the result record.
#pragma once

#include <cstdint>

namespace zolvic {

inline constexpr uint32_t kCdspMagic = 0x7F2E3D;

// The input buffers besides the matrices' data. FastRPC counts all of them in eight bits.
inline constexpr int kCdspFixedBuffers = 5;
inline constexpr int kCdspMaxMats = 255 - kCdspFixedBuffers;

// The methods of the basic DSP library.
inline constexpr int kBasicCdspSetClkMethod = 2;
inline constexpr int kBasicCdspCallMethod = 3;

struct ZolvicCdspCallResult {
  uint64_t time_us;
  uint64_t unread_0;
  uint32_t clock_mhz;
  uint32_t unread_1;
};

struct CdspWireHeader {
  uint32_t in_count;
  uint32_t out_count;
  uint32_t magic;
  int32_t name_bytes;
  int32_t param_bytes;
  uint32_t padding;
  ZolvicCdspCallResult result;
};

struct CdspWireMat {
  int32_t shape[3];
  int32_t pitch;
  int64_t c_step;
  uint32_t elem_type;
  int32_t plane_type;
  uint32_t data_bytes;
  uint32_t padding;
};

struct CdspWireClock {
  uint64_t value;
  uint32_t clock;
  uint32_t third;
  ZolvicCdspCallResult result;
};

static_assert(sizeof(ZolvicCdspCallResult) == 24 && sizeof(CdspWireHeader) == 48 &&
              sizeof(CdspWireMat) == 40 && sizeof(CdspWireClock) == 40);

}  // namespace zolvic
