#include "support/device_fixture.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

namespace {

const char kOverlay[] = "Frames Per Second = 0.00\nMilliseconds Per Frame = 0.0000\nTriangle Count = 0\nVertex Count = 0";

D3DXFONT_DESC TimesDesc(INT height)
{
    D3DXFONT_DESC desc{};
    desc.Height = height;
    desc.MipLevels = 1;
    desc.CharSet = DEFAULT_CHARSET;
    std::strcpy(desc.FaceName, "Times New Roman");
    return desc;
}

bool Dark(DWORD argb) { return ((argb >> 16) & 0xFF) < 128 && ((argb >> 8) & 0xFF) < 128 && (argb & 0xFF) < 128; }

// Rows of the image that hold a dark pixel, grouped into runs: one run per line of text.
struct Band {
    UINT top, bottom, left, right;  // inclusive
};

std::vector<Band> DarkBands(const std::vector<DWORD>& pixels, UINT width, UINT height)
{
    std::vector<Band> bands;
    bool inBand = false;
    for (UINT y = 0; y < height; ++y) {
        bool any = false;
        for (UINT x = 0; x < width; ++x) {
            if (!Dark(pixels[std::size_t(y) * width + x])) continue;
            if (!any && !inBand) bands.push_back({y, y, x, x});
            any = true;
            Band& b = bands.back();
            b.bottom = y;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
        }
        inBand = any;
    }
    return bands;
}

class FontTest : public lvtest::DeviceFixture {
protected:
    static constexpr UINT kWidth = 320, kHeight = 120;
    FontTest() : DeviceFixture(kWidth, kHeight) {}

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure()) return;
        D3DXFONT_DESC desc = TimesDesc(18);
        ASSERT_EQ(D3DXCreateFontIndirect(mDevice, &desc, &mFont), D3D_OK);
    }
    void TearDown() override
    {
        if (mFont) mFont->Release();
        DeviceFixture::TearDown();
    }

    // Clears to white, draws the text once, and returns the back buffer.
    std::vector<DWORD> DrawOnWhite(const char* text, RECT rect, DWORD format, D3DCOLOR colour, INT* height = nullptr)
    {
        EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
        EXPECT_EQ(mDevice->BeginScene(), D3D_OK);
        INT drawn = mFont->DrawText(nullptr, text, -1, &rect, format, colour);
        if (height) *height = drawn;
        EXPECT_EQ(mDevice->EndScene(), D3D_OK);
        return capture().argb;
    }

    ID3DXFont* mFont = nullptr;
};

TEST_F(FontTest, OverlayDrawsFourLinesInsideItsBoxFromFiveFive)
{
    RECT box = {5, 5, 0, 0};
    ASSERT_EQ(mFont->DrawText(nullptr, kOverlay, -1, &box, DT_NOCLIP | DT_CALCRECT, 0xFF000000), 4 * 18);
    EXPECT_EQ(box.bottom, 5 + 4 * 18);
    ASSERT_GT(box.right, 5 + 100);
    ASSERT_LT(box.right, LONG(kWidth));

    INT height = 0;
    std::vector<DWORD> pixels = DrawOnWhite(kOverlay, {5, 5, 0, 0}, DT_NOCLIP, D3DCOLOR_XRGB(0, 0, 0), &height);
    EXPECT_EQ(height, 4 * 18);
    UINT dark = 0;
    DWORD darkest = 0xFFFFFFFF;
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) {
            DWORD p = pixels[std::size_t(y) * kWidth + x];
            if (!Dark(p)) continue;
            ++dark;
            darkest = std::min(darkest, p & 0xFFFFFF);
            EXPECT_GE(x, 5u) << "dark pixel left of the text at (" << x << ", " << y << ")";
            EXPECT_GE(y, 5u) << "dark pixel above the text at (" << x << ", " << y << ")";
            EXPECT_LE(x, UINT(box.right)) << "dark pixel right of the box at (" << x << ", " << y << ")";
            EXPECT_LT(y, UINT(box.bottom)) << "dark pixel below the box at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(dark, 400u);
    EXPECT_LT(darkest, 0x202020u);

    std::vector<Band> bands = DarkBands(pixels, kWidth, kHeight);
    ASSERT_EQ(bands.size(), 4u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // Each line lies in its own 18-pixel cell, and starts at the left edge of the box.
        EXPECT_GE(bands[i].top, 5 + 18 * i) << i;
        EXPECT_LT(bands[i].bottom, 5 + 18 * (i + 1)) << i;
        EXPECT_LE(bands[i].left, 5u + 2) << i;
    }
    // "Milliseconds Per Frame = 0.0000" is the widest line and "Vertex Count = 0" the narrowest.
    EXPECT_GT(bands[1].right, bands[0].right);
    EXPECT_GT(bands[0].right, bands[2].right);
    EXPECT_GT(bands[2].right, bands[3].right);
    EXPECT_GE(bands[1].right + 3, UINT(box.right));
}

