// What the tests and benchmarks read inside the system's classes, which name this struct their
// friend: the parts a constructor built, an effect's parameters, the water's scroll, the terrain's
// blocks, the overlay's frame-rate window and text. The classes' own interfaces stay as the
// system uses them.
#pragma once

#include "scene/main.h"
#include "scene/sky.h"
#include "scene/water.h"
#include "stats/gfxstats.h"
#include "terrain/terrain.h"

#include <list>
#include <vector>

struct SystemAccess {
    // WaterDemo: the scene's parts as the constructor built them.
    static GfxStats* gfxStats(WaterDemo& d) { return d.mGfxStats; }
    static Water* water(WaterDemo& d) { return d.mWater; }
    static Sky* sky(WaterDemo& d) { return d.mSky; }
    static ID3DXMesh* sceneMesh(WaterDemo& d) { return d.mSceneMesh; }
    static ID3DXMesh* palmMesh(WaterDemo& d) { return d.mPalmMesh; }
    static ID3DXEffect* effect(WaterDemo& d) { return d.mFX; }
    static const DirLight& light(WaterDemo& d) { return d.mLight; }

    // The sky's and the water's effects, the water's grid mesh and scroll offsets.
    static ID3DXEffect* effect(Sky& s) { return s.mFX; }
    static ID3DXEffect* effect(Water& w) { return w.mFX; }
    static ID3DXMesh* mesh(Water& w) { return w.mMesh; }
    static const D3DXVECTOR2& waveMapOffset0(Water& w) { return w.mWaveMapOffset0; }
    static const D3DXVECTOR2& waveMapOffset1(Water& w) { return w.mWaveMapOffset1; }

    // The terrain's blocks in build order (row by row from the +z edge, west to east), its effect
    // (null when "Terrain.fx" failed to build), and the culled, sorted list its draw draws.
    static const std::vector<Terrain::SubGrid>& subGrids(Terrain& t) { return t.mSubGrids; }
    static ID3DXEffect* effect(Terrain& t) { return t.mFX; }
    static std::list<Terrain::SubGrid> visibleSubGrids(const std::vector<Terrain::SubGrid>& blocks)
    {
        return Terrain::visibleSubGrids(blocks);
    }

    // The overlay's process-wide state: a new frame-rate window, and the last display's text.
    static void restartFrameWindow()
    {
        GfxStats::frameCount = 0.0f;
        GfxStats::elapsedSeconds = 0.0f;
    }
    static const char* text() { return GfxStats::buffer; }
};
