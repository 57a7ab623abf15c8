/*
 * Drives the hole search over an indexed triangle mesh. findHoles guards runSearch, which checks
 * the indices, prepares lines, normals and links, then gathers candidate faces and axes from loops
 * and from links. The two results are weighed against each other at the end to give one face set
 * and one axis. The stages share member state, so their order matters.
 */
#include "zrmesh/MeshHole.h"

#include <atomic>
#include <new>

#include "zrmesh/Parallel.h"
#include "holes/HoleTools.h"

namespace zrmesh {

namespace {

bool isZero(const Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

// The counts are fixed here, and indices past the last full triple are ignored: 10 indices make 3
// faces.
MeshHole::MeshHole(const std::vector<Vector3>& vertices_, const std::vector<uint32_t>& indices_,
                   std::set<int32_t>& holeFaces_, Vector3& holeAxis_)
    : vertices(vertices_),
      indices(indices_),
      holeFaces(holeFaces_),
      holeAxis(holeAxis_),
      vertexCount(static_cast<int32_t>(vertices_.size())),
      faceCount(static_cast<int32_t>(indices_.size() / 3))
{
}

MeshHole::~MeshHole() = default;

// Created on first use with the mesh's sizes, which worker() needs to size each thread's face
// marks.
MeshHole::Scratch& MeshHole::scratch() const
{
    if (!m_scratch) {
        m_scratch = std::make_unique<Scratch>();
        m_scratch->faceCount = static_cast<size_t>(faceCount);
        m_scratch->vertexCount = static_cast<size_t>(vertexCount);
    }
    return *m_scratch;
}

Vector3 MeshHole::getFaceNormal(int32_t face) const
{
    int32_t a, b, c;
    holes::faceCorners(indices, face, a, b, c);
    Vector3 e1 = vertices[static_cast<size_t>(b)] - vertices[static_cast<size_t>(a)];
    Vector3 e2 = vertices[static_cast<size_t>(c)] - vertices[static_cast<size_t>(a)];
    // With unit edges the cross product's length depends only on the corner angle, not on the
    // triangle's size.
    e1.normalise();
    e2.normalise();
    Vector3 n = e1.crossProduct(e2);
    n.normalise();
    return n;
}

int32_t MeshHole::calcFaceNormals()
{
    // Sized before the threads start, so each chunk writes its own slots and the array never moves
    // under them.
    faceNormals.resize(static_cast<size_t>(faceCount));
    parallelChunks(static_cast<size_t>(faceCount), holes::workersFor(static_cast<size_t>(faceCount)), [&](size_t, size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f) {
            faceNormals[f] = getFaceNormal(static_cast<int32_t>(f));
        }
    });
    return faceCount;
}

void MeshHole::processLoops()
{
    findAxises();
    findHoleFaces();
}

void MeshHole::fillHole()
{
    findBorders(linkHoleFaces);
    prepareMap();
    // The border loop is traced and filled only if this step succeeds.
    if (remove2MoreDegreeV()) {
        findBorderLoop();
        fillHole_impl();
    }
}

bool MeshHole::findHoles()
{
    try {
        return runSearch();
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed search, never a partial result.
        return false;
    }
}

bool MeshHole::runSearch()
{
    // A face naming a vertex that does not exist would make every later
    // step read outside the vertex list.
    std::atomic<bool> inRange{true};
    const size_t used = static_cast<size_t>(faceCount) * 3;
    parallelChunks(used, holes::workersFor(used), [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (indices[i] >= static_cast<uint32_t>(vertexCount)) {
                inRange = false;
                // Leaves this chunk only; the flag carries the failure out to the check after the
                // loop.
                return;
            }
        }
    });
    if (!inRange) {
        return false;
    }

    if (!calcLines()) {
        return false;
    }
    // The arc tests in processLinks read these normals, so they must exist before the steps below.
    calcFaceNormals();
    calcPtToLineMap();
    findLinks();

    try {
        findAxises();
        findHoleFaces();
        processLinks();
        // Starts from linkHoleFaces, which processLinks adds to, so it has to come last.
        fillHole();
    } catch (const MissingKey&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception&) {
        // Any other error ends the steps early; what they found stands.
    }

    Vector3 axis(0.0f, 0.0f, -1.0f);
    const Vector3& a = linkAxisDir;
    const Vector3& b = loopAxisDir;
    if (!isZero(a) && !isZero(b)) {
        float d = a.x * b.x + a.y * b.y + a.z * b.z;
        // For unit directions this means less than 60 degrees apart, close enough to average the
        // two.
        if (d > 0.5f) {
            axis = a + b;
        } else if (static_cast<float>(loopHoleFaces.size()) > 0.2f * static_cast<float>(faceCount) ||
                   linkHoleFaces.size() > loopHoleFaces.size()) {
            axis = a;
        } else {
            axis = b;
        }
        axis.normalise();
    } else if (!isZero(a)) {
        axis = a;
    } else if (!isZero(b)) {
        axis = b;
    }

    // Loop faces that cover a fifth of the mesh or more are not bores.
    FaceSet faces(linkHoleFaces);
    if (0.2f * static_cast<float>(faceCount) > static_cast<float>(loopHoleFaces.size())) {
        faces.insert(loopHoleFaces.begin(), loopHoleFaces.end());
    }
    // runSearch itself writes the caller's results only here, after every early return has been
    // passed.
    holeFaces.swap(faces);
    holeAxis = axis;
    return true;
}

} // namespace zrmesh
