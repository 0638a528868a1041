// The mesh object behind ID3DXMesh and the helpers its algorithms share.
#pragma once

#include <d3dx9.h>

#include "win32/com_object.h"

#include <cmath>
#include <vector>

namespace d3dxmesh {

constexpr DWORD kNoNeighbour = 0xFFFFFFFF;
constexpr DWORD kOptionMask = 0x003FFFFF;     // the D3DXMESH_* part of Optimize's flags
constexpr DWORD kMax16BitVertices = 0x10000;  // indices 0..0xFFFF

struct Vec3 {
    float x, y, z;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// The unit vector along a, or (0, 0, 0) for a vector too short to have a direction; *length, when
// given, receives a's length.
inline Vec3 Normalize(Vec3 a, float* length = nullptr)
{
    float len = Length(a);
    if (length) *length = len;
    return len > 1e-20f ? a * (1.0f / len) : Vec3{0, 0, 0};
}

// Normalize of four vectors at once: lane by lane the same operations, so that each result equals
// Normalize's bit for bit; length[k] receives in[k]'s length.
void Normalize4(const Vec3 in[4], Vec3 out[4], float length[4]);

// The angles of a triangle at its corners p[0], p[1], p[2].
void CornerAngles(const Vec3 p[3], float angles[3]);
// The same from the unit directions of its edges, edge[k] running from corner k to corner k + 1.
void CornerAnglesFromEdges(const Vec3 edge[3], float angles[3]);

// Copies a declaration up to and including its end marker, reading at most MAX_FVF_DECL_SIZE
// entries, and computes its vertex size. False for a missing end marker, an element outside stream
// 0, an unknown type or an empty declaration.
bool CopyDeclaration(const D3DVERTEXELEMENT9* decl, std::vector<D3DVERTEXELEMENT9>* out, DWORD* stride);

// The element with that usage and usage index in a declaration ending with its end marker, or null.
const D3DVERTEXELEMENT9* FindElement(const D3DVERTEXELEMENT9* decl, DWORD usage, DWORD usageIndex);

// Reads up to four float components of an element (FLOAT1..FLOAT4); other types read as zero.
// Missing components are zero.
void ReadFloats(const BYTE* vertex, const D3DVERTEXELEMENT9& element, float out[4]);
void WriteFloats(BYTE* vertex, const D3DVERTEXELEMENT9& element, const float in[4]);

// For every vertex, its representative: the lowest-numbered earlier representative whose position
// matches it within epsilon on each axis, or itself when none does (then it is a representative).
// A position that is not finite matches nothing. Positions are FLOAT3 at posOffset.
std::vector<DWORD> PointRepresentatives(const BYTE* vertices, DWORD stride, DWORD posOffset, DWORD numVertices,
                                        float epsilon);

// Face neighbours (3 per face) across edges whose end points have the same representative;
// edges are paired with an edge running the other way where there is one.
void AdjacencyFromRepresentatives(const std::vector<DWORD>& indices, const std::vector<DWORD>& reps,
                                  DWORD* adjacency);

// Locks a mesh's vertex and index buffers through its public interface for the algorithms that
// work on any ID3DXBaseMesh; unlocks them when it goes out of scope.
class LockedMesh {
public:
    ~LockedMesh();
    // Locks both buffers (Flags as for Lock*Buffer) and checks every index against the vertices.
    HRESULT Lock(ID3DXBaseMesh* mesh, DWORD flags);
    DWORD Index(DWORD corner) const { return is32 ? static_cast<const DWORD*>(indices)[corner]
                                                  : static_cast<const WORD*>(indices)[corner]; }
    Vec3 Position(DWORD vertex) const;
    BYTE* Vertex(DWORD vertex) const { return vertices + static_cast<size_t>(vertex) * stride; }

    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE] = {};
    const D3DVERTEXELEMENT9* position = nullptr;
    BYTE* vertices = nullptr;
    void* indices = nullptr;
    bool is32 = false;
    DWORD numVertices = 0, numFaces = 0, stride = 0;

private:
    ID3DXBaseMesh* mMesh = nullptr;
    bool mVertexLocked = false, mIndexLocked = false;
};

// Vertex, index and attribute arrays in system memory; a device copy of the vertices and indices
// in the managed pool, created with the mesh (managed meshes) or at the first draw (others), and
// uploaded when a buffer is unlocked after a write.
class Mesh final : public ComObject<ID3DXMesh> {
public:
    // Arguments as for D3DXCreateMesh.
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                          IDirect3DDevice9* device, Mesh** out);
    // Creates the device copy of a managed mesh once its contents are in place.
    HRESULT CreateDeviceCopyIfManaged();

    HRESULT DrawSubset(DWORD AttribId) override;
    DWORD GetNumFaces() override { return mNumFaces; }
    DWORD GetNumVertices() override { return mNumVertices; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) override;
    DWORD GetNumBytesPerVertex() override { return mStride; }
    DWORD GetOptions() override { return mOptions; }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT CloneMesh(DWORD Options, const D3DVERTEXELEMENT9* pDeclaration, IDirect3DDevice9* pD3DDevice,
                      ID3DXMesh** ppCloneMesh) override;
    HRESULT LockVertexBuffer(DWORD Flags, void** ppData) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD Flags, void** ppData) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) override;
    HRESULT GenerateAdjacency(FLOAT Epsilon, DWORD* pAdjacency) override;
    HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT Optimize(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                     ID3DXBuffer** ppVertexRemap, ID3DXMesh** ppOptMesh) override;
    HRESULT OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                            ID3DXBuffer** ppVertexRemap) override;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* pAttribTable, DWORD cAttribTableSize) override;

private:
    Mesh() = default;
    ~Mesh() override;

    bool Is32Bit() const { return (mOptions & D3DXMESH_32BIT) != 0; }
    DWORD Index(size_t corner) const;
    std::vector<DWORD> Indices() const;
    void StoreIndices(const std::vector<DWORD>& indices);
    bool IndicesInRange() const;
    // Recomputes the vertex ranges of the attribute table, or drops the table when a range no
    // longer holds faces of one attribute.
    void RefreshAttributeTable();
    HRESULT CreateDeviceBuffers();
    HRESULT UploadVertices();
    HRESULT UploadIndices();
    void ReleaseDeviceBuffers();

    IDirect3DDevice9* mDevice = nullptr;
    DWORD mOptions = 0;
    std::vector<D3DVERTEXELEMENT9> mDecl;  // end marker included
    DWORD mStride = 0;
    DWORD mNumFaces = 0, mNumVertices = 0;
    std::vector<BYTE> mVertices;
    std::vector<BYTE> mIndices;
    std::vector<DWORD> mAttributes;
    std::vector<D3DXATTRIBUTERANGE> mAttribTable;
    bool mIndicesValid = true;  // every index names a vertex; a mesh that fails this is not drawn

    int mVertexLocks = 0, mIndexLocks = 0, mAttributeLocks = 0;
    bool mVertexWritten = false, mIndexWritten = false, mAttributeWritten = false;

    IDirect3DVertexBuffer9* mDeviceVertices = nullptr;
    IDirect3DIndexBuffer9* mDeviceIndices = nullptr;
    IDirect3DVertexDeclaration9* mDeviceDecl = nullptr;
};

} // namespace d3dxmesh
