#pragma once

#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <support/SupportParam.h>
#include <zrmesh/AABB.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Plane.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Rect.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/GcodeId.h"
#include "graph/PickInfo.h"

namespace graph {

class Model;
class MeshModel;
class SlcModel;
class GcodeModel;
class SvgModel;

// The scene library's stateless helpers. OpenGL matrices are 16 doubles in
// column-major order, viewports 4 ints (x, y, width, height). Transforming a
// point always includes the perspective divide. None of these needs a
// current OpenGL context.
class PublicFunc {
public:
    // Only ASCII letters change.
    static std::string toLower(const std::string& text);
    // Text after the last ".", lower-cased; empty without a ".".
    static std::string getFileExt(const std::string& path);
    // Text after the last "/" or "\"; the whole text without either.
    static std::string getFileName(const std::string& path);
    // Local time as "%Y%m%d %I:%M:%S" (12-hour clock, no AM/PM mark).
    static std::string getTimeString();
    static std::string getTimeString(std::time_t when);
    // "[file, line]: " and the formatted text on standard output; no line end
    // is added.
    static void printLog(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Reopens the stream on a UTF-8 path; false when it did not open.
    static bool openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write);

    // out[4c + r] = m[r][c]; out must hold 16 doubles.
    static void toGLMatrix(const zrmesh::Matrix4& m, double* out);
    // Boxes with parts (full) or of the bodies; the empty box for no models.
    static zrmesh::AABB getModelAABB(const std::vector<std::shared_ptr<Model>>& models, bool full);
    // The box of the eight transformed corners.
    static zrmesh::AABB transformBox(const zrmesh::Matrix4& m, const zrmesh::AABB& box);
    static zrmesh::AABB calcAABB(const std::vector<zrmesh::Vector3>& points, const zrmesh::Matrix4& m);
    // Window rectangle of the projected points; the empty rectangle for none.
    static zrmesh::Rect calcProjectRect(const std::vector<zrmesh::Vector3>& points, const zrmesh::Matrix4& modelView,
                                        const double* projection, const int* viewport);
    static zrmesh::Rect calcProjectRect(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& modelView,
                                        const double* projection, const int* viewport);
    static void projectRect(const zrmesh::AABB& box, const zrmesh::Matrix4& modelView, const double* projection,
                            const int* viewport, zrmesh::Vector2& min, zrmesh::Vector2& max);

    // The unit ray from the near plane through a window point, in the space
    // the model-view maps from.
    static zrmesh::Ray getRay(const zrmesh::Vector2& point, const int* viewport, const double* projection,
                              const double* modelView);
    static zrmesh::Ray getRay(const zrmesh::Vector2& point, const zrmesh::Matrix4& modelView, const int* viewport,
                              const double* projection);
    // Distances along the result are in the units of the target space.
    static zrmesh::Ray transformRay(const zrmesh::Ray& ray, const zrmesh::Matrix4& m);
    // The plane carried by the inverse of m.
    static zrmesh::Plane transformPlane(const zrmesh::Plane& plane, const zrmesh::Matrix4& m);
    // Inverse-transpose of the upper 3x3 block (zero when it is singular). It
    // keeps the scale, so callers normalise what they map; this keeps normals
    // right under non-uniform scale.
    static zrmesh::Matrix3 getNormalMatrix(const zrmesh::Matrix4& m);

    // The exact dynamic kind.
    static bool isMeshModel(const std::shared_ptr<Model>& model);
    static bool isSlcModel(const std::shared_ptr<Model>& model);
    static std::shared_ptr<MeshModel> modelToMeshModel(const std::shared_ptr<Model>& model);
    // Every entry must be a mesh model.
    static std::vector<std::shared_ptr<MeshModel>> modelToMeshModel(const std::vector<std::shared_ptr<Model>>& models);
    static std::shared_ptr<SlcModel> modelToSlcModel(const std::shared_ptr<Model>& model);
    static GcodeModel* getGcodeFromGcodeId(const GcodeId& id);
    static SvgModel* getSvgFromGcodeId(const GcodeId& id);

    // Closed contours repeat their first point at the end.
    static bool isPointInPolygon(const zrmesh::Vector2& point, const std::vector<zrmesh::Vector2>& contour);
    static bool isPolygonClockwise(const std::vector<zrmesh::Vector2>& contour);
    // Signed: positive for counter-clockwise contours.
    static float calPolygonArea(const std::vector<zrmesh::Vector2>& contour);

    // Length of the cone that narrows the post to the tip; 0 for a flat tip.
    static float calcTipLength(const support::SupportStructureParam& param);
    // Unsigned volume of the tetrahedron.
    static float calcTetraVolume(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const zrmesh::Vector3& c,
                                 const zrmesh::Vector3& d);

    // Every hit in front of the origin of a ray in the mesh's own space,
    // nearest first. Large meshes are searched through a tree kept per mesh.
    static bool pointPick(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Ray& ray,
                          std::vector<PickResult>& results);
    // True when any face, seen or not, meets the window rectangle.
    static bool rectanglePick(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& modelView,
                              const double* projection, const int* viewport, const zrmesh::Vector2& corner1,
                              const zrmesh::Vector2& corner2);
    // A new mesh model of the model's mesh with the extra mesh (scene
    // coordinates) brought into its space; the model is not changed. Null when
    // the model is not a mesh model.
    static std::shared_ptr<MeshModel> addMeshIntoMeshModel(const std::shared_ptr<Model>& model,
                                                           const std::shared_ptr<zrmesh::Mesh>& extra);
    // Concatenates the placed meshes; no normals, box or name. Null for none.
    static std::shared_ptr<zrmesh::Mesh> mergeMeshInfo(const zrmesh::PlacedMeshList& meshes);
};

} // namespace graph
