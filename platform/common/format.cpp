#include "common/format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace lvtext {

std::string FormatV(std::size_t limit, const char* format, std::va_list args)
{
    std::vector<char> text(limit + 1);
    int written = std::vsnprintf(text.data(), text.size(), format, args);
    if (written < 0) return {};
    return std::string(text.data(), std::min<std::size_t>(static_cast<std::size_t>(written), limit));
}

}  // namespace lvtext
