// The generators, one per group of files. Each writes its files into `dir` (ending in '/') and
// returns false, after printing which file failed, when one cannot be written.
#pragma once

#include <string>

namespace assetgen {

// "chestonland.x" with "ground_diffuse.bmp", "floor_nmap.bmp", "bricks_diffuse.bmp", "bricks_nmap.bmp".
bool GenerateIsland(const std::string& dir);
// "palmtree.x" with "palm_bark.bmp" and "palm_leaf.bmp".
bool GeneratePalms(const std::string& dir);
// "grassenvmap1024.dds".
bool GenerateSky(const std::string& dir);
// "wave0.dds", "wave1.dds" and "whitetex.dds".
bool GenerateWaterMaps(const std::string& dir);
// "heightmap129.raw", "heightmap257.raw", "grass.dds", "dirt.dds", "stone.dds", "blendmap.dds".
bool GenerateTerrain(const std::string& dir);
// "icons/hicolor/<n>x<n>/apps/lagoonview.png" at the icon theme's sizes and
// "icons/hicolor/scalable/apps/lagoonview.svg".
bool GenerateIcon(const std::string& dir);

}  // namespace assetgen
