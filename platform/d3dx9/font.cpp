// ID3DXFont: glyphs rasterised once by FreeType from the face font_match.h finds, packed into one
// managed atlas texture, and drawn as textured quads through the device.
#include <d3dx9core.h>

#include "common/failure.h"
#include "d3d9/d3dx_support.h"
#include "d3dx9/font_match.h"
#include "win32/com_object.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Character codes 32..255, read as Latin-1; the strings are bytes.
constexpr int kFirstChar = 32;
constexpr int kCharCount = 256 - kFirstChar;
// Quads per draw call; longer texts are drawn in several batches.
constexpr UINT kBatchGlyphs = 512;
constexpr int kDefaultCellHeight = 16;

struct Glyph {
    int left = 0;  // from the pen position to the bitmap's left edge
    int top = 0;   // from the baseline up to the bitmap's top edge
    int width = 0;
    int height = 0;
    int advance = 0;
    int atlasX = 0;
    int atlasY = 0;
};

struct FontVertex {
    float x, y;  // back-buffer pixels
    float u, v;
};

const D3DVERTEXELEMENT9 kFontDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

const D3D9ProgramInput kFontInputs[] = {
    {"aPosition", D3DDECLUSAGE_POSITION, 0},
    {"aTexCoord", D3DDECLUSAGE_TEXCOORD, 0},
};

const char* const kVertexSource = R"(#version 330 core
in vec2 aPosition;
in vec2 aTexCoord;
uniform vec4 uViewport;  // x, y, width, height in pixels
out vec2 vTexCoord;
void main()
{
    vec2 p = (aPosition - uViewport.xy) / uViewport.zw;
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
    vTexCoord = aTexCoord;
}
)";

const char* const kPixelSource = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uAtlas;
uniform vec4 uColor;
out vec4 oColor;
void main()
{
    oColor = vec4(uColor.rgb, uColor.a * texture(uAtlas, vTexCoord).a);
}
)";

// The render and sampler states a draw sets, saved before and restored after it.
struct StateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
const StateValue kRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_SRGBWRITEENABLE, FALSE},
};
struct SamplerValue {
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};
const SamplerValue kSamplerStates[] = {
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};

// The rasterised glyphs of one face at one size, before they are packed.
struct GlyphSet {
    std::array<Glyph, kCharCount> glyphs;
    std::array<std::vector<BYTE>, kCharCount> coverage;  // width * height, rows top first
    int ascent = 0;
    int cellHeight = 0;
};

// A positive height is the cell height (ascent plus descent), a negative one the character
// height (the em square); both in pixels.
bool RasteriseGlyphs(FT_Face face, INT height, GlyphSet* set, std::string* error)
{
    double unitsAscent = face->ascender, unitsDescent = -face->descender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        unitsAscent = os2->usWinAscent;
        unitsDescent = os2->usWinDescent;
    }
    double unitsCell = unitsAscent + unitsDescent;
    if (unitsCell <= 0 || face->units_per_EM == 0) {
        *error = "the face has no vertical metrics";
        return false;
    }
    int cell = height > 0 ? height : height < 0 ? 0 : kDefaultCellHeight;
    double em = height < 0 ? -double(height) : cell * face->units_per_EM / unitsCell;
    if (height < 0) cell = static_cast<int>(std::lround(em * unitsCell / face->units_per_EM));
    set->cellHeight = std::max(cell, 1);
    set->ascent = static_cast<int>(std::lround(set->cellHeight * unitsAscent / unitsCell));
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) {
        *error = "FreeType cannot size the face";
        return false;
    }
    for (int i = 0; i < kCharCount; ++i) {
        Glyph& g = set->glyphs[i];
        if (FT_Load_Char(face, FT_ULong(kFirstChar + i), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) continue;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bitmap.width);
        g.height = static_cast<int>(bitmap.rows);
        std::vector<BYTE>& c = set->coverage[i];
        c.resize(std::size_t(g.width) * g.height);
        for (int y = 0; y < g.height; ++y)
            std::memcpy(&c[std::size_t(y) * g.width], bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch, g.width);
    }
    return true;
}

