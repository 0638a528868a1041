// The font file of a description on the desktop: the face fontconfig matches to it.
#include "d3dx9/font_match.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace {

// fontconfig's configuration, loaded once, by the first font.
bool StartFontConfig()
{
    return FcInit();
}

}  // namespace

const char* const kNoFontMatched = "fontconfig matches no font to it: none is installed, or the configuration it reads "
                                   "(FONTCONFIG_FILE) lists none";

bool MatchFontFile(const D3DXFONT_DESC& desc, std::string* file, int* index)
{
    if (!StartFontConfig()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    std::string family(desc.FaceName, strnlen(desc.FaceName, LF_FACESIZE));
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (desc.Weight != FW_DONTCARE)
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(static_cast<int>(std::min(desc.Weight, 1000u))));
    FcPatternAddInteger(pattern, FC_SLANT, desc.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

