#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "app/d3dapp.h"
#include "camera/camera.h"

Terrain::Terrain(unsigned int vertRows, unsigned int vertCols, float dx, float dz, std::string heightmap,
                 std::string tex0, std::string tex1, std::string tex2, std::string blendMap, float heightScale,
                 float yOffset)
{
    mTex0 = mTex1 = mTex2 = mBlendMap = 0;
    mFX = 0;
    mhTech = mhViewProj = mhDirToSunW = mhTex0 = mhTex1 = mhTex2 = mhBlendMap = 0;

    mVertRows = vertRows;
    mVertCols = vertCols;
    mDX = dx;
    mDZ = dz;
    mWidth = (mVertCols - 1) * mDX;
    mDepth = (mVertRows - 1) * mDZ;

    mHeightmap.loadRAW(vertRows, vertCols, heightmap, heightScale, yOffset);

    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, tex0.c_str(), &mTex0));
    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, tex1.c_str(), &mTex1));
    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, tex2.c_str(), &mTex2));
    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, blendMap.c_str(), &mBlendMap));

    buildGeometry();
    buildFX();
}

Terrain::~Terrain()
{
    for (UINT i = 0; i < mSubGrids.size(); ++i) SafeRelease(mSubGrids[i].mesh);

    SafeRelease(mFX);
    SafeRelease(mTex0);
    SafeRelease(mTex1);
    SafeRelease(mTex2);
    SafeRelease(mBlendMap);
}

DWORD Terrain::getNumTriangles()
{
    if (mSubGrids.empty()) return 0;
    return mSubGrids[0].mesh->GetNumFaces() * (DWORD)mSubGrids.size();
}

DWORD Terrain::getNumVertices()
{
    if (mSubGrids.empty()) return 0;
    return mSubGrids[0].mesh->GetNumVertices() * (DWORD)mSubGrids.size();
}

float Terrain::getDepth() { return mDepth; }

// Without its effect (its failure was reported when it was built) the terrain neither takes part in
// device resets nor draws.
void Terrain::onLostDevice()
{
    if (mFX) CHECK_HR(mFX->OnLostDevice());
}

void Terrain::onResetDevice()
{
    if (mFX) CHECK_HR(mFX->OnResetDevice());
}

float Terrain::getHeight(float x, float z)
{
    int rows = mHeightmap.numRows();
    int cols = mHeightmap.numCols();
    if (rows == 0 || cols == 0) return 0.0f;

    // Fractional column and row: column 0 is the -x edge, row 0 the +z edge.
    float gx = (x + 0.5f * mWidth) / mDX;
    float gz = (z - 0.5f * mDepth) / -mDZ;

    // A position beyond the edges is moved onto the map's rim before it becomes an index, so the
    // query never reads past the height map and the eye stays on the rim when it walks off. The
    // negated tests also move a NaN onto the -x or +z edge.
    const float lastCol = static_cast<float>(cols - 1), lastRow = static_cast<float>(rows - 1);
    if (!(gx >= 0.0f)) gx = 0.0f;
    if (!(gz >= 0.0f)) gz = 0.0f;
    if (gx > lastCol) gx = lastCol;
    if (gz > lastRow) gz = lastRow;

    // gx and gz are not negative now, so truncation is floor. The +x and -z edges belong to the
    // last cell (s or t = 1).
    int row = std::min(static_cast<int>(gz), std::max(rows - 2, 0));
    int col = std::min(static_cast<int>(gx), std::max(cols - 2, 0));
    int nextRow = std::min(row + 1, rows - 1);
    int nextCol = std::min(col + 1, cols - 1);

    float h00 = mHeightmap(row, col);
    float h01 = mHeightmap(row, nextCol);
    float h10 = mHeightmap(nextRow, col);
    float h11 = mHeightmap(nextRow, nextCol);

    float s = gx - static_cast<float>(col);
    float t = gz - static_cast<float>(row);

    // The cell's two triangles meet on the diagonal from (row, col + 1) to (row + 1, col), the
    // same split as the drawn grid, so the answer lies on the drawn surface.
    if (t < 1.0f - s) return h00 + s * (h01 - h00) + t * (h10 - h00);
    return h11 + (1.0f - s) * (h10 - h11) + (1.0f - t) * (h01 - h11);
}

