// The application base: owns the main window, the Direct3D object, the presentation parameters and
// (through gd3dDevice) the device, and runs the frame loop. A concrete application derives from it.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <string>

class D3DApp {
public:
    // Stores the arguments, then creates and shows the window and creates the device. Failures are
    // reported by message box or status check and end the loop through a posted quit message.
    D3DApp(HINSTANCE hInstance, std::string winCaption, D3DDEVTYPE devType, DWORD requestedVP);
    // Releases the Direct3D object, then the device (clearing gd3dDevice). Leaves the window alone.
    virtual ~D3DApp();

    HINSTANCE getAppInst();
    HWND getMainWnd();

    // Never called by this class; a derived constructor asks it and quits when it answers false.
    virtual bool checkDeviceCaps();
    // Called before every Reset of the device, and onResetDevice after it.
    virtual void onLostDevice();
    virtual void onResetDevice();
    // Called once per frame: the seconds since the previous frame, then the whole frame's drawing.
    virtual void updateScene(float dt);
    virtual void drawScene();

    virtual void initMainWindow();
    virtual void initDirect3D();
    // The frame loop: one queued message per pass, otherwise one frame. Returns the quit code.
    virtual int run();
    // The main window's messages, once gd3dApp is set.
    virtual LRESULT msgProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Before each frame: true when the frame must be skipped; a device ready for reset is reset.
    bool isDeviceLost();
    // Switches between windowed and full-screen presentation; the mode already in force is kept.
    void setFullScreen(bool enable);

protected:
    std::string mCaption;
    D3DDEVTYPE mDevType;
    DWORD mRequestedVertexProcessing;

    HINSTANCE mhAppInst;
    HWND mhMainWnd;
    IDirect3D9* md3dObject;
    bool mPaused;
    D3DPRESENT_PARAMETERS md3dPP;

private:
    // onLostDevice, Reset with md3dPP, onResetDevice (whatever Reset answered).
    void resetDevice();
};

// The main window's procedure: hands every message to gd3dApp, or to DefWindowProc while the
// application is still being constructed.
LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The running application; set by the entry function once its constructor has returned.
extern D3DApp* gd3dApp;
// The device; created by D3DApp, released and cleared by its destructor.
extern IDirect3DDevice9* gd3dDevice;
