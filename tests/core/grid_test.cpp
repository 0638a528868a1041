// Triangle grids: vertex placement, winding and sizes.
#include "util/d3dutil.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildTriGrid, TwoByTwoUnitGrid)
{
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(2, 2, 1.0f, 1.0f, D3DXVECTOR3(0, 0, 0), verts, indices);
    std::vector<D3DXVECTOR3> expectedVerts = {{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}};
    EXPECT_EQ(verts, expectedVerts);
    EXPECT_EQ(indices, (std::vector<DWORD>{0, 1, 2, 2, 1, 3}));
}

TEST(BuildTriGrid, OffCentreGridIsRowMajorFromThePlusZEdge)
{
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(3, 4, 2.0f, 5.0f, D3DXVECTOR3(10, 1, -3), verts, indices);
    ASSERT_EQ(verts.size(), 12u);
    ASSERT_EQ(indices.size(), 36u);
    // Width 6, depth 10: x from 7 to 13, z from 2 to -8.
    struct { int k; D3DXVECTOR3 p; } cases[] = {
        {0, {7, 1, 2}}, {3, {13, 1, 2}}, {4, {7, 1, -3}}, {6, {11, 1, -3}}, {11, {13, 1, -8}},
    };
    for (auto c : cases) EXPECT_EQ(verts[c.k], c.p) << "vertex " << c.k;
    // The last cell (row 1, column 2): 6, 7, 10, 10, 7, 11.
    EXPECT_EQ(std::vector<DWORD>(indices.end() - 6, indices.end()), (std::vector<DWORD>{6, 7, 10, 10, 7, 11}));
    // The second cell of the first row.
    EXPECT_EQ(std::vector<DWORD>(indices.begin() + 6, indices.begin() + 12), (std::vector<DWORD>{1, 2, 5, 5, 2, 6}));
}

TEST(BuildTriGrid, EveryTriangleRunsClockwiseSeenFromAbove)
{
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(5, 7, 1.5f, 0.5f, D3DXVECTOR3(-2, 3, 4), verts, indices);
    ASSERT_EQ(indices.size(), 3u * 2 * 4 * 6);
    for (size_t t = 0; t < indices.size(); t += 3) {
        const D3DXVECTOR3 &a = verts[indices[t]], &b = verts[indices[t + 1]], &c = verts[indices[t + 2]];
        D3DXVECTOR3 e1 = b - a, e2 = c - a, n;
        D3DXVec3Cross(&n, &e1, &e2);
        // Left-handed, viewed from +y: clockwise winding gives a normal towards +y.
        ASSERT_GT(n.y, 0.0f) << "triangle " << t / 3;
    }
}

TEST(BuildTriGrid, SingleRowHasNoTriangles)
{
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices = {1, 2, 3};
    BuildTriGrid(1, 5, 1.0f, 1.0f, D3DXVECTOR3(0, 0, 0), verts, indices);
    ASSERT_EQ(verts.size(), 5u);
    EXPECT_TRUE(indices.empty());
    for (int j = 0; j < 5; ++j) EXPECT_EQ(verts[j], D3DXVECTOR3(j - 2.0f, 0, 0));
}

TEST(BuildTriGrid, SubGridSizeFitsSixteenBitIndices)
{
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(33, 33, 1.0f, 1.0f, D3DXVECTOR3(0, 0, 0), verts, indices);
    EXPECT_EQ(verts.size(), 1089u);
    EXPECT_EQ(indices.size(), 3u * 2048);
    for (DWORD i : indices) ASSERT_LT(i, 1089u);
    EXPECT_EQ(verts.front(), D3DXVECTOR3(-16, 0, 16));
    EXPECT_EQ(verts.back(), D3DXVECTOR3(16, 0, -16));
}

TEST(BuildTriGrid, ReuseWithSmallerCountsShrinksTheVectors)
{
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(10, 10, 1.0f, 1.0f, D3DXVECTOR3(5, 5, 5), verts, indices);
    BuildTriGrid(2, 3, 1.0f, 1.0f, D3DXVECTOR3(0, 0, 0), verts, indices);
    EXPECT_EQ(verts.size(), 6u);
    EXPECT_EQ(indices, (std::vector<DWORD>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
    EXPECT_EQ(verts[5], D3DXVECTOR3(1, 0, -0.5f));
}

}  // namespace
