#include <d3dx9tex.h>

#include "d3d9/d3dx_support.h"
#include "d3dx9/bmp.h"
#include "d3dx9/dds.h"
#include "d3dx9/image.h"
#include "common/budget.h"
#include "common/failure.h"
#include "common/file_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The smallest power of two at or above n.
UINT NextPowerOfTwo(UINT n);

// A file and the image decoded from it, which may point into the file. Where the file's headers
// and length are all that can make its decoding fail, only they are read at first, and the rest
// when the texture is filled (on the device's loader thread, which then owns the file).
struct Source {
    std::string name;
    lvfile::OpenFile file;
    lvfile::FileBytes bytes;
    Image image;        // the headers' account until decoded
    bool decoded = false;
    // Texels read from the file a band of rows at a time as they are filled, never held whole.
    bool streamed = false;
    StoredRows rows;
};

// The first bytes of a file, where DDS and BMP headers lie.
struct FileStart {
    BYTE bytes[kImageHeaderBytes];
    std::size_t size = 0;
    bool tellsAll = false;  // a DDS or BMP file: its headers are all that is read for its information
};

// Opens the file and reads its information: from its headers alone for a DDS or BMP file,
// otherwise from the whole file, which *bytes then holds.
bool ReadFileInfo(const char* path, lvfile::OpenFile* file, FileStart* start, lvfile::FileBytes* bytes, Image* info,
                  std::string* error)
{
    if (!file->open(path, lvbudget::kMaxImageFileBytes, error)) return false;
    start->size = static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), sizeof start->bytes));
    if (!file->readStart(start->bytes, start->size, error)) return false;
    start->tellsAll = LooksLikeDDS(start->bytes, start->size) || LooksLikeBMP(start->bytes, start->size);
    if (start->tellsAll) return ReadImageInfoFromHeaders(start->bytes, start->size, file->size(), info, error);
    return file->readAll(bytes, error) && ReadImageInfo(bytes->data(), bytes->size(), info, error);
}

// Opens the file and checks it. The decode is for a texture of `faces` faces (0: as the file has),
// whose sides are rounded up to powers of two: that size is checked against the budget on the
// file's header, before decoding. A refusal is recorded for the trace report.
HRESULT LoadImageFile(const char* file, Source* source, UINT faces)
{
    lvfail::Clear();
    source->name = file ? file : "";
    std::string error;
    FileStart start;
    Image info;
    bool ok = ReadFileInfo(file, &source->file, &start, &source->bytes, &info, &error);
    // Palettised BMPs are the only DDS and BMP files whose texels can fail to decode: they are
    // decoded now, the others once the texture is filled.
    bool later = ok && start.tellsAll && info.sourceFormat != D3DFMT_P8;
    if (ok && !later && start.tellsAll) ok = source->file.readAll(&source->bytes, &error);
    if (ok && !WithinTexelBudget(NextPowerOfTwo(info.width), NextPowerOfTwo(info.height), faces ? faces : info.faces,
                                 &error))
        error = "rounded up to powers of two, " + error, ok = false;
    if (ok && !later) {
        ok = DecodeImage(source->bytes.data(), source->bytes.size(), &source->image, &error, true);
        source->decoded = ok;
    }
    if (!ok) {
        lvfail::SetForFile(file, error);
        return D3DXERR_INVALIDDATA;
    }
    if (later) {
        source->image = info;
        bool powersOfTwo = NextPowerOfTwo(info.width) == info.width && NextPowerOfTwo(info.height) == info.height;
        source->streamed = powersOfTwo && (ReadDDSRows(start.bytes, start.size, &source->rows) ||
                                           ReadBMPRows(start.bytes, start.size, source->file.size(), &source->rows));
    }
    return D3D_OK;
}

// Reads and decodes what LoadImageFile left for later; a file that changed since its headers were
// read (cut short, or other headers) fails, recorded for the trace report on this thread.
HRESULT FinishDecoding(Source* source)
{
    if (source->decoded) return D3D_OK;
    Image image;
    std::string error;
    bool ok = source->file.readAll(&source->bytes, &error) &&
              DecodeImage(source->bytes.data(), source->bytes.size(), &image, &error, true);
    const Image& info = source->image;
    if (ok && (image.width != info.width || image.height != info.height || image.faces != info.faces ||
               image.levels != info.levels || image.hasAlpha != info.hasAlpha))
        ok = false, error = "changed while it was loaded";
    if (!ok) {
        lvfail::SetForFile(source->name.c_str(), error);
        return D3DXERR_INVALIDDATA;
    }
    source->image = std::move(image);
    source->decoded = true;
    return D3D_OK;
}

