// The device's OpenGL side, for the D3DX layer (effects, fonts) that draws through the device.
// Not for the system.
//
// Textures bound with IDirect3DDevice9::SetTexture(stage, tex) are on GL texture unit `stage`;
// sampler states (SetSamplerState(stage, ...)) apply to that unit; a GLSL sampler uniform set to
// `stage` reads it. Render states (SetRenderState) apply at the next draw, including the alpha
// test, which the device adds to every pixel program (see D3D9GL_CreateProgram).
//
// Programs use Direct3D's conventions: row vectors (`vec4(p, 1.0) * gWVP`, with the matrix in
// memory row-major as the platform keeps it and uploaded transposed,
// glUniformMatrix4fv(loc, 1, GL_TRUE, &m._11), so that GLSL's M is the platform's matrix and
// `v * M` its row-vector product), clip depth 0..1, clockwise front faces, texture v = 0 at the top row of the image as
// stored in memory. Pixel centres are OpenGL's: a vertex at back-buffer pixel (x, y), counted from
// the top-left corner, lies on that pixel's top-left corner, not its centre.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <functional>
#include <string>

// One vertex input of a program: its GLSL attribute name and the declaration usage feeding it.
// An input the bound declaration lacks reads (0, 0, 0, 1).
struct D3D9GLInput {
    const char* name;
    BYTE usage;
    BYTE usageIndex;
};

struct D3D9GLProgram;

// Compiles and links GLSL 330 core sources (`#version 330 core` first, or no #version line). The
// device adds what it needs: a depth remap to the vertex program where the driver lacks
// glClipControl, and the alpha test after the pixel program's main, applied to its first
// `out vec4`. Line numbers in the driver's messages are those of the given sources.
// Failure: E_FAIL, and the driver's messages are appended to *log (log may be null).
HRESULT D3D9GL_CreateProgram(IDirect3DDevice9* device, const char* vertexSource, const char* pixelSource,
                             const D3D9GLInput* inputs, UINT numInputs, D3D9GLProgram** program,
                             std::string* log);
// Deletes the program; if it is the device's current program, the device then has none.
void D3D9GL_DestroyProgram(IDirect3DDevice9* device, D3D9GLProgram* program);
// The GL program object, for uniform locations and uploads (after D3D9GL_UseProgram).
GLuint D3D9GL_ProgramObject(const D3D9GLProgram* program);
// The program the following draws use; the device binds it (glUseProgram) when it draws, so a
// caller uploading uniforms calls D3D9GL_UseProgram first. Null: draws fail with D3DERR_INVALIDCALL.
void D3D9GL_SetProgram(IDirect3DDevice9* device, D3D9GLProgram* program);
// glUseProgram(program) now, through the device's cache of GL state.
void D3D9GL_UseProgram(IDirect3DDevice9* device, D3D9GLProgram* program);
// Replaces rows firstRow .. firstRow + rowCount - 1 of one level of a texture, as locking them,
// writing every texel and unlocking would (face 0 for a 2D texture, D3DCUBEMAP_FACES order for a
// cube); a loader fills every row of every level before the texture is used. `texels` are in the
// texture's format, rows top first, width x bytes per texel apart. D3DERR_INVALIDCALL for a face,
// level or row the texture lacks, or a level that is locked.
HRESULT D3D9GL_FillTextureRows(IDirect3DBaseTexture9* texture, UINT face, UINT level, UINT firstRow, UINT rowCount,
                               const void* texels);
// Writes rows of one level, as D3D9GL_FillTextureRows does; what a deferred fill is handed.
using D3D9GLRowWriter =
    std::function<HRESULT(UINT face, UINT level, UINT firstRow, UINT rowCount, const void* texels)>;
// Fills a texture whose levels have not been written yet: `fill` writes every row of every level
// of every face through the writer it is given. Where the device has a loader thread (a second
// context sharing its objects) `fill` runs there, and the texture waits for it at its first use
// (a draw, a lock, a fill or its release); otherwise it runs now. `fill` must own what it reads.
// Run now, its failure is the result; run on the loader, it is reported at that first use (a line
// on standard error and the reason the trace report shows), and the call that waited goes on.
HRESULT D3D9GL_FillTextureLater(IDirect3DBaseTexture9* texture, std::function<HRESULT(const D3D9GLRowWriter&)> fill);
// Makes the device's GL context current (it stays current until another device's call).
void D3D9GL_MakeCurrent(IDirect3DDevice9* device);
