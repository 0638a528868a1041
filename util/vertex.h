// The vertex records of the scene and their device declarations.
#pragma once

#include <d3dx9.h>

// Create all seven declarations on gd3dDevice (each failure reported, the rest still created), and
// release them again. Destroying twice is harmless.
void CreateVertexDeclarations();
void DestroyVertexDeclarations();

// Each record's Decl is valid between the two calls above; all elements are in stream 0 and the
// stride is the record's size.

struct VertexPos {
    D3DXVECTOR3 pos;
    static IDirect3DVertexDeclaration9* Decl;
};

struct VertexCol {
    D3DXVECTOR3 pos;
    D3DCOLOR col;
    static IDirect3DVertexDeclaration9* Decl;
};

struct VertexPN {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 normal;
    static IDirect3DVertexDeclaration9* Decl;
};

struct VertexPT {
    D3DXVECTOR3 pos;
    D3DXVECTOR2 tex0;
    static IDirect3DVertexDeclaration9* Decl;
};

struct VertexPNT {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 normal;
    D3DXVECTOR2 tex0;
    static IDirect3DVertexDeclaration9* Decl;
};

struct GrassVertex {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 tex0;
    D3DXVECTOR2 tex1;
    float tex2;
    D3DCOLOR col;
    static IDirect3DVertexDeclaration9* Decl;
};

struct NMapVertex {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 tangent;
    D3DXVECTOR3 binormal;
    D3DXVECTOR3 normal;
    D3DXVECTOR2 tex0;
    static IDirect3DVertexDeclaration9* Decl;
};

static_assert(sizeof(VertexPos) == 12 && sizeof(VertexCol) == 16 && sizeof(VertexPN) == 24 &&
              sizeof(VertexPT) == 20 && sizeof(VertexPNT) == 32 && sizeof(GrassVertex) == 40 &&
              sizeof(NMapVertex) == 56);