UINT NextPowerOfTwo(UINT n)
{
    UINT p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Bilinear resampling of level 0 of every face; the file's own smaller levels no longer fit and
// are dropped.
void ResizeImage(Image* image, UINT width, UINT height)
{
    Image resized;
    AllocateSurfaces(&resized, width, height, image->faces, 1);
    resized.hasAlpha = image->hasAlpha;
    resized.sourceFormat = image->sourceFormat;
    resized.fileFormat = image->fileFormat;
    for (UINT face = 0; face < image->faces; ++face) {
        const ImageSurface& src = image->surface(face, 0);
        ImageSurface& dst = resized.surface(face, 0);
        for (UINT y = 0; y < height; ++y) {
            float v = std::clamp((y + 0.5f) * src.height / height - 0.5f, 0.0f, float(src.height - 1));
            UINT y0 = UINT(v), y1 = std::min(y0 + 1, src.height - 1);
            float fy = v - float(y0);
            for (UINT x = 0; x < width; ++x) {
                float u = std::clamp((x + 0.5f) * src.width / width - 0.5f, 0.0f, float(src.width - 1));
                UINT x0 = UINT(u), x1 = std::min(x0 + 1, src.width - 1);
                float fx = u - float(x0);
                auto at = [&](UINT sx, UINT sy, int ch) {
                    return float(src.data()[(std::size_t(sy) * src.width + sx) * 4 + ch]);
                };
                for (int ch = 0; ch < 4; ++ch) {
                    float top = at(x0, y0, ch) + (at(x1, y0, ch) - at(x0, y0, ch)) * fx;
                    float bottom = at(x0, y1, ch) + (at(x1, y1, ch) - at(x0, y1, ch)) * fx;
                    dst.texels[(std::size_t(y) * width + x) * 4 + ch] =
                        static_cast<BYTE>(std::lround(top + (bottom - top) * fy));
                }
            }
        }
    }
    *image = std::move(resized);
}

// As the platform's defaults: sides rounded up to powers of two.
void RoundToPowersOfTwo(Image* image)
{
    UINT width = NextPowerOfTwo(image->width), height = NextPowerOfTwo(image->height);
    if (width == image->width && height == image->height) return;
    if (image->decodeRows) {
        ImageSurface& top = image->surface(0, 0);
        top.texels.resize(std::size_t(top.width) * top.height * 4);
        image->decodeRows(0, top.height, top.texels.data());
        image->decodeRows = nullptr;
    }
    ResizeImage(image, width, height);
}

// Fills levels `from` onwards of one face, each made from the one above: the first from `above`
// (level from - 1) into `work`, the rest in place there.
HRESULT FillMissingLevels(const D3D9RowWriter& write, const Image& image, UINT face, UINT from, const BYTE* above,
                          BYTE* work)
{
    for (UINT level = from; level < FullMipCount(image.width, image.height); ++level) {
        ReduceToNextMip(above, work, MipSide(image.width, level - 1), MipSide(image.height, level - 1));
        above = work;
        HRESULT hr = write(face, level, 0, MipSide(image.height, level), work);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

// Fills a 2D texture whose level 0 the decoder left to image->decodeRows: level 0 passes through a
// band of rows small enough to be reused from the heap, and each band adds its rows of level 1.
HRESULT FillFromRows(const D3D9RowWriter& write, const Image& image)
{
    UINT width = image.width, height = image.height;
    // An even count for sides of 2 and more, so that no pair of rows straddles two bands.
    UINT band = std::min(height, std::max(2u, UINT(16384 / width)));
    std::vector<BYTE> rows(std::size_t(width) * band * 4);
    std::vector<BYTE> next(std::size_t(MipSide(width, 1)) * MipSide(height, 1) * 4);
    bool hasMips = FullMipCount(width, height) > 1;
    for (UINT first = 0; first < height; first += band) {
        image.decodeRows(first, band, rows.data());
        HRESULT hr = write(0, 0, first, band, rows.data());
        if (FAILED(hr)) return hr;
        if (hasMips)
            ReduceToNextMip(rows.data(), next.data() + std::size_t(first / 2) * MipSide(width, 1) * 4, width, band);
    }
    if (!hasMips) return D3D_OK;
    HRESULT hr = write(0, 1, 0, MipSide(height, 1), next.data());
    if (FAILED(hr)) return hr;
    return FillMissingLevels(write, image, 0, 2, next.data(), next.data());
}

// Fills the first `faces` faces of a texture with a full mip chain: the image's own levels, then
// each missing level made from the one above, in place in the memory of the image's last level
// (used up), or of one scratch level when that lies in the file. Every level goes to the device
// once, straight from the decoded texels.
HRESULT FillTexture(const D3D9RowWriter& write, Image* image, UINT faces)
{
    UINT levels = FullMipCount(image->width, image->height);
    std::vector<BYTE> scratch;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < image->levels; ++level) {
            HRESULT hr = write(face, level, 0, MipSide(image->height, level), image->surface(face, level).data());
            if (FAILED(hr)) return hr;
        }
        if (image->levels == levels) continue;
        ImageSurface& last = image->surface(face, image->levels - 1);
        if (last.inFile && scratch.empty())
            scratch.resize(std::size_t(MipSide(last.width, 1)) * MipSide(last.height, 1) * 4);
        HRESULT hr = FillMissingLevels(write, *image, face, image->levels, last.data(),
                                       last.inFile ? scratch.data() : last.texels.data());
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

// Fills the first `faces` faces of a texture with a full mip chain from a streamed source: each of
// the file's levels goes to the device a band of rows at a time, read from the file into one band's
// memory; the first missing level is made band by band from the last level in the file, the rest
// from it. A file cut short fails, recorded for the trace report on this thread.
HRESULT FillStreamed(const D3D9RowWriter& write, const Source& source, UINT faces)
{
    const Image& info = source.image;
    const StoredRows& r = source.rows;
    UINT full = FullMipCount(info.width, info.height);
    std::vector<BYTE> stored, bgra, next;
    std::uint64_t offset = r.offset;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < info.levels; ++level) {
            UINT width = MipSide(info.width, level), height = MipSide(info.height, level);
            std::size_t pixelBytes = std::size_t(width) * r.bytesPerPixel;
            std::size_t rowBytes = r.rowBytes ? r.rowBytes : pixelBytes;
            // An even count for sides of 2 and more, so that no pair of rows straddles two bands.
            UINT band = std::min(height, std::max(2u, UINT(65536 / width)));
            bool reduce = level + 1 == info.levels && level + 1 < full;
            // Rows stored top first as the texture keeps them go to it from the band read.
            bool direct = r.asStored && !r.bottomUp && rowBytes == std::size_t(width) * 4;
            stored.resize(rowBytes * band);
            if (!direct) bgra.resize(std::size_t(width) * band * 4);
            if (reduce) next.assign(std::size_t(MipSide(width, 1)) * MipSide(height, 1) * 4, 0);
            for (UINT first = 0; first < height; first += band) {
                UINT count = std::min(band, height - first);
                UINT fileFirst = r.bottomUp ? height - first - count : first;
                // The last row's padding may be left out of the file.
                std::uint64_t at = offset + std::uint64_t(fileFirst) * rowBytes;
                std::size_t need = rowBytes * (count - 1) + pixelBytes;
                std::size_t want = std::size_t(std::min<std::uint64_t>(rowBytes * count, source.file.size() - std::min(at, source.file.size())));
                std::string error;
                if (want < need || !source.file.readAt(at, stored.data(), want, &error)) {
                    lvfail::SetForFile(source.name.c_str(), error.empty() ? "cut short" : error);
                    return D3DXERR_INVALIDDATA;
                }
                for (UINT i = 0; i < count && !direct; ++i) {
                    const BYTE* src = stored.data() + std::size_t(r.bottomUp ? count - 1 - i : i) * rowBytes;
                    BYTE* dst = bgra.data() + std::size_t(i) * width * 4;
                    if (r.asStored)
                        std::memcpy(dst, src, std::size_t(width) * 4);
                    else
                        UnpackMaskedPixels(src, r.bytesPerPixel, width, r.masks, dst);
                }
                const BYTE* rows = direct ? stored.data() : bgra.data();
                HRESULT hr = write(face, level, first, count, rows);
                if (FAILED(hr)) return hr;
                if (reduce)
                    ReduceToNextMip(rows, next.data() + std::size_t(first / 2) * MipSide(width, 1) * 4, width, count);
            }
            offset += std::uint64_t(rowBytes) * height;
            if (reduce) {
                HRESULT hr = write(face, level + 1, 0, MipSide(height, 1), next.data());
                if (FAILED(hr)) return hr;
                hr = FillMissingLevels(write, info, face, level + 2, next.data(), next.data());
                if (FAILED(hr)) return hr;
            }
        }
    }
    return D3D_OK;
}

D3DFORMAT TextureFormat(const Image& image) { return image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; }

} // namespace