TEST_F(FontTest, DrawsInTheGivenColourAndRestoresStates)
{
    const D3DRENDERSTATETYPE states[] = {D3DRS_ZENABLE, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                         D3DRS_DESTBLEND, D3DRS_ZWRITEENABLE};
    const DWORD before[] = {D3DZB_TRUE, D3DCULL_CW, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE};
    for (std::size_t i = 0; i < std::size(states); ++i) mDevice->SetRenderState(states[i], before[i]);
    mDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

    std::vector<DWORD> pixels = DrawOnWhite("Red", {10, 10, 0, 0}, DT_NOCLIP, D3DCOLOR_XRGB(255, 0, 0));
    UINT red = 0;
    for (DWORD p : pixels) {
        if ((p & 0xFFFFFF) == 0xFF0000) ++red;
        EXPECT_FALSE(Dark(p));
    }
    EXPECT_GT(red, 20u);
    for (std::size_t i = 0; i < std::size(states); ++i) {
        DWORD value = 0;
        mDevice->GetRenderState(states[i], &value);
        EXPECT_EQ(value, before[i]) << "render state " << states[i];
    }
    DWORD filter = 0;
    mDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
    EXPECT_EQ(filter, DWORD(D3DTEXF_LINEAR));
}

TEST_F(FontTest, WithoutNoClipTextStaysInsideTheRectangle)
{
    // An empty rectangle shows nothing; a rectangle as high as the first line shows only that line.
    for (RECT rect : {RECT{5, 5, 0, 0}, RECT{5, 5, 200, 23}}) {
        std::vector<DWORD> pixels = DrawOnWhite(kOverlay, rect, 0, D3DCOLOR_XRGB(0, 0, 0));
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x)
                if (Dark(pixels[std::size_t(y) * kWidth + x])) {
                    EXPECT_TRUE(LONG(x) >= rect.left && LONG(x) < rect.right && LONG(y) >= rect.top &&
                                LONG(y) < rect.bottom)
                        << "(" << x << ", " << y << ")";
                }
        EXPECT_EQ(DarkBands(pixels, kWidth, kHeight).size(), rect.right > 0 ? 1u : 0u);
    }
}

TEST_F(FontTest, NegativeHeightIsTheCharacterHeight)
{
    // Liberation Serif's cell is about 1.107 em: a cell of 18 pixels, or an em of 18 pixels (cell 20).
    struct Case {
        INT height;
        LONG lineHeight;
    };
    for (Case c : {Case{18, 18}, Case{-18, 20}, Case{36, 36}}) {
        ID3DXFont* font = nullptr;
        D3DXFONT_DESC desc = TimesDesc(c.height);
        ASSERT_EQ(D3DXCreateFontIndirect(mDevice, &desc, &font), D3D_OK);
        RECT rect = {0, 0, 0, 0};
        EXPECT_EQ(font->DrawText(nullptr, "Ag\nAg", -1, &rect, DT_CALCRECT, 0xFF000000), 2 * c.lineHeight) << c.height;
        EXPECT_EQ(rect.bottom, 2 * c.lineHeight) << c.height;
        font->Release();
    }
}

TEST_F(FontTest, ResetFailsWhileDeviceObjectsLive)
{
    EXPECT_GT(lvtest::LiveDefaultPoolResources(mDevice), 0u);
    D3DPRESENT_PARAMETERS params = mParams;
    EXPECT_EQ(mDevice->Reset(&params), D3DERR_INVALIDCALL);

    ASSERT_EQ(mFont->OnLostDevice(), D3D_OK);
    EXPECT_EQ(lvtest::LiveDefaultPoolResources(mDevice), 0u);
    params = mParams;
    ASSERT_EQ(mDevice->Reset(&params), D3D_OK);
    ASSERT_EQ(mFont->OnResetDevice(), D3D_OK);

    std::vector<DWORD> pixels = DrawOnWhite(kOverlay, {5, 5, 0, 0}, DT_NOCLIP, D3DCOLOR_XRGB(0, 0, 0));
    EXPECT_EQ(DarkBands(pixels, kWidth, kHeight).size(), 4u);
}

} // namespace
