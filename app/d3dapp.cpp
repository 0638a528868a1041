#include "app/d3dapp.h"

#include "util/d3dutil.h"

D3DApp* gd3dApp = nullptr;
IDirect3DDevice9* gd3dDevice = nullptr;

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages sent while the window is created and shown arrive before the application exists.
    if (gd3dApp != nullptr) return gd3dApp->msgProc(msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

D3DApp::D3DApp(HINSTANCE hInstance, std::string winCaption, D3DDEVTYPE devType, DWORD requestedVP)
{
    mCaption = winCaption;
    mDevType = devType;
    mRequestedVertexProcessing = requestedVP;
    mhAppInst = hInstance;

    mhMainWnd = nullptr;
    md3dObject = nullptr;
    mPaused = false;
    ZeroMemory(&md3dPP, sizeof(md3dPP));

    initMainWindow();
    initDirect3D();
}

D3DApp::~D3DApp()
{
    SafeRelease(md3dObject);
    SafeRelease(gd3dDevice);
}

HINSTANCE D3DApp::getAppInst() { return mhAppInst; }

HWND D3DApp::getMainWnd() { return mhMainWnd; }

bool D3DApp::checkDeviceCaps() { return true; }

void D3DApp::onLostDevice() {}

void D3DApp::onResetDevice() {}

void D3DApp::updateScene(float) {}

void D3DApp::drawScene() {}

void D3DApp::initMainWindow()
{
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = mhAppInst;
    wc.hIcon = LoadIcon(0, IDI_APPLICATION);
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = 0;
    wc.lpszClassName = "D3DWndClassName";

    if (!RegisterClass(&wc)) {
        MessageBox(0, "RegisterClass FAILED", 0, MB_OK);
        PostQuitMessage(0);
    }

    // The window's size is the adjusted right and bottom, so the client area comes out smaller
    // than 800 x 600 by the frame's left edge and its caption.
    RECT R = {0, 0, 800, 600};
    AdjustWindowRect(&R, WS_OVERLAPPEDWINDOW, FALSE);
    mhMainWnd = CreateWindowEx(0, "D3DWndClassName", mCaption.c_str(), WS_OVERLAPPEDWINDOW, 100, 100, R.right,
                               R.bottom, 0, 0, mhAppInst, 0);

    if (!mhMainWnd) {
        MessageBox(0, "CreateWindow FAILED", 0, MB_OK);
        PostQuitMessage(0);
    }

    ShowWindow(mhMainWnd, SW_SHOW);
    UpdateWindow(mhMainWnd);
}

void D3DApp::initDirect3D()
{
    // The headers' SDK version in the form that carries their debug-information bit.
    md3dObject = Direct3DCreate9(D3D_SDK_VERSION | 0x80000000);
    if (!md3dObject) {
        MessageBox(0, "Direct3DCreate9 FAILED", 0, MB_OK);
        PostQuitMessage(0);
        return;
    }

    D3DDISPLAYMODE mode = {};
    md3dObject->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    CHECK_HR(md3dObject->CheckDeviceType(D3DADAPTER_DEFAULT, mDevType, mode.Format, mode.Format, TRUE));
    CHECK_HR(md3dObject->CheckDeviceType(D3DADAPTER_DEFAULT, mDevType, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE));

    D3DCAPS9 caps = {};
    CHECK_HR(md3dObject->GetDeviceCaps(D3DADAPTER_DEFAULT, mDevType, &caps));

    DWORD devBehaviorFlags = 0;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
        devBehaviorFlags |= mRequestedVertexProcessing;
    else
        devBehaviorFlags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    if ((caps.DevCaps & D3DDEVCAPS_PUREDEVICE) && (devBehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING))
        devBehaviorFlags |= D3DCREATE_PUREDEVICE;

    md3dPP.BackBufferWidth = 0;
    md3dPP.BackBufferHeight = 0;
    md3dPP.BackBufferFormat = D3DFMT_UNKNOWN;
    md3dPP.BackBufferCount = 1;
    md3dPP.MultiSampleType = D3DMULTISAMPLE_NONE;
    md3dPP.MultiSampleQuality = 0;
    md3dPP.SwapEffect = D3DSWAPEFFECT_DISCARD;
    md3dPP.hDeviceWindow = mhMainWnd;
    md3dPP.Windowed = TRUE;
    md3dPP.EnableAutoDepthStencil = TRUE;
    md3dPP.AutoDepthStencilFormat = D3DFMT_D24S8;
    md3dPP.Flags = 0;
    md3dPP.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
    md3dPP.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    CHECK_HR(md3dObject->CreateDevice(D3DADAPTER_DEFAULT, mDevType, mhMainWnd, devBehaviorFlags, &md3dPP,
                                      &gd3dDevice));
}

int D3DApp::run()
{
    MSG msg;
    msg.message = WM_NULL;

    LARGE_INTEGER cntsPerSec;
    cntsPerSec.QuadPart = 0;
    QueryPerformanceFrequency(&cntsPerSec);
    float secsPerCnt = 1.0f / static_cast<float>(cntsPerSec.QuadPart);

    LARGE_INTEGER prevTimeStamp;
    prevTimeStamp.QuadPart = 0;
    QueryPerformanceCounter(&prevTimeStamp);

    while (msg.message != WM_QUIT) {
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        } else {
            if (mPaused) {
                Sleep(20);
                continue;
            }

            if (!isDeviceLost()) {
                LARGE_INTEGER currTimeStamp;
                currTimeStamp.QuadPart = 0;
                QueryPerformanceCounter(&currTimeStamp);
                float dt = static_cast<float>(currTimeStamp.QuadPart - prevTimeStamp.QuadPart) * secsPerCnt;

                updateScene(dt);
                drawScene();

                prevTimeStamp = currTimeStamp;
            }
        }
    }
    return static_cast<int>(msg.wParam);
}

