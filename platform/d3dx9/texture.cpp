// D3DXCreateTextureFromFile, D3DXCreateCubeTextureFromFile and D3DXGetImageInfoFromFile.
//
// A load makes one decision: whether the texels are read from the file a band of rows at a time
// as the texture is filled (DDS files and BMPs of 16, 24 and 32 bits, whose headers tell all that
// can fail), or decoded whole now (PNG, TGA, JPEG and palettised BMPs). Either way everything that
// can fail is checked before the call returns, and the texture is then filled the same way, on the
// device's loader thread where it has one (FillTexture).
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
#include <functional>
#include <memory>
#include <vector>

namespace {

// The smallest power of two at or above n.
UINT NextPowerOfTwo(UINT n);

// What a texture is filled from: the file, read a band of rows at a time, or the image decoded
// from it. The file is then owned by the fill, on the device's loader thread.
struct Source {
    std::string name;
    lvfile::OpenFile file;
    Image image;  // with `streamed`, the headers' account and no surfaces
    bool streamed = false;
    StoredRows rows;  // where the streamed texels lie in the file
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
    lvfile::FileBytes bytes;
    Image info;
    bool ok = ReadFileInfo(file, &source->file, &start, &bytes, &info, &error);
    // Palettised BMPs are the only DDS and BMP files whose texels can fail to decode.
    source->streamed = ok && start.tellsAll && info.sourceFormat != D3DFMT_P8 &&
                       (ReadDDSRows(start.bytes, start.size, &source->rows) ||
                        ReadBMPRows(start.bytes, start.size, source->file.size(), &source->rows));
    if (ok && !source->streamed && start.tellsAll) ok = source->file.readAll(&bytes, &error);
    // An image decoded whole is held beside its texture until the texture is filled: half the
    // texels of one read a band at a time.
    std::uint64_t limit = source->streamed ? lvbudget::kMaxDecodedTexels : lvbudget::kMaxWholeDecodedTexels;
    if (ok && !WithinTexelBudget(NextPowerOfTwo(info.width), NextPowerOfTwo(info.height), faces ? faces : info.faces,
                                 &error, limit))
        error = "rounded up to powers of two, " + error + (source->streamed ? "" : " for an image decoded whole"),
        ok = false;
    // The surfaces of a whole decode are its own (only DDS surfaces may lie in the file, and DDS
    // files are streamed): the file's bytes go once it is decoded.
    if (ok && !source->streamed) ok = DecodeImage(bytes.data(), bytes.size(), &source->image, &error, true);
    if (!ok) {
        lvfail::SetForFile(file, error);
        return D3DXERR_INVALIDDATA;
    }
    if (source->streamed) source->image = info;
    return D3D_OK;
}

UINT NextPowerOfTwo(UINT n)
{
    UINT p = 1;
    while (p < n) p <<= 1;
    return p;
}

// ---- filling a texture ------------------------------------------------------------------------
//
// Every texture is filled one way: the rows of each level the source holds are taken a band at a
// time from where they are (the decoded surfaces, the decoder's rows, or the file itself, read and
// converted a band at a time), resampled on the way where the sides are not powers of two, and
// handed to a ChainWriter, which writes them and makes every smaller level from the last level the
// source holds, a band at a time as well. The one decision is where the rows come from (FileRows
// or DecodedRows); nothing holds a whole level that the source does not already hold.

// Rows first .. first + count - 1 of one level as B, G, R, A texels, top first: *rows points at
// them, in `scratch` (room for `count` rows) or in memory the source holds. A failure is recorded.
using RowSource = std::function<HRESULT(UINT first, UINT count, BYTE* scratch, const BYTE** rows)>;

// Rows of a band that a level's width leaves room for: about 256 KiB, an even count of 2 or more
// for sides of 2 and more, so that no pair of rows straddles two bands.
UINT BandRows(UINT width, UINT height) { return std::min(height, std::max(2u, UINT(65536 / width))); }

// Takes one level's rows top first, in any counts, writes them a band at a time and, with
// `makeSmaller`, makes each smaller level from its bands down to 1 x 1. Sides are powers of two.
class ChainWriter {
public:
    ChainWriter(const D3D9RowWriter& write, UINT face, UINT level, UINT width, UINT height, bool makeSmaller)
        : mWrite(write), mFace(face), mLevel(level), mWidth(width), mHeight(height), mBand(BandRows(width, height))
    {
        if (makeSmaller && (width > 1 || height > 1)) {
            mSmaller = std::make_unique<ChainWriter>(write, face, level + 1, MipSide(width, 1), MipSide(height, 1), true);
            mReduced.resize(std::size_t(MipSide(width, 1)) * MipSide(mBand, 1) * 4);
        }
    }

