#include "scene/main.h"

#include "camera/camera.h"
#include "input/directinput.h"
#include "scene/sky.h"
#include "scene/water.h"
#include "stats/gfxstats.h"
#include "util/vertex.h"

namespace {

// The light travels away from the sun, which stands low in front of the starting view; the
// cube map paints its sun exactly against this direction.
const D3DXVECTOR3 kLightDirW(0.27617238f, -0.27617238f, -0.92057460f);

} // namespace

WaterDemo::WaterDemo(HINSTANCE hInstance, std::string winCaption, D3DDEVTYPE devType, DWORD requestedVP)
    : D3DApp(hInstance, winCaption, devType, requestedVP)
{
    // Without a device (its failure is reported) there is no scene to build; end the run.
    if (!gd3dDevice) {
        PostQuitMessage(0);
        return;
    }

    if (!checkDeviceCaps()) {
        MessageBox(0, "checkDeviceCaps() Failed", 0, MB_OK);
        PostQuitMessage(0);
    }

    CreateVertexDeclarations();

    mLight.dirW = kLightDirW;
    D3DXVec3Normalize(&mLight.dirW, &mLight.dirW);
    mLight.ambient = D3DXCOLOR(0.7f, 0.7f, 0.7f, 1.0f);
    mLight.diffuse = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
    mLight.spec = D3DXCOLOR(0.7f, 0.7f, 0.7f, 1.0f);

    mGfxStats = new GfxStats();
    mSky = new Sky("grassenvmap1024.dds", 10000.0f);

    Water::InitInfo waterInitInfo;
    waterInitInfo.dirLight = mLight;
    waterInitInfo.mtrl.ambient = D3DXCOLOR(0.26f, 0.23f, 0.3f, 0.90f);
    waterInitInfo.mtrl.diffuse = D3DXCOLOR(0.26f, 0.23f, 0.3f, 0.90f);
    waterInitInfo.mtrl.spec = 1.0f * WHITE;
    waterInitInfo.mtrl.specPower = 64.0f;
    waterInitInfo.vertRows = 128;
    waterInitInfo.vertCols = 128;
    waterInitInfo.dx = 1.0f;
    waterInitInfo.dz = 1.0f;
    waterInitInfo.waveMapFilename0 = "wave0.dds";
    waterInitInfo.waveMapFilename1 = "wave1.dds";
    waterInitInfo.waveMapVelocity0 = D3DXVECTOR2(0.05f, 0.08f);
    waterInitInfo.waveMapVelocity1 = D3DXVECTOR2(-0.02f, 0.1f);
    waterInitInfo.texScale = 16.0f;
    D3DXMatrixTranslation(&waterInitInfo.toWorld, 0.0f, 0.0f, 0.0f);

    mWater = new Water(waterInitInfo);
    mWater->setEnvMap(mSky->getEnvMap());

    ID3DXMesh* tempMesh = 0;
    LoadMeshFile("chestonland.x", &tempMesh, mSceneMtrls, mSceneTextures);
    LoadMeshFile("palmtree.x", &mPalmMesh, mPalmMtrls, mPalmTextures);

    // Island preparation for normal mapping: the u derivative goes into the binormal, the v
    // derivative into the tangent, which is how NormalMap.fx reads them.
    D3DVERTEXELEMENT9 elems[MAX_FVF_DECL_SIZE];
    UINT numElems = 0;
    CHECK_HR(NMapVertex::Decl->GetDeclaration(elems, &numElems));
    ID3DXMesh* clonedTempMesh = 0;
    if (tempMesh) {
        CHECK_HR(tempMesh->CloneMesh(D3DXMESH_MANAGED, elems, gd3dDevice, &clonedTempMesh));
    }
    if (clonedTempMesh) {
        CHECK_HR(D3DXComputeTangentFrameEx(clonedTempMesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0,
                                           D3DDECLUSAGE_TANGENT, 0, D3DDECLUSAGE_NORMAL, 0, 0, 0, 0.01f, 0.25f,
                                           0.01f, &mSceneMesh, 0));
    }
    SafeRelease(tempMesh);
    SafeRelease(clonedTempMesh);

    D3DXMatrixIdentity(&mSceneWorld);
    D3DXMatrixIdentity(&mSceneWorldInv);

    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, "floor_nmap.bmp", &mSceneNormalMaps[0]));
    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, "bricks_nmap.bmp", &mSceneNormalMaps[1]));
    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, "whitetex.dds", &mWhiteTex));

    gCamera->pos().y = 7.0f;
    gCamera->pos().z = -30.0f;
    gCamera->setSpeed(10.0f);

    if (mSceneMesh) {
        mGfxStats->addVertices(mSceneMesh->GetNumVertices());
        mGfxStats->addTriangles(mSceneMesh->GetNumFaces());
    }
    mGfxStats->addVertices(mWater->getNumVertices());
    mGfxStats->addTriangles(mWater->getNumTriangles());
    mGfxStats->addVertices(mSky->getNumVertices());
    mGfxStats->addTriangles(mSky->getNumTriangles());

    buildFX();

    onResetDevice();
}

WaterDemo::~WaterDemo()
{
    delete mGfxStats;
    delete mSky;
    delete mWater;

    SafeRelease(mFX);

    SafeRelease(mSceneMesh);
    for (UINT i = 0; i < mSceneTextures.size(); ++i) SafeRelease(mSceneTextures[i]);

    SafeRelease(mWhiteTex);
    SafeRelease(mSceneNormalMaps[0]);
    SafeRelease(mSceneNormalMaps[1]);

    SafeRelease(mPalmMesh);
    for (UINT i = 0; i < mPalmTextures.size(); ++i) SafeRelease(mPalmTextures[i]);

    DestroyVertexDeclarations();
}

