#pragma once

#include <memory>
#include <vector>

#include <QImage>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector2.h>

namespace graph {

class Model;
struct Node;
struct Point;

// The plate of a projection raft: the model's silhouette seen along Z,
// grown by a margin, traced from an off-screen image and extruded from the
// platform to the raft height.
class ModelProject {
public:
    // Millimetres from the centre of the model's box; outer rings run
    // counter-clockwise, holes clockwise.
    using Ring = std::vector<zrmesh::Vector2>;
    using Polygon = std::vector<Ring>;

    static constexpr int kImageSize = 1000;
    static constexpr int kThreshold = 50;
    static constexpr float kTolerance = 0.1f;

    // Needs a current OpenGL context; the mesh is empty when nothing is
    // drawn. Returns 0.
    int projectModel(std::shared_ptr<zrmesh::Mesh>& mesh, const std::shared_ptr<Model>& model, float offset,
                     float height);
    // The side in millimetres of the square the image covers: room for the
    // margin on both sides of the longer side L.
    static float imageExtent(float longerSide, float offset);

    static void thresholdImage(QImage& image, int threshold);
    // Grows the 1-pixels by the given count in the chessboard distance;
    // pixels at the image's edge stay 0.
    static void makeOffset(QImage& image, int pixels);
    static void convertPolygons(std::vector<Polygon>& polygons, const std::vector<std::vector<Point>>& contours,
                                const std::vector<Node>& hierarchy, const Point& centre, float pixelSize);
    static void convertContour(Ring& ring, const std::vector<Point>& contour, const Point& centre,
                               float pixelSize, bool outer);
    // Ramer-Douglas-Peucker on the ring taken as a line from its first to
    // its last point.
    static void simplifyContour(Ring& ring, float tolerance);

    static std::shared_ptr<zrmesh::Mesh> buildMesh(const std::vector<Polygon>& polygons, float height);
    static void triangulateTop(zrmesh::Mesh& mesh, const std::vector<Polygon>& polygons, float height);
    static void makeBottom(zrmesh::Mesh& mesh);
    static void makeSide(zrmesh::Mesh& mesh, const std::vector<Polygon>& polygons);
};

} // namespace graph
