// printf-style text into a string, for the layer's reports and trace lines.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace lvtext {

// The text `format` makes of `args`, cut at `limit` bytes (a report that quotes a hostile file's
// names stays bounded). Leaves `args` used up, as vsnprintf does.
std::string FormatV(std::size_t limit, const char* format, std::va_list args);

}  // namespace lvtext
