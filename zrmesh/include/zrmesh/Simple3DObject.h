#pragma once

#include <memory>

#include "zrmesh/Mesh.h"

namespace zrmesh {

// Closed triangle meshes of simple solids in millimetres, built around the
// Z axis, with counter-clockwise faces, one normal per face and an up to
// date bounding box. Segment counts below 4 are raised to 4 (the frustum
// takes its count as given). Sizes are not checked: zero or negative ones
// give degenerate or inside-out solids.
class Simple3DObject {
public:
    // The empty mesh every factory fills; an allocation failure is logged
    // and thrown again.
    static std::shared_ptr<Mesh> createMesh();

    // x and y from -s/2 to s/2, z from 0 to s.
    static std::shared_ptr<Mesh> makeCube(float s);
    // Axis Z from z = 0 to z = h; 2n + 2 vertices, 4n triangles.
    static std::shared_ptr<Mesh> makeCylinder(float r, float h, int n);
    // Ring radius R, tube radius r, T segments around the tube, S around Z;
    // centred on the origin.
    static std::shared_ptr<Mesh> makeTorus(float R, float r, int T, int S);
    // S segments around Z, T from pole to pole; centred on the origin.
    static std::shared_ptr<Mesh> makeSphere(float R, int S, int T);
    // Dome over z = 0 up to z = R with n / 2 rings; open at the bottom
    // unless closeBase.
    static std::shared_ptr<Mesh> makeSemiSphere(float R, int n, bool closeBase);
    // Top ring r1 at z = h, bottom ring r2 at z = 0, each end flat or a
    // half-sphere of its ring's radius. A count below 1 gives no triangles.
    static std::shared_ptr<Mesh> makeFrustum(float r1, float r2, float h, int n, bool domedTop, bool domedBottom);
    // Base on z = 0, apex at (0, 0, h).
    static std::shared_ptr<Mesh> makeCone(float r, float h, int n);
    // Flat ring between radii r1 < r2, z from -t/2 to t/2.
    static std::shared_ptr<Mesh> makeDisk(float r1, float r2, float t, int n);
};

} // namespace zrmesh
