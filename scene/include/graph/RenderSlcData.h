#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/SlcData.h>
#include <zrmesh/Vector2.h>

#include "graph/GraphTypes.h"

class GLUtesselator;

namespace graph {

// A 2-D box: minimum x, minimum y, maximum x, maximum y. The empty box has
// its minima at FLOAT_MAX and its maxima at FLOAT_MIN, so merging grows it.
struct AABB2f {
    float minX = FLOAT_MAX;
    float minY = FLOAT_MAX;
    float maxX = FLOAT_MIN;
    float maxY = FLOAT_MIN;

    bool isEmpty() const { return maxX < minX || maxY < minY; }
    // Edges count as inside.
    bool contains(const zrmesh::Vector2& p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
    bool contains(const AABB2f& b) const
    {
        return b.minX >= minX && b.maxX <= maxX && b.minY >= minY && b.maxY <= maxY;
    }
};

void mergeAABB2f(AABB2f& into, const AABB2f& other);
AABB2f contourAABB2f(const zrmesh::slc_contour_t& contour);

// One contour of a layer: its index in the layer's contour list and its box.
struct PolygonBox {
    int index = 0;
    AABB2f box;
};

// A list of contours with the box of them all: a layer's contours sorted by
// size while grouping, or one stored group (outer contour first, then its
// direct holes).
struct LayerPolygon {
    AABB2f box;
    std::vector<PolygonBox> polygons;
};

// One layer's box and its contour groups.
struct LayerPolygonSet {
    AABB2f box;
    std::vector<LayerPolygon> polygons;
};

// The contour layers of an SLC model as display lists (each layer a slab:
// tessellated bottom and top faces and side walls), with the box of all
// layers and each layer's contours grouped into outlines with their holes.
// Built with an OpenGL context current that shares its objects with the
// view's (the loading task builds it on its own thread); drawn and deleted
// where such a context is current. Contours without points take no part.
class RenderSlcData {
public:
    // Throws std::runtime_error("gluNewTess") without a tessellator, and
    // std::bad_alloc when OpenGL runs out of memory for the lists.
    explicit RenderSlcData(const std::shared_ptr<zrmesh::slc_data_t>& data);
    ~RenderSlcData();
    RenderSlcData(const RenderSlcData&) = delete;
    RenderSlcData& operator=(const RenderSlcData&) = delete;

    // Builds the lists first when there are none.
    void render();
    // 0 or the OpenGL error code; a failed build leaves no lists, so the
    // next render tries again. Out of memory sets the unrenderable flag and
    // throws std::bad_alloc.
    int generateDisplayList();

    bool isUnrenderable() const { return m_unrenderable; }
    const std::vector<uint32_t>& displayLists() const { return m_displayLists; }
    // Points of all layers, z from the first layer's bottom to the top of the last.
    const zrmesh::AABB& aabb() const { return m_aabb; }
    const std::shared_ptr<zrmesh::slc_data_t>& data() const { return m_data; }
    const std::vector<LayerPolygonSet>& layerPolygons() const { return m_layerPolygons; }

    // The grouping; the layer must exist.
    void makePolygons();
    // The layer's contours with their boxes, smallest box diagonal first.
    void makeSortedLayerPolygon(LayerPolygon& out, int layer) const;
    // Groups the sorted contours of the layer: each contour goes to the
    // group of its smallest container, or starts its own.
    void makeLayerPolygonTree(const LayerPolygon& sorted, int layer);
    // Whether contour j of the sorted list covers contour i.
    bool isParent(const LayerPolygon& sorted, int layer, int j, int i) const;

    // One face of a layer at height z; the scratch must have room for every
    // point appended, since the tessellator holds their addresses.
    void renderSurface(const zrmesh::slc_layer_t& contours, std::vector<double>& scratch, float z, bool top);
    void renderSide(const zrmesh::slc_layer_t& contours, float thickness, float z) const;

    // Coordinate values per display list before the next one opens.
    static constexpr int kValuesPerList = 20000;

private:
    void calcAABB();
    void deleteDisplayLists();

    bool m_unrenderable = false;
    std::vector<uint32_t> m_displayLists;
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;
    std::shared_ptr<zrmesh::slc_data_t> m_data;
    std::vector<LayerPolygonSet> m_layerPolygons;
    GLUtesselator* m_tess = nullptr;
};

using RenderSlcDataPtr = std::shared_ptr<RenderSlcData>;

} // namespace graph
