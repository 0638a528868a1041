// ID3DXMesh: storage, locking, cloning, the attribute table and drawing.
#include "d3dx9/mesh_internal.h"

#include "d3d9/d3dx_support.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace d3dxmesh {

namespace {

// Keeps a mesh's contents in system-memory arrays and treats the device buffers as a copy that
// drawing uses. Create validates its arguments and allocates zero-filled arrays; callers write
// through the lock calls, and the last unlock after a write rechecks what depends on the data and
// refreshes an existing device copy. DrawSubset relies on the index-valid flag and the attribute
// table, so new code that changes indices or attributes must keep both up to date. LockedMesh
// wraps the same locks for algorithms working from outside.
constexpr size_t kMaxBufferBytes = 0x7FFFFFFF;  // the device's buffer lengths are 32-bit

bool IsFloatType(DWORD type) { return type <= D3DDECLTYPE_FLOAT4; }

} // namespace

// The stride is the furthest end of an element, not the sum of the sizes, so elements may come in
// any order and leave gaps: a FLOAT3 at 0, a FLOAT3 at 12 and a FLOAT2 at 24 give 32. It is set
// only when an end marker is reached.
bool CopyDeclaration(const D3DVERTEXELEMENT9* decl, std::vector<D3DVERTEXELEMENT9>* out, DWORD* stride)
{
    if (!decl) return false;
    out->clear();
    DWORD size = 0;
    for (UINT i = 0; i < MAX_FVF_DECL_SIZE; ++i) {
        const D3DVERTEXELEMENT9& e = decl[i];
        out->push_back(e);
        if (e.Stream == 0xFF) {
            *stride = size;
            return i > 0 && e.Type == D3DDECLTYPE_UNUSED;
        }
        UINT typeSize = D3D9_DeclTypeSize(e.Type);
        if (e.Stream != 0 || typeSize == 0) return false;
        size = std::max<DWORD>(size, DWORD(e.Offset) + typeSize);
    }
    return false;
}

const D3DVERTEXELEMENT9* FindElement(const D3DVERTEXELEMENT9* decl, DWORD usage, DWORD usageIndex)
{
    for (UINT i = 0; i < MAX_FVF_DECL_SIZE && decl[i].Stream != 0xFF; ++i)
        if (decl[i].Usage == usage && decl[i].UsageIndex == usageIndex) return &decl[i];
    return nullptr;
}

void ReadFloats(const BYTE* vertex, const D3DVERTEXELEMENT9& element, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (IsFloatType(element.Type)) std::memcpy(out, vertex + element.Offset, D3D9_DeclTypeSize(element.Type));
}

void WriteFloats(BYTE* vertex, const D3DVERTEXELEMENT9& element, const float in[4])
{
    // The element's own size limits the copy, so a FLOAT2 takes 8 bytes and drops in[2] and in[3];
    // other types are left untouched.
    if (IsFloatType(element.Type)) std::memcpy(vertex + element.Offset, in, D3D9_DeclTypeSize(element.Type));
}

// ---- LockedMesh -------------------------------------------------------------------------------

LockedMesh::~LockedMesh()
{
    if (mIndexLocked) mMesh->UnlockIndexBuffer();
    if (mVertexLocked) mMesh->UnlockVertexBuffer();
}

