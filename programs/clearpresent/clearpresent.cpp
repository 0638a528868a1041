// clearpresent: the floor of the stack. The same window and device as the viewer, and a frame that
// only clears the back buffer and presents it, so a scene's frame time can be set against it.
#include <windows.h>

#include "app/d3dapp.h"
#include "util/d3dutil.h"

namespace {

class ClearPresent : public D3DApp {
public:
    ClearPresent(HINSTANCE hInstance, std::string winCaption, D3DDEVTYPE devType, DWORD requestedVP)
        : D3DApp(hInstance, winCaption, devType, requestedVP)
    {
        if (!gd3dDevice) PostQuitMessage(0);
    }

    void drawScene() override
    {
        CHECK_HR(gd3dDevice->BeginScene());
        CHECK_HR(gd3dDevice->Clear(0, 0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff336699, 1.0f, 0));
        CHECK_HR(gd3dDevice->EndScene());
        CHECK_HR(gd3dDevice->Present(0, 0, 0, 0));
    }
};

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    ClearPresent app(hInstance, "Lagoonview Clear", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;
    return gd3dApp->run();
}
