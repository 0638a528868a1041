// The terrain on a real device (offscreen): its blocks against the grid they are cut from, height
// queries on the drawn triangles and beyond the edges, culled and ordered drawing, and the camera
// walking on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <win32_testing.h>

#include "camera/camera.h"
#include "core/input_rig.h"
#include "support/device_fixture.h"
#include "terrain/heightmap.h"
#include "terrain/terrain.h"
#include "util/vertex.h"
#include "support/system_access.h"

namespace {

// Smooth hills whose neighbouring samples differ and that are not symmetric in rows and columns.
std::vector<unsigned char> Hills(int rows, int cols)
{
    std::vector<unsigned char> samples(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double h = 128.0 + 80.0 * std::sin(i / 9.0 + 0.3) * std::cos(j / 7.0) + 0.2 * (i - 2 * j);
            samples[static_cast<size_t>(i) * cols + j] = static_cast<unsigned char>(std::clamp(h, 0.0, 255.0));
        }
    return samples;
}

std::vector<VertexPNT> ReadVertices(ID3DXMesh* mesh)
{
    std::vector<VertexPNT> out(mesh->GetNumVertices());
    VertexPNT* v = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    if (v) std::copy(v, v + out.size(), out.begin());
    mesh->UnlockVertexBuffer();
    return out;
}

std::vector<WORD> ReadIndices(ID3DXMesh* mesh)
{
    std::vector<WORD> out(mesh->GetNumFaces() * 3);
    WORD* p = nullptr;
    EXPECT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&p)), D3D_OK);
    if (p) std::copy(p, p + out.size(), out.begin());
    mesh->UnlockIndexBuffer();
    return out;
}

using GridPoint = std::pair<int, int>;  // (row, column) of the whole grid
using Triangle = std::array<GridPoint, 3>;

// The same triangle with the same winding starts at its smallest corner.
Triangle Canonical(Triangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

bool SameVertex(const VertexPNT& a, const VertexPNT& b)
{
    return a.pos == b.pos && a.normal == b.normal && a.tex0 == b.tex0;
}

// Whether any part of the box can be inside the clip volume of viewProj: false only when all eight
// corners lie beyond the same clip plane.
bool BoxMayShow(const AABB& box, const D3DXMATRIX& viewProj)
{
    int outside[6] = {};
    for (int k = 0; k < 8; ++k) {
        D3DXVECTOR4 p((k & 1) ? box.maxPt.x : box.minPt.x, (k & 2) ? box.maxPt.y : box.minPt.y,
                      (k & 4) ? box.maxPt.z : box.minPt.z, 1.0f);
        D3DXVECTOR4 c;
        D3DXVec4Transform(&c, &p, &viewProj);
        outside[0] += c.x < -c.w;
        outside[1] += c.x > c.w;
        outside[2] += c.y < -c.w;
        outside[3] += c.y > c.w;
        outside[4] += c.z < 0.0f;
        outside[5] += c.z > c.w;
    }
    return std::none_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

// A window with a device and the vertex declarations, an input object, the camera as gCamera, run
// from the asset folder; height files are written to a fresh temporary folder.
class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(LV_ASSET_DIR), 0);
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
        gCamera = &camera;
        rig = std::make_unique<InputRig>();
        CreateVertexDeclarations();
        char pattern[] = "/tmp/lv-terrain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    void TearDown() override
    {
        terrain.reset();
        DestroyVertexDeclarations();
        rig.reset();
        gCamera = nullptr;
        std::filesystem::remove_all(dir);
    }

    // A terrain over a RAW file of these samples with the generated ground textures; heights is
    // an independently loaded copy of its height map.
    Terrain& build(unsigned rows, unsigned cols, float dx, float dz, const std::vector<unsigned char>& samples,
                   float scale = 0.25f, float offset = -5.0f)
    {
        std::string raw = dir + "/heights.raw";
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                                   static_cast<std::streamsize>(samples.size()));
        heights = Heightmap(static_cast<int>(rows), static_cast<int>(cols), raw, scale, offset);
        terrain.reset();
        terrain = std::make_unique<Terrain>(rows, cols, dx, dz, raw, "grass.dds", "dirt.dds", "stone.dds",
                                            "blendmap.dds", scale, offset);
        return *terrain;
    }

    // Draws the terrain alone on a black back buffer; the draws that reached the device.
    lvtest::DrawCounts drawFrame()
    {
        EXPECT_EQ(gd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(gd3dDevice->BeginScene(), D3D_OK);
        lvtest::TakeDrawCounts(gd3dDevice);
        terrain->draw();
        lvtest::DrawCounts counts = lvtest::TakeDrawCounts(gd3dDevice);
        EXPECT_EQ(gd3dDevice->EndScene(), D3D_OK);
        return counts;
    }

    void aim(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& up, float farZ = 5000.0f)
    {
        camera.lookAt(eye, target, up);
        camera.setLens(D3DX_PI * 0.25f, 800.0f / 600.0f, 1.0f, farZ);
    }

    float h(int i, int j) { return heights(i, j); }

    Camera camera;
    std::unique_ptr<InputRig> rig;
    std::unique_ptr<Terrain> terrain;
    Heightmap heights;
    std::string dir;
};

