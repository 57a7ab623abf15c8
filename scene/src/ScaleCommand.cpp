#include "graph/ScaleCommand.h"

#include <cmath>

namespace graph {
namespace {

// A zero factor cannot be undone; the gizmo never gives one.
float inverse(float factor)
{
    return factor != 0.0f ? 1.0f / factor : 1.0f;
}

zrmesh::Vector3 inverse(const zrmesh::Vector3& factors)
{
    return zrmesh::Vector3(inverse(factors.x), inverse(factors.y), inverse(factors.z));
}

// Room over extent; 0 where that is no usable factor (a group flat along
// the axis, or a margin that leaves no room).
float fillFactor(float room, float extent)
{
    const float factor = room / extent;
    return std::isfinite(factor) && factor > 0.0f ? factor : 0.0f;
}

} // namespace

ScaleCommand::ScaleCommand(const std::vector<ModelPtr>& models_, const zrmesh::Vector3& factors_)
    : ScaleCommandBase(models_), factors(factors_)
{
}

void ScaleCommand::start()
{
    for (const ModelPtr& model : models) {
        scale(model, factors);
    }
}

void ScaleCommand::cancel()
{
    const zrmesh::Vector3 back = inverse(factors);
    for (const ModelPtr& model : models) {
        scale(model, back);
    }
}

ScaleResetCommand::ScaleResetCommand(const std::vector<ModelPtr>& models_) : ScaleCommandBase(models_) {}

void ScaleResetCommand::start()
{
    m_scales.clear();
    m_scales.reserve(models.size());
    for (const ModelPtr& model : models) {
        m_scales.push_back(model->scaleFactor());
        setScale(model, zrmesh::Vector3::unitScale);
    }
}

void ScaleResetCommand::cancel()
{
    for (size_t i = 0; i < m_scales.size(); ++i) {
        setScale(models[i], m_scales[i]);
    }
}

ScaleMaximizeCommand::ScaleMaximizeCommand(const std::vector<ModelPtr>& models_, float width, float depth, float height,
                                           bool keepRatio, float margin)
    : ScaleCommandBase(models_), m_width(width), m_depth(depth), m_height(height), m_keepRatio(keepRatio),
      m_margin(margin < 0.0f ? 0.01f : margin)
{
}

void ScaleMaximizeCommand::start()
{
    zrmesh::Vector3 factors(fillFactor(m_width - 2.0f * m_margin, m_size.x),
                            fillFactor(m_depth - 2.0f * m_margin, m_size.y), fillFactor(m_height, m_size.z));
    // An axis without a usable factor keeps its scale, so the group is
    // never collapsed or flipped; keep-ratio takes the smallest usable one.
    if (m_keepRatio) {
        float smallest = 0.0f;
        for (float f : {factors.x, factors.y, factors.z}) {
            if (f > 0.0f && (smallest == 0.0f || f < smallest)) {
                smallest = f;
            }
        }
        factors = zrmesh::Vector3(smallest, smallest, smallest);
    }
    factors = zrmesh::Vector3(factors.x > 0.0f ? factors.x : 1.0f, factors.y > 0.0f ? factors.y : 1.0f,
                              factors.z > 0.0f ? factors.z : 1.0f);
    for (const ModelPtr& model : models) {
        scale(model, factors);
    }
    m_applied = factors;
}

void ScaleMaximizeCommand::cancel()
{
    const zrmesh::Vector3 back = inverse(m_applied);
    for (const ModelPtr& model : models) {
        scale(model, back);
    }
}

} // namespace graph
