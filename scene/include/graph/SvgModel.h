#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <zrmesh/AABB.h>

#include "graph/ProcessCB.h"
#include "graph/SvgFile.h"
#include "graph/TimeParam.h"

namespace graph {

class SvgLevel;

// The preview of a sliced file, shown by the scene in the preview mode: each
// layer's regions as flat slabs stacked at the layer height, a range of
// layers visible, and the slice's print parameters for the estimates.
//
// Loading prepares the drawing at a few levels of detail, the finest with
// every point of the file; each draw takes the coarsest level whose
// simplification stays under half a pixel where the layers come nearest
// the eye, and draws a layer's top only where the layer above leaves it
// open to the eye. A draw of any range of layers is a handful of calls. A
// level's data go to buffer objects at its first draw, on the thread of the
// GL context.
class SvgModel {
public:
    SvgModel();
    SvgModel(const SvgModel&) = delete;
    SvgModel& operator=(const SvgModel&) = delete;
    virtual ~SvgModel();

    // Takes the layers out of `file` (its list is left empty) and tessellates
    // them; progress runs from 60 to 99.
    void initialize(const std::string& path, svg_file_t& file, ProcessCB cb, void* user);

    // Draws the layers [lower, upper) that exist.
    virtual void render();
    // Draws one layer (top faces and sides) in its own coordinates: top at
    // z 0, sides down to -layer height, all of its points.
    void render(size_t layer) const;
    void renderSide(const svg_part_t& part) const;

    // The visible range [lower, upper); stored as given.
    size_t getUpperLayer() const { return m_upperLayer; }
    void setUpperLayer(size_t layer) { m_upperLayer = layer; }
    size_t getLowerLayer() const { return m_lowerLayer; }
    void setLowerLayer(size_t layer) { m_lowerLayer = layer; }
    // Stored for the model manager; the drawing does not depend on it.
    void setVagueLayer(size_t layer);
    size_t getVagueLayer() const { return m_vagueLayer; }

    size_t getLayerCount() const { return m_layerCount; }
    float getLayerHeight() const { return m_layerHeight; }
    // Resin in millilitres.
    float getMaterialConsume() const { return m_materialConsume; }
    float volume() const { return m_volume; }
    const std::string& materialName() const { return m_materialName; }
    // Seconds.
    float getTimeConsume(PrinterType type) const;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getFileName() const { return m_fileName; }

    // x and y over all outline points; z left empty.
    const zrmesh::AABB& getAABB() const { return m_aabb; }
    void initAabb();
    // Drops the layers, their tessellation and what is drawn of them (with
    // the context current once they were drawn).
    void clear();

    const std::vector<svg_layer_t>& layers() const { return m_layers; }
    // Per layer, per part: separate triangles; fan and strip runs (count first).
    const std::vector<std::vector<std::vector<int>>>& triangleLists() const { return m_triangles; }
    const std::vector<std::vector<std::vector<int>>>& fanLists() const { return m_fans; }
    const std::vector<std::vector<std::vector<int>>>& stripLists() const { return m_strips; }

    // The levels of detail, finest first: their tolerance in millimetres
    // (0 for every point) and the level the last draw took (-1 before any).
    size_t levelCount() const { return m_levels.size(); }
    float levelTolerance(size_t level) const;
    int drawnLevel() const { return m_drawnLevel; }
    // What the drawing holds, in memory of its own and in buffer objects.
    size_t drawingBytes() const;

protected:
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;

private:
    void initPolyIndex(ProcessCB cb, void* user);
    void releaseLevels();
    // The level to draw for the current matrices and viewport.
    size_t chooseLevel() const;
    // The first layer of [lower, upper) to draw with its whole top: the
    // ones below it are seen from above, under the layer above them.
    size_t firstWholeTop(size_t lower, size_t upper) const;

    std::string m_name;
    std::string m_fileName;
    size_t m_upperLayer = 0;
    size_t m_lowerLayer = 0;
    size_t m_layerCount = 0;
    size_t m_vagueLayer = 1;
    float m_layerHeight = 0.0f;
    float m_materialConsume = 0.0f;
    std::vector<svg_layer_t> m_layers;
    std::vector<std::vector<std::vector<int>>> m_triangles;
    std::vector<std::vector<std::vector<int>>> m_fans;
    std::vector<std::vector<std::vector<int>>> m_strips;
    std::vector<std::unique_ptr<SvgLevel>> m_levels;
    int m_drawnLevel = -1;
    int m_attachLayer = 0;
    int m_buildInLayer = 0;
    float m_attachTime = 0.0f;
    float m_baseTime = 0.0f;
    float m_volume = 0.0f;
    int m_printMode = 0;
    std::string m_materialName;
};

} // namespace graph
