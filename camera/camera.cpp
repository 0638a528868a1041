#include "camera/camera.h"

#include "input/directinput.h"
#include "terrain/terrain.h"

Camera* gCamera = nullptr;

Camera::Camera()
    : mPosW(0.0f, 0.0f, 0.0f),
      mRightW(1.0f, 0.0f, 0.0f),
      mUpW(0.0f, 1.0f, 0.0f),
      mLookW(0.0f, 0.0f, 1.0f),
      mSpeed(50.0f)
{
    D3DXMatrixIdentity(&mView);
    D3DXMatrixIdentity(&mProj);
    D3DXMatrixIdentity(&mViewProj);
    for (D3DXPLANE& p : mFrustumPlanes) p = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
}

const D3DXMATRIX& Camera::view() const { return mView; }
const D3DXMATRIX& Camera::proj() const { return mProj; }
const D3DXMATRIX& Camera::viewProj() const { return mViewProj; }

const D3DXVECTOR3& Camera::right() const { return mRightW; }
const D3DXVECTOR3& Camera::up() const { return mUpW; }
const D3DXVECTOR3& Camera::look() const { return mLookW; }

D3DXVECTOR3& Camera::pos() { return mPosW; }

void Camera::lookAt(const D3DXVECTOR3& pos, const D3DXVECTOR3& target, const D3DXVECTOR3& up)
{
    D3DXVECTOR3 L = target - pos;
    D3DXVec3Normalize(&L, &L);

    D3DXVECTOR3 R;
    D3DXVec3Cross(&R, &up, &L);
    D3DXVec3Normalize(&R, &R);

    D3DXVECTOR3 U;
    D3DXVec3Cross(&U, &L, &R);
    D3DXVec3Normalize(&U, &U);

    mPosW = pos;
    mRightW = R;
    mUpW = U;
    mLookW = L;

    rebuildView();
    rebuildFrustumPlanes();

    mViewProj = mView * mProj;
}

void Camera::setLens(float fov, float aspect, float nearZ, float farZ)
{
    D3DXMatrixPerspectiveFovLH(&mProj, fov, aspect, nearZ, farZ);
    rebuildFrustumPlanes();
    mViewProj = mView * mProj;
}

void Camera::setSpeed(float s)
{
    mSpeed = s;
}

bool Camera::isVisible(const AABB& box) const
{
    for (const D3DXPLANE& plane : mFrustumPlanes) {
        // The corner farthest along the plane's normal decides: if even it is outside, all are.
        D3DXVECTOR3 Q;
        Q.x = plane.a >= 0.0f ? box.maxPt.x : box.minPt.x;
        Q.y = plane.b >= 0.0f ? box.maxPt.y : box.minPt.y;
        Q.z = plane.c >= 0.0f ? box.maxPt.z : box.minPt.z;

        if (D3DXPlaneDotCoord(&plane, &Q) < 0.0f) return false;
    }
    return true;
}

void Camera::update(float dt, Terrain* terrain, float offsetHeight)
{
    D3DXVECTOR3 dir(0.0f, 0.0f, 0.0f);
    if (gDInput->keyDown(DIK_W)) dir += mLookW;
    if (gDInput->keyDown(DIK_S)) dir -= mLookW;
    if (gDInput->keyDown(DIK_D)) dir += mRightW;
    if (gDInput->keyDown(DIK_A)) dir -= mRightW;

    D3DXVec3Normalize(&dir, &dir);
    D3DXVECTOR3 newPos = mPosW + dir * mSpeed * dt;

    if (terrain != nullptr) {
        // Walk the full step along the slope towards the snapped target, then land on the ground.
        newPos.y = terrain->getHeight(newPos.x, newPos.z) + offsetHeight;

        D3DXVECTOR3 tangent = newPos - mPosW;
        D3DXVec3Normalize(&tangent, &tangent);

        mPosW += tangent * mSpeed * dt;
        mPosW.y = terrain->getHeight(mPosW.x, mPosW.z) + offsetHeight;
    } else {
        mPosW = newPos;
    }

    float pitch = gDInput->mouseDY() / 150.0f;
    float yAngle = gDInput->mouseDX() / 150.0f;

    D3DXMATRIX R;
    D3DXMatrixRotationAxis(&R, &mRightW, pitch);
    D3DXVec3TransformCoord(&mLookW, &mLookW, &R);
    D3DXVec3TransformCoord(&mUpW, &mUpW, &R);

    D3DXMatrixRotationY(&R, yAngle);
    D3DXVec3TransformCoord(&mRightW, &mRightW, &R);
    D3DXVec3TransformCoord(&mUpW, &mUpW, &R);
    D3DXVec3TransformCoord(&mLookW, &mLookW, &R);

    rebuildView();
    rebuildFrustumPlanes();

    mViewProj = mView * mProj;
}

void Camera::rebuildView()
{
    // Only the look direction survives; up and right are rebuilt from it to remove drift.
    D3DXVec3Normalize(&mLookW, &mLookW);

    D3DXVec3Cross(&mUpW, &mLookW, &mRightW);
    D3DXVec3Normalize(&mUpW, &mUpW);

    D3DXVec3Cross(&mRightW, &mUpW, &mLookW);
    D3DXVec3Normalize(&mRightW, &mRightW);

    float x = -D3DXVec3Dot(&mPosW, &mRightW);
    float y = -D3DXVec3Dot(&mPosW, &mUpW);
    float z = -D3DXVec3Dot(&mPosW, &mLookW);

    mView(0, 0) = mRightW.x;
    mView(1, 0) = mRightW.y;
    mView(2, 0) = mRightW.z;
    mView(3, 0) = x;

    mView(0, 1) = mUpW.x;
    mView(1, 1) = mUpW.y;
    mView(2, 1) = mUpW.z;
    mView(3, 1) = y;

    mView(0, 2) = mLookW.x;
    mView(1, 2) = mLookW.y;
    mView(2, 2) = mLookW.z;
    mView(3, 2) = z;

    mView(0, 3) = 0.0f;
    mView(1, 3) = 0.0f;
    mView(2, 3) = 0.0f;
    mView(3, 3) = 1.0f;
}

static D3DXPLANE PlaneOf(const D3DXVECTOR4& v)
{
    return D3DXPLANE(v.x, v.y, v.z, v.w);
}

void Camera::rebuildFrustumPlanes()
{
    D3DXMATRIX VP = mView * mProj;

    D3DXVECTOR4 col0(VP(0, 0), VP(1, 0), VP(2, 0), VP(3, 0));
    D3DXVECTOR4 col1(VP(0, 1), VP(1, 1), VP(2, 1), VP(3, 1));
    D3DXVECTOR4 col2(VP(0, 2), VP(1, 2), VP(2, 2), VP(3, 2));
    D3DXVECTOR4 col3(VP(0, 3), VP(1, 3), VP(2, 3), VP(3, 3));

    // The clip volume -w <= x <= w, -w <= y <= w, 0 <= z <= w, carried back to world space.
    mFrustumPlanes[0] = PlaneOf(col2);         // near
    mFrustumPlanes[1] = PlaneOf(col3 - col2);  // far
    mFrustumPlanes[2] = PlaneOf(col3 + col0);  // left
    mFrustumPlanes[3] = PlaneOf(col3 - col0);  // right
    mFrustumPlanes[4] = PlaneOf(col3 - col1);  // top
    mFrustumPlanes[5] = PlaneOf(col3 + col1);  // bottom

    for (D3DXPLANE& p : mFrustumPlanes) D3DXPlaneNormalize(&p, &p);
}
