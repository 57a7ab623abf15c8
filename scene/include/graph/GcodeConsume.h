#pragma once

#include <vector>

#include "graph/GcodeCommand.h"
#include "graph/GraphTypes.h"

namespace graph {

// Print time and filament use of tool paths, one planner per tool.
class GcodeConsume {
public:
    explicit GcodeConsume(const std::vector<G1Command>& moves);
    explicit GcodeConsume(const std::vector<LayerCommand>& layers);
    GcodeConsume(float minutes, float materialFirst, float materialSecond);

    // Outputs time (minutes) and metres per tool; lastE1 and lastE2 carry the
    // previous extrusion of each tool. An empty list writes nothing.
    static void calculateConsume(const std::vector<G1Command>& moves, float& minutes, float& materialFirst,
                                 float& materialSecond, double& lastE1, double& lastE2);

    float getTimeConsume() const { return m_time; }
    // Metres; type 1 is the second nozzle (T1), any other the first.
    float getExtrusionConsume(ExtruderType type) const;

private:
    float m_time = 0.0f;
    float m_materialFirst = 0.0f;
    float m_materialSecond = 0.0f;
};

} // namespace graph
