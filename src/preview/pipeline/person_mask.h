// The person mask, from the phone's segmentation library. Accelerated configuration only.
#pragma once

#include "basic/mat/core/img.h"

namespace zolvic {

inline constexpr int kMaskSide = 512;

struct stAIMaskCtx {
  void* handle = nullptr;
  ImgPtr mask;  // 255 is surely a person. Starts as 0, and a failed run leaves it as it was.
  ZolvicImg* input = nullptr;  // The engine's newest main frame, NV12; not owned.
  ImgPtr tensorIn;
  ImgPtr tensorOut;
  ImgPtr work256a;  // The network's input as RGB.
  ImgPtr work256b;  // The same as NV12.
};

// False when an image cannot be created or the library fails to start; the images exist in the
// second case only. The orientation changes nothing.
bool PreviewAIMaskInit(stAIMaskCtx* ctx, ZolvicImg* mainNV12, int32_t orientation);

// Whether all the images exist.
bool PreviewAIMaskHasImages(const stAIMaskCtx& ctx);

// Segments ctx->input into the mask.
void PreviewAIMaskProcess(stAIMaskCtx* ctx, int32_t orientation);

void PreviewAIMaskDestory(stAIMaskCtx* ctx, int32_t orientation);

// Splits a capture's name, of which 260 characters count, at its last underscore. The head loses
// its last 15 characters; without an underscore both are empty.
void SplitCaptureName(const char* name, char* head, char* tail);

}  // namespace zolvic
