// The font file that stands in for a font description's face: found by fontconfig on the
// desktop (desktop_font_match.cpp), the one file shipped with the page in a browser
// (web_font_match.cpp).
#pragma once

#include <d3dx9core.h>

#include <string>

// The file and the face's index in it; false when none is found (kNoFontMatched says why).
bool MatchFontFile(const D3DXFONT_DESC& desc, std::string* file, int* index);
extern const char* const kNoFontMatched;