    HRESULT add(const BYTE* rows, UINT count)
    {
        std::size_t rowBytes = std::size_t(mWidth) * 4;
        while (count > 0) {
            UINT band = std::min(mBand, mHeight - mWritten);  // the next band to write
            HRESULT hr = D3D_OK;
            if (mHeld == 0 && count >= band) {  // a whole band as given: written from where it is
                hr = emit(rows, band);
                rows += band * rowBytes;
                count -= band;
            } else {
                UINT take = std::min(count, band - mHeld);
                mRows.resize(std::size_t(mBand) * rowBytes);  // made once, when first needed
                std::memcpy(mRows.data() + mHeld * rowBytes, rows, take * rowBytes);
                mHeld += take;
                rows += take * rowBytes;
                count -= take;
                if (mHeld == band) {
                    mHeld = 0;
                    hr = emit(mRows.data(), band);
                }
            }
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }

private:
    HRESULT emit(const BYTE* rows, UINT count)
    {
        HRESULT hr = mWrite(mFace, mLevel, mWritten, count, rows);
        if (FAILED(hr)) return hr;
        mWritten += count;
        if (!mSmaller) return D3D_OK;
        ReduceToNextMip(rows, mReduced.data(), mWidth, count);
        return mSmaller->add(mReduced.data(), MipSide(count, 1));
    }

    const D3D9RowWriter& mWrite;
    UINT mFace, mLevel, mWidth, mHeight, mBand;
    UINT mWritten = 0, mHeld = 0;
    std::vector<BYTE> mRows, mReduced;
    std::unique_ptr<ChainWriter> mSmaller;
};

// Rows of one level of a streamed source, read from the file into `stored` and converted a band at
// a time. DXT rows are read a row of blocks (four texel rows) at a time.
RowSource FileRows(const Source& source, UINT face, UINT level, std::shared_ptr<std::vector<BYTE>> stored)
{
    const Image& info = source.image;
    const StoredRows& r = source.rows;
    bool blocks = r.blockFormat != D3DFMT_UNKNOWN;
    std::size_t blockBytes = r.blockFormat == D3DFMT_DXT1 ? 8 : 16;
    // A stored row of the level: a row of pixels with its padding, or a row of blocks.
    auto rowBytesOf = [&](UINT l) {
        UINT width = MipSide(info.width, l);
        if (blocks) return (width + 3) / 4 * blockBytes;
        return r.rowBytes ? r.rowBytes : std::size_t(width) * r.bytesPerPixel;
    };
    auto storedRowsOf = [&](UINT l) { return blocks ? (MipSide(info.height, l) + 3) / 4 : MipSide(info.height, l); };
    std::uint64_t offset = r.offset;
    for (UINT f = 0; f <= face; ++f)
        for (UINT l = 0; l < info.levels && (f < face || l < level); ++l) offset += std::uint64_t(rowBytesOf(l)) * storedRowsOf(l);
    UINT width = MipSide(info.width, level), height = MipSide(info.height, level);
    std::size_t rowBytes = rowBytesOf(level);
    std::size_t pixelBytes = blocks ? rowBytes : std::size_t(width) * r.bytesPerPixel;
    UINT texelRows = blocks ? 4 : 1;  // texel rows a stored row holds
    return [&source, offset, width, height, pixelBytes, rowBytes, texelRows, stored](UINT first, UINT count,
                                                                                    BYTE* scratch, const BYTE** rows) {
        const StoredRows& r = source.rows;
        UINT storedFirst = first / texelRows;
        UINT storedCount = (first + count + texelRows - 1) / texelRows - storedFirst;
        if (r.bottomUp) storedFirst = height - first - count;
        // The last row's padding may be left out of the file.
        std::uint64_t at = offset + std::uint64_t(storedFirst) * rowBytes;
        std::size_t need = rowBytes * (storedCount - 1) + pixelBytes;
        std::uint64_t size = source.file.size();
        auto want = std::size_t(std::min<std::uint64_t>(rowBytes * storedCount, size - std::min(at, size)));
        stored->resize(rowBytes * storedCount);
        std::string error;
        if (want < need || !source.file.readAt(at, stored->data(), want, &error)) {
            lvfail::SetForFile(source.name.c_str(), error.empty() ? "cut short" : error);
            return D3DXERR_INVALIDDATA;
        }
        *rows = scratch;
        if (r.blockFormat != D3DFMT_UNKNOWN) {
            // A band that does not start at a row of blocks (rows asked for one at a time) is
            // decoded from the row of blocks it starts in.
            UINT skip = first - storedFirst * 4;
            if (skip == 0 && count % 4 == 0) {
                DecodeDXTRows(stored->data(), r.blockFormat, width, count, scratch);
                return D3D_OK;
            }
            UINT decodedRows = std::min(storedCount * 4, height - storedFirst * 4);
            std::vector<BYTE> decoded(std::size_t(width) * decodedRows * 4);
            DecodeDXTRows(stored->data(), r.blockFormat, width, decodedRows, decoded.data());
            std::memcpy(scratch, decoded.data() + std::size_t(skip) * width * 4, std::size_t(count) * width * 4);
            return D3D_OK;
        }
        // Rows stored top first as the texture keeps them go to it as read.
        if (r.asStored && !r.bottomUp && rowBytes == std::size_t(width) * 4) {
            *rows = stored->data();
            return D3D_OK;
        }
        for (UINT i = 0; i < count; ++i) {
            const BYTE* src = stored->data() + std::size_t(r.bottomUp ? count - 1 - i : i) * rowBytes;
            BYTE* dst = scratch + std::size_t(i) * width * 4;
            if (r.asStored)
                std::memcpy(dst, src, std::size_t(width) * 4);
            else
                UnpackMaskedPixels(src, r.bytesPerPixel, width, r.masks, dst);
        }
        return D3D_OK;
    };
}

// Rows of a decoded image's level, from its surfaces or, for a level 0 left to the decoder, from it.
RowSource DecodedRows(const Image& image, UINT face, UINT level)
{
    if (image.decodeRows && face == 0 && level == 0)
        return [&image](UINT first, UINT count, BYTE* scratch, const BYTE** rows) {
            image.decodeRows(first, count, scratch);
            *rows = scratch;
            return D3D_OK;
        };
    const ImageSurface& surface = image.surface(face, level);
    return [&surface](UINT first, UINT, BYTE*, const BYTE** rows) {
        *rows = surface.data() + std::size_t(first) * surface.width * 4;
        return D3D_OK;
    };
}

// Bilinear resampling of a srcWidth x srcHeight level to width x height, taking the source's rows
// in order, one at a time, and holding two of them. Rows are asked for in order.
RowSource ResampledRows(RowSource source, UINT srcWidth, UINT srcHeight, UINT width, UINT height)
{
    struct State {
        std::vector<BYTE> rows[2];
        UINT index[2] = {~0u, ~0u};
        std::vector<UINT> x0, x1;
        std::vector<float> fx;
    };
    auto state = std::make_shared<State>();
    for (std::vector<BYTE>& row : state->rows) row.resize(std::size_t(srcWidth) * 4);
    for (UINT x = 0; x < width; ++x) {
        float u = std::clamp((x + 0.5f) * srcWidth / width - 0.5f, 0.0f, float(srcWidth - 1));
        state->x0.push_back(UINT(u));
        state->x1.push_back(std::min(UINT(u) + 1, srcWidth - 1));
        state->fx.push_back(u - float(UINT(u)));
    }
    return [source, srcHeight, width, height, state](UINT first, UINT count, BYTE* scratch, const BYTE** rows) {
        State& s = *state;
        // Source row y in one of the two held rows, keeping the other one.
        auto fetch = [&](UINT y, int keep, const BYTE** out) {
            for (int i = 0; i < 2; ++i)
                if (s.index[i] == y) return *out = s.rows[i].data(), D3D_OK;
            int slot = keep == 0 ? 1 : 0;
            const BYTE* got = nullptr;
            HRESULT hr = source(y, 1, s.rows[slot].data(), &got);
            if (FAILED(hr)) return hr;
            if (got != s.rows[slot].data()) std::memcpy(s.rows[slot].data(), got, s.rows[slot].size());
            s.index[slot] = y;
            *out = s.rows[slot].data();
            return D3D_OK;
        };
        for (UINT y = first; y < first + count; ++y) {
            float v = std::clamp((y + 0.5f) * srcHeight / height - 0.5f, 0.0f, float(srcHeight - 1));
            UINT y0 = UINT(v), y1 = std::min(y0 + 1, srcHeight - 1);
            float fy = v - float(y0);
            const BYTE *top = nullptr, *bottom = nullptr;
            HRESULT hr = fetch(y0, -1, &top);
            if (SUCCEEDED(hr)) hr = fetch(y1, top == s.rows[0].data() ? 0 : 1, &bottom);
            if (FAILED(hr)) return hr;
            BYTE* dst = scratch + std::size_t(y - first) * width * 4;
            for (UINT x = 0; x < width; ++x) {
                const BYTE *a = top + s.x0[x] * 4, *b = top + s.x1[x] * 4;
                const BYTE *c = bottom + s.x0[x] * 4, *d = bottom + s.x1[x] * 4;
                for (int ch = 0; ch < 4; ++ch) {
                    float t = float(a[ch]) + (float(b[ch]) - float(a[ch])) * s.fx[x];
                    float u = float(c[ch]) + (float(d[ch]) - float(c[ch])) * s.fx[x];
                    dst[x * 4 + ch] = static_cast<BYTE>(std::lround(t + (u - t) * fy));
                }
            }
        }
        *rows = scratch;
        return D3D_OK;
    };
}

// Fills the first `faces` faces of a texture of width x height (powers of two) with a full chain
// from `source`: its own levels where its sides are the texture's, otherwise its level 0 resampled.
HRESULT FillTexture(const D3D9RowWriter& write, const Source& source, UINT faces, UINT width, UINT height)
{
    const Image& image = source.image;
    bool resample = image.width != width || image.height != height;
    UINT levels = resample ? 1 : std::min(image.levels, FullMipCount(width, height));
    std::vector<BYTE> scratch;
    auto stored = std::make_shared<std::vector<BYTE>>();
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            RowSource rows = source.streamed ? FileRows(source, face, level, stored) : DecodedRows(image, face, level);
            if (resample) rows = ResampledRows(rows, image.width, image.height, width, height);
            UINT w = MipSide(width, level), h = MipSide(height, level);
            ChainWriter chain(write, face, level, w, h, level + 1 == levels);
            UINT band = BandRows(w, h);
            scratch.resize(std::size_t(w) * band * 4);
            for (UINT first = 0; first < h; first += band) {
                UINT count = std::min(band, h - first);
                const BYTE* got = nullptr;
                HRESULT hr = rows(first, count, scratch.data(), &got);
                if (SUCCEEDED(hr)) hr = chain.add(got, count);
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
    auto source = std::make_shared<Source>();
    HRESULT hr = LoadImageFile(pSrcFile, source.get(), 1);
    if (FAILED(hr)) return hr;
    const Image& info = source->image;
    UINT width = NextPowerOfTwo(info.width), height = NextPowerOfTwo(info.height);

    IDirect3DTexture9* texture = nullptr;
    hr = pDevice->CreateTexture(width, height, FullMipCount(width, height), 0, TextureFormat(info), D3DPOOL_MANAGED,
                                &texture, nullptr);
    if (FAILED(hr)) return hr;
    hr = D3D9_FillTextureLater(texture, [source, width, height](const D3D9RowWriter& write) {
        return FillTexture(write, *source, 1, width, height);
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
    hr = D3D9_FillTextureLater(cube, [source, side](const D3D9RowWriter& write) {
        return FillTexture(write, *source, 6, side, side);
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
