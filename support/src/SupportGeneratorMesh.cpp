// The render pieces of one stored support.
#include <algorithm>
#include <cmath>

#include <zrmesh/Matrix3.h>

#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"

namespace support {

using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Writes just the last column, so it relies on a default Matrix4 being the identity; scale relies
// on the same for the cells it leaves alone.
Matrix4 translate(const Vector3& p)
{
    Matrix4 m;
    m[0][3] = p.x;
    m[1][3] = p.y;
    m[2][3] = p.z;
    return m;
}

Matrix4 scale(float x, float y, float z)
{
    Matrix4 m;
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// Tells whether a segment leans, with a tolerance of 0.001 mm per axis. Height is ignored.
bool differInXY(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) > 0.001f || std::fabs(a.y - b.y) > 0.001f;
}

} // namespace

// Stretches the unit shape along z by c, then leans and moves it. For a shear from b = (1, 0, 0)
// to a = (3, 0, 10), c is 10 and the slope 0.2, so z = 1 lands at x = 0.2 * 10 + 1 = 3 and height
// 10, which is a.
Matrix4 SupportGeneratorImpl::makeTransformMatrix(const Vector3& a, const Vector3& b, bool reverse, bool shear)
{
    const float dz = a.z - b.z;
    float c;
    Matrix4 base;
    if (shear) {
        // Horizontal sections stay horizontal circles of unchanged radius.
        c = dz == 0.0f ? 0.000001f : dz;
        if (!reverse) {
            base = Matrix4(1, 0, (a.x - b.x) / c, b.x, 0, 1, (a.y - b.y) / c, b.y, 0, 0, 1, b.z, 0, 0, 0, 1);
        } else {
            base = Matrix4(1, 0, (b.x - a.x) / c, a.x, 0, 1, (b.y - a.y) / c, a.y, 0, 0, -1, a.z, 0, 0, 0, 1);
        }
    } else {
        const Vector3 d = a - b;
        c = d.length();
        Matrix3 rotation;
        // Two equal points give a zero length, so the division is skipped.
        rotation.makeupMatrix(Vector3::unitZ, c > 0.0f ? d / c : d);
        base = translate(reverse ? a : b) * Matrix4(rotation);
    }
    return base * scale(1.0f, 1.0f, c);
}

