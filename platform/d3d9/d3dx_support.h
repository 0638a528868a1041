// What the device offers the D3DX layer (effects, fonts, texture loading) beyond the Direct3D
// interfaces: programs, their constants and texture fills. The D3DX layer reaches the GPU through
// the Direct3D interfaces and this header only; it makes no OpenGL call. Not for the system.
//
// Textures bound with IDirect3DDevice9::SetTexture(stage, tex) are read by a sampler constant set
// to `stage`; sampler states (SetSamplerState(stage, ...)) apply to that stage. Render states
// (SetRenderState) apply at the next draw, including the alpha test, which the device adds to
// every pixel program (see D3D9_CreateProgram).
//
// Programs use Direct3D's conventions: row vectors (`vec4(p, 1.0) * gWVP`, the matrix given as
// the platform keeps it, row-major, and `v * M` its row-vector product; see D3D9_SetMatrix),
// clip depth 0..1, clockwise front faces, texture v = 0 at the top row of the image as stored in
// memory. Pixel centres are OpenGL's: a vertex at back-buffer pixel (x, y), counted from
// the top-left corner, lies on that pixel's top-left corner, not its centre.
#pragma once

#include <d3d9.h>

#include <functional>
#include <string>

// One vertex input of a program: its GLSL attribute name and the declaration usage feeding it.
// An input the bound declaration lacks reads (0, 0, 0, 1).
struct D3D9ProgramInput {
    const char* name;
    BYTE usage;
    BYTE usageIndex;
};

struct D3D9Program;

// The shading language D3D9_CreateProgram takes, as the device's backend wants it: GLSL 3.30 core
// for OpenGL 3.3 (the one backend today), GLSL ES 3.00 for OpenGL ES 3.0 and WebGL 2. The effect
// framework asks once per effect and translates its HLSL programs into this dialect.
enum class D3D9ProgramDialect { Glsl330, GlslEs300 };
D3D9ProgramDialect D3D9_ProgramDialect(IDirect3DDevice9* device);

// Compiles and links sources of the device's dialect (D3D9_ProgramDialect; its #version line
// first, or none for GLSL 330 core). The
// device adds what it needs: a depth remap to the vertex program where the driver lacks
// glClipControl, and the alpha test after the pixel program's main, applied to its first
// `out vec4`. Line numbers in the driver's messages are those of the given sources.
// Failure: E_FAIL, and the driver's messages are appended to *log (log may be null).
HRESULT D3D9_CreateProgram(IDirect3DDevice9* device, const char* vertexSource, const char* pixelSource,
                           const D3D9ProgramInput* inputs, UINT numInputs, D3D9Program** program,
                           std::string* log);
// Deletes the program; if it is the device's current program, the device then has none.
void D3D9_DestroyProgram(IDirect3DDevice9* device, D3D9Program* program);
// The location of the program's constant (GLSL uniform) `name`, or -1 when the program has none
// of that name (the driver drops what a program does not use).
int D3D9_ConstantLocation(D3D9Program* program, const char* name);
// Sets a sampler constant to read the texture of stage `stage`.
void D3D9_SetSampler(D3D9Program* program, int location, UINT stage);
// Sets a float, float2, float3 or float4 constant (components 1 to 4) from `values`.
void D3D9_SetFloats(D3D9Program* program, int location, UINT components, const float* values);
// Sets `count` vec4 elements of a vec4 array constant from 4 x count floats.
void D3D9_SetVectors(D3D9Program* program, int location, UINT count, const float* values);
// Sets a float4x4 constant from 16 floats in the platform's order (row-major, as D3DXMATRIX keeps
// them: `values` is &m._11), so that `v * M` in the program is the platform's row-vector product.
void D3D9_SetMatrix(D3D9Program* program, int location, const float* values);
// Location -1 is accepted by the setters above and sets nothing. Each makes the program's device
// current and binds the program; the value stays with the program.
// The bytes an element of this D3DDECLTYPE takes in a vertex; 0 for a type no element may have
// (D3DDECLTYPE_UNUSED and unknown types).
UINT D3D9_DeclTypeSize(DWORD type);

// The program the following draws use. Null: draws fail with D3DERR_INVALIDCALL.
void D3D9_SetProgram(IDirect3DDevice9* device, D3D9Program* program);
// Replaces rows firstRow .. firstRow + rowCount - 1 of one level of a texture, as locking them,
// writing every texel and unlocking would (face 0 for a 2D texture, D3DCUBEMAP_FACES order for a
// cube); a loader fills every row of every level before the texture is used. `texels` are in the
// texture's format, rows top first, width x bytes per texel apart. D3DERR_INVALIDCALL for a face,
// level or row the texture lacks, or a level that is locked.
HRESULT D3D9_FillTextureRows(IDirect3DBaseTexture9* texture, UINT face, UINT level, UINT firstRow, UINT rowCount,
                             const void* texels);
// Writes rows of one level, as D3D9_FillTextureRows does; what a deferred fill is handed.
using D3D9RowWriter =
    std::function<HRESULT(UINT face, UINT level, UINT firstRow, UINT rowCount, const void* texels)>;
// Fills a texture whose levels have not been written yet: `fill` writes every row of every level
// of every face through the writer it is given. Where the device has a loader thread (a second
// context sharing its objects) `fill` runs there, and the texture waits for it at its first use
// (a draw, a lock, a fill or its release); otherwise it runs now. `fill` must own what it reads.
// Run now, its failure is the result; run on the loader, it is reported at that first use (a line
// on standard error and the reason the trace report shows), and the call that waited goes on.
HRESULT D3D9_FillTextureLater(IDirect3DBaseTexture9* texture, std::function<HRESULT(const D3D9RowWriter&)> fill);
