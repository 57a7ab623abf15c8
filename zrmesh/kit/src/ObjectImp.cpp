/*
 * Keeps a mesh as a point array and a flat index array, three indices per triangle; its setters
 * turn failures into flags instead of exceptions. Faces are set by SetNumFaces, which empties the
 * list, and then one NewFace per triangle; copyFrom drives the same calls from another object.
 * Every setter raises m_revision, by which ProcessorImp sees that its cached work no longer fits.
 */
#include "ObjectImp.h"

#include <cstddef>
#include <utility>

namespace ivkit {

ObjectImp::ObjectImp(std::vector<ivbool3d::Point3f> points, std::vector<uint32_t> indices)
    : m_points(std::move(points)), m_indices(std::move(indices))
{
}

void ObjectImp::SetPoints(const ivbool3d::Point3f* points, unsigned count)
{
    ++m_revision;
    m_pointsBroken = false;
    try {
        if (count > 0 && points == nullptr) {
            m_points.clear();
            m_pointsBroken = true;
            return;
        }
        m_points.assign(points, points + count);
    } catch (...) {
        m_points.clear();
        m_pointsBroken = true;
    }
}

void ObjectImp::SetNumFaces(unsigned count)
{
    ++m_revision;
    m_indices.clear();
    m_facesBroken = false;
    try {
        // The count only reserves room; GetNumFaces reports the faces really added. Widening comes
        // first because 1,500,000,000 faces need 4,500,000,000 indices, more than 32 bits hold.
        m_indices.reserve(static_cast<size_t>(count) * 3);
    } catch (...) {
        m_facesBroken = true;
    }
}

void ObjectImp::NewFace(unsigned count, const uint32_t* indices)
{
    ++m_revision;
    // The refused face is not stored, so later faces move up one number; the flag stays until
    // SetNumFaces.
    if (count != 3 || indices == nullptr) {
        m_facesBroken = true;
        return;
    }
    try {
        m_indices.insert(m_indices.end(), indices, indices + 3);
    } catch (...) {
        m_facesBroken = true;
    }
}

void ObjectImp::GetPoints(const ivbool3d::Point3f** points, unsigned* count)
{
    if (points != nullptr) {
        *points = m_points.empty() ? nullptr : m_points.data();
    }
    if (count != nullptr) {
        *count = static_cast<unsigned>(m_points.size());
    }
}

void ObjectImp::GetFace(unsigned index, ivbool3d::Face* face)
{
    if (face == nullptr) {
        return;
    }
    if (index >= GetNumFaces()) {
        *face = ivbool3d::Face{nullptr, 0};
        return;
    }
    *face = ivbool3d::Face{m_indices.data() + static_cast<size_t>(index) * 3, 3};
}

unsigned ObjectImp::GetNumFaces()
{
    return static_cast<unsigned>(m_indices.size() / 3);
}

void ObjectImp::copyFrom(ivbool3d::Object& source)
{
    const ivbool3d::Point3f* points = nullptr;
    unsigned count = 0;
    source.GetPoints(&points, &count);
    SetPoints(points, count);
    unsigned faces = source.GetNumFaces();
    SetNumFaces(faces);
    for (unsigned i = 0; i < faces; ++i) {
        // Starting from null and zero, a source that leaves the face untouched marks the copy
        // broken through NewFace.
        ivbool3d::Face face{nullptr, 0};
        source.GetFace(i, &face);
        NewFace(face.count, face.indices);
    }
}

} // namespace ivkit
