// The Direct3D object and the device's life: creation, capabilities, presentation parameters,
// Reset, device loss and the default states.
#include "device/device_fixture.h"

#include <win32_testing.h>

namespace devtest {
namespace {

constexpr D3DCOLOR kMarker = lvtest::kBackBufferMarker;

// The window system reports the event; the window layer translates it at the next pump.
void Report(HWND window, lvtest::WindowEvent event)
{
    lvtest::PushWindowEvent(window, event);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

TEST(Direct3DCreate9Test, KnowsOnlyItsOwnSdkVersion)
{
    struct {
        UINT version;
        bool created;
    } cases[] = {{32, true}, {0x80000020u, true}, {31, false}, {42, false}, {0x80000000u, false}, {0, false}};
    for (const auto& c : cases) {
        IDirect3D9* d3d = Direct3DCreate9(c.version);
        EXPECT_EQ(d3d != nullptr, c.created) << std::hex << c.version;
        if (d3d) d3d->Release();
    }
    lvtest::FailDirect3DCreate9(true);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    lvtest::ResetTestControls();
}

TEST_F(DeviceTest, AdapterReportsTheDesktopAndTheFormatsItPresents)
{
    EXPECT_GE(mD3D->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(mD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(static_cast<int>(mode.Width), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(static_cast<int>(mode.Height), GetSystemMetrics(SM_CYSCREEN));
    struct {
        D3DDEVTYPE type;
        D3DFORMAT adapter, backBuffer;
        BOOL windowed;
        HRESULT result;
    } cases[] = {
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3D_OK},
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},
        {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
        {D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},
        {D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mD3D->CheckDeviceType(D3DADAPTER_DEFAULT, c.type, c.adapter, c.backBuffer, c.windowed), c.result)
            << c.type << " " << c.adapter << " " << c.backBuffer << " " << c.windowed;
    EXPECT_EQ(mD3D->GetAdapterDisplayMode(mD3D->GetAdapterCount(), &mode), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, CapsReportHardwareDeviceAndShaderModelThree)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(mD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(3, 0));
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    if (caps.MaxAnisotropy > 1) {
        EXPECT_TRUE(caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC);
        EXPECT_TRUE(caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC);
    }
    ASSERT_EQ(createDevice(), D3D_OK);
    D3DCAPS9 deviceCaps{};
    ASSERT_EQ(mDevice->GetDeviceCaps(&deviceCaps), D3D_OK);
    EXPECT_EQ(deviceCaps.DevCaps, caps.DevCaps);
    EXPECT_EQ(deviceCaps.MaxAnisotropy, caps.MaxAnisotropy);
}

TEST_F(DeviceTest, CapsFollowTheTestAdapter)
{
    lvtest::SetAdapterCaps({false, false, D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4)});
    D3DCAPS9 caps{};
    ASSERT_EQ(mD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps & (D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE), 0u);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    lvtest::SetAdapterCaps({true, false, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0)});
    ASSERT_EQ(mD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps & (D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE),
              static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT));
}

TEST_F(DeviceTest, DeviceCreationFollowsTheTestAdapter)
{
    const struct {
        bool hardware, pure;
        DWORD flags;
        HRESULT result;
    } cases[] = {
        {false, false, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {false, false, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {false, false, D3DCREATE_MIXED_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {true, false, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
        {true, false, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DERR_INVALIDCALL},
        {true, true, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3D_OK},
    };
    for (const auto& c : cases) {
        lvtest::SetAdapterCaps({c.hardware, c.pure, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0)});
        D3DPRESENT_PARAMETERS params{};
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow, c.flags, &params, &device), c.result)
            << c.hardware << c.pure << " 0x" << std::hex << c.flags;
        EXPECT_EQ(device != nullptr, c.result == D3D_OK);
        if (device) device->Release();
    }
}

TEST_F(DeviceTest, CreateDeviceWritesTheSizeItChose)
{
    RECT client{};
    ASSERT_TRUE(GetClientRect(mWindow, &client));
    struct {
        UINT width, height, expectWidth, expectHeight;
    } cases[] = {{0, 0, static_cast<UINT>(client.right), static_cast<UINT>(client.bottom)}, {200, 100, 200, 100}};
    for (const auto& c : cases) {
        ASSERT_EQ(createDevice(c.width, c.height), D3D_OK);
        EXPECT_EQ(mParams.BackBufferWidth, c.expectWidth);
        EXPECT_EQ(mParams.BackBufferHeight, c.expectHeight);
        EXPECT_EQ(mParams.BackBufferFormat, D3DFMT_UNKNOWN) << "only the size is written back";
        UINT w = 0, h = 0;
        lvtest::ReadBackBuffer(mDevice, &w, &h);
        EXPECT_EQ(w, c.expectWidth);
        EXPECT_EQ(h, c.expectHeight);
        releaseDevice();
    }
}

TEST_F(DeviceTest, CreateDeviceRefusesWhatItCannotDo)
{
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    D3DPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    EXPECT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &params, &device),
              D3DERR_INVALIDCALL)
        << "no window";
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &params, &device),
              D3DERR_INVALIDCALL)
        << "a pure device needs hardware vertex processing";
    lvtest::FailCreateDevice(true);
    EXPECT_EQ(createDevice(), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(mDevice, nullptr);
}

TEST_F(DeviceTest, ResetWritesTheSizeAndStartsOver)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    drawTriangles({{-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}});
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DVIEWPORT9 small{0, 0, 10, 10, 0, 1};
    mDevice->SetViewport(&small);

