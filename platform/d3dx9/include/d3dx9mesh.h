// D3DX meshes: indexed triangle lists with a vertex declaration, per-face attribute ids (subsets),
// optimisation, adjacency, normals, tangent frames, bounding boxes, spheres and .x file loading.
#pragma once

#include <d3d9.h>
#include <d3dx9core.h>
#include <d3dx9math.h>

#define D3DX_DEFAULT ((UINT)-1)

// The platform's longest declaration (MAXD3DDECLLENGTH) plus the end marker.
#define MAX_FVF_DECL_SIZE 65

// Mesh creation options.
#define D3DXMESH_32BIT 0x001
#define D3DXMESH_DONOTCLIP 0x002
#define D3DXMESH_POINTS 0x004
#define D3DXMESH_RTPATCHES 0x008
#define D3DXMESH_VB_SYSTEMMEM 0x010
#define D3DXMESH_VB_MANAGED 0x020
#define D3DXMESH_VB_WRITEONLY 0x040
#define D3DXMESH_VB_DYNAMIC 0x080
#define D3DXMESH_IB_SYSTEMMEM 0x100
#define D3DXMESH_IB_MANAGED 0x200
#define D3DXMESH_IB_WRITEONLY 0x400
#define D3DXMESH_IB_DYNAMIC 0x800
#define D3DXMESH_VB_SHARE 0x1000
#define D3DXMESH_USEHWONLY 0x2000
#define D3DXMESH_NPATCHES 0x4000
#define D3DXMESH_VB_SOFTWAREPROCESSING 0x8000
#define D3DXMESH_IB_SOFTWAREPROCESSING 0x10000
#define D3DXMESH_SYSTEMMEM 0x110
#define D3DXMESH_MANAGED 0x220
#define D3DXMESH_WRITEONLY 0x440
#define D3DXMESH_DYNAMIC 0x880
#define D3DXMESH_SOFTWAREPROCESSING 0x18000

// Optimisation flags (combined with creation options in Optimize).
#define D3DXMESHOPT_DEVICEINDEPENDENT 0x00400000
#define D3DXMESHOPT_COMPACT 0x01000000
#define D3DXMESHOPT_ATTRSORT 0x02000000
#define D3DXMESHOPT_VERTEXCACHE 0x04000000
#define D3DXMESHOPT_STRIPREORDER 0x08000000
#define D3DXMESHOPT_IGNOREVERTS 0x10000000
#define D3DXMESHOPT_DONOTSPLIT 0x20000000

// Tangent-frame options. With neither ORTHOGONALIZE flag the v direction is made from the u
// direction; with neither WEIGHT flag contributions are weighted by the corner angle.
#define D3DXTANGENT_WRAP_U 0x01
#define D3DXTANGENT_WRAP_V 0x02
#define D3DXTANGENT_WRAP_UV 0x03
#define D3DXTANGENT_DONT_NORMALIZE_PARTIALS 0x04
#define D3DXTANGENT_DONT_ORTHOGONALIZE 0x08
#define D3DXTANGENT_ORTHOGONALIZE_FROM_V 0x010
#define D3DXTANGENT_ORTHOGONALIZE_FROM_U 0x020
#define D3DXTANGENT_WEIGHT_BY_AREA 0x040
#define D3DXTANGENT_WEIGHT_EQUAL 0x080
#define D3DXTANGENT_WIND_CW 0x0100
#define D3DXTANGENT_CALCULATE_NORMALS 0x0200
#define D3DXTANGENT_GENERATE_IN_PLACE 0x0400

// One subset: faces [FaceStart, FaceStart + FaceCount) all carry AttribId and use only the
// vertices [VertexStart, VertexStart + VertexCount).
struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};
using LPD3DXATTRIBUTERANGE = D3DXATTRIBUTERANGE*;

// One material of a loaded file; pTextureFilename is null when the material names no texture.
struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};
using LPD3DXMATERIAL = D3DXMATERIAL*;

struct D3DXEFFECTDEFAULT;

// Effect instances of a loaded file; this layer never produces defaults.
struct D3DXEFFECTINSTANCE {
    LPSTR pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};
using LPD3DXEFFECTINSTANCE = D3DXEFFECTINSTANCE*;

struct ID3DXMesh;
using LPD3DXMESH = ID3DXMesh*;

