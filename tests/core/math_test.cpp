// D3DX math against values worked out by hand.
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tol = 1e-5f)
{
    for (UINT i = 0; i < 4; ++i)
        for (UINT j = 0; j < 4; ++j) EXPECT_NEAR(expected(i, j), actual(i, j), tol) << "element " << i << "," << j;
}

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tol = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

TEST(Math, LayoutsMatchThePlatformRecords)
{
    EXPECT_EQ(sizeof(D3DXVECTOR2), 8u);
    EXPECT_EQ(sizeof(D3DXVECTOR3), 12u);
    EXPECT_EQ(sizeof(D3DXVECTOR4), 16u);
    EXPECT_EQ(sizeof(D3DXMATRIX), 64u);
    EXPECT_EQ(sizeof(D3DXCOLOR), 16u);
    EXPECT_EQ(sizeof(D3DXPLANE), 16u);
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m(0, 3), 4.0f);
    EXPECT_EQ(m(3, 0), 13.0f);
    EXPECT_EQ(m._32, m(2, 1));
}

TEST(Math, VectorOperators)
{
    D3DXVECTOR3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, D3DXVECTOR3(5, -3, 9));
    EXPECT_EQ(a - b, D3DXVECTOR3(-3, 7, -3));
    EXPECT_EQ(a * 2.0f, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(b / 2.0f, D3DXVECTOR3(2, -2.5f, 3));
    EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
    D3DXVECTOR3 c = a;
    c += b;
    c *= 0.5f;
    EXPECT_EQ(c, D3DXVECTOR3(2.5f, -1.5f, 4.5f));
    EXPECT_NE(a, b);
    D3DXVECTOR2 p(3, 4);
    EXPECT_EQ(p * 2.0f - D3DXVECTOR2(1, 1), D3DXVECTOR2(5, 7));
    EXPECT_FLOAT_EQ(D3DXVec2Length(&p), 5.0f);
}

TEST(Math, DotCrossLength)
{
    D3DXVECTOR3 a(1, 2, 3), b(4, -5, 6), r;
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 12.0f);                // 4 - 10 + 18
    EXPECT_EQ(*D3DXVec3Cross(&r, &a, &b), D3DXVECTOR3(27, 6, -13));  // (12+15, 12-6, -5-8)
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(*D3DXVec3Cross(&r, &x, &y), D3DXVECTOR3(0, 0, 1));
    D3DXVECTOR3 v(2, 3, 6);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 49.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 7.0f);
    // Aliased output.
    D3DXVec3Cross(&a, &a, &b);
    EXPECT_EQ(a, D3DXVECTOR3(27, 6, -13));
}

TEST(Math, NormalizeKeepsZeroAtZero)
{
    D3DXVECTOR3 v(2, 3, 6), out(9, 9, 9);
    EXPECT_EQ(D3DXVec3Normalize(&out, &v), &out);
    ExpectVecNear(D3DXVECTOR3(2.0f / 7, 3.0f / 7, 6.0f / 7), out);
    D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, zero);
    D3DXVECTOR2 z2(0, 0), o2(1, 1);
    D3DXVec2Normalize(&o2, &z2);
    EXPECT_EQ(o2, z2);
}

