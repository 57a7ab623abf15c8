/*
 * Stateless helpers shared across the scene code: path and log utilities, bounding boxes and
 * window projections, rays and planes, model casts, polygon measures, mesh picking and mesh
 * merging. Boxes and rectangles start from an invalid extent and grow by merging, so empty input
 * comes back as invalid. Matrices act on column vectors here and are turned into column-major
 * arrays by toGLMatrix before they reach GLU. Picking works in two stages, first a cheap test on
 * the mesh's bounding box and then the faces.
 */
#include "graph/PublicFunc.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <typeinfo>

#include <GL/glew.h>
#include <GL/glu.h>

// Boost.Math, pulled in by Boost.Geometry, still includes a retired header.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/algorithms/append.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <zrmesh/Math.h>
#include <zrmesh/MeshUtils.h>
#include <zrmesh/Parallel.h>

#include "MeshAppend.h"
#include "MeshPickTree.h"
#include "graph/GcodeModel.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"
#include "graph/SlcModel.h"
#include "graph/SvgModel.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Ray;
using zrmesh::Rect;
using zrmesh::Vector2;
using zrmesh::Vector3;

std::string PublicFunc::toLower(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change, independent of the locale, so the bytes of UTF-8 characters
        // pass through intact.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// "part.tar.GZ" gives "gz"; a path without a dot, or one ending in a dot, gives an empty string.
std::string PublicFunc::getFileExt(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    return toLower(path.substr(dot + 1));
}

// Accepts both kinds of slash, so "a\\b/c.wtp" gives "c.wtp"; a path that ends in a slash gives an
// empty name.
std::string PublicFunc::getFileName(const std::string& path)
{
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string PublicFunc::getTimeString()
{
    return getTimeString(std::time(nullptr));
}

std::string PublicFunc::getTimeString(std::time_t when)
{
    std::tm local{};
    // Fills this call's own buffer, where plain localtime would share a static one between
    // threads.
    localtime_r(&when, &local);
    char text[80];
    size_t n = std::strftime(text, sizeof text, "%Y%m%d %I:%M:%S", &local);
    return std::string(text, n);
}

void PublicFunc::printLog(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    zrmesh::MeshUtils::printLogV(file, line, format, args);
    va_end(args);
}

bool PublicFunc::openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write)
{
    // open fails on an fstream that is already open, so a reused stream is closed first.
    if (stream.is_open()) {
        stream.close();
    }
    // Writing discards the content the file had.
    std::ios::openmode mode = write ? (std::ios::out | std::ios::trunc) : std::ios::in;
    if (binary) {
        mode |= std::ios::binary;
    }
    stream.open(path, mode);
    return stream.is_open();
}

void PublicFunc::toGLMatrix(const Matrix4& m, double* out)
{
    assert(out);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // OpenGL stores matrices by column, so the x translation m[0][3] lands in out[12].
            out[4 * c + r] = m[r][c];
        }
    }
}

AABB PublicFunc::getModelAABB(const std::vector<std::shared_ptr<Model>>& models, bool full)
{
    // Merging into the invalid box gives just the other box; an empty list therefore returns
    // invalid, which callers must expect.
    AABB box = AABB::invalid;
    for (const std::shared_ptr<Model>& m : models) {
        box.merge(full ? m->allAABB() : m->aabb());
    }
    return box;
}

AABB PublicFunc::transformBox(const Matrix4& m, const AABB& box)
{
    AABB out = AABB::invalid;
    // The three low bits of i choose the corner: i = 5 takes max x, min y and max z. All eight are
    // needed because a rotation can make any of them an extreme. The result encloses the turned
    // box and can be larger than the box of the content itself.
    for (int i = 0; i < 8; ++i) {
        Vector3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                       (i & 4) ? box.max.z : box.min.z);
        out.merge(m * corner);
    }
    return out;
}