HRESULT LockedMesh::Lock(ID3DXBaseMesh* mesh, DWORD flags)
{
    if (!mesh) return D3DERR_INVALIDCALL;
    mMesh = mesh;
    HRESULT hr = mesh->GetDeclaration(decl);
    if (FAILED(hr)) return hr;
    numVertices = mesh->GetNumVertices();
    numFaces = mesh->GetNumFaces();
    stride = mesh->GetNumBytesPerVertex();
    is32 = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    position = FindElement(decl, D3DDECLUSAGE_POSITION, 0);
    // Position copies 12 bytes from this element, so a type other than FLOAT3 has to be refused
    // here.
    if (!position || position->Type != D3DDECLTYPE_FLOAT3) return D3DERR_INVALIDCALL;

    void* data = nullptr;
    hr = mesh->LockVertexBuffer(flags, &data);
    if (FAILED(hr)) return hr;
    mVertexLocked = true;
    vertices = static_cast<BYTE*>(data);
    hr = mesh->LockIndexBuffer(flags, &indices);
    if (FAILED(hr)) return hr;
    mIndexLocked = true;
    // Checked once here so that callers can address a vertex by index without testing it again. On
    // failure both buffers stay locked until the destructor runs.
    for (DWORD c = 0; c < numFaces * 3; ++c)
        if (Index(c) >= numVertices) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

Vec3 LockedMesh::Position(DWORD vertex) const
{
    Vec3 p;
    std::memcpy(&p, Vertex(vertex) + position->Offset, sizeof p);
    return p;
}

// ---- Mesh -------------------------------------------------------------------------------------

HRESULT Mesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                     IDirect3DDevice9* device, Mesh** out)
{
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (numFaces == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
    // D3DXMESH_SYSTEMMEM combines a vertex and an index bit, and a mesh without a device needs
    // both of them set.
    if (!device && (options & D3DXMESH_SYSTEMMEM) != D3DXMESH_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if (!(options & D3DXMESH_32BIT) && numVertices > kMax16BitVertices) return D3DERR_INVALIDCALL;

    std::vector<D3DVERTEXELEMENT9> elements;
    DWORD stride = 0;
    if (!CopyDeclaration(decl, &elements, &stride) || stride == 0) return D3DERR_INVALIDCALL;
    size_t indexSize = (options & D3DXMESH_32BIT) ? 4 : 2;
    // Besides the device limit, this bounds the corner count: at 2 bytes an index there are at
    // most 1,073,741,823 corners, below 2^30, which leaves the top bit of a corner number free for
    // the adjacency code's flag.
    if (size_t(numVertices) * stride > kMaxBufferBytes || size_t(numFaces) * 3 * indexSize > kMaxBufferBytes)
        return D3DERR_INVALIDCALL;

    Mesh* mesh = new (std::nothrow) Mesh;
    if (!mesh) return E_OUTOFMEMORY;
    try {
        mesh->mDecl = std::move(elements);
        mesh->mVertices.assign(size_t(numVertices) * stride, 0);
        // Zeroed indices name vertex 0, which exists because numVertices is not 0, so a new mesh
        // rightly starts with mIndicesValid true.
        mesh->mIndices.assign(size_t(numFaces) * 3 * indexSize, 0);
        mesh->mAttributes.assign(numFaces, 0);
    } catch (const std::bad_alloc&) {
        // mDevice is still null here, so the destructor does not release a reference that was not
        // taken.
        delete mesh;
        return E_OUTOFMEMORY;
    }
    mesh->mOptions = options;
    mesh->mStride = stride;
    mesh->mNumFaces = numFaces;
    mesh->mNumVertices = numVertices;
    mesh->mDevice = device;
    if (device) device->AddRef();
    *out = mesh;
    return D3D_OK;
}

Mesh::~Mesh()
{
    ReleaseDeviceBuffers();
    if (mDevice) mDevice->Release();
}

HRESULT Mesh::GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE])
{
    if (!Declaration) return D3DERR_INVALIDCALL;
    // The caller's array must have room for MAX_FVF_DECL_SIZE entries, the most that
    // CopyDeclaration stores, end marker included.
    std::copy(mDecl.begin(), mDecl.end(), Declaration);
    return D3D_OK;
}

HRESULT Mesh::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = mDevice;
    if (mDevice) mDevice->AddRef();
    return D3D_OK;
}

DWORD Mesh::Index(size_t corner) const
{
    if (Is32Bit()) {
        DWORD v;
        std::memcpy(&v, mIndices.data() + corner * 4, 4);
        return v;
    }
    WORD v;
    std::memcpy(&v, mIndices.data() + corner * 2, 2);
    return v;
}

std::vector<DWORD> Mesh::Indices() const
{
    std::vector<DWORD> out(size_t(mNumFaces) * 3);
    for (size_t c = 0; c < out.size(); ++c) out[c] = Index(c);
    return out;
}