void Terrain::setDirToSunW(const D3DXVECTOR3& d)
{
    if (!mFX) return;
    CHECK_HR(mFX->SetValue(mhDirToSunW, &d, sizeof(D3DXVECTOR3)));
}

bool Terrain::SubGrid::operator<(const SubGrid& rhs) const
{
    D3DXVECTOR3 d1 = box.center() - gCamera->pos();
    D3DXVECTOR3 d2 = rhs.box.center() - gCamera->pos();
    return D3DXVec3LengthSq(&d1) < D3DXVec3LengthSq(&d2);
}

void Terrain::buildGeometry()
{
    DWORD numTris = (mVertRows - 1) * (mVertCols - 1) * 2;
    DWORD numVerts = mVertRows * mVertCols;

    D3DVERTEXELEMENT9 elems[MAX_FVF_DECL_SIZE];
    UINT numElems = 0;
    CHECK_HR(VertexPNT::Decl->GetDeclaration(elems, &numElems));

    ID3DXMesh* mesh = 0;
    CHECK_HR(D3DXCreateMesh(numTris, numVerts, D3DXMESH_32BIT | D3DXMESH_DONOTCLIP, elems, gd3dDevice, &mesh));
    if (!mesh) return;

    VertexPNT* v = 0;
    CHECK_HR(mesh->LockVertexBuffer(0, (void**)&v));

    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(mVertRows, mVertCols, mDX, mDZ, D3DXVECTOR3(0.0f, 0.0f, 0.0f), verts, indices);

    float w = mWidth;
    float d = mDepth;
    for (UINT i = 0; i < mesh->GetNumVertices(); ++i) {
        int r = i / mVertCols;
        int c = i % mVertCols;

        v[i].pos = verts[i];
        v[i].pos.y = mHeightmap(r, c);

        v[i].tex0.x = (v[i].pos.x + (0.5f * w)) / w;
        v[i].tex0.y = (v[i].pos.z - (0.5f * d)) / -d;
    }

    DWORD* indexBuffPtr = 0;
    CHECK_HR(mesh->LockIndexBuffer(0, (void**)&indexBuffPtr));
    for (UINT i = 0; i < mesh->GetNumFaces(); ++i) {
        indexBuffPtr[i * 3 + 0] = indices[i * 3 + 0];
        indexBuffPtr[i * 3 + 1] = indices[i * 3 + 1];
        indexBuffPtr[i * 3 + 2] = indices[i * 3 + 2];
    }
    CHECK_HR(mesh->UnlockIndexBuffer());

    CHECK_HR(D3DXComputeNormals(mesh, 0));

    int subGridRows = (mVertRows - 1) / (SubGrid::NUM_ROWS - 1);
    int subGridCols = (mVertCols - 1) / (SubGrid::NUM_COLS - 1);
    for (int r = 0; r < subGridRows; ++r) {
        for (int c = 0; c < subGridCols; ++c) {
            RECT R = {
                c * (SubGrid::NUM_COLS - 1),
                r * (SubGrid::NUM_ROWS - 1),
                (c + 1) * (SubGrid::NUM_COLS - 1),
                (r + 1) * (SubGrid::NUM_ROWS - 1),
            };
            buildSubGridMesh(R, v);
        }
    }

    CHECK_HR(mesh->UnlockVertexBuffer());
    SafeRelease(mesh);
}

