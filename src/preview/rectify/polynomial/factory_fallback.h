#pragma once

#include "preview/rectify/common.h"

namespace zolvic::rectify {

// Aligns two D1 images without padding, in place: by a homography fitted to the bokeh library's
// matches if that beats the factory's polynomial maps on them, and else by those maps. The preview
// does not use it. May throw when memory runs out.
int rectifyWithFactoryFallback(stRectify* st, ZolvicImg* main, ZolvicImg* aux);

}  // namespace zolvic::rectify