// Leaves the device copy alone, so it has to run before that copy is created, as it does in
// CloneMesh.
void Mesh::StoreIndices(const std::vector<DWORD>& indices)
{
    if (Is32Bit()) {
        std::memcpy(mIndices.data(), indices.data(), indices.size() * 4);
    } else {
        for (size_t c = 0; c < indices.size(); ++c) {
            // Nothing is lost for an index that names a vertex: Create allows a 16-bit mesh at
            // most 0x10000 vertices, so the highest is 0xFFFF.
            WORD v = static_cast<WORD>(indices[c]);
            std::memcpy(mIndices.data() + c * 2, &v, 2);
        }
    }
    mIndicesValid = IndicesInRange();
}

bool Mesh::IndicesInRange() const
{
    for (size_t c = 0; c < size_t(mNumFaces) * 3; ++c)
        if (Index(c) >= mNumVertices) return false;
    return true;
}

// A range whose faces use vertices 4, 5, 6 and 6, 5, 9 gets VertexStart 4 and VertexCount 6. The
// ranges must lie within the mesh's faces, which SetAttributeTable checks for the tables it
// stores.
void Mesh::RefreshAttributeTable()
{
    for (D3DXATTRIBUTERANGE& range : mAttribTable) {
        DWORD lo = kNoNeighbour, hi = 0;
        for (DWORD f = range.FaceStart; f < range.FaceStart + range.FaceCount; ++f) {
            if (mAttributes[f] != range.AttribId) {
                // Clearing invalidates the loop's iterators, hence the immediate return.
                // DrawSubset then finds the faces by scanning mAttributes.
                mAttribTable.clear();
                return;
            }
            for (DWORD k = 0; k < 3; ++k) {
                DWORD v = Index(size_t(f) * 3 + k);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        // With an index out of range the vertex span would be meaningless, so the old one stays,
        // though the attribute check above still applies. The next index write that leaves valid
        // indices recomputes it.
        if (!mIndicesValid) continue;
        range.VertexStart = range.FaceCount ? lo : 0;
        range.VertexCount = range.FaceCount ? hi - lo + 1 : 0;
    }
}

HRESULT Mesh::CloneMesh(DWORD Options, const D3DVERTEXELEMENT9* pDeclaration, IDirect3DDevice9* pD3DDevice,
                        ID3DXMesh** ppCloneMesh)
{
    if (!ppCloneMesh) return D3DERR_INVALIDCALL;
    *ppCloneMesh = nullptr;
    Mesh* clone = nullptr;
    // The new arrays start at zero, so a target element that gets no copy step below stays zero.
    HRESULT hr = Create(mNumFaces, mNumVertices, Options & kOptionMask, pDeclaration, pD3DDevice, &clone);
    if (FAILED(hr)) return hr;

    // One copy step per target element that the source also has.
    struct Copy {
        const D3DVERTEXELEMENT9* from;
        const D3DVERTEXELEMENT9* to;
    };
    std::vector<Copy> copies;
    for (const D3DVERTEXELEMENT9& to : clone->mDecl) {
        if (to.Stream == 0xFF) break;
        const D3DVERTEXELEMENT9* from = FindElement(mDecl.data(), to.Usage, to.UsageIndex);
        // Differing types are converted only between float types: FLOAT3 to FLOAT4 sets the fourth
        // component to 0, and FLOAT4 to FLOAT2 drops the last two.
        if (from && (from->Type == to.Type || (IsFloatType(from->Type) && IsFloatType(to.Type))))
            copies.push_back({from, &to});
    }
    for (DWORD v = 0; v < mNumVertices; ++v) {
        const BYTE* src = mVertices.data() + size_t(v) * mStride;
        BYTE* dst = clone->mVertices.data() + size_t(v) * clone->mStride;
        for (const Copy& c : copies) {
            if (c.from->Type == c.to->Type) {
                std::memcpy(dst + c.to->Offset, src + c.from->Offset, D3D9_DeclTypeSize(c.to->Type));
            } else {
                float value[4];
                ReadFloats(src, *c.from, value);
                WriteFloats(dst, *c.to, value);
            }
        }
    }
    // Going through DWORDs lets the clone use another index width than the source.
    clone->StoreIndices(Indices());
    clone->mAttributes = mAttributes;
    clone->mAttribTable = mAttribTable;

    // Comes last because it uploads the arrays as they stand at this point.
    hr = clone->CreateDeviceCopyIfManaged();
    if (FAILED(hr)) {
        clone->Release();
        return hr;
    }
    *ppCloneMesh = clone;
    return D3D_OK;
}

// Locks nest and hand out the same array. One writable lock marks the whole nested group as
// written, even if read-only locks are released after it.
HRESULT Mesh::LockVertexBuffer(DWORD Flags, void** ppData)
{
    if (!ppData) return D3DERR_INVALIDCALL;
    ++mVertexLocks;
    if (!(Flags & D3DLOCK_READONLY)) mVertexWritten = true;
    *ppData = mVertices.data();
    return D3D_OK;
}

HRESULT Mesh::UnlockVertexBuffer()
{
    if (mVertexLocks == 0) return D3DERR_INVALIDCALL;
    if (--mVertexLocks > 0 || !mVertexWritten) return D3D_OK;
    mVertexWritten = false;
    return mDeviceVertices ? UploadVertices() : D3D_OK;
}

HRESULT Mesh::LockIndexBuffer(DWORD Flags, void** ppData)
{
    if (!ppData) return D3DERR_INVALIDCALL;
    ++mIndexLocks;
    if (!(Flags & D3DLOCK_READONLY)) mIndexWritten = true;
    *ppData = mIndices.data();
    return D3D_OK;
}

HRESULT Mesh::UnlockIndexBuffer()
{
    if (mIndexLocks == 0) return D3DERR_INVALIDCALL;
    if (--mIndexLocks > 0 || !mIndexWritten) return D3D_OK;
    mIndexWritten = false;
    // The order matters: RefreshAttributeTable reads mIndicesValid to decide whether it may
    // recompute the vertex spans.
    mIndicesValid = IndicesInRange();
    RefreshAttributeTable();
    return mDeviceIndices ? UploadIndices() : D3D_OK;
}

HRESULT Mesh::LockAttributeBuffer(DWORD Flags, DWORD** ppData)
{
    if (!ppData) return D3DERR_INVALIDCALL;
    ++mAttributeLocks;
    if (!(Flags & D3DLOCK_READONLY)) mAttributeWritten = true;
    *ppData = mAttributes.data();
    return D3D_OK;
}

// Attributes have no device copy, so nothing is uploaded, but the table's ranges must be checked
// against the new values.
HRESULT Mesh::UnlockAttributeBuffer()
{
    if (mAttributeLocks == 0) return D3DERR_INVALIDCALL;
    if (--mAttributeLocks > 0 || !mAttributeWritten) return D3D_OK;
    mAttributeWritten = false;
    RefreshAttributeTable();
    return D3D_OK;
}

HRESULT Mesh::GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize)
{
    if (!pAttribTableSize && !pAttribTable) return D3DERR_INVALIDCALL;
    // The size is only written, not read as a capacity, so the array must hold the whole table; a
    // first call with a null array gives the size.
    if (pAttribTable) std::copy(mAttribTable.begin(), mAttribTable.end(), pAttribTable);
    if (pAttribTableSize) *pAttribTableSize = static_cast<DWORD>(mAttribTable.size());
    return D3D_OK;
}

// A null table with size 0 clears the stored one, which sends DrawSubset back to scanning the
// faces.
HRESULT Mesh::SetAttributeTable(const D3DXATTRIBUTERANGE* pAttribTable, DWORD cAttribTableSize)
{
    if (!pAttribTable && cAttribTableSize > 0) return D3DERR_INVALIDCALL;
    if (cAttribTableSize > mNumFaces) return D3DERR_INVALIDCALL;
    for (DWORD i = 0; i < cAttribTableSize; ++i) {
        const D3DXATTRIBUTERANGE& r = pAttribTable[i];
        if (size_t(r.FaceStart) + r.FaceCount > mNumFaces || size_t(r.VertexStart) + r.VertexCount > mNumVertices)
            return D3DERR_INVALIDCALL;
    }
    mAttribTable.assign(pAttribTable, pAttribTable + cAttribTableSize);
    return D3D_OK;
}

// ---- the device copy --------------------------------------------------------------------------

HRESULT Mesh::CreateDeviceCopyIfManaged()
{
    if (!mDevice || !(mOptions & (D3DXMESH_VB_MANAGED | D3DXMESH_IB_MANAGED))) return D3D_OK;
    return CreateDeviceBuffers();
}

HRESULT Mesh::CreateDeviceBuffers()
{
    HRESULT hr = mDevice->CreateVertexDeclaration(mDecl.data(), &mDeviceDecl);
    if (SUCCEEDED(hr))
        hr = mDevice->CreateVertexBuffer(static_cast<UINT>(mVertices.size()), D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_MANAGED, &mDeviceVertices, nullptr);
    if (SUCCEEDED(hr))
        hr = mDevice->CreateIndexBuffer(static_cast<UINT>(mIndices.size()), D3DUSAGE_WRITEONLY,
                                        Is32Bit() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                        &mDeviceIndices, nullptr);
    if (SUCCEEDED(hr)) hr = UploadVertices();
    if (SUCCEEDED(hr)) hr = UploadIndices();
    // All or nothing: DrawSubset takes a non-null mDeviceVertices to mean that the declaration and
    // the index buffer exist as well.
    if (FAILED(hr)) ReleaseDeviceBuffers();
    return hr;
}

// Copies the whole array each time, since the locks do not record which part was written.
HRESULT Mesh::UploadVertices()
{
    void* data = nullptr;
    HRESULT hr = mDeviceVertices->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, mVertices.data(), mVertices.size());
    return mDeviceVertices->Unlock();
}

