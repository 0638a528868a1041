// Camera::isVisible over 4096 boxes, half of them inside the demo's view and the rest outside one
// plane or another, spread over all six.
#include "camera/camera.h"

#include <benchmark/benchmark.h>

#include <vector>

static std::vector<AABB> MakeBoxes()
{
    // In view space of a fresh camera (eye at the origin looking down +z), with the demo's lens.
    const D3DXVECTOR3 outside[] = {
        {0, 0, -50},    // behind the near plane
        {0, 0, 6000},   // beyond the far plane
        {-900, 0, 500}, // left
        {900, 0, 500},  // right
        {0, 700, 500},  // above
        {0, -700, 500}, // below
    };
    std::vector<AABB> boxes;
    for (int i = 0; i < 4096; ++i) {
        D3DXVECTOR3 c;
        if (i % 2 == 0) {
            float t = static_cast<float>(i) / 4096.0f;
            float z = 40.0f + t * 4000.0f;
            c = D3DXVECTOR3((t - 0.5f) * 0.5f * z, (0.5f - t) * 0.3f * z, z);
        } else {
            c = outside[(i / 2) % 6];
            c.x += static_cast<float>(i % 7);
        }
        AABB box;
        box.minPt = c - D3DXVECTOR3(16, 16, 16);
        box.maxPt = c + D3DXVECTOR3(16, 16, 16);
        boxes.push_back(box);
    }
    return boxes;
}

static void IsVisible4096(benchmark::State& state)
{
    Camera camera;
    camera.setLens(D3DX_PI * 0.25f, 800.0f / 600.0f, 1.0f, 5000.0f);
    std::vector<AABB> boxes = MakeBoxes();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const AABB& box : boxes) visible += camera.isVisible(box) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
    // Seconds per box (shown with an SI prefix, "n" for nanoseconds).
    state.counters["per_box"] = benchmark::Counter(
        static_cast<double>(boxes.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(IsVisible4096)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