// Vertices, 16- or 32-bit indices (three per face) and their declaration. Locked buffers are plain
// arrays in the mesh's layout; a mesh that has its device copy (made with a managed mesh, else at
// its first draw) uploads it at the last unlock after a lock without D3DLOCK_READONLY.
struct ID3DXBaseMesh : IUnknown {
    // Draws the faces whose attribute id is AttribId with the mesh's own declaration, by the
    // attribute table's ranges when the mesh has a table; a subset without faces draws nothing and
    // succeeds. Fails for a mesh without a device, while the vertex or index buffer is locked, or
    // while an index names no vertex.
    virtual HRESULT DrawSubset(DWORD AttribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    // Copies the declaration, end marker included, into an array of MAX_FVF_DECL_SIZE elements.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    // The creation options (D3DXMESH_*).
    virtual DWORD GetOptions() = 0;
    // The device the mesh was created on, with a reference added (null for a device-less mesh).
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    // A copy in another layout: each target element takes the source element of the same usage
    // and usage index (converted between float types); target elements the source lacks are zero.
    // Faces, attributes and the attribute table are copied unchanged.
    virtual HRESULT CloneMesh(DWORD Options, const D3DVERTEXELEMENT9* pDeclaration, IDirect3DDevice9* pD3DDevice,
                              ID3DXMesh** ppCloneMesh) = 0;
    virtual HRESULT LockVertexBuffer(DWORD Flags, void** ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    // 16-bit indices unless the mesh was created with D3DXMESH_32BIT.
    virtual HRESULT LockIndexBuffer(DWORD Flags, void** ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With pAttribTable null only *pAttribTableSize is written. The table is empty until an
    // ATTRSORT optimisation (or SetAttributeTable) builds it; unlocking the index or attribute
    // buffer after a write brings its vertex ranges up to date, or empties it when a range no
    // longer holds faces of its attribute alone.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) = 0;
    // Writes 3 * GetNumFaces() entries: for face f and its edge e (corners e and e + 1 mod 3) the
    // face sharing that edge with end points equal within Epsilon, or 0xFFFFFFFF. Where more than
    // two faces share an edge, faces wound the opposite way are paired first. Needs Epsilon >= 0, a
    // FLOAT3 position and indices that all name vertices.
    virtual HRESULT GenerateAdjacency(FLOAT Epsilon, DWORD* pAdjacency) = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
    // One attribute id per face.
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // A new mesh with D3DXMESH_* options from Flags, reordered by the D3DXMESHOPT_* flags:
    // COMPACT drops unused vertices; ATTRSORT sorts faces by attribute (stable), builds the
    // attribute table and orders vertices by first use; VERTEXCACHE (or STRIPREORDER, not both)
    // does all of that and orders each subset's faces for the vertex cache; IGNOREVERTS leaves
    // the vertices as they are. Faces keep their corners. pAdjacencyIn (3 per face, each a face
    // or 0xFFFFFFFF) may be null. Optional outputs: pAdjacencyOut (3 per face, in the new face
    // order), pFaceRemap (new face i came from old face pFaceRemap[i]) and ppVertexRemap (a
    // buffer of one DWORD per new vertex: new vertex i came from old vertex entry i); without
    // pAdjacencyIn, pAdjacencyOut is generated as GenerateAdjacency(0) does. Fails while a buffer
    // is locked, while an index names no vertex, or when pAdjacencyIn names a face the mesh lacks.
    virtual HRESULT Optimize(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                             ID3DXBuffer** ppVertexRemap, ID3DXMesh** ppOptMesh) = 0;
    // Optimize applied to this mesh itself (the D3DXMESH_* options stay as they are).
    virtual HRESULT OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                                    ID3DXBuffer** ppVertexRemap) = 0;
    // Replaces the attribute table; ranges must lie within the mesh's faces and vertices.
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* pAttribTable, DWORD cAttribTableSize) = 0;
};

// A mesh of NumFaces zero faces and NumVertices zero vertices (both at least 1, each buffer under
// 2 GiB) in the given declaration (at least one element, stream 0 only). pD3DDevice may be null
// only for a D3DXMESH_SYSTEMMEM mesh, which is then never drawn. A 16-bit mesh holds at most
// 65 536 vertices. A managed mesh gets its device copy at once, any other mesh at its first draw.
HRESULT WINAPI D3DXCreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options, const D3DVERTEXELEMENT9* pDeclaration,
                              IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppMesh);

