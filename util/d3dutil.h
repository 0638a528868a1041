// Shared records, constants and helpers of the scene.
#pragma once

#include "app/d3dapp.h"  // gd3dDevice, the device every component creates its resources on

#include <d3d9.h>
#include <d3dx9.h>
#include <dxerr.h>

#include <vector>

// Reports a failed platform call (file, line, status and the call's text) and goes on.
#define CHECK_HR(x) CHECK_HR_SAYING(x, #x)

// The same check where the text is made at run time: the call's text followed by what the caller
// knows of why it failed (a file's name and the reason the C library gave).
#define CHECK_HR_SAYING(x, text)                                          \
    do {                                                                  \
        HRESULT hr_ = (x);                                                \
        if (FAILED(hr_)) DXTrace(__FILE__, __LINE__, hr_, (text), TRUE);  \
    } while (false)

// Releases an owned platform interface once and clears the pointer.
template <typename T>
void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// ---- records handed to effects byte for byte -------------------------------------------------

// The colour constants; each source file has its own copy, ready before the entry function runs.
const D3DXCOLOR WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const D3DXCOLOR RED(1.0f, 0.0f, 0.0f, 1.0f);
const D3DXCOLOR GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const D3DXCOLOR BLUE(0.0f, 0.0f, 1.0f, 1.0f);

// A surface material as the effects receive it: 13 floats, 52 bytes.
struct Mtrl {
    Mtrl() : ambient(WHITE), diffuse(WHITE), spec(WHITE), specPower(8.0f) {}

    D3DXCOLOR ambient;
    D3DXCOLOR diffuse;
    D3DXCOLOR spec;
    float specPower;
};
static_assert(sizeof(Mtrl) == 52);

// A directional light as the effects receive it: 15 floats, 60 bytes. Left uninitialised; owners
// fill every field.
struct DirLight {
    DirLight() {}

    D3DXCOLOR ambient;
    D3DXCOLOR diffuse;
    D3DXCOLOR spec;
    D3DXVECTOR3 dirW;  // unit length, world space
};
static_assert(sizeof(DirLight) == 60);

// An axis-aligned world-space box. A new box is inverted (min +FLT_MAX, max -FLT_MAX), so that any
// point grows it.
struct AABB {
    AABB();

    // 0.5 * (minPt + maxPt); the origin for a new box.
    D3DXVECTOR3 center() const;

    D3DXVECTOR3 minPt;
    D3DXVECTOR3 maxPt;
};

// Two vertex positions closer than this are the same point when mesh adjacency is generated.
const float EPSILON = 0.001f;

// ---- fixed-function lights and materials -----------------------------------------------------

// Lights with the ambient and specular terms at 0.6 of color (the spot light has no ambient term),
// every other field of the record zero; point and spot lights reach 1000 units.
D3DLIGHT9 MakeDirectionalLight(const D3DXVECTOR3* direction, const D3DXCOLOR* color);
D3DLIGHT9 MakePointLight(const D3DXVECTOR3* position, const D3DXCOLOR* color);
D3DLIGHT9 MakeSpotLight(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, const D3DXCOLOR* color);

// Ambient, diffuse, specular, emissive and the specular power.
D3DMATERIAL9 MakeMaterial(D3DXCOLOR a, D3DXCOLOR d, D3DXCOLOR s, D3DXCOLOR e, float p);

const D3DXCOLOR ARGB_WHITE(D3DCOLOR_XRGB(255, 255, 255));
const D3DXCOLOR ARGB_BLACK(D3DCOLOR_XRGB(0, 0, 0));
const D3DXCOLOR ARGB_RED(D3DCOLOR_XRGB(255, 0, 0));
const D3DXCOLOR ARGB_GREEN(D3DCOLOR_XRGB(0, 255, 0));
const D3DXCOLOR ARGB_BLUE(D3DCOLOR_XRGB(0, 0, 255));
const D3DXCOLOR ARGB_YELLOW(D3DCOLOR_XRGB(255, 255, 0));
const D3DXCOLOR ARGB_CYAN(D3DCOLOR_XRGB(0, 255, 255));
const D3DXCOLOR ARGB_MAGENTA(D3DCOLOR_XRGB(255, 0, 255));

const D3DMATERIAL9 MTRL_WHITE = MakeMaterial(ARGB_WHITE, ARGB_WHITE, ARGB_WHITE, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_BLACK = MakeMaterial(ARGB_BLACK, ARGB_BLACK, ARGB_BLACK, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_RED = MakeMaterial(ARGB_RED, ARGB_RED, ARGB_RED, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_GREEN = MakeMaterial(ARGB_GREEN, ARGB_GREEN, ARGB_GREEN, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_BLUE = MakeMaterial(ARGB_BLUE, ARGB_BLUE, ARGB_BLUE, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_YELLOW = MakeMaterial(ARGB_YELLOW, ARGB_YELLOW, ARGB_YELLOW, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_CYAN = MakeMaterial(ARGB_CYAN, ARGB_CYAN, ARGB_CYAN, ARGB_BLACK, 2.0f);
const D3DMATERIAL9 MTRL_MAGENTA = MakeMaterial(ARGB_MAGENTA, ARGB_MAGENTA, ARGB_MAGENTA, ARGB_BLACK, 2.0f);

// ---- random numbers (the standard rand(), never seeded here) ---------------------------------

// a + (b - a) * f with f in [0, 1] in steps of 0.0001; a itself, without drawing, when a >= b.
float RandomFloat(float a, float b);

// A random unit vector: x, y, z each RandomFloat(-1, 1) in that order, then normalised.
void RandomVec(D3DXVECTOR3* out);

// ---- grids -----------------------------------------------------------------------------------

// A flat grid in the xz plane centred on center: numVertRows x numVertCols vertices (both >= 1),
// row-major, row 0 on the +z edge, column 0 on the -x edge, every y = center.y; indices is the
// triangle list, two clockwise (seen from +y) triangles per cell, cells row by row from the +z edge.
// Both vectors are resized to exactly the vertex and index counts.
void BuildTriGrid(int numVertRows, int numVertCols, float dx, float dz, const D3DXVECTOR3& center,
                  std::vector<D3DXVECTOR3>& verts, std::vector<DWORD>& indices);

// ---- mesh files ------------------------------------------------------------------------------

#include <string>

// Loads a .x file as a managed VertexPNT mesh (normals computed when the file has none,
// optimised for drawing, faces sorted by subset) and appends one Mtrl and one texture or null per
// material: entry i belongs to subset i. The caller owns and releases the mesh and the textures.
// Failures are reported; a file that cannot be loaded leaves *meshOut null and appends nothing.
void LoadMeshFile(const std::string& filename, ID3DXMesh** meshOut, std::vector<Mtrl>& mtrls,
                  std::vector<IDirect3DTexture9*>& texs);
