// The font file that stands in for a font description's face: found by fontconfig on the
// desktop (font_match_desktop.cpp), the one file shipped with the page in a browser
// (font_match_web.cpp).
#pragma once

#include <d3dx9core.h>

#include <string>

// The file and the face's index in it; false when none is found (kNoFontMatched says why).
bool MatchFontFile(const D3DXFONT_DESC& desc, std::string* file, int* index);
extern const char* const kNoFontMatched;
