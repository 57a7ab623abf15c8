#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/GcodeCommand.h"
#include "graph/TimeParam.h"

namespace graph {

// Estimates the print time of a filament tool path the way look-ahead
// firmware runs it: each move a block with a trapezoidal speed profile,
// junction speeds limited by per-axis speed changes and braking distance.
// Single-precision throughout.
//
// Also the resin (DLP) estimate: a fixed motor time per layer by printer
// type, plus each layer's exposure (attach layers, a linear transition, then
// normal layers).
class TimeConsume {
public:
    // Seconds for a resin job of layerCount layers.
    static float calcTimeConsume(int layerCount, PrinterType type, const TimeParam& param);
    // The same with motor + extra as the per-layer time.
    static float getTimeConsume(int layerCount, const TimeParam& param, float motor, float extra);
    // Per-layer motor time for a layer height h.
    static float getLayerMotorTime(float h);

    struct Block {
        uint8_t recalculate = 0;
        float accelerateUntil = 0.0f;
        float decelerateAfter = 0.0f;
        float initialSpeed = 0.0f;
        float finalSpeed = 0.0f;
        float entrySpeed = 0.0f;
        float maxEntrySpeed = 0.0f;
        float nominalLength = 0.0f; // 1 when the nominal speed is reachable from the minimum speed
        float nominalSpeed = 0.0f;
        float stepCount = 0.0f;
        float length = 0.0f;
        float acceleration = 0.0f;
        float delta[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float absDelta[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    TimeConsume();

    // The first move only sets the position.
    void plan(const G1Command& move);
    // Total time in seconds.
    float calculate();
    void reserveBlock(size_t count) { m_blocks.reserve(count); }
    void reset();

    const std::vector<Block>& blocks() const { return m_blocks; }

    void reversePass();
    void plannerReversePass(Block& block, const Block& next);
    // Firmware makes a forward pass; this estimate does not.
    void forwardPass() {}
    void plannerForwardPass(const Block&, Block&) {}
    void recalcTrapezoids();
    static void calcBlockTrapezoid(Block& block, float entryFactor, float exitFactor);

private:
    float m_prevSpeed[4];
    float m_prevPos[4]; // x is FLOAT_MAX until a position was taken
    float m_prevNominalSpeed;
    std::vector<Block> m_blocks;
};

} // namespace graph
