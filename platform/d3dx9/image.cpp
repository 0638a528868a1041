#include "d3dx9/image.h"

#include "d3dx9/bmp.h"
#include "d3dx9/dds.h"

#include "common/budget.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide);

namespace {

// The file as stb reads it, through callbacks, so that a decoder asking for bytes past the end is
// seen: stb then carries on with zeros or leaves texels unwritten instead of failing.
struct StbSource {
    const BYTE* data;
    std::size_t size;
    std::size_t pos = 0;
    bool pastEnd = false;

    static int Read(void* user, char* out, int count)
    {
        auto* s = static_cast<StbSource*>(user);
        std::size_t n = std::min(s->size - s->pos, static_cast<std::size_t>(count));
        if (n == 0 && count > 0) s->pastEnd = true;
        std::memcpy(out, s->data + s->pos, n);
        s->pos += n;
        return static_cast<int>(n);
    }
    static void Skip(void* user, int count)
    {
        auto* s = static_cast<StbSource*>(user);
        if (count < 0) {
            s->pos -= std::min(s->pos, static_cast<std::size_t>(-static_cast<long long>(count)));
        } else if (static_cast<std::size_t>(count) > s->size - s->pos) {
            s->pastEnd = true;
            s->pos = s->size;
        } else {
            s->pos += static_cast<std::size_t>(count);
        }
    }
    static int AtEnd(void* user)
    {
        auto* s = static_cast<StbSource*>(user);
        return s->pos >= s->size;
    }
};

bool IsJpeg(const BYTE* data, std::size_t size) { return size >= 2 && data[0] == 0xFF && data[1] == 0xD8; }

// True when a JPEG holds a scan with entropy-coded data: stb decodes one without any as plain grey.
bool JpegHasScanData(const BYTE* data, std::size_t size)
{
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;
        BYTE marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9) return false;  // the end, before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        std::size_t length = std::size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || length > size - pos - 2) return false;
        pos += 2 + length;
        if (marker == 0xDA) return pos < size && data[pos] != 0xFF;  // a scan header, then its data
    }
    return false;
}

D3DXIMAGE_FILEFORMAT StbFileFormat(const BYTE* data, std::size_t size)
{
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return D3DXIFF_PNG;
    if (IsJpeg(data, size)) return D3DXIFF_JPG;
    return D3DXIFF_TGA;
}

// The sizes and channels of a PNG, TGA or JPEG from its header; the checks every decode makes first.
bool StbInfo(const BYTE* data, std::size_t size, int* width, int* height, int* channels, std::string* error)
{
    if (size > static_cast<std::size_t>(INT_MAX)) return DecodeFail(error, "file too large");
    if (!stbi_info_from_memory(data, static_cast<int>(size), width, height, channels))
        return DecodeFail(error, std::string("not a DDS, BMP, PNG, TGA or JPEG image (") + stbi_failure_reason() + ")");
    if (*width <= 0 || *height <= 0 || UINT(*width) > kMaxImageSide || UINT(*height) > kMaxImageSide)
        return DecodeFail(error, "size " + std::to_string(*width) + " x " + std::to_string(*height) + " is too large");
    if (!WithinTexelBudget(UINT(*width), UINT(*height), 1, error)) return false;
    if (IsJpeg(data, size) && !JpegHasScanData(data, size)) return DecodeFail(error, "JPEG without scan data");
    return true;
}

void SetStbInfo(const BYTE* data, std::size_t size, int channels, Image* image)
{
    image->hasAlpha = channels == 2 || channels == 4;
    image->sourceFormat = image->hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image->fileFormat = StbFileFormat(data, size);
}