bool WaterDemo::checkDeviceCaps()
{
    D3DCAPS9 caps;
    CHECK_HR(gd3dDevice->GetDeviceCaps(&caps));

    if (caps.VertexShaderVersion < D3DVS_VERSION(2, 0)) return false;
    if (caps.PixelShaderVersion < D3DPS_VERSION(2, 0)) return false;
    return true;
}

void WaterDemo::onLostDevice()
{
    mGfxStats->onLostDevice();
    mSky->onLostDevice();
    mWater->onLostDevice();
    if (mFX) CHECK_HR(mFX->OnLostDevice());
}

void WaterDemo::onResetDevice()
{
    mGfxStats->onResetDevice();
    mSky->onResetDevice();
    mWater->onResetDevice();
    if (mFX) CHECK_HR(mFX->OnResetDevice());

    float w = (float)md3dPP.BackBufferWidth;
    float h = (float)md3dPP.BackBufferHeight;
    gCamera->setLens(D3DX_PI * 0.25f, w / h, 1.0f, 5000.0f);
}

void WaterDemo::updateScene(float dt)
{
    mGfxStats->update(dt);
    gDInput->poll();
    gCamera->update(dt, 0, 0.0f);
    mWater->update(dt);
}

void WaterDemo::drawScene()
{
    // Nothing is cleared: the sky covers every pixel and leaves depth at the far value.
    CHECK_HR(gd3dDevice->BeginScene());

    mSky->draw();

    if (mFX) drawIslandAndPalms();

    mWater->draw();

    mGfxStats->display();

    CHECK_HR(gd3dDevice->EndScene());
    CHECK_HR(gd3dDevice->Present(0, 0, 0, 0));
}

void WaterDemo::drawIslandAndPalms()
{
    CHECK_HR(mFX->SetValue(mhLight, &mLight, sizeof(DirLight)));
    D3DXMATRIX WVP = mSceneWorld * gCamera->viewProj();
    CHECK_HR(mFX->SetMatrix(mhWVP, &WVP));
    CHECK_HR(mFX->SetValue(mhEyePosW, &gCamera->pos(), sizeof(D3DXVECTOR3)));

    UINT numPasses = 0;
    CHECK_HR(mFX->Begin(&numPasses, 0));
    CHECK_HR(mFX->BeginPass(0));

    // A failed island preparation (reported) leaves no island to draw.
    UINT numSceneSubsets = mSceneMesh ? (UINT)mSceneMtrls.size() : 0;
    for (UINT j = 0; j < numSceneSubsets; ++j) {
        CHECK_HR(mFX->SetValue(mhMtrl, &mSceneMtrls[j], sizeof(Mtrl)));
        if (mSceneTextures[j] != 0) {
            CHECK_HR(mFX->SetTexture(mhTex, mSceneTextures[j]));
        } else {
            CHECK_HR(mFX->SetTexture(mhTex, mWhiteTex));
        }
        // Only two normal maps exist: subsets beyond the second have none.
        CHECK_HR(mFX->SetTexture(mhNormalMap, j < 2 ? mSceneNormalMaps[j] : 0));
        CHECK_HR(mFX->CommitChanges());
        CHECK_HR(mSceneMesh->DrawSubset(j));
    }

    // The palms share the pass and keep the normal map of the last island subset. A palm mesh that
    // could not be loaded (reported) leaves nothing to draw.
    UINT numPalmSubsets = mPalmMesh ? (UINT)mPalmMtrls.size() : 0;
    for (UINT j = 0; j < numPalmSubsets; ++j) {
        CHECK_HR(mFX->SetValue(mhMtrl, &mPalmMtrls[j], sizeof(Mtrl)));
        if (mPalmTextures[j] != 0) {
            CHECK_HR(mFX->SetTexture(mhTex, mPalmTextures[j]));
        } else {
            CHECK_HR(mFX->SetTexture(mhTex, mWhiteTex));
        }
        CHECK_HR(mFX->CommitChanges());
        CHECK_HR(mPalmMesh->DrawSubset(j));
    }

    CHECK_HR(mFX->EndPass());
    CHECK_HR(mFX->End());
}

void WaterDemo::buildFX()
{
    ID3DXBuffer* errors = 0;
    CHECK_HR(D3DXCreateEffectFromFile(gd3dDevice, "NormalMap.fx", 0, 0, D3DXSHADER_DEBUG, 0, &mFX, &errors));
    if (errors) MessageBox(0, static_cast<char*>(errors->GetBufferPointer()), 0, MB_OK);
    SafeRelease(errors);
    // Without its effect (reported above) the island and the palms are not drawn.
    if (!mFX) return;

    mhTech = mFX->GetTechniqueByName("NormalMapTech");
    mhWVP = mFX->GetParameterByName(0, "gWVP");
    mhWorldInv = mFX->GetParameterByName(0, "gWorldInv");
    mhMtrl = mFX->GetParameterByName(0, "gMtrl");
    mhLight = mFX->GetParameterByName(0, "gLight");
    mhEyePosW = mFX->GetParameterByName(0, "gEyePosW");
    mhTex = mFX->GetParameterByName(0, "gTex");
    mhNormalMap = mFX->GetParameterByName(0, "gNormalMap");

    CHECK_HR(mFX->SetMatrix(mhWorldInv, &mSceneWorldInv));
    CHECK_HR(mFX->SetTechnique(mhTech));
}
