// A window, a Direct3D object and a device on real OpenGL, and a small program to draw with.
#pragma once

#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_testing.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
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

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the device on the window; the parameters are written back into mParams.
    HRESULT createDevice(UINT width = 0, UINT height = 0, BOOL windowed = TRUE,
                         D3DFORMAT format = D3DFMT_UNKNOWN);
    void releaseDevice();

    // The colour program with inputs POSITION0 and COLOR0; owned by the fixture.
    D3D9GLProgram* colorProgram();
    D3D9GLProgram* program(const char* vs, const char* ps, const std::vector<D3D9GLInput>& inputs);

    // Draws the vertices as a triangle list with the colour program and declaration.
    void drawTriangles(const std::vector<ColorVertex>& vertices);
    // A managed vertex buffer holding the bytes.
    IDirect3DVertexBuffer9* vertexBuffer(const void* bytes, UINT size);

    std::vector<DWORD> capture();
    DWORD pixel(const std::vector<DWORD>& pixels, UINT x, UINT y) const { return pixels[y * mWidth + x]; }
    UINT countPixels(const std::vector<DWORD>& pixels, DWORD color) const;

    HWND mWindow = nullptr;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    IDirect3DVertexDeclaration9* mColorDecl = nullptr;
    D3DPRESENT_PARAMETERS mParams{};
    UINT mWidth = 0;
    UINT mHeight = 0;
    std::vector<D3D9GLProgram*> mPrograms;
    D3D9GLProgram* mColorProgram = nullptr;
};

}  // namespace devtest
