#include "scene/water.h"

#include <vector>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "util/vertex.h"

Water::Water(const InitInfo& initInfo)
{
    mWaveMapOffset0 = D3DXVECTOR2(0.0f, 0.0f);
    mWaveMapOffset1 = D3DXVECTOR2(0.0f, 0.0f);
    mInitInfo = initInfo;

    DWORD numTris = (mInitInfo.vertRows - 1) * (mInitInfo.vertCols - 1) * 2;
    DWORD numVerts = mInitInfo.vertRows * mInitInfo.vertCols;

    D3DVERTEXELEMENT9 elems[MAX_FVF_DECL_SIZE];
    UINT numElems = 0;
    CHECK_HR(VertexPT::Decl->GetDeclaration(elems, &numElems));
    CHECK_HR(D3DXCreateMesh(numTris, numVerts, D3DXMESH_MANAGED, elems, gd3dDevice, &mMesh));

    // A grid outside the mesh's limits (fewer than 2 x 2 vertices, more than 16-bit indices reach)
    // makes no mesh: the failure is reported, and the water keeps its textures and effect but has
    // no surface to fill or draw.
    if (mMesh) {
        VertexPT* v = 0;
        CHECK_HR(mMesh->LockVertexBuffer(0, (void**)&v));

        std::vector<D3DXVECTOR3> verts;
        std::vector<DWORD> indices;
        BuildTriGrid(mInitInfo.vertRows, mInitInfo.vertCols, mInitInfo.dx, mInitInfo.dz, D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                     verts, indices);

        // The divisors are the vertex counts, so the last row and column stay just short of texScale.
        for (int i = 0; i < mInitInfo.vertRows; ++i) {
            for (int j = 0; j < mInitInfo.vertCols; ++j) {
                DWORD index = i * mInitInfo.vertCols + j;
                v[index].pos = verts[index];
                v[index].tex0 = D3DXVECTOR2((float)j / mInitInfo.vertCols, (float)i / mInitInfo.vertRows) *
                                mInitInfo.texScale;
            }
        }
        CHECK_HR(mMesh->UnlockVertexBuffer());

        WORD* k = 0;
        CHECK_HR(mMesh->LockIndexBuffer(0, (void**)&k));
        DWORD* attBuffer = 0;
        CHECK_HR(mMesh->LockAttributeBuffer(0, &attBuffer));
        for (DWORD f = 0; f < mMesh->GetNumFaces(); ++f) {
            k[f * 3 + 0] = (WORD)indices[f * 3 + 0];
            k[f * 3 + 1] = (WORD)indices[f * 3 + 1];
            k[f * 3 + 2] = (WORD)indices[f * 3 + 2];
            attBuffer[f] = 0;
        }
        CHECK_HR(mMesh->UnlockIndexBuffer());
        CHECK_HR(mMesh->UnlockAttributeBuffer());

        std::vector<DWORD> adj(mMesh->GetNumFaces() * 3);
        CHECK_HR(mMesh->GenerateAdjacency(EPSILON, adj.data()));
        CHECK_HR(mMesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_ATTRSORT, adj.data(), 0, 0, 0));
    }

    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, mInitInfo.waveMapFilename0.c_str(), &mWaveMap0));
    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, mInitInfo.waveMapFilename1.c_str(), &mWaveMap1));

    buildFX();
}

Water::~Water()
{
    SafeRelease(mMesh);
    SafeRelease(mFX);
    SafeRelease(mWaveMap0);
    SafeRelease(mWaveMap1);
}

DWORD Water::getNumTriangles() { return mMesh ? mMesh->GetNumFaces() : 0; }

DWORD Water::getNumVertices() { return mMesh ? mMesh->GetNumVertices() : 0; }

void Water::onLostDevice()
{
    if (mFX) CHECK_HR(mFX->OnLostDevice());
}

void Water::onResetDevice()
{
    if (mFX) CHECK_HR(mFX->OnResetDevice());
}

