// A window and a real device (offscreen) with a program that draws every pixel white.
#pragma once

#include "mesh/mesh_fixtures.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_testing.h"

#include <string>
#include <utility>

namespace meshtest {

constexpr UINT kSize = 64;

class MeshDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "MeshDeviceTest";
        RegisterClass(&wc);
        mWindow = CreateWindowEx(0, "MeshDeviceTest", "mesh", WS_OVERLAPPEDWINDOW, 0, 0, kSize, kSize, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(mWindow, nullptr);
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mD3D, nullptr);
        D3DPRESENT_PARAMETERS& pp = mParams;
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = mWindow;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &pp, &mDevice),
                  D3D_OK);
        // Positions are clip coordinates; every pixel drawn is white.
        const char* vs = "#version 330 core\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n";
        const char* ps = "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
        const D3D9GLInput inputs[] = {{"aPos", D3DDECLUSAGE_POSITION, 0}};
        std::string log;
        ASSERT_EQ(D3D9GL_CreateProgram(mDevice, vs, ps, inputs, 1, &mProgram, &log), D3D_OK) << log;
    }

    void TearDown() override
    {
        if (mProgram) D3D9GL_DestroyProgram(mDevice, mProgram);
        SafeRelease(mDevice);
        SafeRelease(mD3D);
        if (mWindow) DestroyWindow(mWindow);
    }

    // Draws one subset on a freshly marked back buffer and counts the pixels drawn in the left and
    // right halves.
    std::pair<int, int> DrawnPixels(ID3DXMesh* mesh, DWORD subset, HRESULT expected = D3D_OK)
    {
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, lvtest::kBackBufferMarker, 1.0f, 0);
        mDevice->BeginScene();
        mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        D3D9GL_SetProgram(mDevice, mProgram);
        EXPECT_EQ(mesh->DrawSubset(subset), expected) << "subset " << subset;
        mDevice->EndScene();
        UINT w = 0, h = 0;
        std::vector<DWORD> pixels = lvtest::ReadBackBuffer(mDevice, &w, &h);
        EXPECT_EQ(w, kSize);
        EXPECT_EQ(h, kSize);
        std::pair<int, int> drawn{0, 0};
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                if (pixels[y * w + x] != lvtest::kBackBufferMarker) ++(x < w / 2 ? drawn.first : drawn.second);
        return drawn;
    }

    D3DPRESENT_PARAMETERS mParams = {};
    HWND mWindow = nullptr;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3D9GLProgram* mProgram = nullptr;
};

} // namespace meshtest