bool DecodeWithStb(const BYTE* data, std::size_t size, Image* image, std::string* error)
{
    int width = 0, height = 0, channels = 0;
    if (!StbInfo(data, size, &width, &height, &channels, error)) return false;
    StbSource source{data, size};
    const stbi_io_callbacks callbacks{StbSource::Read, StbSource::Skip, StbSource::AtEnd};
    stbi_uc* rgba = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 4);
    if (!rgba) return DecodeFail(error, stbi_failure_reason());
    if (source.pastEnd) {
        stbi_image_free(rgba);
        return DecodeFail(error, "cut short at byte " + std::to_string(size));
    }

    // R, G, B, A turned into B, G, R, A where the decoder put them, and kept there.
    std::size_t count = std::size_t(width) * height;
    for (std::size_t i = 0; i < count; ++i) std::swap(rgba[i * 4], rgba[i * 4 + 2]);
    image->width = UINT(width);
    image->height = UINT(height);
    image->faces = 1;
    image->levels = 1;
    ImageSurface surface;
    surface.width = UINT(width);
    surface.height = UINT(height);
    surface.held = std::shared_ptr<BYTE>(rgba, [](BYTE* p) { stbi_image_free(p); });
    image->surfaces.assign(1, std::move(surface));
    SetStbInfo(data, size, channels, image);
    return true;
}

// One channel of a packed pixel; channels of up to 8 bits are scaled through a table.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    ULONGLONG max = 0;
    BYTE table[256] = {};

    explicit Channel(DWORD m) : mask(m)
    {
        if (!mask) return;
        shift = std::countr_zero(mask);
        max = (ULONGLONG(1) << std::popcount(mask)) - 1;
        if (max < 256)
            for (ULONGLONG v = 0; v <= max; ++v) table[v] = static_cast<BYTE>((v * 255 + max / 2) / max);
    }

    BYTE Extract(DWORD pixel, BYTE missing) const
    {
        if (!mask) return missing;
        ULONGLONG v = (pixel & mask) >> shift;
        return max < 256 ? table[v] : static_cast<BYTE>((v * 255 + max / 2) / max);
    }
};

} // namespace

bool WithinTexelBudget(ULONGLONG width, ULONGLONG height, UINT faces, std::string* error, ULONGLONG limit)
{
    // Sides come from 32-bit fields, so the area fits 64 bits; times six faces it is compared as a
    // quotient to stay there.
    if (width <= 0xFFFFFFFFull && height <= 0xFFFFFFFFull && width * height <= limit / faces)
        return true;
    std::string asked = width <= 0xFFFFFFFFull && height <= 0xFFFFFFFFull && width * height <= (~0ull) / faces
                            ? std::to_string(width * height * faces)
                            : "more than 2^64";
    return DecodeFail(error, std::to_string(width) + " x " + std::to_string(height) +
                                 (faces > 1 ? " x " + std::to_string(faces) : std::string()) + " asks for " + asked +
                                 " texels, limit " + std::to_string(limit));
}

UINT FullMipCount(UINT width, UINT height)
{
    UINT side = width > height ? width : height;
    UINT count = 1;
    while (side > 1) {
        side >>= 1;
        ++count;
    }
    return count;
}

void AllocateSurfaces(Image* image, UINT width, UINT height, UINT faces, UINT levels, const BYTE* texelsInFile)
{
    image->width = width;
    image->height = height;
    image->faces = faces;
    image->levels = levels;
    image->surfaces.assign(std::size_t(faces) * levels, {});
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            ImageSurface& s = image->surface(face, level);
            s.width = MipSide(width, level);
            s.height = MipSide(height, level);
            std::size_t bytes = std::size_t(s.width) * s.height * 4;
            if (texelsInFile) {
                s.inFile = texelsInFile;
                texelsInFile += bytes;
            } else {
                s.texels.assign(bytes, 0);
            }
        }
    }
}

