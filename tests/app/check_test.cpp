// The status check and the release helper.
#include <gtest/gtest.h>
#include <win32_testing.h>

#include <string>

#include "util/d3dutil.h"

namespace {

HRESULT Counted(int* calls, HRESULT result)
{
    ++*calls;
    return result;
}

TEST(CheckHrTest, FailureIsReportedOnceWithTheCallTextAndExecutionGoesOn)
{
    lvtest::CaptureTraces();
    lvtest::CaptureMessageBoxes();
    int calls = 0;
    bool after = false;
    int line = __LINE__ + 1;
    CHECK_HR(Counted(&calls, D3DERR_INVALIDCALL));
    after = true;

    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(after);
    ASSERT_EQ(lvtest::TraceReports().size(), 1u);
    const std::string& report = lvtest::TraceReports()[0];
    // The source file is named from the project's root, whichever folder the build ran in.
    EXPECT_EQ(report.rfind(std::string("tests/app/check_test.cpp(").append(std::to_string(line)).append("): "), 0), 0u)
        << report;
    EXPECT_NE(report.find("D3DERR_INVALIDCALL"), std::string::npos) << report;
    EXPECT_NE(report.find("Counted(&calls, D3DERR_INVALIDCALL)"), std::string::npos) << report;
    // TRUE: the report is also shown.
    ASSERT_EQ(lvtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(lvtest::MessageBoxes()[0].text, report);
}

TEST(CheckHrTest, NonNegativeStatusesAreNotReported)
{
    lvtest::CaptureTraces();
    lvtest::CaptureMessageBoxes();
    int calls = 0;
    for (HRESULT hr : {S_OK, S_FALSE, static_cast<HRESULT>(0x7FFFFFFF)}) CHECK_HR(Counted(&calls, hr));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(lvtest::TraceReports().empty());
    EXPECT_TRUE(lvtest::MessageBoxes().empty());
}

struct CountingUnknown : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ++releases;
        return --refs;
    }
    ULONG refs = 1;
    int releases = 0;
};

TEST(SafeReleaseTest, ReleasesALivePointerOnceAndClearsIt)
{
    CountingUnknown object;
    CountingUnknown* p = &object;
    SafeRelease(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(object.releases, 1);
    SafeRelease(p);
    EXPECT_EQ(object.releases, 1);

    CountingUnknown* none = nullptr;
    SafeRelease(none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
