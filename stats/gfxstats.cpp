#include "stats/gfxstats.h"

#include "app/d3dapp.h"
#include "util/d3dutil.h"

#include <cstdio>

float GfxStats::frameCount = 0.0f;
float GfxStats::elapsedSeconds = 0.0f;
char GfxStats::buffer[256];

namespace {

D3DXFONT_DESC MakeFontDesc()
{
    D3DXFONT_DESC fontDesc{};
    fontDesc.Height = 18;
    fontDesc.Width = 0;
    fontDesc.Weight = 0;
    fontDesc.MipLevels = 1;
    fontDesc.Italic = FALSE;
    fontDesc.CharSet = DEFAULT_CHARSET;
    fontDesc.OutputPrecision = OUT_DEFAULT_PRECIS;
    fontDesc.Quality = DEFAULT_QUALITY;
    fontDesc.PitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::snprintf(fontDesc.FaceName, sizeof fontDesc.FaceName, "%s", "Times New Roman");
    return fontDesc;
}

} // namespace

GfxStats::GfxStats() : mFont(nullptr), mFramesPerSecond(0.0f), mMillisecondsPerFrame(0.0f), mTriangleCount(0), mVertexCount(0)
{
    D3DXFONT_DESC fontDesc = MakeFontDesc();
    CHECK_HR(D3DXCreateFontIndirect(gd3dDevice, &fontDesc, &mFont));
}

GfxStats::~GfxStats() { SafeRelease(mFont); }

// Without its font (its creation was reported) the overlay shows nothing.
void GfxStats::onLostDevice()
{
    if (mFont) CHECK_HR(mFont->OnLostDevice());
}

void GfxStats::onResetDevice()
{
    if (mFont) CHECK_HR(mFont->OnResetDevice());
}

void GfxStats::addVertices(DWORD n) { mVertexCount += n; }

void GfxStats::subVertices(DWORD n) { mVertexCount -= n; }

void GfxStats::addTriangles(DWORD n) { mTriangleCount += n; }

void GfxStats::subTriangles(DWORD n) { mTriangleCount -= n; }

void GfxStats::setTriangleCount(DWORD n) { mTriangleCount = n; }

void GfxStats::setVertexCount(DWORD n) { mVertexCount = n; }

void GfxStats::update(float dt)
{
    frameCount += 1.0f;
    elapsedSeconds += dt;
    if (elapsedSeconds >= 1.0f) {
        mFramesPerSecond = frameCount;
        mMillisecondsPerFrame = 1000.0f / mFramesPerSecond;
        elapsedSeconds = 0.0f;
        frameCount = 0.0f;
    }
}

void GfxStats::display()
{
    std::snprintf(buffer, sizeof buffer,
                  "Frames Per Second = %.2f\nMilliseconds Per Frame = %.4f\nTriangle Count = %d\nVertex Count = %d",
                  mFramesPerSecond, mMillisecondsPerFrame, static_cast<int>(mTriangleCount),
                  static_cast<int>(mVertexCount));
    RECT R = {5, 5, 0, 0};
    if (mFont) CHECK_HR(mFont->DrawText(0, buffer, -1, &R, DT_NOCLIP, D3DCOLOR_XRGB(0, 0, 0)));
}