void Water::update(float dt)
{
    mWaveMapOffset0 += mInitInfo.waveMapVelocity0 * dt;
    mWaveMapOffset1 += mInitInfo.waveMapVelocity1 * dt;

    // Reset to 0 rather than wrapping: the excess beyond +-1 is dropped.
    if (mWaveMapOffset0.x >= 1.0f || mWaveMapOffset0.x <= -1.0f) mWaveMapOffset0.x = 0.0f;
    if (mWaveMapOffset1.x >= 1.0f || mWaveMapOffset1.x <= -1.0f) mWaveMapOffset1.x = 0.0f;
    if (mWaveMapOffset0.y >= 1.0f || mWaveMapOffset0.y <= -1.0f) mWaveMapOffset0.y = 0.0f;
    if (mWaveMapOffset1.y >= 1.0f || mWaveMapOffset1.y <= -1.0f) mWaveMapOffset1.y = 0.0f;
}

void Water::draw()
{
    if (!mFX || !mMesh) return;

    D3DXMATRIX WVP = mInitInfo.toWorld * gCamera->viewProj();
    CHECK_HR(mFX->SetMatrix(mhWVP, &WVP));
    CHECK_HR(mFX->SetValue(mhEyePosW, &gCamera->pos(), sizeof(D3DXVECTOR3)));
    CHECK_HR(mFX->SetValue(mhWaveMapOffset0, &mWaveMapOffset0, sizeof(D3DXVECTOR2)));
    CHECK_HR(mFX->SetValue(mhWaveMapOffset1, &mWaveMapOffset1, sizeof(D3DXVECTOR2)));

    UINT numPasses = 0;
    CHECK_HR(mFX->Begin(&numPasses, 0));
    CHECK_HR(mFX->BeginPass(0));
    CHECK_HR(mMesh->DrawSubset(0));
    CHECK_HR(mFX->EndPass());
    CHECK_HR(mFX->End());
}

void Water::setEnvMap(IDirect3DCubeTexture9* envMap)
{
    if (mFX) CHECK_HR(mFX->SetTexture(mhEnvMap, envMap));
}

void Water::buildFX()
{
    ID3DXBuffer* errors = 0;
    CHECK_HR(D3DXCreateEffectFromFile(gd3dDevice, "Water.fx", 0, 0, D3DXSHADER_DEBUG, 0, &mFX, &errors));
    if (errors) MessageBox(0, static_cast<char*>(errors->GetBufferPointer()), 0, MB_OK);
    SafeRelease(errors);
    // Without its effect (reported above) the water is not drawn.
    if (!mFX) return;

    mhTech = mFX->GetTechniqueByName("WaterTech");
    mhWorld = mFX->GetParameterByName(0, "gWorld");
    mhWorldInv = mFX->GetParameterByName(0, "gWorldInv");
    mhWVP = mFX->GetParameterByName(0, "gWVP");
    mhEyePosW = mFX->GetParameterByName(0, "gEyePosW");
    mhLight = mFX->GetParameterByName(0, "gLight");
    mhMtrl = mFX->GetParameterByName(0, "gMtrl");
    mhWaveMap0 = mFX->GetParameterByName(0, "gWaveMap0");
    mhWaveMap1 = mFX->GetParameterByName(0, "gWaveMap1");
    mhWaveMapOffset0 = mFX->GetParameterByName(0, "gWaveMapOffset0");
    mhWaveMapOffset1 = mFX->GetParameterByName(0, "gWaveMapOffset1");
    mhEnvMap = mFX->GetParameterByName(0, "gEnvMap");

    CHECK_HR(mFX->SetMatrix(mhWorld, &mInitInfo.toWorld));
    D3DXMATRIX worldInv;
    D3DXMatrixInverse(&worldInv, 0, &mInitInfo.toWorld);
    CHECK_HR(mFX->SetMatrix(mhWorldInv, &worldInv));
    CHECK_HR(mFX->SetTechnique(mhTech));
    CHECK_HR(mFX->SetTexture(mhWaveMap0, mWaveMap0));
    CHECK_HR(mFX->SetTexture(mhWaveMap1, mWaveMap1));
    CHECK_HR(mFX->SetValue(mhLight, &mInitInfo.dirLight, sizeof(DirLight)));
    CHECK_HR(mFX->SetValue(mhMtrl, &mInitInfo.mtrl, sizeof(Mtrl)));
}
