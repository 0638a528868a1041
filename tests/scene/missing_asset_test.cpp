// A missing asset is reported and the viewer goes on drawing what it has, never crashing.
#include <gtest/gtest.h>

#include <string>

#include <d3d9_testing.h>
#include <win32_testing.h>

#include "scene/demo_test.h"

namespace {

class MissingAssetTest : public DemoTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        useAssetCopy(GetParam());
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
    }
};

TEST_P(MissingAssetTest, IsReportedAndTheViewerGoesOn)
{
    build();
    EXPECT_FALSE(lvtest::TraceReports().empty()) << "no report for the missing " << GetParam();

    for (int i = 0; i < 3; ++i) {
        app->updateScene(1.0f / 60.0f);
        app->drawScene();
    }
    // A reset with the asset missing, as after a resize.
    app->msgProc(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
    app->updateScene(1.0f / 60.0f);
    app->drawScene();

    UINT w = 0, h = 0;
    EXPECT_FALSE(lvtest::ReadBackBuffer(gd3dDevice, &w, &h).empty());
    EXPECT_EQ(w, 640u);
}

INSTANTIATE_TEST_SUITE_P(Assets, MissingAssetTest,
                         ::testing::Values("sky.fx", "Water.fx", "NormalMap.fx", "chestonland.x", "palmtree.x",
                                           "grassenvmap1024.dds", "wave0.dds", "floor_nmap.bmp", "whitetex.dds"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
