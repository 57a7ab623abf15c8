/*
 * Applies one requested set of sizes to a group of supports and can take it back. The constructor
 * works out, for each support, its parameters before and after and a snapshot of its state, so
 * nothing changes until start runs. needUpdate tells whether start would touch any support, and
 * cancel puts the snapshots back. The four vectors run in parallel: one index means the same
 * support in all of them.
 */
#include "graph/SupportUpdateCommand.h"

#include <cmath>

#include "graph/Model.h"
#include "graph/SupportRaft.h"

namespace graph {

namespace {

const float kEps = 0.001f;

void take(float& field, float requested)
{
    // A clearly negative request means "keep the field": -1 leaves a postSize of 0.8 alone, while
    // 0 and values down to -0.001 are taken.
    if (requested >= -kEps) {
        field = requested;
    }
}

bool near(float a, float b)
{
    return std::fabs(a - b) <= kEps;
}

} // namespace

SupportUpdateCommand::SupportUpdateCommand(const SupportPtrs& supports,
                                           const support::SupportStructureParam& request)
    : Command(false, false),
      m_supports(supports)
{
    m_old.reserve(m_supports.size());
    m_new.reserve(m_supports.size());
    m_before.reserve(m_supports.size());
    for (const SupportPtr& s : m_supports) {
        // A null support still gets default entries, or the later indexes would no longer match
        // between the vectors.
        const support::SupportStructureParam old = s ? s->param() : support::SupportStructureParam();
        m_old.push_back(old);
        m_new.push_back(applied(old, request));
        m_before.push_back(SupportState::of(s, nullptr));
    }
}

support::SupportStructureParam SupportUpdateCommand::applied(const support::SupportStructureParam& shape,
                                                             const support::SupportStructureParam& request)
{
    support::SupportStructureParam out = shape;
    take(out.postSize, request.postSize);
    take(out.tipSize, request.tipSize);
    take(out.tipAngle, request.tipAngle);
    take(out.tipBallSize, request.tipBallSize);
    take(out.baseSize, request.baseSize);
    take(out.baseHeight, request.baseHeight);
    // Type 0 in the request keeps the old tip type.
    if (request.tipType != 0) {
        out.tipType = request.tipType;
    }
    return out;
}

bool SupportUpdateCommand::isSame(const support::SupportStructureParam& a, const support::SupportStructureParam& b)
{
    return a.tipType == b.tipType && near(a.postSize, b.postSize) && near(a.tipSize, b.tipSize) &&
           near(a.tipAngle, b.tipAngle) && near(a.tipBallSize, b.tipBallSize) && near(a.baseSize, b.baseSize) &&
           near(a.baseHeight, b.baseHeight);
}

bool SupportUpdateCommand::needUpdate() const
{
    for (size_t i = 0; i < m_supports.size(); ++i) {
        if (m_supports[i] && !isSame(m_old[i], m_new[i])) {
            return true;
        }
    }
    return false;
}

void SupportUpdateCommand::start()
{
    for (size_t i = 0; i < m_supports.size(); ++i) {
        const SupportPtr& s = m_supports[i];
        // cancel makes the same test, so it restores just the supports that were reshaped here.
        if (!s || isSame(m_old[i], m_new[i])) {
            continue;
        }
        // The pieces stand on the raft of the model the support hangs on.
        float raftHeight = 0.0f;
        // Without a parent model or a raft the height stays 0.
        if (ModelPtr parent = s->parentModel()) {
            if (const SupportRaftPtr& raft = parent->supportRaft()) {
                raftHeight = raft->height();
            }
        }
        s->updateData(m_new[i], raftHeight);
    }
}

void SupportUpdateCommand::cancel()
{
    // A reshape rebuilds the path from its two ends; reshaping back would
    // lose the bends of the old path, so the old path and pieces go back.
    for (size_t i = 0; i < m_supports.size(); ++i) {
        if (m_supports[i] && !isSame(m_old[i], m_new[i])) {
            m_before[i].restore();
        }
    }
}

} // namespace graph
