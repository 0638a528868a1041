// Vertex-cache efficiency of the scene's generated meshes before and after
// OptimizeInplace(D3DXMESHOPT_VERTEXCACHE): the average cache miss ratio (vertex transforms per
// triangle) of a 32-entry FIFO cache, reported as counters; the timed loop is the optimisation.
// Then each mesh step of the scene's start-up on its own: the water grid's adjacency and
// optimisation, and the shipped meshes' loading, optimisation and the island's tangent frame.
#include "tests/mesh/mesh_decls.h"
#include "util/d3dutil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr size_t kCacheSize = 32;

// Misses of a FIFO post-transform cache per triangle over the index list.
double AverageCacheMissRatio(const std::vector<DWORD>& indices)
{
    std::deque<DWORD> cache;
    size_t misses = 0;
    for (DWORD i : indices) {
        if (std::find(cache.begin(), cache.end(), i) != cache.end()) continue;
        ++misses;
        cache.push_back(i);
        if (cache.size() > kCacheSize) cache.pop_front();
    }
    return indices.empty() ? 0.0 : double(misses) / double(indices.size() / 3);
}

std::vector<DWORD> Indices(ID3DXMesh* mesh)
{
    std::vector<DWORD> out(mesh->GetNumFaces() * 3);
    void* data = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = (mesh->GetOptions() & D3DXMESH_32BIT) ? static_cast<DWORD*>(data)[k] : static_cast<WORD*>(data)[k];
    mesh->UnlockIndexBuffer();
    return out;
}

// The water's grid: 128 x 128 vertices in a system-memory mesh, as the water builds it.
ID3DXMesh* WaterGrid()
{
    const D3DVERTEXELEMENT9 decl[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    BuildTriGrid(128, 128, 1.0f, 1.0f, D3DXVECTOR3(0, 0, 0), verts, indices);
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMesh(DWORD(indices.size() / 3), DWORD(verts.size()), D3DXMESH_SYSTEMMEM, decl, nullptr,
                              &mesh)))
        return nullptr;
    BYTE* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    for (size_t k = 0; k < verts.size(); ++k) std::memcpy(v + k * 20, &verts[k], 12);
    mesh->UnlockVertexBuffer();
    WORD* i = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i));
    for (size_t k = 0; k < indices.size(); ++k) i[k] = WORD(indices[k]);
    mesh->UnlockIndexBuffer();
    return mesh;
}

void ReportOptimisation(benchmark::State& state, ID3DXMesh* source)
{
    if (!source) {
        state.SkipWithError("mesh creation failed");
        return;
    }
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    source->GetDeclaration(decl);
    const double before = AverageCacheMissRatio(Indices(source));
    std::vector<DWORD> adjacency(source->GetNumFaces() * 3);
    source->GenerateAdjacency(EPSILON, adjacency.data());
    ID3DXMesh* optimised = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        SafeRelease(optimised);
        source->CloneMesh(D3DXMESH_SYSTEMMEM | (source->GetOptions() & D3DXMESH_32BIT), decl, nullptr, &optimised);
        state.ResumeTiming();
        optimised->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), nullptr, nullptr, nullptr);
    }
    state.counters["acmr_before"] = before;
    state.counters["acmr_after"] = AverageCacheMissRatio(Indices(optimised));
    state.counters["triangles"] = source->GetNumFaces();
    SafeRelease(optimised);
}

void BM_WaterGridVertexCache(benchmark::State& state)
{
    ID3DXMesh* grid = WaterGrid();
    ReportOptimisation(state, grid);
    SafeRelease(grid);
}
BENCHMARK(BM_WaterGridVertexCache)->Unit(benchmark::kMillisecond);

// The sky's sphere, 30 slices and 30 stacks, made on a device in an offscreen window.
void BM_SkySphereVertexCache(benchmark::State& state)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "MeshBench";
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, "MeshBench", "mesh", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ID3DXMesh* sphere = nullptr;
    if (d3d && SUCCEEDED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
        D3DXCreateSphere(device, 10000.0f, 30, 30, &sphere, nullptr);
    ReportOptimisation(state, sphere);
    SafeRelease(sphere);
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) DestroyWindow(window);
}
BENCHMARK(BM_SkySphereVertexCache)->Unit(benchmark::kMillisecond);

// ---- start-up steps -------------------------------------------------------------------------------

