// The .x reader's grammar over the bytes after the header (expanded where they were compressed).
// Private to the reader; XFileParse is its public face.
#pragma once

#include "d3dx9/xfile.h"

#include <cstddef>
#include <string>

namespace xfile {

// Reads the body of a text (binary false) or binary file whose floats have floatSize bytes into
// *mesh. On failure returns false and sets *error (when not null) to "name(line): what" for text,
// "name: what" for binary.
bool ParseBody(const unsigned char* data, std::size_t size, bool binary, unsigned floatSize, const char* name,
               XFileMesh* mesh, std::string* error);

}  // namespace xfile
