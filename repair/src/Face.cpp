/*
 * Works out a face's measures from the current corner positions and turns its winding round.
 */
#include "Face.h"

#include <algorithm>
#include <utility>

namespace zrrepair {

using zrmesh::Vector3;

float Face::calPerimeter(const Coords& coords) const
{
    const Vector3* p0;
    const Vector3* p1;
    const Vector3* p2;
    measuredCorners(coords, p0, p1, p2);
    return (*p1 - *p0).length() + (*p2 - *p1).length() + (*p0 - *p2).length();
}

FaceBox Face::calBox(const Coords& coords) const
{
    return FaceBox::of(coords.at(vertexIds[0]), coords.at(vertexIds[1]), coords.at(vertexIds[2]));
}

float Face::calSignedVolume(const Coords& coords, const Vector3& origin) const
{
    Vector3 a = coords.at(vertexIds[0]) - origin;
    Vector3 b = coords.at(vertexIds[1]) - origin;
    Vector3 c = coords.at(vertexIds[2]) - origin;
    return a.dotProduct(b.crossProduct(c)) / 6.0f;
}

Vector3 Face::getOppositePnt(const Coords& coords, int32_t edgeId) const
{
    int32_t v = getOppositeVertex(edgeId);
    return v < 0 ? Vector3::zero : coords.at(v);
}

void Face::flip()
{
    std::swap(vertexIds[1], vertexIds[2]);
    // Edge 0 must now join corner 0 and the former corner 2, which edge 2 did, so these two change
    // places while edge 1 stays. Toggling the flag, rather than setting it, lets a second flip
    // restore the measuring order.
    std::swap(edgeIds[0], edgeIds[2]);
    flags ^= kFaceFlipped;
}

} // namespace zrrepair