void BM_WaterGridAdjacency(benchmark::State& state)
{
    ID3DXMesh* grid = WaterGrid();
    if (!grid) return state.SkipWithError("mesh creation failed");
    std::vector<DWORD> adjacency(grid->GetNumFaces() * 3);
    for (auto _ : state) {
        grid->GenerateAdjacency(EPSILON, adjacency.data());
        benchmark::DoNotOptimize(adjacency.data());
    }
    SafeRelease(grid);
}
BENCHMARK(BM_WaterGridAdjacency)->Unit(benchmark::kMillisecond);

// The water's own call: vertex cache and attribute sort, with the grid's adjacency.
void BM_WaterGridOptimizeInplace(benchmark::State& state)
{
    ID3DXMesh* grid = WaterGrid();
    if (!grid) return state.SkipWithError("mesh creation failed");
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    grid->GetDeclaration(decl);
    std::vector<DWORD> adjacency(grid->GetNumFaces() * 3);
    grid->GenerateAdjacency(EPSILON, adjacency.data());
    for (auto _ : state) {
        state.PauseTiming();
        ID3DXMesh* copy = nullptr;
        grid->CloneMesh(D3DXMESH_SYSTEMMEM, decl, nullptr, &copy);
        state.ResumeTiming();
        copy->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr,
                              nullptr);
        state.PauseTiming();
        SafeRelease(copy);
        state.ResumeTiming();
    }
    SafeRelease(grid);
}
BENCHMARK(BM_WaterGridOptimizeInplace)->Unit(benchmark::kMillisecond);

// A shipped mesh as LoadMeshFile reads it: system memory, with adjacency.
ID3DXMesh* LoadShipped(const char* file, ID3DXBuffer** adjacency)
{
    ID3DXMesh* mesh = nullptr;
    DWORD numMaterials = 0;
    std::string path = std::string(LV_ASSET_DIR) + "/" + file;
    if (FAILED(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, nullptr, adjacency, nullptr, nullptr,
                                 &numMaterials, &mesh)))
        return nullptr;
    return mesh;
}

void BM_LoadMeshFromX(benchmark::State& state, const char* file)
{
    for (auto _ : state) {
        ID3DXBuffer* adjacency = nullptr;
        ID3DXMesh* mesh = LoadShipped(file, &adjacency);
        if (!mesh) return state.SkipWithError("the mesh does not load");
        state.counters["triangles"] = mesh->GetNumFaces();
        SafeRelease(adjacency);
        SafeRelease(mesh);
    }
}
BENCHMARK_CAPTURE(BM_LoadMeshFromX, island, "chestonland.x")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMeshFromX, palm, "palmtree.x")->Unit(benchmark::kMillisecond);

// LoadMeshFile's optimisation of the position, normal, texture-coordinate clone.
void BM_OptimizeLoaded(benchmark::State& state, const char* file)
{
    ID3DXBuffer* adjacency = nullptr;
    ID3DXMesh* loaded = LoadShipped(file, &adjacency);
    if (!loaded) return state.SkipWithError("the mesh does not load");
    ID3DXMesh* clone = nullptr;
    loaded->CloneMesh(D3DXMESH_SYSTEMMEM, meshtest::kPosNormalTexDecl, nullptr, &clone);
    for (auto _ : state) {
        ID3DXMesh* optimised = nullptr;
        clone->Optimize(D3DXMESH_SYSTEMMEM | D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                        static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr, &optimised);
        SafeRelease(optimised);
    }
    SafeRelease(clone);
    SafeRelease(loaded);
    SafeRelease(adjacency);
}
BENCHMARK_CAPTURE(BM_OptimizeLoaded, island, "chestonland.x")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeLoaded, palm, "palmtree.x")->Unit(benchmark::kMillisecond);

// The island's normal-map preparation with the scene's thresholds.
void BM_IslandTangentFrame(benchmark::State& state)
{
    ID3DXMesh* loaded = LoadShipped("chestonland.x", nullptr);
    if (!loaded) return state.SkipWithError("the mesh does not load");
    ID3DXMesh* clone = nullptr;
    loaded->CloneMesh(D3DXMESH_SYSTEMMEM, meshtest::kNormalMapDecl, nullptr, &clone);
    for (auto _ : state) {
        ID3DXMesh* prepared = nullptr;
        D3DXComputeTangentFrameEx(clone, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0, D3DDECLUSAGE_TANGENT, 0,
                                  D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f, 0.25f, 0.01f, &prepared, nullptr);
        state.counters["vertices_out"] = prepared ? prepared->GetNumVertices() : 0;
        SafeRelease(prepared);
    }
    SafeRelease(clone);
    SafeRelease(loaded);
}
BENCHMARK(BM_IslandTangentFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