namespace {

DWORD LoadTexel(const BYTE* p)
{
    DWORD texel;
    std::memcpy(&texel, p, 4);
    return texel;
}

// The rounded mean of four texels, channel by channel: two channels at a time in 16-bit lanes.
DWORD AverageOfFour(DWORD a, DWORD b, DWORD c, DWORD d)
{
    const DWORD even = 0x00FF00FF;
    DWORD low = (a & even) + (b & even) + (c & even) + (d & even) + 0x00020002;
    DWORD high = ((a >> 8) & even) + ((b >> 8) & even) + ((c >> 8) & even) + ((d >> 8) & even) + 0x00020002;
    return ((low >> 2) & even) | (((high >> 2) & even) << 8);
}

#ifdef __SSE2__
// Four output texels from eight texels of each of two rows, all of them read before any is written.
inline void ReduceEight(const BYTE* top, const BYTE* bottom, BYTE* dst)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 16));
    __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 16));
    // Column sums in 16-bit lanes, two texels a register: 0 and 1, 2 and 3, 4 and 5, 6 and 7.
    __m128i c01 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
    __m128i c23 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
    __m128i c45 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
    __m128i c67 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
    // Each pair of columns: (0 + 1, 2 + 3) and (4 + 5, 6 + 7), then rounded and divided by four.
    const __m128i two = _mm_set1_epi16(2);
    __m128i first = _mm_add_epi16(_mm_unpacklo_epi64(c01, c23), _mm_unpackhi_epi64(c01, c23));
    __m128i second = _mm_add_epi16(_mm_unpacklo_epi64(c45, c67), _mm_unpackhi_epi64(c45, c67));
    first = _mm_srli_epi16(_mm_add_epi16(first, two), 2);
    second = _mm_srli_epi16(_mm_add_epi16(second, two), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(first, second));
}
#endif

} // namespace

void ReduceToNextMip(const BYTE* src, BYTE* dst, UINT width, UINT height)
{
    UINT outWidth = MipSide(width, 1), outHeight = MipSide(height, 1);
    std::size_t srcRow = std::size_t(width) * 4;
    std::size_t right = width > 1 ? 4 : 0;
    // In place, output texel (x, y) lies at or before the first input texel it reads, and every
    // later read lies beyond it, so writing in order never overwrites an input still needed.
    for (UINT y = 0; y < outHeight; ++y) {
        const BYTE* top = src + std::size_t(2 * y) * srcRow;
        const BYTE* bottom = 2 * y + 1 < height ? top + srcRow : top;
        UINT x = 0;
#ifdef __SSE2__
        // Four at a time while eight whole texel pairs remain: the same sums as below.
        for (; width > 1 && x + 4 <= outWidth && 2 * (x + 4) <= width; x += 4, top += 32, bottom += 32, dst += 16)
            ReduceEight(top, bottom, dst);
#endif
        for (; x < outWidth; ++x, top += 8, bottom += 8, dst += 4) {
            DWORD average =
                AverageOfFour(LoadTexel(top), LoadTexel(top + right), LoadTexel(bottom), LoadTexel(bottom + right));
            std::memcpy(dst, &average, 4);
        }
    }
}

void BuildMipChain(Image* image, UINT levels)
{
    if (levels <= image->levels) return;
    std::vector<ImageSurface> chain(std::size_t(image->faces) * levels);
    for (UINT face = 0; face < image->faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            ImageSurface& dst = chain[std::size_t(face) * levels + level];
            if (level < image->levels) {
                dst = std::move(image->surface(face, level));
                continue;
            }
            const ImageSurface& src = chain[std::size_t(face) * levels + level - 1];
            dst.width = MipSide(image->width, level);
            dst.height = MipSide(image->height, level);
            dst.texels.resize(std::size_t(dst.width) * dst.height * 4);
            ReduceToNextMip(src.data(), dst.texels.data(), src.width, src.height);
        }
    }
    image->surfaces = std::move(chain);
    image->levels = levels;
}

bool MasksValid(const PixelMasks& masks, UINT bitsPerPixel)
{
    ULONGLONG limit = bitsPerPixel >= 32 ? 0xFFFFFFFFull : (1ull << bitsPerPixel) - 1;
    DWORD seen = 0;
    for (DWORD mask : {masks.r, masks.g, masks.b, masks.a}) {
        if (!mask) continue;
        if (mask & seen) return false;
        seen |= mask;
        if (mask > limit) return false;
        DWORD run = mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0) return false;
    }
    return true;
}

