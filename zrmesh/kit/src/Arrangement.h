#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Corefine.h"
#include "zrmesh/OnTheSide.h"
#include "KitTypes.h"
#include "zrmesh/ivbool3d.h"

namespace ivkit {

class Solid;

// Two operands laid against each other. Only the faces near the other
// operand (their box meets the box of one of its shells) are corefined and
// sorted into inside, outside and on; every other face lies outside the
// other operand and is carried into the results unchanged. Built once per
// pair of operands; every mode then only picks pieces.
class Arrangement {
public:
    enum class Status { Ok, SelfIntersecting, Failed };

    // Both solids must outlive the arrangement.
    Status build(const Solid& a, const Solid& b);

    // Room made for the first result while the pieces were sorted: swapped
    // into the given vectors, once.
    void takeRoom(std::vector<ivbool3d::Point3f>& points, std::vector<uint32_t>& tris);

    // The result of one mode as points and triangles. False when it would
    // have no face, when its seams do not close, and for the intersection
    // and the trim when the volumes do not overlap.
    bool result(ivbool3d::boolean_mode mode, std::vector<ivbool3d::Point3f>& points,
                std::vector<uint32_t>& tris) const;

private:
    struct Part {
        const Solid* solid = nullptr;
        // Per face of the solid: it went into the patch; and those faces.
        std::vector<uint8_t> near;
        std::vector<uint32_t> nearFaces;
        Patch patch;
        // Patch vertex -> solid vertex, for the vertices the patch started with.
        std::vector<uint32_t> patchOrigin;
        std::vector<Side> componentSide;
    };

    // False when a zero-area face in the patch cannot be mended.
    static bool cutPatch(Part& part, const Solid& other);
    static bool classify(Part& part, const Part& other);
    void matchCurves();

    Part m_a;
    Part m_b;
    // Per point of b's patch where the surfaces meet: a's patch point there,
    // so the results are stitched at it.
    std::vector<uint32_t> m_bToA;
    bool m_overlap = false;
    std::vector<ivbool3d::Point3f> m_roomPoints;
    std::vector<uint32_t> m_roomTris;
    std::unique_ptr<zrmesh::OnTheSide> m_room;
};

} // namespace ivkit
