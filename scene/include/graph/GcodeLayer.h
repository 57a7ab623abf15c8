#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/AABB.h>

#include "graph/GcodeCommand.h"
#include "graph/GcodePath.h"
#include "graph/GraphTypes.h"

namespace graph {

// One layer of a tool-path preview: per path group one entry of model paths
// and one of support paths.
class GcodeLayer {
public:
    struct Entry {
        float widthFactor = 0.0f;
        std::vector<GcodePath> paths;
    };

    // One entry per group that has moves.
    void setPath(const std::vector<PathCommand>& groups);
    // The moves [begin, end) into the first entry of each list.
    void setPath(std::vector<G1Command>::const_iterator begin, std::vector<G1Command>::const_iterator end,
                 float widthFactor);
    void merge(const GcodeLayer& other);

    // End points of the visible paths; the empty box without any.
    zrmesh::AABB getAABB() const;
    void renderModel(ExtruderType tool) const;
    void renderSupport(ExtruderType tool) const;

    bool isAllHidden() const { return m_allHidden != 0; }
    const std::vector<Entry>& modelPaths() const { return m_model; }
    const std::vector<Entry>& supportPaths() const { return m_support; }

private:
    void addPaths(std::vector<G1Command>::const_iterator begin, std::vector<G1Command>::const_iterator end,
                  Entry& model, Entry& support);

    uint8_t m_allHidden = 1;
    std::vector<Entry> m_model;
    std::vector<Entry> m_support;
};

} // namespace graph
