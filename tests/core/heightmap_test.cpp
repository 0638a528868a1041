// Height maps: RAW loading, scaling, the 3 x 3 filter and the missing-file report.
#include "terrain/heightmap.h"

#include <win32_testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string WriteRaw(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void ExpectHeights(Heightmap& h, const std::vector<std::vector<float>>& rows)
{
    ASSERT_EQ(h.numRows(), static_cast<int>(rows.size()));
    for (int i = 0; i < h.numRows(); ++i) {
        ASSERT_EQ(h.numCols(), static_cast<int>(rows[i].size()));
        for (int j = 0; j < h.numCols(); ++j) EXPECT_FLOAT_EQ(h(i, j), rows[i][j]) << "at " << i << "," << j;
    }
}

TEST(Heightmap, FilterAveragesOverTheNeighboursInsideTheMap)
{
    std::string path = WriteRaw("peak.raw", {0, 0, 0, 0, 90, 0, 0, 0, 0});
    Heightmap h(3, 3, path, 1.0f, 0.0f);
    // Centre 90 / 9, edges 90 / 6, corners 90 / 4.
    ExpectHeights(h, {{22.5f, 15, 22.5f}, {15, 10, 15}, {22.5f, 15, 22.5f}});
}

TEST(Heightmap, ScaleAndOffsetApplyToEverySample)
{
    std::string path = WriteRaw("flat.raw", std::vector<unsigned char>(20, 255));
    Heightmap h(4, 5, path, 0.5f, -10.0f);
    ExpectHeights(h, std::vector<std::vector<float>>(4, std::vector<float>(5, 117.5f)));

    std::string ramp = WriteRaw("ramp.raw", {0, 10, 20, 30});
    Heightmap r(1, 4, ramp, 2.0f, 1.0f);  // 1, 21, 41, 61 before filtering
    ExpectHeights(r, {{11, 21, 41, 51}});
}

TEST(Heightmap, SingleSampleKeepsItsHeight)
{
    std::string path = WriteRaw("one.raw", {200});
    Heightmap h(1, 1, path, 0.25f, 3.0f);
    ExpectHeights(h, {{53.0f}});
}

TEST(Heightmap, MissingFileIsReportedOnceAndLoadsFlatAtTheOffset)
{
    lvtest::CaptureTraces();
    Heightmap h(3, 4, testing::TempDir() + "no-such-file.raw", 9.0f, -2.5f);
    ASSERT_EQ(lvtest::TraceReports().size(), 1u);
    EXPECT_NE(lvtest::TraceReports()[0].find("E_FAIL"), std::string::npos);
    ExpectHeights(h, std::vector<std::vector<float>>(3, std::vector<float>(4, -2.5f)));
}

TEST(Heightmap, DirectoryIsNotReadAsAHeightFile)
{
    lvtest::CaptureTraces();
    Heightmap h(2, 2, testing::TempDir(), 1.0f, 4.0f);
    EXPECT_EQ(lvtest::TraceReports().size(), 1u);
    ExpectHeights(h, {{4, 4}, {4, 4}});
}

TEST(Heightmap, ShortFileLeavesTheMissingSamplesZero)
{
    lvtest::CaptureTraces();
    std::string path = WriteRaw("short.raw", std::vector<unsigned char>(6, 90));  // last row missing
    Heightmap h(3, 3, path, 1.0f, 0.0f);
    EXPECT_TRUE(lvtest::TraceReports().empty());
    ExpectHeights(h, {{90, 90, 90}, {60, 60, 60}, {45, 45, 45}});
}

TEST(Heightmap, LongFileIsReadOnlyAsFarAsTheMap)
{
    std::string path = WriteRaw("long.raw", {8, 8, 8, 8, 255, 255});
    Heightmap h(2, 2, path, 1.0f, 0.0f);
    ExpectHeights(h, {{8, 8}, {8, 8}});
}

TEST(Heightmap, RecreateGivesZerosOfTheNewSize)
{
    Heightmap h;
    EXPECT_EQ(h.numRows(), 0);
    EXPECT_EQ(h.numCols(), 0);
    h.recreate(4, 5);
    ExpectHeights(h, std::vector<std::vector<float>>(4, std::vector<float>(5, 0.0f)));

    // Reloading replaces the heights.
    std::string path = WriteRaw("reload.raw", std::vector<unsigned char>(4, 2));
    h.loadRAW(2, 2, path, 1.0f, 0.0f);
    ExpectHeights(h, {{2, 2}, {2, 2}});
}

TEST(Table, ResizeKeepsElementsAndFillsTheRest)
{
    Table t(2, 2);
    EXPECT_EQ(t(1, 1), 0.0f);
    t(0, 0) = 1;
    t(0, 1) = 2;
    t(1, 0) = 3;
    t.resize(2, 3, 7.0f);
    EXPECT_EQ(t.numRows(), 2);
    EXPECT_EQ(t.numCols(), 3);
    // Elements keep their positions in storage: 1, 2, 3, 0, 7, 7.
    EXPECT_EQ(t(0, 0), 1.0f);
    EXPECT_EQ(t(0, 2), 3.0f);
    EXPECT_EQ(t(1, 0), 0.0f);
    EXPECT_EQ(t(1, 2), 7.0f);
    Table copy;
    copy = t;
    EXPECT_EQ(copy.numCols(), 3);
    EXPECT_EQ(copy(0, 1), 2.0f);
}

}  // namespace
