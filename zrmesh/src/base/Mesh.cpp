/*
 * Carries a triangle mesh as vertices plus three indices per face, together with data derived from
 * them: normals, bounding box, flags, shell ids, corner adjacency and hole faces. The derived data
 * is mostly not refreshed by itself, so after the geometry changes the caller has to run
 * generateNormal, updateBoundingBox and the like again. Copies and moves go through transferData.
 * Several queries, such as intersect and centerModel, trust the stored bounding box and give stale
 * answers if it is out of date.
 */
#include "zrmesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "MeshHoleSearch.h"
#include "base/FaceNormals.h"
#include "zrmesh/Parallel.h"

namespace zrmesh {

namespace {

// Every field but the display lists and the destroy callback, copied from
// an lvalue source and moved from an rvalue one.
template <typename Source>
void transferData(Mesh& dst, Source&& src)
{
    // Each forward moves only the member named after it, so src can still be read below. A field
    // added to Mesh needs a line here too, or copies and moves lose it.
    dst.m_name = std::forward<Source>(src).m_name;
    dst.m_boundingBox = src.m_boundingBox;
    dst.m_vertices = std::forward<Source>(src).m_vertices;
    dst.m_normals = std::forward<Source>(src).m_normals;
    dst.m_indices = std::forward<Source>(src).m_indices;
    dst.m_edges = std::forward<Source>(src).m_edges;
    dst.m_outlines = std::forward<Source>(src).m_outlines;
    dst.m_maxPlane = src.m_maxPlane;
    dst.m_faceFlags = std::forward<Source>(src).m_faceFlags;
    dst.m_fixed = src.m_fixed;
    dst.m_faceShellIds = std::forward<Source>(src).m_faceShellIds;
    dst.m_shellsNum = src.m_shellsNum;
    dst.m_recordedIndexCount = src.m_recordedIndexCount;
    dst.m_recordedFaceCount = src.m_recordedFaceCount;
    dst.m_vertexAdjVertexs = std::forward<Source>(src).m_vertexAdjVertexs;
    dst.m_hasVertexAdj = src.m_hasVertexAdj;
    dst.m_holeFaces = std::forward<Source>(src).m_holeFaces;
    dst.m_holeAxis = src.m_holeAxis;
}

// Frees the capacity too, which vector::clear would keep.
template <typename T>
void releaseStorage(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

} // namespace

Mesh::Mesh() = default;

Mesh::Mesh(const std::string& name) : m_name(name) {}

Mesh::Mesh(const Mesh& other)
{
    copyData(other);
}

Mesh::Mesh(Mesh&& other) noexcept
{
    moveData(other);
    m_displayLists = std::move(other.m_displayLists);
    m_destoryCB = other.m_destoryCB;
    // Emptied so that destroying the source does not fire the callback that now belongs to this
    // mesh.
    other.m_destoryCB = nullptr;
}

Mesh& Mesh::operator=(const Mesh& other)
{
    if (this != &other) {
        copyData(other);
    }
    return *this;
}

Mesh& Mesh::operator=(Mesh&& other) noexcept
{
    if (this != &other) {
        // Unlike the move constructor, assignment leaves the display lists and the callback with
        // the mesh that had them.
        moveData(other);
    }
    return *this;
}

Mesh::~Mesh()
{
    // The callback runs after this, so it gets a live object whose vertices, indices, normals and
    // flags are already gone.
    clear();
    if (m_destoryCB) {
        m_destoryCB(this);
    }
}

void Mesh::copyData(const Mesh& other)
{
    transferData(*this, other);
}

void Mesh::moveData(Mesh& other)
{
    transferData(*this, std::move(other));
}

void Mesh::clear()
{
    // Only these four go; edges, outlines, shell ids, adjacency and the bounding box keep their
    // values.
    releaseStorage(m_vertices);
    releaseStorage(m_indices);
    releaseStorage(m_normals);
    releaseStorage(m_faceFlags);
}

Triangle Mesh::getTriangle(int face) const
{
    size_t i = 3 * static_cast<size_t>(face);
    // Reads m_normals as well, so normals must exist for this face; the overload with three points
    // does without them. Neither checks the range.
    return Triangle(m_normals[face], m_vertices[m_indices[i]], m_vertices[m_indices[i + 1]],
                    m_vertices[m_indices[i + 2]]);
}

void Mesh::getTriangle(int face, Vector3& p0, Vector3& p1, Vector3& p2) const
{
    size_t i = 3 * static_cast<size_t>(face);
    p0 = m_vertices[m_indices[i]];
    p1 = m_vertices[m_indices[i + 1]];
    p2 = m_vertices[m_indices[i + 2]];
}

void Mesh::generateNormal()
{
    m_normals.resize(faceCount());
    if (m_indices.size() < 3) {
        return;
    }
    computeFaceNormals(m_vertices, m_indices, m_normals);
}

void Mesh::updateBoundingBox()
{
    // Each chunk keeps the first of equal extremes (0 before -0 and the
    // like) and the chunks merge in order, as one pass would.
    const size_t n = m_vertices.size();
    // Caps the chunks at one per 65536 vertices, plus one: 100000 vertices give at most 2, so
    // small meshes are not split finely.
    const size_t chunks = std::min<size_t>(threadsFor(n, size_t(1) << 16), n / (size_t(1) << 16) + 1);
    std::vector<AABB> boxes(chunks, AABB::invalid);
    parallelChunks(n, chunks, [&](size_t chunk, size_t begin, size_t end) {
        AABB box = AABB::invalid;
        for (size_t v = begin; v < end; ++v) {
            box.merge(m_vertices[v]);
        }
        // A chunk works on a local box and stores it once, in its own slot, so no lock is needed.
        boxes[chunk] = box;
    });
    AABB box = AABB::invalid;
    for (const AABB& b : boxes) {
        box.merge(b);
    }
    m_boundingBox = box;
}

void Mesh::centerModel()
{
    // Uses the stored box, which must be current. A box from 2 to 6 in x has centre 4 and ends as
    // -2 to 2. Normals stay valid, as moving does not turn faces.
    Vector3 c = m_boundingBox.getCenter();
    for (Vector3& v : m_vertices) {
        v -= c;
    }
    m_boundingBox.min -= c;
    m_boundingBox.max -= c;
}

void Mesh::setMaxPlane(const Plane& plane)
{
    m_maxPlane.normal = plane.normal;
    m_maxPlane.d = plane.d;
}

void Mesh::setMaxPlane(const Vector3& normal, float d)
{
    m_maxPlane.normal = normal;
    m_maxPlane.d = d;
}

void Mesh::setEdges(const std::vector<uint32_t>& edges)
{
    if (&edges != &m_edges) {
        m_edges = edges;
    }
}

void Mesh::setOutlines(const std::vector<uint32_t>& outlines)
{
    if (&outlines != &m_outlines) {
        m_outlines = outlines;
    }
}

bool Mesh::isSame(const Mesh& other) const
{
    if (m_vertices.size() != other.m_vertices.size() || m_indices.size() != other.m_indices.size()) {
        return false;
    }
    auto near = [](const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
    };
    if (!near(m_boundingBox.min, other.m_boundingBox.min) || !near(m_boundingBox.max, other.m_boundingBox.max)) {
        return false;
    }
    size_t count = m_indices.size();
    // Looks at about 10000 corners at most times two, evenly spaced: 60000 indices give a step of
    // 6, the first corner of every second face. A true result is therefore a strong hint on large
    // meshes, not a proof.
    size_t step = count / 10000;
    if (step < 1) {
        step = 1;
    }
    for (size_t i = 0; i < count; i += step) {
        // Positions are compared through each mesh's own indices, so a different vertex numbering
        // can still match.
        if (!near(m_vertices[m_indices[i]], other.m_vertices[other.m_indices[i]])) {
            return false;
        }
    }
    return true;
}

float Mesh::calcMeshArea() const
{
    if (m_indices.size() < 3) {
        return 0.0f;
    }
    size_t faces = faceCount();
    // The normals' values are not used, but too few of them marks the mesh as incomplete. -1
    // reports this or an index out of range, while 0 means no faces.
    if (m_normals.size() < faces) {
        return -1.0f;
    }
    size_t vertexCount = m_vertices.size();
    double area = 0.0;
    for (size_t f = 0; f < faces; ++f) {
        uint32_t a = m_indices[3 * f];
        uint32_t b = m_indices[3 * f + 1];
        uint32_t c = m_indices[3 * f + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            return -1.0f;
        }
        const Vector3& p0 = m_vertices[a];
        area += 0.5 * (m_vertices[b] - p0).crossProduct(m_vertices[c] - p0).length();
    }
    return static_cast<float>(area);
}

float Mesh::calcVolume() const
{
    // Summed in double: a float sum drifts by tenths of a percent over
    // millions of faces.
    double volume = 0.0;
    size_t faces = faceCount();
    for (size_t f = 0; f < faces; ++f) {
        const Vector3& p0 = m_vertices[m_indices[3 * f]];
        const Vector3& p1 = m_vertices[m_indices[3 * f + 1]];
        const Vector3& p2 = m_vertices[m_indices[3 * f + 2]];
        // Six times the signed volume of the tetrahedron from the origin to the face. Over a
        // closed mesh the parts outside cancel, leaving a positive sum for outward winding and a
        // negative one for inward. The face (1, 0, 0), (0, 1, 0), (0, 0, 1) adds 1/6.
        float term = p0.dotProduct(p1.crossProduct(p2));
        volume += static_cast<double>(term) * (1.0 / 6.0);
    }
    return static_cast<float>(volume);
}

void Mesh::mergeMesh(const Mesh& other)
{
    if (other.m_indices.empty()) {
        return;
    }
    if (&other == this) {
        // A vector must not be given its own range to insert, so merging with itself works from a
        // copy.
        Mesh copy(other);
        mergeMesh(copy);
        return;
    }
    // Taken before the vertices are appended: with 8 vertices here, index 0 of the other mesh
    // becomes 8.
    uint32_t offset = static_cast<uint32_t>(m_vertices.size());
    m_vertices.insert(m_vertices.end(), other.m_vertices.begin(), other.m_vertices.end());
    m_indices.reserve(m_indices.size() + other.m_indices.size());
    for (uint32_t index : other.m_indices) {
        m_indices.push_back(index + offset);
    }
    // Normals line up with the faces only if this mesh had one per face before. Flags, shell ids
    // and adjacency are not extended.
    m_normals.insert(m_normals.end(), other.m_normals.begin(), other.m_normals.end());
    updateBoundingBox();
}

bool Mesh::intersect(const Mesh& other) const
{
    // Compares boxes only, so true does not mean that the surfaces meet.
    return m_boundingBox.intersect(other.m_boundingBox);
}

void Mesh::getShellFaces(int32_t shellId, std::vector<uint32_t>& faces) const
{
    // Matches are added to what faces already holds, in rising face order; getShellVectors appends
    // in the same way.
    for (size_t f = 0; f < m_faceShellIds.size(); ++f) {
        if (m_faceShellIds[f] == shellId) {
            faces.push_back(static_cast<uint32_t>(f));
        }
    }
}

void Mesh::getShellVectors(int32_t shellId, std::vector<Vector3>& corners) const
{
    for (size_t f = 0; f < m_faceShellIds.size(); ++f) {
        if (m_faceShellIds[f] == shellId) {
            for (size_t k = 0; k < 3; ++k) {
                corners.push_back(m_vertices[m_indices[3 * f + k]]);
            }
        }
    }
}

void Mesh::initFacesFlags()
{
    m_faceFlags.clear();
    if (m_indices.size() >= 3) {
        m_faceFlags.assign(faceCount(), FaceFlags());
    }
}

void Mesh::setFaceBitFlag(int face, FaceBitFlag bit, bool on)
{
    // The cast turns a negative value into a large one, so a single comparison covers both ends.
    // face itself is not checked.
    if (static_cast<unsigned>(bit) > 7) {
        throw std::out_of_range("bitset set argument out of range");
    }
    m_faceFlags[face].set(bit, on);
}

void Mesh::originalMeshInfo()
{
    m_recordedIndexCount = static_cast<int32_t>(m_indices.size());
    // The face count comes from the normals, so they must be generated before this call.
    m_recordedFaceCount = static_cast<int32_t>(m_normals.size());
}

void Mesh::getOriginalMesh(int32_t& indexCount, int32_t& faceCount) const
{
    indexCount = m_recordedIndexCount;
    faceCount = m_recordedFaceCount;
}

void Mesh::initVertexAdjVertexs()
{
    // Stays false until the first setVertexAdjVertexs, so lookups fail on a table that is sized
    // but not filled.
    m_hasVertexAdj = false;
    m_vertexAdjVertexs.reset(faceCount());
}

void Mesh::setVertexAdjVertexs(int face, int32_t id0, int32_t id1, int32_t id2, std::vector<uint32_t>& adj0,
                               std::vector<uint32_t>& adj1, std::vector<uint32_t>& adj2)
{
    m_hasVertexAdj = true;
    const int32_t ids[3] = {id0, id1, id2};
    std::vector<uint32_t>* lists[3] = {&adj0, &adj1, &adj2};
    // The table must already cover this face, which initVertexAdjVertexs sees to. setFace swaps
    // the lists, so adj0 to adj2 return with the corners' former contents.
    m_vertexAdjVertexs.setFace(static_cast<size_t>(face), ids, lists);
}

bool Mesh::getVertexAdjVertexs(int face, int corner, int32_t& id, std::vector<uint32_t>& adj) const
{
    // A face the table does not reach (the mesh grew after the table was
    // made) has no corners there.
    if (!m_hasVertexAdj || face < 0 || static_cast<size_t>(face) >= m_vertexAdjVertexs.size() || corner < 0 ||
        corner > 2) {
        // id and adj are left as they were.
        return false;
    }
    id = m_vertexAdjVertexs.vertex(static_cast<size_t>(face), corner);
    m_vertexAdjVertexs.getList(static_cast<size_t>(face), corner, adj);
    return true;
}

bool Mesh::findHoles()
{
    // Faces from an earlier search are taken as the answer, even if the geometry has changed
    // since; an empty list makes each call search again.
    if (!m_holeFaces.empty()) {
        return true;
    }
    return searchMeshHoles(m_vertices, m_indices, m_holeFaces, m_holeAxis);
}

} // namespace zrmesh
