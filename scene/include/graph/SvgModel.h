#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <zrmesh/AABB.h>

#include "graph/ProcessCB.h"
#include "graph/SvgFile.h"
#include "graph/TimeParam.h"

namespace graph {

// The preview of a sliced file, shown by the scene in the preview mode: each
// layer's regions as flat slabs stacked at the layer height, a range of
// layers visible, and the slice's print parameters for the estimates.
// Display lists are made at the first draw, on the thread of the GL context.
class SvgModel {
public:
    SvgModel() = default;
    SvgModel(const SvgModel&) = delete;
    SvgModel& operator=(const SvgModel&) = delete;
    virtual ~SvgModel();

    // Takes the layers out of `file` (its list is left empty) and tessellates
    // them; progress runs from 60 to 99.
    void initialize(const std::string& path, svg_file_t& file, ProcessCB cb, void* user);

    // Draws the layers [lower, upper) that exist.
    virtual void render();
    // Draws one layer (top faces and sides) in its own coordinates: top at
    // z 0, sides down to -layer height.
    void render(size_t layer) const;
    void renderSide(const svg_part_t& part) const;

    // The visible range [lower, upper); stored as given.
    size_t getUpperLayer() const { return m_upperLayer; }
    void setUpperLayer(size_t layer) { m_upperLayer = layer; }
    size_t getLowerLayer() const { return m_lowerLayer; }
    void setLowerLayer(size_t layer) { m_lowerLayer = layer; }
    // A new value drops the display lists, so the next draw rebuilds them.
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
    // Drops the layers and their tessellation.
    void clear();

    const std::vector<svg_layer_t>& layers() const { return m_layers; }
    // Per layer, per part: separate triangles; fan and strip runs (count first).
    const std::vector<std::vector<std::vector<int>>>& triangleLists() const { return m_triangles; }
    const std::vector<std::vector<std::vector<int>>>& fanLists() const { return m_fans; }
    const std::vector<std::vector<std::vector<int>>>& stripLists() const { return m_strips; }

protected:
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;

private:
    void initPolyIndex(ProcessCB cb, void* user);
    void releaseDisplayLists();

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
    unsigned m_displayLists = 0;
    size_t m_listCount = 0; // lists allocated from m_displayLists
    int m_attachLayer = 0;
    int m_buildInLayer = 0;
    float m_attachTime = 0.0f;
    float m_baseTime = 0.0f;
    float m_volume = 0.0f;
    int m_printMode = 0;
    std::string m_materialName;
};

} // namespace graph