// A sphere around the origin: poles at +z and -z and Stacks - 1 rings of Slices vertices, position and
// outward normal, 2 * Slices * (Stacks - 1) faces wound clockwise seen from outside, one subset 0,
// in the managed pool (32-bit indices only when 16 bits cannot address the vertices). Needs a
// device, a finite Radius >= 0, Slices >= 2 and Stacks >= 2. ppAdjacency may be null.
HRESULT WINAPI D3DXCreateSphere(IDirect3DDevice9* pDevice, FLOAT Radius, UINT Slices, UINT Stacks, ID3DXMesh** ppMesh,
                                ID3DXBuffer** ppAdjacency);

// Writes smooth vertex normals (face normals weighted by corner angle and area) into the mesh's
// FLOAT3 NORMAL element of usage index 0, which the mesh must have. Faces are clockwise.
// pAdjacency (3 per face) may be null; it is not needed for the result. Vertices are not merged
// by position; a vertex on no face of non-zero area gets (0, 0, 0).
HRESULT WINAPI D3DXComputeNormals(ID3DXBaseMesh* pMesh, const DWORD* pAdjacency);

// A new mesh (*ppMeshOut) carrying, per vertex, the partial derivatives of the texture mapping
// along u and v and the normal in the elements named by (semantic, index); all must exist in the
// mesh as FLOAT3 (the texture input as FLOAT2 or wider); a semantic of D3DX_DEFAULT stores
// nothing. Faces are clockwise, as for D3DXComputeNormals (D3DXTANGENT_WIND_CW changes nothing).
// A vertex is split between faces whose derivatives (fPartialEdgeThreshold) or normals
// (fNormalEdgeThreshold) have a dot product at or below the threshold; split copies follow the
// original vertices. An accumulated derivative no longer than fSingularPointThreshold (relative
// to its weight) is singular and rebuilt from the other two axes.
// dwNormalOutSemantic is read as the input normal unless D3DXTANGENT_CALCULATE_NORMALS is given.
// pdwAdjacency may be null (it is not read). ppVertexMapping (may be null) receives one DWORD per
// new vertex: the input vertex it came from. With D3DXTANGENT_GENERATE_IN_PLACE the frame is
// written into pMesh without splitting, ppMeshOut may be null and no mapping is given.
// D3DERR_INVALIDCALL for an element missing or of another type, a NaN threshold, no normal
// element without D3DXTANGENT_CALCULATE_NORMALS, or a 16-bit mesh that splitting would take past
// 65 536 vertices.
HRESULT WINAPI D3DXComputeTangentFrameEx(ID3DXMesh* pMesh, DWORD dwTextureInSemantic, DWORD dwTextureInIndex,
                                         DWORD dwUPartialOutSemantic, DWORD dwUPartialOutIndex,
                                         DWORD dwVPartialOutSemantic, DWORD dwVPartialOutIndex,
                                         DWORD dwNormalOutSemantic, DWORD dwNormalOutIndex, DWORD dwOptions,
                                         const DWORD* pdwAdjacency, FLOAT fPartialEdgeThreshold,
                                         FLOAT fSingularPointThreshold, FLOAT fNormalEdgeThreshold,
                                         ID3DXMesh** ppMeshOut, ID3DXBuffer** ppVertexMapping);

// The smallest box around NumVertices positions that start at pFirstPosition, dwStride bytes
// apart (NumVertices >= 1, dwStride >= 12). Reads exactly the positions named, nothing beyond.
HRESULT WINAPI D3DXComputeBoundingBox(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices, DWORD dwStride,
                                      D3DXVECTOR3* pMin, D3DXVECTOR3* pMax);

// Reads a .x file (text, binary or MSZIP-compressed) into one mesh with the given options
// (D3DXMESH_32BIT added when 16 bits cannot address the vertices). Any of ppAdjacency,
// ppMaterials (an array of D3DXMATERIAL), ppEffectInstances and pNumMaterials may be null;
// *ppMaterials and *ppEffectInstances stay null for a file without materials. A file that cannot
// be read fails with E_FAIL, a damaged one or one without faces with D3DXERR_INVALIDDATA, each
// with the reason, naming the file, recorded for the trace report; a null ppMesh or pFilename
// fails with D3DERR_INVALIDCALL. A failure leaves the outputs null.
HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR pFilename, DWORD Options, IDirect3DDevice9* pD3DDevice,
                                 ID3DXBuffer** ppAdjacency, ID3DXBuffer** ppMaterials,
                                 ID3DXBuffer** ppEffectInstances, DWORD* pNumMaterials, ID3DXMesh** ppMesh);