// The face fontconfig matches to the description, its glyphs rasterised: what a font needs of
// fontconfig and FreeType, none of it the device's.
bool RasteriseFont(const D3DXFONT_DESC& desc, GlyphSet* set, std::string* error)
{
    std::string file;
    int index = 0;
    if (!MatchFontFile(desc, &file, &index)) {
        *error = kNoFontMatched;
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, file.c_str(), index, &face) == 0;
    if (!ok) *error = "FreeType cannot open " + file;
    ok = ok && RasteriseGlyphs(face, desc.Height, set, error);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// Shelf packing with a one-texel gap; false when the glyphs do not fit in side x side.
bool PackGlyphs(GlyphSet* set, int side)
{
    int x = 1, y = 1, shelf = 0;
    for (Glyph& g : set->glyphs) {
        if (g.width == 0) continue;
        if (g.width + 2 > side) return false;
        if (x + g.width + 1 > side) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        if (y + g.height + 1 > side) return false;
        g.atlasX = x;
        g.atlasY = y;
        x += g.width + 1;
        shelf = std::max(shelf, g.height);
    }
    return true;
}

class Font final : public ComObject<ID3DXFont> {
public:
    Font(IDirect3DDevice9* device, const D3DXFONT_DESC& desc) : mDevice(device), mDesc(desc)
    {
        mDevice->AddRef();
        mVertices.resize(std::size_t(kBatchGlyphs) * 6);
    }

    ~Font()
    {
        ReleaseDeviceObjects();
        if (mDecl) mDecl->Release();
        if (mAtlas) mAtlas->Release();
        mDevice->Release();
    }

    HRESULT Init()
    {
        // The glyphs are rasterised on a thread of their own while the device builds the text
        // program and buffer, which do not depend on them (the process's first program takes
        // about as long as fontconfig's match).
        auto set = std::make_unique<GlyphSet>();
        std::string error;
        bool ok = false;
        std::thread rasteriser;
        try {
            rasteriser = std::thread([&] { ok = RasteriseFont(mDesc, set.get(), &error); });
        } catch (const std::system_error&) {
            ok = RasteriseFont(mDesc, set.get(), &error);
        }
        HRESULT made = CreateDeviceObjects();
        if (rasteriser.joinable()) rasteriser.join();
        if (!ok) return Fail(error, E_FAIL);
        if (FAILED(made)) return made;

        mAscent = set->ascent;
        mLineHeight = set->cellHeight;
        int side = 128;
        while (!PackGlyphs(set.get(), side))
            if ((side *= 2) > 4096) return Fail("the glyphs do not fit one atlas", E_FAIL);
        mGlyphs = set->glyphs;
        mAtlasSide = side;
        HRESULT hr = CreateAtlas(*set);
        if (FAILED(hr)) return hr;
        return mDevice->CreateVertexDeclaration(kFontDecl, &mDecl);
    }

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override
    {
        if (!ppDevice) return D3DERR_INVALIDCALL;
        mDevice->AddRef();
        *ppDevice = mDevice;
        return D3D_OK;
    }

    HRESULT GetDesc(D3DXFONT_DESC* pDesc) override
    {
        if (!pDesc) return D3DERR_INVALIDCALL;
        *pDesc = mDesc;
        return D3D_OK;
    }

    INT DrawText(ID3DXSprite*, LPCSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) override
    {
        if (!pString || !pRect) return 0;
        std::size_t length = Count < 0 ? std::strlen(pString) : std::size_t(Count);
        // The height is that of the lines laid out, drawn or not.
        int lines = 1;
        int widest = 0, lineWidth = 0;
        for (std::size_t i = 0; i < length; ++i) {
            auto c = static_cast<unsigned char>(pString[i]);
            if (c == '\n') {
                ++lines;
                widest = std::max(widest, lineWidth);
                lineWidth = 0;
            } else if (c >= kFirstChar) {
                lineWidth += mGlyphs[c - kFirstChar].advance;
            }
        }
        widest = std::max(widest, lineWidth);
        INT height = length == 0 ? 0 : lines * mLineHeight;
        if (Format & DT_CALCRECT) {
            pRect->right = pRect->left + widest;
            pRect->bottom = pRect->top + height;
            return height;
        }
        if (length == 0) return 0;
        if (!mBuffer || !mProgram) return 0;
        return SUCCEEDED(Draw(pString, length, *pRect, (Format & DT_NOCLIP) != 0, Color)) ? height : 0;
    }

    HRESULT OnLostDevice() override
    {
        ReleaseDeviceObjects();
        return D3D_OK;
    }

    HRESULT OnResetDevice() override
    {
        if (mBuffer && mProgram) return D3D_OK;
        return CreateDeviceObjects();
    }

private:
    // The reason goes with the caller's report of the failed call.
    HRESULT Fail(const std::string& message, HRESULT hr)
    {
        lvfail::Set("font \"%.*s\": %s", LF_FACESIZE, mDesc.FaceName, message.c_str());
        return hr;
    }

    HRESULT CreateAtlas(const GlyphSet& set)
    {
        HRESULT hr = mDevice->CreateTexture(UINT(mAtlasSide), UINT(mAtlasSide), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            &mAtlas, nullptr);
        if (FAILED(hr)) return hr;
        D3DLOCKED_RECT locked;
        hr = mAtlas->LockRect(0, &locked, nullptr, 0);
        if (FAILED(hr)) return hr;
        auto* bits = static_cast<BYTE*>(locked.pBits);
        for (int y = 0; y < mAtlasSide; ++y) {
            BYTE* row = bits + std::ptrdiff_t(y) * locked.Pitch;
            for (int x = 0; x < mAtlasSide; ++x) {
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
                row[x * 4 + 3] = 0;
            }
        }
        for (int i = 0; i < kCharCount; ++i) {
            const Glyph& g = mGlyphs[i];
            for (int y = 0; y < g.height; ++y) {
                BYTE* row = bits + std::ptrdiff_t(g.atlasY + y) * locked.Pitch + std::ptrdiff_t(g.atlasX) * 4;
                for (int x = 0; x < g.width; ++x) row[x * 4 + 3] = set.coverage[i][std::size_t(y) * g.width + x];
            }
        }
        return mAtlas->UnlockRect(0);
    }

    HRESULT CreateDeviceObjects()
    {
        HRESULT hr = mDevice->CreateVertexBuffer(UINT(mVertices.size() * sizeof(FontVertex)),
                                                 D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &mBuffer,
                                                 nullptr);
        if (FAILED(hr)) return hr;
        std::string log;
        hr = D3D9_CreateProgram(mDevice, kVertexSource, kPixelSource, kFontInputs, 2, &mProgram, &log);
        if (FAILED(hr)) {
            ReleaseDeviceObjects();
            return Fail("the text program does not build: " + log, hr);
        }
        D3D9_SetSampler(mProgram, D3D9_ConstantLocation(mProgram, "uAtlas"), 0);
        mViewportLocation = D3D9_ConstantLocation(mProgram, "uViewport");
        mColorLocation = D3D9_ConstantLocation(mProgram, "uColor");
        return D3D_OK;
    }

    void ReleaseDeviceObjects()
    {
        if (mBuffer) {
            mBuffer->Release();
            mBuffer = nullptr;
        }
        if (mProgram) {
            D3D9_DestroyProgram(mDevice, mProgram);
            mProgram = nullptr;
        }
    }

    // Appends the glyph's quad, cut to the clip rectangle unless noClip.
    void AddQuad(const Glyph& g, int penX, int baseline, const RECT& clip, bool noClip, UINT* count)
    {
        float x0 = float(penX + g.left), y0 = float(baseline - g.top);
        float x1 = x0 + float(g.width), y1 = y0 + float(g.height);
        float u0 = float(g.atlasX), v0 = float(g.atlasY);
        if (!noClip) {
            float cx0 = std::max(x0, float(clip.left)), cy0 = std::max(y0, float(clip.top));
            float cx1 = std::min(x1, float(clip.right)), cy1 = std::min(y1, float(clip.bottom));
            if (cx0 >= cx1 || cy0 >= cy1) return;
            u0 += cx0 - x0;
            v0 += cy0 - y0;
            x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
        }
        float scale = 1.0f / float(mAtlasSide);
        float u1 = (u0 + (x1 - x0)) * scale, v1 = (v0 + (y1 - y0)) * scale;
        u0 *= scale;
        v0 *= scale;
        FontVertex* v = &mVertices[std::size_t(*count) * 6];
        v[0] = {x0, y0, u0, v0};
        v[1] = {x1, y0, u1, v0};
        v[2] = {x0, y1, u0, v1};
        v[3] = {x1, y0, u1, v0};
        v[4] = {x1, y1, u1, v1};
        v[5] = {x0, y1, u0, v1};
        ++*count;
    }

    HRESULT Flush(UINT quads)
    {
        if (quads == 0) return D3D_OK;
        UINT bytes = quads * 6 * UINT(sizeof(FontVertex));
        void* dst = nullptr;
        HRESULT hr = mBuffer->Lock(0, bytes, &dst, D3DLOCK_DISCARD);
        if (FAILED(hr)) return hr;
        std::memcpy(dst, mVertices.data(), bytes);
        mBuffer->Unlock();
        return mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, quads * 2);
    }

    HRESULT Draw(LPCSTR text, std::size_t length, const RECT& rect, bool noClip, D3DCOLOR color)
    {
        std::array<DWORD, std::size(kRenderStates)> savedStates;
        for (std::size_t i = 0; i < std::size(kRenderStates); ++i) {
            mDevice->GetRenderState(kRenderStates[i].state, &savedStates[i]);
            mDevice->SetRenderState(kRenderStates[i].state, kRenderStates[i].value);
        }
        std::array<DWORD, std::size(kSamplerStates)> savedSamplers;
        for (std::size_t i = 0; i < std::size(kSamplerStates); ++i) {
            mDevice->GetSamplerState(0, kSamplerStates[i].state, &savedSamplers[i]);
            mDevice->SetSamplerState(0, kSamplerStates[i].state, kSamplerStates[i].value);
        }
        IDirect3DBaseTexture9* savedTexture = nullptr;
        mDevice->GetTexture(0, &savedTexture);
        IDirect3DVertexDeclaration9* savedDecl = nullptr;
        mDevice->GetVertexDeclaration(&savedDecl);

        D3DVIEWPORT9 viewport{};
        mDevice->GetViewport(&viewport);
        const float area[4] = {float(viewport.X), float(viewport.Y), float(std::max<DWORD>(viewport.Width, 1)),
                               float(std::max<DWORD>(viewport.Height, 1))};
        D3D9_SetFloats(mProgram, mViewportLocation, 4, area);
        const float rgba[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                               float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
        D3D9_SetFloats(mProgram, mColorLocation, 4, rgba);
        D3D9_SetProgram(mDevice, mProgram);
        mDevice->SetTexture(0, mAtlas);
        mDevice->SetVertexDeclaration(mDecl);
        mDevice->SetStreamSource(0, mBuffer, 0, sizeof(FontVertex));

        HRESULT hr = D3D_OK;
        int penX = rect.left, baseline = rect.top + mAscent;
        UINT quads = 0;
        for (std::size_t i = 0; i < length && SUCCEEDED(hr); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                penX = rect.left;
                baseline += mLineHeight;
                continue;
            }
            if (c < kFirstChar) continue;
            const Glyph& g = mGlyphs[c - kFirstChar];
            if (g.width > 0) AddQuad(g, penX, baseline, rect, noClip, &quads);
            penX += g.advance;
            if (quads == kBatchGlyphs) {
                hr = Flush(quads);
                quads = 0;
            }
        }
        if (SUCCEEDED(hr)) hr = Flush(quads);

        D3D9_SetProgram(mDevice, nullptr);
        mDevice->SetStreamSource(0, nullptr, 0, 0);
        mDevice->SetVertexDeclaration(savedDecl);
        if (savedDecl) savedDecl->Release();
        mDevice->SetTexture(0, savedTexture);
        if (savedTexture) savedTexture->Release();
        for (std::size_t i = 0; i < std::size(kSamplerStates); ++i)
            mDevice->SetSamplerState(0, kSamplerStates[i].state, savedSamplers[i]);
        for (std::size_t i = 0; i < std::size(kRenderStates); ++i)
            mDevice->SetRenderState(kRenderStates[i].state, savedStates[i]);
        return hr;
    }

    IDirect3DDevice9* mDevice;
    D3DXFONT_DESC mDesc;
    std::array<Glyph, kCharCount> mGlyphs{};
    int mAscent = 0;
    int mLineHeight = 0;
    int mAtlasSide = 0;
    IDirect3DTexture9* mAtlas = nullptr;  // managed: survives a Reset
    IDirect3DVertexDeclaration9* mDecl = nullptr;
    IDirect3DVertexBuffer9* mBuffer = nullptr;  // default pool: released while the device is lost
    D3D9Program* mProgram = nullptr;
    int mViewportLocation = -1;
    int mColorLocation = -1;
    std::vector<FontVertex> mVertices;  // one batch, allocated once
};

} // namespace

HRESULT WINAPI D3DXCreateFontIndirect(IDirect3DDevice9* pDevice, const D3DXFONT_DESC* pDesc, ID3DXFont** ppFont)
{
    if (!ppFont) return D3DERR_INVALIDCALL;
    *ppFont = nullptr;
    if (!pDevice || !pDesc) return D3DERR_INVALIDCALL;
    auto* font = new (std::nothrow) Font(pDevice, *pDesc);
    if (!font) return E_OUTOFMEMORY;
    HRESULT hr = font->Init();
    if (FAILED(hr)) {
        font->Release();
        return hr;
    }
    *ppFont = font;
    return D3D_OK;
}
