// Tangent frames: per-face derivatives of position along the texture's u and v, accumulated per
// vertex, orthogonalised against the normal; a vertex whose faces disagree is split.
#include "d3dx9/mesh_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace d3dxmesh;

namespace {

// Unit directions, compared to decide whether corners agree.
struct Directions {
    Vec3 du, dv, normal;
};

struct FaceFrame {
    Vec3 du, dv;        // unit derivative directions, zero where the mapping is degenerate
    Vec3 duRaw, dvRaw;  // the derivatives as they are
    Vec3 normal;        // unit face normal
    float area;
    float weight[3];    // what the face gives to each of its corners
    Directions unit;    // du, dv and normal normalised once more, as clusters are compared
};

// Corners of one vertex that agree: their faces' frames point the same way within the thresholds.
struct Cluster {
    DWORD vertex;
    Vec3 du{0, 0, 0}, dv{0, 0, 0}, normal{0, 0, 0};  // weighted sums of unit directions
    Vec3 duRaw{0, 0, 0}, dvRaw{0, 0, 0};
    float weight = 0;
};

// Dot product of two unit directions, or 1 (agreement) when either has none.
inline float Agreement(Vec3 a, Vec3 b)
{
    if (Dot(a, a) == 0.0f || Dot(b, b) == 0.0f) return 1.0f;
    return Dot(a, b);
}

// Any unit vector perpendicular to n.
Vec3 Perpendicular(Vec3 n)
{
    Vec3 axis = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return Normalize(Cross(axis, n));
}

const D3DVERTEXELEMENT9* Output(const D3DVERTEXELEMENT9* decl, DWORD semantic, DWORD index, bool* bad)
{
    if (semantic == D3DX_DEFAULT) return nullptr;
    const D3DVERTEXELEMENT9* e = semantic <= 0xFF && index <= 0xFF ? FindElement(decl, semantic, index) : nullptr;
    if (!e || e->Type != D3DDECLTYPE_FLOAT3) *bad = true;
    return e;
}

struct Frame {
    Vec3 u, v, n;
};

Frame Solve(const Cluster& c, Vec3 inputNormal, DWORD options, float singularThreshold)
{
    Frame f;
    f.n = (options & D3DXTANGENT_CALCULATE_NORMALS) ? Normalize(c.normal) : Normalize(inputNormal);
    if (Dot(f.n, f.n) == 0.0f) f.n = Normalize(c.normal);
    const float w = c.weight > 0.0f ? c.weight : 1.0f;
    const bool uSingular = Length(c.du) / w <= singularThreshold;
    const bool vSingular = Length(c.dv) / w <= singularThreshold;
    Vec3 u = Normalize(c.du), v = Normalize(c.dv);
    // A singular direction is rebuilt from the other two axes; u, v, n keep the handedness of a
    // grid mapped with u along +x and v along -z under a +y normal.
    if (uSingular && vSingular) {
        u = Perpendicular(f.n);
        v = Cross(f.n, u);
    } else if (uSingular) {
        u = Normalize(Cross(v, f.n));
    } else if (vSingular) {
        v = Normalize(Cross(f.n, u));
    }

    if (options & D3DXTANGENT_DONT_ORTHOGONALIZE) {
        f.u = u;
        f.v = v;
    } else if (options & D3DXTANGENT_ORTHOGONALIZE_FROM_V) {
        f.v = Normalize(v - f.n * Dot(f.n, v));
        f.u = Normalize(Cross(f.v, f.n));
        if (Dot(f.u, u) < 0.0f) f.u = f.u * -1.0f;
    } else {
        f.u = Normalize(u - f.n * Dot(f.n, u));
        f.v = Normalize(Cross(f.n, f.u));
        if (Dot(f.v, v) < 0.0f) f.v = f.v * -1.0f;
    }
    if (options & D3DXTANGENT_DONT_NORMALIZE_PARTIALS) {
        f.u = f.u * (Length(c.duRaw) / w);
        f.v = f.v * (Length(c.dvRaw) / w);
    }
    return f;
}

void Store(BYTE* vertex, const D3DVERTEXELEMENT9* element, Vec3 value)
{
    if (element) std::memcpy(vertex + element->Offset, &value, sizeof value);
}

// Where the frame is written: the u and v partials and the normal (each may be absent).
struct Outputs {
    const D3DVERTEXELEMENT9* u;
    const D3DVERTEXELEMENT9* v;
    const D3DVERTEXELEMENT9* n;
};

void StoreFrame(BYTE* vertex, const Outputs& out, const Frame& f)
{
    Store(vertex, out.u, f.u);
    Store(vertex, out.v, f.v);
    Store(vertex, out.n, f.n);
}

// Step 1: each face's derivatives of position along u and v, its normal, area and what it gives
// to each corner. Four faces at a time, so that their vectors are normalised together; lanes past
// the last face normalise zero vectors that are dropped.
std::unique_ptr<FaceFrame[]> ComputeFaceFrames(const LockedMesh& m, const D3DVERTEXELEMENT9* tex, DWORD options)
{
    // Every field of these is written before it is read.
    auto faces = std::make_unique_for_overwrite<FaceFrame[]>(m.numFaces);
    const bool byAngle = !(options & (D3DXTANGENT_WEIGHT_EQUAL | D3DXTANGENT_WEIGHT_BY_AREA));
    for (DWORD first = 0; first < m.numFaces; first += 4) {
        const DWORD lanes = std::min<DWORD>(4, m.numFaces - first);
        Vec3 cross[4] = {}, duRaw[4] = {}, dvRaw[4] = {}, edge[3][4] = {};
        for (DWORD k = 0; k < lanes; ++k) {
            const DWORD f = first + k;
            DWORD i[3] = {m.Index(f * 3), m.Index(f * 3 + 1), m.Index(f * 3 + 2)};
            Vec3 p[3];
            float uv[3][2];  // the first two of the coordinate's two to four floats
            for (int j = 0; j < 3; ++j) {
                p[j] = m.Position(i[j]);
                std::memcpy(uv[j], m.Vertex(i[j]) + tex->Offset, sizeof uv[j]);
            }
            Vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
            float s1 = uv[1][0] - uv[0][0], t1 = uv[1][1] - uv[0][1];
            float s2 = uv[2][0] - uv[0][0], t2 = uv[2][1] - uv[0][1];
            float det = s1 * t2 - s2 * t1;
            cross[k] = Cross(e1, e2);
            if (std::fabs(det) > 1e-12f) {
                duRaw[k] = (e1 * t2 - e2 * t1) * (1.0f / det);
                dvRaw[k] = (e2 * s1 - e1 * s2) * (1.0f / det);
            }
            for (int j = 0; j < 3; ++j) edge[j][k] = p[(j + 1) % 3] - p[j];
        }
        Vec3 normal[4], du[4], dv[4], unitDu[4], unitDv[4], unitNormal[4], edgeDir[3][4];
        float length[4], ignored[4];
        Normalize4(cross, normal, length);
        Normalize4(duRaw, du, ignored);
        Normalize4(dvRaw, dv, ignored);
        Normalize4(du, unitDu, ignored);
        Normalize4(dv, unitDv, ignored);
        Normalize4(normal, unitNormal, ignored);
        if (byAngle)
            for (int j = 0; j < 3; ++j) Normalize4(edge[j], edgeDir[j], ignored);
        for (DWORD k = 0; k < lanes; ++k) {
            FaceFrame& ff = faces[first + k];
            ff.du = du[k];
            ff.dv = dv[k];
            ff.duRaw = duRaw[k];
            ff.dvRaw = dvRaw[k];
            ff.normal = normal[k];
            ff.area = 0.5f * length[k];
            ff.unit = {unitDu[k], unitDv[k], unitNormal[k]};
            // A face without area has no directions to give and does not dilute the others.
            if (ff.area == 0.0f || !byAngle) {
                float w = ff.area == 0.0f ? 0.0f : (options & D3DXTANGENT_WEIGHT_EQUAL) ? 1.0f : ff.area;
                ff.weight[0] = ff.weight[1] = ff.weight[2] = w;
            } else {
                const Vec3 edges[3] = {edgeDir[0][k], edgeDir[1][k], edgeDir[2][k]};
                CornerAnglesFromEdges(edges, ff.weight);
            }
        }
    }
    return faces;
}

// Step 2: the corners grouped by vertex, in face order: those of vertex v are
// corners[firstCorner[v]] up to corners[firstCorner[v + 1]].
struct CornersByVertex {
    std::vector<DWORD> firstCorner;
    std::vector<DWORD> corners;
};

CornersByVertex GroupCornersByVertex(const LockedMesh& m)
{
    CornersByVertex g{std::vector<DWORD>(m.numVertices + 1, 0), std::vector<DWORD>(size_t(m.numFaces) * 3)};
    for (DWORD c = 0; c < m.numFaces * 3; ++c) ++g.firstCorner[m.Index(c) + 1];
    for (DWORD v = 0; v < m.numVertices; ++v) g.firstCorner[v + 1] += g.firstCorner[v];
    std::vector<DWORD> fill(g.firstCorner.begin(), g.firstCorner.end() - 1);
    for (DWORD c = 0; c < m.numFaces * 3; ++c) g.corners[fill[m.Index(c)]++] = c;
    return g;
}

// Step 3: the corners of each vertex gathered into clusters that agree within the thresholds (in
// place, all of a vertex's corners form one). The first cluster of each vertex keeps the vertex's
// number; split copies follow the original vertices in vertex order. cornerCluster gives each
// corner's cluster, the output vertex it uses.
struct Clusters {
    std::vector<Cluster> clusters;
    std::vector<DWORD> cornerCluster;
};

Clusters ClusterCorners(const LockedMesh& m, const FaceFrame* faces, const CornersByVertex& byVertex, bool inPlace,
                        float partialEdgeThreshold, float normalEdgeThreshold)
{
    // Directions are compared normalised: a face's once, a cluster's when it is next compared
    // after a face joined it.
    struct Open {
        Cluster sum;
        Directions unit;
        bool stale;
    };
    Clusters out;
    std::vector<Cluster>& clusters = out.clusters;
    std::vector<Cluster> extra;
    clusters.reserve(m.numVertices);
    out.cornerCluster.resize(size_t(m.numFaces) * 3);
    std::vector<DWORD> firstExtra(m.numVertices);
    std::vector<Open> local;
    for (DWORD v = 0; v < m.numVertices; ++v) {
        local.clear();
        for (DWORD k = byVertex.firstCorner[v]; k < byVertex.firstCorner[v + 1]; ++k) {
            DWORD c = byVertex.corners[k], f = c / 3;
            const FaceFrame& ff = faces[f];
            const Directions& fd = ff.unit;
            size_t chosen = local.size();
            for (size_t j = 0; j < local.size(); ++j) {
                if (inPlace) {
                    chosen = j;
                    break;
                }
                Open& o = local[j];
                if (o.stale) o.unit = {Normalize(o.sum.du), Normalize(o.sum.dv), Normalize(o.sum.normal)};
                o.stale = false;
                if (Agreement(fd.du, o.unit.du) > partialEdgeThreshold &&
                    Agreement(fd.dv, o.unit.dv) > partialEdgeThreshold &&
                    Agreement(fd.normal, o.unit.normal) > normalEdgeThreshold) {
                    chosen = j;
                    break;
                }
            }
            if (chosen == local.size()) local.push_back({Cluster{v}, {}, true});
            const float w = ff.weight[c % 3];
            Cluster& cl = local[chosen].sum;
            cl.du = cl.du + ff.du * w;
            cl.dv = cl.dv + ff.dv * w;
            cl.duRaw = cl.duRaw + ff.duRaw * w;
            cl.dvRaw = cl.dvRaw + ff.dvRaw * w;
            cl.normal = cl.normal + ff.normal * w;
            cl.weight += w;
            local[chosen].stale = true;
            out.cornerCluster[c] = DWORD(chosen);  // the local choice for now; numbered below
        }
        clusters.push_back(local.empty() ? Cluster{v} : local[0].sum);
        firstExtra[v] = DWORD(m.numVertices + extra.size());
        for (size_t j = 1; j < local.size(); ++j) extra.push_back(local[j].sum);
    }
    clusters.insert(clusters.end(), extra.begin(), extra.end());
    for (DWORD c = 0; c < m.numFaces * 3; ++c) {
        DWORD v = m.Index(c), chosen = out.cornerCluster[c];
        out.cornerCluster[c] = chosen == 0 ? v : firstExtra[v] + chosen - 1;
    }
    return out;
}

// Step 4: each cluster's frame, from its sums and, unless normals are calculated, the normal its
// vertex holds.
std::unique_ptr<Frame[]> SolveFrames(const LockedMesh& m, const std::vector<Cluster>& clusters,
                                     const D3DVERTEXELEMENT9* normalIn, DWORD options, float singularThreshold)
{
    auto frames = std::make_unique_for_overwrite<Frame[]>(clusters.size());
    for (size_t k = 0; k < clusters.size(); ++k) {
        float n[4] = {0, 0, 0, 0};
        if (!(options & D3DXTANGENT_CALCULATE_NORMALS)) ReadFloats(m.Vertex(clusters[k].vertex), *normalIn, n);
        frames[k] = Solve(clusters[k], Vec3{n[0], n[1], n[2]}, options, singularThreshold);
    }
    return frames;
}

// Step 5, for a new mesh: the source's vertices copied once per cluster with their frames, its
// attributes and attribute table, and the corners' new vertex numbers.
HRESULT BuildSplitMesh(ID3DXMesh* source, const LockedMesh& m, const Clusters& c, const Frame* frames,
                       const Outputs& outputs, Mesh** result)
{
    *result = nullptr;
    const DWORD newCount = DWORD(c.clusters.size());
    const bool is32 = (source->GetOptions() & D3DXMESH_32BIT) != 0;
    if (!is32 && newCount > kMax16BitVertices) return D3DERR_INVALIDCALL;
    IDirect3DDevice9* device = nullptr;
    source->GetDevice(&device);
    // The device copy is made once the mesh is filled, so that it is uploaded once.
    Mesh* out = nullptr;
    HRESULT hr = Mesh::Create(m.numFaces, newCount, source->GetOptions() & kOptionMask, m.decl, device, &out);
    if (device) device->Release();
    if (FAILED(hr)) return hr;

    BYTE* verts = nullptr;
    out->LockVertexBuffer(0, reinterpret_cast<void**>(&verts));
    for (DWORD k = 0; k < newCount; ++k) {
        BYTE* dst = verts + size_t(k) * m.stride;
        std::memcpy(dst, m.Vertex(c.clusters[k].vertex), m.stride);
        StoreFrame(dst, outputs, frames[k]);
    }
    out->UnlockVertexBuffer();

    DWORD *srcAttr = nullptr, *dstAttr = nullptr;
    source->LockAttributeBuffer(D3DLOCK_READONLY, &srcAttr);
    out->LockAttributeBuffer(0, &dstAttr);
    std::memcpy(dstAttr, srcAttr, m.numFaces * sizeof(DWORD));
    out->UnlockAttributeBuffer();
    source->UnlockAttributeBuffer();
    DWORD tableSize = 0;
    source->GetAttributeTable(nullptr, &tableSize);
    std::vector<D3DXATTRIBUTERANGE> table(tableSize);
    source->GetAttributeTable(table.data(), &tableSize);
    out->SetAttributeTable(table.data(), tableSize);

    // Unlocking the indices brings the table's vertex ranges up to date.
    void* idx = nullptr;
    out->LockIndexBuffer(0, &idx);
    for (DWORD k = 0; k < m.numFaces * 3; ++k) {
        if (is32)
            static_cast<DWORD*>(idx)[k] = c.cornerCluster[k];
        else
            static_cast<WORD*>(idx)[k] = WORD(c.cornerCluster[k]);
    }
    out->UnlockIndexBuffer();
    hr = out->CreateDeviceCopyIfManaged();
    if (FAILED(hr)) {
        out->Release();
        return hr;
    }
    *result = out;
    return D3D_OK;
}

// The source vertex of each new vertex, as a buffer of DWORDs.
HRESULT VertexMapping(const std::vector<Cluster>& clusters, ID3DXBuffer** mapping)
{
    HRESULT hr = D3DXCreateBuffer(DWORD(clusters.size() * sizeof(DWORD)), mapping);
    if (FAILED(hr)) return hr;
    DWORD* map = static_cast<DWORD*>((*mapping)->GetBufferPointer());
    for (size_t k = 0; k < clusters.size(); ++k) map[k] = clusters[k].vertex;
    return D3D_OK;
}

} // namespace

