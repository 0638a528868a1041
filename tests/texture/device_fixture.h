// A small window and a windowed hardware device on it, for tests that draw or create resources.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "platform/d3d9/d3d9_testing.h"

#include <gtest/gtest.h>

class DeviceTest : public testing::Test {
protected:
    static constexpr UINT kWidth = 320;
    static constexpr UINT kHeight = 120;

    void SetUp() override
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "DeviceTestWindow";
        RegisterClass(&wc);  // a second test in the same process finds it registered
        mWindow = CreateWindowEx(0, "DeviceTestWindow", "device test", WS_OVERLAPPEDWINDOW, 0, 0, int(kWidth),
                                 int(kHeight), nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(mWindow, nullptr);
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mD3D, nullptr);
        mParams = {};
        mParams.BackBufferWidth = kWidth;
        mParams.BackBufferHeight = kHeight;
        mParams.BackBufferFormat = D3DFMT_X8R8G8B8;
        mParams.BackBufferCount = 1;
        mParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        mParams.hDeviceWindow = mWindow;
        mParams.Windowed = TRUE;
        mParams.EnableAutoDepthStencil = TRUE;
        mParams.AutoDepthStencilFormat = D3DFMT_D24S8;
        mParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &mParams, &mDevice),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (mDevice) mDevice->Release();
        if (mD3D) mD3D->Release();
        if (mWindow) DestroyWindow(mWindow);
    }

    // The back buffer as 0xAARRGGBB pixels, rows top first.
    std::vector<DWORD> ReadBack()
    {
        UINT w = 0, h = 0;
        std::vector<DWORD> pixels = lvtest::ReadBackBuffer(mDevice, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        return pixels;
    }

    HWND mWindow = nullptr;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mParams{};
};
