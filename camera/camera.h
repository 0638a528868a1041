// The viewer: eye position and orthonormal basis, view and projection matrices, frustum planes and
// box culling, and free-fly motion from the keyboard and mouse.
#pragma once

#include "util/d3dutil.h"

class Terrain;

class Camera {
public:
    // Identity matrices, the eye at the origin looking down +z with the world axes as basis,
    // speed 50. The frustum planes are computed by the first lookAt, setLens or update.
    Camera();

    const D3DXMATRIX& view() const;
    const D3DXMATRIX& proj() const;
    const D3DXMATRIX& viewProj() const;  // view() * proj()

    const D3DXVECTOR3& right() const;
    const D3DXVECTOR3& up() const;
    const D3DXVECTOR3& look() const;

    // The eye position, writable; a written position shows in the matrices after the next update
    // or lookAt.
    D3DXVECTOR3& pos();

    // Aims the camera from pos at target, up giving the vertical; rebuilds the matrices and planes.
    void lookAt(const D3DXVECTOR3& pos, const D3DXVECTOR3& target, const D3DXVECTOR3& up);
    // A left-handed perspective lens: vertical field of view in radians, width / height, near and
    // far distances. Keeps the current view.
    void setLens(float fov, float aspect, float nearZ, float farZ);
    // World units per second.
    void setSpeed(float s);

    // False only when the box lies entirely outside one of the six frustum planes; a box touching
    // a plane, or outside only near an edge or corner, counts as visible.
    bool isVisible(const AABB& box) const;

    // One frame of motion from gDInput's last poll: W/S along the look vector, D/A along the right
    // vector at the set speed for dt seconds, then 150 mouse counts turn one radian (pitch about
    // the right vector, then yaw about the world y axis). With a terrain the eye follows the ground
    // at offsetHeight; null means free flight.
    void update(float dt, Terrain* terrain, float offsetHeight);

private:
    void rebuildView();
    void rebuildFrustumPlanes();

    D3DXMATRIX mView;
    D3DXMATRIX mProj;
    D3DXMATRIX mViewProj;

    D3DXVECTOR3 mPosW;
    D3DXVECTOR3 mRightW;
    D3DXVECTOR3 mUpW;
    D3DXVECTOR3 mLookW;

    float mSpeed;

    // Near, far, left, right, top, bottom; normals point into the frustum.
    D3DXPLANE mFrustumPlanes[6];
};

extern Camera* gCamera;