TEST_F(TerrainTest, BlocksCutTheGridRowByRow)
{
    struct Case {
        unsigned rows, cols;
        float dx, dz;
        int blockRows, blockCols;
    } cases[] = {
        {129, 129, 1.0f, 1.0f, 4, 4},
        {257, 257, 2.0f, 1.5f, 8, 8},  // more vertices than 16-bit indices address
        {130, 130, 1.0f, 1.0f, 4, 4},  // the last row and column of cells belong to no block
        {129, 257, 1.0f, 1.0f, 4, 8},
        {97, 66, 1.5f, 2.5f, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        size_t reportsBefore = lvtest::TraceReports().size();
        Terrain& t = build(c.rows, c.cols, c.dx, c.dz, Hills(c.rows, c.cols));
        EXPECT_EQ(lvtest::TraceReports().size(), reportsBefore) << lvtest::TraceReports().back();

        const int numBlocks = c.blockRows * c.blockCols;
        ASSERT_EQ(SystemAccess::subGrids(t).size(), static_cast<size_t>(numBlocks));
        EXPECT_EQ(t.getNumTriangles(), 2048u * numBlocks);
        EXPECT_EQ(t.getNumVertices(), 1089u * numBlocks);

        const float width = (c.cols - 1) * c.dx, depth = (c.rows - 1) * c.dz;
        std::map<GridPoint, VertexPNT> firstSeen;
        for (int k = 0; k < numBlocks; ++k) {
            SCOPED_TRACE("block " + std::to_string(k));
            const int top = (k / c.blockCols) * 32, left = (k % c.blockCols) * 32;
            const Terrain::SubGrid& block = SystemAccess::subGrids(t)[k];
            ID3DXMesh* mesh = block.mesh;
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetNumFaces(), 2048u);
            EXPECT_EQ(mesh->GetNumVertices(), 1089u);
            EXPECT_EQ(mesh->GetOptions() & D3DXMESH_32BIT, 0u) << "16-bit indices";
            EXPECT_EQ(mesh->GetOptions() & D3DXMESH_MANAGED, static_cast<DWORD>(D3DXMESH_MANAGED));

            // Every vertex is the whole grid's vertex (i, j) of this block's rectangle, once.
            std::vector<VertexPNT> verts = ReadVertices(mesh);
            std::vector<GridPoint> at(verts.size());
            std::set<GridPoint> covered;
            D3DXVECTOR3 lo = verts[0].pos, hi = verts[0].pos;
            for (size_t n = 0; n < verts.size(); ++n) {
                const VertexPNT& v = verts[n];
                float fj = (v.pos.x + width / 2) / c.dx, fi = (depth / 2 - v.pos.z) / c.dz;
                int i = static_cast<int>(std::lround(fi)), j = static_cast<int>(std::lround(fj));
                ASSERT_NEAR(fi, i, 1e-3f);
                ASSERT_NEAR(fj, j, 1e-3f);
                ASSERT_TRUE(i >= top && i <= top + 32 && j >= left && j <= left + 32) << i << ", " << j;
                EXPECT_EQ(v.pos.y, h(i, j));
                EXPECT_NEAR(v.tex0.x, j / float(c.cols - 1), 1e-6f);
                EXPECT_NEAR(v.tex0.y, i / float(c.rows - 1), 1e-6f);
                EXPECT_NEAR(D3DXVec3Length(&v.normal), 1.0f, 1e-4f);
                EXPECT_GT(v.normal.y, 0.0f) << "normals point up out of the ground";
                covered.insert({i, j});
                at[n] = {i, j};
                auto [seen, isNew] = firstSeen.emplace(GridPoint{i, j}, v);
                EXPECT_TRUE(isNew || SameVertex(seen->second, v)) << "border vertex " << i << ", " << j;
                D3DXVec3Minimize(&lo, &lo, &v.pos);
                D3DXVec3Maximize(&hi, &hi, &v.pos);
            }
            EXPECT_EQ(covered.size(), 1089u);

            EXPECT_EQ(block.box.minPt, lo) << "the box spans exactly the block's vertices";
            EXPECT_EQ(block.box.maxPt, hi);

            // The faces are the rectangle's cells, split like the whole grid, winding kept.
            std::set<Triangle> expected, actual;
            for (int r = top; r < top + 32; ++r)
                for (int col = left; col < left + 32; ++col) {
                    expected.insert(Canonical({GridPoint{r, col}, {r, col + 1}, {r + 1, col}}));
                    expected.insert(Canonical({GridPoint{r + 1, col}, {r, col + 1}, {r + 1, col + 1}}));
                }
            std::vector<WORD> indices = ReadIndices(mesh);
            for (size_t f = 0; f + 2 < indices.size(); f += 3)
                actual.insert(Canonical({at[indices[f]], at[indices[f + 1]], at[indices[f + 2]]}));
            EXPECT_TRUE(actual == expected) << "faces differ from the grid's cells";

            DWORD ranges = 0;
            D3DXATTRIBUTERANGE range[2] = {};
            ASSERT_EQ(mesh->GetAttributeTable(nullptr, &ranges), D3D_OK);
            ASSERT_EQ(ranges, 1u);
            ASSERT_EQ(mesh->GetAttributeTable(range, &ranges), D3D_OK);
            EXPECT_EQ(range[0].AttribId, 0u);
            EXPECT_EQ(range[0].FaceCount, 2048u) << "subset 0 draws the whole block";
        }

        // The blocks together cover vertex rows and columns 0 to 32 x blocks, from the -x and +z
        // edges: with dx = dz = 1 on 129 x 129 the corners are (-64, 64) and (64, -64).
        const size_t coveredRows = c.blockRows * 32 + 1, coveredCols = c.blockCols * 32 + 1;
        EXPECT_EQ(firstSeen.size(), coveredRows * coveredCols);
        EXPECT_EQ(firstSeen.begin()->first, GridPoint(0, 0));
        EXPECT_EQ(firstSeen.rbegin()->first, GridPoint(int(coveredRows) - 1, int(coveredCols) - 1));
        const VertexPNT& first = firstSeen.begin()->second;
        const VertexPNT& last = firstSeen.rbegin()->second;
        EXPECT_EQ(first.pos.x, -width / 2);
        EXPECT_EQ(first.pos.z, depth / 2);
        EXPECT_EQ(first.tex0, D3DXVECTOR2(0.0f, 0.0f));
        EXPECT_FLOAT_EQ(last.pos.x, -width / 2 + (coveredCols - 1) * c.dx);
        EXPECT_FLOAT_EQ(last.pos.z, depth / 2 - (coveredRows - 1) * c.dz);
    }
}

