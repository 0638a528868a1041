// The colour a new or reset back buffer holds everywhere (opaque magenta), so that pixels nothing
// drew can be counted in a capture.
#pragma once

#include <d3d9.h>

namespace d3d9gl {

constexpr D3DCOLOR kBackBufferMarker = 0xFFFF00FFu;

}  // namespace d3d9gl
