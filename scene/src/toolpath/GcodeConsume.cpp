/*
 * Estimates print time in minutes and filament use per extruder, either from the moves or from
 * figures handed in. Moves are split by tool between two TimeConsume planners, whose times are
 * added up. Extrusion values are running totals, so the use is the sum of their differences; the
 * last value of each extruder is passed from group to group to keep these differences right across
 * layers.
 */
#include "graph/GcodeConsume.h"

#include "graph/TimeConsume.h"

namespace graph {

GcodeConsume::GcodeConsume(const std::vector<G1Command>& moves)
{
    double lastE1 = 0.0;
    double lastE2 = 0.0;
    calculateConsume(moves, m_time, m_materialFirst, m_materialSecond, lastE1, lastE2);
}

GcodeConsume::GcodeConsume(const std::vector<LayerCommand>& layers)
{
    double lastE1 = 0.0;
    double lastE2 = 0.0;
    for (const LayerCommand& layer : layers) {
        for (const PathCommand& group : layer.paths) {
            // Zeroed for each group, because calculateConsume leaves them untouched when the group
            // is empty.
            float minutes = 0.0f;
            float first = 0.0f;
            float second = 0.0f;
            calculateConsume(group.moves, minutes, first, second, lastE1, lastE2);
            m_time += minutes;
            m_materialFirst += first;
            m_materialSecond += second;
        }
    }
}

GcodeConsume::GcodeConsume(float minutes, float materialFirst, float materialSecond)
    : m_time(minutes), m_materialFirst(materialFirst), m_materialSecond(materialSecond)
{
}

void GcodeConsume::calculateConsume(const std::vector<G1Command>& moves, float& minutes, float& materialFirst,
                                    float& materialSecond, double& lastE1, double& lastE2)
{
    if (moves.empty()) {
        return;
    }
    TimeConsume second; // tool 2, the first nozzle
    TimeConsume other;
    size_t secondCount = 0;
    for (const G1Command& m : moves) {
        secondCount += m.tool == EXTRUDER_SECOND ? 1 : 0;
    }
    second.reserveBlock(secondCount);
    other.reserveBlock(moves.size() - secondCount);

    double sumFirst = 0.0;
    double sumSecond = 0.0;
    for (const G1Command& m : moves) {
        // A move with a negative total counts for neither time nor material, and the last value
        // stays as it was.
        if (m.extrusion < 0.0) {
            continue;
        }
        if (m.tool == EXTRUDER_SECOND) {
            second.plan(m);
            // From lastE2 = 0, the totals 5, 4 and 9 add 5, -1 and 5: the sum is 9, so filament
            // drawn back and pushed again is not counted twice.
            sumSecond += m.extrusion - lastE2;
            lastE2 = m.extrusion;
        } else {
            other.plan(m);
            sumFirst += m.extrusion - lastE1;
            lastE1 = m.extrusion;
        }
    }
    minutes = (other.calculate() + second.calculate()) / 60.0f;
    materialFirst = static_cast<float>(sumFirst * 0.001);
    materialSecond = static_cast<float>(sumSecond * 0.001);
}

float GcodeConsume::getExtrusionConsume(ExtruderType type) const
{
    return type == EXTRUDER_FIRST ? m_materialFirst : m_materialSecond;
}

} // namespace graph
