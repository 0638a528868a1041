// The shared records, constants, light and material builders and random helpers.
#include "util/d3dutil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(Records, MtrlAndDirLightArePackedFloatsInFieldOrder)
{
    EXPECT_EQ(sizeof(Mtrl), 52u);
    EXPECT_EQ(offsetof(Mtrl, diffuse), 16u);
    EXPECT_EQ(offsetof(Mtrl, spec), 32u);
    EXPECT_EQ(offsetof(Mtrl, specPower), 48u);
    EXPECT_EQ(sizeof(DirLight), 60u);
    EXPECT_EQ(offsetof(DirLight, diffuse), 16u);
    EXPECT_EQ(offsetof(DirLight, spec), 32u);
    EXPECT_EQ(offsetof(DirLight, dirW), 48u);

    // What an effect receives: 13 floats, white colours and power 8.
    Mtrl m;
    float raw[13];
    std::memcpy(raw, &m, sizeof(raw));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(raw[i], 1.0f) << i;
    EXPECT_EQ(raw[12], 8.0f);
}

TEST(Records, NewBoxIsInvertedAndCentredOnTheOrigin)
{
    AABB box;
    EXPECT_EQ(box.minPt, D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.maxPt, D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    EXPECT_EQ(box.center(), D3DXVECTOR3(0, 0, 0));
    box.minPt = D3DXVECTOR3(-1, 2, 4);
    box.maxPt = D3DXVECTOR3(3, 2, 10);
    EXPECT_EQ(box.center(), D3DXVECTOR3(1, 2, 7));
}

TEST(Records, ColourAndMaterialConstants)
{
    EXPECT_EQ(WHITE, D3DXCOLOR(1, 1, 1, 1));
    EXPECT_EQ(BLACK, D3DXCOLOR(0, 0, 0, 1));
    EXPECT_EQ(RED, D3DXCOLOR(1, 0, 0, 1));
    EXPECT_EQ(GREEN, D3DXCOLOR(0, 1, 0, 1));
    EXPECT_EQ(BLUE, D3DXCOLOR(0, 0, 1, 1));
    EXPECT_EQ(EPSILON, 0.001f);

    struct { const D3DXCOLOR& argb; D3DXCOLOR expected; const D3DMATERIAL9& mtrl; } cases[] = {
        {ARGB_WHITE, {1, 1, 1, 1}, MTRL_WHITE},   {ARGB_BLACK, {0, 0, 0, 1}, MTRL_BLACK},
        {ARGB_RED, {1, 0, 0, 1}, MTRL_RED},       {ARGB_GREEN, {0, 1, 0, 1}, MTRL_GREEN},
        {ARGB_BLUE, {0, 0, 1, 1}, MTRL_BLUE},     {ARGB_YELLOW, {1, 1, 0, 1}, MTRL_YELLOW},
        {ARGB_CYAN, {0, 1, 1, 1}, MTRL_CYAN},     {ARGB_MAGENTA, {1, 0, 1, 1}, MTRL_MAGENTA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.argb, c.expected);
        EXPECT_EQ(D3DXCOLOR(c.mtrl.Ambient), c.expected);
        EXPECT_EQ(D3DXCOLOR(c.mtrl.Diffuse), c.expected);
        EXPECT_EQ(D3DXCOLOR(c.mtrl.Specular), c.expected);
        EXPECT_EQ(D3DXCOLOR(c.mtrl.Emissive), D3DXCOLOR(0, 0, 0, 1));
        EXPECT_EQ(c.mtrl.Power, 2.0f);
    }
}

TEST(Builders, LightsSetTheirFieldsAndClearTheRest)
{
    const D3DXVECTOR3 pos(1, 2, 3), dir(0, -1, 0);
    const D3DXCOLOR col(1.0f, 0.5f, 0.25f, 1.0f);
    const float k = 0.6f;  // the float 0x3F19999A
    const D3DXCOLOR scaled(1.0f * k, 0.5f * k, 0.25f * k, 1.0f * k);

    D3DLIGHT9 dirLight = MakeDirectionalLight(&dir, &col);
    D3DLIGHT9 point = MakePointLight(&pos, &col);
    D3DLIGHT9 spot = MakeSpotLight(&pos, &dir, &col);

    struct Expected {
        const char* name;
        const D3DLIGHT9& l;
        D3DLIGHTTYPE type;
        D3DXCOLOR ambient;
        D3DXVECTOR3 position, direction;
        float range, falloff, att0, theta, phi;
    } cases[] = {
        {"directional", dirLight, D3DLIGHT_DIRECTIONAL, scaled, {0, 0, 0}, dir, 0, 0, 0, 0, 0},
        {"point", point, D3DLIGHT_POINT, scaled, pos, {0, 0, 0}, 1000, 1, 1, 0, 0},
        {"spot", spot, D3DLIGHT_SPOT, {0, 0, 0, 0}, pos, dir, 1000, 1, 1, 0.4f, 0.9f},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.l.Type, e.type);
        EXPECT_EQ(D3DXCOLOR(e.l.Ambient), e.ambient);
        EXPECT_EQ(D3DXCOLOR(e.l.Diffuse), col);
        EXPECT_EQ(D3DXCOLOR(e.l.Specular), scaled);
        EXPECT_EQ(D3DXVECTOR3(e.l.Position), e.position);
        EXPECT_EQ(D3DXVECTOR3(e.l.Direction), e.direction);
        EXPECT_EQ(e.l.Range, e.range);
        EXPECT_EQ(e.l.Falloff, e.falloff);
        EXPECT_EQ(e.l.Attenuation0, e.att0);
        EXPECT_EQ(e.l.Attenuation1, 0.0f);
        EXPECT_EQ(e.l.Attenuation2, 0.0f);
        EXPECT_EQ(e.l.Theta, e.theta);
        EXPECT_EQ(e.l.Phi, e.phi);
    }
}

