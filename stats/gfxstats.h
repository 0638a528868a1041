// The frame-statistics overlay: frames per second, milliseconds per frame and the scene's
// triangle and vertex counts, drawn in the top-left corner.
#pragma once

#include <d3dx9.h>

class GfxStats {
public:
    // Sets the four numbers to 0 and creates the font on gd3dDevice.
    GfxStats();
    ~GfxStats();

    // Forward the device's loss and reset to the font.
    void onLostDevice();
    void onResetDevice();

    void addVertices(DWORD n);
    void subVertices(DWORD n);
    void addTriangles(DWORD n);
    void subTriangles(DWORD n);
    void setTriangleCount(DWORD n);
    void setVertexCount(DWORD n);

    // Counts a frame of dt seconds; a window of at least one second closes with the number of
    // frames in it as the rate (the overrun is dropped, not carried into the next window).
    void update(float dt);
    // Formats the text and draws it at (5, 5) in black. Between the device's BeginScene and EndScene.
    void display();

private:
    // The tests look inside through tests/support/system_access.h.
    friend struct SystemAccess;

    GfxStats(const GfxStats&) = delete;
    GfxStats& operator=(const GfxStats&) = delete;

    // Process-wide, shared by all instances: the current frame-rate window and the text formatted
    // by the last display.
    static float frameCount;
    static float elapsedSeconds;
    static char buffer[256];

    ID3DXFont* mFont;
    float mFramesPerSecond;
    float mMillisecondsPerFrame;
    DWORD mTriangleCount;
    DWORD mVertexCount;
};
