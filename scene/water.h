// The animated water plane: one grid mesh whose two wave maps scroll at different velocities.
#pragma once

#include <string>

#include <d3dx9.h>

#include "util/d3dutil.h"

class Water {
public:
    struct InitInfo {
        DirLight dirLight;
        Mtrl mtrl;
        int vertRows;
        int vertCols;
        float dx;
        float dz;
        std::string waveMapFilename0;
        std::string waveMapFilename1;
        D3DXVECTOR2 waveMapVelocity0;
        D3DXVECTOR2 waveMapVelocity1;
        float texScale;
        D3DXMATRIX toWorld;
    };

    // Needs gd3dDevice and VertexPT::Decl. vertRows * vertCols must fit 16-bit indices.
    explicit Water(const InitInfo& initInfo);
    ~Water();

    Water(const Water&) = delete;
    Water& operator=(const Water&) = delete;

    DWORD getNumTriangles();
    DWORD getNumVertices();

    void onLostDevice();
    void onResetDevice();

    void update(float dt);
    void draw();

    // The water does not own the cube map.
    void setEnvMap(IDirect3DCubeTexture9* envMap);

private:
    // The tests look inside through tests/support/system_access.h.
    friend struct SystemAccess;

    void buildFX();

    ID3DXMesh* mMesh = nullptr;
    ID3DXEffect* mFX = nullptr;

    IDirect3DTexture9* mWaveMap0 = nullptr;
    IDirect3DTexture9* mWaveMap1 = nullptr;

    D3DXVECTOR2 mWaveMapOffset0;
    D3DXVECTOR2 mWaveMapOffset1;

    InitInfo mInitInfo;

    D3DXHANDLE mhTech = nullptr;
    D3DXHANDLE mhWVP = nullptr;
    D3DXHANDLE mhWorld = nullptr;
    D3DXHANDLE mhWorldInv = nullptr;
    D3DXHANDLE mhLight = nullptr;
    D3DXHANDLE mhMtrl = nullptr;
    D3DXHANDLE mhEyePosW = nullptr;
    D3DXHANDLE mhWaveMap0 = nullptr;
    D3DXHANDLE mhWaveMap1 = nullptr;
    D3DXHANDLE mhWaveMapOffset0 = nullptr;
    D3DXHANDLE mhWaveMapOffset1 = nullptr;
    D3DXHANDLE mhEnvMap = nullptr;
};
