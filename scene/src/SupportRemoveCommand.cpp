/*
 * Removes supports from their models together with the links that are joined to them, and puts
 * them back on undo. The constructor extends the given list with those links and records each
 * parent while the supports still hang, because start clears the parent links that cancel needs.
 * m_supports and m_parents match by index.
 */
#include "graph/SupportRemoveCommand.h"

#include <utility>
#include <vector>

#include "SupportHanging.h"
#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

SupportRemoveCommand::SupportRemoveCommand(const SupportPtrs& supports)
    : Command(true, false),
      m_modeParam(Singleton<DataCache>::instance()->modeSupportParam()),
      m_supports(supports)
{
    const SupportPtrs hanging = findConnections(supports);
    m_supports.insert(m_supports.end(), hanging.begin(), hanging.end());
    m_parents.reserve(m_supports.size());
    for (const SupportPtr& s : m_supports) {
        m_parents.push_back(s ? s->parentModel() : nullptr);
    }
}

// Walks start from posts, and from links that have a parent. The visited set is shared by the
// walks, so a link reached from two posts is listed once.
SupportPtrs SupportRemoveCommand::findConnections(const SupportPtrs& supports)
{
    Visited visited;
    SupportPtrs out;
    for (const SupportPtr& s : supports) {
        if (!s) {
            continue;
        }
        visited.insert(s.get());
        if (s->supportType() == support::STRUCTURE_LINK) {
            if (s->parentModel()) {
                findConnections(s, visited, out);
            }
        } else if (s->supportType() == support::STRUCTURE_POST) {
            findConnections(s, visited, out);
        }
    }
    return out;
}

void SupportRemoveCommand::findConnections(const SupportPtr& support, Visited& visited, SupportPtrs& out)
{
    if (!support) {
        return;
    }
    // Depth first in connection order, without recursion: chains of links
    // may be long.
    std::vector<std::pair<const Support*, size_t>> pending{{support.get(), 0}};
    while (!pending.empty()) {
        // These references point into pending, and emplace_back below may move its storage. They
        // must not be used after it, which is why next is advanced beforehand.
        auto& [current, next] = pending.back();
        const std::vector<SupportConnection>& connections = current->connections();
        if (next >= connections.size()) {
            pending.pop_back();
            continue;
        }
        const SupportConnection& connection = connections[next++];
        SupportPtr joined = connection.second.lock();
        // A set flag marks the entry for an anchor: anchors stay.
        if (!joined || connection.first || visited.count(joined.get())) {
            continue;
        }
        if (!joined->parentModel() || joined->supportType() != support::STRUCTURE_LINK) {
            continue;
        }
        // A link is listed before the links behind it: if a post joins A and C, and A joins B, the
        // order is A, B, C.
        out.push_back(joined);
        visited.insert(joined.get());
        pending.emplace_back(joined.get(), 0);
    }
}

void SupportRemoveCommand::start()
{
    Singleton<DataCache>::instance()->removeCachedSupport(m_supports);
    takeOff(m_parents, m_supports);
}

void SupportRemoveCommand::cancel()
{
    DataCache* cache = Singleton<DataCache>::instance();
    cache->addCachedSupport(m_supports);
    cache->setModeSupportParam(m_modeParam);
    hangOn(m_parents, m_supports);
}

} // namespace graph