TEST(Math, RotationsTurnAxesAsTheLeftHandedConventionSays)
{
    const float q = D3DX_PI / 2;
    struct Case {
        const char* name;
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, FLOAT);
        D3DXVECTOR3 in, out;
    } cases[] = {
        {"X turns +z to -y", D3DXMatrixRotationX, {0, 0, 1}, {0, -1, 0}},
        {"X turns +y to +z", D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {"Y turns +z to +x", D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {"Y turns +x to -z", D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
        {"Z turns +x to +y", D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
        {"Z turns +y to -x", D3DXMatrixRotationZ, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m;
        EXPECT_EQ(c.rotate(&m, q), &m);
        D3DXVECTOR3 r;
        D3DXVec3TransformCoord(&r, &c.in, &m);
        ExpectVecNear(c.out, r);
    }
}

TEST(Math, RotationAxisMatchesTheAxisRotationsAndNormalisesItsAxis)
{
    const float angle = 0.7f;
    D3DXMATRIX axis, fixed;
    D3DXVECTOR3 x(3, 0, 0), y(0, 0.5f, 0), z(0, 0, 2);
    ExpectMatrixNear(*D3DXMatrixRotationX(&fixed, angle), *D3DXMatrixRotationAxis(&axis, &x, angle));
    ExpectMatrixNear(*D3DXMatrixRotationY(&fixed, angle), *D3DXMatrixRotationAxis(&axis, &y, angle));
    ExpectMatrixNear(*D3DXMatrixRotationZ(&fixed, angle), *D3DXMatrixRotationAxis(&axis, &z, angle));

    // A third of a turn about (1, 1, 1) cycles the axes: x -> y -> z -> x.
    D3DXVECTOR3 diag(1, 1, 1), r, ex(1, 0, 0);
    D3DXMatrixRotationAxis(&axis, &diag, 2.0f * D3DX_PI / 3.0f);
    ExpectVecNear(D3DXVECTOR3(0, 1, 0), *D3DXVec3TransformCoord(&r, &ex, &axis));
}

TEST(Math, MultiplyTransposeAndTranslation)
{
    D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    D3DXMATRIX b(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1);
    // Row 0 of a*b: (1*2 + 4*1, 2*3 + 4*1, 3*4 + 4*1, 4*1).
    D3DXMATRIX expected(6, 10, 16, 4, 18, 26, 36, 8, 30, 42, 56, 12, 42, 58, 76, 16);
    D3DXMATRIX r;
    EXPECT_EQ(D3DXMatrixMultiply(&r, &a, &b), &r);
    EXPECT_EQ(r, expected);
    EXPECT_EQ(a * b, expected);
    D3DXMATRIX c = a;
    c *= b;
    EXPECT_EQ(c, expected);
    D3DXMatrixMultiply(&a, &a, &b);  // aliased output
    EXPECT_EQ(a, expected);

    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &expected);
    EXPECT_EQ(t(0, 1), 18.0f);
    EXPECT_EQ(t(3, 2), 12.0f);

    D3DXMatrixTranslation(&t, 10, 1, -3);
    D3DXVECTOR3 p(-3, 1, 5), q;
    EXPECT_EQ(*D3DXVec3TransformCoord(&q, &p, &t), D3DXVECTOR3(7, 2, 2));
    EXPECT_EQ(*D3DXVec3TransformNormal(&q, &p, &t), p);
    D3DXVECTOR4 h;
    D3DXVec3Transform(&h, &p, &t);
    EXPECT_EQ(h, D3DXVECTOR4(7, 2, 2, 1));

    D3DXMATRIX s, id;
    D3DXMatrixScaling(&s, 2, 3, 4);
    EXPECT_EQ(*D3DXVec3TransformCoord(&q, &p, &s), D3DXVECTOR3(-6, 3, 20));
    EXPECT_TRUE(D3DXMatrixIsIdentity(D3DXMatrixIdentity(&id)));
    EXPECT_FALSE(D3DXMatrixIsIdentity(&s));
}

TEST(Math, TransformCoordDividesByW)
{
    D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);  // w = z + 1
    D3DXVECTOR3 p(2, 4, 3), r;
    ExpectVecNear(D3DXVECTOR3(0.5f, 1, 0.75f), *D3DXVec3TransformCoord(&r, &p, &m));
    D3DXVECTOR4 v(1, 2, 3, 4), o;
    D3DXVec4Transform(&o, &v, &m);
    EXPECT_EQ(o, D3DXVECTOR4(1, 2, 3, 7));
}

TEST(Math, InverseOfAGeneralMatrix)
{
    // Determinant by hand, expanding along row 1 (0 1 0 0): 2 * (3 * -2) = -12.
    D3DXMATRIX m(2, 0, 0, 1, 0, 1, 0, 0, 1, 0, 3, 0, 0, 4, 0, -2);
    D3DXMATRIX inv;
    FLOAT det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    EXPECT_NEAR(det, -12.0f, 1e-5f);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    ExpectMatrixNear(id, m * inv);
    ExpectMatrixNear(id, inv * m);
    EXPECT_NEAR(D3DXMatrixDeterminant(&m), -12.0f, 1e-5f);

    // Rotation-translation: the inverse undoes the motion.
    D3DXMATRIX rot, tr, world;
    D3DXMatrixRotationY(&rot, 0.3f);
    D3DXMatrixTranslation(&tr, 5, -2, 7);
    world = rot * tr;
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &world), nullptr);
    D3DXVECTOR3 p(1, 2, 3), q;
    D3DXVec3TransformCoord(&q, &p, &world);
    D3DXVec3TransformCoord(&q, &q, &inv);
    ExpectVecNear(p, q);
}

