// Supports picked under the mouse or in the selection: summarised,
// reshaped and removed.
#include "EditManagerImpl.h"

#include <cmath>
#include <memory>

#include "graph/CommandManager.h"
#include "graph/DataCache.h"
#include "graph/ModelSupportClearCommand.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportRemoveCommand.h"
#include "graph/SupportUpdateCommand.h"
#include "graph/UnattachedSupportCommand.h"

namespace graph {
namespace {

Scene* scene()
{
    return Singleton<Scene>::instance();
}

PickContainer* picks()
{
    return Singleton<PickContainer>::instance();
}

DataCache* cache()
{
    return Singleton<DataCache>::instance();
}

// Bits of the picked-support summary.
constexpr unsigned int kSupportPicked = 1;
// Each flag is its own bit, so they combine by OR: 3 is a picked support with a tip, and 11 is one
// with a tip and a base.
constexpr unsigned int kSupportTip = 2;
constexpr unsigned int kSupportBallTip = 4;
constexpr unsigned int kSupportBase = 8;

// What the caller sees before any support is read.
support::SupportStructureParam emptySummary()
{
    support::SupportStructureParam s;
    s.tipType = 0;
    s.postSize = -1.0f;
    s.tipSize = -1.0f;
    s.tipAngle = -20.0f;
    s.tipBallSize = -1.0f;
    s.baseSize = -1.0f;
    s.baseHeight = -1.0f;
    return s;
}

// A summary value that differs from the support's becomes the mixed marker.
void mergeValue(float& summary, float value)
{
    // Once a value is -1 it fails the first test and stays mixed. Tip sizes 0.4, 0.6 and 0.4 give
    // -1 at the second support, and the third does not bring 0.4 back.
    if (summary >= -0.001f && std::fabs(value - summary) > 0.001f) {
        summary = -1.0f;
    }
}

// Tip, ball and base bits of one support; a foot off the platform stands on
// a raft or the model and counts as a tip.
unsigned int supportBits(const Support& s, int summaryTipType)
{
    unsigned int bits = 0;
    const support::SupportData& d = s.data();
    if (d.hasTop) {
        bits |= kSupportTip;
        // Uses the tip type of the summary so far, not the support's own, so once the types are
        // mixed no further ball bit is added.
        if (summaryTipType == 1) {
            bits |= kSupportBallTip;
        }
    }
    if (d.hasBottom && !d.points.empty()) {
        // The last point is taken as the foot and moved to scene coordinates, where the platform
        // is at z = 0. A foot at 0.0005 counts as a base, one at 3.2 as a tip.
        const float lowest = (s.transformMatrix() * d.points.back()).z;
        bits |= std::fabs(lowest) <= 0.001f ? kSupportBase : kSupportTip;
    }
    return bits;
}

} // namespace

// Removes the support under the mouse as one command. False means only that the scene has no
// models; a miss or a hidden support still gives true.
bool EditManagerImpl::removeSupport(int x, int y)
{
    Scene* s = scene();
    if (s->getModel().empty()) {
        return false;
    }
    const zrmesh::Vector2 point(static_cast<float>(x), static_cast<float>(y));
    PickInfo hit;
    if (!s->pointPickSupport(hit, point) || !hit.support) {
        return true;
    }
    // Only what nothing opaque hides goes; a tie lets the support through.
    PickInfo front;
    if (s->pointPickModel(front, point) && front.distance < hit.distance) {
        return true;
    }
    PickInfo hole;
    if (s->pointPickHole(hole, point) && hole.distance < hit.distance) {
        return true;
    }
    PickContainer* p = picks();
    // The support leaves the selection and the hover before the command is recorded, so neither
    // goes on pointing at something removed.
    p->removeSupport(hit.support);
    if (p->hoverObject() == hit.support) {
        p->setHoverObject(nullptr);
    }
    // A support hit without a model hangs on none, so it takes the command for unattached
    // supports.
    if (hit.model) {
        record(new SupportRemoveCommand({hit.support}));
    } else {
        record(new UnattachedSupportRemoveCommand({hit.support}));
    }
    return true;
}

unsigned int EditManagerImpl::getPickedSupportCount()
{
    return static_cast<unsigned int>(picks()->getSupport().size());
}

bool EditManagerImpl::hasSupportPicked()
{
    return !picks()->getSupport().empty();
}

// Folds all picked supports into one set of values, starting from the first one's parameters.
// Returns false with the empty summary when nothing is picked.
bool EditManagerImpl::getPickedSupportParam(unsigned int& bits, support::SupportStructureParam& summary)
{
    bits = 0;
    summary = emptySummary();
    const SupportPtrs& picked = picks()->getSupport();
    if (picked.empty()) {
        return false;
    }
    summary = picked.front()->param();
    bits = kSupportPicked | supportBits(*picked.front(), summary.tipType);
    for (size_t i = 1; i < picked.size(); ++i) {
        const support::SupportStructureParam& p = picked[i]->param();
        // Mixed tip types become 0 and stay 0: types 1, 1 and 2 end as 0. This runs before
        // supportBits below, which reads the merged type.
        if (p.tipType != summary.tipType) {
            summary.tipType = 0;
        }
        mergeValue(summary.postSize, p.postSize);
        mergeValue(summary.tipSize, p.tipSize);
        mergeValue(summary.tipAngle, p.tipAngle);
        mergeValue(summary.tipBallSize, p.tipBallSize);
        mergeValue(summary.baseSize, p.baseSize);
        mergeValue(summary.baseHeight, p.baseHeight);
        bits |= supportBits(*picked[i], summary.tipType);
    }
    return true;
}

bool EditManagerImpl::updatePickedSupport(const support::SupportStructureParam& param)
{
    const SupportPtrs& picked = picks()->getSupport();
    if (picked.empty()) {
        return false;
    }
    // Held by a unique_ptr until it proves needed: a command that would change nothing is freed,
    // no entry is recorded, and the result is still true.
    auto command = std::make_unique<SupportUpdateCommand>(picked, param);
    if (command->needUpdate()) {
        record(command.release());
    }
    return true;
}

bool EditManagerImpl::removePickedSupport()
{
    PickContainer* p = picks();
    if (p->getSupport().empty()) {
        return false;
    }
    // Built from the selection first; clearing the selection before this would leave the command
    // an empty list.
    record(new SupportRemoveCommand(p->getSupport()));
    p->clearSupport();
    return true;
}

bool EditManagerImpl::removePickedModelSupport(bool withCommand)
{
    const ModelPtrs picked = picks()->getModel();
    if (picked.empty()) {
        return false;
    }
    // The cast makes the name resolve against EditManager's own declaration of removeModelSupport.
    static_cast<EditManager*>(this)->removeModelSupport(picked, withCommand);
    return true;
}

// With a command, the clearing is recorded; without one, the models and the cache are changed
// directly and nothing is recorded. Returns false only when both the list and the scene are empty.
bool EditManagerImpl::removeModelSupport(const ModelPtrs& models, bool withCommand)
{
    if (models.empty() && scene()->getModel().empty()) {
        return false;
    }
    DataCache* c = cache();
    if (withCommand) {
        // An empty list counts the whole scene (no caller passes one), but
        // the command clears only the listed models and the unattached
        // supports.
        const ModelPtrs& counted = models.empty() ? scene()->getModel() : models;
        // The count only decides whether there is anything to clear, so that no empty command is
        // recorded. A raft counts as one: 3 unattached supports and a model with 4 supports and a
        // raft give 8.
        size_t count = c->unattachedSupports().size();
        for (const ModelPtr& m : counted) {
            count += m->supports().size() + (m->supportRaft() ? 1 : 0);
        }
        if (count != 0) {
            record(new ModelSupportClearCommand(models));
        }
        return true;
    }
    const bool inSupportMode = scene()->getRenderMode() == RENDER_MODE_SUPPORT;
    for (const ModelPtr& m : models) {
        if (inSupportMode) {
            // Must come before clearSupport, because it reads the model's support list to know
            // what to drop from the cache.
            c->removeCachedSupport(m->supports());
        }
        m->clearSupport();
    }
    // Unattached supports go whichever models were listed.
    c->clearUnattachedSupport();
    return true;
}

// In support mode the answer comes from the mode's own parameters, which a successful generation
// updates; in other modes it comes from the general ones.
int EditManagerImpl::getCurrentSupportType()
{
    const DataCache* c = cache();
    const SupportParam& p =
        scene()->getRenderMode() == RENDER_MODE_SUPPORT ? c->modeSupportParam() : c->supportParam();
    return static_cast<int>(p.supportParam.type);
}

} // namespace graph