HRESULT Mesh::UploadIndices()
{
    void* data = nullptr;
    HRESULT hr = mDeviceIndices->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, mIndices.data(), mIndices.size());
    return mDeviceIndices->Unlock();
}

void Mesh::ReleaseDeviceBuffers()
{
    if (mDeviceDecl) mDeviceDecl->Release();
    if (mDeviceVertices) mDeviceVertices->Release();
    if (mDeviceIndices) mDeviceIndices->Release();
    mDeviceDecl = nullptr;
    mDeviceVertices = nullptr;
    mDeviceIndices = nullptr;
}

HRESULT Mesh::DrawSubset(DWORD AttribId)
{
    // While a buffer is locked, the arrays may hold writes that the device copy gets only at the
    // last unlock.
    if (!mDevice || !mIndicesValid || mVertexLocks || mIndexLocks) return D3DERR_INVALIDCALL;
    if (!mDeviceVertices) {
        HRESULT hr = CreateDeviceBuffers();
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = mDevice->SetVertexDeclaration(mDeviceDecl);
    if (SUCCEEDED(hr)) hr = mDevice->SetStreamSource(0, mDeviceVertices, 0, mStride);
    if (SUCCEEDED(hr)) hr = mDevice->SetIndices(mDeviceIndices);
    if (FAILED(hr)) return hr;

    if (!mAttribTable.empty()) {
        for (const D3DXATTRIBUTERANGE& r : mAttribTable) {
            if (r.AttribId != AttribId || r.FaceCount == 0) continue;
            // The start is counted in indices, not faces: FaceStart 4 with FaceCount 2 reads 6
            // indices from index 12.
            hr = mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount,
                                               r.FaceStart * 3, r.FaceCount);
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    // Unsorted faces: one draw per run of faces with this attribute.
    for (DWORD f = 0; f < mNumFaces;) {
        if (mAttributes[f] != AttribId) {
            ++f;
            continue;
        }
        // Attributes 0, 0, 1, 0 with AttribId 0 give two draws: 2 faces from index 0, then 1 face
        // from index 9.
        DWORD start = f;
        while (f < mNumFaces && mAttributes[f] == AttribId) ++f;
        hr = mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mNumVertices, start * 3, f - start);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

} // namespace d3dxmesh

HRESULT WINAPI D3DXCreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options, const D3DVERTEXELEMENT9* pDeclaration,
                              IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppMesh)
{
    if (!ppMesh) return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    d3dxmesh::Mesh* mesh = nullptr;
    HRESULT hr = d3dxmesh::Mesh::Create(NumFaces, NumVertices, Options & d3dxmesh::kOptionMask, pDeclaration,
                                        pD3DDevice, &mesh);
    if (SUCCEEDED(hr)) hr = mesh->CreateDeviceCopyIfManaged();
    if (FAILED(hr)) {
        if (mesh) mesh->Release();
        return hr;
    }
    *ppMesh = mesh;
    return D3D_OK;
}
