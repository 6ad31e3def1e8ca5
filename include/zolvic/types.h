// The plain records and codes that the exported stage and helper functions share.
#pragma once

#include <cstdint>

#ifndef ZOLVIC_API
#define ZOLVIC_API __attribute__((visibility("default")))
#endif

enum ZolvicStatus : int {
  ZOLVIC_OK = 0,
  ZOLVIC_ERR_UNKNOWN = -1,
  ZOLVIC_ERR_IO = -2,
  ZOLVIC_ERR_NO_MEM = -3,
  ZOLVIC_ERR_NULL_PTR = -4,
  ZOLVIC_ERR_BAD_ARG = -5,
  ZOLVIC_ERR_BAD_OP = -6,
};

struct ZolvicSize {
  int32_t w;
  int32_t h;
};

constexpr bool operator==(ZolvicSize a, ZolvicSize b) { return a.w == b.w && a.h == b.h; }
constexpr bool operator!=(ZolvicSize a, ZolvicSize b) { return !(a == b); }

struct ZolvicPoint {
  int32_t x;
  int32_t y;
};

struct ZolvicPoint3D {
  int32_t x;
  int32_t y;
  int32_t z;
};

enum ZolvicElemType : int32_t {
  ZOLVIC_MAT_U8,
  ZOLVIC_MAT_S8,
  ZOLVIC_MAT_U16,
  ZOLVIC_MAT_S16,
  ZOLVIC_MAT_U32,
  ZOLVIC_MAT_S32,
  ZOLVIC_MAT_U64,
  ZOLVIC_MAT_S64,
  ZOLVIC_MAT_F32,
  ZOLVIC_MAT_F64,
};

enum ZolvicMemType : uint32_t {
  ZOLVIC_MEM_INVALID,  // Not the memory manager's. In a request: the default, ION.
  ZOLVIC_MEM_HEAP,
  ZOLVIC_MEM_ION,  // Shared with the GPU and the DSP by its descriptor.
  ZOLVIC_MEM_CL,   // OpenCL shared virtual memory.
};

struct ZolvicMemInfo {
  uint32_t type;  // ZolvicMemType
  uint64_t size;
  uint32_t phy_addr;  // Always 0.
  int32_t fd;         // Of an ION buffer, else 0.
};

// Bits 12-19 hold 0x11, which tells an image from a matrix. The code of a numeric image also
// holds its element type in bits 20-23, its channels in bits 24-26, and bit 27 when it is planar.
enum ZolvicImgCode : int32_t {
  ZOLVIC_IMG_NUMERIC = 0x11064,
  ZOLVIC_IMG_GRAY = 0x110c8,
  ZOLVIC_IMG_NV12 = 0x110c9,
  ZOLVIC_IMG_NV21 = 0x110ca,
  ZOLVIC_IMG_I420 = 0x110cb,
  ZOLVIC_IMG_NV1216 = 0x110cc,
  ZOLVIC_IMG_NV2116 = 0x110cd,
  ZOLVIC_IMG_I42016 = 0x110ce,
  ZOLVIC_IMG_P010 = 0x110cf,
  ZOLVIC_IMG_RGB = 0x1112c,
  ZOLVIC_IMG_PRGB = 0x11190,
  ZOLVIC_IMG_RAW = 0x111f4,
  ZOLVIC_IMG_MIPIRAWPACK10 = 0x111f5,
  ZOLVIC_IMG_MIPIRAWUNPACK8 = 0x111f6,
  ZOLVIC_IMG_MIPIRAWUNPACK16 = 0x111f7,
};

// The planes lie back to back in one block; the entries of planes that the format lacks are 0.
struct ZolvicImg {
  uint32_t format;  // ZolvicImgCode
  int32_t width;
  int32_t height;
  int32_t pitch[4];   // Bytes from row to row.
  uint64_t plane[4];  // Bytes of each plane.
  uint8_t* data[4];
  ZolvicMemInfo mem_info;
};