TEST(Builders, MaterialTakesItsArgumentsInOrder)
{
    D3DMATERIAL9 m = MakeMaterial(RED, GREEN, BLUE, WHITE, 16.0f);
    EXPECT_EQ(D3DXCOLOR(m.Ambient), RED);
    EXPECT_EQ(D3DXCOLOR(m.Diffuse), GREEN);
    EXPECT_EQ(D3DXCOLOR(m.Specular), BLUE);
    EXPECT_EQ(D3DXCOLOR(m.Emissive), WHITE);
    EXPECT_EQ(m.Power, 16.0f);
}

TEST(Random, EmptyRangeReturnsTheFirstArgumentWithoutDrawing)
{
    std::srand(1234);
    int first = std::rand();
    std::srand(1234);
    EXPECT_EQ(RandomFloat(2.0f, 2.0f), 2.0f);
    EXPECT_EQ(RandomFloat(3.0f, 1.0f), 3.0f);
    EXPECT_EQ(std::rand(), first);
}

TEST(Random, UnitRangeGivesMultiplesOfATenThousandth)
{
    std::vector<int> draws;
    std::srand(99);
    for (int n = 0; n < 1000; ++n) draws.push_back(std::rand() % 10001);
    std::srand(99);
    for (int r : draws) {
        float f = RandomFloat(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        ASSERT_EQ(f, static_cast<float>(r) * 0.0001f);
    }
    std::srand(5);
    int r = std::rand() % 10001;
    std::srand(5);
    EXPECT_EQ(RandomFloat(-4.0f, 6.0f), -4.0f + 10.0f * (static_cast<float>(r) * 0.0001f));
}

TEST(Random, VecDrawsXYZInOrderAndNormalises)
{
    std::srand(7);
    float x = RandomFloat(-1, 1), y = RandomFloat(-1, 1), z = RandomFloat(-1, 1);
    float len = std::sqrt(x * x + y * y + z * z);
    std::srand(7);
    D3DXVECTOR3 v;
    RandomVec(&v);
    EXPECT_NEAR(v.x, x / len, 1e-6f);
    EXPECT_NEAR(v.y, y / len, 1e-6f);
    EXPECT_NEAR(v.z, z / len, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&v), 1.0f, 1e-6f);
}

}  // namespace
