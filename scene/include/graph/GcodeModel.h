#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zrmesh/AABB.h>

#include "graph/GcodeCommand.h"
#include "graph/GcodeConsume.h"
#include "graph/GcodeLayer.h"
#include "graph/GraphTypes.h"

namespace graph {

// The preview of a tool-path file (G-code, gx or x3g): extruding moves as
// tubes, grouped by layer, with the file's print time and filament use.
class GcodeModel {
public:
    // The box is computed from the paths.
    explicit GcodeModel(const std::string& path);
    // The box is the build volume: (-x, -y, 0) to (x, y, z), whatever the paths.
    GcodeModel(const std::string& path, float halfX, float halfY, float height);
    GcodeModel(const GcodeModel&) = delete;
    GcodeModel& operator=(const GcodeModel&) = delete;
    virtual ~GcodeModel();

    // Builds layers and the time and material record (planned when compute
    // is set, else the given minutes and metres). Returns 0; an empty or
    // move-less command list gives an empty model.
    int setCommands(const std::vector<LayerCommand>& layers, bool compute, float minutes, float materialSecond,
                    float materialFirst);
    void initlize(const std::vector<LayerCommand>& layers);
    // Re-layers one flat run of moves by height.
    void initlize(const std::vector<G1Command>& moves);

    void calcAABB();
    void render() const;
    static void beginRender();
    static void endRender();

    // Path groups of the first layerCount layers (-1: all).
    size_t getPathCount(int layerCount) const;
    // Clamped to 0 .. layer count; returns what was stored.
    size_t setCurrentLayer(int layer);
    size_t getCurrentLayer() const { return m_currentLayer; }
    size_t getLayerCount() const { return m_layers.size(); }
    const GcodeLayer& getLayer(size_t i) const { return *m_layers[i]; }

    float getTimeConsume() const;
    float getExtrusionConsume(ExtruderType type) const;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getFileName() const { return m_fileName; }
    // In scene coordinates.
    const zrmesh::AABB& getAABB() const { return m_aabb; }
    void clearLayerList();

private:
    std::string m_name;
    std::string m_fileName;
    size_t m_currentLayer = 0;
    std::unique_ptr<GcodeConsume> m_consume;
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;
    uint8_t m_computeBox = 1;
    std::vector<std::unique_ptr<GcodeLayer>> m_layers;
};

} // namespace graph
