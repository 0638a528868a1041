// The direction towards the sun, shared by the sky's cube map and the scene's light (which
// shines along the opposite vector). Low in front of the starting view, a little to the left,
// so that its glint on the water lies in open water before the island.
#pragma once

namespace assetgen {

// normalize(-0.3, 0.3, 1.0)
constexpr float kSunDirX = -0.27617238f;
constexpr float kSunDirY = 0.27617238f;
constexpr float kSunDirZ = 0.92057460f;

}  // namespace assetgen