TEST(Math, InverseOfASingularMatrixIsNull)
{
    D3DXMATRIX m(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);  // row 1 = 2 * row 0
    D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7), before = out;
    FLOAT det = 99;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &m), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, before);
}

TEST(Math, PerspectiveFovLHMapsNearToZeroAndFarToOne)
{
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
    // cot(pi/4) = 1; x scale 1/2; q = 101/100.
    D3DXMATRIX expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
    ExpectMatrixNear(expected, p);
    struct { float z, depth; } cases[] = {{1.0f, 0.0f}, {101.0f, 1.0f}};
    for (auto c : cases) {
        D3DXVECTOR3 v(0, 0, c.z), r;
        D3DXVec3TransformCoord(&r, &v, &p);
        EXPECT_NEAR(r.z, c.depth, 1e-6f) << "view z " << c.z;
    }
    // The top edge of the field of view lands on y = 1.
    D3DXVECTOR3 top(0, 10, 10), r;
    D3DXVec3TransformCoord(&r, &top, &p);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
}

TEST(Math, LookAtLHPutsTheTargetOnThePositiveZAxis)
{
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0), r;
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    ExpectMatrixNear(D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1), v);
    D3DXVECTOR3 e2(3, 0, 0), a2(0, 0, 0), p(0, 0, 2);
    D3DXMatrixLookAtLH(&v, &e2, &a2, &up);  // looking down -x: the right hand points to +z
    ExpectVecNear(D3DXVECTOR3(0, 0, 3), *D3DXVec3TransformCoord(&r, &a2, &v));
    ExpectVecNear(D3DXVECTOR3(2, 0, 3), *D3DXVec3TransformCoord(&r, &p, &v));
}

TEST(Math, ColourPackingAndArithmetic)
{
    D3DXCOLOR c(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_EQ(static_cast<DWORD>(c), 0x80FF4000u);
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);  // clamped, rounded

    D3DXCOLOR a(0.5f, 0.25f, 1.0f, 1.0f), b(0.5f, 0.5f, 0.5f, 0.5f), r;
    EXPECT_EQ(a * 0.5f, D3DXCOLOR(0.25f, 0.125f, 0.5f, 0.5f));
    EXPECT_EQ(a + b, D3DXCOLOR(1.0f, 0.75f, 1.5f, 1.5f));
    EXPECT_EQ(a - b, D3DXCOLOR(0.0f, -0.25f, 0.5f, 0.5f));
    EXPECT_EQ(*D3DXColorModulate(&r, &a, &b), D3DXCOLOR(0.25f, 0.125f, 0.5f, 0.5f));
    D3DCOLORVALUE v = a;
    EXPECT_EQ(v.g, 0.25f);
    EXPECT_EQ(v.a, 1.0f);
}

TEST(Math, PlaneNormalizeAndDotCoord)
{
    D3DXPLANE p(0, 3, 4, 10), n;
    EXPECT_EQ(D3DXPlaneNormalize(&n, &p), &n);
    EXPECT_FLOAT_EQ(n.a, 0.0f);
    EXPECT_FLOAT_EQ(n.b, 0.6f);
    EXPECT_FLOAT_EQ(n.c, 0.8f);
    EXPECT_FLOAT_EQ(n.d, 2.0f);
    D3DXVECTOR3 q(1, 5, 0);
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&n, &q), 5.0f);  // 0.6 * 5 + 2
    EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&n, &q), 3.0f);
    D3DXPLANE zero(0, 0, 0, 1);
    D3DXPlaneNormalize(&n, &zero);
    EXPECT_EQ(n, D3DXPLANE(0, 0, 0, 0));
}

}  // namespace