namespace {

// Points a piece of a box or outline takes at the least: fewer are not
// worth waking the pool for.
constexpr size_t kPointsPerPiece = 65536;

// Folds the points into a box or rectangle in contiguous pieces, side by
// side, then folds the pieces in order: each keeps the first of equal
// extremes (0 and -0) as one pass over all the points would.
template <class Extent, class Add>
Extent foldPoints(const std::vector<Vector3>& points, const Extent& empty, Add add)
{
    // Rounds the piece count up and caps it by the threads on offer: 200000 points make at most 4
    // pieces.
    const size_t pieces =
        std::min<size_t>(zrmesh::threadsFor(points.size(), 2 * kPointsPerPiece),
                         (points.size() + kPointsPerPiece - 1) / kPointsPerPiece);
    // Holds at least one part, so that no points at all still yields the empty extent.
    std::vector<Extent> parts(std::max<size_t>(pieces, 1), empty);
    zrmesh::parallelChunks(points.size(), pieces, [&](size_t k, size_t begin, size_t end) {
        Extent part = empty;
        for (size_t i = begin; i < end; ++i) {
            add(part, points[i]);
        }
        // Each piece gathers into a local and writes its own slot once, so the threads need no
        // lock.
        parts[k] = part;
    });
    Extent out = empty;
    for (const Extent& part : parts) {
        out.merge(part);
    }
    return out;
}

} // namespace

// Transforms every point before merging, which gives a tighter box under rotation than
// transformBox does with the corners alone.
AABB PublicFunc::calcAABB(const std::vector<Vector3>& points, const Matrix4& m)
{
    return foldPoints(points, AABB::invalid, [&m](AABB& box, const Vector3& p) { box.merge(m * p); });
}

Rect PublicFunc::calcProjectRect(const std::vector<Vector3>& points, const Matrix4& modelView,
                                 const double* projection, const int* viewport)
{
    double mv[16];
    toGLMatrix(modelView, mv);
    return foldPoints(points, Rect::invalid, [&](Rect& rect, const Vector3& p) {
        double wx = 0.0, wy = 0.0, wz = 0.0;
        gluProject(p.x, p.y, p.z, mv, projection, viewport, &wx, &wy, &wz);
        // Only the window x and y count; the depth from gluProject is dropped.
        Vector2 w(static_cast<float>(wx), static_cast<float>(wy));
        rect.min.x = std::min(rect.min.x, w.x);
        rect.min.y = std::min(rect.min.y, w.y);
        rect.max.x = std::max(rect.max.x, w.x);
        rect.max.y = std::max(rect.max.y, w.y);
    });
}

Rect PublicFunc::calcProjectRect(const std::shared_ptr<Mesh>& mesh, const Matrix4& modelView,
                                 const double* projection, const int* viewport)
{
    if (!mesh) {
        return Rect::invalid;
    }
    return calcProjectRect(mesh->m_vertices, modelView, projection, viewport);
}

// Projects the eight corners and returns the rectangle around them, which for a box in front of
// the viewer also encloses whatever lies inside the box.
void PublicFunc::projectRect(const AABB& box, const Matrix4& modelView, const double* projection,
                             const int* viewport, Vector2& min, Vector2& max)
{
    std::vector<Vector3> corners;
    corners.reserve(8);
    for (int i = 0; i < 8; ++i) {
        corners.emplace_back((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                             (i & 4) ? box.max.z : box.min.z);
    }
    Rect rect = calcProjectRect(corners, modelView, projection, viewport);
    min = rect.min;
    max = rect.max;
}

Ray PublicFunc::getRay(const Vector2& point, const int* viewport, const double* projection,
                       const double* modelView)
{
    double wx = static_cast<int>(point.x) - viewport[0];
    double wy = static_cast<int>(point.y) - viewport[1];
    double nx = 0.0, ny = 0.0, nz = 0.0, fx = 0.0, fy = 0.0, fz = 0.0;
    // Window depth 0 lies on the near plane and 1 on the far plane, so the two points span the
    // line of sight under the cursor.
    gluUnProject(wx, wy, 0.0, modelView, projection, viewport, &nx, &ny, &nz);
    gluUnProject(wx, wy, 1.0, modelView, projection, viewport, &fx, &fy, &fz);
    Vector3 nearPoint(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz));
    Vector3 farPoint(static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fz));
    Vector3 direction = farPoint - nearPoint;
    direction.normalise();
    // The ray starts on the near plane and is in the coordinates modelView maps from: the mesh's
    // own if the model matrix is included.
    return Ray(nearPoint, direction);
}

