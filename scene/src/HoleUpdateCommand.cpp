/*
 * Changes shape and sizes of several holes at once. The constructor works out a before and an
 * after record for each hole, and start or cancel applies one of the two lists.
 */
#include "graph/HoleUpdateCommand.h"

namespace graph {

namespace {

// Requests below this keep the hole's own value: -1 keeps it, while 0 and -0.0005 are taken over.
// The shape has no such marker and is always replaced.
constexpr float kKeep = -0.001f;

} // namespace

HoleUpdateCommand::HoleUpdateCommand(const HoleStructurePtrs& holes, const HoleParam& request)
    : Command(false, false), m_holes(holes)
{
    m_before.reserve(m_holes.size());
    m_after.reserve(m_holes.size());
    for (const HoleStructurePtr& hole : m_holes) {
        // A null hole still gets records, so all three lists share their indices.
        const HoleParam old = hole ? hole->param() : HoleParam();
        HoleParam next = old;
        next.shape = request.shape;
        if (request.size >= kKeep) {
            next.size = request.size;
        }
        if (request.bottomSize >= kKeep) {
            next.bottomSize = request.bottomSize;
        }
        if (request.depth >= kKeep) {
            next.depth = request.depth;
        }
        m_before.push_back(old);
        m_after.push_back(next);
    }
}

bool HoleUpdateCommand::isSame(const HoleParam& a, const HoleParam& b)
{
    return a.shape == b.shape && a.size == b.size && a.bottomSize == b.bottomSize && a.depth == b.depth;
}

bool HoleUpdateCommand::needUpdate() const
{
    for (size_t i = 0; i < m_holes.size(); ++i) {
        if (m_holes[i] && !isSame(m_before[i], m_after[i])) {
            return true;
        }
    }
    return false;
}

void HoleUpdateCommand::apply(const std::vector<HoleParam>& params)
{
    for (size_t i = 0; i < m_holes.size(); ++i) {
        // Compares the two records, not the hole's present state, so start and cancel touch the
        // same holes.
        if (m_holes[i] && !isSame(m_before[i], m_after[i])) {
            m_holes[i]->setParam(params[i]);
        }
    }
}

void HoleUpdateCommand::start()
{
    apply(m_after);
}

void HoleUpdateCommand::cancel()
{
    apply(m_before);
}

} // namespace graph
