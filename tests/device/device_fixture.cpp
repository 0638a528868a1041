#include "device/device_fixture.h"

#include <cstring>

namespace devtest {

namespace {

LRESULT CALLBACK TestWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

}  // namespace

void DeviceTest::SetUp()
{
    lvtest::ResetTestControls();
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "DeviceTestWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
        registered = true;
    }
    mWindow = CreateWindowEx(0, "DeviceTestWindow", "device test", WS_OVERLAPPEDWINDOW, 100, 100, 320, 240, nullptr,
                             nullptr, GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(mWindow, nullptr);
    ShowWindow(mWindow, SW_SHOW);
    mD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(mD3D, nullptr);
}

void DeviceTest::TearDown()
{
    releaseDevice();
    if (mD3D) mD3D->Release();
    if (mWindow) DestroyWindow(mWindow);
    lvtest::ResetTestControls();
}

HRESULT DeviceTest::createDevice(UINT width, UINT height, BOOL windowed, D3DFORMAT format)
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
    HRESULT hr = mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &mParams, &mDevice);
    if (SUCCEEDED(hr)) {
        mWidth = mParams.BackBufferWidth;
        mHeight = mParams.BackBufferHeight;
        EXPECT_EQ(mDevice->CreateVertexDeclaration(kColorDecl, &mColorDecl), D3D_OK);
    }
    return hr;
}

void DeviceTest::releaseDevice()
{
    if (mDevice) {
        EXPECT_EQ(lvtest::TakeGLErrors(mDevice), std::vector<unsigned>{}) << "OpenGL errors";
    }
    for (D3D9GLProgram* p : mPrograms) D3D9GL_DestroyProgram(mDevice, p);
    mPrograms.clear();
    mColorProgram = nullptr;
    if (mColorDecl) mColorDecl->Release();
    mColorDecl = nullptr;
    if (mDevice) mDevice->Release();
    mDevice = nullptr;
}

D3D9GLProgram* DeviceTest::program(const char* vs, const char* ps, const std::vector<D3D9GLInput>& inputs)
{
    D3D9GLProgram* p = nullptr;
    std::string log;
    EXPECT_EQ(D3D9GL_CreateProgram(mDevice, vs, ps, inputs.data(), static_cast<UINT>(inputs.size()), &p, &log), S_OK)
        << log;
    if (p) mPrograms.push_back(p);
    return p;
}

D3D9GLProgram* DeviceTest::colorProgram()
{
    if (!mColorProgram)
        mColorProgram =
            program(kColorVS, kColorPS, {{"aPosition", D3DDECLUSAGE_POSITION, 0}, {"aColor", D3DDECLUSAGE_COLOR, 0}});
    return mColorProgram;
}

IDirect3DVertexBuffer9* DeviceTest::vertexBuffer(const void* bytes, UINT size)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(mDevice->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    if (!vb) return nullptr;
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    if (data) std::memcpy(data, bytes, size);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    return vb;
}

void DeviceTest::drawTriangles(const std::vector<ColorVertex>& vertices)
{
    IDirect3DVertexBuffer9* vb =
        vertexBuffer(vertices.data(), static_cast<UINT>(vertices.size() * sizeof(ColorVertex)));
    ASSERT_NE(vb, nullptr);
    D3D9GL_SetProgram(mDevice, colorProgram());
    EXPECT_EQ(mDevice->SetVertexDeclaration(mColorDecl), D3D_OK);
    EXPECT_EQ(mDevice->SetStreamSource(0, vb, 0, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(mDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size() / 3)), D3D_OK);
    EXPECT_EQ(mDevice->EndScene(), D3D_OK);
    vb->Release();
}

std::vector<DWORD> DeviceTest::capture()
{
    UINT width = 0, height = 0;
    std::vector<DWORD> pixels = lvtest::ReadBackBuffer(mDevice, &width, &height);
    EXPECT_EQ(width, mWidth);
    EXPECT_EQ(height, mHeight);
    return pixels;
}

UINT DeviceTest::countPixels(const std::vector<DWORD>& pixels, DWORD color) const
{
    UINT n = 0;
    for (DWORD p : pixels) n += p == color;
    return n;
}

}  // namespace devtest
