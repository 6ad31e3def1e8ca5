// Why a pair came back unblurred. The library does not say, so the host measures the pair itself.
#pragma once

#include <string>

#include "made_scene.h"

namespace zolvic {

// Matches the pair as the library would, at the size and over the disparities that `params` gives
// it, and over a wider range, and says which of the two causes fits: no valid depth, or a depth
// that lies within the sharp band, so that the radius table is zero.
std::string WhyUnblurred(const StereoPair& pair, const std::string& params);

}  // namespace zolvic
