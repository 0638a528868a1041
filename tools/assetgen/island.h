// The island's shape, shared by the island mesh and the palms standing on it.
#pragma once

#include "tools/assetgen/vec.h"

namespace assetgen {

// Ground height at (x, z) in scene units; 0 is the water level. Above water only inside the
// island, which lies in front of the starting camera; deeper than 1 unit at the mesh's rim.
float IslandHeight(float x, float z);

// Centre of the island and its footprint on the water: points whose normalised coast radius
// (see IslandCoastRadius) is below 1 are land.
constexpr float kIslandCentreX = 2.0f;
constexpr float kIslandCentreZ = 18.0f;

// Distance from the centre in units of the local coast radius: 1 on the shore line.
float IslandCoastRadius(float x, float z);

// Where the stone chest stands (the ground is levelled around it).
constexpr float kChestX = 4.0f;
constexpr float kChestZ = 8.5f;

}  // namespace assetgen
