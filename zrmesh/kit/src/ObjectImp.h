#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/ivbool3d.h"

namespace ivkit {

// An operand or a result: a copy of the points and triangles it was given.
// A face that is not a triangle, a null array or a failed allocation marks
// the object broken until its points or faces are set anew; a processor
// refuses broken operands.
class ObjectImp final : public ivbool3d::Object {
public:
    ObjectImp() = default;
    ObjectImp(std::vector<ivbool3d::Point3f> points, std::vector<uint32_t> indices);

    void SetPoints(const ivbool3d::Point3f* points, unsigned count) override;
    void SetNumFaces(unsigned count) override;
    void NewFace(unsigned count, const uint32_t* indices) override;
    void GetPoints(const ivbool3d::Point3f** points, unsigned* count) override;
    void GetFace(unsigned index, ivbool3d::Face* face) override;
    unsigned GetNumFaces() override;

    // Copies another object through its interface, kit-made or not.
    void copyFrom(ivbool3d::Object& source);

    const std::vector<ivbool3d::Point3f>& points() const { return m_points; }
    const std::vector<uint32_t>& indices() const { return m_indices; }
    bool broken() const { return m_pointsBroken || m_facesBroken; }
    // Grows with every change, so a processor can tell its operands changed.
    uint64_t revision() const { return m_revision; }

private:
    std::vector<ivbool3d::Point3f> m_points;
    std::vector<uint32_t> m_indices;
    bool m_pointsBroken = false;
    bool m_facesBroken = false;
    uint64_t m_revision = 0;
};

} // namespace ivkit