LRESULT D3DApp::msgProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Whether the last size message handled with a device was a minimise or a maximise.
    static bool lastSizeWasMinOrMax = false;

    RECT clientRect = {0, 0, 0, 0};
    switch (msg) {
    case WM_ACTIVATE:
        mPaused = LOWORD(wParam) == WA_INACTIVE;
        return 0;

    case WM_SIZE:
        if (gd3dDevice) {
            md3dPP.BackBufferWidth = LOWORD(lParam);
            md3dPP.BackBufferHeight = HIWORD(lParam);

            if (wParam == SIZE_MINIMIZED) {
                mPaused = true;
                lastSizeWasMinOrMax = true;
            } else if (wParam == SIZE_MAXIMIZED) {
                mPaused = false;
                lastSizeWasMinOrMax = true;
                resetDevice();
            } else if (wParam == SIZE_RESTORED) {
                mPaused = false;
                if (lastSizeWasMinOrMax && md3dPP.Windowed) resetDevice();
                lastSizeWasMinOrMax = false;
            }
        }
        return 0;

    case WM_EXITSIZEMOVE:
        GetClientRect(mhMainWnd, &clientRect);
        md3dPP.BackBufferWidth = clientRect.right;
        md3dPP.BackBufferHeight = clientRect.bottom;
        resetDevice();
        return 0;

    case WM_CLOSE:
        DestroyWindow(mhMainWnd);
        return 0;

    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;

    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            setFullScreen(false);
        else if (wParam == 'F')
            setFullScreen(true);
        return 0;
    }
    return DefWindowProc(mhMainWnd, msg, wParam, lParam);
}

void D3DApp::setFullScreen(bool enable)
{
    if (enable) {
        if (!md3dPP.Windowed) return;

        int width = GetSystemMetrics(SM_CXSCREEN);
        int height = GetSystemMetrics(SM_CYSCREEN);

        md3dPP.BackBufferFormat = D3DFMT_X8R8G8B8;
        md3dPP.BackBufferWidth = width;
        md3dPP.BackBufferHeight = height;
        md3dPP.Windowed = FALSE;

        SetWindowLong(mhMainWnd, GWL_STYLE, WS_POPUP);
        SetWindowPos(mhMainWnd, 0, 0, 0, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    } else {
        if (md3dPP.Windowed) return;

        RECT R = {0, 0, 800, 600};
        AdjustWindowRect(&R, WS_OVERLAPPEDWINDOW, FALSE);
        md3dPP.BackBufferFormat = D3DFMT_UNKNOWN;
        md3dPP.BackBufferWidth = 800;
        md3dPP.BackBufferHeight = 600;
        md3dPP.Windowed = TRUE;

        SetWindowLong(mhMainWnd, GWL_STYLE, WS_OVERLAPPEDWINDOW);
        SetWindowPos(mhMainWnd, 0, 100, 100, R.right, R.bottom, SWP_NOZORDER | SWP_SHOWWINDOW);
    }

    resetDevice();
}

bool D3DApp::isDeviceLost()
{
    // Without a device (its creation failed and was reported) there is no frame to run.
    if (!gd3dDevice) {
        Sleep(20);
        return true;
    }

    HRESULT hr = gd3dDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) {
        Sleep(20);
        return true;
    } else if (hr == D3DERR_DRIVERINTERNALERROR) {
        MessageBox(0, "Internal Driver Error...Exiting", 0, MB_OK);
        PostQuitMessage(0);
        return true;
    } else if (hr == D3DERR_DEVICENOTRESET) {
        resetDevice();
        return false;
    }
    return false;
}

void D3DApp::resetDevice()
{
    // A failed device creation has been reported already; nothing here may touch the device.
    if (!gd3dDevice) return;
    onLostDevice();
    CHECK_HR(gd3dDevice->Reset(&md3dPP));
    onResetDevice();
}
