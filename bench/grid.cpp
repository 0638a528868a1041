// BuildTriGrid for the largest terrain grid the scene's blocks cover completely, 513 x 513.
#include "util/d3dutil.h"

#include <benchmark/benchmark.h>

static void BuildTriGrid513(benchmark::State& state)
{
    const int n = 513;
    std::vector<D3DXVECTOR3> verts;
    std::vector<DWORD> indices;
    for (auto _ : state) {
        // Fresh vectors each time, as the terrain's construction does.
        std::vector<D3DXVECTOR3>().swap(verts);
        std::vector<DWORD>().swap(indices);
        BuildTriGrid(n, n, 1.0f, 1.0f, D3DXVECTOR3(0, 0, 0), verts, indices);
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(indices.data());
    }
    // Seconds per vertex (shown with an SI prefix, "n" for nanoseconds).
    state.counters["per_vertex"] =
        benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BuildTriGrid513)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
