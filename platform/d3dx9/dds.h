// The DDS reader: DXT1/3/5 and packed RGB, luminance and alpha formats, mip chains, cube maps.
#pragma once

#include "image.h"

// Decodes a DDS file held in memory into B, G, R, A surfaces (DXT decoded on the CPU). A cube
// map must hold all six faces, square; a mip count may not exceed the full chain's. Fails (false,
// *error says why) on a bad magic or header, an unsupported format, a volume texture, sizes beyond
// kMaxImageSide or the texel budget, or a level the file cuts short. forTexture as for
// DecodeImage; with infoOnly, only the sizes and formats are set (no surfaces).
bool DecodeDDS(const BYTE* data, std::size_t size, Image* image, std::string* error, bool forTexture = false,
               bool infoOnly = false);

// True when the bytes start like a DDS file.
bool LooksLikeDDS(const BYTE* data, std::size_t size);

// The rows of a DDS, from its first min(size, kImageHeaderBytes) bytes, for a texture of its
// format (an unused fourth byte counts as stored as it is); false for headers DecodeDDS refuses.
// For DXT, rows->blockFormat is set and the other fields but the offset are left alone.
bool ReadDDSRows(const BYTE* start, std::size_t startSize, StoredRows* rows);

// Decodes rows 0 .. rowCount - 1 of DXT blocks (`format` D3DFMT_DXT1, 3 or 5) of a level `width`
// texels wide into B, G, R, A texels; the blocks hold (rowCount + 3) / 4 rows of blocks.
void DecodeDXTRows(const BYTE* blocks, D3DFORMAT format, UINT width, UINT rowCount, BYTE* bgra);
