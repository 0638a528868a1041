// A window made through the window layer and a Direct3D device on it (offscreen under the tests'
// video driver), for tests that draw or create resources; and captures of the back buffer.
#pragma once

#include <d3d9.h>
#include <d3dx_support.h>
#include <d3d9_testing.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace lvtest {

// A captured back buffer: 0xAARRGGBB pixels, rows top first, width * height of them.
struct Pixels {
    std::vector<DWORD> argb;
    UINT width = 0;
    UINT height = 0;

    // The pixel in column x of row y; a point outside the capture fails the test and reads 0.
    DWORD at(UINT x, UINT y) const
    {
        if (x >= width || y >= height || argb.size() != std::size_t(width) * height) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the " << width << " x " << height
                          << " capture";
            return 0;
        }
        return argb[std::size_t(y) * width + x];
    }

    // How many pixels hold exactly this colour.
    UINT count(DWORD color) const
    {
        UINT n = 0;
        for (DWORD p : argb) n += p == color;
        return n;
    }
};

// The device's back buffer as it stands; empty for a null device.
inline Pixels CaptureBackBuffer(IDirect3DDevice9* device)
{
    Pixels p;
    p.argb = ReadBackBuffer(device, &p.width, &p.height);
    return p;
}

// A hidden overlapped window of this outer size at the origin, of the test window class (a
// default window procedure). Null when the window layer refuses it.
inline HWND CreateTestWindow(int width, int height)
{
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "LagoonviewTestWindow";
        return RegisterClass(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowEx(0, "LagoonviewTestWindow", "test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                          nullptr, GetModuleHandle(nullptr), nullptr);
}

// SetUp opens the window and the Direct3D object; TearDown releases the device and both, and puts
// the layer's test controls back. The window stays hidden.
class DeviceFixture : public ::testing::Test {
protected:
    // A 320 x 240 window; the test makes the device with createDevice.
    DeviceFixture() = default;
    // A window of this size and, in SetUp, a windowed device whose back buffer is that size.
    DeviceFixture(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8)
        : mWindowWidth(width), mWindowHeight(height), mDeviceInSetUp(true), mSetUpFormat(format)
    {
    }

    void SetUp() override
    {
        ResetTestControls();
        mWindow = CreateTestWindow(int(mWindowWidth), int(mWindowHeight));
        ASSERT_NE(mWindow, nullptr);
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mD3D, nullptr);
        if (mDeviceInSetUp) {
            ASSERT_EQ(createDevice(mWindowWidth, mWindowHeight, TRUE, mSetUpFormat), D3D_OK);
        }
    }

    void TearDown() override
    {
        releaseDevice();
        if (mD3D) mD3D->Release();
        mD3D = nullptr;
        if (mWindow) DestroyWindow(mWindow);
        mWindow = nullptr;
        ResetTestControls();
    }

    // Creates mDevice on the window: one back buffer of this size (0 takes the client area's), a
    // D24S8 depth buffer, immediate presents. D3DFMT_UNKNOWN asks for the display's format in a
    // window and for X8R8G8B8 on the full screen. mParams holds the parameters as the device wrote
    // them back, mWidth and mHeight the back buffer's size.
    HRESULT createDevice(UINT width = 0, UINT height = 0, BOOL windowed = TRUE, D3DFORMAT format = D3DFMT_UNKNOWN)
    {
        mParams = D3DPRESENT_PARAMETERS{};
        mParams.BackBufferWidth = width;
        mParams.BackBufferHeight = height;
        mParams.BackBufferFormat = format != D3DFMT_UNKNOWN ? format : windowed ? D3DFMT_UNKNOWN : D3DFMT_X8R8G8B8;
        mParams.BackBufferCount = 1;
        mParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        mParams.hDeviceWindow = mWindow;
        mParams.Windowed = windowed;
        mParams.EnableAutoDepthStencil = TRUE;
        mParams.AutoDepthStencilFormat = D3DFMT_D24S8;
        mParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        HRESULT hr = mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow,
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &mParams, &mDevice);
        if (SUCCEEDED(hr)) {
            mWidth = mParams.BackBufferWidth;
            mHeight = mParams.BackBufferHeight;
        }
        return hr;
    }

    // Fails the test on OpenGL errors the device raised, destroys the programs and releases the
    // device. A fixture that holds more of the device's objects releases them first.
    virtual void releaseDevice()
    {
        if (mDevice) {
            EXPECT_EQ(TakeGLErrors(mDevice), std::vector<unsigned>{}) << "OpenGL errors";
        }
        for (D3D9Program* p : mPrograms) D3D9_DestroyProgram(mDevice, p);
        mPrograms.clear();
        if (mDevice) mDevice->Release();
        mDevice = nullptr;
    }

    // A program of the device, destroyed with it; null, and a failure naming the log, when it
    // does not build.
    D3D9Program* program(const char* vs, const char* ps, const std::vector<D3D9ProgramInput>& inputs)
    {
        D3D9Program* p = nullptr;
        std::string log;
        EXPECT_EQ(D3D9_CreateProgram(mDevice, vs, ps, inputs.data(), static_cast<UINT>(inputs.size()), &p, &log),
                  S_OK)
            << log;
        if (p) mPrograms.push_back(p);
        return p;
    }

    // The back buffer now; the test fails unless it is mWidth x mHeight.
    Pixels capture()
    {
        Pixels p = CaptureBackBuffer(mDevice);
        EXPECT_EQ(p.width, mWidth);
        EXPECT_EQ(p.height, mHeight);
        return p;
    }

    HWND mWindow = nullptr;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mParams{};
    UINT mWidth = 0;
    UINT mHeight = 0;

private:
    UINT mWindowWidth = 320;
    UINT mWindowHeight = 240;
    bool mDeviceInSetUp = false;
    D3DFORMAT mSetUpFormat = D3DFMT_UNKNOWN;
    std::vector<D3D9Program*> mPrograms;
};

}  // namespace lvtest
