#include "support/device_fixture.h"

#include "app/d3dapp.h"
#include "stats/gfxstats.h"
#include "support/system_access.h"

#include <string>

namespace {

class GfxStatsTest : public lvtest::DeviceFixture {
protected:
    static constexpr UINT kWidth = 320, kHeight = 120;
    GfxStatsTest() : DeviceFixture(kWidth, kHeight) {}

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure()) return;
        gd3dDevice = mDevice;
        SystemAccess::restartFrameWindow();
    }
    void TearDown() override
    {
        gd3dDevice = nullptr;
        DeviceFixture::TearDown();
    }

    // The overlay's text as display formats it.
    std::string Text(GfxStats& stats)
    {
        EXPECT_EQ(mDevice->BeginScene(), D3D_OK);
        stats.display();
        EXPECT_EQ(mDevice->EndScene(), D3D_OK);
        return SystemAccess::text();
    }
};

std::string Overlay(const char* fps, const char* ms, unsigned triangles, unsigned vertices)
{
    return std::string("Frames Per Second = ") + fps + "\nMilliseconds Per Frame = " + ms +
           "\nTriangle Count = " + std::to_string(triangles) + "\nVertex Count = " + std::to_string(vertices);
}

TEST_F(GfxStatsTest, FrameRateWindows)
{
    struct Case {
        const char* name;
        std::vector<float> frames;
        const char* fps;
        const char* ms;
    };
    const Case cases[] = {
        {"BeforeTheFirstWindow", {}, "0.00", "0.0000"},
        {"WindowNotYetFull", {0.25f, 0.25f, 0.25f}, "0.00", "0.0000"},
        {"FourQuarterSeconds", {0.25f, 0.25f, 0.25f, 0.25f}, "4.00", "250.0000"},
        {"LongFirstFrame", {1.0f}, "1.00", "1000.0000"},
        {"LongerFirstFrame", {2.5f}, "1.00", "1000.0000"},
        // The 0.2 s overrun of the first window is dropped: the second also needs four frames, so
        // seven frames still show the first window's 4, and the eighth closes the second with 4.
        {"OverrunDropped", {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, "4.00", "250.0000"},
        {"SecondWindowCloses", {0.3f, 0.3f, 0.3f, 0.3f, 0.5f, 0.5f}, "2.00", "500.0000"},
    };
    for (const Case& c : cases) {
        SystemAccess::restartFrameWindow();
        GfxStats stats;
        for (float dt : c.frames) stats.update(dt);
        EXPECT_EQ(Text(stats), Overlay(c.fps, c.ms, 0, 0)) << c.name;
    }
}

TEST_F(GfxStatsTest, Counts)
{
    GfxStats stats;
    stats.addVertices(100);
    stats.subVertices(30);
    stats.addTriangles(12);
    stats.addTriangles(8);
    stats.subTriangles(5);
    EXPECT_EQ(Text(stats), Overlay("0.00", "0.0000", 15, 70));
    stats.setTriangleCount(7);
    stats.setVertexCount(9);
    EXPECT_EQ(Text(stats), Overlay("0.00", "0.0000", 7, 9));
}

TEST_F(GfxStatsTest, DisplayDrawsBlackTextAtFiveFive)
{
    GfxStats stats;
    stats.addTriangles(123456);
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    std::string text = Text(stats);
    lvtest::Pixels pixels = capture();
    UINT dark = 0, minX = kWidth, minY = kHeight;
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
            if ((pixels.at(x, y) & 0xFFFFFF) < 0x404040) {
                ++dark;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
    EXPECT_GT(dark, 400u);
    EXPECT_GE(minX, 5u);
    EXPECT_LE(minX, 8u);
    EXPECT_GE(minY, 5u);
    EXPECT_LE(minY, 10u);
}

TEST_F(GfxStatsTest, LostAndResetReachTheFont)
{
    GfxStats stats;
    stats.onLostDevice();
    EXPECT_EQ(lvtest::LiveDefaultPoolResources(mDevice), 0u);
    D3DPRESENT_PARAMETERS params = mParams;
    ASSERT_EQ(mDevice->Reset(&params), D3D_OK);
    stats.onResetDevice();
    EXPECT_GT(lvtest::LiveDefaultPoolResources(mDevice), 0u);
}

} // namespace