Ray PublicFunc::getRay(const Vector2& point, const Matrix4& modelView, const int* viewport,
                       const double* projection)
{
    double mv[16];
    toGLMatrix(modelView, mv);
    return getRay(point, viewport, projection, mv);
}

Ray PublicFunc::transformRay(const Ray& ray, const Matrix4& m)
{
    Vector3 origin = m * ray.origin;
    // Maps two points and takes their difference, so the translation cancels out of the direction.
    // The direction is normalised again, so distances along the new ray are in the target space's
    // units.
    Vector3 ahead = m * (ray.origin + ray.direction * 100.0f);
    Vector3 direction = ahead - origin;
    direction.normalise();
    return Ray(origin, direction);
}

// Applies the inverse of m, where transformRay applies m itself: given a model's matrix, a world
// plane comes out in the model's own coordinates.
zrmesh::Plane PublicFunc::transformPlane(const zrmesh::Plane& plane, const Matrix4& m)
{
    Matrix4 inv = m.inverse();
    Vector3 normal = getNormalMatrix(inv) * plane.normal;
    normal.normalise();
    return zrmesh::Plane(normal, inv * plane.getPointOnPlane());
}

// Uses the inverse transpose so that normals stay at right angles to their surface under uneven
// scaling: a scale of 2 along x multiplies the normal's x by 0.5. The result is not unit length,
// so callers normalise.
Matrix3 PublicFunc::getNormalMatrix(const Matrix4& m)
{
    Matrix3 block;
    m.extract3x3Matrix(block);
    // Only an exactly singular block gives the zero matrix: any tolerance
    // would wipe the normals of a model scaled down to a tenth.
    Matrix3 inv;
    // A uniform scale of 0.1 has a determinant of only 0.001, which a tolerance could take for
    // singular.
    if (!block.inverse(inv, 0.0f)) {
        return Matrix3::zero;
    }
    return inv.transpose();
}

// Compares the exact type, so a class derived from MeshModel gives false here although
// modelToMeshModel would accept it.
bool PublicFunc::isMeshModel(const std::shared_ptr<Model>& model)
{
    return model && typeid(*model) == typeid(MeshModel);
}

bool PublicFunc::isSlcModel(const std::shared_ptr<Model>& model)
{
    return model && typeid(*model) == typeid(SlcModel);
}

std::shared_ptr<MeshModel> PublicFunc::modelToMeshModel(const std::shared_ptr<Model>& model)
{
    return std::dynamic_pointer_cast<MeshModel>(model);
}

std::vector<std::shared_ptr<MeshModel>> PublicFunc::modelToMeshModel(const std::vector<std::shared_ptr<Model>>& models)
{
    std::vector<std::shared_ptr<MeshModel>> out;
    out.reserve(models.size());
    for (const std::shared_ptr<Model>& m : models) {
        std::shared_ptr<MeshModel> mesh = std::dynamic_pointer_cast<MeshModel>(m);
        // With NDEBUG the check is gone and a model of another kind leaves a null at its index, so
        // out stays in step with models.
        assert(mesh);
        out.push_back(mesh);
    }
    return out;
}

std::shared_ptr<SlcModel> PublicFunc::modelToSlcModel(const std::shared_ptr<Model>& model)
{
    return std::dynamic_pointer_cast<SlcModel>(model);
}

// The cast is unchecked: the caller must know that the id belongs to a GcodeModel, and likewise an
// SvgModel for the function below.
GcodeModel* PublicFunc::getGcodeFromGcodeId(const GcodeId& id)
{
    return static_cast<GcodeModel*>(id.model);
}

SvgModel* PublicFunc::getSvgFromGcodeId(const GcodeId& id)
{
    return static_cast<SvgModel*>(id.model);
}

bool PublicFunc::isPointInPolygon(const Vector2& point, const std::vector<Vector2>& contour)
{
    return zrmesh::Math::isPointInPolygon(point, contour);
}

