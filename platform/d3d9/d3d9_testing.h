// Test controls and read-backs of the Direct3D 9 layer. For tests only; the system never uses it.
#pragma once

#include <d3d9.h>

#include "d3d9/back_buffer_marker.h"

#include <vector>

namespace lvtest {

// A new or reset back buffer holds this colour everywhere (opaque magenta), so pixels that nothing
// drew can be counted in a capture.
using d3d9gl::kBackBufferMarker;

// What IDirect3D9::GetDeviceCaps and IDirect3DDevice9::GetDeviceCaps report about the adapter.
struct AdapterCaps {
    bool hardwareTransformAndLight = true;
    bool pureDevice = true;
    DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
};
// Reported from now on (process-wide) until ResetTestControls.
void SetAdapterCaps(const AdapterCaps& caps);

// The next TestCooperativeLevel calls (of any device) hear these answers in order
// from the driver (D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3DERR_DRIVERINTERNALERROR,
// ...): a failure is returned as it is and changes no device state, D3D_OK leaves the answer to
// the device's real state. Once they are used up the device answers from its real state alone.
void ScriptCooperativeLevel(const std::vector<HRESULT>& results);

// Direct3DCreate9 returns null while set.
void FailDirect3DCreate9(bool fail);
// CreateDevice fails with D3DERR_NOTAVAILABLE (and creates nothing) while set, as where no
// graphics context can be made.
void FailCreateDevice(bool fail);

// Successful and failed Reset calls of every device since the start or ResetTestControls, and
// the parameters of the last one as the device wrote them back (sizes filled in).
UINT ResetCount();
D3DPRESENT_PARAMETERS LastResetParameters();

// Where the depth range comes from: true forces the remap added to vertex programs even where
// glClipControl exists. Affects programs created afterwards on devices created afterwards.
void ForceDepthRemap(bool force);

// True keeps the back buffer in a framebuffer of its own that Present copies to the window, even
// where the window's drawable has the back buffer's size (then the window's own framebuffer is
// the back buffer). Affects devices created or reset afterwards.
void ForceBackBufferCopy(bool force);
// Whether the device's back buffer is its own framebuffer, copied to the window at each Present.
bool PresentsByCopy(IDirect3DDevice9* device);
// True keeps the device's loader thread (started now if need be) from beginning another fill
// until false; a texture waiting for a held fill would wait for good. False where the device
// has no loader thread.
bool HoldTextureLoader(IDirect3DDevice9* device, bool hold);
// Fills handed to the device's loader thread and not finished yet.
UINT PendingTextureFills(IDirect3DDevice9* device);

// Puts every control above back to its start value and zeroes the reset count.
void ResetTestControls();

// The device's back buffer as 0xAARRGGBB pixels, rows top first (the top-left origin of
// Direct3D); width * height entries. Empty when device is null.
std::vector<DWORD> ReadBackBuffer(IDirect3DDevice9* device, UINT* width, UINT* height);

// The OpenGL errors raised on the device's context since the last call, oldest first (GL error
// codes; empty when the layer used GL correctly).
std::vector<unsigned> TakeGLErrors(IDirect3DDevice9* device);

// Default-pool resources (buffers, textures) of the device alive now; a Reset fails while any is.
UINT LiveDefaultPoolResources(IDirect3DDevice9* device);

// The DrawPrimitive and DrawIndexedPrimitive calls that reached OpenGL since the device was
// created or the last call, and the primitives they drew; zeroes both.
struct DrawCounts {
    UINT calls = 0;
    UINT primitives = 0;
};
DrawCounts TakeDrawCounts(IDirect3DDevice9* device);

// With LAGOONVIEW_LOG=1 the device writes, through the window layer's trace:
//   "<program>: d3d9: Reset <width>x<height> windowed|full-screen: <status name>"
//   "<program>: d3d9: cooperative level <status name>"   (once per change)

}  // namespace lvtest