TEST_F(TerrainTest, GridsWithoutAWholeBlockHaveNone)
{
    struct Case {
        unsigned rows, cols;
        bool meshFails;  // a grid without a cell cannot make its whole-grid mesh, which is reported
    } cases[] = {{32, 129, false}, {129, 32, false}, {2, 2, false}, {1, 1, true}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        size_t reportsBefore = lvtest::TraceReports().size();
        Terrain& t = build(c.rows, c.cols, 1.0f, 1.0f, Hills(c.rows, c.cols));
        EXPECT_EQ(lvtest::TraceReports().size() > reportsBefore, c.meshFails);
        EXPECT_TRUE(SystemAccess::subGrids(t).empty());
        EXPECT_EQ(t.getNumTriangles(), 0u);
        EXPECT_EQ(t.getNumVertices(), 0u);

        aim(D3DXVECTOR3(0, 100, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
        EXPECT_EQ(drawFrame().calls, 0u);

        // The height map still answers, never reading past its samples.
        for (float x : {-1000.0f, -0.25f, 0.0f, 0.75f, 1000.0f})
            for (float z : {-1000.0f, -0.5f, 0.0f, 0.25f, 1000.0f}) EXPECT_TRUE(std::isfinite(t.getHeight(x, z)));
        if (c.rows == 2) {
            EXPECT_NEAR(t.getHeight(0.0f, 0.0f), (h(0, 1) + h(1, 0)) / 2, 1e-5f);
        } else if (c.rows == 1) {
            EXPECT_EQ(t.getHeight(3.0f, -7.0f), h(0, 0));
        } else if (c.rows == 0) {
            EXPECT_EQ(t.getHeight(3.0f, -7.0f), 0.0f);
        }
    }
    // Heights over cells that belong to no block still follow the map.
    build(129, 32, 1.0f, 1.0f, Hills(129, 32));
    EXPECT_EQ(terrain->getHeight(-15.5f + 20.0f, 64.0f - 100.0f), h(100, 20));
}

TEST_F(TerrainTest, HeightLiesOnTheDrawnTriangles)
{
    Terrain& t = build(129, 129, 1.0f, 1.0f, Hills(129, 129));
    // Cell (i, j) spans x from -64 + j to -63 + j and z from 64 - i down to 63 - i.
    auto x = [](int j, float s) { return -64.0f + j + s; };
    auto z = [](int i, float t) { return 64.0f - i - t; };
    auto first = [&](int i, int j, float s, float t) {
        return h(i, j) + s * (h(i, j + 1) - h(i, j)) + t * (h(i + 1, j) - h(i, j));
    };
    auto second = [&](int i, int j, float s, float t) {
        return h(i + 1, j + 1) + (1 - s) * (h(i + 1, j) - h(i + 1, j + 1)) + (1 - t) * (h(i, j + 1) - h(i + 1, j + 1));
    };
    struct Case {
        const char* name;
        int i, j;
        float s, t;
        float expected;
    } cases[] = {
        {"the first vertex", 0, 0, 0, 0, h(0, 0)},
        {"a vertex", 5, 7, 0, 0, h(5, 7)},
        {"the last inner vertex", 127, 127, 0, 0, h(127, 127)},
        {"cell centre", 10, 20, 0.5f, 0.5f, (h(10, 21) + h(11, 20)) / 2},
        {"diagonal by the first triangle", 40, 90, 0.25f, 0.75f, first(40, 90, 0.25f, 0.75f)},
        {"diagonal by the second triangle", 40, 90, 0.25f, 0.75f, second(40, 90, 0.25f, 0.75f)},
        {"(-63.75, 63.5)", 0, 0, 0.25f, 0.5f, h(0, 0) + 0.25f * (h(0, 1) - h(0, 0)) + 0.5f * (h(1, 0) - h(0, 0))},
        {"first triangle", 70, 33, 0.125f, 0.25f, first(70, 33, 0.125f, 0.25f)},
        {"second triangle", 30, 40, 0.75f, 0.5f, second(30, 40, 0.75f, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float got = t.getHeight(x(c.j, c.s), z(c.i, c.t));
        if (c.s == 0 && c.t == 0)
            EXPECT_EQ(got, c.expected);
        else
            EXPECT_NEAR(got, c.expected, 1e-4f);
    }
}

TEST_F(TerrainTest, BeyondTheEdgesTheRimAnswers)
{
    Terrain& t = build(129, 129, 1.0f, 1.0f, Hills(129, 129));
    auto lerp = [](float a, float b, float f) { return a + f * (b - a); };
    const float inf = std::numeric_limits<float>::infinity();
    // z = 10.25 is row 53.75; x = 3.5 is column 67.5.
    struct Case {
        const char* name;
        float x, z;
        float expected;
    } cases[] = {
        {"-x edge", -64.0f, 10.25f, lerp(h(53, 0), h(54, 0), 0.75f)},
        {"west of the -x edge", -100.0f, 10.25f, lerp(h(53, 0), h(54, 0), 0.75f)},
        {"+x edge", 64.0f, 10.25f, lerp(h(53, 128), h(54, 128), 0.75f)},
        {"east of the +x edge", 500.0f, 10.25f, lerp(h(53, 128), h(54, 128), 0.75f)},
        {"north of the +z edge", 3.5f, 100.0f, lerp(h(0, 67), h(0, 68), 0.5f)},
        {"-z edge", 3.5f, -64.0f, lerp(h(128, 67), h(128, 68), 0.5f)},
        {"south of the -z edge", 3.5f, -1000.0f, lerp(h(128, 67), h(128, 68), 0.5f)},
        {"+x, -z corner", 64.0f, -64.0f, h(128, 128)},
        {"far north-west", -1e30f, 1e30f, h(0, 0)},
        {"far south-east", 1e30f, -1e30f, h(128, 128)},
        {"infinitely north-east", inf, inf, h(0, 128)},
        {"infinitely south-west", -inf, -inf, h(128, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(t.getHeight(c.x, c.z), c.expected, 1e-4f);
    }
    EXPECT_TRUE(std::isfinite(t.getHeight(std::nanf(""), 10.25f)));
    EXPECT_TRUE(std::isfinite(t.getHeight(3.5f, std::nanf(""))));
}

TEST_F(TerrainTest, FlatMapIsFlatEverywhere)
{
    Terrain& t = build(129, 257, 2.0f, 0.5f, std::vector<unsigned char>(129 * 257, 200), 0.5f, -3.0f);
    for (float x = -300.0f; x <= 300.0f; x += 7.3f)
        for (float z = -40.0f; z <= 40.0f; z += 3.1f) ASSERT_FLOAT_EQ(t.getHeight(x, z), 97.0f) << x << ", " << z;
}

TEST_F(TerrainTest, MissingFilesAreReportedAndTheGroundIsFlat)
{
    ASSERT_EQ(chdir(dir.c_str()), 0);  // no "Terrain.fx" here
    Terrain t(129, 129, 1.0f, 1.0f, dir + "/none.raw", "none0.dds", "none1.dds", "none2.dds", "none3.dds", 1.0f,
              4.5f);
    // The height file, the four textures and the effect.
    EXPECT_EQ(lvtest::TraceReports().size(), 6u);
    EXPECT_EQ(SystemAccess::effect(t), nullptr);
    EXPECT_EQ(SystemAccess::subGrids(t).size(), 16u);
    for (float x : {-70.0f, -10.0f, 33.3f, 64.0f})
        for (float z : {-64.0f, 0.5f, 80.0f}) EXPECT_EQ(t.getHeight(x, z), 4.5f);

    // Without its effect the terrain draws nothing and reports nothing more.
    aim(D3DXVECTOR3(0, 100, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(gd3dDevice->BeginScene(), D3D_OK);
    lvtest::TakeDrawCounts(gd3dDevice);
    t.setDirToSunW(D3DXVECTOR3(0, 1, 0));
    t.onLostDevice();
    t.onResetDevice();
    t.draw();
    EXPECT_EQ(lvtest::TakeDrawCounts(gd3dDevice).calls, 0u);
    EXPECT_EQ(gd3dDevice->EndScene(), D3D_OK);
    EXPECT_EQ(lvtest::TraceReports().size(), 6u);
}

TEST(TerrainOrder, NearestFirstWithTiesInBuildOrder)
{
    Camera camera;
    gCamera = &camera;
    camera.lookAt(D3DXVECTOR3(0, 20, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    camera.setLens(D3DX_PI * 0.6f, 1.0f, 1.0f, 1000.0f);

    // Four rings of twelve centres at exactly representable equal distances (3-4-5, 6-8-10,
    // 5-12-13, 9-12-15 triangles), built interleaved, and blocks behind the camera.
    std::vector<Terrain::SubGrid> blocks;
    auto add = [&](float x, float y, float z) {
        Terrain::SubGrid b{};
        b.box.minPt = D3DXVECTOR3(x - 1, y - 1, z - 1);
        b.box.maxPt = D3DXVECTOR3(x + 1, y + 1, z + 1);
        blocks.push_back(b);
    };
    const float rings[4][3] = {{10, 6, 8}, {5, 3, 4}, {15, 9, 12}, {13, 5, 12}};
    for (int k = 0; k < 12; ++k)
        for (const auto& [r, a, b] : rings) {
            const D3DXVECTOR2 points[12] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}, {a, b}, {-b, a},
                                            {-a, -b}, {b, -a}, {b, a}, {-a, b}, {-b, -a}, {a, -b}};
            add(points[k].x, 0, points[k].y);
        }
    add(0, 100, 0);
    add(3, 60, -4);

    std::list<Terrain::SubGrid> visible = SystemAccess::visibleSubGrids(blocks);

    std::vector<const Terrain::SubGrid*> expected;
    for (size_t k = 0; k + 2 < blocks.size(); ++k) expected.push_back(&blocks[k]);
    auto distanceSq = [](const Terrain::SubGrid* b) {
        D3DXVECTOR3 d = b->box.center() - D3DXVECTOR3(0, 20, 0);
        return D3DXVec3LengthSq(&d);
    };
    std::stable_sort(expected.begin(), expected.end(),
                     [&](auto* a, auto* b) { return distanceSq(a) < distanceSq(b); });
    ASSERT_EQ(distanceSq(expected[0]), distanceSq(expected[11])) << "ties among the nearest twelve";

    ASSERT_EQ(visible.size(), expected.size()) << "the two blocks behind the camera are culled";
    size_t k = 0;
    for (const Terrain::SubGrid& b : visible) {
        EXPECT_EQ(b.box.center(), expected[k]->box.center()) << "position " << k;
        ++k;
    }
    gCamera = nullptr;
}

TEST_F(TerrainTest, DrawsOnlyTheBlocksTheCameraSees)
{
    Terrain& t = build(257, 257, 2.0f, 2.0f, Hills(257, 257));
    struct Case {
        const char* name;
        D3DXVECTOR3 eye, target, up;
        float farZ;
        int minBlocks, maxBlocks;
    } cases[] = {
        {"everything from high above", {0, 1500, 0}, {0, 0, 0}, {0, 0, 1}, 5000, 64, 64},
        {"east from the west edge", {-250, 40, 0}, {0, 40, 0}, {0, 1, 0}, 5000, 8, 56},
        {"north-east with a near far plane", {0, 40, 0}, {100, 30, 100}, {0, 1, 0}, 120, 2, 20},
        {"up at the sky", {0, 200, 0}, {0, 1000, 1}, {0, 0, 1}, 5000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aim(c.eye, c.target, c.up, c.farZ);
        int expected = 0;
        for (const Terrain::SubGrid& b : SystemAccess::subGrids(t)) expected += BoxMayShow(b.box, camera.viewProj());
        EXPECT_GE(expected, c.minBlocks);
        EXPECT_LE(expected, c.maxBlocks);

        lvtest::DrawCounts counts = drawFrame();
        EXPECT_EQ(counts.calls, static_cast<UINT>(expected)) << "one draw per visible block";
        EXPECT_EQ(counts.primitives, 2048u * expected);
    }
    EXPECT_TRUE(lvtest::TakeGLErrors(gd3dDevice).empty());
    EXPECT_TRUE(lvtest::TraceReports().empty()) << lvtest::TraceReports().front();
}

TEST_F(TerrainTest, NothingVisibleStillRunsThePass)
{
    Terrain& t = build(129, 129, 1.0f, 1.0f, Hills(129, 129));
    aim(D3DXVECTOR3(0, 200, 0), D3DXVECTOR3(0, 1000, 1), D3DXVECTOR3(0, 0, 1));
    for (DWORD stage = 0; stage < 8; ++stage) gd3dDevice->SetTexture(stage, nullptr);

    EXPECT_EQ(drawFrame().calls, 0u);

    // The pass bound the terrain's textures and the view-projection reached the effect.
    ID3DXEffect* fx = SystemAccess::effect(t);
    ASSERT_NE(fx, nullptr);
    std::set<IDirect3DBaseTexture9*> bound;
    for (DWORD stage = 0; stage < 8; ++stage) {
        IDirect3DBaseTexture9* tex = nullptr;
        gd3dDevice->GetTexture(stage, &tex);
        if (tex) bound.insert(tex), tex->Release();
    }
    for (const char* name : {"gTex0", "gTex1", "gTex2", "gBlendMap"}) {
        IDirect3DBaseTexture9* tex = nullptr;
        ASSERT_EQ(fx->GetTexture(fx->GetParameterByName(0, name), &tex), D3D_OK);
        ASSERT_NE(tex, nullptr) << name;
        EXPECT_EQ(bound.count(tex), 1u) << name;
        tex->Release();
    }
    D3DXMATRIX viewProj;
    ASSERT_EQ(fx->GetMatrix(fx->GetParameterByName(0, "gViewProj"), &viewProj), D3D_OK);
    EXPECT_EQ(viewProj, camera.viewProj());

    // And the effect was ended: it can begin again.
    UINT passes = 0;
    EXPECT_EQ(fx->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(fx->End(), D3D_OK);
    EXPECT_TRUE(lvtest::TraceReports().empty()) << lvtest::TraceReports().front();
}

TEST_F(TerrainTest, SunDirectionReachesTheEffectUnchanged)
{
    Terrain& t = build(129, 129, 1.0f, 1.0f, Hills(129, 129));
    D3DXVECTOR3 d(3.0f, -4.0f, 12.0f), got;
    t.setDirToSunW(d);
    ID3DXEffect* fx = SystemAccess::effect(t);
    ASSERT_EQ(fx->GetValue(fx->GetParameterByName(0, "gDirToSunW"), &got, sizeof(got)), D3D_OK);
    EXPECT_EQ(got, d);
}

// The generated island seen from above: textured, and lit from the side the sun is on.
TEST_F(TerrainTest, IslandIsTexturedAndLitByTheSun)
{
    terrain = std::make_unique<Terrain>(257, 257, 2.0f, 2.0f, "heightmap257.raw", "grass.dds", "dirt.dds",
                                        "stone.dds", "blendmap.dds", 0.35f, -12.0f);
    aim(D3DXVECTOR3(0, 900, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));

    auto brightness = [&](const D3DXVECTOR3& toSun, double* spread) {
        terrain->setDirToSunW(toSun);
        drawFrame();
        lvtest::Pixels p = lvtest::CaptureBackBuffer(gd3dDevice);
        const UINT w = p.width, hgt = p.height;
        EXPECT_EQ(p.at(5, 5) & 0xFFFFFF, 0u) << "outside the terrain stays clear";
        double sum = 0, sumSq = 0, n = 0;
        for (UINT y = hgt * 2 / 5; y < hgt * 3 / 5; ++y)
            for (UINT x = w * 2 / 5; x < w * 3 / 5; ++x) {
                DWORD c = p.at(x, y);
                double v = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
                sum += v, sumSq += v * v, n += 1;
            }
        *spread = std::sqrt(sumSq / n - (sum / n) * (sum / n));
        return sum / n;
    };
    double spreadAbove = 0, spreadBelow = 0;
    double above = brightness(D3DXVECTOR3(0, 1, 0), &spreadAbove);
    double below = brightness(D3DXVECTOR3(0, -1, 0), &spreadBelow);
    EXPECT_GT(below, 10.0) << "the ground is drawn, with some ambient light";
    EXPECT_GT(above, 2.0 * below) << "the sun overhead lights the ground";
    EXPECT_GT(spreadAbove, 5.0) << "the ground textures show";
    EXPECT_TRUE(lvtest::TakeGLErrors(gd3dDevice).empty());
    EXPECT_TRUE(lvtest::TraceReports().empty()) << lvtest::TraceReports().front();
}

TEST_F(TerrainTest, WalkingKeepsTheEyeAtItsHeightAboveTheGround)
{
    Terrain& t = build(129, 129, 1.0f, 1.0f, Hills(129, 129));
    rig->activate();
    camera.setSpeed(10.0f);
    struct Case {
        const char* name;
        std::vector<unsigned char> keys;
        D3DXVECTOR3 start, target;
        float offset, dt;
        int frames;
    } cases[] = {
        {"no key, from above", {}, {3, 80, -7}, {3, 80, 10}, 2.5f, 0.1f, 3},
        {"no key, from below", {}, {-20, -50, 30}, {-10, -50, 30}, 0.0f, 0.1f, 3},
        {"W over the hills", {DIK_W}, {-40, 0, -40}, {0, 0, 0}, 2.5f, 1.0f / 30, 60},
        {"S and D together", {DIK_S, DIK_D}, {10, 0, 10}, {10, 0, 20}, 1.0f, 0.05f, 40},
        {"W with dt = 0", {DIK_W}, {0, 10, 0}, {0, 10, 10}, 2.5f, 0.0f, 2},
        {"W off the +x edge", {DIK_W}, {55, 0, 5}, {100, 0, 5}, 2.5f, 0.1f, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.lookAt(c.start, c.target, D3DXVECTOR3(0, 1, 0));
        rig->hold(c.keys);
        for (int f = 0; f < c.frames; ++f) {
            D3DXVECTOR3 before = camera.pos();
            rig->input->poll();
            camera.update(c.dt, &t, c.offset);
            D3DXVECTOR3 p = camera.pos();
            ASSERT_EQ(p.y, t.getHeight(p.x, p.z) + c.offset) << "frame " << f;
            float step = std::hypot(p.x - before.x, p.z - before.z);
            if (c.keys.empty() || c.dt == 0.0f) {
                EXPECT_EQ(p.x, before.x);
                EXPECT_EQ(p.z, before.z);
            } else {
                EXPECT_GT(step, 0.0f);
                EXPECT_LE(step, 10.0f * c.dt * 1.0001f) << "at most the full step, along the slope";
            }
        }
    }
    EXPECT_GT(camera.pos().x, 64.0f) << "the last walk left the terrain";
}

}  // namespace
