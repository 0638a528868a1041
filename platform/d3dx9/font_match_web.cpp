// The font file of a description in a browser: the page preloads one free font (Liberation
// Serif, with the metrics of the face the programs ask for) into its file system, and every
// description is drawn with it.
#include "d3dx9/font_match.h"

#include <cstdio>

namespace {

constexpr const char kShippedFont[] = "/fonts/default.ttf";

}  // namespace

const char* const kNoFontMatched = "the page's font file (/fonts/default.ttf) is missing";

bool MatchFontFile(const D3DXFONT_DESC&, std::string* file, int* index)
{
    std::FILE* f = std::fopen(kShippedFont, "rb");
    if (!f) return false;
    std::fclose(f);
    *file = kShippedFont;
    *index = 0;
    return true;
}
