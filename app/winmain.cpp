// The program's entry: the debug heap, the application, its frame loop.
#include <windows.h>

#include "app/d3dapp.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    _CrtSetDbgFlag(_CRTDBG_ALLOC_MEM_DF | _CRTDBG_LEAK_CHECK_DF);

    D3DApp app(hInstance, "Lagoonview", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;

    int result = gd3dApp->run();
    return result;
}