HRESULT WINAPI D3DXCreateTextureFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, IDirect3DTexture9** ppTexture)
{
    if (!pDevice || !pSrcFile || !ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // Everything that can fail is checked now; the texels may be read, decoded and filled later, on
    // the device's loader thread, which then owns the file and the image.
    auto source = std::make_shared<Source>();
    HRESULT hr = LoadImageFile(pSrcFile, source.get(), 1);
    if (FAILED(hr)) return hr;
    const Image& info = source->image;
    UINT width = NextPowerOfTwo(info.width), height = NextPowerOfTwo(info.height);

    IDirect3DTexture9* texture = nullptr;
    hr = pDevice->CreateTexture(width, height, FullMipCount(width, height), 0, TextureFormat(info), D3DPOOL_MANAGED,
                                &texture, nullptr);
    if (FAILED(hr)) return hr;
    hr = D3D9_FillTextureLater(texture, [source](const D3D9RowWriter& write) {
        if (source->streamed) return FillStreamed(write, *source, 1);
        HRESULT decoded = FinishDecoding(source.get());
        if (FAILED(decoded)) return decoded;
        Image& image = source->image;
        if (image.faces > 1) {
            image.surfaces.resize(image.levels);
            image.faces = 1;
        }
        RoundToPowersOfTwo(&image);
        return image.decodeRows ? FillFromRows(write, image) : FillTexture(write, &image, 1);
    });
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateCubeTextureFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile,
                                             IDirect3DCubeTexture9** ppCubeTexture)
{
    if (!pDevice || !pSrcFile || !ppCubeTexture) return D3DERR_INVALIDCALL;
    *ppCubeTexture = nullptr;
    auto source = std::make_shared<Source>();
    HRESULT hr = LoadImageFile(pSrcFile, source.get(), 0);
    if (FAILED(hr)) return hr;
    const Image& info = source->image;
    if (info.faces != 6) {
        lvfail::SetForFile(pSrcFile, "not a cube map");
        return D3DXERR_INVALIDDATA;
    }
    UINT side = NextPowerOfTwo(info.width);

    IDirect3DCubeTexture9* cube = nullptr;
    hr = pDevice->CreateCubeTexture(side, FullMipCount(side, side), 0, TextureFormat(info), D3DPOOL_MANAGED, &cube,
                                    nullptr);
    if (FAILED(hr)) return hr;
    hr = D3D9_FillTextureLater(cube, [source](const D3D9RowWriter& write) {
        if (source->streamed) return FillStreamed(write, *source, 6);
        HRESULT decoded = FinishDecoding(source.get());
        if (FAILED(decoded)) return decoded;
        RoundToPowersOfTwo(&source->image);
        return FillTexture(write, &source->image, 6);
    });
    if (FAILED(hr)) {
        cube->Release();
        return hr;
    }
    *ppCubeTexture = cube;
    return D3D_OK;
}

HRESULT WINAPI D3DXGetImageInfoFromFile(LPCSTR pSrcFile, D3DXIMAGE_INFO* pSrcInfo)
{
    if (!pSrcFile || !pSrcInfo) return D3DERR_INVALIDCALL;
    lvfail::Clear();
    lvfile::OpenFile file;
    FileStart start;
    lvfile::FileBytes bytes;
    Image image;
    std::string error;
    if (!ReadFileInfo(pSrcFile, &file, &start, &bytes, &image, &error)) {
        lvfail::SetForFile(pSrcFile, error);
        return D3DXERR_INVALIDDATA;
    }
    pSrcInfo->Width = image.width;
    pSrcInfo->Height = image.height;
    pSrcInfo->Depth = 1;
    pSrcInfo->MipLevels = image.levels;
    pSrcInfo->Format = image.sourceFormat;
    pSrcInfo->ResourceType = image.faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    pSrcInfo->ImageFileFormat = image.fileFormat;
    return D3D_OK;
}
