// D3DX effects: parameters, GLSL programs and render states read from an effect file
// (docs/effect-format.md), applied to the device pass by pass.
#pragma once

#include <d3d9.h>
#include <d3dx9core.h>
#include <d3dx9math.h>

// Names a parameter or technique of one effect; valid for the effect's life. Only handles that
// the effect returned are accepted (a name string is not a handle here).
using D3DXHANDLE = LPCSTR;

// A preprocessor definition handed to both programs of every pass; an array ends with a null Name.
struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

// Effect files have no include directive, so an include handler is accepted and never called;
// effect pools are not supported (pass null).
struct ID3DXInclude;
struct ID3DXEffectPool;
using LPD3DXINCLUDE = ID3DXInclude*;
using LPD3DXEFFECTPOOL = ID3DXEffectPool*;

// Compile flags: accepted; they change nothing in the GLSL the layer builds.
#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)

// Begin flags.
#define D3DXFX_DONOTSAVESTATE (1 << 0)
#define D3DXFX_DONOTSAVESHADERSTATE (1 << 1)
#define D3DXFX_DONOTSAVESAMPLERSTATE (1 << 2)

struct ID3DXBaseEffect : IUnknown {
    // The parameter called pName, or null. hParameter must be null (top-level parameters only).
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE hParameter, LPCSTR pName) = 0;
    // The technique called pName, or null.
    virtual D3DXHANDLE GetTechniqueByName(LPCSTR pName) = 0;

    // Raw bytes of the whole value: Bytes must be the parameter's size exactly (a structure's
    // members tightly packed in declaration order), else D3DERR_INVALIDCALL and nothing changes.
    virtual HRESULT SetValue(D3DXHANDLE hParameter, LPCVOID pData, UINT Bytes) = 0;
    virtual HRESULT GetValue(D3DXHANDLE hParameter, LPVOID pData, UINT Bytes) = 0;
    // float .. float4 parameters: the first component.
    virtual HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE hParameter, FLOAT* pf) = 0;
    // float .. float4 parameters: as many components as the parameter has.
    virtual HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector) = 0;
    virtual HRESULT GetVector(D3DXHANDLE hParameter, D3DXVECTOR4* pVector) = 0;
    // float4x4 parameters, row-major as D3DXMATRIX holds them.
    virtual HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE hParameter, D3DXMATRIX* pMatrix) = 0;
    // texture / textureCUBE parameters; the effect holds a reference; null unbinds.
    virtual HRESULT SetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9* pTexture) = 0;
    // Adds a reference to what it returns (null when none is set).
    virtual HRESULT GetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9** ppTexture) = 0;
};

// Every setter fails with D3DERR_INVALIDCALL on a null or foreign handle or a parameter of
// another kind. Values set before Begin, or inside a pass before CommitChanges, reach the next draw.
struct ID3DXEffect : ID3DXBaseEffect {
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    // The effect keeps its parameter values and current technique across a device reset.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

    // The technique Begin uses; the first of the file to start with. Not between Begin and End.
    virtual HRESULT SetTechnique(D3DXHANDLE hTechnique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    // Saves every render and sampler state the technique's passes set (none with
    // D3DXFX_DONOTSAVESTATE, no sampler state with D3DXFX_DONOTSAVESAMPLERSTATE) and writes the
    // pass count to *pPasses (may be null). D3DERR_INVALIDCALL when already begun.
    virtual HRESULT Begin(UINT* pPasses, DWORD Flags) = 0;
    // Sets the pass's programs, render states, textures and sampler states, and uploads the
    // parameters changed since they were last uploaded.
    virtual HRESULT BeginPass(UINT Pass) = 0;
    // Inside a pass: uploads the parameters and textures changed since BeginPass or the last commit.
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    // Puts back the states Begin saved; the device then has no program.
    virtual HRESULT End() = 0;
};
using LPD3DXEFFECT = ID3DXEffect*;

// Reads, parses and compiles an effect file. On failure returns E_FAIL (D3DERR_INVALIDCALL for a
// missing argument or an effect pool, D3DERR_NOTFOUND for a file that cannot be read, with its
// reason recorded for the trace report and one "file: cannot read the effect file: why" line),
// creates no effect, and, when ppCompilationErrors is not null, gives a zero-terminated buffer of
// "file(line): message" lines. On success *ppCompilationErrors is null.
HRESULT WINAPI D3DXCreateEffectFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                        LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                                        LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors);
// The same from effect text in memory; messages name the file "memory".
HRESULT WINAPI D3DXCreateEffect(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                                const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude, DWORD Flags,
                                LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors);
