// A 2049 x 2049 terrain (4 096 blocks, dx = dz = 2) on an offscreen device: culling and sorting its
// blocks for one frame, seen walking on the ground and from high above, and height queries.
// Run with SDL_VIDEODRIVER=offscreen (set here unless already set).
#include "app/d3dapp.h"
#include "camera/camera.h"
#include "terrain/terrain.h"
#include "util/vertex.h"
#include "tests/support/system_access.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kSize = 2049;
constexpr float kSpacing = 2.0f;

struct World {
    std::unique_ptr<D3DApp> app;
    Camera camera;
    std::unique_ptr<Terrain> terrain;
};

// Rolling hills written to a temporary RAW file.
std::string WriteHeights()
{
    std::string path = "/tmp/lv-bench-terrain-" + std::to_string(getpid()) + ".raw";
    std::vector<unsigned char> samples(static_cast<size_t>(kSize) * kSize);
    for (unsigned i = 0; i < kSize; ++i)
        for (unsigned j = 0; j < kSize; ++j)
            samples[static_cast<size_t>(i) * kSize + j] =
                static_cast<unsigned char>(128.0 + 100.0 * std::sin(i / 60.0) * std::cos(j / 45.0));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(samples.data(), 1, samples.size(), f);
        std::fclose(f);
    }
    return path;
}

World& TheWorld()
{
    static World* world = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LAGOONVIEW_MSGBOX", "stderr", 0);
        if (chdir(LV_ASSET_DIR) != 0) std::perror(LV_ASSET_DIR);
        World* w = new World;
        gCamera = &w->camera;
        w->app = std::make_unique<D3DApp>(GetModuleHandle(nullptr), "Lagoonview", D3DDEVTYPE_HAL,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING);
        gd3dApp = w->app.get();
        CreateVertexDeclarations();
        std::string heights = WriteHeights();
        w->terrain = std::make_unique<Terrain>(kSize, kSize, kSpacing, kSpacing, heights, "grass.dds", "dirt.dds",
                                               "stone.dds", "blendmap.dds", 0.5f, 0.0f);
        std::remove(heights.c_str());
        w->camera.setLens(D3DX_PI * 0.25f, 800.0f / 600.0f, 1.0f, 5000.0f);
        return w;
    }();
    return *world;
}

void CullAndSort(benchmark::State& state, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                 const D3DXVECTOR3& up)
{
    World& w = TheWorld();
    w.camera.lookAt(eye, target, up);
    size_t visible = 0;
    for (auto _ : state) {
        std::list<Terrain::SubGrid> list = SystemAccess::visibleSubGrids(SystemAccess::subGrids(*w.terrain));
        visible = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["blocks"] = static_cast<double>(SystemAccess::subGrids(*w.terrain).size());
    state.counters["visible"] = static_cast<double>(visible);
}

// At eye height in the middle, looking along the ground: the far plane reaches every edge.
void CullAndSortWalking(benchmark::State& state)
{
    float y = TheWorld().terrain->getHeight(0.0f, 0.0f) + 2.5f;
    CullAndSort(state, D3DXVECTOR3(0, y, 0), D3DXVECTOR3(1, y, 1), D3DXVECTOR3(0, 1, 0));
}
BENCHMARK(CullAndSortWalking)->Unit(benchmark::kMicrosecond);

// From high above: every block is visible and sorted.
void CullAndSortOverview(benchmark::State& state)
{
    CullAndSort(state, D3DXVECTOR3(0, 4900, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
}
BENCHMARK(CullAndSortOverview)->Unit(benchmark::kMicrosecond);

void GetHeight(benchmark::State& state, const std::vector<D3DXVECTOR2>& positions)
{
    Terrain& terrain = *TheWorld().terrain;
    float sum = 0.0f;
    for (auto _ : state) {
        for (const D3DXVECTOR2& p : positions) sum += terrain.getHeight(p.x, p.y);
        benchmark::DoNotOptimize(sum);
    }
    // Seconds per query (shown with an SI prefix, "n" for nanoseconds).
    state.counters["per_query"] = benchmark::Counter(static_cast<double>(positions.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Random positions all over the terrain (mostly cache misses in its 16 MB of heights), the last
// eighth of them beyond its edges.
void GetHeightScattered(benchmark::State& state)
{
    const float half = 0.5f * (kSize - 1) * kSpacing;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(-half, half), beyond(-2 * half, 2 * half);
    std::vector<D3DXVECTOR2> positions(4096);
    for (size_t k = 0; k < positions.size(); ++k)
        positions[k] = k < positions.size() * 7 / 8 ? D3DXVECTOR2(inside(random), inside(random))
                                                    : D3DXVECTOR2(beyond(random), beyond(random));
    GetHeight(state, positions);
}
BENCHMARK(GetHeightScattered)->Unit(benchmark::kMicrosecond);

// A walk: each position a third of a cell from the previous one, as the camera asks frame by frame.
void GetHeightAlongAWalk(benchmark::State& state)
{
    std::vector<D3DXVECTOR2> positions(4096);
    for (size_t k = 0; k < positions.size(); ++k) {
        float t = static_cast<float>(k) * kSpacing / 3.0f;
        positions[k] = D3DXVECTOR2(-300.0f + 0.8f * t, 200.0f - 0.6f * t);
    }
    GetHeight(state, positions);
}
BENCHMARK(GetHeightAlongAWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
