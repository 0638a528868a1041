// Writing the generated files.
#pragma once

#include <cstddef>
#include <string>

namespace assetgen {

// Writes `size` bytes to a new file at `path`; false when it cannot be written completely.
bool WriteFileBytes(const std::string& path, const void* data, size_t size);

// Reports a file that could not be written and returns false.
bool WriteFailed(const std::string& path);

}  // namespace assetgen
