// Height maps: RAW loading, scaling, the 3 x 3 filter and the missing-file report.
#include "terrain/heightmap.h"

#include <win32_testing.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// A name that cannot be read as a height map: one E_FAIL report naming the file and why, and a
// flat map at the offset. A pipe is refused without being opened (opening one could wait forever).
TEST(Heightmap, UnreadableFileIsReportedOnceWithItsReasonAndLoadsFlatAtTheOffset)
{
    std::string fifo = testing::TempDir() + "heights-" + std::to_string(getpid()) + ".fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {testing::TempDir() + "no-such-file.raw", "No such file or directory"},
        {testing::TempDir(), "not a regular file"},
        {fifo, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        lvtest::CaptureTraces();
        Heightmap h(3, 4, c.path, 9.0f, -2.5f);
        ASSERT_EQ(lvtest::TraceReports().size(), 1u);
        const std::string& report = lvtest::TraceReports()[0];
        EXPECT_NE(report.find("E_FAIL (0x80004005): E_FAIL (\"" + c.path + "\": " + c.reason + ")"),
                  std::string::npos) << report;
        ExpectHeights(h, std::vector<std::vector<float>>(3, std::vector<float>(4, -2.5f)));
    }
    std::remove(fifo.c_str());
}

// A relative name is looked for in the working folder, and the report says which.
TEST(Heightmap, MissingRelativeNameIsReportedWithTheWorkingFolder)
{
    lvtest::CaptureTraces();
    Heightmap h(1, 1, "no-such-heights.raw", 1.0f, 0.0f);
    ASSERT_EQ(lvtest::TraceReports().size(), 1u);
    std::string where = "\"no-such-heights.raw\" in " + std::filesystem::current_path().string() + ": ";
    EXPECT_NE(lvtest::TraceReports()[0].find(where), std::string::npos) << lvtest::TraceReports()[0];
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
