// The person mask, from the phone's segmentation library. Accelerated configuration only.
#pragma once

#include "basic/mat/core/img.h"

namespace zolvic {

inline constexpr int kMaskSide = 512;

struct stAIMaskCtx {
  void* handle = nullptr;
  ImgPtr mask;  // 255 is surely a person. Starts as 0, and a failed run leaves it as it was.
  ImgPtr tensorIn;
  ImgPtr tensorOut;
  ImgPtr work256a;  // The network's input as RGB.
  ImgPtr work256b;  // The same as NV12.
};

// -1 when an image cannot be created. A library that fails to start is only logged.
int PreviewAIMaskInit(stAIMaskCtx& ctx);

void PreviewAIMaskProcess(stAIMaskCtx& ctx, ZolvicImg* mainNV12);

void PreviewAIMaskDestory(stAIMaskCtx& ctx);

// Splits a capture's name, of which 260 characters count, at its last underscore. The head loses
// its last 15 characters; without an underscore both are empty.
void SplitCaptureName(const char* name, char* head, char* tail);

}  // namespace zolvic
