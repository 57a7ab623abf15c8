#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/SvgFile.h"

namespace graph {

// The drawing of a sliced file's layers at one level of detail, in scene
// coordinates, layer after layer: the side walls as triangle strips, and
// each layer's top face twice, whole and as its exposed ring (what the
// layer above does not cover). The contours of a level keep only the points
// farther than its tolerance from the outline drawn through the others, so
// a level may be drawn wherever the tolerance is below a pixel.
//
// Drawing the layers [lower, upper) takes one draw of their walls, one of
// the rings of the layers seen from above whose neighbour above is drawn
// too, and one of the whole tops of the others: the layer below is hidden
// under the ring it lacks wherever the eye looks down on it.
class SvgLevel {
public:
    struct SideVertex {
        float x, y, z;
        int8_t nx, ny, nz, pad;
    };
    struct TopVertex {
        float x, y, z;
    };

    explicit SvgLevel(float tolerance) : m_tolerance(tolerance) {}
    ~SvgLevel();
    SvgLevel(const SvgLevel&) = delete;
    SvgLevel& operator=(const SvgLevel&) = delete;

    float tolerance() const { return m_tolerance; }
    size_t layerCount() const { return m_layerStrip.empty() ? 0 : m_layerStrip.size() - 1; }
    // Contour points of the level, over all layers.
    size_t pointCount() const { return m_points; }

    // One layer's pieces, built on any thread and appended in layer order.
    struct LayerPieces {
        std::vector<SideVertex> sides;
        std::vector<int32_t> stripCounts;
        std::vector<TopVertex> tops;
        std::vector<uint32_t> full; // into tops
        std::vector<uint32_t> ring; // into tops
        size_t points = 0;
    };
    // The pieces of `layer` at height z (its top) and depth h, its ring
    // against `above` (none for the highest layer). `fullTriangles`, when
    // given, is the layer's tessellation at full detail, one list of
    // triangle indices per part; it serves the level of tolerance 0.
    static void buildLayer(float tolerance, const svg_layer_t& layer, const svg_layer_t* above, float z, float h,
                           const std::vector<std::vector<int32_t>>* fullTriangles, LayerPieces& out);
    void append(LayerPieces&& pieces);
    // After the last layer: lets go of the room the appends left over.
    void finish();

    // Draws the walls of [lower, upper), the rings of [lower, firstWhole)
    // and the whole tops of [firstWhole, upper). The level's data go to
    // buffer objects at the first draw where the context has them, after
    // which the level keeps no copy of its own; false when the level has no
    // data left to draw.
    bool draw(size_t lower, size_t firstWhole, size_t upper);
    // Frees the buffer objects (with the context current); the level can
    // draw no more after that.
    void release();
    bool uploaded() const { return m_uploaded; }
    // What the level holds in memory of its own or in buffer objects.
    size_t bytes() const;

private:
    bool upload();

    float m_tolerance;
    size_t m_points = 0;
    std::vector<SideVertex> m_sides;
    std::vector<int32_t> m_stripFirst;
    std::vector<int32_t> m_stripCount;
    std::vector<uint32_t> m_layerStrip{0};
    std::vector<TopVertex> m_tops;
    std::vector<uint32_t> m_full;
    std::vector<uint32_t> m_layerFull{0};
    std::vector<uint32_t> m_ring;
    std::vector<uint32_t> m_layerRing{0};
    bool m_uploaded = false;
    bool m_released = false;
    size_t m_uploadedBytes = 0;
    unsigned m_sideBuffer = 0;
    unsigned m_topBuffer = 0;
    unsigned m_fullBuffer = 0;
    unsigned m_ringBuffer = 0;
};

// The contours of a part with every point dropped that lies within
// tolerance of the line through the points kept around it (Douglas and
// Peucker's rule, each contour closed on itself); a contour keeps at least
// three points. Tolerance 0 keeps every point.
svg_part_t simplifyPart(const svg_part_t& part, float tolerance);

} // namespace graph