void Terrain::buildSubGridMesh(RECT& R, VertexPNT* gridVerts)
{
    std::vector<D3DXVECTOR3> tempVerts;
    std::vector<DWORD> tempIndices;
    BuildTriGrid(SubGrid::NUM_ROWS, SubGrid::NUM_COLS, mDX, mDZ, D3DXVECTOR3(0.0f, 0.0f, 0.0f), tempVerts,
                 tempIndices);

    ID3DXMesh* subMesh = 0;
    D3DVERTEXELEMENT9 elems[MAX_FVF_DECL_SIZE];
    UINT numElems = 0;
    CHECK_HR(VertexPNT::Decl->GetDeclaration(elems, &numElems));
    CHECK_HR(D3DXCreateMesh(SubGrid::NUM_TRIS, SubGrid::NUM_VERTS, D3DXMESH_MANAGED, elems, gd3dDevice, &subMesh));
    if (!subMesh) return;

    VertexPNT* v = 0;
    CHECK_HR(subMesh->LockVertexBuffer(0, (void**)&v));
    int k = 0;
    for (int i = R.top; i <= R.bottom; ++i) {
        for (int j = R.left; j <= R.right; ++j) {
            v[k++] = gridVerts[i * mVertCols + j];
        }
    }

    AABB bndBox;
    CHECK_HR(D3DXComputeBoundingBox((D3DXVECTOR3*)v, subMesh->GetNumVertices(), sizeof(VertexPNT), &bndBox.minPt,
                                    &bndBox.maxPt));
    CHECK_HR(subMesh->UnlockVertexBuffer());

    WORD* indices = 0;
    DWORD* attBuff = 0;
    CHECK_HR(subMesh->LockIndexBuffer(0, (void**)&indices));
    CHECK_HR(subMesh->LockAttributeBuffer(0, &attBuff));
    for (int i = 0; i < SubGrid::NUM_TRIS; ++i) {
        indices[i * 3 + 0] = (WORD)tempIndices[i * 3 + 0];
        indices[i * 3 + 1] = (WORD)tempIndices[i * 3 + 1];
        indices[i * 3 + 2] = (WORD)tempIndices[i * 3 + 2];
        attBuff[i] = 0;
    }
    CHECK_HR(subMesh->UnlockIndexBuffer());
    CHECK_HR(subMesh->UnlockAttributeBuffer());

    std::vector<DWORD> adj(subMesh->GetNumFaces() * 3);
    CHECK_HR(subMesh->GenerateAdjacency(EPSILON, adj.data()));
    CHECK_HR(subMesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_ATTRSORT, adj.data(), 0, 0, 0));

    SubGrid g;
    g.mesh = subMesh;
    g.box = bndBox;
    mSubGrids.push_back(g);
}

void Terrain::buildFX()
{
    ID3DXBuffer* errors = 0;
    CHECK_HR(D3DXCreateEffectFromFile(gd3dDevice, "Terrain.fx", 0, 0, D3DXSHADER_DEBUG, 0, &mFX, &errors));
    if (errors) MessageBox(0, static_cast<char*>(errors->GetBufferPointer()), 0, MB_OK);
    SafeRelease(errors);
    if (!mFX) return;

    mhTech = mFX->GetTechniqueByName("TerrainTech");
    mhViewProj = mFX->GetParameterByName(0, "gViewProj");
    mhDirToSunW = mFX->GetParameterByName(0, "gDirToSunW");
    mhTex0 = mFX->GetParameterByName(0, "gTex0");
    mhTex1 = mFX->GetParameterByName(0, "gTex1");
    mhTex2 = mFX->GetParameterByName(0, "gTex2");
    mhBlendMap = mFX->GetParameterByName(0, "gBlendMap");

    CHECK_HR(mFX->SetTexture(mhTex0, mTex0));
    CHECK_HR(mFX->SetTexture(mhTex1, mTex1));
    CHECK_HR(mFX->SetTexture(mhTex2, mTex2));
    CHECK_HR(mFX->SetTexture(mhBlendMap, mBlendMap));
}

std::list<Terrain::SubGrid> Terrain::visibleSubGrids(const std::vector<SubGrid>& blocks)
{
    std::list<SubGrid> visible;
    for (const SubGrid& block : blocks)
        if (gCamera->isVisible(block.box)) visible.push_back(block);

    // std::list::sort is stable: blocks at equal distance keep their build order.
    visible.sort();
    return visible;
}

void Terrain::draw()
{
    if (!mFX) return;

    std::list<SubGrid> visible = visibleSubGrids(mSubGrids);

    CHECK_HR(mFX->SetMatrix(mhViewProj, &gCamera->viewProj()));
    CHECK_HR(mFX->SetTechnique(mhTech));
    UINT numPasses = 0;
    CHECK_HR(mFX->Begin(&numPasses, 0));
    CHECK_HR(mFX->BeginPass(0));

    for (const SubGrid& block : visible) CHECK_HR(block.mesh->DrawSubset(0));

    CHECK_HR(mFX->EndPass());
    CHECK_HR(mFX->End());
}