    D3DPRESENT_PARAMETERS params = mParams;
    params.BackBufferWidth = 120;
    params.BackBufferHeight = 0;
    ASSERT_EQ(mDevice->Reset(&params), D3D_OK);
    RECT client{};
    GetClientRect(mWindow, &client);
    EXPECT_EQ(params.BackBufferWidth, 120u);
    EXPECT_EQ(params.BackBufferHeight, static_cast<UINT>(client.bottom)) << "0 takes the client height";
    EXPECT_EQ(lvtest::ResetCount(), 1u);
    EXPECT_EQ(lvtest::LastResetParameters().BackBufferWidth, 120u);

    mWidth = params.BackBufferWidth;
    mHeight = params.BackBufferHeight;
    EXPECT_EQ(capture().count(kMarker), mWidth * mHeight) << "a reset back buffer holds only the marker";
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(mDevice->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, mWidth);
    EXPECT_EQ(vp.Height, mHeight);
    DWORD cull = 0;
    ASSERT_EQ(mDevice->GetRenderState(D3DRS_CULLMODE, &cull), D3D_OK);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW)) << "states return to their defaults";
    EXPECT_EQ(mDevice->Reset(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, WindowIsTheBackBufferWhileTheSizesMatchAndACopyOnceTheyDiffer)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    const std::vector<ColorVertex> cover = {{-1, 3, 0.5f, kRed}, {3, -1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}};
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_FALSE(lvtest::PresentsByCopy(mDevice)) << "the window has the back buffer's size";
    drawTriangles(cover);
    EXPECT_EQ(capture().count(kRed), mWidth * mHeight);
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The window grows without a Reset: from the next Present on, the back buffer is drawn apart,
    // at its own size, starting from the marker.
    ASSERT_TRUE(SetWindowPos(mWindow, nullptr, 0, 0, int(mWidth) + 40, int(mHeight) + 30, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(lvtest::PresentsByCopy(mDevice));
    EXPECT_EQ(capture().count(kMarker), mWidth * mHeight);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    drawTriangles(cover);
    EXPECT_EQ(capture().count(kRed), mWidth * mHeight);
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(lvtest::PresentsByCopy(mDevice));

    // Back at the back buffer's size, the window holds the pictures again after the next Present.
    RECT outer{0, 0, LONG(mWidth), LONG(mHeight)};
    ASSERT_TRUE(AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE));
    ASSERT_TRUE(SetWindowPos(mWindow, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                             SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(lvtest::PresentsByCopy(mDevice));
    drawTriangles(cover);
    EXPECT_EQ(capture().count(kRed), mWidth * mHeight);
    ASSERT_TRUE(SetWindowPos(mWindow, nullptr, 0, 0, int(mWidth) + 40, int(mHeight) + 30, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3DPRESENT_PARAMETERS params = mParams;
    params.BackBufferWidth = params.BackBufferHeight = 0;
    ASSERT_EQ(mDevice->Reset(&params), D3D_OK);
    EXPECT_FALSE(lvtest::PresentsByCopy(mDevice)) << "a Reset at the window's new size draws into it again";
    lvtest::ForceBackBufferCopy(true);
    ASSERT_EQ(mDevice->Reset(&params), D3D_OK);
    EXPECT_TRUE(lvtest::PresentsByCopy(mDevice));
    EXPECT_TRUE(lvtest::TakeGLErrors(mDevice).empty());
}

TEST_F(DeviceTest, ImpossibleBackBufferIsRefusedAndTheDeviceWaitsForAnotherReset)
{
    ASSERT_EQ(createDevice(64, 64), D3D_OK);
    D3DPRESENT_PARAMETERS huge = mParams;
    huge.BackBufferWidth = 1u << 20;
    EXPECT_EQ(mDevice->Reset(&huge), D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS badFormat = mParams;
    badFormat.BackBufferFormat = D3DFMT_R5G6B5;
    EXPECT_EQ(mDevice->Reset(&badFormat), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(capture().count(kMarker), 64u * 64u);
}

TEST_F(DeviceTest, DeviceStartsWithThePlatformsDefaultStates)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } render[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},           {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},       {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_FILLMODE, D3DFILL_SOLID},       {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},       {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},      {D3DRS_ALPHAREF, 0},
        {D3DRS_COLORWRITEENABLE, 0xF},         {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},   {D3DRS_LIGHTING, TRUE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
    };
    for (const auto& r : render) {
        DWORD value = 0xDEADBEEFu;
        ASSERT_EQ(mDevice->GetRenderState(r.state, &value), D3D_OK);
        EXPECT_EQ(value, r.value) << "render state " << r.state;
    }
    const struct {
        D3DSAMPLERSTATETYPE type;
        DWORD value;
    } sampler[] = {
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
        {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
        {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
        {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
        {D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
        {D3DSAMP_MAXANISOTROPY, 1},
        {D3DSAMP_MAXMIPLEVEL, 0},
        {D3DSAMP_BORDERCOLOR, 0},
    };
    for (DWORD stage : {0u, 7u, 15u}) {
        for (const auto& s : sampler) {
            DWORD value = 0xDEADBEEFu;
            ASSERT_EQ(mDevice->GetSamplerState(stage, s.type, &value), D3D_OK);
            EXPECT_EQ(value, s.value) << "stage " << stage << " sampler state " << s.type;
        }
    }
    EXPECT_EQ(mDevice->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, NoAutoDepthStencilMeansNoDepthTest)
{
    mParams = {};
    mParams.Windowed = TRUE;
    mParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    mParams.hDeviceWindow = mWindow;
    ASSERT_EQ(mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &mParams, &mDevice),
              D3D_OK);
    DWORD z = 0xDEADBEEFu;
    ASSERT_EQ(mDevice->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
    EXPECT_EQ(z, static_cast<DWORD>(D3DZB_FALSE));
    EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

TEST_F(DeviceTest, FullScreenDeviceIsLostWhileMinimisedAndWaitsForReset)
{
    ASSERT_EQ(createDevice(0, 0, FALSE), D3D_OK);
    EXPECT_EQ(static_cast<int>(mParams.BackBufferWidth), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(static_cast<int>(mParams.BackBufferHeight), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    Report(mWindow, lvtest::WindowEvent::Minimized);
    ASSERT_TRUE(IsIconic(mWindow));
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->Reset(&mParams), D3DERR_DEVICELOST) << "not yet";
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);

    Report(mWindow, lvtest::WindowEvent::Restored);
    Report(mWindow, lvtest::WindowEvent::FocusGained);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, OutageNobodyAskedAboutStillNeedsAReset)
{
    ASSERT_EQ(createDevice(0, 0, FALSE), D3D_OK);
    Report(mWindow, lvtest::WindowEvent::Minimized);
    Report(mWindow, lvtest::WindowEvent::Restored);
    Report(mWindow, lvtest::WindowEvent::FocusGained);
    ASSERT_FALSE(IsIconic(mWindow));
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DeviceTest, FullScreenDeviceIsLostWhileAnotherWindowIsInFront)
{
    ASSERT_EQ(createDevice(0, 0, FALSE), D3D_OK);
    HWND other = lvtest::CreateTestWindow(100, 100);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    ASSERT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    DestroyWindow(other);
    ShowWindow(mWindow, SW_SHOW);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

TEST_F(DeviceTest, WindowedDeviceSurvivesMinimising)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    Report(mWindow, lvtest::WindowEvent::Minimized);
    ASSERT_TRUE(IsIconic(mWindow));
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, BackToWindowedTakesTheClientSize)
{
    ASSERT_EQ(createDevice(0, 0, FALSE), D3D_OK);
    D3DPRESENT_PARAMETERS windowed = mParams;
    windowed.Windowed = TRUE;
    windowed.BackBufferFormat = D3DFMT_UNKNOWN;
    windowed.BackBufferWidth = 0;
    windowed.BackBufferHeight = 0;
    ASSERT_EQ(mDevice->Reset(&windowed), D3D_OK);
    RECT client{};
    GetClientRect(mWindow, &client);
    EXPECT_EQ(windowed.BackBufferWidth, static_cast<UINT>(client.right));
    EXPECT_EQ(windowed.BackBufferHeight, static_cast<UINT>(client.bottom));
    EXPECT_LT(client.right, GetSystemMetrics(SM_CXSCREEN)) << "the window left full screen";
}

TEST_F(DeviceTest, ScriptedCooperativeLevelsComeInOrderThenTheRealOne)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    const std::vector<HRESULT> script = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET,
                                         D3DERR_DRIVERINTERNALERROR};
    lvtest::ScriptCooperativeLevel(script);
    for (HRESULT expected : script) EXPECT_EQ(mDevice->TestCooperativeLevel(), expected);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << "a script changes no state";
}

TEST_F(DeviceTest, ResourcesKeepTheDeviceAlive)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    mDevice->SetTexture(0, texture);
    mColorDecl->Release();
    mColorDecl = nullptr;
    EXPECT_EQ(mDevice->Release(), 1u) << "the texture holds the device";
    mDevice = nullptr;
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner->Release(), 1u);
    // The window may go before the last resource; releasing it still works.
    DestroyWindow(mWindow);
    mWindow = nullptr;
    EXPECT_EQ(texture->Release(), 0u);
}

}  // namespace
}  // namespace devtest
