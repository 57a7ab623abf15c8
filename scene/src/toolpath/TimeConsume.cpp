/*
 * Estimates the time a run of moves takes, in the manner of a look-ahead motion planner. plan()
 * turns a move into a block with its speed, acceleration and entry limit, measured against the
 * position and axis speeds the last planned move left, so moves must come in path order.
 * calculate() then adjusts the entry speeds, rebuilds the speed profiles to match and adds up the
 * times. The blocks stay until reset(), which starts a new path.
 */
#include "graph/TimeConsume.h"

#include <algorithm>
#include <cmath>

#include "graph/GraphTypes.h"

namespace graph {

namespace {

const float kMinSpeed = 2.0f;
const float kMaxAxisSpeed[4] = {18000.0f, 18000.0f, 800.0f, 1600.0f};
const float kAcceleration = 2000.0f;
const float kAxisAcceleration[4] = {800.0f, 800.0f, 100.0f, 4000.0f};
const float kSafeSpeed = 10.0f;
const float kMaxJerkXY = 20.0f;
const float kMaxJerkZ = 20.0f;
const float kMaxJerkE = 60.0f;
const float kNoNominalSpeed = 0.0001f;

} // namespace

TimeConsume::TimeConsume() { reset(); }

void TimeConsume::reset()
{
    for (int i = 0; i < 4; ++i) {
        m_prevSpeed[i] = 0.0f;
        m_prevPos[i] = 0.0f;
    }
    // Marks that no position is known yet, so the next plan() only stores its position. It has to
    // follow the loop, which sets this entry to 0.
    m_prevPos[0] = FLOAT_MAX;
    m_prevNominalSpeed = 0.0f;
    m_blocks.clear();
}

void TimeConsume::plan(const G1Command& move)
{
    const float pos[4] = {move.position[0], move.position[1], move.position[2], static_cast<float>(move.extrusion)};
    if (m_prevPos[0] == FLOAT_MAX) {
        std::copy(pos, pos + 4, m_prevPos);
        return;
    }
    Block block;
    for (int i = 0; i < 4; ++i) {
        block.delta[i] = pos[i] - m_prevPos[i];
        block.absDelta[i] = std::fabs(block.delta[i]);
    }
    block.stepCount = *std::max_element(block.absDelta, block.absDelta + 4);
    // A repeated position makes no block; the divisions by length below rely on some axis having
    // moved.
    if (!(block.stepCount > 0.0f)) {
        return;
    }
    float nominal = std::max(kMinSpeed, move.feed / 60.0f);
    const float* d = block.delta;
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A move that only feeds filament is measured by its filament.
    if (length == 0.0f) {
        length = block.absDelta[3];
    }
    block.length = length;

    float speed[4];
    float factor = 1.0f;
    for (int i = 0; i < 4; ++i) {
        speed[i] = d[i] * nominal / length;
        if (std::fabs(speed[i]) > kMaxAxisSpeed[i]) {
            factor = std::min(factor, kMaxAxisSpeed[i] / std::fabs(speed[i]));
        }
    }
    // One factor for the four axes keeps the direction: a Z speed of 1000 against its limit of 800
    // scales them by 0.8.
    if (factor < 1.0f) {
        for (float& v : speed) {
            v *= factor;
        }
        nominal *= factor;
    }
    block.nominalSpeed = nominal;

    // Each axis limit is tested against what the earlier ones left.
    float acceleration = kAcceleration;
    for (int i = 0; i < 4; ++i) {
        if (acceleration * block.absDelta[i] / length > kAxisAcceleration[i]) {
            acceleration = kAxisAcceleration[i];
        }
    }
    block.acceleration = acceleration;

    const float safe = std::min(nominal, kSafeSpeed);
    // The first block may enter at no more than 10. Later ones are held by the change of speed at
    // the corner: a right-angle turn at 60 changes XY speed by 84.9, so f is 20 / 84.9 and the
    // entry limit about 14.1.
    float maxEntry = safe;
    if (!m_blocks.empty() && m_prevNominalSpeed > kNoNominalSpeed) {
        const float jx = speed[0] - m_prevSpeed[0];
        const float jy = speed[1] - m_prevSpeed[1];
        const float jerk = std::sqrt(jx * jx + jy * jy);
        float f = 1.0f;
        if (jerk > kMaxJerkXY) {
            f = kMaxJerkXY / jerk;
        }
        const float jz = std::fabs(speed[2] - m_prevSpeed[2]);
        if (jz > kMaxJerkZ) {
            f = std::min(f, kMaxJerkZ / jz);
        }
        const float je = std::fabs(speed[3] - m_prevSpeed[3]);
        if (je > kMaxJerkE) {
            f = std::min(f, kMaxJerkE / je);
        }
        maxEntry = std::min(m_prevNominalSpeed, f * nominal);
    }
    block.maxEntrySpeed = maxEntry;

    // The highest speed from which the block can still slow to 2 within its length: with
    // acceleration 800 and length 1 it is about 40.
    const float brake = std::sqrt(kMinSpeed * kMinSpeed + 2.0f * acceleration * length);
    block.entrySpeed = std::min(maxEntry, brake);
    block.nominalLength = nominal <= brake ? 1.0f : 0.0f;
    block.recalculate = 1;

    std::copy(speed, speed + 4, m_prevSpeed);
    m_prevNominalSpeed = nominal;
    std::copy(pos, pos + 4, m_prevPos);

    calcBlockTrapezoid(block, block.entrySpeed / nominal, safe / nominal);
    m_blocks.push_back(block);
}

// Splits the block into speeding up, cruising and slowing down. With nominal speed 60,
// acceleration 800 and 10 at both ends, each ramp needs 3500 / 1600 = 2.1875, so a length of 10
// cruises from 2.1875 to 7.8125.
void TimeConsume::calcBlockTrapezoid(Block& block, float entryFactor, float exitFactor)
{
    const float initial = entryFactor * block.nominalSpeed;
    const float finalSpeed = exitFactor * block.nominalSpeed;
    const float a = block.acceleration;
    const float b2 = block.nominalSpeed * block.nominalSpeed;
    float accelerate = 0.0f;
    float decelerate = 0.0f;
    if (a != 0.0f) {
        accelerate = (b2 - initial * initial) / (2.0f * a);
        decelerate = (b2 - finalSpeed * finalSpeed) / (2.0f * a);
    }
    float plateau = block.length - accelerate - decelerate;
    // Too short to reach nominal speed: the ramps meet where their speeds agree. A length of 2 in
    // that example gives 1. The clamp covers ends too far apart for the length, leaving a single
    // ramp.
    if (plateau < 0.0f) {
        accelerate = a != 0.0f ? (finalSpeed * finalSpeed + 2.0f * a * block.length - initial * initial) / (4.0f * a) : 0.0f;
        accelerate = std::min(std::max(accelerate, 0.0f), block.length);
        plateau = 0.0f;
    }
    block.accelerateUntil = accelerate;
    block.decelerateAfter = accelerate + plateau;
    block.initialSpeed = initial;
    block.finalSpeed = finalSpeed;
}

void TimeConsume::plannerReversePass(Block& block, const Block& next)
{
    // Raises the entry to its limit unless the block could not then slow to the next entry: with
    // acceleration 800, length 1 and next entry 10, it gets at most sqrt(1700), about 41.2.
    if (block.entrySpeed != block.maxEntrySpeed) {
        if (block.nominalLength == 0.0f && block.maxEntrySpeed > next.entrySpeed) {
            block.entrySpeed = std::min(block.maxEntrySpeed, std::sqrt(2.0f * block.acceleration * block.length +
                                                                       next.entrySpeed * next.entrySpeed));
        } else {
            block.entrySpeed = block.maxEntrySpeed;
        }
        block.recalculate = 1;
    }
}

void TimeConsume::reversePass()
{
    // The first block's entry stays as planned.
    for (size_t i = m_blocks.size(); i-- > 1;) {
        // The last block has no successor, so it keeps its planned entry.
        if (i + 1 < m_blocks.size()) {
            plannerReversePass(m_blocks[i], m_blocks[i + 1]);
        }
    }
}

void TimeConsume::recalcTrapezoids()
{
    if (m_blocks.empty()) {
        return;
    }
    for (size_t i = 0; i + 1 < m_blocks.size(); ++i) {
        Block& block = m_blocks[i];
        const Block& next = m_blocks[i + 1];
        // A block leaves at the speed the next one enters, so a change in either rebuilds it.
        // Clearing only its own flag leaves the next block's flag for the next step.
        if (block.recalculate || next.recalculate) {
            calcBlockTrapezoid(block, block.entrySpeed / block.nominalSpeed, next.entrySpeed / block.nominalSpeed);
            block.recalculate = 0;
        }
    }
    Block& last = m_blocks.back();
    calcBlockTrapezoid(last, last.entrySpeed / last.nominalSpeed, kMinSpeed / last.nominalSpeed);
    last.recalculate = 0;
}

float TimeConsume::calculate()
{
    reversePass();
    forwardPass();
    recalcTrapezoids();
    float total = 0.0f;
    for (const Block& b : m_blocks) {
        const float a = b.acceleration;
        const float i = b.initialSpeed;
        const float o = b.finalSpeed;
        // Ramp times come from distance, the last one worked backwards from the exit speed. The
        // block of length 10 above takes 0.0625 + 0.09375 + 0.0625 = 0.21875 s.
        total += (std::sqrt(2.0f * a * b.accelerateUntil + i * i) - i) / a;
        total += (b.decelerateAfter - b.accelerateUntil) / b.nominalSpeed;
        total += (std::sqrt(2.0f * a * (b.length - b.decelerateAfter) + o * o) - o) / a;
    }
    return total;
}

} // namespace graph
