// A height-mapped ground surface in world space, cut into 33 x 33-vertex blocks that are culled
// against the camera's frustum and drawn nearest first, with ground-height queries.
#pragma once

#include "terrain/heightmap.h"
#include "util/d3dutil.h"
#include "util/vertex.h"

#include <list>
#include <string>
#include <vector>

class Terrain {
public:
    // One block of 33 x 33 vertices (32 x 32 cells) with its world-space bounding box.
    struct SubGrid {
        ID3DXMesh* mesh;
        AABB box;

        // True when this block's box centre is strictly nearer to gCamera than rhs's.
        bool operator<(const SubGrid& rhs) const;

        const static int NUM_ROWS = 33;
        const static int NUM_COLS = 33;
        const static int NUM_TRIS = (NUM_ROWS - 1) * (NUM_COLS - 1) * 2;
        const static int NUM_VERTS = NUM_ROWS * NUM_COLS;
    };

    // Loads the RAW height map (vertRows x vertCols samples, scaled by heightScale and offset by
    // yOffset), the three ground textures and the blend map, builds the blocks and "Terrain.fx".
    // Needs gd3dDevice and the vertex declarations.
    Terrain(unsigned int vertRows, unsigned int vertCols, float dx, float dz, std::string heightmap,
            std::string tex0, std::string tex1, std::string tex2, std::string blendMap, float heightScale,
            float yOffset);
    ~Terrain();

    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Triangles and vertices over all blocks; 0 without blocks.
    DWORD getNumTriangles();
    DWORD getNumVertices();

    // Extent along z.
    float getDepth();

    void onLostDevice();
    void onResetDevice();

    // The ground height at world (x, z), on the drawn triangles. A position beyond the edges (or
    // not a number) answers the height of the nearest point of the map's rim; an empty map answers 0.
    float getHeight(float x, float z);

    // Direction towards the sun in world space, handed to the effect unchanged.
    void setDirToSunW(const D3DXVECTOR3& d);

    // Draws the blocks whose boxes the camera can see, nearest first, in one pass of
    // "TerrainTech" (which runs even when no block is visible). Between BeginScene and EndScene.
    void draw();

private:
    // The tests look inside through tests/support/system_access.h.
    friend struct SystemAccess;

    // Copies of the blocks whose boxes gCamera can see, nearest first; blocks at equal distance
    // keep their order in blocks. What draw() draws, one DrawSubset(0) each.
    static std::list<SubGrid> visibleSubGrids(const std::vector<SubGrid>& blocks);

    void buildGeometry();
    void buildSubGridMesh(RECT& R, VertexPNT* gridVerts);
    void buildFX();

    Heightmap mHeightmap;
    std::vector<SubGrid> mSubGrids;

    unsigned int mVertRows;
    unsigned int mVertCols;

    float mWidth;
    float mDepth;

    float mDX;
    float mDZ;

    IDirect3DTexture9* mTex0;
    IDirect3DTexture9* mTex1;
    IDirect3DTexture9* mTex2;
    IDirect3DTexture9* mBlendMap;
    ID3DXEffect* mFX;
    D3DXHANDLE mhTech;
    D3DXHANDLE mhViewProj;
    D3DXHANDLE mhDirToSunW;
    D3DXHANDLE mhTex0;
    D3DXHANDLE mhTex1;
    D3DXHANDLE mhTex2;
    D3DXHANDLE mhBlendMap;
};
