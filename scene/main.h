// WaterDemo: the viewer's scene - sky, water, the normal-mapped island and its palm trees.
#pragma once

#include <string>
#include <vector>

#include <d3dx9.h>

#include "app/d3dapp.h"
#include "util/d3dutil.h"

class GfxStats;
class Sky;
class Water;

class WaterDemo : public D3DApp {
public:
    WaterDemo(HINSTANCE hInstance, std::string winCaption, D3DDEVTYPE devType, DWORD requestedVP);
    ~WaterDemo() override;

    bool checkDeviceCaps() override;
    void onLostDevice() override;
    void onResetDevice() override;
    void updateScene(float dt) override;
    void drawScene() override;

private:
    // The tests look inside through tests/support/system_access.h.
    friend struct SystemAccess;

    void buildFX();
    void drawIslandAndPalms();

    GfxStats* mGfxStats = nullptr;
    Water* mWater = nullptr;
    Sky* mSky = nullptr;

    ID3DXMesh* mSceneMesh = nullptr;
    ID3DXMesh* mPalmMesh = nullptr;
    D3DXMATRIX mSceneWorld;
    D3DXMATRIX mSceneWorldInv;
    std::vector<Mtrl> mSceneMtrls;
    std::vector<IDirect3DTexture9*> mSceneTextures;
    std::vector<Mtrl> mPalmMtrls;
    std::vector<IDirect3DTexture9*> mPalmTextures;

    IDirect3DTexture9* mSceneNormalMaps[2] = {nullptr, nullptr};
    IDirect3DTexture9* mWhiteTex = nullptr;

    ID3DXEffect* mFX = nullptr;
    D3DXHANDLE mhTech = nullptr;
    D3DXHANDLE mhWVP = nullptr;
    D3DXHANDLE mhWorldInv = nullptr;
    D3DXHANDLE mhEyePosW = nullptr;
    D3DXHANDLE mhTex = nullptr;
    D3DXHANDLE mhMtrl = nullptr;
    D3DXHANDLE mhLight = nullptr;
    D3DXHANDLE mhNormalMap = nullptr;

    DirLight mLight;
};
