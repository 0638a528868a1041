// A D3DApp that records what the base class does to it.
#pragma once

#include <win32_testing.h>
#include <windows.h>

#include <functional>
#include <vector>

#include "app/d3dapp.h"

class TestApp : public D3DApp {
public:
    explicit TestApp(DWORD requestedVP = D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE devType = D3DDEVTYPE_HAL)
        : D3DApp(GetModuleHandle(nullptr), "Lagoonview", devType, requestedVP)
    {
    }

    void onLostDevice() override
    {
        ++lostCalls;
        beforeReset = md3dPP;
    }
    void onResetDevice() override
    {
        ++resetCalls;
        resetSizes.push_back({md3dPP.BackBufferWidth, md3dPP.BackBufferHeight});
    }
    void updateScene(float dt) override
    {
        dts.push_back(dt);
        if (onFrame) onFrame(static_cast<int>(dts.size()));
    }
    void drawScene() override { ++draws; }
    LRESULT msgProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        handled.push_back(msg);
        return D3DApp::msgProc(msg, wParam, lParam);
    }

    const D3DPRESENT_PARAMETERS& pp() const { return md3dPP; }
    bool paused() const { return mPaused; }
    IDirect3D9* d3dObject() const { return md3dObject; }

    int lostCalls = 0;
    int resetCalls = 0;
    int draws = 0;
    std::vector<std::pair<UINT, UINT>> resetSizes;
    // The parameters as the last Reset was given them (the device writes back what it chose).
    D3DPRESENT_PARAMETERS beforeReset{};
    std::vector<float> dts;
    std::vector<UINT> handled;
    // Runs inside updateScene with the frame's number, counted from 1.
    std::function<void(int)> onFrame;
};

// The window class outlives the application, as in the real process; a test that builds a second
// application in the same process needs it gone.
struct AppFixtureCleanup {
    ~AppFixtureCleanup()
    {
        gd3dApp = nullptr;
        UnregisterClass("D3DWndClassName", GetModuleHandle(nullptr));
    }
};
