// Writing the back buffer to a file, for the capture setting.
#pragma once

#include <windows.h>

namespace d3d9gl {

// Writes width * height 0xAARRGGBB pixels, rows top first, as an opaque PNG. False on failure.
bool WritePng(const char* path, const DWORD* pixels, UINT width, UINT height);

}  // namespace d3d9gl
