// The cube-mapped sphere around the viewer, re-centred on the camera every frame.
#pragma once

#include <string>

#include <d3dx9.h>

class Sky {
public:
    Sky(const std::string& envmapFilename, float skyRadius);
    ~Sky();

    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // Lent without a reference: the sky stays the owner.
    IDirect3DCubeTexture9* getEnvMap();
    float getRadius();

    DWORD getNumTriangles();
    DWORD getNumVertices();

    void onLostDevice();
    void onResetDevice();

    // Between BeginScene and EndScene, before anything else of the scene.
    void draw();

private:
    // The tests look inside through tests/support/system_access.h.
    friend struct SystemAccess;

    ID3DXMesh* mSphere = nullptr;
    float mRadius = 0.0f;
    IDirect3DCubeTexture9* mEnvMap = nullptr;
    ID3DXEffect* mFX = nullptr;
    D3DXHANDLE mhTech = nullptr;
    D3DXHANDLE mhEnvMap = nullptr;
    D3DXHANDLE mhWVP = nullptr;
};
