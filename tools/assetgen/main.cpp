// assetgen <outdir>: writes every mesh, texture, cube map and height map the viewer and the
// terrain read, and the programs' icon, from fixed seeds, so that each run gives the same bytes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/assetgen/assetgen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen <outdir>\n");
    return 2;
  }
  std::string dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "assetgen: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  if (dir.back() != '/') dir += '/';

  using Clock = std::chrono::steady_clock;
  struct Stage {
    const char* name;
    bool (*run)(const std::string&);
  };
  const Stage stages[] = {{"island", assetgen::GenerateIsland}, {"palms", assetgen::GeneratePalms},
                          {"sky", assetgen::GenerateSky},       {"water", assetgen::GenerateWaterMaps},
                          {"terrain", assetgen::GenerateTerrain}, {"icon", assetgen::GenerateIcon}};
  std::string timings;
  Clock::time_point start = Clock::now();
  for (const Stage& stage : stages) {
    Clock::time_point stageStart = Clock::now();
    if (!stage.run(dir)) return 1;
    char line[64];
    std::snprintf(line, sizeof line, " %s %.2f s", stage.name,
                  std::chrono::duration<double>(Clock::now() - stageStart).count());
    timings += line;
  }
  std::printf("assetgen: wrote the assets to %s in %.2f s (%s)\n", dir.c_str(),
              std::chrono::duration<double>(Clock::now() - start).count(), timings.c_str() + 1);
  return 0;
}