HRESULT WINAPI D3DXComputeTangentFrameEx(ID3DXMesh* pMesh, DWORD dwTextureInSemantic, DWORD dwTextureInIndex,
                                         DWORD dwUPartialOutSemantic, DWORD dwUPartialOutIndex,
                                         DWORD dwVPartialOutSemantic, DWORD dwVPartialOutIndex,
                                         DWORD dwNormalOutSemantic, DWORD dwNormalOutIndex, DWORD dwOptions,
                                         const DWORD* /*pdwAdjacency*/, FLOAT fPartialEdgeThreshold,
                                         FLOAT fSingularPointThreshold, FLOAT fNormalEdgeThreshold,
                                         ID3DXMesh** ppMeshOut, ID3DXBuffer** ppVertexMapping)
{
    if (ppMeshOut) *ppMeshOut = nullptr;
    if (ppVertexMapping) *ppVertexMapping = nullptr;
    const bool inPlace = (dwOptions & D3DXTANGENT_GENERATE_IN_PLACE) != 0;
    const bool calculateNormals = (dwOptions & D3DXTANGENT_CALCULATE_NORMALS) != 0;
    if (!pMesh || (!inPlace && !ppMeshOut)) return D3DERR_INVALIDCALL;
    if (std::isnan(fPartialEdgeThreshold) || std::isnan(fSingularPointThreshold) || std::isnan(fNormalEdgeThreshold))
        return D3DERR_INVALIDCALL;

    LockedMesh m;
    HRESULT hr = m.Lock(pMesh, inPlace ? 0 : D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    bool bad = false;
    const D3DVERTEXELEMENT9* tex = dwTextureInSemantic <= 0xFF && dwTextureInIndex <= 0xFF
                                       ? FindElement(m.decl, dwTextureInSemantic, dwTextureInIndex)
                                       : nullptr;
    const Outputs outputs{Output(m.decl, dwUPartialOutSemantic, dwUPartialOutIndex, &bad),
                          Output(m.decl, dwVPartialOutSemantic, dwVPartialOutIndex, &bad),
                          Output(m.decl, dwNormalOutSemantic, dwNormalOutIndex, &bad)};
    if (bad || !tex || tex->Type < D3DDECLTYPE_FLOAT2 || tex->Type > D3DDECLTYPE_FLOAT4) return D3DERR_INVALIDCALL;
    if (!calculateNormals && !outputs.n) return D3DERR_INVALIDCALL;

    try {
        std::unique_ptr<FaceFrame[]> faces = ComputeFaceFrames(m, tex, dwOptions);
        Clusters clusters = ClusterCorners(m, faces.get(), GroupCornersByVertex(m), inPlace, fPartialEdgeThreshold,
                                           fNormalEdgeThreshold);
        std::unique_ptr<Frame[]> frames =
            SolveFrames(m, clusters.clusters, outputs.n, dwOptions, fSingularPointThreshold);

        if (inPlace) {
            for (DWORD v = 0; v < m.numVertices; ++v) StoreFrame(m.Vertex(v), outputs, frames[v]);
            return D3D_OK;
        }
        Mesh* out = nullptr;
        hr = BuildSplitMesh(pMesh, m, clusters, frames.get(), outputs, &out);
        if (FAILED(hr)) return hr;
        if (ppVertexMapping) {
            hr = VertexMapping(clusters.clusters, ppVertexMapping);
            if (FAILED(hr)) {
                out->Release();
                return hr;
            }
        }
        *ppMeshOut = out;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
