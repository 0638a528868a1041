// Vertex-cache efficiency of the scene's generated meshes before and after
// OptimizeInplace(D3DXMESHOPT_VERTEXCACHE): the average cache miss ratio (vertex transforms per
// triangle) of a 32-entry FIFO cache, reported as counters; the timed loop is the optimisation.
#include "util/d3dutil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>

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

} // namespace

BENCHMARK_MAIN();
