#include "scene/sky.h"

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "util/d3dutil.h"

Sky::Sky(const std::string& envmapFilename, float skyRadius)
{
    mRadius = skyRadius;

    CHECK_HR(D3DXCreateSphere(gd3dDevice, skyRadius, 30, 30, &mSphere, 0));
    CHECK_HR(D3DXCreateCubeTextureFromFile(gd3dDevice, envmapFilename.c_str(), &mEnvMap));

    ID3DXBuffer* errors = 0;
    CHECK_HR(D3DXCreateEffectFromFile(gd3dDevice, "sky.fx", 0, 0, 0, 0, &mFX, &errors));
    if (errors) MessageBox(0, static_cast<char*>(errors->GetBufferPointer()), 0, MB_OK);
    SafeRelease(errors);
    // Without its effect (reported above) the sky is not drawn.
    if (!mFX) return;

    mhTech = mFX->GetTechniqueByName("SkyTech");
    mhWVP = mFX->GetParameterByName(0, "gWVP");
    mhEnvMap = mFX->GetParameterByName(0, "gEnvMap");

    CHECK_HR(mFX->SetTechnique(mhTech));
    CHECK_HR(mFX->SetTexture(mhEnvMap, mEnvMap));
}

Sky::~Sky()
{
    SafeRelease(mSphere);
    SafeRelease(mEnvMap);
    SafeRelease(mFX);
}

IDirect3DCubeTexture9* Sky::getEnvMap() { return mEnvMap; }

float Sky::getRadius() { return mRadius; }

// A sphere that could not be made (reported at construction) counts nothing.
DWORD Sky::getNumTriangles() { return mSphere ? mSphere->GetNumFaces() : 0; }

DWORD Sky::getNumVertices() { return mSphere ? mSphere->GetNumVertices() : 0; }

void Sky::onLostDevice()
{
    if (mFX) CHECK_HR(mFX->OnLostDevice());
}

void Sky::onResetDevice()
{
    if (mFX) CHECK_HR(mFX->OnResetDevice());
}

void Sky::draw()
{
    if (!mFX || !mSphere) return;

    // The sphere follows the eye, so moving never changes what the sky shows.
    D3DXVECTOR3 p = gCamera->pos();
    D3DXMATRIX W;
    D3DXMatrixTranslation(&W, p.x, p.y, p.z);
    D3DXMATRIX WVP = W * gCamera->viewProj();
    CHECK_HR(mFX->SetMatrix(mhWVP, &WVP));

    UINT numPasses = 0;
    CHECK_HR(mFX->Begin(&numPasses, 0));
    CHECK_HR(mFX->BeginPass(0));
    CHECK_HR(mSphere->DrawSubset(0));
    CHECK_HR(mFX->EndPass());
    CHECK_HR(mFX->End());
}
