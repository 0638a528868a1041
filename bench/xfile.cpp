// Loading a 200 000-triangle .x file, text and binary: our reader (file read, parse, merged mesh
// and triangle list) against assimp's aiImportFile without post-processing, in one run. The ratio
// of assimp's time to ours is printed after the table.
#include "platform/d3dx9/xfile.h"
#include "tests/xfile/fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#if LV_HAVE_ASSIMP
#include <assimp/cimport.h>
#include <assimp/scene.h>
#endif

namespace {

constexpr std::uint32_t kCells = 317;  // 317 x 317 squares: 200 978 triangles

const std::string& FilePath(bool binary)
{
    static std::map<bool, std::string> paths;
    auto it = paths.find(binary);
    if (it != paths.end()) return it->second;
    xw::XWriter w(binary ? xw::Form::Binary : xw::Form::Text);
    xw::WriteGrid(w, kCells);
    return paths[binary] = xw::WriteTemp(binary ? "bench-binary" : "bench-text", w.file());
}

void Ours(benchmark::State& state, bool binary)
{
    const std::string& path = FilePath(binary);
    for (auto _ : state) {
        XFileMesh mesh;
        std::string error;
        if (XFileLoad(path.c_str(), &mesh, &error) != XFileStatus::Ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        XFileVertices vertices;
        XFileBuildVertices(mesh, &vertices);
        benchmark::DoNotOptimize(vertices.indices.data());
        state.counters["triangles"] = static_cast<double>(vertices.attributes.size());
    }
}

#if LV_HAVE_ASSIMP
void Assimp(benchmark::State& state, bool binary)
{
    const std::string& path = FilePath(binary);
    for (auto _ : state) {
        const aiScene* scene = aiImportFile(path.c_str(), 0);
        if (!scene) {
            state.SkipWithError(aiGetErrorString());
            return;
        }
        state.counters["triangles"] = scene->mNumMeshes ? scene->mMeshes[0]->mNumFaces : 0;
        aiReleaseImport(scene);
    }
}
BENCHMARK_CAPTURE(Assimp, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Assimp, binary, true)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(Ours, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, binary, true)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that main can print the ratios.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0) seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* form : {"text", "binary"}) {
        auto ours = reporter.seconds.find(std::string("Ours/") + form);
        auto theirs = reporter.seconds.find(std::string("Assimp/") + form);
        if (ours != reporter.seconds.end() && theirs != reporter.seconds.end())
            std::printf("%s: ours %.2f ms, assimp %.2f ms, assimp / ours = %.1fx\n", form, ours->second * 1e3,
                        theirs->second * 1e3, theirs->second / ours->second);
    }
    for (bool binary : {false, true}) std::remove(FilePath(binary).c_str());
    benchmark::Shutdown();
    return 0;
}
