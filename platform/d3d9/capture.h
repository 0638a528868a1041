// Writing the back buffer to a file, for the capture setting.
#pragma once

#include <windows.h>

#include <string>

namespace d3d9gl {

// Writes width * height 0xAARRGGBB pixels, rows top first, as an opaque PNG. False on failure,
// with *why saying what failed ("cannot open: Permission denied", "cannot write: No space left on
// device", ...); a file that could not be written whole is left as far as it got.
bool WritePng(const char* path, const DWORD* pixels, UINT width, UINT height, std::string* why);

}  // namespace d3d9gl
