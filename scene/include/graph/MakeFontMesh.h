#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QPolygonF>
#include <QString>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

namespace graph {

// Closed glyph meshes of text: one per UTF-16 unit, in glyph coordinates
// (mm, x along the writing direction, y up from the baseline, z from 0 to
// the height). A mesh holds its top vertices (outline points, then the
// points the triangulation added) and then their copies at z = 0; its faces
// are the top, the bottom, then the side walls. Needs a QGuiApplication.
class MakeFontMesh {
public:
    // Bold, in a family named here: the default family differs between machines.
    static const char* const kFamily;
    // The em of the outlines before scaling.
    static constexpr int kPixelSize = 256;

    void makeFontMesh(const QString& text, float size, float height, std::vector<std::shared_ptr<zrmesh::Mesh>>& meshes,
                      std::vector<float>& advances) const;
    // Closed polygons (the last point repeats the first) in the toolkit's
    // coordinates (y down), scaled to size.
    QList<QPolygonF> makePolys(const QString& text, int index, float size, float& advance) const;
    // Empty (no vertices) for no polygons.
    std::shared_ptr<zrmesh::Mesh> makeMesh(const QList<QPolygonF>& polys, float height) const;
    // The outermost polygon runs the wrong way for the triangulation.
    bool isReversed(const QList<QPolygonF>& polys) const;
    void triangulateTop(const QList<QPolygonF>& polys, bool reversed, std::vector<zrmesh::Vector3>& vertices,
                        std::vector<uint32_t>& faces, std::vector<int>& contourEnds, float height) const;
    void makeBottom(zrmesh::Mesh& mesh) const;
    void makeSide(zrmesh::Mesh& mesh, const std::vector<int>& contourEnds) const;
};

} // namespace graph
