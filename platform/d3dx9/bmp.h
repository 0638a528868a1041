// The BMP reader: 1, 4 and 8-bit palettised, 16-bit (555 or bit fields), 24 and 32-bit, bottom-up
// or top-down, uncompressed.
#pragma once

#include "image.h"

// Decodes a BMP file held in memory into one B, G, R, A surface. Fails (false, *error says why) on
// a bad header, compression other than none or bit fields (16 and 32-bit only), bad bit field
// masks, sizes beyond kMaxImageSide or the texel budget, a palette or pixel array outside the
// file, or a palette index beyond the palette. With deferRows, 16, 24 and
// 32-bit pixels are left to image->decodeRows. With infoOnly, only the sizes and formats are set.
bool DecodeBMP(const BYTE* data, std::size_t size, Image* image, std::string* error, bool deferRows = false,
               bool infoOnly = false);

// True when the bytes start like a BMP file.
bool LooksLikeBMP(const BYTE* data, std::size_t size);

// The rows of a BMP of 16, 24 or 32 bits, from its first min(size, kImageHeaderBytes) bytes and the
// file's size; false for palettes and for headers DecodeBMP refuses.
bool ReadBMPRows(const BYTE* start, std::size_t startSize, std::uint64_t fileSize, StoredRows* rows);
