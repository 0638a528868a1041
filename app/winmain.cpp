// The program's entry: the debug heap, then the camera, the application and the input, each
// published before the next one's constructor needs it; the frame loop; teardown in reverse.
#include <windows.h>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "input/directinput.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    _CrtSetDbgFlag(_CRTDBG_ALLOC_MEM_DF | _CRTDBG_LEAK_CHECK_DF);

    Camera camera;
    gCamera = &camera;

    D3DApp app(hInstance, "Lagoonview", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;

    DirectInput di(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    gDInput = &di;

    int result = gd3dApp->run();
    return result;
}
