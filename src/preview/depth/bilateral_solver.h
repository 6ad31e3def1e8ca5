// Finds the disparity that is near the confident pixels and smooth between neighbouring vertices
// of a bilateral grid, so that it follows the edges of the guide and of the person.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// Replaces `refined`, from `conf`, `mask` and the solver group, by the grid's steps of
// grid_matrix.h. Without memory it logs that and leaves `refined` as it was. The first pointer is
// not read.
void BilateralGridSolve(const void* unread, stPreviewDepth* ctx);

// The refine job's solver step; the path is not read.
int PreviewDepthSolve(stPreviewDepth* ctx, char* dumpPath);

}  // namespace zolvic