// The sum is twice the signed area with y pointing up. The square (0,0), (1,0), (1,1), (0,1) gives
// +2, so it counts as counter-clockwise. Fewer than three points or zero area gives false.
bool PublicFunc::isPolygonClockwise(const std::vector<Vector2>& contour)
{
    size_t n = contour.size();
    if (n < 3) {
        return false;
    }
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const Vector2& a = contour[i];
        const Vector2& b = contour[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum < 0.0f;
}

// The area is signed: the unit square taken counter-clockwise sums to -2 and returns 1, and taken
// clockwise it returns -1. Use the absolute value where the direction does not matter.
float PublicFunc::calPolygonArea(const std::vector<Vector2>& contour)
{
    size_t n = contour.size();
    if (n < 3) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const Vector2& prev = contour[(i + n - 1) % n];
        const Vector2& cur = contour[i];
        sum += (prev.y - cur.y) * (prev.x + cur.x);
    }
    return -0.5f * sum;
}

float PublicFunc::calcTipLength(const support::SupportStructureParam& param)
{
    float t = std::tan(param.tipAngle * zrmesh::Math::deg2Rad);
    // Near 0 or 180 degrees the division would blow up, so the tip length is taken as zero.
    if (std::fabs(t) <= 0.001f) {
        return 0.0f;
    }
    return (param.postSize - param.tipSize) * 0.5f / t;
}

// One sixth of the triple product of three edges joined end to end; the absolute value makes the
// order of the corners irrelevant. The corner at the origin with three unit axes gives 1/6.
float PublicFunc::calcTetraVolume(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    Vector3 r0 = a - b;
    Vector3 r1 = b - c;
    Vector3 r2 = c - d;
    return std::fabs(r0.dotProduct(r1.crossProduct(r2))) / 6.0f;
}

// Collects the faces the ray hits, sorted by pickResultComp. The ray must be in the mesh's own
// coordinates, and results is emptied even when the call returns false.
bool PublicFunc::pointPick(const std::shared_ptr<Mesh>& mesh, const Ray& ray, std::vector<PickResult>& results)
{
    results.clear();
    if (!mesh) {
        return false;
    }
    // Relies on m_boundingBox being up to date: after a vertex edit without updateBoundingBox,
    // real hits can be thrown away here.
    if (!zrmesh::Math::intersects(ray, mesh->m_boundingBox).first) {
        return false;
    }
    // get may give no tree, in which case every face is tested in turn.
    std::shared_ptr<const MeshPickTree> tree = MeshPickTree::get(mesh);
    if (tree) {
        tree->collect(*mesh, ray, results);
        // Back into face order, so that the sort below sees what the
        // face-by-face search gives and orders equal distances alike.
        std::sort(results.begin(), results.end(),
                  [](const PickResult& a, const PickResult& b) { return a.facet < b.facet; });
    } else {
        uint32_t faces = static_cast<uint32_t>(mesh->faceCount());
        for (uint32_t f = 0; f < faces; ++f) {
            pickFace(*mesh, ray, f, results);
        }
    }
    std::sort(results.begin(), results.end(), pickResultComp);
    return !results.empty();
}

namespace {

namespace bg = boost::geometry;
using WindowPoint = bg::model::d2::point_xy<double>;
using WindowBox = bg::model::box<WindowPoint>;
using WindowPolygon = bg::model::polygon<WindowPoint>;

} // namespace