// Places the pieces from a copy of the points, ordered from the top down, because ball tips move
// some of them. The ball stage adjusts heights and merges points; then two points give a single
// piece, and three or more give a top piece, a bottom piece and posts between.
std::vector<MeshTypeInfo> SupportGeneratorImpl::getTreeMeshInfo(SupportMesh* meshCache, const SupportData& data,
                                                                 const SupportStructureParam& param,
                                                                 const Vector3& direction, float raftHeight)
{
    std::vector<Vector3> P = data.points;
    const size_t n = P.size();
    if (n < 2) return {};
    const float tb = param.tipBallSize;
    const float ts = param.tipSize;
    const float pr = param.postSize / 2.0f;
    const Matrix4 postScale = scale(pr, pr, 1.0f);

    std::vector<MeshTypeInfo> pieces;
    pieces.reserve(n + 1);
    auto add = [&](SupportMeshType type, const Matrix4& matrix) {
        MeshTypeInfo piece;
        piece.type = type;
        piece.mesh = meshCache->getMesh(type, param);
        piece.matrix = matrix;
        pieces.push_back(std::move(piece));
    };

    if (param.tipType == 1) {
        // Half the distance from the ball's centre to where its cross-section is as wide as the
        // tip, so the cone starts inside the ball. A ball of 0.5 and a tip of 0.3 give 0.25 * 0.4
        // = 0.1. A tip as wide as the ball gets 0, which also avoids the root of a negative
        // number.
        const float shift = ts < tb ? 0.25f * std::sqrt(tb * tb - ts * ts) : 0.0f;
        float topShift = 0.0f;
        float bottomShift = 0.0f;
        const Matrix4 ballScale = scale(tb / 2.0f, tb / 2.0f, tb / 2.0f);
        // Skips the ball when it would reach down to z = 0.
        if (data.hasTop && P[0].z - 0.5f * tb > 0.001f) {
            add(MESH_TOP_BALL, translate(P[0]) * ballScale);
            P[0] += direction * shift;
            topShift = shift;
        }
        if (data.hasBottom && data.bottomOnModel) {
            // Raises the centre so that the ball does not sink below z = 0. With a ball of 0.5, a
            // shift of 0.1 and a last point at 0.1, the centre goes to 0.25 and the point to 0.35,
            // a rise of 0.25 kept in bottomShift.
            const float zc = std::max(P[n - 1].z, tb / 2.0f);
            add(MESH_BOTTOM_BALL, translate(Vector3(P[n - 1].x, P[n - 1].y, zc)) * ballScale);
            bottomShift = shift + zc - P[n - 1].z;
            P[n - 1].z = shift + zc;
        }
        P[1].z = std::max(0.0f, P[1].z + topShift * direction.z);
        if (n > 2) {
            if (n == 3 && data.hasBottom && data.bottomOnModel) {
                // The single bend is next to both tips, so it goes halfway between them.
                P[1].z = (P[0].z + P[2].z) / 2.0f;
            } else {
                P[n - 2].z += bottomShift;
                // If the shifts make the upper and lower bends pass each other, both move to their
                // mean height, which keeps the points in descending order.
                if (P[1].z < P[n - 2].z) P[1].z = P[n - 2].z = (P[1].z + P[n - 2].z) / 2.0f;
            }
        }
        // Points that the balls pushed onto the height of the one before.
        size_t kept = 1;
        // Compacts the array in place, comparing heights with the last point kept. The first point
        // always stays.
        for (size_t i = 1; i < P.size(); ++i)
            if (std::fabs(P[i].z - P[kept - 1].z) > 0.001f) P[kept++] = P[i];
        P.resize(kept);
    }

    const size_t m = P.size();
    // A ball tip whose points all merged leaves nothing to place (stored
    // supports come from project files).
    if (m < 2) return {};
    // One segment is one piece, and a top tip wins when both ends are set. A plain post is turned
    // onto its axis and scaled to its radius; the others are sheared.
    if (m == 2) {
        SupportMeshType type = MESH_POST;
        if (data.hasTop) {
            type = MESH_TOP_TIP;
        } else if (data.hasBottom) {
            type = data.bottomOnModel ? MESH_BOTTOM_TIP : MESH_BASE;
        }
        Matrix4 matrix = makeTransformMatrix(P[0], P[1], false, type != MESH_POST);
        add(type, type == MESH_POST ? matrix * postScale : matrix);
        return pieces;
    }

    const Matrix4 capScale = scale(pr, pr, pr);
    if (!data.hasTop) {
        add(MESH_POST, makeTransformMatrix(P[0], P[1], false, true) * postScale);
    } else {
        // How far the rim of the post end dips when the cone is tilted.
        const Vector3 d = (P[0] - P[1]).normalisedCopy();
        // The cross product's length is the sine of the tilt. At 30 degrees a post radius of 0.5
        // dips by 0.25, so a joint at height 0.2 would reach -0.05, and the cone is sheared to
        // keep its rim level.
        const float low = P[1].z - pr * d.crossProduct(Vector3::unitZ).length();
        add(MESH_TOP_TIP, makeTransformMatrix(P[0], P[1], false, low < -0.001f));
        // The cap fills the gap at the bend between a tilted cone and the level post end; a
        // sheared or vertical cone leaves none.
        if (low >= -0.001f && P[0].z - P[1].z >= -0.001f && differInXY(P[0], P[1]))
            add(MESH_HALF_SPHERE, translate(P[1]) * capScale);
    }

    const Vector3& upper = P[m - 2];
    const Vector3& lower = P[m - 1];
    if (!data.hasBottom) {
        add(MESH_POST, makeTransformMatrix(upper, lower, false, true) * postScale);
        // A post that ends above the raft is closed with a dome; one that reaches it needs no cap.
        if (lower.z - raftHeight > 0.001f) {
            // The dome points down along the post.
            Matrix3 rotation;
            rotation.makeupMatrix(Vector3::unitZ, (lower - upper).normalisedCopy());
            add(MESH_HALF_SPHERE, translate(lower) * Matrix4(rotation) * capScale);
        }
    } else if (!data.bottomOnModel) {
        // Without a base height there is no foot to draw, so the post runs down to the end.
        if (std::fabs(param.baseHeight) <= 0.001f) {
            add(MESH_POST, makeTransformMatrix(upper, lower, false, true) * postScale);
        } else {
            add(MESH_BASE, makeTransformMatrix(upper, lower, false, true));
        }
    } else {
        // Reversed, so that the z = 1 end of the tip shape meets the model at the lower point.
        add(MESH_BOTTOM_TIP, makeTransformMatrix(upper, lower, true, true));
        if (std::fabs(upper.z - lower.z) > 0.001f && differInXY(upper, lower))
            add(MESH_HALF_SPHERE, translate(upper) * capScale);
    }

    // Covers the segments between the first and the last. Five points give i = 2 and 3, the two
    // middle posts; three points give none.
    for (size_t i = 2; i + 1 < m; ++i) add(MESH_POST, makeTransformMatrix(P[i - 1], P[i], false, true) * postScale);
    return pieces;
}

} // namespace support
