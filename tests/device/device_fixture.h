// The shared device fixture, shown (for the tests of focus and minimising), with a colour program
// and a vertex declaration to draw with.
#pragma once

#include "support/device_fixture.h"

#include <vector>

namespace devtest {

// A vertex of the test programs: clip-space position and a colour.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};

inline constexpr D3DVERTEXELEMENT9 kColorDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

inline constexpr D3DCOLOR kRed = 0xFFFF0000u;
inline constexpr D3DCOLOR kGreen = 0xFF00FF00u;
inline constexpr D3DCOLOR kBlue = 0xFF0000FFu;

// Positions pass through untouched (clip space); the colour input reads COLOR0.
inline constexpr const char* kColorVS = R"(#version 330 core
in vec3 aPosition;
in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = vec4(aPosition, 1.0); vColor = aColor; }
)";
inline constexpr const char* kColorPS = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

class DeviceTest : public lvtest::DeviceFixture {
protected:
    void SetUp() override;

    // The shared fixture's device, and the colour declaration on it.
    HRESULT createDevice(UINT width = 0, UINT height = 0, BOOL windowed = TRUE,
                         D3DFORMAT format = D3DFMT_UNKNOWN);
    void releaseDevice() override;

    // The colour program with inputs POSITION0 and COLOR0; owned by the fixture.
    D3D9Program* colorProgram();

    // Draws the vertices as a triangle list with the colour program and declaration.
    void drawTriangles(const std::vector<ColorVertex>& vertices);
    // A managed vertex buffer holding the bytes.
    IDirect3DVertexBuffer9* vertexBuffer(const void* bytes, UINT size);

    IDirect3DVertexDeclaration9* mColorDecl = nullptr;
    D3D9Program* mColorProgram = nullptr;
};

}  // namespace devtest