void UnpackMaskedPixels(const BYTE* src, UINT bytesPerPixel, UINT count, const PixelMasks& masks, BYTE* bgra)
{
    // The common 32-bit layouts are already B, G, R, A (or X) bytes.
    if (bytesPerPixel == 4 && !masks.luminance && masks.r == 0xFF0000 && masks.g == 0xFF00 && masks.b == 0xFF &&
        (masks.a == 0xFF000000 || masks.a == 0)) {
        std::memcpy(bgra, src, std::size_t(count) * 4);
        if (masks.a == 0)
            for (UINT i = 0; i < count; ++i) bgra[std::size_t(i) * 4 + 3] = 255;
        return;
    }
    // So is 24-bit B, G, R, without its alpha.
    if (bytesPerPixel == 3 && !masks.luminance && masks.r == 0xFF0000 && masks.g == 0xFF00 && masks.b == 0xFF &&
        masks.a == 0) {
        // A texel at a time as four bytes, the fourth set to 255; the last is read alone, as the
        // byte after it may lie beyond the source.
        static_assert(std::endian::native == std::endian::little);
        for (UINT i = 1; i < count; ++i, src += 3, bgra += 4) {
            DWORD texel;
            std::memcpy(&texel, src, 4);
            texel |= 0xFF000000u;
            std::memcpy(bgra, &texel, 4);
        }
        if (count > 0) {
            bgra[0] = src[0];
            bgra[1] = src[1];
            bgra[2] = src[2];
            bgra[3] = 255;
        }
        return;
    }
    const Channel r(masks.r), g(masks.g), b(masks.b), a(masks.a);
    for (UINT i = 0; i < count; ++i, src += bytesPerPixel, bgra += 4) {
        DWORD pixel = 0;
        for (UINT k = 0; k < bytesPerPixel; ++k) pixel |= static_cast<DWORD>(src[k]) << (8 * k);
        if (masks.luminance) {
            bgra[0] = bgra[1] = bgra[2] = r.Extract(pixel, 0);
        } else {
            bgra[0] = b.Extract(pixel, 0);
            bgra[1] = g.Extract(pixel, 0);
            bgra[2] = r.Extract(pixel, 0);
        }
        bgra[3] = a.Extract(pixel, 255);
    }
}

bool DecodeImage(const BYTE* data, std::size_t size, Image* image, std::string* error, bool forTexture)
{
    if (size == 0) return DecodeFail(error, "empty file");
    if (LooksLikeDDS(data, size)) return DecodeDDS(data, size, image, error, forTexture);
    if (LooksLikeBMP(data, size)) return DecodeBMP(data, size, image, error, forTexture);
    return DecodeWithStb(data, size, image, error);
}

bool ReadImageInfo(const BYTE* data, std::size_t size, Image* image, std::string* error)
{
    *image = Image();
    if (size == 0) return DecodeFail(error, "empty file");
    if (LooksLikeDDS(data, size)) return DecodeDDS(data, size, image, error, false, true);
    if (LooksLikeBMP(data, size)) return DecodeBMP(data, size, image, error, false, true);
    int width = 0, height = 0, channels = 0;
    if (!StbInfo(data, size, &width, &height, &channels, error)) return false;
    image->width = UINT(width);
    image->height = UINT(height);
    SetStbInfo(data, size, channels, image);
    return true;
}

bool ReadImageInfoFromHeaders(const BYTE* start, std::size_t startSize, std::uint64_t fileSize, Image* image,
                              std::string* error)
{
    *image = Image();
    if (startSize != std::min<std::uint64_t>(fileSize, kImageHeaderBytes)) return DecodeFail(error, "headers cut short");
    if (!LooksLikeDDS(start, startSize) && !LooksLikeBMP(start, startSize))
        return DecodeFail(error, "not a DDS or BMP file");
    if (fileSize > SIZE_MAX) return DecodeFail(error, "file too large");
    // Their headers are read within the first bytes; the file's length stands for the rest.
    return ReadImageInfo(start, static_cast<std::size_t>(fileSize), image, error);
}
