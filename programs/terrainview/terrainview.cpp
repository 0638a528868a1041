// terrainview: walk on a 257 x 257 height-mapped island under the sky, the eye kept a fixed
// height above the ground. W, S, A, D and the mouse; F and Escape switch the presentation mode.
#include <crtdbg.h>

#include <string>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "input/directinput.h"
#include "scene/sky.h"
#include "stats/gfxstats.h"
#include "terrain/terrain.h"
#include "util/vertex.h"

namespace {

const float kEyeHeight = 2.5f;
// The walk starts on a summit in the north-west of the island, looking south-east across it and
// down a little, with the low sun behind on the left so that the slopes facing the eye are lit.
const float kStartX = -50.0f;
const float kStartZ = 102.0f;
const D3DXVECTOR3 kStartLook(1.0f, -0.09f, -1.0f);

class TerrainDemo : public D3DApp {
public:
    TerrainDemo(HINSTANCE hInstance, std::string winCaption, D3DDEVTYPE devType, DWORD requestedVP)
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

        mGfxStats = new GfxStats();
        mSky = new Sky("grassenvmap1024.dds", 10000.0f);
        mTerrain = new Terrain(257, 257, 2.0f, 2.0f, "heightmap257.raw", "grass.dds", "dirt.dds", "stone.dds",
                               "blendmap.dds", 0.35f, -12.0f);

        // The sun painted into the sky's cube map.
        mTerrain->setDirToSunW(D3DXVECTOR3(-0.27617238f, 0.27617238f, 0.92057460f));

        D3DXVECTOR3 eye(kStartX, 0.0f, kStartZ);
        eye.y = mTerrain->getHeight(eye.x, eye.z) + kEyeHeight;
        D3DXVECTOR3 target = eye + kStartLook;
        gCamera->lookAt(eye, target, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        gCamera->setSpeed(20.0f);

        mGfxStats->addVertices(mTerrain->getNumVertices());
        mGfxStats->addTriangles(mTerrain->getNumTriangles());

        onResetDevice();
    }

    ~TerrainDemo() override
    {
        delete mGfxStats;
        delete mSky;
        delete mTerrain;
        DestroyVertexDeclarations();
    }

    bool checkDeviceCaps() override
    {
        D3DCAPS9 caps;
        CHECK_HR(gd3dDevice->GetDeviceCaps(&caps));
        return caps.VertexShaderVersion >= D3DVS_VERSION(2, 0) && caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
    }

    void onLostDevice() override
    {
        mGfxStats->onLostDevice();
        mSky->onLostDevice();
        mTerrain->onLostDevice();
    }

    void onResetDevice() override
    {
        mGfxStats->onResetDevice();
        mSky->onResetDevice();
        mTerrain->onResetDevice();
        float w = (float)md3dPP.BackBufferWidth;
        float h = (float)md3dPP.BackBufferHeight;
        gCamera->setLens(D3DX_PI * 0.25f, w / h, 1.0f, 5000.0f);
    }

    void updateScene(float dt) override
    {
        mGfxStats->update(dt);
        gDInput->poll();
        gCamera->update(dt, mTerrain, kEyeHeight);
    }

    void drawScene() override
    {
        CHECK_HR(gd3dDevice->BeginScene());
        mSky->draw();
        mTerrain->draw();
        mGfxStats->display();
        CHECK_HR(gd3dDevice->EndScene());
        CHECK_HR(gd3dDevice->Present(0, 0, 0, 0));
    }

private:
    GfxStats* mGfxStats = nullptr;
    Sky* mSky = nullptr;
    Terrain* mTerrain = nullptr;
};

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    _CrtSetDbgFlag(_CRTDBG_ALLOC_MEM_DF | _CRTDBG_LEAK_CHECK_DF);

    Camera camera;
    gCamera = &camera;

    TerrainDemo app(hInstance, "Lagoonview Terrain", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;

    DirectInput di(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    gDInput = &di;

    return gd3dApp->run();
}
