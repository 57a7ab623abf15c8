/*
 * Holds the drawable paths of one layer, model and support apart, and draws or measures them.
 * addPaths turns neighbouring moves into a GcodePath and sorts it by their support flag. m_model
 * and m_support grow in step, with one entry each per group and the same width factor in both.
 * m_allHidden is cleared by the first visible path, which lets the model drop layers that show
 * nothing.
 */
#include "graph/GcodeLayer.h"

namespace graph {

void GcodeLayer::addPaths(std::vector<G1Command>::const_iterator begin, std::vector<G1Command>::const_iterator end,
                          Entry& model, Entry& support)
{
    // begin + 1 below needs at least one move. A single move makes no pair and adds nothing.
    if (begin == end) {
        return;
    }
    for (auto it = begin + 1; it != end; ++it) {
        const G1Command& previous = *(it - 1);
        // A pair across a support border is no path.
        if (previous.modelFlag != it->modelFlag) {
            continue;
        }
        GcodePath path;
        // Both entries carry the same factor, so the model's serves for support too.
        if (!path.setPath(previous, *it, model.widthFactor)) {
            continue;
        }
        if (!path.isHidden()) {
            m_allHidden = 0;
        }
        (it->modelFlag == 1 ? model : support).paths.push_back(path);
    }
}

void GcodeLayer::setPath(const std::vector<PathCommand>& groups)
{
    for (const PathCommand& group : groups) {
        if (group.moves.empty()) {
            continue;
        }
        m_model.push_back(Entry{group.widthFactor, {}});
        m_support.push_back(Entry{group.widthFactor, {}});
        addPaths(group.moves.begin(), group.moves.end(), m_model.back(), m_support.back());
    }
}

// Works on the first entry alone: a repeated call adds paths to it and replaces the factor, while
// paths made before keep the width they were built with.
void GcodeLayer::setPath(std::vector<G1Command>::const_iterator begin, std::vector<G1Command>::const_iterator end,
                         float widthFactor)
{
    if (m_model.empty()) {
        m_model.push_back(Entry{widthFactor, {}});
        m_support.push_back(Entry{widthFactor, {}});
    }
    m_model.front().widthFactor = widthFactor;
    m_support.front().widthFactor = widthFactor;
    addPaths(begin, end, m_model.front(), m_support.front());
}

void GcodeLayer::merge(const GcodeLayer& other)
{
    m_model.insert(m_model.end(), other.m_model.begin(), other.m_model.end());
    m_support.insert(m_support.end(), other.m_support.begin(), other.m_support.end());
    // The merged layer counts as hidden only if both were.
    m_allHidden = m_allHidden && other.m_allHidden;
}

zrmesh::AABB GcodeLayer::getAABB() const
{
    zrmesh::AABB box = zrmesh::AABB::invalid;
    for (const std::vector<Entry>* list : {&m_model, &m_support}) {
        for (const Entry& entry : *list) {
            for (const GcodePath& path : entry.paths) {
                // Only the end points of visible paths count; without one the box stays invalid.
                if (!path.isHidden()) {
                    box.merge(path.end());
                }
            }
        }
    }
    return box;
}

namespace {

// Draws one tool per call, so the caller can set the material once for a whole pass.
void renderList(const std::vector<GcodeLayer::Entry>& list, ExtruderType tool)
{
    for (const GcodeLayer::Entry& entry : list) {
        for (const GcodePath& path : entry.paths) {
            if (path.tool() == tool) {
                path.render();
            }
        }
    }
}

} // namespace

void GcodeLayer::renderModel(ExtruderType tool) const { renderList(m_model, tool); }

void GcodeLayer::renderSupport(ExtruderType tool) const { renderList(m_support, tool); }

} // namespace graph