bool PublicFunc::rectanglePick(const std::shared_ptr<Mesh>& mesh, const Matrix4& modelView,
                               const double* projection, const int* viewport, const Vector2& corner1,
                               const Vector2& corner2)
{
    if (!mesh) {
        return false;
    }
    // The corners may come in any order, as a selection can be dragged in any direction.
    const double sx0 = std::min(corner1.x, corner2.x);
    const double sy0 = std::min(corner1.y, corner2.y);
    const double sx1 = std::max(corner1.x, corner2.x);
    const double sy1 = std::max(corner1.y, corner2.y);

    Vector2 lo, hi;
    projectRect(mesh->m_boundingBox, modelView, projection, viewport, lo, hi);
    // If the window rectangle of the whole box misses the selection, no face needs projecting.
    if (hi.x < sx0 || lo.x > sx1 || hi.y < sy0 || lo.y > sy1) {
        return false;
    }

    double mv[16];
    toGLMatrix(modelView, mv);
    const WindowBox selection(WindowPoint(sx0, sy0), WindowPoint(sx1, sy1));
    const size_t faces = mesh->faceCount();
    for (size_t f = 0; f < faces; ++f) {
        double wx[3], wy[3];
        for (int c = 0; c < 3; ++c) {
            const Vector3& p = mesh->m_vertices[mesh->m_indices[3 * f + c]];
            double wz = 0.0;
            gluProject(p.x, p.y, p.z, mv, projection, viewport, &wx[c], &wy[c], &wz);
        }
        // Cheap rejection before the exact area test.
        if (std::max({wx[0], wx[1], wx[2]}) < sx0 || std::min({wx[0], wx[1], wx[2]}) > sx1 ||
            std::max({wy[0], wy[1], wy[2]}) < sy0 || std::min({wy[0], wy[1], wy[2]}) > sy1) {
            continue;
        }
        WindowPolygon triangle;
        for (int c = 0; c < 3; ++c) {
            bg::append(triangle.outer(), WindowPoint(wx[c], wy[c]));
        }
        // Closes the ring and sets its direction, which Boost.Geometry expects; a projected
        // triangle can run either way depending on the side it is seen from.
        bg::correct(triangle);
        // An area test and not a corner test, so a selection lying wholly inside one large
        // triangle also counts. The first such face settles the answer.
        if (bg::intersects(selection, triangle)) {
            return true;
        }
    }
    return false;
}

// Builds a new model from a copy of the body's vertices and faces, leaving the source unchanged.
// Returns null if the model is not a mesh model or has no mesh; a null extra just gives the copy.
std::shared_ptr<MeshModel> PublicFunc::addMeshIntoMeshModel(const std::shared_ptr<Model>& model,
                                                            const std::shared_ptr<Mesh>& extra)
{
    std::shared_ptr<MeshModel> source = modelToMeshModel(model);
    if (!source || !source->getModelMesh()) {
        return nullptr;
    }
    const Mesh& body = *source->getModelMesh();
    auto mesh = std::make_shared<Mesh>();
    mesh->m_vertices = body.m_vertices;
    mesh->m_indices = body.m_indices;
    if (extra) {
        appendSceneMesh(*mesh, *extra, source->fullTransformedMatrix());
    }
    mesh->m_name = source->pureName();
    // Runs after the append, so that normals and bounding box cover the added faces as well.
    mesh->generateNormal();
    mesh->updateBoundingBox();

    auto result = std::make_shared<MeshModel>(mesh);
    result->setSequence(source->sequence());
    // The source's complete transform becomes the initial matrix, so the new model stands where
    // the source did.
    result->setInitMatrix(source->fullTransformedMatrix());
    result->clearDirtyFlag();
    result->setMeshCheckState(source->meshCheckState());
    return result;
}

// Bakes each placement into the vertices and joins everything into one mesh. An empty list gives
// null, but a list holding only null meshes gives an empty mesh. Normals and bounding box are not
// computed here.
std::shared_ptr<Mesh> PublicFunc::mergeMeshInfo(const zrmesh::PlacedMeshList& meshes)
{
    if (meshes.empty()) {
        return nullptr;
    }
    size_t vertices = 0, indices = 0;
    for (const zrmesh::PlacedMesh& pm : meshes) {
        if (pm.first) {
            vertices += pm.first->m_vertices.size();
            indices += pm.first->m_indices.size();
        }
    }
    auto out = std::make_shared<Mesh>();
    out->m_vertices.reserve(vertices);
    out->m_indices.reserve(indices);
    for (const zrmesh::PlacedMesh& pm : meshes) {
        if (!pm.first) {
            continue;
        }
        // Indices count from the start of their own mesh, so they shift by the vertices already
        // merged: after a first mesh of 8 vertices, index 0 of the second becomes 8. It must be
        // read before this mesh's vertices are added.
        const uint32_t offset = static_cast<uint32_t>(out->m_vertices.size());
        for (const Vector3& p : pm.first->m_vertices) {
            out->m_vertices.push_back(pm.second * p);
        }
        for (uint32_t i : pm.first->m_indices) {
            out->m_indices.push_back(i + offset);
        }
    }
    return out;
}

} // namespace graph
