// The program's entry: the debug heap, then the camera, the demo and the input, in the order each
// constructor needs the one before it; the frame loop's result is the exit code.
#include <crtdbg.h>
#include <windows.h>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "input/directinput.h"
#include "scene/main.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    _CrtSetDbgFlag(_CRTDBG_ALLOC_MEM_DF | _CRTDBG_LEAK_CHECK_DF);

    Camera camera;
    gCamera = &camera;

    // Published only once constructed: messages sent while the window is being created get the
    // default handling.
    WaterDemo app(hInstance, "Lagoonview", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;

    DirectInput di(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    gDInput = &di;

    return gd3dApp->run();
}
