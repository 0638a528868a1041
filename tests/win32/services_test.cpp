// Timing, message boxes, the debug heap's flags and the trace report.
#include <d3d9.h>
#include <d3dx9core.h>
#include <crtdbg.h>
#include <dxerr.h>
#include <gtest/gtest.h>
#include <win32_internal.h>
#include <win32_testing.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/failure.h"

namespace {

TEST(ClockTest, CountsNanosecondsMonotonically)
{
    LARGE_INTEGER frequency{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    Sleep(2);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart - a.QuadPart, 2'000'000);
}

TEST(ClockTest, ManualClockMovesOnlyWhenTold)
{
    lvtest::UseManualClock(5'000);
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    EXPECT_EQ(t.QuadPart, 5'000);
    lvtest::AdvanceClock(1'000);
    QueryPerformanceCounter(&t);
    EXPECT_EQ(t.QuadPart, 6'000);
    Sleep(20);
    Sleep(3);
    QueryPerformanceCounter(&t);
    EXPECT_EQ(t.QuadPart, 6'000 + 23'000'000);
    EXPECT_EQ(lvtest::SleepCalls(), (std::vector<DWORD>{20, 3}));
}

TEST(MessageBoxTest, WithoutADialogTheTextGoesToStandardErrorAtOnce)
{
    // The test environment sets LAGOONVIEW_MSGBOX=stderr; the offscreen driver alone would do too.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "RegisterClass FAILED", nullptr, MB_OK), IDOK);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("RegisterClass FAILED"), std::string::npos) << err;
}

TEST(MessageBoxTest, CaptureRecordsEveryArgument)
{
    lvtest::CaptureMessageBoxes();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "first", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "second", "caption", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const auto& boxes = lvtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "first");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(boxes[0].hasCaption);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(boxes[1].hasCaption);
    EXPECT_EQ(boxes[1].caption, "caption");
}

// A dialog makes one line of each line of its text, however long: a report naming a file and its
// folder ran off the screen.
TEST(MessageBoxTest, TextIsWrappedToTheColumnsAtSpaces)
{
    struct Case {
        const char* text;
        int columns;
        const char* wrapped;
    };
    const Case cases[] = {
        {"short", 10, "short"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"exactly10c rest", 10, "exactly10c\nrest"},
        {"/a/very/long/path/without/spaces", 10, "/a/very/lo\nng/path/wi\nthout/spac\nes"},
        {"kept\nbreaks and more words", 8, "kept\nbreaks\nand more\nwords"},
        {"ends in a break\n", 40, "ends in a break\n"},
        {"", 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32_WrapText(c.text, c.columns), c.wrapped) << c.text;
}

// Started from a folder that holds none of the program's files, every file is missing: one box
// says where to start it, and no box follows it.
TEST(MessageBoxTest, MissingFilesInAFolderWithoutTheProgramsFilesShowOneBoxSayingWhereToStart)
{
    namespace fs = std::filesystem;
    fs::path empty = fs::temp_directory_path() / ("lv-empty-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(empty);
    fs::path before = fs::current_path();
    fs::current_path(empty);
    lvtest::CaptureMessageBoxes();
    ::testing::internal::CaptureStderr();
    Win32_ShowTraceBox("a.fx missing", true);
    Win32_ShowTraceBox("b.x missing", true);
    MessageBox(nullptr, "a.fx: cannot read the effect file: missing", nullptr, MB_OK);
    std::string err = ::testing::internal::GetCapturedStderr();
    fs::current_path(before);
    fs::remove_all(empty);
    const auto& boxes = lvtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("holds none of them"), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(boxes[0].hasCaption);
    EXPECT_NE(err.find("holds none of them"), std::string::npos) << err;
    EXPECT_NE(err.find("a.fx: cannot read the effect file"), std::string::npos) << err;

    // In a folder with the program's files, each report has its box.
    lvtest::CaptureMessageBoxes();
    fs::current_path(LV_ASSET_DIR);
    Win32_ShowTraceBox("a.fx missing", true);
    Win32_ShowTraceBox("b.x missing", true);
    fs::current_path(before);
    ASSERT_EQ(lvtest::MessageBoxes().size(), 2u);
    EXPECT_EQ(lvtest::MessageBoxes()[1].text, "b.x missing");
}

TEST(DebugHeapTest, FlagsAreRemembered)
{
    int before = _CrtSetDbgFlag(_CRTDBG_ALLOC_MEM_DF | _CRTDBG_LEAK_CHECK_DF);
    EXPECT_EQ(before, _CRTDBG_ALLOC_MEM_DF);
    EXPECT_EQ(_CrtSetDbgFlag(_CRTDBG_REPORT_FLAG), 0x21);
    EXPECT_EQ(_CrtSetDbgFlag(_CRTDBG_REPORT_FLAG), 0x21);
}

TEST(DXTraceTest, ReportsFileLineStatusAndCallOnce)
{
    lvtest::CaptureMessageBoxes();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DXTrace("water.cpp", 42, D3DERR_INVALIDCALL, "gd3dDevice->Reset(&md3dPP)", TRUE),
              D3DERR_INVALIDCALL);
    std::string err = ::testing::internal::GetCapturedStderr();
    for (const char* part : {"water.cpp", "42", "D3DERR_INVALIDCALL", "0x8876086C", "gd3dDevice->Reset(&md3dPP)"})
        EXPECT_NE(err.find(part), std::string::npos) << part << " in " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;

    // TRUE shows the same report in a message box.
    ASSERT_EQ(lvtest::MessageBoxes().size(), 1u);
    EXPECT_NE(err.find(lvtest::MessageBoxes()[0].text), std::string::npos);

    DXTrace("a.cpp", 1, E_FAIL, "call()", FALSE);
    EXPECT_EQ(lvtest::MessageBoxes().size(), 1u);
}

TEST(DXTraceTest, CaptureKeepsTheReports)
{
    lvtest::CaptureTraces();
    lvtest::CaptureMessageBoxes();
    ::testing::internal::CaptureStderr();
    DXTrace("mesh.cpp", 7, E_OUTOFMEMORY, "Lock()", FALSE);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(lvtest::TraceReports().size(), 1u);
    EXPECT_EQ(lvtest::TraceReports()[0], "mesh.cpp(7): E_OUTOFMEMORY (0x8007000E): Lock()");
}

TEST(DXTraceTest, TheSameReportIsShownOnceAndEveryOtherOneIsShown)
{
    lvtest::CaptureTraces();
    lvtest::CaptureMessageBoxes();
    for (int frame = 0; frame < 3; ++frame) {
        DXTrace("scene/water.cpp", 88, D3DERR_INVALIDCALL, "mFX->Begin(&numPasses, 0)", TRUE);
        DXTrace("scene/water.cpp", 89, D3DERR_INVALIDCALL, "mFX->BeginPass(0)", TRUE);
    }
    DXTrace("scene/water.cpp", 88, E_FAIL, "mFX->Begin(&numPasses, 0)", TRUE);
    // The same call failing for another reason is another report.
    lvfail::Set("cut short at byte 12");
    DXTrace("scene/water.cpp", 88, E_FAIL, "mFX->Begin(&numPasses, 0)", TRUE);
    lvfail::Set("cut short at byte 12");
    DXTrace("scene/water.cpp", 88, E_FAIL, "mFX->Begin(&numPasses, 0)", TRUE);

    EXPECT_EQ(lvtest::TraceReports().size(), 9u) << "every call is traced";
    std::vector<std::string> boxes;
    for (const auto& box : lvtest::MessageBoxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "scene/water.cpp(88): D3DERR_INVALIDCALL (0x8876086C): mFX->Begin(&numPasses, 0)",
                         "scene/water.cpp(89): D3DERR_INVALIDCALL (0x8876086C): mFX->BeginPass(0)",
                         "scene/water.cpp(88): E_FAIL (0x80004005): mFX->Begin(&numPasses, 0)",
                         "scene/water.cpp(88): E_FAIL (0x80004005): mFX->Begin(&numPasses, 0) (cut short at byte 12)",
                     }));
}

TEST(DXTraceTest, TheReportCarriesThePlatformsAccountOfTheFailureOnce)
{
    lvtest::CaptureTraces();
    lvtest::CaptureMessageBoxes();
    lvfail::SetForFile("grassenvmap1024.dds", "no such file");
    DXTrace("scene/sky.cpp", 12, D3DXERR_INVALIDDATA, "D3DXCreateCubeTextureFromFile(...)", TRUE);
    DXTrace("scene/sky.cpp", 15, D3DERR_NOTFOUND, "D3DXCreateEffectFromFile(...)", TRUE);

    const auto& reports = lvtest::TraceReports();
    ASSERT_EQ(reports.size(), 2u);
    std::string folder = std::filesystem::current_path().string();
    EXPECT_EQ(reports[0], "scene/sky.cpp(12): D3DXERR_INVALIDDATA (0x88760B59): D3DXCreateCubeTextureFromFile(...) "
                          "(\"grassenvmap1024.dds\" in " + folder + ": no such file)");
    EXPECT_EQ(reports[1].find("grassenvmap1024"), std::string::npos) << "a reason goes with one report: " << reports[1];
    ASSERT_EQ(lvtest::MessageBoxes().size(), 2u);
    EXPECT_EQ(lvtest::MessageBoxes()[0].text, reports[0]);
}

TEST(DXGetErrorStringTest, NamesEveryDeclaredStatus)
{
    struct Case {
        HRESULT hr;
        const char* name;
    };
    // Values as the platform documents them, so that a wrong constant shows too.
    const Case cases[] = {
        {static_cast<HRESULT>(0x00000000), "S_OK"},
        {static_cast<HRESULT>(0x00000001), "S_FALSE"},
        {static_cast<HRESULT>(0x80004001), "E_NOTIMPL"},
        {static_cast<HRESULT>(0x80004002), "E_NOINTERFACE"},
        {static_cast<HRESULT>(0x80004003), "E_POINTER"},
        {static_cast<HRESULT>(0x80004005), "E_FAIL"},
        {static_cast<HRESULT>(0x8007000E), "E_OUTOFMEMORY"},
        {static_cast<HRESULT>(0x80070057), "E_INVALIDARG"},
        {static_cast<HRESULT>(0x88760818), "D3DERR_WRONGTEXTUREFORMAT"},
        {static_cast<HRESULT>(0x88760819), "D3DERR_UNSUPPORTEDCOLOROPERATION"},
        {static_cast<HRESULT>(0x88760822), "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
        {static_cast<HRESULT>(0x88760827), "D3DERR_DRIVERINTERNALERROR"},
        {static_cast<HRESULT>(0x88760866), "D3DERR_NOTFOUND"},
        {static_cast<HRESULT>(0x88760867), "D3DERR_MOREDATA"},
        {static_cast<HRESULT>(0x88760868), "D3DERR_DEVICELOST"},
        {static_cast<HRESULT>(0x88760869), "D3DERR_DEVICENOTRESET"},
        {static_cast<HRESULT>(0x8876086A), "D3DERR_NOTAVAILABLE"},
        {static_cast<HRESULT>(0x8876017C), "D3DERR_OUTOFVIDEOMEMORY"},
        {static_cast<HRESULT>(0x8876086B), "D3DERR_INVALIDDEVICE"},
        {static_cast<HRESULT>(0x8876086C), "D3DERR_INVALIDCALL"},
        {static_cast<HRESULT>(0x8876021C), "D3DERR_WASSTILLDRAWING"},
        {static_cast<HRESULT>(0x88760B59), "D3DXERR_INVALIDDATA"},
        {static_cast<HRESULT>(0x8876FFFF), "Unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(DXGetErrorString(c.hr), c.name) << std::hex << c.hr;
}

}  // namespace
